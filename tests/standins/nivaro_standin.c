/* Stand-in of the NIS server daemon for the watchdog tests: registers the
 * NIS program (100004, version 2) over UDP with rpcbind and answers its null
 * procedure. After SIGUSR1 it keeps running but answers nothing. With
 * --ignore-abort it survives SIGABRT; otherwise SIGABRT ends it (without a
 * core file).
 * Usage: nivaro_standin PIDFILE [--ignore-abort]
 * PIDFILE is written once the program is registered. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <rpc/rpc.h>

#define NIS_PROGRAM 100004
#define NIS_VERSION 2

static volatile sig_atomic_t g_silent = 0;

static void onSilence(int signo) {
  (void)signo;
  g_silent = 1;
}

static void dispatch(struct svc_req* request, SVCXPRT* transport) {
  if (g_silent) return;
  if (request->rq_proc == NULLPROC)
    svc_sendreply(transport, (xdrproc_t)(void (*)(void))xdr_void, NULL);
  else
    svcerr_noproc(transport);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PIDFILE [--ignore-abort]\n", argv[0]);
    return 2;
  }
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(SIGUSR1, onSilence);
  if (argc > 2 && strcmp(argv[2], "--ignore-abort") == 0) signal(SIGABRT, SIG_IGN);

  /* A daemon killed before may have left its registration behind. */
  rpcb_unset(NIS_PROGRAM, NIS_VERSION, NULL);
  struct netconfig* udp = getnetconfigent("udp");
  if (udp == NULL) {
    fprintf(stderr, "no udp transport\n");
    return 1;
  }
  SVCXPRT* transport = svc_tp_create(dispatch, NIS_PROGRAM, NIS_VERSION, udp);
  freenetconfigent(udp);
  if (transport == NULL) {
    fprintf(stderr, "cannot register the NIS program\n");
    return 1;
  }
  FILE* pidFile = fopen(argv[1], "w");
  if (pidFile == NULL) return 1;
  fprintf(pidFile, "%d\n", (int)getpid());
  fclose(pidFile);
  svc_run();
  return 1;
}
