/* Request helpers of the local RPC client and the zone refresh request. */
#include <stdlib.h>

#include "lib/client_common/include/client_context.h"

static void freeMsg(void* m) { MsgFree((MsgHandle)m); }

static void track(ClientContext* c, MsgHandle m) {
  if (c->messages == NULL) c->messages = InitCleanup();
  AddCleanup(c->messages, freeMsg, m);
}

MsgHandle NewClientMsg(ClientContext* context, MsgType type) {
  int st = 0;
  MsgHandle m = MsgNew(type, MSG_REQUEST, context->table, LUMO2_HEADER_LEN_V5, &st);
  if (m == NULL) {
    LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_WARNING, __FILE__, __LINE__, __func__,
                    "Failed to allocate new message: %s", MsgErr2Str(st));
    return NULL;
  }
  track(context, m);
  return m;
}

static void traceMsg(ClientContext* c, const char* what, MsgHandle m) {
  if (!LogBufferIsLevelEnabled(c->logBuffer, ZLOG_LEVEL_TRACE)) return;
  char* text = Msg2TraceString(m);
  LogBufferWrite2(c->logBuffer, ZLOG_LEVEL_TRACE, __FILE__, __LINE__, "Send", "%s: %s", what,
                  text == NULL ? "(null)" : text);
  free(text);
}

MsgHandle Send(ClientContext* context, MsgHandle request, ReconnectMethod reconnect) {
  int st = MsgComplete(request);
  if (st != 0) {
    LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_WARNING, __FILE__, __LINE__, __func__,
                    "Failed to complete message: %s", MsgErr2Str(st));
    return NULL;
  }
  traceMsg(context, "Request", request);
  MsgHandle reply = context->session == NULL
                        ? NULL
                        : SessionSendWithTimeout(context->session, request, context->timeout, &st);
  if (context->session == NULL) st = SESSION_BAD_HANDLE;
  if (reply == NULL && (st == SESSION_SOCKET_CLOSED || st == SESSION_BAD_HANDLE) && reconnect != NULL) {
    ++context->reconnectDepth;
    int r = reconnect(context);
    --context->reconnectDepth;
    if (r == 0) {
      LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_DEBUG, __FILE__, __LINE__, __func__,
                      "Successfully reconnected to kelvard");
      reply = context->session == NULL
                  ? NULL
                  : SessionSendWithTimeout(context->session, request, context->timeout, &st);
    }
  }
  if (reply != NULL) {
    track(context, reply);
    traceMsg(context, "Reply", reply);
    return reply;
  }
  if (st == 0) return NULL; /* a do-async request */
  MsgType type = 0;
  MsgReadMsgType(request, &type);
  LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_WARNING, __FILE__, __LINE__, __func__,
                  "Failed to send message: %s, MsgType: %d.", SessionErr2Str(st) == NULL ? "" : SessionErr2Str(st),
                  (int)type);
  DoCleanup(context->messages);
  context->messages = NULL;
  return NULL;
}

int SendZoneRefreshObject(ClientContext* context, int type, const char* name, unsigned options, int* status,
                          char*** set) {
  *status = 0;
  *set = NULL;
  MsgHandle req = NewClientMsg(context, ZoneRefreshObject);
  if (req == NULL) return 0;
  int st = MsgWriteInt32(req, type);
  if (st == 0) st = MsgWriteString(req, name);
  if (st == 0) st = MsgWriteUInt32(req, options);
  if (st != 0) {
    LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_WARNING, "lumo2", __LINE__, "SendZoneRefreshObject",
                    "Failure in message construction: %s", MsgErr2Str(st));
    return 0;
  }
  MsgHandle reply = Send(context, req, NULL);
  if (reply == NULL) return 0;
  int32_t agentStatus = 0;
  st = MsgReadInt32(reply, &agentStatus);
  if (st == 0) {
    *status = agentStatus;
    if (agentStatus != 0) return 0;
    st = MsgReadStringSet(reply, set);
  }
  if (st != 0) {
    LogBufferWrite2(context->logBuffer, ZLOG_LEVEL_WARNING, "lumo2", __LINE__, "SendZoneRefreshObject",
                    "Failure while reading message: %s", MsgErr2Str(st));
    return 0;
  }
  return 1;
}
