/* Stand-in for the agent daemon's local RPC sockets, built on the library's
 * server side: answers the requests the Python module and the client library
 * stand-in send. Usage: lumo_agent_standin RECORD_FILE REFRESH_STATUS SOCKET...
 * The body of every ZoneRefreshObject request is written to RECORD_FILE. */
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"
#include "standins/unix_listener.h"

static const char* g_record;
static int g_refreshStatus;

static MsgHandle reply(MsgType type) {
  int st = 0;
  return MsgNew(type, MSG_REPLY, GetMsgTable(), LUMO2_SERVER_RESERVE, &st);
}

static void recordBody(MsgHandle m) {
  unsigned char* b;
  size_t n;
  if (MsgGetData(m, &b, &n) != 0 || n < LUMO2_HEADER_LEN_V5) return;
  FILE* f = fopen(g_record, "wb");
  if (f == NULL) return;
  fwrite(b + LUMO2_HEADER_LEN_V5, 1, n - LUMO2_HEADER_LEN_V5, f);
  fclose(f);
}

static MsgHandle answer(SessionServerHandle s, MsgHandle req) {
  MsgType type = 0;
  MsgReadMsgType(req, &type);
  MsgHandle r = reply(type);
  int uid = -1;
  SessionProcessIdentity(s, &uid, NULL);
  switch (type) {
    case ZoneRefreshObject: {
      recordBody(req);
      MsgWriteInt32(r, g_refreshStatus);
      const char* none[] = {NULL};
      MsgWriteStringSet(r, none);
      break;
    }
    case ControlFlushCache:
      /* Flushing is for root only. */
      MsgWriteInt32(r, uid == 0 ? 0 : 1);
      break;
    case ZoneGetUser: {
      int32_t mode = 0;
      uint32_t id = 0;
      char* name = NULL;
      MsgReadInt32(req, &mode);
      if (mode == 0) {
        MsgReadUInt32(req, &id);
      } else {
        MsgReadString(req, &name);
      }
      int known = mode == 0 ? id == 1001 : (name != NULL && strcmp(name, "alice") == 0);
      free(name);
      MsgWriteInt32(r, known ? 0 : 2);
      if (known) {
        MsgKeyValuePair kv[] = {{"sAMAccountName", "alice"}, {"uidNumber", "1001"}, {"memberOf", "CN=a"},
                                {"memberOf", "CN=b"},        {NULL, NULL}};
        MsgWriteKeyValueSet(r, kv);
      }
      break;
    }
    case FENXGetDomainControllers:
      MsgWriteInt32(r, 0);
      MsgWriteString(r, "dc1.samdom.test");
      break;
    case FENXLdapFetch: {
      MsgWriteInt32(r, 0);
      MsgKeyValuePair kv[] = {{"userAccountControl", "4096"}, {NULL, NULL}};
      MsgWriteKeyValueSet(r, kv);
      break;
    }
    default:
      MsgWriteInt32(r, 0);
      break;
  }
  MsgComplete(r);
  return r;
}

static void serve(int fd) {
  int st = 0;
  SessionServerHandle s = SessionAccept(fd, fd, 10, GetMsgTable(), 0, &st);
  while (s != NULL) {
    MsgHandle req = SessionRecv(fd, s, 30, &st, NULL);
    if (req == NULL) {
      if (st == SESSION_WILL_RETRY) continue;
      break;
    }
    MsgHandle r = answer(s, req);
    SessionServerSend(fd, s, r, 10);
    MsgFree(r);
    MsgFree(req);
  }
  SessionServerClose(s);
  close(fd);
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  g_record = argv[1];
  g_refreshStatus = atoi(argv[2]);
  signal(SIGCHLD, SIG_IGN);
  int n = argc - 3;
  struct pollfd fds[8];
  if (n > 8) n = 8;
  for (int i = 0; i < n; ++i) {
    int fd = standinListen(argv[3 + i], 16, 0777);
    if (fd < 0) return 1;
    fds[i].fd = fd;
    fds[i].events = POLLIN;
  }
  /* Ready: the listening sockets exist. */
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    if (poll(fds, (nfds_t)n, -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int c = accept(fds[i].fd, NULL, NULL);
      if (c < 0) continue;
      if (fork() == 0) {
        serve(c);
        _exit(0);
      }
      close(c);
    }
  }
}
