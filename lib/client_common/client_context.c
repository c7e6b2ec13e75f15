/* The client context: set-up, the session to the agent and the process facts. */
#include "lib/client_common/include/client_context.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define CTX_TRACE(ctxt, ...) LogBufferWrite2((ctxt)->logBuffer, ZLOG_LEVEL_TRACE, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define CTX_LOG(ctxt, level, ...) LogBufferWrite2((ctxt)->logBuffer, level, __FILE__, __LINE__, __func__, __VA_ARGS__)

int LevelNameToLevel(const char* name) {
  static const struct {
    const char* name;
    int level;
  } kLevels[] = {{"TRACE", 0}, {"DEBUG", 1}, {"INFO", 2}, {"WARN", 3}, {"WARNING", 3}, {"ERROR", 4}};
  for (size_t i = 0; name != NULL && i < sizeof(kLevels) / sizeof(kLevels[0]); ++i) {
    if (strcasecmp(name, kLevels[i].name) == 0) return kLevels[i].level;
  }
  return 2;
}

void GetProgramName(char* buffer, size_t size) {
  if (buffer == NULL || size == 0) return;
  char stat[1024];
  size_t n = 0;
  FILE* f = fopen("/proc/self/stat", "r");
  if (f != NULL) {
    n = fread(stat, 1, sizeof(stat) - 1, f);
    fclose(f);
  }
  stat[n] = '\0';
  const char* open = strchr(stat, '(');
  const char* close = open == NULL ? NULL : strstr(open + 1, ") ");
  if (close == NULL) {
    snprintf(buffer, size, "unknown");
    return;
  }
  size_t len = (size_t)(close - open - 1);
  if (len > size - 1) len = size - 1;
  memcpy(buffer, open + 1, len);
  buffer[len] = '\0';
}

const char* LoadProgramName(ClientContext* context) {
  if (context->programName == NULL) {
    char name[64];
    GetProgramName(name, sizeof(name));
    context->programName = strdup(name);
  }
  return context->programName;
}

int IsOverrideEnabled(ClientContext* context) {
  const char* v = getenv("ZAV_OVERRIDE_MODE");
  if (v == NULL || strcmp(v, "1") != 0) return 0;
  CTX_TRACE(context, "%s=1, assuming override mode", "ZAV_OVERRIDE_MODE");
  return 1;
}

/* A time-out key: negative values fall back to the default, reported once
 * the log buffer exists. *illegal gets the negative number, else 0. */
static int readTimeout(ClientContext* c, const char* key, int def, int* illegal) {
  *illegal = 0;
  if (c->properties == NULL) return def;
  unsigned st = 0;
  const char* raw = GetProperty(c->properties, key, NULL, &st);
  if (raw != NULL) {
    char* end = NULL;
    long v = strtol(raw, &end, 10);
    if (end != raw && v < 0) {
      *illegal = (int)v;
      return def;
    }
  }
  return GetPropertyTime(c->properties, key, 's', def, &st);
}

