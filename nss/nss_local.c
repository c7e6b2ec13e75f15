/* Local passwd lookups, process names and string helpers of the NSS module. */
#include "nss/include/nss_local.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nss/include/nsslam.h"

#define PASSWD_LINE_MAX 1024
#define PASSWD_FIELDS 7

char* StripBlanks(char* destination, const char* source) {
  char* out = destination;
  for (; *source != '\0'; ++source)
    if (*source != ' ' && *source != '\t') *out++ = *source;
  *out = '\0';
  return destination;
}

char* StrToLower(char* text) {
  for (char* p = text; p != NULL && *p != '\0'; ++p) *p = (char)tolower((unsigned char)*p);
  return text;
}

char* StrToUpper(char* text) {
  for (char* p = text; p != NULL && *p != '\0'; ++p) *p = (char)toupper((unsigned char)*p);
  return text;
}

/* Reads a uid or gid field: all decimal digits, at most 32 bits; an empty
 * field only for a "+" or "-" entry. 0 on success. */
static int readId(const char* field, int compatEntry, uint32_t* out) {
  if (*field == '\0') {
    *out = 0;
    return compatEntry ? 0 : -1;
  }
  uint64_t v = 0;
  for (const char* p = field; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (uint64_t)(*p - '0');
    if (v > UINT32_MAX) return -1;
  }
  *out = (uint32_t)v;
  return 0;
}

/* Appends text with its zero byte at *cursor; null when it does not fit. */
static char* appendText(char** cursor, char* end, const char* text) {
  size_t n = strlen(text) + 1;
  if ((size_t)(end - *cursor) < n) return NULL;
  char* start = *cursor;
  memcpy(start, text, n);
  *cursor += n;
  return start;
}

int nextPasswdLine(struct passwd* entry, char* buffer, size_t size, FILE* stream) {
  char line[PASSWD_LINE_MAX];
  if (fgets(line, sizeof(line), stream) == NULL) return PASSWD_LINE_END;
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] != '\n' && len == sizeof(line) - 1) {
    int c = getc(stream);
    if (c != EOF) {
      /* Over-long: drop the rest of the line. */
      while (c != EOF && c != '\n') c = getc(stream);
      return PASSWD_LINE_SKIPPED;
    }
  }
  char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '\n' || *p == '#') return PASSWD_LINE_SKIPPED;
  char* nl = strchr(p, '\n');
  if (nl != NULL) *nl = '\0';
  char* fields[PASSWD_FIELDS];
  int count = 0;
  for (char* f = p;; ++count) {
    if (count == PASSWD_FIELDS) return PASSWD_LINE_SKIPPED;
    fields[count] = f;
    char* colon = strchr(f, ':');
    if (colon == NULL) {
      ++count;
      break;
    }
    *colon = '\0';
    f = colon + 1;
  }
  /* A line with fewer fields carries no complete entry. */
  if (count != PASSWD_FIELDS) return PASSWD_LINE_SKIPPED;
  int compat = fields[0][0] == '+' || fields[0][0] == '-';
  uint32_t uid = 0, gid = 0;
  if (readId(fields[2], compat, &uid) != 0 || readId(fields[3], compat, &gid) != 0) return PASSWD_LINE_SKIPPED;
  char* cursor = buffer;
  char* end = buffer + size;
  struct passwd e;
  memset(&e, 0, sizeof(e));
  if ((e.pw_name = appendText(&cursor, end, fields[0])) == NULL ||
      (e.pw_passwd = appendText(&cursor, end, fields[1])) == NULL ||
      (e.pw_gecos = appendText(&cursor, end, fields[4])) == NULL ||
      (e.pw_dir = appendText(&cursor, end, fields[5])) == NULL ||
      (e.pw_shell = appendText(&cursor, end, fields[6])) == NULL)
    return PASSWD_LINE_SKIPPED;
  e.pw_uid = uid;
  e.pw_gid = gid;
  *entry = e;
  return PASSWD_LINE_ENTRY;
}

