/* Stand-ins of the tdb library as the loader meets it, in two builds.
 *
 * The default build exports the seven higher-level entry points (libtdb_open
 * and its companions) and nothing of the plain tdb interface. Each call
 * appends one line with its name and arguments to the file named by the
 * environment variable LIBTDB_STANDIN_RECORD and answers a code of its own
 * (open 11, close 12, read 13, write 14, traverse 15, get_machineinfo 16,
 * set_machineinfo 17), so that a caller's answer shows which entry point
 * served it.
 *
 * With LIBTDB_STANDIN_READ_ONLY it exports tdb_open, tdb_fetch and tdb_close
 * only, passed on to Debian's libtdb.so.1: a library that reads records but
 * cannot store them; standin_last_fetch tells where the last fetched value
 * was handed out. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#ifndef LIBTDB_STANDIN_READ_ONLY

static void record(const char* format, ...) {
  const char* path = getenv("LIBTDB_STANDIN_RECORD");
  if (path == NULL) return;
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  va_list ap;
  va_start(ap, format);
  vfprintf(f, format, ap);
  va_end(ap);
  fputc('\n', f);
  fclose(f);
}

/* The handle libtdb_open hands out. */
static int g_handle;

/* The traverse record's head as the loader lays it out. */
struct standin_traverse_state {
  int result;
  void* tdb;
  const unsigned char* key;
  uint32_t keyLength;
  const unsigned char* value;
  uint32_t valueLength;
  int (*perRecord)(struct standin_traverse_state*, const unsigned char*, uint32_t, const unsigned char*, uint32_t);
};

int libtdb_open(const char* path, int openFlags, mode_t mode, void** handle) {
  record("libtdb_open %s %d %o", path, openFlags, (unsigned)mode);
  *handle = &g_handle;
  return 11;
}

int libtdb_close(void* handle) {
  record("libtdb_close %s", handle == &g_handle ? "handle" : handle == NULL ? "null" : "other");
  return 12;
}

int libtdb_read(void* handle, const char* key, void* buffer, size_t size, size_t* length) {
  record("libtdb_read %s %s %zu", handle == &g_handle ? "handle" : "other", key, size);
  if (size >= 3) memcpy(buffer, "rd", 3);
  if (length != NULL) *length = 3;
  return 13;
}

int libtdb_write(void* handle, const char* key, const void* value, size_t length) {
  record("libtdb_write %s %s %.*s %zu", handle == &g_handle ? "handle" : "other", key, (int)length,
         (const char*)value, length);
  return 14;
}

int libtdb_traverse(const char* path, struct standin_traverse_state* state) {
  record("libtdb_traverse %s", path);
  static const unsigned char key[] = "standin-key";
  static const unsigned char value[] = "standin-value";
  state->key = key;
  state->keyLength = sizeof key - 1;
  state->value = value;
  state->valueLength = sizeof value - 1;
  state->result = 1;
  state->perRecord(state, key, sizeof key - 1, value, sizeof value - 1);
  return 15;
}

int libtdb_get_machineinfo(const char* path, const char* domain, char* password, size_t size, size_t* passwordLength,
                           uint64_t* lastChange, int* channelType) {
  record("libtdb_get_machineinfo %s %s %zu", path, domain, size);
  if (size >= 11) memcpy(password, "standin-pw", 11);
  *passwordLength = 11;
  *lastChange = 1234567890;
  *channelType = 2;
  return 16;
}

int libtdb_set_machineinfo(const char* path, const char* domain, const char* password, int channelType) {
  record("libtdb_set_machineinfo %s %s %s %d", path, domain, password, channelType);
  return 17;
}

#else

typedef struct {
  unsigned char* dptr;
  size_t dsize;
} standin_datum;

static void* real(const char* name) {
  static void* lib;
  if (lib == NULL) lib = dlopen("/usr/lib/x86_64-linux-gnu/libtdb.so.1", RTLD_NOW | RTLD_LOCAL);
  return lib != NULL ? dlsym(lib, name) : NULL;
}

void* tdb_open(const char* name, int hashSize, int tdbFlags, int openFlags, mode_t mode) {
  void* (*fn)(const char*, int, int, int, mode_t);
  void* p = real("tdb_open");
  if (p == NULL) return NULL;
  memcpy(&fn, &p, sizeof fn);
  return fn(name, hashSize, tdbFlags, openFlags, mode);
}

int tdb_close(void* tdb) {
  int (*fn)(void*);
  void* p = real("tdb_close");
  if (p == NULL) return -1;
  memcpy(&fn, &p, sizeof fn);
  return fn(tdb);
}

/* The value the last tdb_fetch handed out, for a test that watches what
 * becomes of it. */
static standin_datum g_lastFetch;

void standin_last_fetch(const void** bytes, size_t* size) {
  *bytes = g_lastFetch.dptr;
  *size = g_lastFetch.dsize;
}

standin_datum tdb_fetch(void* tdb, standin_datum key) {
  standin_datum (*fn)(void*, standin_datum);
  standin_datum none = {NULL, 0};
  void* p = real("tdb_fetch");
  if (p == NULL) return none;
  memcpy(&fn, &p, sizeof fn);
  g_lastFetch = fn(tdb, key);
  return g_lastFetch;
}

#endif
