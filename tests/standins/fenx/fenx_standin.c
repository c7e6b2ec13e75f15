#define _GNU_SOURCE /* strcasestr */
/* Stand-in of the client API library for the tests of its plug-ins. It
 * answers from the fixture file named by FENX_STANDIN_FIXTURE:
 *   object CATEGORY NAME SID [ATTRIBUTE=VALUE ...]   one directory object
 *                                     (SID "-": no attributes at all)
 *   fail CALL CODE                                  CALL answers CODE
 *   rid KEY VALUE                                   a pair of the domain RID set
 *   dc NAME                                         a domain controller
 *   health CODE SYSTEM SYSTEMCODE [MESSAGE]         the system health answer
 *   auditlevel LEVEL                                the audit level of every user
 *                                     without an object of its own that has one
 * and appends every call, and every text or object handed out ("give KIND
 * ADDRESS") or released ("free KIND ADDRESS"), to the file named by
 * FENX_STANDIN_RECORD. A code's text is the code's constant name. */
#include "tests/standins/fenx/fenx.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define MAX_OBJECTS 64
#define MAX_ATTRS 16

struct zavObject {
  char category[64];
  char name[128];
  int attrCount;
  char attrName[MAX_ATTRS][64];
  char attrValue[MAX_ATTRS][256];
  int cursor; /* the next attribute of the first/next walk */
};

struct zavSession {
  int major, minor;
  int options;
};

static struct zavObject g_objects[MAX_OBJECTS];
static int g_objectCount = -1;
static char g_failCall[16][64];
static int g_failCode[16];
static int g_failCount = 0;
static char g_ridKey[8][64], g_ridValue[8][64];
static int g_ridCount = 0;
static char g_dc[8][128];
static int g_dcCount = 0;
static int g_health[3];
static char g_healthMessage[256];
static int g_haveHealthMessage = 0;
static int g_haveAuditLevel = 0;
static int g_auditLevel = 0;

static const char* const CODE_TEXTS[] = {
  "ZAV_CODE_SUCCESS",
  "ZAV_CODE_FAILURE",
  "ZAV_CODE_NOMEM",
  "ZAV_CODE_BAD_OPTION",
  "ZAV_CODE_BAD_PARAM",
  "ZAV_CODE_BAD_SESSION",
  "ZAV_CODE_LUMO_FAILED",
  "ZAV_CODE_NO_MORE",
  "ZAV_CODE_NO_SUCH_ATTR",
  "ZAV_CODE_NO_SUCH_OBJECT",
  "ZAV_CODE_SERVER_UNREACHABLE",
  "ZAV_CODE_SEARCH_IN_PROGRESS",
  "ZAV_CODE_BAD_VERSION",
  "ZAV_CODE_INVALID_USER",
  "ZAV_CODE_INVALID_PASSWORD",
  "ZAV_CODE_ACCOUNT_LOCKED",
  "ZAV_CODE_PASSWORD_EXPIRED",
  "ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED",
  "ZAV_CODE_PASSWORD_CHANGE_REJECTED",
  "ZAV_CODE_ACCOUNT_EXPIRED",
  "ZAV_CODE_ACCOUNT_DISABLED",
  "ZAV_CODE_WORKSTATION_DENIED",
  "ZAV_CODE_PERMISSION",
  "ZAV_CODE_BAD_PACKET",
  "ZAV_CODE_BAD_DATA",
  "ZAV_CODE_NOT_JOINED",
  "ZAV_CODE_VALUE_NOT_SET",
  "ZAV_CODE_IO_ERROR",
  "ZAV_CODE_SYS_ERROR",
  "ZAV_CODE_NO_SYS_ERROR_INFO",
  "ZAV_CODE_WRONG_DATA_TYPE",
  "ZAV_CODE_MULTI_VALUE",
  "ZAV_CODE_NO_KELVARD",
  "ZAV_CODE_LOGON_FAILURE",
  "ZAV_CODE_NOT_GROUP_MEMBER",
  "ZAV_CODE_FOREIGN_DOMAIN",
  "ZAV_CODE_NOT_FOUND",
  "ZAV_CODE_EXISTS",
  "ZAV_CODE_TRUST_ERROR",
  "ZAV_CODE_ACCOUNT_LOGON_HOURS",
  "ZAV_CODE_ACCOUNT_WORKSTATION",
  "ZAV_TRY_AGAIN",
  "ZAV_CODE_NO_DNS",
  "ZAV_CODE_BAD_COMPUTER_OBJECT",
  "ZAV_CODE_ACCOUNT_RESTRICTION",
  "ZAV_CODE_ALREADY_JOINED",
  "ZAV_CODE_CLIENT_DISCONNECTED",
  "ZAV_CODE_GROUP_POLICY_NOT_FOUND",
  "ZAV_CODE_INVALID_CONTAINER",
  "ZAV_CODE_NAME_MATCHES_DC",
  "ZAV_CODE_NETWORK_ERROR",
  "ZAV_CODE_OUT_BOUND_TRUST",
  "ZAV_CODE_PROCESS_AUTHENTICATION",
  "ZAV_CODE_UNKNOWN",
  "ZAV_CODE_ZONE_ACCESS_PERMISSION",
  "ZAV_CODE_IN_ANOTHER_DOMAIN",
  "ZAV_CODE_FIPS_NONCOMPLIANT",
  "ZAV_CODE_BLOCKED",
  "ZAV_CODE_REENTERED",
  "ZAV_CODE_PASSWORD_DID_CHANGE"
};