/* 0 found, 1 not found: the first entry of /etc/passwd that matches. */
static int findLocal(const char* name, uid_t uid, struct passwd* entry, char* buffer, size_t size) {
  FILE* f = fopen("/etc/passwd", "r");
  if (f == NULL) return 1;
  int found = 1;
  for (;;) {
    int r = nextPasswdLine(entry, buffer, size, f);
    if (r == PASSWD_LINE_END) break;
    if (r != PASSWD_LINE_ENTRY) continue;
    if (name != NULL ? strcmp(entry->pw_name, name) == 0 : entry->pw_uid == uid) {
      found = 0;
      break;
    }
  }
  fclose(f);
  return found;
}

int findLocalPasswdByName(const char* name, struct passwd* entry, char* buffer, size_t size) {
  return name == NULL ? 1 : findLocal(name, 0, entry, buffer, size);
}

int findLocalPasswdByUid(uid_t uid, struct passwd* entry, char* buffer, size_t size) {
  return findLocal(NULL, uid, entry, buffer, size);
}

int getUserProfileFromLocal(int queryType, NssLookupRequest* request, UserProfile* profile) {
  ClientContext* c = request->context;
  struct passwd e;
  int found = 0;
  if (queryType == NSS_QUERY_BY_NAME) {
    if (request->name == NULL) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: no user specified for query!");
    } else if (findLocalPasswdByName(request->name, &e, profile->lineBuffer, sizeof(profile->lineBuffer)) == 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: local user %s found in /etc/passwd", request->name);
      found = 1;
    } else {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: local user %s not found in /etc/passwd!", request->name);
    }
  } else if (queryType == NSS_QUERY_BY_UID) {
    if (findLocalPasswdByUid(request->uid, &e, profile->lineBuffer, sizeof(profile->lineBuffer)) == 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: local UID %ld found in /etc/passwd", (long)request->uid);
      found = 1;
    } else {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: local UID %ld not found in /etc/passwd!", (long)request->uid);
    }
  } else {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "pq nss: Query type unknown: %d", queryType);
  }
  if (!found) {
    request->errnoValue = ENOENT;
    return 0;
  }
  profile->pw_name = e.pw_name;
  profile->pw_passwd = e.pw_passwd;
  profile->pw_uid = e.pw_uid;
  profile->pw_gid = e.pw_gid;
  profile->pw_gecos = e.pw_gecos;
  profile->pw_dir = e.pw_dir;
  profile->pw_shell = e.pw_shell;
  profile->reply = NULL;
  profile->fromLocal = 1;
  NSS_LOG(c, ZLOG_LEVEL_TRACE,
          "pq nss: pw_name: %s pw_passwd: (hidden), pw_uid: %u, pw_gid: %u, pw_gecos: %s, pw_dir: %s, pw_shell: %s",
          profile->pw_name, profile->pw_uid, profile->pw_gid, profile->pw_gecos, profile->pw_dir, profile->pw_shell);
  return 1;
}

char* GetProcessNameByPid(char* destination, int length, pid_t pid) {
  if (destination == NULL || length <= 0) return NULL;
  char name[NSS_PROCESS_NAME_SIZE];
  char path[64];
  char target[NSS_PROCESS_NAME_SIZE];
  snprintf(name, sizeof(name), "unknown");
  memset(target, 0, sizeof(target));
  snprintf(path, sizeof(path), "/proc/%d/exe", (int)pid);
  ssize_t n = readlink(path, target, sizeof(target) - 1);
  if (n > 0) {
    const char* slash = strrchr(target, '/');
    snprintf(name, sizeof(name), "%s", slash == NULL ? target : slash + 1);
  } else {
    name[0] = '\0';
    snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (f != NULL) {
      char stat[NSS_PROCESS_NAME_SIZE];
      size_t got = fread(stat, 1, sizeof(stat) - 1, f);
      fclose(f);
      stat[got] = '\0';
      if (got > 0) {
        const char* open = strchr(stat, '(');
        const char* from = open == NULL ? stat : open + 1;
        const char* close = strchr(from, ')');
        size_t len = close == NULL ? strlen(from) : (size_t)(close - from);
        if (len >= sizeof(name)) len = sizeof(name) - 1;
        memcpy(name, from, len);
        name[len] = '\0';
      }
    }
  }
  memset(destination, 0, (size_t)length);
  strncpy(destination, name, (size_t)length - 1);
  return destination;
}
