/* The audit NSS module's property accessors over its ZFW property object, the
 * configuration-error report and the level names of its own log buffer. The
 * client context itself is the shared one, built for the collector. */
#include "nss/include/nss_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nss/include/nss_local.h"

/* The quote marks around an optional text in a trace line. */
#define Q(t) (t) == NULL ? "" : "\"", (t) == NULL ? "0" : (t), (t) == NULL ? "" : "\""

int NssLevelFromName(const char* name) {
  static const struct {
    const char* name;
    int level;
  } kLevels[] = {{"TRACE", ZLOG_LEVEL_TRACE}, {"DEBUG", ZLOG_LEVEL_DEBUG},     {"INFO", ZLOG_LEVEL_INFO},
                 {"WARNING", ZLOG_LEVEL_WARNING}, {"ERROR", ZLOG_LEVEL_ERROR}, {"FATAL", ZLOG_LEVEL_FATAL}};
  for (size_t i = 0; name != NULL && i < sizeof(kLevels) / sizeof(kLevels[0]); ++i)
    if (strcmp(name, kLevels[i].name) == 0) return kLevels[i].level;
  return ZLOG_LEVEL_INFO;
}

void ReportConfigError(ClientContext* c, int level, int status, const char* name) {
  switch (status) {
    case ZFW_OK:
      return;
    case ZFW_ENOENT:
      NSS_LOG(c, level, "Error in parsing %s because file does not exist.", name);
      return;
    case ZFW_EPERM:
      NSS_LOG(c, level, "Error in parsing %s because of permission denied.", name);
      return;
    case ZFW_ESECURITY:
      NSS_LOG(c, level,
              "Error in parsing %s because of security reason.\nPlease make sure config file must be:\n1. Owned by "
              "root.\n2. Not world writable.\n3. Not a symlink.\n4. Hardlink count must be 1.\n",
              name);
      return;
    case ZFW_EIO:
      NSS_LOG(c, level, "Error in parsing %s.", name);
      break;
    default:
      break;
  }
  NSS_LOG(c, level, "Error in parsing %s. Parameter value may not be expected. (error=%d)", name, status);
}

/* 1 after the configuration-error report of a failed read of key; 0 for
 * status 0. */
static int readFailed(ClientContext* c, int st, const char* key) {
  if (st == 0) return 0;
  ReportConfigError(c, ZLOG_LEVEL_ERROR, st, key);
  return 1;
}

const char* ClientGetProperty(ClientContext* c, const char* key, const char* def) {
  if (c->properties == NULL) return def;
  int st = 0;
  const char* v = c->properties->getPropertyWithDefault(c->properties, key, def, &st);
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "GetProperty('%s', %s%s%s) => %d, %s%s%s", key, Q(def), st, Q(v));
  return readFailed(c, st, key) ? NULL : v;
}

int ClientGetPropertyInt(ClientContext* c, const char* key, int def) {
  if (c->properties == NULL) return def;
  int st = 0;
  int v = c->properties->getInt(c->properties, key, def, &st);
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "GetPropertyInt('%s', %d) => status=%d, value=%d", key, def, st, v);
  return readFailed(c, st, key) ? 0 : v;
}

int ClientGetPropertyBool(ClientContext* c, const char* key, int def) {
  if (c->properties == NULL) return def;
  int st = 0;
  int v = c->properties->getBool(c->properties, key, def, &st);
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "GetPropertyBool('%s', %s) => %d, %s", key, def ? "true" : "false", st,
          v ? "true" : "false");
  return readFailed(c, st, key) ? 0 : v;
}

int ClientIsStringInPropertyList(ClientContext* c, const char* key, const char* wanted, const char* defList) {
  int st = 0;
  int v;
  if (c->properties == NULL) {
    ZFWProperties* empty = NULL;
    if (newProps(&empty, 0, 0) != 0) return 0;
    v = empty->isStringInPropertyList(empty, key, wanted, defList, &st);
    destroyProps(empty);
    return st == 0 && v;
  }
  v = c->properties->isStringInPropertyList(c->properties, key, wanted, defList, &st);
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "IsInListPropertyList('%s', '%s') => %d, %s", key, wanted == NULL ? "" : wanted, st,
          v ? "true" : "false");
  return readFailed(c, st, key) ? 0 : v;
}
