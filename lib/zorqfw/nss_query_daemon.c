/* The collector query unit of the audit NSS module. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "lib/zorqfw/include/nss_query_daemon.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const MsgDefinitionEntry kVeskRows[] = {
    {0, "DISCONNECT", NR},
    {1, "_ProcessAuthChallenge", NR},
    {2, "_ProcessAuthResponse", NR},
    {3, "_ProcessAuthChallenge2", NR},
    {10, "PQPing", NR},
    {20, "PQStop", AUTH_REQ},
    {21, "PQStop2", AUTH_REQ},
    {30, "PQSessionStart", AUTH_REQ},
    {31, "PQSessionStart2", AUTH_REQ},
    {33, "PQSessionStart4", AUTH_REQ},
    {34, "PQSessionStart5", AUTH_REQ},
    {35, "PQSessionStart6", AUTH_REQ},
    {36, "PQSessionStart7", AUTH_REQ},
    {37, "PQSessionStart8", AUTH_REQ},
    {38, "PQSessionStart9", AUTH_REQ},
    {39, "PQSessionStart10", AUTH_REQ},
    {40, "PQSessionResume", NR},
    {41, "PQSessionResume2", NR},
    {42, "PQSessionResume3", NR},
    {43, "PQSessionResume4", NR},
    {44, "PQSessionResume5", NR},
    {50, "PQSessionData", NR},
    {51, "PQSessionData2", NR},
    {52, "PQSessionData3", NR},
    {60, "PQSessionWSizeChange", NR},
    {61, "PQSessionWSizeChange2", NR},
    {62, "PQSessionWSizeChange3", NR},
    {65, "PQSessionPGID", NR},
    {70, "PQSessionEnd", AUTH_REQ},
    {71, "PQSessionPause", AUTH_REQ},
    {72, "PQSessionContinue", AUTH_REQ},
    {73, "PQSessionKill", AUTH_REQ},
    {74, "PQSessionEnd2", AUTH_REQ},
    {80, "PQQueryIsDaemonOnline", NR},
    {90, "PQQueryCollectorStatus", NR},
    {91, "PQQueryCollectorStatus2", NR},
    {92, "PQQueryConnectionStatistics", AUTH_REQ},
    {93, "PQQueryVeskParameters", NR},
    {94, "PQQueryVeskParameter", NR},
    {100, "PQQueryDBSize", NR},
    {107, "ControlLog2", NR},
    {110, "PQQueryDespoolRate", NR},
    {120, "PQReloadProps", AUTH_REQ},
    {121, "PQRebindCollector", AUTH_REQ},
    {130, "PQFlushCache", AUTH_REQ},
    {140, "PQQueryATDBSize", NR},
    {150, "PQQueryDespoolATRate", NR},
    {151, "PQQuerySpoolInfo", AUTH_REQ},
    {160, "PQQueryIsATChannelOnline", NR},
    {170, "PQFlushInstallationInfoCache", AUTH_REQ},
    {180, "PQResumeSpool", AUTH_REQ},
    {190, "PQQueryVeskActionCount", NR},
    {201, "PQSessionStart11", AUTH_REQ},
    {202, "PQSessionStart12", AUTH_REQ},
    {203, "PQSessionStart13", AUTH_REQ},
    {204, "PQSessionStart14", AUTH_REQ},
    {205, "PQSessionStart15", AUTH_REQ},
    {206, "PQSessionStart16", AUTH_REQ},
    {207, "PQSessionStart17", AUTH_REQ},
    {500, "NSSGetPasswdDataByName", NR_SENS},
    {501, "NSSGetPasswdDataByUID", NR_SENS},
    {600, "PQQueryIsHooked", NR},
    {601, "PQQueryIsLibauditEnabled", NR},
    {602, "PQEnableLibaudit", AUTH_REQ},
    {603, "PQReloadMonitoring", AUTH_REQ},
    {610, "PQQueryRunlevel", NR},
    {700, "PQGetAuditLevel", NR},
    {800, "PQQueryIsUserAlwaysPermittedLogin", NR},
    {1210, "AuditTrailSessionData", NR},
    {1211, "AuditTrailPing", NR},
    {1212, "AuditTrailSessionData2", NR},
    {1400, "WatchDogPing", NR},
    {1500, "NSSGetPasswdDataByName2", NR_SENS},
    {1501, "NSSGetPasswdDataByUID2", NR_SENS},
    {1600, "PQCacheHvoSecret", NR},
    {1700, "PQQueryIsSessionAudited", NR},
    {1800, "PQQueryIsBrimselPreferred", NR},
    {1900, "PQQueryHvoInstallation", NR},
    {2000, "PQQueryOriginalShell", NR},
    {2100, "PQQuerySslConnection", NR},
    {3000, "PQFbSessionStart", AUTH_REQ},
    {3050, "PQFbSessionResume", AUTH_REQ},
    {3100, "PQFbSessionEnd", AUTH_REQ},
    {3200, "PQFbFrame", NR},
    {3300, "PQFbRectangle", NR},
    {3400, "PQFbAppInfo", NR},
    {3500, "PQQueryIsFbSessionAuditEnabled", NR},
};

static const MsgDefinitionTable kVeskTable = {sizeof(kVeskRows) / sizeof(kVeskRows[0]), kVeskRows};

MsgDefinitionHandle GetVeskMsgTable(void) { return &kVeskTable; }

#define VESK_PATH_SIZE 1024
#define LOCALHOST_SUFFIX "@localhost"

static pthread_once_t gSocketOnce = PTHREAD_ONCE_INIT;
static int gSocketKnown;
static char gSocketPath[VESK_PATH_SIZE];

static void resolveVeskSocket(void) {
  ZFWProperties* p = NULL;
  newPropsFromFile(&p, PQ_CONF_FILE, 0, 0);
  if (p == NULL) return;
  int st = 0;
  const char* name = p->getPropertyWithDefault(p, PQ_SOCKET_KEY, "audit", &st);
  if (name != NULL) {
    int n = snprintf(gSocketPath, sizeof(gSocketPath), "%s/%s", VESK_SOCKET_DIR, name);
    if (n < 0 || (size_t)n >= sizeof(gSocketPath))
      snprintf(gSocketPath, sizeof(gSocketPath), "%s/%s", VESK_SOCKET_DIR, "audit");
    gSocketKnown = 1;
  }
  destroyProps(p);
}

int GetVeskSocket(char* buffer, size_t length) {
  pthread_once(&gSocketOnce, resolveVeskSocket);
  if (!gSocketKnown || buffer == NULL || strlen(gSocketPath) >= length) return 0;
  memcpy(buffer, gSocketPath, strlen(gSocketPath) + 1);
  return 1;
}

int isVeskThere(ClientContext* c) {
  char path[VESK_PATH_SIZE];
  if (!GetVeskSocket(path, sizeof(path))) {
    NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: WARN: GetVeskSocket failure: %s", strerror(errno));
    return 0;
  }
  if (access(path, F_OK) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: WARN: access error on vesk's socket <%s>: %s", path, strerror(errno));
    return 0;
  }
  return 1;
}

int NssSendRequest(SessionClientHandle session, MsgDefinitionHandle table, MsgHandle request, MsgHandle* reply,
                   int timeout) {
  (void)table;
  *reply = NULL;
  if (session == NULL) return SESSION_BAD_HANDLE;
  if (timeout == 0) timeout = 1;
  int st = 0;
  MsgHandle r = SessionSendWithTimeout(session, request, timeout, &st);
  if (st != 0) {
    MsgFree(r);
    return st;
  }
  *reply = r;
  return 0;
}

typedef enum QueryItem { ITEM_STRING, ITEM_UINT32 } QueryItem;

/* Builds and sends one passwd query on session. */
static int sendQuery(SessionClientHandle session, MsgHandle* reply, MsgType type, QueryItem item, const char* name,
                     uint32_t uid, int withLocalOnly, int localOnly, int timeout) {
  int st = 0;
  *reply = NULL;
  MsgHandle m = MsgNew(type, MSG_REQUEST, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
  if (m == NULL) return -1;
  st = item == ITEM_STRING ? MsgWriteString(m, name) : MsgWriteUInt32(m, uid);
  if (st == 0 && withLocalOnly) st = MsgWriteBool(m, localOnly);
  if (st == 0) st = MsgComplete(m);
  if (st != 0) {
    MsgFree(m);
    return -1;
  }
  st = NssSendRequest(session, GetVeskMsgTable(), m, reply, timeout);
  MsgFree(m);
  return st;
}

int NssGetPasswdByName2(SessionClientHandle s, MsgHandle* reply, const char* name, int localOnly, int timeout) {
  return sendQuery(s, reply, NSSGetPasswdDataByName2, ITEM_STRING, name, 0, 1, localOnly, timeout);
}

int NssGetPasswdByUid2(SessionClientHandle s, MsgHandle* reply, uint32_t uid, int localOnly, int timeout) {
  return sendQuery(s, reply, NSSGetPasswdDataByUID2, ITEM_UINT32, NULL, uid, 1, localOnly, timeout);
}

int NssGetPasswdByName(SessionClientHandle s, MsgHandle* reply, const char* name, int timeout) {
  return sendQuery(s, reply, NSSGetPasswdDataByName, ITEM_STRING, name, 0, 0, 0, timeout);
}

int NssGetPasswdByUid(SessionClientHandle s, MsgHandle* reply, uint32_t uid, int timeout) {
  return sendQuery(s, reply, NSSGetPasswdDataByUID, ITEM_UINT32, NULL, uid, 0, 0, timeout);
}

int NssGetPasswdByName2Path(const char* path, MsgHandle* reply, const char* name, int connectTimeout, int timeout,
                            int localOnly, int signSetting) {
  int st = 0;
  SessionClientHandle s =
      SessionConnectWithTimeout(path, GetVeskMsgTable(), connectTimeout, timeout, 5, signSetting, &st);
  st = NssGetPasswdByName2(s, reply, name, localOnly, timeout);
  SessionClientClose(s);
  return st;
}

int NssGetPasswdByUid2Path(const char* path, MsgHandle* reply, uint32_t uid, int connectTimeout, int timeout,
                           int localOnly, int signSetting) {
  int st = 0;
  SessionClientHandle s =
      SessionConnectWithTimeout(path, GetVeskMsgTable(), connectTimeout, timeout, 5, signSetting, &st);
  st = NssGetPasswdByUid2(s, reply, uid, localOnly, timeout);
  SessionClientClose(s);
  return st;
}

int NssPing(ClientContext* c, const char* path, MsgHandle* reply, int timeout) {
  ZFWProperties* p = NULL;
  int configStatus = newPropsFromFile(&p, PQ_CONF_FILE, 0, 0);
  unsigned connectTimeout = 5;
  const char* signing = "disabled";
  if (p != NULL) {
    int st = 0;
    connectTimeout = p->getUInt(p, "lumo.connect.timeout", 5, &st);
    if (st != 0 && configStatus == 0) configStatus = st;
    signing = p->getPropertyWithDefault(p, "lumo2.message.signing", "disabled", &st);
    if (st != 0 && configStatus == 0) configStatus = st;
  }
  int sessionStatus = 0, msgStatus = 0;
  *reply = NULL;
  SessionClientHandle s = SessionConnectWithTimeout(path, GetVeskMsgTable(), (int)connectTimeout, timeout, 5,
                                                    SignStringToSignSetting(signing), &sessionStatus);
  if (s != NULL) {
    MsgHandle m = MsgNew(PQPing, MSG_REQUEST, GetVeskMsgTable(), VESK_HEADER_RESERVE, &msgStatus);
    if (m != NULL) msgStatus = MsgComplete(m);
    if (m != NULL && msgStatus == 0) sessionStatus = NssSendRequest(s, GetVeskMsgTable(), m, reply, timeout);
    MsgFree(m);
  }
  SessionClientClose(s);
  destroyProps(p);
  if (s != NULL && msgStatus == 0 && sessionStatus == 0) return 1;
  ReportConfigError(c, ZLOG_LEVEL_DEBUG, configStatus, PQ_CONF_FILE);
  if (sessionStatus != 0)
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "NssPing failed with session error %d:%s", sessionStatus,
            SessionErr2Str(sessionStatus) == NULL ? "" : SessionErr2Str(sessionStatus));
  if (msgStatus != 0)
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "NssPing failed with msg error %d:%s", msgStatus,
            MsgErr2Str(msgStatus) == NULL ? "" : MsgErr2Str(msgStatus));
  return 0;
}

