// Direct readers of the local passwd and group files.
#include "juvo/util/include/localfiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t PATH_SIZE = 256;
const size_t USER_NAME_BUFFER = 1024;
const size_t GROUP_BUFFER = 65535;
const int PASSWD_FIELDS = 7;
const int GROUP_FIELDS = 4;

char g_passwdPath[PATH_SIZE] = "/etc/passwd";
char g_groupPath[PATH_SIZE] = "/etc/group";
int g_depth = 0;

// Text fields that a line does not reach point here: one constant text that
// no call ever writes, so readers on any number of threads may share it.
char* emptyText() {
  static const char EMPTY[1] = "";
  return const_cast<char*>(EMPTY);
}

void setPath(char* target, const char* path) {
  if (path == nullptr) return;
  std::strncpy(target, path, PATH_SIZE - 1);
  target[PATH_SIZE - 1] = '\0';
}

int openFile(const char* path, FILE** out) {
  if (out == nullptr) return 1;
  errno = 0;
  *out = std::fopen(path, "r");
  if (*out != nullptr) return 0;
  return errno != 0 ? errno : 1;
}

int closeFile(FILE* file) {
  if (file == nullptr) return 0;
  errno = 0;
  if (std::fclose(file) == 0) return 0;
  return errno != 0 ? errno : 1;
}

// Cuts line in place at ':' into at most max fields; what follows the last
// field is cut off. Returns the number of fields the line holds.
int cutFields(char* line, char** fields, int max) {
  int count = 0;
  char* p = line;
  fields[count++] = p;
  while (count < max) {
    char* colon = std::strchr(p, ':');
    if (colon == nullptr) return count;
    *colon = '\0';
    p = colon + 1;
    fields[count++] = p;
  }
  char* colon = std::strchr(fields[max - 1], ':');
  if (colon != nullptr) *colon = '\0';
  return count;
}

// A uid or gid field: decimal, filling the field completely. An empty field
// counts as 0 only for the '+' and '-' lines of the compatibility syntax.
bool parseId(const char* field, bool special, long* value) {
  if (field[0] == '\0') {
    *value = 0;
    return special;
  }
  char* end = nullptr;
  *value = std::strtol(field, &end, 10);
  return end != field && *end == '\0';
}

bool isSpecialName(const char* name) { return name[0] == '+' || name[0] == '-'; }