static void record(const char* format, ...) {
  const char* path = getenv("FENX_STANDIN_RECORD");
  if (path == NULL) return;
  FILE* out = fopen(path, "a");
  if (out == NULL) return;
  va_list args;
  va_start(args, format);
  vfprintf(out, format, args);
  va_end(args);
  fputc('\n', out);
  fclose(out);
}

/* The fixture is read again whenever FENX_STANDIN_FIXTURE names another file. */
static void loadFixture(void) {
  static char loaded[4096];
  const char* path = getenv("FENX_STANDIN_FIXTURE");
  if (g_objectCount >= 0 && strcmp(loaded, path != NULL ? path : "") == 0) return;
  snprintf(loaded, sizeof loaded, "%s", path != NULL ? path : "");
  g_objectCount = 0;
  g_failCount = 0;
  g_ridCount = 0;
  g_dcCount = 0;
  g_haveHealthMessage = 0;
  g_haveAuditLevel = 0;
  memset(g_health, 0, sizeof g_health);
  FILE* in = path != NULL ? fopen(path, "r") : NULL;
  if (in == NULL) return;
  char line[2048];
  while (fgets(line, sizeof line, in) != NULL) {
    char* save = NULL;
    char* word = strtok_r(line, " \t\n", &save);
    if (word == NULL || word[0] == '#') continue;
    if (strcmp(word, "fail") == 0 && g_failCount < 16) {
      char* call = strtok_r(NULL, " \t\n", &save);
      char* code = strtok_r(NULL, " \t\n", &save);
      if (call == NULL || code == NULL) continue;
      snprintf(g_failCall[g_failCount], sizeof g_failCall[0], "%s", call);
      g_failCode[g_failCount++] = atoi(code);
    } else if (strcmp(word, "rid") == 0 && g_ridCount < 8) {
      char* key = strtok_r(NULL, " \t\n", &save);
      char* value = strtok_r(NULL, " \t\n", &save);
      if (key == NULL || value == NULL) continue;
      snprintf(g_ridKey[g_ridCount], sizeof g_ridKey[0], "%s", key);
      snprintf(g_ridValue[g_ridCount++], sizeof g_ridValue[0], "%s", value);
    } else if (strcmp(word, "dc") == 0 && g_dcCount < 8) {
      char* name = strtok_r(NULL, " \t\n", &save);
      if (name != NULL) snprintf(g_dc[g_dcCount++], sizeof g_dc[0], "%s", name);
    } else if (strcmp(word, "auditlevel") == 0) {
      char* level = strtok_r(NULL, " \t\n", &save);
      g_haveAuditLevel = level != NULL;
      if (level != NULL) g_auditLevel = atoi(level);
    } else if (strcmp(word, "health") == 0) {
      for (int i = 0; i < 3; ++i) {
        char* v = strtok_r(NULL, " \t\n", &save);
        g_health[i] = v != NULL ? atoi(v) : 0;
      }
      char* message = strtok_r(NULL, "\n", &save);
      g_haveHealthMessage = message != NULL;
      if (message != NULL) snprintf(g_healthMessage, sizeof g_healthMessage, "%s", message);
    } else if (strcmp(word, "object") == 0 && g_objectCount < MAX_OBJECTS) {
      struct zavObject* o = &g_objects[g_objectCount];
      memset(o, 0, sizeof *o);
      char* category = strtok_r(NULL, " \t\n", &save);
      char* name = strtok_r(NULL, " \t\n", &save);
      char* sid = strtok_r(NULL, " \t\n", &save);
      if (category == NULL || name == NULL || sid == NULL) continue;
      snprintf(o->category, sizeof o->category, "%s", category);
      snprintf(o->name, sizeof o->name, "%s", name);
      /* A SID of "-": an object without any attribute. */
      if (strcmp(sid, "-") != 0) {
        snprintf(o->attrName[0], sizeof o->attrName[0], "_SID");
        snprintf(o->attrValue[0], sizeof o->attrValue[0], "%s", sid);
        o->attrCount = 1;
      }
      char* pair;
      while ((pair = strtok_r(NULL, " \t\n", &save)) != NULL && o->attrCount < MAX_ATTRS) {
        char* eq = strchr(pair, '=');
        if (eq == NULL) continue;
        *eq = '\0';
        snprintf(o->attrName[o->attrCount], sizeof o->attrName[0], "%s", pair);
        snprintf(o->attrValue[o->attrCount], sizeof o->attrValue[0], "%s", eq + 1);
        ++o->attrCount;
      }
      ++g_objectCount;
    }
  }
  fclose(in);
}