void InitClientContext(ClientContext* context, ZPropertiesHandle props, const char* const* prefixes,
                       const char* destinationKey, const char* defaultDestination, const char* levelKey,
                       const char* defaultLevel) {
  memset(context, 0, sizeof(*context));
  context->cleanup = InitCleanup();
  unsigned st = 0;
  context->properties = props != NULL ? props : LoadProperties(CLIENT_CONF_FILE, prefixes, &st);
  const char* destination = defaultDestination;
  const char* levelName = defaultLevel;
  char* cut = NULL;
  if (context->properties != NULL) {
    destination = GetProperty(context->properties, destinationKey, defaultDestination, &st);
    cut = levelKey == NULL ? NULL : strdup(levelKey);
    const char* found = NULL;
    while (cut != NULL && found == NULL) {
      found = GetProperty(context->properties, cut, NULL, &st);
      char* dot = strrchr(cut, '.');
      if (found != NULL || dot == NULL) break;
      *dot = '\0';
    }
    if (found != NULL) levelName = found;
  }
  int level = LevelNameToLevel(levelName);
  free(cut);
  const char* socketPath =
      context->properties == NULL ? CLIENT_SOCKET_DEFAULT
                                  : GetProperty(context->properties, CLIENT_SOCKET_KEY, CLIENT_SOCKET_DEFAULT, &st);
  int badTimeout = 0, badConnect = 0;
  context->timeout = readTimeout(context, CLIENT_TIMEOUT_KEY, 300, &badTimeout);
  context->connectTimeout = readTimeout(context, CLIENT_CONNECT_TIMEOUT_KEY, 5, &badConnect);
  context->signSetting = SignStringToSignSetting(
      context->properties == NULL ? NULL : GetProperty(context->properties, CLIENT_SIGNING_KEY, "disabled", &st));
  context->table = GetMsgTable();
  LoadProgramName(context);
  int lst = 0;
  context->logBuffer = LogBufferNew(context->programName, destination, level, socketPath, context->connectTimeout,
                                    context->timeout, context->table, context->signSetting, &lst);
  if (badTimeout < 0)
    CTX_LOG(context, ZLOG_LEVEL_DEBUG, "Illegal value for property %s: %d -- value must be non-negative. Using %d",
            CLIENT_TIMEOUT_KEY, badTimeout, 300);
  if (badConnect < 0)
    CTX_LOG(context, ZLOG_LEVEL_DEBUG, "Illegal value for property %s: %d -- value must be non-negative. Using %d",
            CLIENT_CONNECT_TIMEOUT_KEY, badConnect, 5);
  context->isDockerContainer = IsDockerContainer();
  CTX_TRACE(context, "ctxt->isDockerContainer: %d", context->isDockerContainer);
}

int FreeClientContext(ClientContext* context) {
  if (context == NULL) return 0;
  SessionClientClose(context->session);
  context->session = NULL;
  FreeProperties(context->properties);
  context->properties = NULL;
  DoCleanup(context->messages);
  context->messages = NULL;
  DoCleanup(context->cleanup);
  context->cleanup = NULL;
  free(context->programName);
  context->programName = NULL;
  int st = LogBufferClose(context->logBuffer);
  context->logBuffer = NULL;
  return st;
}

int OpenLUMO2Session(ClientContext* context) {
  unsigned ps = 0;
  const char* path = context->properties == NULL
                         ? CLIENT_SOCKET_DEFAULT
                         : GetProperty(context->properties, CLIENT_SOCKET_KEY, CLIENT_SOCKET_DEFAULT, &ps);
  char errorText[128];
  int st = 0;
  context->session = InternalSessionConnectWithTimeout(path, context->table, context->connectTimeout,
                                                       context->connectTimeout, errorText, sizeof(errorText), 5,
                                                       context->signSetting, &st);
  int saved = errno;
  if (errorText[0] != '\0') CTX_LOG(context, ZLOG_LEVEL_DEBUG, "%s", errorText);
  if (context->session == NULL) {
    CTX_LOG(context, ZLOG_LEVEL_DEBUG, "Failed to open connection to kelvard through '%s' %s (%s)", path,
            SessionErr2Str(st) == NULL ? "" : SessionErr2Str(st), strerror(saved));
    return 0;
  }
  return 1;
}

int IsLUMO2SessionClosed(ClientContext* context) {
  return context->session == NULL || SessionIsConnected(context->session) != 0;
}

int StartLumo2Logging(ClientContext* context) {
  LogBufferStartLogging(context->logBuffer);
  return 1;
}

void RegisterReconnect(ClientContext* context, ReconnectMethod method, void* argument) {
  if (context == NULL) return;
  context->reconnect = method;
  context->reconnectArgument = argument;
}

void ClearClientProperties(ZPropertiesHandle* properties) {
  if (properties != NULL) *properties = NULL;
}

void FreeMessages(ClientContext* context) {
  if (context->reconnectDepth != 0) return;
  DoCleanup(context->messages);
  context->messages = NULL;
}
