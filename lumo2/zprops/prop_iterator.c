/* Walking the names of a property store. */
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/zprops.h"

PropIterator* PropertyIterator(ZPropertiesHandle handle, const char* prefix, unsigned* status) {
  if (status != NULL) *status = 0;
  if (handle == NULL) return NULL;
  PropIterator* it = (PropIterator*)calloc(1, sizeof(PropIterator));
  if (it == NULL) {
    if (status != NULL) *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  it->next = handle->first;
  it->prefix = prefix;
  it->prefixLength = prefix == NULL ? 0 : strlen(prefix);
  return it;
}

const char* PropertyNext(PropIterator* iterator) {
  if (iterator == NULL) return NULL;
  while (iterator->next != NULL) {
    const ZPropsRecord* r = iterator->next;
    iterator->next = r->next;
    if (iterator->prefixLength == 0 || strncmp(r->name, iterator->prefix, iterator->prefixLength) == 0)
      return r->name;
  }
  return NULL;
}

void FreePropertyIterator(PropIterator* iterator) { free(iterator); }