/* The code the fixture makes call answer; 0 when none. */
static zavCode failure(const char* call) {
  loadFixture();  /* every call asks here first, so objects are loaded too */
  for (int i = 0; i < g_failCount; ++i)
    if (strcmp(g_failCall[i], call) == 0) return g_failCode[i];
  return ZAV_CODE_SUCCESS;
}

static const char* attribute(const struct zavObject* o, const char* name) {
  for (int i = 0; i < o->attrCount; ++i)
    if (strcasecmp(o->attrName[i], name) == 0) return o->attrValue[i];
  return NULL;
}

static char* giveString(const char* text) {
  char* copy = strdup(text);
  record("give string %p", (void*)copy);
  return copy;
}

static zavCode giveObject(const struct zavObject* found, zavObject_t* object) {
  if (found == NULL) return ZAV_CODE_NO_SUCH_OBJECT;
  struct zavObject* copy = malloc(sizeof *copy);
  if (copy == NULL) return ZAV_CODE_NOMEM;
  *copy = *found;
  copy->cursor = 0;
  record("give object %p", (void*)copy);
  *object = copy;
  return ZAV_CODE_SUCCESS;
}

int zavGetMajorVersion(void) {
  record("zavGetMajorVersion");
  return 1;
}

int zavGetMinorVersion(void) {
  record("zavGetMinorVersion");
  return 21;
}

void zavShutdown(void) { record("zavShutdown"); }

const char* zavGetZavCodeStr(zavCode code) {
  if (code < 0 || code >= (int)(sizeof CODE_TEXTS / sizeof CODE_TEXTS[0])) return "unknown zavCode";
  return CODE_TEXTS[code];
}

const char* zavGetErrSystemStr(zavErrSystem subsystem) {
  static const char* const NAMES[] = {"None", "Kerberos", "LDAP", "NT status", "Base", "AzMan",
                                      "DNS", "Network", "Group policy", "FIPS", "EOL"};
  record("zavGetErrSystemStr %d", subsystem);
  return subsystem >= 0 && subsystem <= 10 ? NAMES[subsystem] : "unknown subsystem";
}

zavCode zavSessionOpen(int major, int minor, zavSession_t* session) {
  record("zavSessionOpen %d %d", major, minor);
  zavCode code = failure("zavSessionOpen");
  if (code != ZAV_CODE_SUCCESS) return code;
  struct zavSession* s = calloc(1, sizeof *s);
  if (s == NULL) return ZAV_CODE_NOMEM;
  s->major = major;
  s->minor = minor;
  record("give session %p", (void*)s);
  *session = s;
  return ZAV_CODE_SUCCESS;
}