int PingVesk(ClientContext* c) {
  char path[VESK_PATH_SIZE];
  if (!GetVeskSocket(path, sizeof(path))) return 0;
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Pinging");
  MsgHandle reply = NULL;
  int ok = NssPing(c, path, &reply, VESK_OPERATION_TIMEOUT);
  MsgFree(reply);
  return ok;
}

int AddLocalhostSuffix(const char* name, char* out, size_t size) {
  size_t len = strlen(name);
  size_t suffix = strlen(LOCALHOST_SUFFIX);
  if (len >= size) return -1;
  const char* at = strrchr(name, '@');
  if (at != NULL && strcmp(at, LOCALHOST_SUFFIX) == 0) {
    memcpy(out, name, len + 1);
    return 0;
  }
  if (len + suffix >= size) return -1;
  memcpy(out, name, len);
  memcpy(out + len, LOCALHOST_SUFFIX, suffix + 1);
  return 0;
}

static const char* orNil(const char* t) { return t == NULL ? "<nil>" : t; }

static void freeProfileTexts(UserProfile* p) {
  free(p->pw_name);
  FreeString(p->pw_passwd, 1);
  free(p->pw_gecos);
  free(p->pw_dir);
  free(p->pw_shell);
  p->pw_name = p->pw_passwd = p->pw_gecos = p->pw_dir = p->pw_shell = NULL;
  p->pw_uid = p->pw_gid = 0;
}

