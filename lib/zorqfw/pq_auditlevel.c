/* Audit-level policy of the audit NSS module. */
#include "lib/zorqfw/include/pq_auditlevel.h"

#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "juvo/util/include/secure_open.h"
#include "lib/zorqfw/include/nss_query_daemon.h"

#define SKIP_LIST_KEY "pqsh.user.skiplist"
#define OVERRIDE_LIST_KEY "nss.user.override.userlist"
#define IGNORE_LIST_KEY "user.ignore"
#define IGNORE_LIST_DEFAULT "file:/etc/morvex/user.ignore"
#define UID_LIST_KEY "uid.ignore"
#define UID_LIST_DEFAULT "file:/etc/morvex/uid.ignore"
#define NOT_SET "not_set"

int ZORQAuditLevelFromText(const char* text) {
  static const char* const kNames[] = {"audit_if_possible", "no_audit", "audit_required", "use_sysrights"};
  if (text == NULL || strlen(text) > ZORQ_NAME_MAX) return -1;
  char lower[ZORQ_NAME_MAX + 1];
  size_t i = 0;
  for (; text[i] != '\0'; ++i) lower[i] = (char)tolower((unsigned char)text[i]);
  lower[i] = '\0';
  if (isdigit((unsigned char)lower[0])) {
    long v = strtol(lower, NULL, 10);
    return v == 0 ? 0 : v == 1 ? 1 : -1;
  }
  for (int l = 0; l < 4; ++l)
    if (strcmp(lower, kNames[l]) == 0) return l;
  return -1;
}

const char* ZORQAuditLevelName(int level) {
  switch (level) {
    case ZAV_AUDITLEVEL_AUDITIFPOSSIBLE:
      return "audit_if_possible";
    case ZAV_AUDITLEVEL_NOAUDIT:
      return "no_audit";
    case ZAV_AUDITLEVEL_AUDITREQUIRED:
      return "audit_required";
    case ZAV_AUDITLEVEL_SYSRIGHTS:
      return "use_sysrights";
    default:
      return "not_set";
  }
}

static const char* text(ClientContext* c, const char* key, const char* def) {
  const char* v = ClientGetProperty(c, key, def);
  return v == NULL ? def : v;
}

int ZORQDefaultEntryLevel(ClientContext* c) {
  const char* t = text(c, "nss.user.override.auditlevel", NOT_SET);
  if (strcmp(t, NOT_SET) == 0) t = text(c, "user.ignore.audit.level", NOT_SET);
  int l = ZORQAuditLevelFromText(t);
  return l == -1 ? ZAV_AUDITLEVEL_SYSRIGHTS : l;
}

int ZORQAltZoneLevel(ClientContext* c) {
  int l = ZORQAuditLevelFromText(text(c, "nss.alt.zone.auditlevel", "use_sysrights"));
  return l == -1 ? ZAV_AUDITLEVEL_SYSRIGHTS : l;
}

int ZORQConflictLevel(ClientContext* c, int level) {
  if (ClientGetPropertyBool(c, "nss.audit.compat", 0)) return level;
  int l = ZORQAuditLevelFromText(text(c, "nss.user.conflict.auditlevel", "audit_if_possible"));
  return (l == -1 || l == ZAV_AUDITLEVEL_SYSRIGHTS) ? ZAV_AUDITLEVEL_AUDITIFPOSSIBLE : l;
}

/* Drops blanks and marks an empty inner field with "$" (a::b reads a:$:b). */
static void normalise(const char* in, char* out) {
  size_t o = 0;
  int fieldEmpty = 1;
  int started = 0;
  for (const char* p = in; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t') continue;
    if (*p == ':') {
      if (started && fieldEmpty) out[o++] = '$';
      out[o++] = ':';
      fieldEmpty = 1;
      started = 1;
      continue;
    }
    out[o++] = *p;
    fieldEmpty = 0;
    started = 1;
  }
  out[o] = '\0';
}

