/* The lookup core and the two passwd entry points of the audit NSS module. */
#include "nss/include/nsslam.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/zorqfw/include/nss_query_daemon.h"
#include "lib/zorqfw/include/pq_auditlevel.h"
#include "nss/include/nss_local.h"

#define EXPORT __attribute__((visibility("default")))
#define CORE "_nss_pelquin_core_r"
#define PROGRAM_IGNORE_DEFAULT                                                                               \
  "useradd, userdel, adduser, usermod, mkuser, rmuser, chuser, rsyslogd, syslogd, syslog-ng, polkitd, abrtd, " \
  "dbus-daemon, systemd-tmpfiles, systemd-journald, crond"
#define WRAPPER_LAST_RESORT "/bin/pelquin"
#define NSS_CLIENT_LOG_DESTINATION "file /var/log/pelquin_client.log"

static ZFWProperties* gProperties;
static char gProcessName[NSS_PROCESS_NAME_SIZE];

ZFWProperties* NssModuleProperties(void) { return gProperties; }
const char* NssModuleProcessName(void) { return gProcessName; }

void NssModuleLoad(void) {
  if (gProperties != NULL) destroyProps(gProperties);
  gProperties = NULL;
  newPropsFromFile(&gProperties, PQ_CONF_FILE, 0, 0);
  GetProcessNameByPid(gProcessName, sizeof(gProcessName), getpid());
}

void NssModuleUnload(void) {
  memset(gProcessName, 0, sizeof(gProcessName));
  if (gProperties != NULL) destroyProps(gProperties);
  gProperties = NULL;
}

LogBufferHandle NssNewClientLogBuffer(void) {
  ZFWProperties* p = gProperties;
  int st = 0;
  const char* levelName = p == NULL ? NULL : p->getPropertyWithDefault(p, "log", "INFO", &st);
  const char* timeoutText = p == NULL ? NULL : p->getPropertyWithDefault(p, "log.timeout", "300", &st);
  unsigned connectTimeout = p == NULL ? 5 : p->getUInt(p, "lumo.connect.timeout", 5, &st);
  int timeout = (int)strtol(timeoutText == NULL ? "300" : timeoutText, NULL, 10);
  char socketPath[1024];
  if (!GetVeskSocket(socketPath, sizeof(socketPath))) snprintf(socketPath, sizeof(socketPath), "%s", PQ_SOCKET_DEFAULT);
  LogBufferHandle buffer =
      LogBufferNew(gProcessName, NSS_CLIENT_LOG_DESTINATION, NssLevelFromName(levelName == NULL ? "INFO" : levelName),
                   socketPath, (int)connectTimeout, timeout, GetVeskMsgTable(), LUMO2_MSG_SIGNING_DISABLED, &st);
  LogBufferStartLogging(buffer);
  return buffer;
}

__attribute__((constructor)) static void moduleLoad(void) { NssModuleLoad(); }
__attribute__((destructor)) static void moduleUnload(void) { NssModuleUnload(); }

static const char* statusName(int status) {
  switch (status) {
    case NSS_STATUS_TRYAGAIN:
      return "NSS_TRYAGAIN";
    case NSS_STATUS_UNAVAIL:
      return "NSS_UNAVAIL";
    case NSS_STATUS_NOTFOUND:
      return "NSS_NOTFOUND";
    case NSS_STATUS_SUCCESS:
      return "NSS_SUCCESS";
    default:
      return "";
  }
}

static void copyShell(char* out, const char* shell) { snprintf(out, NSS_SHELL_BUFFER_SIZE, "%s", shell); }

void AuditedShellPath(const char* shell, char* out, size_t size) {
  const char* slash = strrchr(shell, '/');
  if (slash == NULL)
    snprintf(out, size, "/zorqx/%s", shell);
  else
    snprintf(out, size, "%.*s/zorqx%s", (int)(slash - shell), shell, slash);
}

int isNoLoginShell(ClientContext* c, const char* shell, char* out, size_t outSize) {
  int st = 0;
  ZFWValueList* list =
      c->properties == NULL ? NULL
                            : c->properties->getValueList(c->properties, "nss.nologin.shell",
                                                          "/sbin/nologin /bin/false /sbin/shutdown", &st);
  if (list == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: No %s list value to check", "nss.nologin.shell");
    return 0;
  }
  size_t len = strlen(shell);
  for (ZFWValueItem* it = list->valueListFirst(list); it != NULL; it = list->valueListNext(list, it)) {
    const char* item = it->itemListGet(it, 0);
    if (item == NULL || item[0] == '\0') continue;
    const char* at = strstr(shell, item);
    if (at != NULL && (size_t)(at - shell) + strlen(item) == len) {
      snprintf(out, outSize, "%s", shell);
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: shell is system no login shell, replace with real %s shell.", shell);
      return 1;
    }
  }
  return 0;
}

