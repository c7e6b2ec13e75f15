/* Join parameters from the agent's settings store (read, never written). */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/zprops.h"

#ifndef ZPROPS_VORU_PREFIX
#define ZPROPS_VORU_PREFIX "/var/morvex/voru."
#endif

typedef char* (*JoinResolver)(const char* suffix, unsigned* status);

typedef struct JoinParamResolve {
  const char* name;
  const char* suffix;
  JoinResolver resolve;
  int slot;
} JoinParamResolve;

static const JoinParamResolve JoinParamResolveTable[ZPROPS_JOIN_PARAMS] = {
    {"JOINNAME", "host", GetVOru, 0},
    {"SITE", "site", GetVOru, 1},
    {"DOMAIN", "domain", GetVOru, 2},
    {"ZONE", "zonename", GetVOruZone, 3},
};

char* GetVOru(const char* suffix, unsigned* status) {
  char path[256];
  snprintf(path, sizeof(path), "%s%s", ZPROPS_VORU_PREFIX, suffix);
  FILE* f = fopen(path, "r");
  if (f == NULL) return NULL;
  char line[1024];
  char* got = fgets(line, sizeof(line), f);
  int failed = got == NULL && ferror(f);
  fclose(f);
  if (got == NULL) {
    if (failed) *status = ZPROPS_SYSTEM_ERROR;
    return NULL;
  }
  char* copy = strdup(line);
  if (copy == NULL) *status = ZPROPS_OUT_OF_MEMORY;
  return copy;
}

char* GetVOruZone(const char* suffix, unsigned* status) {
  char* dn = GetVOru(suffix, status);
  if (dn == NULL) return NULL;
  const char* cn = strstr(dn, "CN=");
  char* zone;
  if (cn == NULL) {
    zone = strdup("<unknown>");
  } else {
    cn += 3;
    zone = strndup(cn, strcspn(cn, ","));
  }
  free(dn);
  if (zone == NULL) *status = ZPROPS_OUT_OF_MEMORY;
  return zone;
}

const char* GetJoinParam(const char* name, ZPropertiesHandle handle, unsigned* status) {
  if (handle == NULL || name == NULL) return NULL;
  for (int i = 0; i < ZPROPS_JOIN_PARAMS; ++i) {
    const JoinParamResolve* row = &JoinParamResolveTable[i];
    if (strcmp(row->name, name) != 0) continue;
    if (!handle->joinRead[row->slot]) {
      unsigned st = 0;
      handle->join[row->slot] = row->resolve(row->suffix, &st);
      if (st != 0) {
        *status = st;
        return NULL;
      }
      handle->joinRead[row->slot] = 1;
    }
    return handle->join[row->slot];
  }
  return NULL;
}
