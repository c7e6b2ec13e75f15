/* Stand-in for the audit collector's event socket: listens on a Unix stream
 * socket and records what each connection sends, connection after
 * connection, into OUTDIR/connection.N (N from 1). When a connection ends
 * OUTDIR/connection.N.done appears. With a byte limit, each connection is
 * closed by the stand-in once that many bytes arrived (a collector closing
 * its end).
 * Usage: vesk_event_standin SOCKET OUTDIR [LIMIT]   (runs until SIGTERM) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "standins/unix_listener.h"

static int writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n <= 0) return -1;
    data += n;
    length -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  long limit = argc > 3 ? atol(argv[3]) : 0;
  int listener;
  if (argc < 3) {
    fprintf(stderr, "usage: %s SOCKET OUTDIR [LIMIT]\n", argv[0]);
    return 2;
  }
  listener = standinListen(argv[1], 8, 0);
  if (listener < 0) {
    perror("vesk_event_standin");
    return 1;
  }
  for (int n = 1;; ++n) {
    char path[4096];
    char data[65536];
    long total = 0;
    int out;
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    snprintf(path, sizeof(path), "%s/connection.%d", argv[2], n);
    out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (;;) {
      size_t want = sizeof(data);
      ssize_t got;
      if (limit > 0 && (long)want > limit - total) want = (size_t)(limit - total);
      if (want == 0) break;
      got = read(fd, data, want);
      if (got <= 0) break;
      writeAll(out, data, (size_t)got);
      total += got;
    }
    close(out);
    close(fd);
    snprintf(path, sizeof(path), "%s/connection.%d.done", argv[2], n);
    close(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
}
