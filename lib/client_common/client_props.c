/* Property accessors of the client context over ZProps, with their trace lines. */
#include "lib/client_common/include/client_context.h"

#define PLOG(c, level, ...) LogBufferWrite2((c)->logBuffer, level, __FILE__, __LINE__, __func__, __VA_ARGS__)

static const char* errText(unsigned st) {
  const char* t = ZPropsErr2Str(st);
  return t == NULL ? "" : t;
}

/* 1 after logging the failed read of a kind ("", "int ", "time ",
 * "boolean ") of property key; 0 for status 0. */
static int readFailed(ClientContext* c, unsigned st, const char* kind, const char* key) {
  if (st == 0) return 0;
  PLOG(c, ZLOG_LEVEL_ERROR, "Failed to read %sproperty '%s' from file '%s': %s", kind, key, CLIENT_CONF_FILE,
       errText(st));
  return 1;
}

/* 1 after logging the failed list match for key; 0 for status 0. */
static int matchFailed(ClientContext* c, unsigned st, const char* key) {
  if (st == 0) return 0;
  PLOG(c, ZLOG_LEVEL_DEBUG, "Failure in list match for key '%s' from file '%s': %s", key, CLIENT_CONF_FILE,
       errText(st));
  return 1;
}

/* The quote marks around an optional text in a trace line. */
#define Q(t) (t) == NULL ? "" : "\"", (t) == NULL ? "0" : (t), (t) == NULL ? "" : "\""

const char* ClientGetProperty(ClientContext* c, const char* key, const char* def) {
  unsigned st = 0;
  const char* v = GetProperty(c->properties, key, def, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "GetProperty('%s', %s%s%s) => %d, %s%s%s", key, Q(def), (int)st, Q(v));
  return readFailed(c, st, "", key) ? NULL : v;
}

void ClientSetProperty(ClientContext* c, const char* key, const char* value) {
  if (key == NULL || value == NULL) return;
  unsigned st = 0;
  SetProperty(c->properties, key, value, &st);
  if (st != 0) PLOG(c, ZLOG_LEVEL_ERROR, "Failed to set property '%s' to '%s' : %s", key, value, errText(st));
}

int ClientGetPropertyInt(ClientContext* c, const char* key, int def) {
  unsigned st = 0;
  int v = GetPropertyInt(c->properties, key, def, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "GetPropertyInt('%s', %d) => status=%d, value=%d", key, def, (int)st, v);
  return readFailed(c, st, "int ", key) ? 0 : v;
}

int ClientGetPropertyTime(ClientContext* c, const char* key, int defUnit, int defCount) {
  unsigned st = 0;
  int v = GetPropertyTime(c->properties, key, defUnit, defCount, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "GetPropertyTime('%s', %d) => status=%d, value=%d", key, defCount, (int)st, v);
  return readFailed(c, st, "time ", key) ? 0 : v;
}

int ClientGetPropertyBool(ClientContext* c, const char* key, int def) {
  unsigned st = 0;
  int v = GetPropertyBool(c->properties, key, def, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "GetPropertyBool('%s', %s) => %d, %s", key, def ? "true" : "false", (int)st,
       v ? "true" : "false");
  return readFailed(c, st, "boolean ", key) ? 0 : v;
}

char** ClientGetValueList(ClientContext* c, const char* key, int* count) {
  unsigned st = 0;
  int n = 0;
  char** list = GetValueList(c->properties, key, &n, &st);
  if (count != NULL) *count = n;
  PLOG(c, ZLOG_LEVEL_TRACE, "GetValueList('%s') => status=%d, size=%d", key, (int)st, n);
  for (int i = 0; list != NULL && i < n; ++i) PLOG(c, ZLOG_LEVEL_TRACE, "\t=>%s", list[i]);
  if (list == NULL && st != 0)
    PLOG(c, ZLOG_LEVEL_ERROR, "Failed to read property list '%s' from file '%s': %s", key, CLIENT_CONF_FILE,
         errText(st));
  return list;
}

int ClientIsStringInPropertyList(ClientContext* c, const char* key, const char* wanted, const char* defList,
                                 int pattern) {
  unsigned st = 0;
  int v = IsStringInPropertyList(c->properties, key, wanted, defList, pattern, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "IsInListPropertyList('%s', '%s') => %d, %s", key, wanted == NULL ? "" : wanted, (int)st,
       v ? "true" : "false");
  return matchFailed(c, st, key) ? 0 : v;
}

int ClientIsIntegerInPropertyList(ClientContext* c, const char* key, int number, const char* defList) {
  unsigned st = 0;
  int v = IsIntegerInPropertyList(c->properties, key, number, defList, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "IsInListPropertyList('%s', '%d') => %d, %s", key, number, (int)st, v ? "true" : "false");
  return matchFailed(c, st, key) ? 0 : v;
}

PropIterator* ClientPropertyIterator(ClientContext* c, const char* prefix) {
  unsigned st = 0;
  PropIterator* it = PropertyIterator(c->properties, prefix, &st);
  PLOG(c, ZLOG_LEVEL_TRACE, "PropertyIterator('%s') => %p", prefix == NULL ? "" : prefix, (void*)it);
  if (st != 0) {
    PLOG(c, ZLOG_LEVEL_ERROR, "Failure creating PropertyIterator from file '%s': %s", CLIENT_CONF_FILE, errText(st));
    return NULL;
  }
  return it;
}

const char* ClientPropertyNext(ClientContext* c, PropIterator* iterator) {
  const char* name = PropertyNext(iterator);
  if (name != NULL) {
    PLOG(c, ZLOG_LEVEL_TRACE, "PropertyNext() => '%s'", name);
  } else {
    PLOG(c, ZLOG_LEVEL_TRACE, "PropertyNext() => 0");
  }
  return name;
}