ZORQUserProperty* parseUserProperty(ClientContext* c, const char* entry) {
  if (entry == NULL || strlen(entry) > 4095) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: Invalid input user property string parameter: %p %d", (const void*)entry,
            entry == NULL ? -1 : (int)strlen(entry));
    return NULL;
  }
  /* Each inner empty field grows by one "$": twice the length is enough. */
  char work[2 * 4096 + 2];
  normalise(entry, work);
  ZORQUserProperty* prop = calloc(1, sizeof(*prop));
  if (prop == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: user property could not be allocated");
    return NULL;
  }
  int defaultLevel = ZORQDefaultEntryLevel(c);
  prop->uid = -1;
  prop->auditLevel = defaultLevel;
  prop->type = ZORQ_USER_LOCAL;
  int malformed = 0;
  char* save = NULL;
  int field = 1;
  for (char* tok = strtok_r(work, ":", &save); tok != NULL; tok = strtok_r(NULL, ":", &save), ++field) {
    switch (field) {
      case 1:
        if (isdigit((unsigned char)tok[0])) {
          prop->uid = (int)strtol(tok, NULL, 10);
        } else if (strlen(tok) > ZORQ_NAME_MAX) {
          NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: username %s in property field is too long", tok);
          free(prop);
          return NULL;
        } else {
          strcpy(prop->name, tok);
        }
        break;
      case 2: {
        int l = ZORQAuditLevelFromText(tok);
        prop->auditLevel = l == -1 ? defaultLevel : l;
        break;
      }
      case 3:
        if (isdigit((unsigned char)tok[0])) {
          prop->uid = (int)strtol(tok, NULL, 10);
        } else {
          prop->uid = -1;
          malformed = 1;
        }
        break;
      case 4:
        prop->type = strcasecmp(tok, "localuser") == 0 ? ZORQ_USER_LOCAL
                     : strcasecmp(tok, "aduser") == 0  ? ZORQ_USER_AD
                                                       : ZORQ_USER_UNKNOWN;
        break;
      default:
        malformed = 1;
        break;
    }
  }
  if (malformed) NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: invalid list entry format>>> %s", entry);
  NSS_LOG(c, ZLOG_LEVEL_TRACE, "parsed user property: <%s>:%s:%ld:%d", prop->name,
          ZORQAuditLevelName(prop->auditLevel), (long)prop->uid, prop->type);
  return prop;
}

/* The first text of each item of a list property, or null when there is
 * none; *status gets the read's status. */
static ZFWValueList* listOf(ClientContext* c, const char* key, const char* def, int* status) {
  *status = 0;
  if (c == NULL || c->properties == NULL) return NULL;
  return c->properties->getValueList(c->properties, key, def, status);
}

static const char* itemText(ZFWValueItem* item) { return item->itemListGet(item, 0); }

int isAuditUserSkipList(ClientContext* c, const char* user) {
  int st = 0;
  ZFWValueList* list = listOf(c, SKIP_LIST_KEY, "", &st);
  ReportConfigError(c, ZLOG_LEVEL_INFO, st, SKIP_LIST_KEY);
  if (list == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "No %s list value for checking user %s", SKIP_LIST_KEY, user);
    return 1;
  }
  for (ZFWValueItem* it = list->valueListFirst(list); it != NULL; it = list->valueListNext(list, it)) {
    const char* t = itemText(it);
    if (t != NULL && strcmp(t, user) == 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "user %s is in skip username list, It will not be audited.", user);
      return 0;
    }
  }
  return 1;
}

int isAuditUserSkipListGuarded(ClientContext* c, const char* user) {
  if (c == NULL || c->properties == NULL || user == NULL) return 1;
  return isAuditUserSkipList(c, user);
}

/* The level of the first entry of list named user; -2 when none matches. */
static int levelFromList(ClientContext* c, ZFWValueList* list, const char* listName, const char* user,
                         const char* function) {
  for (ZFWValueItem* it = list->valueListFirst(list); it != NULL; it = list->valueListNext(list, it)) {
    const char* t = itemText(it);
    if (t != NULL && strcmp(t, NOT_SET) == 0)
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARNING: bad record read from %s list: %s\n", listName, t);
    ZORQUserProperty* prop = parseUserProperty(c, t);
    if (prop == NULL) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: %s: no user property for %s or uid %ld from parseUserProperty for list %s!!",
              function, user, -1L, listName);
      continue;
    }
    int match = strcmp(prop->name, user) == 0;
    int level = prop->auditLevel;
    free(prop);
    if (match) return level;
  }
  return -2;
}

