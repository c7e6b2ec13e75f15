/* ZFW string helpers. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "lib/zorqfw/include/misc.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"

enum {
  LOCK_STALE_SECONDS = 60, /* a lock file untouched this long is abandoned */
  LOCK_WAIT_MS = 10,
  LOCK_WAITS = 100
};

static int isNameChar(int c) {
  return SafeIsAlnum(c) || c == '_';
}

static int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* Decodes the escape at the front of text into out (cleared first): answers
 * the characters consumed (2, or 4 for "\x" and two hexadecimal digits), or
 * 0 when text holds no complete escape or out is too small. */
static int Unescape(const char* text, char* out, int outSize) {
  if (!text || !out || outSize < 2) return 0;
  memset(out, 0, (size_t)outSize);
  if (text[0] != '\\' || text[1] == '\0') return 0;
  if (text[1] == 'x') {
    if (text[2] == '\0' || text[3] == '\0') return 0;
    if (hexValue((unsigned char)text[2]) >= 0 && hexValue((unsigned char)text[3]) >= 0) {
      out[0] = (char)(hexValue((unsigned char)text[2]) * 16 + hexValue((unsigned char)text[3]));
      return 4;
    }
  }
  out[0] = (char)ZFWProcessEscape((unsigned char)text[1]);
  return 2;
}

