/* Time lookups: a count with an optional unit letter, in seconds. */
#include <limits.h>
#include <stdio.h>

#include "lumo2/include/zprops.h"

int64_t TimePropertyFactor(int unit) {
  switch (unit) {
    case 's': return 1;
    case 'm': return 60;
    case 'h': return 3600;
    case 'd': return 86400;
    case 'w': return 604800;
    case 'M': return 2628000;
    case 'y': return 31536000;
    default: return 0;
  }
}

/* count * factor, capped to the int range instead of wrapping. */
static int capped(int64_t count, int64_t factor) {
  if (factor != 0 && count > (int64_t)INT_MAX / factor) return INT_MAX;
  if (factor != 0 && count < (int64_t)INT_MIN / factor) return INT_MIN;
  return (int)(count * factor);
}

int GetPropertyTime(ZPropertiesHandle handle, const char* key, int defUnit, int defCount, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  int64_t defFactor = TimePropertyFactor(defUnit);
  int defResult = capped(defCount, defFactor);
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL || (r->flags & ZPROPS_WORKING)) return defResult;
  if (!(r->flags & ZPROPS_NUM_PARSED)) {
    if (ProcessRawValue(r, handle, status) != 0) return defResult;
    int number = 0;
    char unit = 0;
    int n = sscanf(r->value, "%d%c", &number, &unit);
    r->flags |= ZPROPS_NUM_PARSED;
    if (n >= 1 && number >= 0) {
      int64_t factor = n == 1 ? defFactor : TimePropertyFactor(unit);
      if (factor != 0) {
        r->number = capped(number, factor);
        r->flags |= ZPROPS_NUM_VALID;
      }
    }
  }
  if (!(r->flags & ZPROPS_NUM_VALID)) return defResult;
  return (int)r->number;
}
