/* Stand-in of the client API library for the tests of its plug-ins. It
 * answers from the fixture file named by FENX_STANDIN_FIXTURE:
 *   object CATEGORY NAME SID [ATTRIBUTE=VALUE ...]   one directory object
 *   fail CALL CODE                                  CALL answers CODE
 * and appends every call, and every text or object handed out ("give KIND
 * ADDRESS") or released ("free KIND ADDRESS"), to the file named by
 * FENX_STANDIN_RECORD. A code's text is the code's constant name. */
#include "fenx.h"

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
    } else if (strcmp(word, "object") == 0 && g_objectCount < MAX_OBJECTS) {
      struct zavObject* o = &g_objects[g_objectCount];
      memset(o, 0, sizeof *o);
      char* category = strtok_r(NULL, " \t\n", &save);
      char* name = strtok_r(NULL, " \t\n", &save);
      char* sid = strtok_r(NULL, " \t\n", &save);
      if (category == NULL || name == NULL || sid == NULL) continue;
      snprintf(o->category, sizeof o->category, "%s", category);
      snprintf(o->name, sizeof o->name, "%s", name);
      snprintf(o->attrName[0], sizeof o->attrName[0], "_SID");
      snprintf(o->attrValue[0], sizeof o->attrValue[0], "%s", sid);
      o->attrCount = 1;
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
  for (int i = 0; i < g_objectCount; ++i)
    if (strcasecmp(attribute(&g_objects[i], "_SID"), sid) == 0) return giveObject(&g_objects[i], object);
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
