/* Text lookups and setting a property. */
#include <string.h>

#include "lumo2/include/zprops.h"

ZPropsRecord* MatchKey(ZPropertiesHandle handle, const char* key) {
  if (handle == NULL || key == NULL) return NULL;
  for (ZPropsRecord* r = handle->first; r != NULL; r = r->next) {
    if (strcmp(r->name, key) == 0) return r;
  }
  return NULL;
}

const char* GetProperty(ZPropertiesHandle handle, const char* key, const char* def, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL || (r->flags & ZPROPS_WORKING)) return def;
  if (ProcessRawValue(r, handle, status) != 0) return def;
  return r->value;
}

ZPropsRecord* SetProperty(ZPropertiesHandle handle, const char* key, const char* value, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  if (handle == NULL || key == NULL || value == NULL) return NULL;
  return NewProperty(handle, key, value, status);
}
