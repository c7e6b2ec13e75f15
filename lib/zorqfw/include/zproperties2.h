/* The ZFW property object: a configuration file of "key = value" lines (such
 * as "/etc/pelquin/pelquin.conf") held in memory, with typed queries, value
 * lists ("file:" lists through the trust checks), changes, saving, and the
 * read-only join variables of the agent's settings store. Every routine is
 * reached through the object's own slots and takes the object first; status
 * codes are negated errno values (enum ZFWStatus). Texts and lists handed
 * out belong to the object until reload, cleanup or destroyProps. */
#ifndef LIB_ZORQFW_INCLUDE_ZPROPERTIES2_H_
#define LIB_ZORQFW_INCLUDE_ZPROPERTIES2_H_

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum ZFWStatus {
  ZFW_OK = 0,
  ZFW_EPERM = -1,     /* permission denied */
  ZFW_ENOENT = -2,    /* not found */
  ZFW_EIO = -5,       /* input/output or unknown error */
  ZFW_ENOMEM = -12,   /* out of memory */
  ZFW_EINVAL = -22,   /* invalid argument: null or invalid object, missing name */
  ZFW_ESECURITY = -125 /* refused for security: an untrusted file */
};

/* The file saveProperty writes when given no path. */
#define ZFW_DEFAULT_CONFIG_FILE "/etc/pelquin/pelquin.conf"
/* The validity tag of a live object. */
#define ZFW_PROPERTIES_TAG 0x39a7b842u

typedef struct ZFWValueItem ZFWValueItem;
typedef struct ZFWValueList ZFWValueList;
typedef struct ZFWProperties ZFWProperties;

/* One item of a value list: count texts (a text may be null). */
struct ZFWValueItem {
  /* The index-th text; null for an index out of range. */
  const char* (*itemListGet)(const ZFWValueItem* item, int index);
  ZFWValueItem* next;
  int count;
  char* texts[];
};

struct ZFWValueList {
  ZFWValueItem* (*valueListFirst)(ZFWValueList* list);
  /* The item after item, or the first item for a null item. */
  ZFWValueItem* (*valueListNext)(ZFWValueList* list, ZFWValueItem* item);
  ZFWValueItem* (*valueListLast)(ZFWValueList* list);
  int (*valueListSize)(ZFWValueList* list);
  ZFWValueItem* first;
  ZFWValueItem* last;
  ZFWValueItem* head; /* the item chain; the same item as first */
  pthread_mutex_t mutex; /* guards adding, counting and comparing */
};

/* Appends one item holding copies of count texts (const char*) to list,
 * creating the list when given null. Returns the list; null only when a new
 * list cannot be made (an item that cannot be allocated is not appended). */
ZFWValueList* valueListAdd(ZFWValueList* list, int count, ...);
/* Frees every item, every text and the list. */
void valueListFree(ZFWValueList* list);

struct ZFWProperties {
  int (*saveProperty)(ZFWProperties* p, const char* path);
  const char* (*valueListToString)(ZFWProperties* p, ZFWValueList* list, int escapeDollars, int* status);
  int (*setValueList)(ZFWProperties* p, const char* name, ZFWValueList* list, int escapeDollars);
  int (*reload)(ZFWProperties* p, const char* path, int* status);
  int (*setProperty)(ZFWProperties* p, const char* name, const char* value);
  int (*deleteProperty)(ZFWProperties* p, const char* name, int* status);
  int (*delPropertySet)(ZFWProperties* p, const char* prefix, int* status);
  int64_t (*getTime)(ZFWProperties* p, const char* name, char defaultUnit, int defaultCount, int* status);
  int (*expandEnvVariables)(ZFWProperties* p, char** text);
  int (*unExpandEnvVariables)(ZFWProperties* p, char** text);
  ZFWValueList* (*getPropertyList)(ZFWProperties* p, const char* prefix, int* status);
  int (*isLoaded)(ZFWProperties* p);
  int (*size)(ZFWProperties* p);
  int (*cleanup)(ZFWProperties* p, const void* value);
  const char* (*getProperty)(ZFWProperties* p, const char* name, int* status);
  const char* (*getPropertyWithDefault)(ZFWProperties* p, const char* name, const char* defaultValue,
                                        int* status);
  int (*getInt)(ZFWProperties* p, const char* name, int defaultValue, int* status);
  unsigned (*getUInt)(ZFWProperties* p, const char* name, unsigned defaultValue, int* status);
  int (*getBool)(ZFWProperties* p, const char* name, int defaultValue, int* status);
  int (*isStringInPropertyList)(ZFWProperties* p, const char* name, const char* wanted,
                                const char* defaultList, int* status);
  ZFWValueList* (*getValueList)(ZFWProperties* p, const char* name, const char* defaultValue, int* status);

  uint32_t tag;       /* ZFW_PROPERTIES_TAG while the object lives */
  int loaded;         /* 1 after a load from a stream ran to its end */
  int expansionMode;  /* non-zero expands "$" references; 0 keeps them marked */
  int reserved;       /* the constructor's second int, kept unused */
  struct ZFWPropertyRecord* records; /* newest first; guarded by recordLock */
  struct ZFWFreeListEntry* freeList; /* newest first; guarded by freeListLock */
  pthread_mutex_t recordLock;        /* taken before freeListLock */
  pthread_mutex_t freeListLock;
  int debugDescriptor; /* the debug log, -1 when off */
  int debugLevel;

  int (*loadFromStream)(ZFWProperties* p, FILE* stream, int expansionMode);
  int (*loadFromFile)(ZFWProperties* p, const char* path, int expansionMode);
  int (*setPropertyInternal)(ZFWProperties* p, const char* name, const char* internalValue);
  void (*dump)(ZFWProperties* p, FILE* stream);
};

/* A new, empty object in *handle: 0, -5 for a null handle pointer, -12 when
 * memory is short. */
int newProps(ZFWProperties** handle, int expansionMode, int reserved);
/* newProps, then loadFromFile(path): -5 for a null handle pointer, -2 for a
 * null or empty path, else the load's status; after a failed load the
 * object is still in *handle and must be destroyed. */
int newPropsFromFile(ZFWProperties** handle, const char* path, int expansionMode, int reserved);
/* newProps, then loadFromStream(stream); -5 for a null pointer. */
int newPropsFromStream(ZFWProperties** handle, FILE* stream, int expansionMode, int reserved);
/* Frees the object with every record and every value handed out: 0, or -22
 * for an invalid object. */
int destroyProps(ZFWProperties* p);

/* The value list of a property (see the getValueList slot), as a plain
 * function. */
ZFWValueList* getValueList(ZFWProperties* p, const char* name, const char* defaultValue, int* status);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ZORQFW_INCLUDE_ZPROPERTIES2_H_ */