zavCode zavSessionClose(zavSession_t session) {
  record("zavSessionClose");
  record("free session %p", (void*)session);
  free(session);
  return ZAV_CODE_SUCCESS;
}

zavCode zavSetOption(zavSession_t session, int option, const void* value, size_t size) {
  int v = 0;
  if (value != NULL && size == sizeof v) memcpy(&v, value, sizeof v);
  record("zavSetOption %d %d %zu", option, v, size);
  zavCode code = failure("zavSetOption");
  if (code != ZAV_CODE_SUCCESS) return code;
  if (session != NULL) session->options = v ? session->options | option : session->options & ~option;
  return ZAV_CODE_SUCCESS;
}

zavCode zavGetOption(zavSession_t session, int option, const void** value, size_t* size) {
  static int answer;
  record("zavGetOption %d", option);
  zavCode code = failure("zavGetOption");
  if (code != ZAV_CODE_SUCCESS) return code;
  if (failure("zavGetOption:null") != ZAV_CODE_SUCCESS) {
    *value = NULL;
    *size = 0;
    return ZAV_CODE_SUCCESS;
  }
  answer = session != NULL && (session->options & option) ? 1 : 0;
  *value = &answer;
  *size = failure("zavGetOption:short") != ZAV_CODE_SUCCESS ? 2 : sizeof answer;
  return ZAV_CODE_SUCCESS;
}

zavCode zavLookupObjectByUnixId(zavSession_t session, int type, int id, zavObject_t* object) {
  (void)session;
  record("zavLookupObjectByUnixId %d %d", type, id);
  zavCode code = failure("zavLookupObjectByUnixId");
  if (code != ZAV_CODE_SUCCESS) return code;
  const char* category = type == ZAV_OBJTYPE_USER ? "Person" : type == ZAV_OBJTYPE_GROUP ? "Group" : "";
  const char* key = type == ZAV_OBJTYPE_USER ? "_Uid" : "_Gid";
  for (int i = 0; i < g_objectCount; ++i) {
    const char* value = attribute(&g_objects[i], key);
    if (strcmp(g_objects[i].category, category) == 0 && value != NULL && atoi(value) == id)
      return giveObject(&g_objects[i], object);
  }
  return ZAV_CODE_NO_SUCH_OBJECT;
}

zavCode zavLookupObjectByName(zavSession_t session, const char* category, const char* name, zavObject_t* object) {
  (void)session;
  record("zavLookupObjectByName %s %s", category, name);
  zavCode code = failure("zavLookupObjectByName");
  if (code != ZAV_CODE_SUCCESS) return code;
  for (int i = 0; i < g_objectCount; ++i)
    if ((category[0] == '\0' || strcasecmp(g_objects[i].category, category) == 0) &&
        strcmp(g_objects[i].name, name) == 0)
      return giveObject(&g_objects[i], object);
  return ZAV_CODE_NO_SUCH_OBJECT;
}

zavCode zavLookupObjectBySid(zavSession_t session, const char* sid, zavObject_t* object) {
  (void)session;
  record("zavLookupObjectBySid %s", sid);
  zavCode code = failure("zavLookupObjectBySid");
  if (code != ZAV_CODE_SUCCESS) return code;
  for (int i = 0; i < g_objectCount; ++i) {
    const char* value = attribute(&g_objects[i], "_SID");
    if (value != NULL && strcasecmp(value, sid) == 0) return giveObject(&g_objects[i], object);
  }
  return ZAV_CODE_NO_SUCH_OBJECT;
}

zavCode zavGetAttributeStr(zavSession_t session, zavObject_t object, const char* name, char** value) {
  (void)session;
  record("zavGetAttributeStr %s", name);
  zavCode code = failure("zavGetAttributeStr");
  if (code != ZAV_CODE_SUCCESS) return code;
  const char* text = attribute(object, name);
  if (text == NULL) return ZAV_CODE_NO_SUCH_ATTR;
  *value = giveString(text);
  return ZAV_CODE_SUCCESS;
}