int replaceUserShell(ClientContext* c, UserProfile* p, int level, int collectorThere) {
  const char* userShell = p->pw_shell;
  if (level == ZAV_AUDITLEVEL_AUDITREQUIRED && !collectorThere && p->fromLocal &&
      !ZORQIsAlwaysPermittedLogin(c, p->pw_name)) {
    ZFWProperties* conf = NULL;
    if (newPropsFromFile(&conf, "/etc/morvex/morvex.conf", 0, 0) != 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: failed to open morvex.conf, assign %s as no login shell", "/bin/false");
      copyShell(p->shell, "/bin/false");
    } else {
      int st = 0;
      if (conf->getBool(conf, "nss.shell.emergency.enabled", 0, &st)) {
        copyShell(p->shell, "/usr/bin/zav_emergency_sh");
      } else {
        const char* s = conf->getPropertyWithDefault(conf, "nss.shell.nologin", "/bin/false", &st);
        copyShell(p->shell, s == NULL ? "/bin/false" : s);
      }
    }
    if (conf != NULL) destroyProps(conf);
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: replace with no login shell %s.", p->shell);
    return 1;
  }
  if (userShell == NULL || userShell[0] == '\0') {
    if (level == ZAV_AUDITLEVEL_NOAUDIT) {
      p->shell[0] = '\0';
      return 0;
    }
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: shell is empty, return %s/bin/zorqx/sh", "");
    copyShell(p->shell, "/bin/zorqx/sh");
    if (access(p->shell, F_OK) != 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG,
              "pq nss: empty shell which was replaced with %s does not exist, return /bin/pelquin: %s", p->shell,
              strerror(errno));
      copyShell(p->shell, WRAPPER_LAST_RESORT);
    }
    return 1;
  }
  if (level == ZAV_AUDITLEVEL_NOAUDIT) {
    copyShell(p->shell, userShell);
    return 0;
  }
  if (isNoLoginShell(c, userShell, p->shell, sizeof(p->shell))) return 0;
  if (access(userShell, F_OK) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: real shell doesn't exist, don't replace: %s", strerror(errno));
    copyShell(p->shell, userShell);
    return 0;
  }
  AuditedShellPath(userShell, p->shell, sizeof(p->shell));
  if (access(p->shell, F_OK) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: replaced shell %s does not exist, return %s: %s", p->shell,
            WRAPPER_LAST_RESORT, strerror(errno));
    copyShell(p->shell, WRAPPER_LAST_RESORT);
  }
  return 1;
}

static int fileHasContent(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && st.st_size > 0;
}

static int hostIsJoined(void) {
  return fileHasContent("/var/morvex/voru.host") && fileHasContent("/var/morvex/voru.domain") &&
         access("/var/morvex/ZAV_NESTREL_IN_PROGRESS", F_OK) != 0;
}

static const char* textOrEmpty(const char* t) { return t == NULL ? "" : t; }

/* Appends text to the caller's buffer; null when it does not fit. */
static char* putText(NssLookupRequest* r, const char* text) {
  size_t n = strlen(text) + 1;
  if (r->buflen < n) return NULL;
  char* at = r->buffer;
  memcpy(at, text, n);
  r->buffer += n;
  r->buflen -= n;
  return at;
}

