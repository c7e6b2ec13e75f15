/* ZProps: the plain-function reader of the agent's configuration file
 * format. Loading splits the file into keys and raw values; a value is worked
 * out on first use ($ references, escapes, include files) and typed answers
 * are cached in the record. No locks; nothing is written back. */
#ifndef LUMO2_INCLUDE_ZPROPS_H_
#define LUMO2_INCLUDE_ZPROPS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes; texts from ZPropsErr2Str. */
enum {
  ZPROPS_SUCCESS = 0,
  ZPROPS_OUT_OF_MEMORY = 300,
  ZPROPS_NOT_ABSOLUTE = 301,
  ZPROPS_NO_PERMISSION = 302,
  ZPROPS_NO_FILE = 303,
  ZPROPS_SYSTEM_ERROR = 304,
  ZPROPS_NOT_TRUSTED = 305
};

/* Record flags. */
enum {
  ZPROPS_WORKING = 0x01,
  ZPROPS_NUM_PARSED = 0x02,
  ZPROPS_NUM_VALID = 0x04,
  ZPROPS_BOOL_PARSED = 0x08,
  ZPROPS_BOOL_VALID = 0x10,
  ZPROPS_INCLUDE_DONE = 0x20,
  ZPROPS_BOOL_TRUE = 0x40
};

typedef struct ZPropsRecord {
  struct ZPropsRecord* next;
  char* name;
  char* raw;
  char* value;
  char* includePath;
  unsigned includeStatus;
  uint8_t flags;
  int64_t number;
} ZPropsRecord;

#define ZPROPS_JOIN_PARAMS 4

typedef struct PropertiesData {
  ZPropsRecord* first;
  char* join[ZPROPS_JOIN_PARAMS];
  uint8_t joinRead[ZPROPS_JOIN_PARAMS];
} PropertiesData;
typedef PropertiesData* ZPropertiesHandle;

/* A file mapped read-only (an empty file has no mapping). */
typedef struct PropFile {
  const unsigned char* start;
  const unsigned char* pos;
  const unsigned char* end;
  size_t mapped;
} PropFile;

typedef struct PropIterator {
  const ZPropsRecord* next;
  size_t prefixLength;
  const char* prefix;
} PropIterator;

const char* ZPropsErr2Str(unsigned code);

/* Loads path through the trust checks; prefixes (null-ended, sorted, or
 * null for every key) select the keys kept. An empty file gives an empty store. */
ZPropertiesHandle LoadProperties(const char* path, const char* const* prefixes, unsigned* status);
ZPropertiesHandle LoadPropertiesWithoutSecurity(const char* path, const char* const* prefixes, unsigned* status);
ZPropertiesHandle LoadPropertiesInternal(const char* path, const char* const* prefixes, unsigned* status, int secure);
void FreeProperties(ZPropertiesHandle handle);

PropFile* OpenPropFile(const char* path, unsigned* status, int secure);
PropFile* pmfopen(const char* path, unsigned* status, int secure);
void pmfclose(PropFile* file);
int pmfgetc(PropFile* file);
void pmfungetc(PropFile* file);

/* The worked-out value (owned by the store), or def. */
const char* GetProperty(ZPropertiesHandle handle, const char* key, const char* def, unsigned* status);
int GetPropertyBool(ZPropertiesHandle handle, const char* key, int def, unsigned* status);
int GetPropertyInt(ZPropertiesHandle handle, const char* key, int def, unsigned* status);
/* Seconds per unit letter (s m h d w M y), 0 for others. */
int64_t TimePropertyFactor(int unit);
/* Seconds, computed in 64 bits and capped to the int range. */
int GetPropertyTime(ZPropertiesHandle handle, const char* key, int defUnit, int defCount, unsigned* status);
ZPropsRecord* SetProperty(ZPropertiesHandle handle, const char* key, const char* value, unsigned* status);
ZPropsRecord* MatchKey(ZPropertiesHandle handle, const char* key);
/* Null-terminated array of owned texts (caller frees each and the array). */
char** GetValueList(ZPropertiesHandle handle, const char* key, int* count, unsigned* status);
int IsStringInPropertyList(ZPropertiesHandle handle, const char* key, const char* wanted, const char* defList,
                           int pattern, unsigned* status);
int IsStringInList(const char* list, const char* wanted, int pattern);
int IsIntegerInPropertyList(ZPropertiesHandle handle, const char* key, int number, const char* defList,
                            unsigned* status);
PropIterator* PropertyIterator(ZPropertiesHandle handle, const char* prefix, unsigned* status);
const char* PropertyNext(PropIterator* iterator);
void FreePropertyIterator(PropIterator* iterator);

unsigned ProcessRawValue(ZPropsRecord* record, ZPropertiesHandle handle, unsigned* status);
char* ProcessRawValue1(const char* raw, ZPropertiesHandle handle, unsigned* status);
unsigned ProcessIncludeFile(ZPropsRecord* record, ZPropertiesHandle handle, unsigned* status);
int IsIncludeFile(const char* text);
const char* GetJoinParam(const char* name, ZPropertiesHandle handle, unsigned* status);
char* GetVOru(const char* suffix, unsigned* status);
char* GetVOruZone(const char* suffix, unsigned* status);
ZPropsRecord* NewProperty(ZPropertiesHandle handle, const char* key, const char* raw, unsigned* status);
/* Reads a raw value up to the end of its line into a new text. */
char* ReadInValue(PropFile* file, unsigned* status);
int IsLineEnd(int c);
int IsWhitespace(int c);
int ProcessEscape(int c);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_ZPROPS_H_ */
