/* Self-checking test of the i386 build of the local RPC library: message
 * bytes, a protected blob through the i386 libcrypto, a signed version-5
 * exchange over a socketpair with the server in a child process, and ZProps.
 * Runs under qemu-i386-static; prints "N passed, M failed". */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"
#include "lumo2/include/zprops.h"

#include "tests/m32/m32_check.h"

static void test_message(void) {
  int st = -1;
  MsgHandle m = MsgNew(ZoneRefreshObject, MSG_REQUEST, GetMsgTable(), 48, &st);
  CHECK_INT(st, 0);
  MsgWriteInt32(m, 0);
  MsgWriteString(m, "alice");
  MsgWriteUInt32(m, 3);
  CHECK_INT(MsgComplete(m), 0);
  unsigned char* b;
  size_t n;
  MsgGetData(m, &b, &n);
  static const unsigned char want[] = {0x21, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00,
                                       0x61, 0x6c, 0x69, 0x63, 0x65, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00};
  CHECK_INT(n, 48 + sizeof(want));
  CHECK(memcmp(b + 48, want, sizeof(want)) == 0);
  char* text = Msg2String(m);
  CHECK_STR(text, "ZoneRefreshObject[0,\"alice\",u3]");
  free(text);
  MsgFree(m);

  m = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 0, &st);
  CHECK_INT(MsgWriteProtectedBlob(m, "123456789", 9, NULL), 0);
  MsgComplete(m);
  unsigned char* plain = NULL;
  uint32_t len = 0;
  CHECK_INT(MsgReadProtectedBlob(m, &plain, &len, NULL), 0);
  CHECK_INT(len, 9);
  CHECK(plain != NULL && memcmp(plain, "123456789", 9) == 0);
  FreeBlob(plain, len, 1);
  MsgFree(m);
}

static void test_exchange(void) {
  int sv[2];
  CHECK_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int st = 0;
    SessionServerHandle s = SessionAccept(sv[1], sv[1], 10, GetMsgTable(), LUMO2_MSG_SIGNING_REQUIRED, &st);
    MsgHandle req = s == NULL ? NULL : SessionRecv(sv[1], s, 10, &st, NULL);
    if (req != NULL) {
      MsgHandle rep = MsgNew(ControlPing, MSG_REPLY, GetMsgTable(), LUMO2_SERVER_RESERVE, &st);
      MsgWriteString(rep, "pong");
      MsgComplete(rep);
      SessionServerSend(sv[1], s, rep, 10);
      MsgFree(rep);
    }
    _exit(req == NULL ? 1 : 0);
  }
  SessionClientData* c = calloc(1, sizeof(SessionClientData));
  c->readFd = c->writeFd = sv[0];
  c->table = GetMsgTable();
  c->isSocket = 1;
  c->signSetting = LUMO2_MSG_SIGNING_ALLOWED;
  lumo2v5client_handler_init(c);
  CHECK_INT(c->handlers.handshake(c), 0);
  CHECK_INT(c->signing, 1);
  int st = -1;
  MsgHandle req = MsgNew(ControlPing, MSG_REQUEST, GetMsgTable(), 48, &st);
  MsgComplete(req);
  MsgHandle rep = SessionSend(c, req, &st);
  CHECK_INT(st, 0);
  char* text = NULL;
  CHECK_INT(MsgReadString(rep, &text), 0);
  CHECK_STR(text, "pong");
  free(text);
  MsgFree(rep);
  MsgFree(req);
  SessionClientClose(c);
  close(sv[1]);
  int status = -1;
  waitpid(pid, &status, 0);
  CHECK_INT(status, 0);
}

static void test_zprops(void) {
  char path[] = "/tmp/lumo2_32_test.XXXXXX";
  int fd = mkstemp(path);
  const char conf[] = "a = 1\nb = x $a\nt = 2m\nlist = !bob, b*\n";
  CHECK_INT(write(fd, conf, sizeof(conf) - 1), (long)(sizeof(conf) - 1));
  close(fd);
  unsigned st = 0;
  ZPropertiesHandle p = LoadPropertiesWithoutSecurity(path, NULL, &st);
  unlink(path);
  CHECK(p != NULL);
  CHECK_STR(GetProperty(p, "b", NULL, &st), "x 1");
  CHECK_INT(GetPropertyTime(p, "t", 's', 0, &st), 120);
  CHECK_INT(IsStringInPropertyList(p, "list", "bill", NULL, 1, &st), 1);
  CHECK_INT(IsStringInPropertyList(p, "list", "bob", NULL, 1, &st), 0);
  FreeProperties(p);
}

int main(void) {
  test_message();
  test_exchange();
  test_zprops();
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