void ZFWHex2Str(int value, char* buffer, int size) {
  static const char digits[] = "0123456789ABCDEF";
  char reversed[9];
  int n = 0;
  unsigned v;
  if (!buffer || size < 9 || value < 0) return;
  v = (unsigned)value;
  do {
    reversed[n++] = digits[v & 0xf];
    v >>= 4;
  } while (v != 0);
  for (int i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
  buffer[n] = '\0';
}

int ZFWIsLineEnd(int c) {
  return c == '\n' || c == '\r' || c == '\f';
}

int ZFWIsWhiteSpace(int c) {
  return c == ' ' || c == '\t' || ZFWIsLineEnd(c);
}

int ZFWProcessEscape(int c) {
  switch (c) {
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return c;
  }
}

int isTokenDelimiter(int c) {
  return c == ',' || ZFWIsWhiteSpace(c);
}

static const char* skipWhiteSpace(const char* p) {
  while (*p && ZFWIsWhiteSpace((unsigned char)*p)) ++p;
  return p;
}

int ZFWIsStringInList(const char* list, const char* wanted) {
  const char* p;
  if (!list || !wanted) return 0;
  p = skipWhiteSpace(list);
  while (*p) {
    const char* w = wanted;
    int matched = 0;
    /* Compare one token with wanted. */
    for (;;) {
      int c = (unsigned char)*p;
      if (c == '\0' || isTokenDelimiter(c)) {
        matched = (*w == '\0');
        break;
      }
      if (c == '\\' && p[1] != '\0') {
        c = ZFWProcessEscape((unsigned char)p[1]);
        if ((unsigned char)*w != c) break;
        p += 2;
      } else {
        if ((unsigned char)*w != c) break;
        ++p;
      }
      ++w;
    }
    if (matched) return 1;
    /* Skip the rest of the token up to its delimiter. */
    while (*p && !isTokenDelimiter((unsigned char)*p)) p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
    if (*p == '\0') return 0;
    if (*p == ',') ++p;
    p = skipWhiteSpace(p);
  }
  return 0;
}

int ZFWIsOneOf(int c, const char* set) {
  if (!set || c == '\0') return 0;
  return strchr(set, c) != NULL;
}

int ZFWIsFileReference(const char* text) {
  static const char prefix[] = "file:";
  size_t matched = 0;
  if (!text) return 0;
  for (; *text && matched < sizeof(prefix) - 1; ++text) {
    if (*text == '\\') continue;
    if (*text != prefix[matched]) return 0;
    ++matched;
  }
  return matched == sizeof(prefix) - 1;
}

void ZFWEscapeToHex(int c, char* out) {
  static const char digits[] = "0123456789ABCDEF";
  unsigned char byte = (unsigned char)c;
  if (!out) return;
  out[0] = '\\';
  out[1] = 'x';
  out[2] = digits[byte >> 4];
  out[3] = digits[byte & 0xf];
  out[4] = '\0';
}

const char* ZFWGetSafeCharTime(time_t t) {
  char* text = ctime(&t);
  size_t length;
  if (!text) return "";
  length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  return text;
}

int ZFWIsEscaped(const char* text, int n) {
  int backslashes = 0;
  if (!text || n == 0 || n < -1) return 0;
  if (n == -1) n = (int)strlen(text);
  for (int i = n - 1; i >= 0 && text[i] == '\\'; --i) ++backslashes;
  return backslashes % 2;
}

int ZFWIsQuoted(const char* text, int n) {
  int inDouble = 0;
  int inSingle = 0;
  if (!text || text[0] == '\0' || n == 0 || n < -1) return 0;
  for (int i = 0; text[i] != '\0' && (n == -1 || i <= n); ++i) {
    if (text[i] == '"' && !inSingle && !ZFWIsEscaped(text, i))
      inDouble = !inDouble;
    else if (text[i] == '\'' && !inDouble && !ZFWIsEscaped(text, i))
      inSingle = !inSingle;
  }
  return inDouble || inSingle;
}

void ZFWStringShift(char* text, int count) {
  size_t length;
  if (!text || count <= 0) return;
  length = strlen(text);
  if ((size_t)count >= length) {
    text[0] = '\0';
    return;
  }
  memmove(text, text + count, length - (size_t)count + 1);
}

void ZFWReplaceSpecials(char* text) {
  char* out = text;
  const char* in = text;
  if (!text) return;
  while (*in) {
    if (in[0] == '\\' && in[1] != '\0') {
      if (ZFWIsOneOf((unsigned char)in[1], "fnrtv")) {
        *out++ = (char)ZFWProcessEscape((unsigned char)in[1]);
      } else {
        *out++ = in[0];
        *out++ = in[1];
      }
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

void ZFWStringInsert(char* text, const char* insertion, int position) {
  size_t length;
  size_t extra;
  if (!text || !insertion || position < 0) return;
  length = strlen(text);
  if ((size_t)position > length) return;
  extra = strlen(insertion);
  memmove(text + position + extra, text + position, length - (size_t)position + 1);
  memcpy(text + position, insertion, extra);
}

int ZFWFindFirstNotOf(const char* text, const char* set, int start) {
  int length;
  if (!text || !set || start < 0) return 0;
  length = (int)strlen(text);
  for (int i = start; i < length; ++i)
    if (!ZFWIsOneOf((unsigned char)text[i], set)) return i;
  return length;
}

int ZFWFindFirstOf(const char* text, const char* set, int start) {
  int length;
  if (!text || !set || start < 0) return 0;
  length = (int)strlen(text);
  for (int i = start; i < length; ++i)
    if (ZFWIsOneOf((unsigned char)text[i], set)) return i;
  return length;
}

int ZFWCreateLockFile(const char* path) {
  int waits = 0;
  if (!path) return -1;
  for (;;) {
    struct stat st;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST || stat(path, &st) != 0) return -1;
    if (time(NULL) - st.st_atime > LOCK_STALE_SECONDS) {
      if (unlink(path) != 0 && errno != ENOENT) return -1;
      continue;
    }
    if (waits++ >= LOCK_WAITS) return -1;
    struct timespec pause = {0, LOCK_WAIT_MS * 1000L * 1000L};
    nanosleep(&pause, NULL);
  }
}

int ZFWReleaseLockFile(const char* path, int descriptor) {
  if (!path || descriptor < 0) return -1;
  if (close(descriptor) != 0) return -1;
  return unlink(path) == 0 ? 0 : -1;
}

void ZFWTrimWhiteSpace(char* text) {
  size_t start = 0;
  size_t end;
  if (!text) return;
  end = strlen(text);
  while (start < end && SafeIsSpace((unsigned char)text[start])) ++start;
  if (start == end) return;
  while (end > start && SafeIsSpace((unsigned char)text[end - 1])) --end;
  memmove(text, text + start, end - start);
  text[end - start] = '\0';
}

void ZFWRemoveWhiteSpaces(char* text) {
  size_t in = 0;
  size_t out = 0;
  int inDouble = 0;
  int inSingle = 0;
  int backslashes = 0; /* consecutive backslashes just before text[in] */
  int inRun = 0;
  if (!text) return;
  while (text[in] && SafeIsSpace((unsigned char)text[in])) ++in;
  for (; text[in]; ++in) {
    char c = text[in];
    int escaped = backslashes % 2;
    if (c == '"' && !inSingle && !escaped) inDouble = !inDouble;
    if (c == '\'' && !inDouble && !escaped) inSingle = !inSingle;
    if (SafeIsSpace((unsigned char)c) && !inDouble && !inSingle) {
      if (!inRun) text[out++] = ' ';
      inRun = 1;
    } else {
      text[out++] = c;
      inRun = 0;
    }
    backslashes = (c == '\\') ? backslashes + 1 : 0;
  }
  text[out] = '\0';
  if (out > 0 && text[out - 1] == ' ' && !ZFWIsEscaped(text, (int)out - 1)) text[out - 1] = '\0';
}

/* Writes the escaped form of text into out (when non-null) and answers its
 * length; see ZFWEscapeValue. */
static size_t escapeInto(const char* text, char* out, int quote, int escapeDollars, int keepMarks) {
  size_t n = 0;
  const char* endMark = NULL; /* the end mark of the reference being copied */
#define PUT(ch)                  \
  do {                           \
    if (out) out[n] = (char)(ch); \
    ++n;                         \
  } while (0)
  if (quote) PUT('"');
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (p == endMark) {
      /* The end mark goes; a name character after it must not join the name. */
      endMark = NULL;
      if (isNameChar((unsigned char)p[1])) {
        char hex[5];
        ZFWEscapeToHex((unsigned char)p[1], hex);
        for (int i = 0; i < 4; ++i) PUT(hex[i]);
        ++p;
      }
      continue;
    }
    switch (c) {
      case '\t':
        PUT('\\');
        PUT('t');
        break;
      case '\n':
        PUT('\\');
        PUT('n');
        break;
      case '\v':
        PUT('\\');
        PUT('v');
        break;
      case '\f':
        PUT('\\');
        PUT('f');
        break;
      case '\r':
        PUT('\\');
        PUT('r');
        break;
      case '"':
      case '\'':
      case '\\':
        PUT('\\');
        PUT(c);
        break;
      case ' ':
      case ',':
        if (!quote) PUT('\\');
        PUT(c);
        break;
      case '$':
        if (escapeDollars) {
          PUT('\\');
          PUT('$');
        } else if (p[1] == '$' || p[1] == '\0') {
          /* A doubled dollar is an escaped one; a last dollar is written
           * escaped too (a bare backslash at the end would continue the line). */
          PUT(keepMarks ? '$' : '\\');
          PUT('$');
          if (p[1] == '$') ++p;
        } else {
          PUT('$');
          if (!keepMarks && isNameChar((unsigned char)p[1]) && !endMark) endMark = strchr(p + 1, '$');
        }
        break;
      default:
        PUT(c);
        break;
    }
  }
  if (quote) PUT('"');
  if (out) out[n] = '\0';
#undef PUT
  return n;
}

void ZFWEscapeValue(char** text, int escapeDollars, int keepMarks) {
  int quote;
  char* escaped;
  if (!text || !*text) return;
  quote = strchr(*text, ' ') != NULL;
  escaped = (char*)malloc(escapeInto(*text, NULL, quote, escapeDollars, keepMarks) + 1);
  if (!escaped) return;
  escapeInto(*text, escaped, quote, escapeDollars, keepMarks);
  free(*text);
  *text = escaped;
}

void ZFWRemoveQuotes(char* text) {
  char* out = text;
  const char* in = text;
  char quote = '\0'; /* the quote of the open part, or NUL outside quotes */
  if (!text) return;
  while (*in) {
    char c = *in;
    if (c == '\\' && in[1] != '\0') {
      if (quote == '"') {
        char decoded[2];
        int used = Unescape(in, decoded, sizeof(decoded));
        if (used > 0) {
          *out++ = decoded[0];
          in += used;
          continue;
        }
      }
      /* Outside quotes and inside single quotes the escape stays as written. */
      *out++ = *in++;
      *out++ = *in++;
      continue;
    }
    if (quote == '\0' && (c == '"' || c == '\'')) {
      quote = c;
      ++in;
      continue;
    }
    if (quote != '\0' && c == quote) {
      quote = '\0';
      ++in;
      continue;
    }
    *out++ = *in++;
  }
  *out = '\0';
}

void ZFWUnescapeValue(char* text) {
  size_t length;
  char quote;
  if (!text) return;
  length = strlen(text);
  if (length < 2 || (text[0] != '"' && text[0] != '\'')) return;
  quote = text[0];
  for (size_t i = 1; i < length; ++i) {
    if (text[i] == quote && !ZFWIsEscaped(text, (int)i)) {
      if (i == length - 1) ZFWRemoveQuotes(text);
      return;
    }
  }
}

void ZFWRemoveEscapes(char* text) {
  char* out = text;
  const char* in = text;
  int inDouble = 0;
  int inSingle = 0;
  int backslashes = 0; /* consecutive backslashes of the original text before *in */
  if (!text) return;
  while (*in) {
    char c = *in;
    if (c == '\\' && !inDouble && !inSingle) {
      char decoded[2];
      int used = Unescape(in, decoded, sizeof(decoded));
      if (used > 0) {
        *out++ = decoded[0];
        in += used;
        backslashes = 0;
        continue;
      }
    }
    if (c == '"' && !inSingle && backslashes % 2 == 0) inDouble = !inDouble;
    if (c == '\'' && !inDouble && backslashes % 2 == 0) inSingle = !inSingle;
    backslashes = (c == '\\') ? backslashes + 1 : 0;
    *out++ = *in++;
  }
  *out = '\0';
}

void ZFWGetFileNameFromFileReference(char* text) {
  if (!text) return;
  ZFWRemoveEscapes(text);
  if (!ZFWIsFileReference(text)) return;
  ZFWStringShift(text, 5);
  ZFWTrimWhiteSpace(text);
}