static enum nss_status CopyUserDataToResult(NssLookupRequest* r, UserProfile* p) {
  ClientContext* c = r->context;
  size_t given = r->buflen;
  char* start = r->buffer;
  r->errnoValue = ENOENT;
  memset(r->buffer, 0, r->buflen);
  const char* name = p->pw_name != NULL ? p->pw_name : textOrEmpty(r->name);
  const char* shell = (p->pw_shell != NULL || p->shell[0] != '\0') ? p->shell : "";
  const char* passwd = textOrEmpty(p->pw_passwd);
  const char* gecos = textOrEmpty(p->pw_gecos);
  const char* dir = textOrEmpty(p->pw_dir);
  size_t required = strlen(name) + strlen(passwd) + strlen(gecos) + strlen(dir) + strlen(shell) + 5;
  int fits;
  if (r->result != NULL) {
    struct passwd* res = r->result;
    memset(res, 0, sizeof(*res));
    res->pw_uid = p->pw_uid;
    res->pw_gid = p->pw_gid;
    fits = (res->pw_name = putText(r, name)) != NULL && (res->pw_passwd = putText(r, passwd)) != NULL &&
           (res->pw_gecos = putText(r, gecos)) != NULL && (res->pw_dir = putText(r, dir)) != NULL &&
           (res->pw_shell = putText(r, shell)) != NULL;
    if (fits) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG,
              "pq nss: copy data Result: account='%s' password=(hidden) UID='%u' GID='%u' gecos='%s' homedir='%s' "
              "shell='%s' (returnlen=%ld)",
              res->pw_name, res->pw_uid, res->pw_gid, res->pw_gecos, res->pw_dir, res->pw_shell,
              (long)(given - r->buflen));
    }
  } else {
    int n = snprintf(r->buffer, r->buflen, "%s:%s:%u:%u:%s:%s:%s", name, passwd, p->pw_uid, p->pw_gid, gecos, dir,
                     shell);
    fits = n >= 0 && (size_t)n < r->buflen;
    if (fits) {
      r->returnedLength = (unsigned)n + 1;
      char shown[NSS_LINE_BUFFER_SIZE + NSS_SHELL_BUFFER_SIZE];
      size_t stars = strlen(passwd);
      snprintf(shown, sizeof(shown), "%s:", name);
      for (size_t i = 0; i < stars && strlen(shown) + 1 < sizeof(shown); ++i) strcat(shown, "*");
      size_t used = strlen(shown);
      snprintf(shown + used, sizeof(shown) - used, ":%u:%u:%s:%s:%s", p->pw_uid, p->pw_gid, gecos, dir, shell);
      NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: Result%s: %s returnlen=%ld", "", shown, (long)r->returnedLength);
    } else {
      memset(start, 0, given);
    }
  }
  if (!fits) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Failed to copy data to buffer for account '%s'. %d required, %ld provided.",
            name, (int)required, (long)given);
    r->errnoValue = ERANGE;
    return NSS_STATUS_TRYAGAIN;
  }
  /* Also the line form reports its success. */
  r->errnoValue = 0;
  return NSS_STATUS_SUCCESS;
}

static void releaseProfile(UserProfile* p) {
  if (p->reply == NULL) return;
  free(p->pw_name);
  FreeString(p->pw_passwd, 1);
  free(p->pw_gecos);
  free(p->pw_dir);
  free(p->pw_shell);
  MsgFree(p->reply);
  p->reply = NULL;
}

/* The profile of the request: 1 found; else 0 with *status set. */
static int getUserProfile(int queryType, NssLookupRequest* r, UserProfile* p, int nonBlocking, int* collectorThere,
                          enum nss_status* status) {
  ClientContext* c = r->context;
  if (nonBlocking) return getUserProfileFromLocal(queryType, r, p);
  if (!*collectorThere) {
    *collectorThere = 0;
    return getUserProfileFromLocal(queryType, r, p);
  }
  if (c->isDockerContainer && getUserProfileFromLocal(queryType, r, p)) return 1;
  int got = getUserProfileFromVesk(queryType, r, p);
  if (got == 1) return 1;
  if (r->errnoValue == ETIME || r->errnoValue == EBADF) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG,
            r->errnoValue == ETIME ? "pq nss: timeout getting user profile from vesk, will try local"
                                   : "pq nss: can't establish session to vesk to get user profile, will try local");
    *collectorThere = 0;
    return getUserProfileFromLocal(queryType, r, p);
  }
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: vesk fail to return user profile: %s",
          r->errnoValue == ENOENT ? "not found" : strerror(r->errnoValue));
  *status = got < 0 ? NSS_STATUS_UNAVAIL : NSS_STATUS_NOTFOUND;
  return 0;
}