int ZORQGetOverrideAuditLevelForUser(ClientContext* context, const char* user) {
  ClientContext temporary;
  ClientContext* c = context;
  if (c == NULL) {
    InitClientContext(&temporary, GetVeskMsgTable(), 107, NULL, 0, "auditlevel.logdest",
                      "file /var/log/pelquin_client.log", "log", "INFO");
    c = &temporary;
  }
  int level = ZAV_AUDITLEVEL_NOAUDIT;
  if (c->properties == NULL || user == NULL) goto done;
  if (isAuditUserSkipList(c, user) == 0) {
    LogBufferWrite2(c->logBuffer, ZLOG_LEVEL_DEBUG, __FILE__, __LINE__, "ZORQGetOverrideAuditLevelForUser",
                    "User %s is in %s list, use audit level no_audit", user, SKIP_LIST_KEY);
    goto done;
  }
  const char* listName = IGNORE_LIST_KEY;
  const char* listDefault = IGNORE_LIST_DEFAULT;
  if (strcmp(text(c, OVERRIDE_LIST_KEY, NOT_SET), NOT_SET) != 0) {
    listName = OVERRIDE_LIST_KEY;
    listDefault = NOT_SET;
  }
#define GL(...) LogBufferWrite2(c->logBuffer, ZLOG_LEVEL_DEBUG, __FILE__, __LINE__, "getAuditLevel", __VA_ARGS__)
  GL("Reading auditlevel from <%s> list (default %s)", listName, listDefault);
  int st = 0;
  ZFWValueList* list = listOf(c, listName, listDefault, &st);
  int found = 0;
  if (list == NULL) {
    level = ZORQAltZoneLevel(c);
    GL("No %s list value for checking user %s OR uid %ld, use alt zone audit level %s", listName, user, -1L,
       ZORQAuditLevelName(level));
  } else {
    int l = levelFromList(c, list, listName, user, "getAuditLevel");
    if (l != -2) {
      found = 1;
      level = l;
      GL("User %s found in %s list with audit level %s", user, listName, ZORQAuditLevelName(level));
    } else {
      level = ZORQAltZoneLevel(c);
      GL("User %s not found in %s list, use alt zone audit level %s", user, listName, ZORQAuditLevelName(level));
    }
  }
  if (level == ZAV_AUDITLEVEL_SYSRIGHTS) {
    ZFWValueList* ignore = listOf(c, IGNORE_LIST_KEY, IGNORE_LIST_DEFAULT, &st);
    if (ignore == NULL) {
      GL("No %s list value for checking conflicting user %s", IGNORE_LIST_KEY, user);
    } else {
      for (ZFWValueItem* it = ignore->valueListFirst(ignore); it != NULL; it = ignore->valueListNext(ignore, it)) {
        ZORQUserProperty* prop = parseUserProperty(c, itemText(it));
        if (prop == NULL) {
          GL("WARN: %s: no user property for %s from parseUserProperty for list %s!!", "getAuditLevel", user,
             IGNORE_LIST_KEY);
          continue;
        }
        int match = strcmp(prop->name, user) == 0;
        free(prop);
        if (match) {
          level = ZORQConflictLevel(c, ZAV_AUDITLEVEL_SYSRIGHTS);
          GL("conflicting user %s found in %s list, apply conflict audit level to %s", user, IGNORE_LIST_KEY,
             ZORQAuditLevelName(level));
          break;
        }
      }
    }
  }
  GL("user %s %s, effective audit level: %s", user, found ? "found" : "not found", ZORQAuditLevelName(level));
#undef GL
done:
  if (c == &temporary) FreeClientContext(&temporary);
  return level;
}

int ZORQIsNonBlockingUser(ClientContext* c, const char* user) {
  if (c == NULL || c->properties == NULL || user == NULL) return 0;
  int st = 0;
  ZFWValueList* list = listOf(c, IGNORE_LIST_KEY, IGNORE_LIST_DEFAULT, &st);
  if (list == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "No %s list value for checking user %s", IGNORE_LIST_KEY, user);
    return 0;
  }
  int hit = 0;
  for (ZFWValueItem* it = list->valueListFirst(list); it != NULL && !hit; it = list->valueListNext(list, it)) {
    ZORQUserProperty* prop = parseUserProperty(c, itemText(it));
    if (prop == NULL) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: %s: no user property for %s from parseUserProperty for list %s!!",
              "ZORQIsNonBlockingUser", user, IGNORE_LIST_KEY);
      continue;
    }
    hit = strcmp(prop->name, user) == 0;
    free(prop);
  }
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "%s: user %s is %s type.", "ZORQIsNonBlockingUser", user,
          hit ? "non-blocking" : "blocking");
  return hit;
}

