/* A listening Unix socket that appears at its path only once it accepts:
 * bound under a temporary name, listening, given its mode, then renamed into
 * place, so a client that sees the file never meets a refused connect. */
#ifndef TESTS_STANDINS_UNIX_LISTENER_H
#define TESTS_STANDINS_UNIX_LISTENER_H

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

/* The listening descriptor, or -1 with errno set. mode 0 leaves the mode. */
static inline int standinListen(const char* path, int backlog, mode_t mode) {
  struct sockaddr_un address;
  char temporary[sizeof(address.sun_path)];
  int n = snprintf(temporary, sizeof(temporary), "%s.%ld~", path, (long)getpid());
  if (n < 0 || (size_t)n >= sizeof(temporary)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, temporary, (size_t)n + 1); /* n < sizeof(sun_path): checked above */
  unlink(temporary);
  if (bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0 || listen(fd, backlog) != 0 ||
      (mode != 0 && chmod(temporary, mode) != 0) || rename(temporary, path) != 0) {
    unlink(temporary);
    close(fd);
    return -1;
  }
  return fd;
}

#endif
