/* Integer lookups; the cached number is shared with the time lookup. */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include "lumo2/include/zprops.h"

int GetPropertyInt(ZPropertiesHandle handle, const char* key, int def, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL || (r->flags & ZPROPS_WORKING)) return def;
  if (!(r->flags & ZPROPS_NUM_PARSED)) {
    if (ProcessRawValue(r, handle, status) != 0) return def;
    char* end = NULL;
    errno = 0;
    long v = strtol(r->value, &end, 0);
    r->flags |= ZPROPS_NUM_PARSED;
    if (end != r->value && errno == 0 && v >= INT_MIN && v <= INT_MAX) {
      r->number = v;
      r->flags |= ZPROPS_NUM_VALID;
    }
  }
  if (!(r->flags & ZPROPS_NUM_VALID)) return def;
  return (int)r->number;
}