enum nss_status _nss_pelquin_core_r(int queryType, NssLookupRequest* r) {
  ClientContext* c = r->context;
  if (r->buffer == NULL || r->buflen == 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: invalid input parameter(s): buffer=%p  buflen=%lu", (void*)r->buffer,
            (unsigned long)r->buflen);
    r->errnoValue = 0;
    return NSS_STATUS_NOTFOUND;
  }
  if (ClientIsStringInPropertyList(c, "nss.program.ignore", gProcessName, PROGRAM_IGNORE_DEFAULT)) {
    NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: current process '%s' is in '%s' list", gProcessName, "nss.program.ignore");
    r->errnoValue = 0;
    return NSS_STATUS_NOTFOUND;
  }
  struct stat agent;
  if (stat("/usr/sbin/kelvard", &agent) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_TRACE, "pq nss: Virelant is not installed, skip it");
    r->errnoValue = 0;
    return NSS_STATUS_NOTFOUND;
  }
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "-> %s", CORE);
  UserProfile* p = calloc(1, sizeof(UserProfile));
  if (p == NULL) {
    r->errnoValue = ENOMEM;
    return NSS_STATUS_TRYAGAIN;
  }
  p->lineBufferSize = NSS_LINE_BUFFER_SIZE;
  enum nss_status status = NSS_STATUS_NOTFOUND;
  int nonBlocking = 0;
  if (queryType == NSS_QUERY_BY_NAME) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: getting user profile for user %s localonly=%d", textOrEmpty(r->name),
            r->localOnly);
    nonBlocking = ZORQIsNonBlockingUser(c, r->name);
  } else if (queryType == NSS_QUERY_BY_UID) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: getting user profile for UID %ld localonly=%d", (long)r->uid, r->localOnly);
    nonBlocking = ZORQIsNonBlockingUID(c, (long)r->uid);
  } else {
    LogBufferWrite2(c->logBuffer, ZLOG_LEVEL_DEBUG, __FILE__, __LINE__, "getUserProfile",
                    "pq nss: Query type unknown: %d", queryType);
    r->errnoValue = ENOENT;
    goto release;
  }
  int collectorThere = isVeskThere(c);
  if (ClientGetPropertyBool(c, "nss.audit.compat", 0)) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: working in Pre Wave 2015 function level");
    nonBlocking = 0;
  }
  if (!getUserProfile(queryType, r, p, nonBlocking, &collectorThere, &status)) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: can't get user profile from local/vesk: %d(%d)", status, r->errnoValue);
    goto release;
  }
  int level = ZORQGetOverrideAuditLevelForUser(c, p->pw_name);
  int decided = 0;
  if (level == ZAV_AUDITLEVEL_SYSRIGHTS) {
    level = ZORQGetAuditLevelFromKelvard(c, p->pw_name);
    if (collectorThere) {
      replaceUserShell(c, p, level, collectorThere);
      decided = 1;
    } else if (level == ZAV_AUDITLEVEL_SYSRIGHTS) {
      level = hostIsJoined() ? ZAV_AUDITLEVEL_AUDITREQUIRED : ZAV_AUDITLEVEL_AUDITIFPOSSIBLE;
    }
  }
  if (!decided) {
    int replaced = replaceUserShell(c, p, level, collectorThere);
    if (replaced && !collectorThere && level != ZAV_AUDITLEVEL_AUDITREQUIRED) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: shell is replaced but vesk is not there, return UNAVAIL");
      status = NSS_STATUS_UNAVAIL;
      r->errnoValue = EIO;
      goto release;
    }
  }
  status = CopyUserDataToResult(r, p);
release:
  if (r->result == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Result is NULL, buffer: %s", status == NSS_STATUS_SUCCESS ? r->buffer : "");
  } else if (status != NSS_STATUS_SUCCESS) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Result failed for user <%s> or uid <%lu>: %d: %d", textOrEmpty(r->name),
            (unsigned long)r->uid, status, r->errnoValue);
  } else {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG,
            "pq nss: %s Result -- pw_name: %s, pw_passwd: (hidden), pw_uid: %u, pw_gid: %u, pw_gecos: %s, pw_dir: "
            "%s, pw_shell: %s",
            p->reply != NULL ? "vesk" : "local", r->result->pw_name, r->result->pw_uid, r->result->pw_gid,
            r->result->pw_gecos, r->result->pw_dir, r->result->pw_shell);
  }
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "<- %s, result=%s(%d)", CORE, statusName(status), status);
  releaseProfile(p);
  memset(p, 0, sizeof(*p));
  free(p);
  return status;
}

static enum nss_status lookup(int queryType, const char* name, uid_t uid, struct passwd* result, char* buffer,
                              size_t buflen, int* errnop) {
  ClientContext context;
  InitClientContext(&context, GetVeskMsgTable(), 107, gProperties, 0, "auditlevel.logdest",
                    NSS_CLIENT_LOG_DESTINATION, "log", "INFO");
  StartLumo2Logging(&context);
  NssLookupRequest request;
  memset(&request, 0, sizeof(request));
  request.context = &context;
  request.name = name;
  request.uid = uid;
  request.result = result;
  request.buffer = buffer;
  request.buflen = buflen;
  enum nss_status status = _nss_pelquin_core_r(queryType, &request);
  ClearClientProperties(&context.properties);
  FreeClientContext(&context);
  if (errnop != NULL) *errnop = request.errnoValue;
  return status;
}

EXPORT enum nss_status _nss_pelquin_getpwnam_r(const char* name, struct passwd* result, char* buffer, size_t buflen,
                                               int* errnop) {
  return lookup(NSS_QUERY_BY_NAME, name, 0, result, buffer, buflen, errnop);
}

EXPORT enum nss_status _nss_pelquin_getpwuid_r(uid_t uid, struct passwd* result, char* buffer, size_t buflen,
                                               int* errnop) {
  return lookup(NSS_QUERY_BY_UID, NULL, uid, result, buffer, buflen, errnop);
}