zavCode zavGetAttributeInt(zavSession_t session, zavObject_t object, const char* name, int* value) {
  (void)session;
  record("zavGetAttributeInt %s", name);
  zavCode code = failure("zavGetAttributeInt");
  if (code != ZAV_CODE_SUCCESS) return code;
  const char* text = attribute(object, name);
  if (text == NULL) return ZAV_CODE_NO_SUCH_ATTR;
  *value = atoi(text);
  return ZAV_CODE_SUCCESS;
}

int zavIsObjectCategory(zavSession_t session, zavObject_t object, const char* category) {
  (void)session;
  record("zavIsObjectCategory %s", category);
  return strcasecmp(object->category, category) == 0 ? ZAV_TRUE : ZAV_FALSE;
}

void zavFreeString(char* text) {
  record("free string %p", (void*)text);
  free(text);
}

void zavFreeObject(zavObject_t object) {
  record("free object %p", (void*)object);
  free(object);
}

zavCode zavSetSessionID(zavSession_t session, const char* id) {
  (void)session;
  record("zavSetSessionID %s", id);
  return failure("zavSetSessionID");
}

int zavIsSessionConnected(zavSession_t session) {
  (void)session;
  record("zavIsSessionConnected");
  return ZAV_TRUE;
}

zavCode zavGetSessionCode(zavSession_t session) {
  (void)session;
  record("zavGetSessionCode");
  return failure("zavGetSessionCode:answer");
}

zavCode zavLookupObjectBySamUpnName(zavSession_t session, const char* category, const char* name,
                                    const char* userCategory, zavObject_t* object) {
  record("zavLookupObjectBySamUpnName %s %s %s", category, name, userCategory);
  zavCode code = failure("zavLookupObjectBySamUpnName");
  if (code != ZAV_CODE_SUCCESS) return code;
  return zavLookupObjectByName(session, category, name, object);
}

zavCode zavLookupObjectByGuid(zavSession_t session, const char* guid, zavObject_t* object) {
  (void)session;
  record("zavLookupObjectByGuid %s", guid);
  zavCode code = failure("zavLookupObjectByGuid");
  if (code != ZAV_CODE_SUCCESS) return code;
  for (int i = 0; i < g_objectCount; ++i) {
    const char* value = attribute(&g_objects[i], "_GUID");
    if (value != NULL && strcasecmp(value, guid) == 0) return giveObject(&g_objects[i], object);
  }
  return ZAV_CODE_NO_SUCH_OBJECT;
}

static zavCode nextAttribute(zavObject_t object, char** name, size_t* count) {
  if (object->cursor >= object->attrCount) return ZAV_CODE_NO_MORE;
  *name = giveString(object->attrName[object->cursor++]);
  *count = 1;
  return ZAV_CODE_SUCCESS;
}

zavCode zavGetFirstAttribute(zavSession_t session, zavObject_t object, char** name, size_t* count) {
  (void)session;
  record("zavGetFirstAttribute");
  object->cursor = 0;
  return nextAttribute(object, name, count);
}

zavCode zavGetNextAttribute(zavSession_t session, zavObject_t object, char** name, size_t* count) {
  (void)session;
  record("zavGetNextAttribute");
  return nextAttribute(object, name, count);
}

zavCode zavGetAttributeList(zavSession_t session, zavObject_t object, const char* name, char*** values,
                            size_t* count) {
  (void)session;
  record("zavGetAttributeList %s", name);
  const char* value = attribute(object, name);
  if (value == NULL) return ZAV_CODE_NO_SUCH_ATTR;
  /* A value "a|b" is the list a, b. */
  char** list = calloc(8, sizeof *list);
  size_t n = 0;
  char copy[256];
  snprintf(copy, sizeof copy, "%s", value);
  char* save = NULL;
  for (char* v = strtok_r(copy, "|", &save); v != NULL && n < 8; v = strtok_r(NULL, "|", &save)) list[n++] = strdup(v);
  record("give list %p", (void*)list);
  *values = list;
  *count = n;
  return ZAV_CODE_SUCCESS;
}

void zavFreeStringList(char** list, size_t count) {
  record("free list %p", (void*)list);
  for (size_t i = 0; i < count; ++i) free(list[i]);
  free(list);
}

