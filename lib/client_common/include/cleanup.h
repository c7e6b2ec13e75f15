/* Cleanup registry of the local RPC client: release functions run in the
 * reverse order of registration. */
#ifndef LIB_CLIENT_COMMON_INCLUDE_CLEANUP_H_
#define LIB_CLIENT_COMMON_INCLUDE_CLEANUP_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CleanupFunction)(void* argument);

#define CLEANUP_BLOCK_ENTRIES 50

typedef struct CleanupEntry {
  CleanupFunction function;
  void* argument;
} CleanupEntry;

typedef struct CleanupData {
  struct CleanupData* next;
  int count;
  CleanupEntry entries[CLEANUP_BLOCK_ENTRIES];
} CleanupData;
typedef CleanupData* CleanupHandle;

/* An empty list, or null without memory. */
CleanupHandle InitCleanup(void);
/* Appends an entry; a full last block gets a new one (dropped without memory). */
void AddCleanup(CleanupHandle list, CleanupFunction function, void* argument);
/* Runs every entry, newest first, and frees the list. */
void DoCleanup(CleanupHandle list);
/* Frees the list without running anything. */
void DontCleanup(CleanupHandle list);

void* Int2Ptr(int value);
int Ptr2Int(const void* pointer);

#ifdef __cplusplus
}
#endif

#endif /* LIB_CLIENT_COMMON_INCLUDE_CLEANUP_H_ */
