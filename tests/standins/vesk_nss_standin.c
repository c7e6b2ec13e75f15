/* Stand-in for the audit collector's local RPC socket as the NSS module sees
 * it: answers NSSGetPasswdDataByName2 (1500) and NSSGetPasswdDataByUID2
 * (1501) from a fixture of passwd lines, PQPing (10) and ControlLog2 (107),
 * and records every request as one line of RECORD:
 *   "1500 String <name> Bool <b>", "1501 UInt32 <uid> Bool <b>", "10",
 *   "107 <level> <text>" (one line per log record).
 * With --silent it shakes hands and takes the passwd queries but never
 * answers them. Connections are served by a pool of threads of one process,
 * as the collector serves its clients, so a connection costs no process or
 * thread start.
 * Usage: vesk_nss_standin SOCKET FIXTURE RECORD [--silent] [--signing SETTING]
 * (runs until SIGTERM) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/client_common/include/logbuffer.h"
#include "lib/zorqfw/include/nss_query_daemon.h"
#include "standins/unix_listener.h"

static const char* gFixture;
static const char* gRecord;
static int gSilent;
static int gSignSetting;

static void record(const char* line) {
  int fd = open(gRecord, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  size_t n = strlen(line);
  char* copy = malloc(n + 2);
  if (copy != NULL) {
    memcpy(copy, line, n);
    copy[n] = '\n';
    if (write(fd, copy, n + 1) < 0) perror("record");
    free(copy);
  }
  close(fd);
}

/* The fixture's line for name or uid: 1 with the seven fields split in line. */
static int findUser(const char* name, long uid, char* line, size_t size, char** fields) {
  FILE* f = fopen(gFixture, "r");
  if (f == NULL) return 0;
  int found = 0;
  while (!found && fgets(line, (int)size, f) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    char* p = line;
    int n = 0;
    for (; n < 7 && p != NULL; ++n) {
      fields[n] = p;
      p = strchr(p, ':');
      if (p != NULL) *p++ = '\0';
    }
    if (n != 7) continue;
    found = name != NULL ? strcmp(fields[0], name) == 0 : strtol(fields[2], NULL, 10) == uid;
  }
  fclose(f);
  return found;
}

static MsgHandle passwdReply(MsgType type, const char* name, long uid) {
  int st = 0;
  char line[2048];
  char* fields[7];
  MsgHandle r = MsgNew(type, MSG_REPLY, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
  if (r == NULL) return NULL;
  if (findUser(name, uid, line, sizeof(line), fields)) {
    MsgWriteBool(r, 1);
    MsgWriteString(r, fields[0]);
    MsgWriteString(r, fields[1]);
    MsgWriteUInt32(r, (uint32_t)strtoul(fields[2], NULL, 10));
    MsgWriteUInt32(r, (uint32_t)strtoul(fields[3], NULL, 10));
    MsgWriteString(r, fields[4]);
    MsgWriteString(r, fields[5]);
    MsgWriteString(r, fields[6]);
  } else {
    MsgWriteBool(r, 0);
  }
  MsgComplete(r);
  return r;
}

static void recordLogs(MsgHandle m) {
  for (;;) {
    LogRecord r;
    int st = LogBufferReadRecord(m, &r);
    if (st == 0 && r.text != NULL) {
      char out[8192];
      snprintf(out, sizeof(out), "107 %d %s", (int)r.level, r.text);
      record(out);
    }
    LogRecordClear(&r);
    if (st != 0) return;
  }
}

static void serve(int fd, int signSetting) {
  int st = 0;
  SessionServerHandle s = SessionAccept(fd, fd, 30, GetVeskMsgTable(), signSetting, &st);
  while (s != NULL) {
    MsgHandle m = SessionRecv(fd, s, 0, &st, NULL);
    if (m == NULL) break;
    MsgType type = 0;
    MsgReadMsgType(m, &type);
    MsgHandle reply = NULL;
    char line[1024];
    if (type == NSSGetPasswdDataByName2 || type == NSSGetPasswdDataByUID2) {
      char* name = NULL;
      uint32_t uid = 0;
      int localOnly = -1;
      if (type == NSSGetPasswdDataByName2) {
        MsgReadString(m, &name);
        MsgReadBool(m, &localOnly);
        snprintf(line, sizeof(line), "1500 String %s Bool %d", name == NULL ? "" : name, localOnly);
      } else {
        MsgReadUInt32(m, &uid);
        MsgReadBool(m, &localOnly);
        snprintf(line, sizeof(line), "1501 UInt32 %u Bool %d", uid, localOnly);
      }
      record(line);
      if (gSilent) {
        free(name);
        MsgFree(m);
        pause();
        break;
      }
      reply = passwdReply(type, name, (long)uid);
      free(name);
    } else if (type == ControlLog2) {
      recordLogs(m);
      reply = MsgNew(type, MSG_REPLY, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
      MsgWriteInt32(reply, 0);
      MsgComplete(reply);
    } else {
      snprintf(line, sizeof(line), "%u", type);
      record(line);
      reply = MsgNew(type, MSG_REPLY, GetVeskMsgTable(), VESK_HEADER_RESERVE, &st);
      MsgWriteInt32(reply, 0);
      MsgComplete(reply);
    }
    MsgFree(m);
    if (reply != NULL) SessionServerSend(fd, s, reply, 30);
    MsgFree(reply);
  }
  SessionServerClose(s);
}

static int gListener;
static atomic_int gIdle; /* acceptors not serving a connection */
static pthread_attr_t gDetached;

static void* acceptor(void* arg);

static void addAcceptor(void) {
  pthread_t thread;
  atomic_fetch_add(&gIdle, 1);
  if (pthread_create(&thread, &gDetached, acceptor, NULL) != 0) atomic_fetch_sub(&gIdle, 1);
}

/* Serves one connection after another. The last idle acceptor leaves a new
 * one behind before it serves, so that a connection that never ends (the
 * silent mode, a log connection beside a query) never blocks the others. */
static void* acceptor(void* arg) {
  (void)arg;
  for (;;) {
    int fd = accept4(gListener, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (atomic_fetch_sub(&gIdle, 1) == 1) addAcceptor();
    serve(fd, gSignSetting);
    close(fd);
    atomic_fetch_add(&gIdle, 1);
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SOCKET FIXTURE RECORD [--silent] [--signing SETTING]\n", argv[0]);
    return 2;
  }
  gFixture = argv[2];
  gRecord = argv[3];
  int signSetting = 0;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--silent") == 0) gSilent = 1;
    if (strcmp(argv[i], "--signing") == 0 && i + 1 < argc) signSetting = SignStringToSignSetting(argv[++i]);
  }
  signal(SIGCHLD, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  /* Any local user may query the collector. */
  int listener = standinListen(argv[1], 16, 0666);
  if (listener < 0) {
    perror("vesk_nss_standin");
    return 1;
  }
  gSignSetting = signSetting;
  gListener = listener;
  pthread_attr_init(&gDetached);
  pthread_attr_setdetachstate(&gDetached, PTHREAD_CREATE_DETACHED);
  for (int i = 0; i < 4; ++i) addAcceptor();
  for (;;) pause();
}