int readVeskProfileReply(ClientContext* c, MsgHandle reply, UserProfile* profile, int* found) {
  int flag = 0;
  *found = 0;
  if (MsgReadBool(reply, &flag) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: malformed reply from vesk: no found flag");
    MsgFree(reply);
    return 0;
  }
  *found = flag != 0;
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: Query vesk success: %s", flag ? "Found" : "Not Found");
  if (!flag) {
    MsgFree(reply);
    return 0;
  }
  int st = MsgReadString(reply, &profile->pw_name);
  if (st == 0) st = MsgReadString(reply, &profile->pw_passwd);
  if (st == 0) st = MsgReadUInt32(reply, &profile->pw_uid);
  if (st == 0) st = MsgReadUInt32(reply, &profile->pw_gid);
  if (st == 0) st = MsgReadString(reply, &profile->pw_gecos);
  if (st == 0) st = MsgReadString(reply, &profile->pw_dir);
  if (st == 0) st = MsgReadString(reply, &profile->pw_shell);
  if (st != 0) {
    /* A short or mistyped reply must not become an entry with uid 0. */
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: malformed user profile from vesk: %d:%s", st,
            MsgErr2Str(st) == NULL ? "" : MsgErr2Str(st));
    freeProfileTexts(profile);
    MsgFree(reply);
    *found = 0;
    return 0;
  }
  profile->reply = reply;
  NSS_LOG(c, ZLOG_LEVEL_TRACE,
          "pq nss: pw_name: %s pw_passwd: (hidden), pw_uid: %u, pw_gid: %u, pw_gecos: %s, pw_dir: %s, pw_shell: %s",
          orNil(profile->pw_name), profile->pw_uid, profile->pw_gid, orNil(profile->pw_gecos), orNil(profile->pw_dir),
          orNil(profile->pw_shell));
  return 1;
}

