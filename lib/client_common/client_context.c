/* The client context: set-up, the session to the daemon and the process
 * facts. One source for the agent's build and, with CLIENT_CONTEXT_COLLECTOR
 * defined, the audit collector's build in the NSS module. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* secure_getenv */
#endif
#include "lib/client_common/include/client_context.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#ifdef CLIENT_CONTEXT_COLLECTOR
#include "nss/include/nss_local.h"
#endif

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
#ifdef CLIENT_CONTEXT_COLLECTOR
    /* The module names the process that loaded it, as found at load. */
    const char* loaded = NssModuleProcessName();
    if (loaded != NULL && loaded[0] != '\0') {
      context->programName = strdup(loaded);
      return context->programName;
    }
#endif
    GetProgramName(name, sizeof(name));
    context->programName = strdup(name);
  }
  return context->programName;
}

int IsOverrideEnabled(ClientContext* context) {
  /* A module loaded into set-uid programs must not take this from the
   * caller's environment. */
  const char* v = secure_getenv("ZAV_OVERRIDE_MODE");
  if (v == NULL || strcmp(v, "1") != 0) return 0;
  if (context != NULL) CTX_TRACE(context, "%s=1, assuming override mode", "ZAV_OVERRIDE_MODE");
  return 1;
}

/* The build's property store: the given one, else the configuration file. */
static ClientPropertiesHandle loadStore(ClientPropertiesHandle props, const char* const* prefixes) {
  if (props != NULL) return props;
#ifdef CLIENT_CONTEXT_COLLECTOR
  (void)prefixes;
  /* Kept even when loading failed: it then answers every key by default. */
  ZFWProperties* loaded = NULL;
  newPropsFromFile(&loaded, CLIENT_CONF_FILE, 0, 0);
  return loaded;
#else
  unsigned st = 0;
  return LoadProperties(CLIENT_CONF_FILE, prefixes, &st);
#endif
}

static void freeStore(ClientPropertiesHandle props) {
#ifdef CLIENT_CONTEXT_COLLECTOR
  if (props != NULL) destroyProps(props);
#else
  FreeProperties(props);
#endif
}

/* A text setting, or def (also when the store is absent or fails). The
 * collector's build reads through its accessor, with its trace line. */
static const char* textSetting(ClientContext* c, const char* key, const char* def) {
  if (c->properties == NULL || key == NULL) return def;
#ifdef CLIENT_CONTEXT_COLLECTOR
  const char* v = ClientGetProperty(c, key, def);
#else
  unsigned st = 0;
  const char* v = GetProperty(c->properties, key, def, &st);
#endif
  return v == NULL ? def : v;
}

/* A time-out key in seconds: negative values fall back to the default,
 * reported once the log buffer exists. *illegal gets the negative number,
 * else 0. The collector's build reads it as a plain number. */
static int readTimeout(ClientContext* c, const char* key, int def, int* illegal) {
  *illegal = 0;
  if (c->properties == NULL) return def;
#ifdef CLIENT_CONTEXT_COLLECTOR
  int v = ClientGetPropertyInt(c, key, def);
  if (v < 0) {
    *illegal = v;
    return def;
  }
  return v;
#else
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
#endif
}

void InitClientContext(ClientContext* context,
#ifdef CLIENT_CONTEXT_COLLECTOR
                       MsgDefinitionHandle table, int logType,
#endif
                       ClientPropertiesHandle props, const char* const* prefixes, const char* destinationKey,
                       const char* defaultDestination, const char* levelKey, const char* defaultLevel) {
  memset(context, 0, sizeof(*context));
  context->cleanup = InitCleanup();
  context->properties = loadStore(props, prefixes);
  const char* destination = textSetting(context, destinationKey, defaultDestination);
  const char* levelName = defaultLevel;
  char* cut = NULL;
  if (context->properties != NULL) {
    cut = levelKey == NULL ? NULL : strdup(levelKey);
    const char* found = NULL;
    while (cut != NULL && found == NULL) {
      found = textSetting(context, cut, NULL);
      char* dot = strrchr(cut, '.');
      if (found != NULL || dot == NULL) break;
      *dot = '\0';
    }
    if (found != NULL) levelName = found;
  }
  int level = LevelNameToLevel(levelName);
  free(cut);
  const char* socketPath = textSetting(context, CLIENT_SOCKET_KEY, CLIENT_SOCKET_DEFAULT);
  int badTimeout = 0, badConnect = 0;
  context->timeout = readTimeout(context, CLIENT_TIMEOUT_KEY, 300, &badTimeout);
  context->connectTimeout = readTimeout(context, CLIENT_CONNECT_TIMEOUT_KEY, 5, &badConnect);
  context->signSetting = SignStringToSignSetting(textSetting(context, CLIENT_SIGNING_KEY, "disabled"));
#ifdef CLIENT_CONTEXT_COLLECTOR
  (void)logType; /* the log buffer always writes ControlLog2 */
  context->table = table;
#else
  context->table = GetMsgTable();
#endif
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
  freeStore(context->properties);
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
  const char* path = textSetting(context, CLIENT_SOCKET_KEY, CLIENT_SOCKET_DEFAULT);
  char errorText[128];
  int st = 0;
  context->session = InternalSessionConnectWithTimeout(path, context->table, context->connectTimeout,
                                                       context->connectTimeout, errorText, sizeof(errorText), 5,
                                                       context->signSetting, &st);
  int saved = errno;
  if (errorText[0] != '\0') CTX_LOG(context, ZLOG_LEVEL_DEBUG, "%s", errorText);
  if (context->session == NULL) {
    CTX_LOG(context, ZLOG_LEVEL_DEBUG, "Failed to open connection to " CLIENT_DAEMON_NAME " through '%s' %s (%s)", path,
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

void ClearClientProperties(ClientPropertiesHandle* properties) {
  if (properties != NULL) *properties = NULL;
}

void FreeMessages(ClientContext* context) {
  if (context->reconnectDepth != 0) return;
  DoCleanup(context->messages);
  context->messages = NULL;
}