char* skipBlanks(char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool parsePasswd(char* line, struct passwd* entry) {
  char* fields[PASSWD_FIELDS];
  int count = cutFields(line, fields, PASSWD_FIELDS);
  bool special = isSpecialName(fields[0]);
  if (!special && count < 4) return false;
  long id = 0;
  entry->pw_name = fields[0];
  if (count > 1) entry->pw_passwd = fields[1];
  if (count > 2) {
    if (!parseId(fields[2], special, &id)) return false;
    entry->pw_uid = static_cast<uid_t>(id);
  }
  if (count > 3) {
    if (!parseId(fields[3], special, &id)) return false;
    entry->pw_gid = static_cast<gid_t>(id);
  }
  if (count > 4) entry->pw_gecos = fields[4];
  if (count > 5) entry->pw_dir = fields[5];
  if (count > 6) entry->pw_shell = fields[6];
  return true;
}

// Stores the member vector in the buffer from the first 8-byte boundary
// behind lineEnd; false (errno ERANGE, gr_mem NULL) when a slot would not end
// within the buffer.
bool storeMembers(char* list, char* lineEnd, char* buffer, int length, struct group* entry) {
  uintptr_t start = reinterpret_cast<uintptr_t>(lineEnd) + 1;
  start = (start + 7) & ~static_cast<uintptr_t>(7);
  const uintptr_t limit = reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(length);
  char** vector = reinterpret_cast<char**>(start);
  size_t used = 0;

  auto put = [&](char* member) {
    uintptr_t slot = start + used * sizeof(char*);
    if (slot + sizeof(char*) > limit) return false;
    vector[used++] = member;
    return true;
  };

  char* p = list;
  while (p != nullptr) {
    char* comma = std::strchr(p, ',');
    if (comma != nullptr) *comma = '\0';
    char* member = skipBlanks(p);
    if (*member != '\0' && !put(member)) {
      entry->gr_mem = nullptr;
      errno = ERANGE;
      return false;
    }
    p = comma != nullptr ? comma + 1 : nullptr;
  }
  if (!put(nullptr)) {
    entry->gr_mem = nullptr;
    errno = ERANGE;
    return false;
  }
  entry->gr_mem = vector;
  return true;
}

bool parseGroup(char* line, char* lineEnd, char* buffer, int length, struct group* entry) {
  char* fields[GROUP_FIELDS];
  int count = cutFields(line, fields, GROUP_FIELDS);
  bool special = isSpecialName(fields[0]);
  if (!special && count < 3) return false;
  long id = 0;
  entry->gr_name = fields[0];
  if (count > 1) entry->gr_passwd = fields[1];
  if (count > 2) {
    if (!parseId(fields[2], special, &id)) return false;
    entry->gr_gid = static_cast<gid_t>(id);
  }
  return storeMembers(count > 3 ? fields[3] : emptyText(), lineEnd, buffer, length, entry);
}

void resetPasswd(struct passwd* entry) {
  entry->pw_uid = 0;
  entry->pw_gid = 0;
  entry->pw_name = emptyText();
  entry->pw_passwd = emptyText();
  entry->pw_gecos = emptyText();
  entry->pw_dir = emptyText();
  entry->pw_shell = emptyText();
}

void resetGroup(struct group* entry) {
  entry->gr_gid = 0;
  entry->gr_name = emptyText();
  entry->gr_passwd = emptyText();
  entry->gr_mem = nullptr;
}

// Raises the depth counter for the lifetime of the holder.
struct Counted {
  Counted() { ++g_depth; }
  ~Counted() { --g_depth; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// Releases a malloc'ed buffer.
struct Freed {
  explicit Freed(void* p) : ptr(p) {}
  ~Freed() { std::free(ptr); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  void* ptr;
};

// The one search loop of the finders: the first entry read with result 0
// that matches ends it.
template <typename Entry, typename Next, typename Match>
int findEntry(const char* path, Entry* entry, char* buffer, int length, Next next, Match match) {
  FILE* file = nullptr;
  if (openFile(path, &file) != 0) return ENOENT;
  int found = ENOENT;
  int rc;
  while ((rc = next(entry, buffer, length, file)) != -1) {
    if (rc == 0 && match(*entry)) {
      found = 0;
      break;
    }
  }
  closeFile(file);
  return found;
}

bool validArgs(const void* entry, const char* buffer, int length) {
  return entry != nullptr && buffer != nullptr && length > 0;
}

}  // namespace

extern "C" {

void LocalSetPasswdFile(const char* path) { setPath(g_passwdPath, path); }
void LocalSetGroupFile(const char* path) { setPath(g_groupPath, path); }

int LocalOpenPasswdFile(FILE** out) { return openFile(g_passwdPath, out); }
int LocalOpenGroupFile(FILE** out) { return openFile(g_groupPath, out); }

int LocalClosePasswdFile(FILE* file) { return closeFile(file); }
int LocalCloseGroupFile(FILE* file) { return closeFile(file); }

int LocalReadLine(char* buffer, int size, FILE* file) {
  if (file == nullptr) return 1;
  if (buffer == nullptr || size < 1) return ERANGE;
  int n = 0;
  bool tooLong = false;
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
    if (n < size - 1)
      buffer[n++] = static_cast<char>(c);
    else
      tooLong = true;
  }
  if (tooLong) {
    buffer[n] = '\0';
    return ERANGE;
  }
  // The end of the file ends a last line that has no newline of its own.
  if (c == EOF && n == 0) return -1;
  if (n > 0) buffer[n] = '\0';
  return 0;
}

int LocalNextPasswdEntry(struct passwd* entry, char* buffer, int length, FILE* file) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  if (file == nullptr) return ENOENT;
  for (;;) {
    buffer[0] = '\0';
    int rc = LocalReadLine(buffer, length, file);
    if (rc != 0) return rc;
    resetPasswd(entry);
    if (parsePasswd(skipBlanks(buffer), entry)) return 0;
  }
}

int LocalNextGroupEntry(struct group* entry, char* buffer, int length, FILE* file) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  if (file == nullptr) return ENOENT;
  for (;;) {
    buffer[0] = '\0';
    int rc = LocalReadLine(buffer, length, file);
    if (rc != 0) return rc;
    char* lineEnd = buffer + std::strlen(buffer);
    resetGroup(entry);
    if (parseGroup(skipBlanks(buffer), lineEnd, buffer, length, entry)) return 0;
  }
}

int LocalFindPasswdByUid(uid_t uid, struct passwd* entry, char* buffer, int length) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  return findEntry(g_passwdPath, entry, buffer, length, LocalNextPasswdEntry,
                   [uid](const struct passwd& pw) { return pw.pw_uid == uid; });
}