int ZORQIsNonBlockingUID(ClientContext* c, long uid) {
  if (c == NULL || c->properties == NULL) return 0;
  int st = 0;
  ZFWValueList* list = listOf(c, UID_LIST_KEY, UID_LIST_DEFAULT, &st);
  if (list == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "No %s list value for checking uid %ld", UID_LIST_KEY, uid);
    return 0;
  }
  int hit = 0;
  for (ZFWValueItem* it = list->valueListFirst(list); it != NULL && !hit; it = list->valueListNext(list, it)) {
    ZORQUserProperty* prop = parseUserProperty(c, itemText(it));
    if (prop == NULL) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: %s: no user property for uid %ld from parseUserProperty for list %s!!",
              "ZORQIsNonBlockingUID", uid, UID_LIST_KEY);
      continue;
    }
    hit = prop->uid == uid;
    free(prop);
  }
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "%s: uid %ld is %s type.", "ZORQIsNonBlockingUID", uid,
          hit ? "non-blocking" : "blocking");
  return hit;
}

/* 1 for a line with exactly six colons whose non-empty first field is user. */
static int apuLineNames(const char* line, const char* user) {
  int colons = 0;
  for (const char* p = line; *p != '\0'; ++p) colons += *p == ':';
  const char* first = strchr(line, ':');
  if (colons != 6 || first == line) return 0;
  size_t n = (size_t)(first - line);
  return strlen(user) == n && strncmp(line, user, n) == 0;
}

int ZORQReadApuList(ClientContext* c, FILE* f, const char* user) {
  char line[1024];
  for (;;) {
    errno = 0;
    if (fgets(line, sizeof(line), f) == NULL) {
      if (ferror(f)) {
        NSS_LOG(c, ZLOG_LEVEL_DEBUG, "Cannot get the next line from APU list: %s", strerror(errno));
        return 0;
      }
      return 0;
    }
    line[strcspn(line, "\n")] = '\0';
    if (strcmp(line, "+::::::") == 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "All local users are APU.");
      return 1;
    }
    if (apuLineNames(line, user)) return 1;
  }
}

int ZORQIsAlwaysPermittedLogin(ClientContext* c, const char* user) {
  if (c == NULL || c->properties == NULL || user == NULL) return 0;
  const char* path = text(c, "qz.apu.file.path", "/etc/morvex/share/apu.lst");
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "path of apu.lst is %s", path);
  int code = 0;
  FILE* f = SecureFOpenForReading(path, &code);
  if (f == NULL || code != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "Cannot open APU list file: %s (security status=%d)", strerror(errno), code);
    if (f != NULL) fclose(f);
    return 0;
  }
  int permitted = ZORQReadApuList(c, f, user);
  fclose(f);
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "user %s always permitted login: %s", user, permitted ? "yes" : "no");
  return permitted;
}

typedef int (*ZavSessionOpenFn)(int major, int minor, void** session);
typedef int (*ZavGetAuditLevelFn)(void* session, const char* user, int* level);
typedef int (*ZavSessionCloseFn)(void* session);

int ZORQGetAuditLevelFromKelvard(ClientContext* c, const char* user) {
  char path[256];
  snprintf(path, sizeof(path), "%s%s%s/libfenx.%s", "/usr/share/morvex/", "lib", "", "so");
  void* lib = dlopen(path, RTLD_LAZY);
  if (lib == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "Can't open %s (%s).", path, dlerror());
    return ZAV_AUDITLEVEL_SYSRIGHTS;
  }
  ZavGetAuditLevelFn getLevel = (ZavGetAuditLevelFn)dlsym(lib, "zavGetAuditLevel");
  ZavSessionOpenFn open = (ZavSessionOpenFn)dlsym(lib, "zavSessionOpen");
  ZavSessionCloseFn close = (ZavSessionCloseFn)dlsym(lib, "zavSessionClose");
  int level = ZAV_AUDITLEVEL_SYSRIGHTS;
  void* session = NULL;
  if (getLevel == NULL || open == NULL || close == NULL) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG,
            "Failed to obtain the neccessary symbols which can get audit level for user in FENX library.");
  } else if (open(1, 21, &session) != 0) {
    NSS_LOG(c, ZLOG_LEVEL_DEBUG, "FENX failed in session open.");
    session = NULL;
  } else {
    int got = ZAV_AUDITLEVEL_NOTSET;
    if (getLevel(session, user, &got) != 0) {
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "FENX failed to lookup audit level for user %s.", user);
    } else {
      level = got;
      NSS_LOG(c, ZLOG_LEVEL_DEBUG, "Get audit level for user %s from kelvard successfully: %s", user,
              ZORQAuditLevelName(level));
    }
    close(session);
  }
  dlclose(lib);
  return level;
}

int ZORQReloadAuditLevel(ClientContext* c) {
  if (c == NULL) return 0;
  NSS_LOG(c, ZLOG_LEVEL_DEBUG, "WARN: Re-entrant caller not permitted to reload properties!");
  return 1;
}
