/* The cleanup registry. */
#include "lib/client_common/include/cleanup.h"

#include <stdlib.h>

CleanupHandle InitCleanup(void) { return (CleanupHandle)calloc(1, sizeof(CleanupData)); }

void AddCleanup(CleanupHandle list, CleanupFunction function, void* argument) {
  if (list == NULL) return;
  CleanupData* last = list;
  while (last->next != NULL) last = last->next;
  if (last->count == CLEANUP_BLOCK_ENTRIES) {
    CleanupData* fresh = (CleanupData*)calloc(1, sizeof(CleanupData));
    if (fresh == NULL) return;
    last->next = fresh;
    last = fresh;
  }
  last->entries[last->count].function = function;
  last->entries[last->count].argument = argument;
  ++last->count;
}

void DoCleanup(CleanupHandle list) {
  if (list == NULL) return;
  DoCleanup(list->next);
  for (int i = list->count - 1; i >= 0; --i) {
    if (list->entries[i].function != NULL) list->entries[i].function(list->entries[i].argument);
  }
  free(list);
}

void DontCleanup(CleanupHandle list) {
  while (list != NULL) {
    CleanupData* next = list->next;
    free(list);
    list = next;
  }
}

void* Int2Ptr(int value) { return (void*)(intptr_t)value; }
int Ptr2Int(const void* pointer) { return (int)(intptr_t)pointer; }
