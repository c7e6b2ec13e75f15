/* Boolean lookups. */
#include <string.h>
#include <strings.h>

#include "lumo2/include/zprops.h"

int GetPropertyBool(ZPropertiesHandle handle, const char* key, int def, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL || (r->flags & ZPROPS_WORKING)) return def;
  if (!(r->flags & ZPROPS_BOOL_PARSED)) {
    if (ProcessRawValue(r, handle, status) != 0) return def;
    const char* v = r->value;
    r->flags |= ZPROPS_BOOL_PARSED;
    if (strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0 || strcasecmp(v, "y") == 0 || strcmp(v, "1") == 0) {
      r->flags |= ZPROPS_BOOL_VALID | ZPROPS_BOOL_TRUE;
    } else if (strcasecmp(v, "false") == 0 || strcasecmp(v, "no") == 0 || strcasecmp(v, "n") == 0 ||
               strcmp(v, "0") == 0) {
      r->flags |= ZPROPS_BOOL_VALID;
    }
  }
  if (!(r->flags & ZPROPS_BOOL_VALID)) return def;
  return (r->flags & ZPROPS_BOOL_TRUE) != 0;
}