struct zavObjectList {
  int next;
  char category[64];
};

zavCode zavObjectListNext(zavSession_t session, zavObjectList_t list, zavObject_t* object) {
  (void)session;
  record("zavObjectListNext");
  for (; list->next < g_objectCount; ++list->next)
    if (strcasecmp(g_objects[list->next].category, list->category) == 0)
      return giveObject(&g_objects[list->next++], object);
  return ZAV_CODE_NO_MORE;
}

/* Lists are never released by the callers: one per category is kept here. */
static zavCode objectList(const char* call, const char* category, zavObjectList_t* list) {
  static struct zavObjectList lists[2];
  zavCode code = failure(call);
  if (code != ZAV_CODE_SUCCESS) return code;
  int found = 0;
  for (int i = 0; i < g_objectCount; ++i)
    if (strcasecmp(g_objects[i].category, category) == 0) found = 1;
  if (!found) {
    *list = NULL;
    return ZAV_CODE_SUCCESS;
  }
  struct zavObjectList* l = &lists[strcmp(category, "Forest") == 0 ? 0 : 1];
  l->next = 0;
  snprintf(l->category, sizeof l->category, "%s", category);
  *list = l;
  return ZAV_CODE_SUCCESS;
}

zavCode zavGetForestList(zavSession_t session, unsigned flags, zavObjectList_t* list) {
  (void)session;
  record("zavGetForestList %u", flags);
  return objectList("zavGetForestList", "Forest", list);
}

zavCode zavGetDomainList(zavSession_t session, unsigned flags, zavObjectList_t* list) {
  (void)session;
  record("zavGetDomainList %u", flags);
  return objectList("zavGetDomainList", "Domain", list);
}

zavCode zavGetDCInfo(zavSession_t session, const char* name, zavObject_t* object) {
  record("zavGetDCInfo %s", name);
  zavCode code = failure("zavGetDCInfo");
  if (code != ZAV_CODE_SUCCESS) return code;
  return zavLookupObjectByName(session, "Computer", name, object);
}

zavCode zavGetDomainRids(zavSession_t session, zavKeyValueSet_t* set) {
  (void)session;
  record("zavGetDomainRids");
  zavCode code = failure("zavGetDomainRids");
  if (code != ZAV_CODE_SUCCESS) return code;
  if (g_ridCount == 0) {
    *set = NULL;
    return ZAV_CODE_SUCCESS;
  }
  struct zavKeyValueSet* s = calloc(1, sizeof *s);
  s->pairs = calloc((size_t)g_ridCount, sizeof *s->pairs);
  s->count = (size_t)g_ridCount;
  for (int i = 0; i < g_ridCount; ++i) {
    s->pairs[i].key = strdup(g_ridKey[i]);
    s->pairs[i].value = strdup(g_ridValue[i]);
  }
  record("give keyvalueset %p", (void*)s);
  *set = s;
  return ZAV_CODE_SUCCESS;
}

void zavFreeKeyValueSet(zavKeyValueSet_t set) {
  record("free keyvalueset %p", (void*)set);
  if (set == NULL) return;
  for (size_t i = 0; i < set->count; ++i) {
    free(set->pairs[i].key);
    free(set->pairs[i].value);
  }
  free(set->pairs);
  free(set);
}

zavCode zavGetDomainControllers(zavSession_t session, const char* domain, unsigned flags, zavStringSet** set) {
  (void)session;
  record("zavGetDomainControllers %s %u", domain, flags);
  zavCode code = failure("zavGetDomainControllers");
  if (code != ZAV_CODE_SUCCESS) return code;
  if (g_dcCount == 0) {
    *set = NULL;
    return ZAV_CODE_SUCCESS;
  }
  zavStringSet* s = calloc(1, sizeof *s);
  s->vals = calloc((size_t)g_dcCount, sizeof *s->vals);
  s->count = (size_t)g_dcCount;
  for (int i = 0; i < g_dcCount; ++i) s->vals[i] = strdup(g_dc[i]);
  record("give stringset %p", (void*)s);
  *set = s;
  return ZAV_CODE_SUCCESS;
}

