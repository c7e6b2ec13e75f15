/* Releasing a property store. */
#include <stdlib.h>

#include "lumo2/include/zprops.h"

void FreeProperties(ZPropertiesHandle handle) {
  if (handle == NULL) return;
  ZPropsRecord* r = handle->first;
  while (r != NULL) {
    ZPropsRecord* next = r->next;
    free(r->name);
    free(r->raw);
    free(r->value);
    free(r->includePath);
    free(r);
    r = next;
  }
  for (int i = 0; i < ZPROPS_JOIN_PARAMS; ++i) free(handle->join[i]);
  free(handle);
}
