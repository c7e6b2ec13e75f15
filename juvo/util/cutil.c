/* Plain C string and poll helpers. */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include "juvo/util/include/cutil.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>

int IOWait(int fd, int seconds, short events) {
  struct pollfd pfd;
  int timeout;
  int rc;
  if (seconds < 0) {
    timeout = -1;
  } else {
    long long ms = (long long)seconds * 1000;
    timeout = ms > INT_MAX ? INT_MAX : (int)ms;
  }
  do {
    pfd.fd = fd;
    pfd.events = events;
    pfd.revents = 0;
    rc = poll(&pfd, 1, timeout);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (pfd.revents & events) != 0)
    return 1;
  errno = 0;
  return -1;
}

int RecvWait(int fd, int seconds) {
  return IOWait(fd, seconds, POLLIN);
}

int SendWait(int fd, int seconds) {
  return IOWait(fd, seconds, POLLOUT);
}

int StrFindChar(const char* text, size_t length, char c) {
  size_t i;
  if (!text) return -1;
  for (i = 0; length == 0 || i < length - 1; ++i) {
    if (text[i] == c) return (int)i;
    if (text[i] == '\0') break;
  }
  return -1;
}

char* StrCopyBounded(char* dst, const char* src, size_t size) {
  size_t n;
  if (!dst) return NULL;
  if (!src || size <= 1) {
    dst[0] = '\0';
    return dst;
  }
  for (n = 0; n < size - 1 && src[n] != '\0'; ++n) dst[n] = src[n];
  dst[n] = '\0';
  return dst;
}

char* StrDupBounded(const char* src) {
  size_t size = (src ? strlen(src) : 0) + 1;
  char* dst = (char*)malloc(size);
  if (!dst) return NULL;
  return StrCopyBounded(dst, src, size);
}

int StrNCmpSafe(const char* a, const char* b, size_t n) {
  if (a && b) return strncmp(a, b, n);
  if (!a && b && b[0] != '\0') return -1;
  if (a && !b && a[0] != '\0') return 1;
  return 0;
}

char* CefEscape(char* dst, size_t size, const char* src) {
  size_t j = 0;
  if (!src || size == 0) return NULL;
  for (; *src; ++src) {
    int escape = (*src == '=' || *src == '\\' || *src == '|');
    size_t need = escape ? 2 : 1;
    /* Room for the unit and the terminating NUL; an escape is never split. */
    if (j + need > size - 1) {
      dst[j] = '\0';
      dst[size - 1] = '\0';
      return NULL;
    }
    if (escape) dst[j++] = '\\';
    dst[j++] = *src;
  }
  dst[j] = '\0';
  return dst;
}

uint32_t StrToULCursor(char** cursor, int base) {
  char* end = *cursor;
  /* Read at 64 bits on every build, so the cut to 32 bits is the same on i386. */
  uint32_t value = (uint32_t)strtoull(*cursor, &end, base);
  if (*end == '-' || *end == '\\') ++end;
  *cursor = end;
  return value;
}

#define IN_CLASS_RANGE(ch) ((ch) >= -1 && (ch) <= 255)

int SafeIsXDigit(int ch) { return IN_CLASS_RANGE(ch) && isxdigit(ch); }
int SafeIsUpper(int ch) { return IN_CLASS_RANGE(ch) && isupper(ch); }
int SafeIsLower(int ch) { return IN_CLASS_RANGE(ch) && islower(ch); }
int SafeIsAlpha(int ch) { return IN_CLASS_RANGE(ch) && isalpha(ch); }
int SafeIsDigit(int ch) { return IN_CLASS_RANGE(ch) && isdigit(ch); }
int SafeIsAlnum(int ch) { return IN_CLASS_RANGE(ch) && isalnum(ch); }
int SafeIsSpace(int ch) { return IN_CLASS_RANGE(ch) && isspace(ch); }
int SafeIsPunct(int ch) { return IN_CLASS_RANGE(ch) && ispunct(ch); }
int SafeIsPrint(int ch) { return IN_CLASS_RANGE(ch) && isprint(ch); }
int SafeIsGraph(int ch) { return IN_CLASS_RANGE(ch) && isgraph(ch); }
int SafeIsCntrl(int ch) { return IN_CLASS_RANGE(ch) && iscntrl(ch); }

int SafeToUpper(int ch) {
  if (ch >= -128 && ch <= 255 && SafeIsAlpha(ch) && SafeIsLower(ch)) return toupper(ch);
  return ch;
}

int SafeToLower(int ch) {
  if (ch >= -128 && ch <= 255 && SafeIsAlpha(ch) && SafeIsUpper(ch)) return tolower(ch);
  return ch;
}

bool IsAllDigits(const char* text) {
  if (!text || *text == '\0') return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}