void zavFreeStringSet(zavStringSet* set) {
  record("free stringset %p", (void*)set);
  if (set == NULL) return;
  for (size_t i = 0; i < set->count; ++i) free(set->vals[i]);
  free(set->vals);
  free(set);
}

zavCode zavNetworkChange(zavSession_t session) {
  (void)session;
  record("zavNetworkChange");
  return failure("zavNetworkChange");
}

zavCode zavPing(zavSession_t session) {
  (void)session;
  record("zavPing");
  return failure("zavPing");
}

zavCode zavGetKerberosName(zavSession_t session, const char* name, int useSamName, char** principal) {
  (void)session;
  record("zavGetKerberosName %s %d", name, useSamName);
  zavCode code = failure("zavGetKerberosName");
  if (code != ZAV_CODE_SUCCESS) return code;
  char text[256];
  snprintf(text, sizeof text, "%s@EXAMPLE.TEST", name);
  *principal = giveString(text);
  return ZAV_CODE_SUCCESS;
}

zavCode zavAuthValidateAccount(zavSession_t session, const char* name, unsigned flags) {
  (void)session;
  record("zavAuthValidateAccount %s %u", name, flags);
  return failure("zavAuthValidateAccount");
}

zavCode zavAuthValidatePlainTextUserNonZAV(zavSession_t session, const char* name, const char* password) {
  (void)session;
  (void)password;
  record("zavAuthValidatePlainTextUserNonZAV %s", name);
  return failure("zavAuthValidatePlainTextUserNonZAV");
}

zavCode zavAuthValidatePlainTextUser(zavSession_t session, const char* name, const char* password, void* reserved) {
  (void)session;
  (void)password;
  record("zavAuthValidatePlainTextUser %s %s", name, reserved == NULL ? "null" : "set");
  return failure("zavAuthValidatePlainTextUser");
}

zavCode zavAuthValidateKerberosUser(zavSession_t session, const char* token, unsigned length, const char* service,
                                    void* reserved) {
  (void)session;
  record("zavAuthValidateKerberosUser %.*s %u %s %s", (int)length, token, length, service,
         reserved == NULL ? "null" : "set");
  return failure("zavAuthValidateKerberosUser");
}

zavCode zavDomainFromDN(const char* dn, char** domain) {
  record("zavDomainFromDN %s", dn);
  zavCode code = failure("zavDomainFromDN");
  if (code != ZAV_CODE_SUCCESS) return code;
  char text[256] = "";
  size_t used = 0;
  const char* p = dn;
  while ((p = strcasestr(p, "DC=")) != NULL) {
    p += 3;
    if (used > 0 && used < sizeof text - 1) text[used++] = '.';
    while (*p != '\0' && *p != ',' && used < sizeof text - 1) {
      char c = *p++;
      text[used++] = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
  text[used] = '\0';
  if (used == 0) return ZAV_CODE_BAD_DATA;
  *domain = giveString(text);
  return ZAV_CODE_SUCCESS;
}

zavCode zavSystemHealthInfo(zavSession_t session, int refresh, int* healthCode, int* errorSystem,
                            int* errorSystemCode, char** message) {
  (void)session;
  record("zavSystemHealthInfo %d", refresh);
  loadFixture();
  *healthCode = g_health[0];
  *errorSystem = g_health[1];
  *errorSystemCode = g_health[2];
  *message = g_haveHealthMessage ? giveString(g_healthMessage) : NULL;
  return failure("zavSystemHealthInfo");
}

zavCode zavGetAuditLevel(zavSession_t session, const char* name, int* level) {
  (void)session;
  record("zavGetAuditLevel %s", name);
  zavCode code = failure("zavGetAuditLevel");
  if (code != ZAV_CODE_SUCCESS) return code;
  for (int i = 0; i < g_objectCount; ++i) {
    const char* value = attribute(&g_objects[i], "_AuditLevel");
    if (strcmp(g_objects[i].name, name) == 0 && value != NULL) {
      *level = atoi(value);
      return ZAV_CODE_SUCCESS;
    }
  }
  if (g_haveAuditLevel) {
    *level = g_auditLevel;
    return ZAV_CODE_SUCCESS;
  }
  return ZAV_CODE_NOT_FOUND;
}