int LocalFindPasswdByName(const char* name, struct passwd* entry, char* buffer, int length) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  if (name == nullptr) return ENOENT;
  return findEntry(g_passwdPath, entry, buffer, length, LocalNextPasswdEntry,
                   [name](const struct passwd& pw) { return std::strcmp(pw.pw_name, name) == 0; });
}

int LocalFindGroupByGid(gid_t gid, struct group* entry, char* buffer, int length) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  return findEntry(g_groupPath, entry, buffer, length, LocalNextGroupEntry,
                   [gid](const struct group& gr) { return gr.gr_gid == gid; });
}

int LocalFindGroupByName(const char* name, struct group* entry, char* buffer, int length) {
  if (!validArgs(entry, buffer, length)) return ERANGE;
  if (name == nullptr) return ENOENT;
  return findEntry(g_groupPath, entry, buffer, length, LocalNextGroupEntry,
                   [name](const struct group& gr) { return std::strcmp(gr.gr_name, name) == 0; });
}

int LocalGetPasswdByName(const char* name, struct passwd* entry, char* buffer, int length) {
  Counted counted;
  return LocalFindPasswdByName(name, entry, buffer, length);
}

int LocalGetGroupByName(const char* name, struct group* entry, char* buffer, int length) {
  Counted counted;
  return LocalFindGroupByName(name, entry, buffer, length);
}

int LocalUserNameByUid(uid_t uid, char* out, size_t outSize) {
  char buffer[USER_NAME_BUFFER];
  std::memset(buffer, 0, sizeof buffer);
  struct passwd entry;
  std::memset(&entry, 0, sizeof entry);
  int rc;
  {
    Counted counted;
    rc = LocalFindPasswdByUid(uid, &entry, buffer, static_cast<int>(sizeof buffer));
  }
  if (rc != 0) return rc;
  size_t len = std::strlen(entry.pw_name);
  if (len >= outSize) return ERANGE;
  std::memcpy(out, entry.pw_name, len + 1);
  return 0;
}

int LocalGroupNameByGid(gid_t gid, char* out, size_t outSize) {
  Counted counted;
  Freed buffer(std::calloc(GROUP_BUFFER, 1));
  if (buffer.ptr == nullptr) return ENOMEM;
  struct group entry;
  std::memset(&entry, 0, sizeof entry);
  int rc = LocalFindGroupByGid(gid, &entry, static_cast<char*>(buffer.ptr), static_cast<int>(GROUP_BUFFER));
  if (rc != 0) return rc;
  size_t len = std::strlen(entry.gr_name);
  if (len >= outSize) return ERANGE;
  std::memcpy(out, entry.gr_name, len + 1);
  return 0;
}

int LocalGetGroupList(const char* user, void* /*unused*/, gid_t primary, long* count, long* capacity,
                      gid_t** groups, long limit) {
  if (*count >= limit || *count >= *capacity) return -1;
  (*groups)[(*count)++] = primary;

  Freed buffer(std::malloc(GROUP_BUFFER));
  FILE* file = nullptr;
  if (buffer.ptr != nullptr && openFile(g_groupPath, &file) == 0) {
    char* text = static_cast<char*>(buffer.ptr);
    struct group entry;
    while (*count < limit && *count < *capacity) {
      int rc = LocalNextGroupEntry(&entry, text, static_cast<int>(GROUP_BUFFER), file);
      if (rc == -1) break;
      if (rc != 0 || entry.gr_gid == primary || entry.gr_mem == nullptr || entry.gr_mem[0] == nullptr) continue;
      bool member = false;
      for (char** m = entry.gr_mem; *m != nullptr; ++m)
        if (std::strcmp(*m, user) == 0) member = true;
      if (!member) continue;
      bool known = false;
      for (long i = 0; i < *count; ++i)
        if ((*groups)[i] == entry.gr_gid) known = true;
      if (!known) (*groups)[(*count)++] = entry.gr_gid;
    }
  }
  closeFile(file);
  return (*count < limit || *count < *capacity) ? 0 : -1;
}

int LocalLookupDepth(void) { return g_depth; }

}  // extern "C"