int getUserProfileFromVesk(int queryType, NssLookupRequest* request, UserProfile* profile) {
  ClientContext* c = request->context;
  char path[VESK_PATH_SIZE];
  if (!GetVeskSocket(path, sizeof(path))) {
    NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: no vesk socket");
    request->errnoValue = EIO;
    return -1;
  }
  int connectTimeout = 5;
  int signSetting = SignStringToSignSetting("disabled");
  if (c != NULL && c->properties != NULL) {
    connectTimeout = c->connectTimeout;
    signSetting = c->signSetting;
  }
  MsgHandle reply = NULL;
  int st;
  if (queryType == NSS_QUERY_BY_UID) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Query UID: %d", (int)request->uid);
    st = NssGetPasswdByUid2Path(path, &reply, request->uid, connectTimeout, VESK_OPERATION_TIMEOUT,
                                request->localOnly, signSetting);
  } else if (queryType == NSS_QUERY_BY_NAME) {
    const char* name = request->name == NULL ? "" : request->name;
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Query name: %s", name);
    char modified[512];
    /* Ignored in set-uid programs: their caller must not redirect lookups. */
    if (IsOverrideEnabled(c)) {
      if (AddLocalhostSuffix(name, modified, sizeof(modified)) != 0) {
        NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Buffer size not enough to add %s to %s.", LOCALHOST_SUFFIX, name);
        request->errnoValue = ENOBUFS;
        return -1;
      }
      NSS_LOG(c, ZLOG_LEVEL_TRACE, "Original username: %s; modified username: %s", name, modified);
      name = modified;
    }
    st = NssGetPasswdByName2Path(path, &reply, name, connectTimeout, VESK_OPERATION_TIMEOUT, request->localOnly,
                                 signSetting);
  } else {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Query type unknown: %d", queryType);
    st = -1;
  }
  if (st != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Query vesk fail: %d", st);
    request->errnoValue = (st == SESSION_CONNECT_TIMEOUT || st == SESSION_TIMEOUT) ? ETIME
                          : st == SESSION_BAD_HANDLE                               ? EBADF
                                                                                   : ENOENT;
    MsgFree(reply);
    return 0;
  }
  int found = 0;
  if (readVeskProfileReply(c, reply, profile, &found) == 1) return 1;
  request->errnoValue = ENOENT;
  if (!found) NSS_LOG(c, ZLOG_LEVEL_TRACE, "Not found");
  return 0;
}
