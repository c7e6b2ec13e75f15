/* ZFW property object. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "lib/zorqfw/include/zproperties2.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "juvo/util/include/secure_open.h"
#include "lib/zorqfw/include/misc.h"

/* Loads "name = value" configuration text into a linked list of records, answers typed lookups on
   it, and writes changes back over the old file. A line is joined with its continuations, split
   into key and raw value, put through "$" handling and stored as a record with an internal and a
   decoded text. Lookups hand out heap copies kept on a free list, so returned pointers last until
   cleanup, a reload from file or destruction. One lock guards the records and another the free
   list; where both are held, the record lock is taken first. newProps or its two variants create
   the object and destroyProps ends it. */
enum {
  LINE_SIZE = 1024, /* lines are read and written up to 1023 characters */
  KIND_VARIABLE = 0,
  KIND_PROPERTY = 1,
  FREE_TEXT = 0,
  FREE_LIST = 1,
  FREE_NO_ITEMS = 2, /* a list file that opened and held no item: no value */
  RECORD_WRITTEN = 1
};

/* Debug log levels. */
enum { DBG_NONE, DBG_ERROR, DBG_WARNING, DBG_INFO, DBG_DEBUG, DBG_TRACE, DBG_LOCK };

/* Indexed by debug level, so the order must follow the level enum. Padding to seven characters
   keeps the log columns aligned. */
static const char* const DEBUG_LEVEL_NAMES[] = {"NONE   ", "ERROR  ", "WARNING", "INFO   ",
                                                "DEBUG  ", "TRACE  ", "LOCK   "};
/* Stored for a settings-store variable whose file gives no value, and written on saving for an
   added property that has no internal value. */
static const char* const UNKNOWN_VALUE = "<unknown>";
static const char* const DEBUG_LOG_FORMAT = "/var/pelquin/zproperties.log.%d";
/* A path prefix rather than a directory: the suffix "host" gives "/var/morvex/voru.host". */
static const char* const VORU_DIR = "/var/morvex/voru.";

/* One name with two texts. The scalar getters read value, while getValueList splits internalValue,
   where quotes and escapes still protect delimiters. Kind is part of the identity, so a variable
   and a property may share a name. */
typedef struct ZFWPropertyRecord {
  int kind; /* KIND_VARIABLE ("VORU") or KIND_PROPERTY ("PROPERTIES") */
  /* Keeps the spelling of the first store. Lookups ignore case, so storing "Abc" over "abc"
     replaces the texts and leaves the name as it was. */
  char* name;
  char* internalValue; /* as written, after "$" handling; null for none */
  char* value;         /* escapes decoded, enclosing quotes removed; null for none */
  int flags;           /* RECORD_WRITTEN while saving */
  struct ZFWPropertyRecord* previous;
  struct ZFWPropertyRecord* next;
} ZFWPropertyRecord;

/* Owns one value handed out to a caller. Texts and the lists of getPropertyList have no name; the
   lists of getValueList carry the property name, by which keptList finds them again. */
typedef struct ZFWFreeListEntry {
  int kind;   /* FREE_TEXT, FREE_LIST or FREE_NO_ITEMS */
  char* name; /* owned, or null */
  void* value;
  struct ZFWFreeListEntry* next;
} ZFWFreeListEntry;

/* Marks the end of the message parts of debugLog (a part may be null). */
static const char END_OF_PARTS[] = "";
/* Each part must be a const char*, since debugLog reads them as such from the variable arguments;
   a number has to be turned into text first. */
#define DBG(p, level, ...) debugLog((p), (level), __func__, __LINE__, __VA_ARGS__, END_OF_PARTS)
/* The same for a helper, under the name of the routine it works for. */
#define DBG_AS(p, level, routine, ...) debugLog((p), (level), (routine), __LINE__, __VA_ARGS__, END_OF_PARTS)

/* Tests the tag as well as the pointer. The public routines call this before taking a lock,
   because the lock helpers use p without a check. */
static int isValid(const ZFWProperties* p) { return p && p->tag == ZFW_PROPERTIES_TAG; }

/* Lets callers pass a null status when they do not want the code. */
static void setStatus(int* status, int code) {
  if (status) *status = code;
}

/* Loops because write may take only part of the text. An error or a zero result drops the rest
   silently, so logging cannot fail the operation being logged. */
static void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

/* One debug line: level, routine, line (hexadecimal), then the parts. */
static void debugLog(ZFWProperties* p, int level, const char* routine, int line, ...) {
  char hex[16];
  va_list parts;
  const char* part;
  /* The DBG_LOCK test keeps the index into DEBUG_LEVEL_NAMES in range. With the default debug
     level 0, errors (level 1) and everything above are dropped here. */
  if (!isValid(p) || level > DBG_LOCK || level > p->debugLevel || p->debugDescriptor < 0) return;
  ZFWHex2Str(line, hex, sizeof(hex));
  writeAll(p->debugDescriptor, DEBUG_LEVEL_NAMES[level], strlen(DEBUG_LEVEL_NAMES[level]));
  writeAll(p->debugDescriptor, " : ", 3);
  writeAll(p->debugDescriptor, routine, strlen(routine));
  writeAll(p->debugDescriptor, " (", 2);
  writeAll(p->debugDescriptor, hex, strlen(hex));
  writeAll(p->debugDescriptor, ") : ", 4);
  va_start(parts, line);
  /* The end is recognised by address, not by content, so an empty or null part in the middle
     prints as "null" and does not cut the message short. */
  while ((part = va_arg(parts, const char*)) != END_OF_PARTS) {
    if (!part || !*part) part = "null";
    writeAll(p->debugDescriptor, part, strlen(part));
  }
  va_end(parts);
}

/* The log line is written after the lock is gained, and the matching one before it is released, so
   lock messages of different threads appear in the order the lock changed hands. */
static void lockRecords(ZFWProperties* p) {
  pthread_mutex_lock(&p->recordLock);
  DBG(p, DBG_LOCK, "Take the lock\n");
}

static void unlockRecords(ZFWProperties* p) {
  DBG(p, DBG_LOCK, "Release the lock\n");
  pthread_mutex_unlock(&p->recordLock);
}

/* This mutex is not recursive: a routine holding it must not call addFreeList, keptList or
   keepNoItems, which take it themselves. */
static void lockFreeList(ZFWProperties* p) {
  pthread_mutex_lock(&p->freeListLock);
  DBG(p, DBG_LOCK, "Take the freelist lock\n");
}

static void unlockFreeList(ZFWProperties* p) {
  DBG(p, DBG_LOCK, "Release the freelist lock\n");
  pthread_mutex_unlock(&p->freeListLock);
}

/* Keeps null apart from an empty text. Callers tell a failed copy by a null result for a non-null
   source. */
static char* dupOrNull(const char* text) { return text ? strdup(text) : NULL; }

static int isNameChar(int c) { return SafeIsAlnum(c) || c == '_'; }

/* ---- value lists ---- */

static const char* itemListGet(const ZFWValueItem* item, int index) {
  if (!item || index < 0 || index >= item->count) return NULL;
  return item->texts[index];
}

static ZFWValueItem* valueListFirst(ZFWValueList* list) { return list ? list->first : NULL; }

/* A null item means "start", so a loop can begin with null. The null returned after the last item
   must end the loop, since passing it back would start over. */
static ZFWValueItem* valueListNext(ZFWValueList* list, ZFWValueItem* item) {
  if (!list) return NULL;
  return item ? item->next : list->first;
}

static ZFWValueItem* valueListLast(ZFWValueList* list) { return list ? list->last : NULL; }

static int valueListSize(ZFWValueList* list) {
  int n = 0;
  if (!list) return 0;
  pthread_mutex_lock(&list->mutex);
  for (ZFWValueItem* item = list->head; item; item = item->next) ++n;
  pthread_mutex_unlock(&list->mutex);
  return n;
}

/* Also works on a half-built item: calloc left the texts not yet copied null, and free accepts
   null. */
static void freeItem(ZFWValueItem* item) {
  for (int i = 0; i < item->count; ++i) free(item->texts[i]);
  free(item);
}

/* Appends an item of count texts taken from texts; 0, or -12. */
static int appendItem(ZFWValueList* list, int count, const char* const* texts) {
  /* The item and its text pointers share one block, so a single free releases both. Zeroed memory
     leaves a null input text as a null entry. */
  ZFWValueItem* item = (ZFWValueItem*)calloc(1, sizeof(ZFWValueItem) + (size_t)count * sizeof(char*));
  if (!item) return ZFW_ENOMEM;
  item->itemListGet = itemListGet;
  item->count = count;
  for (int i = 0; i < count; ++i) {
    if (texts[i] && !(item->texts[i] = strdup(texts[i]))) {
      freeItem(item);
      return ZFW_ENOMEM;
    }
  }
  /* The item is complete before the list is touched, so a failed copy leaves the list unchanged
     and the mutex is held just for the linking. */
  pthread_mutex_lock(&list->mutex);
  if (list->last)
    list->last->next = item;
  else
    list->first = list->head = item;
  list->last = item;
  pthread_mutex_unlock(&list->mutex);
  return ZFW_OK;
}

static ZFWValueList* newValueList(void) {
  ZFWValueList* list = (ZFWValueList*)calloc(1, sizeof(ZFWValueList));
  if (!list) return NULL;
  list->valueListFirst = valueListFirst;
  list->valueListNext = valueListNext;
  list->valueListLast = valueListLast;
  list->valueListSize = valueListSize;
  pthread_mutex_init(&list->mutex, NULL);
  return list;
}

/* Takes count arguments of type const char* and creates the list when it is null. The list comes
   back unchanged when count is outside 0 to 16, and also when memory runs out for the item, so the
   result does not show whether the item was added. */
ZFWValueList* valueListAdd(ZFWValueList* list, int count, ...) {
  const char* texts[16];
  va_list args;
  if (count < 0 || count > (int)(sizeof(texts) / sizeof(texts[0]))) return list;
  if (!list && !(list = newValueList())) return NULL;
  va_start(args, count);
  for (int i = 0; i < count; ++i) texts[i] = va_arg(args, const char*);
  va_end(args);
  appendItem(list, count, texts);
  return list;
}

/* For lists that the caller owns. A list returned by getValueList or getPropertyList normally
   belongs to the free list and has to go through cleanup; freeing it here would leave an entry
   whose value is freed a second time later. No other thread may still be using the list, as its
   mutex is destroyed. */
void valueListFree(ZFWValueList* list) {
  ZFWValueItem* item;
  if (!list) return;
  item = list->head;
  while (item) {
    ZFWValueItem* next = item->next;
    freeItem(item);
    item = next;
  }
  pthread_mutex_destroy(&list->mutex);
  free(list);
}

/* Two nulls are equal, but null differs from an empty text. That keeps a key without any value
   distinct from a key with an empty one. */
static int sameText(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

static int sameLists(ZFWValueList* a, ZFWValueList* b) {
  int same = 1;
  ZFWValueItem* x;
  ZFWValueItem* y;
  /* Returning early also avoids locking the same non-recursive mutex twice. */
  if (a == b) return 1;
  pthread_mutex_lock(&a->mutex);
  pthread_mutex_lock(&b->mutex);
  for (x = a->head, y = b->head; x && y && same; x = x->next, y = y->next) {
    if (x->count != y->count) same = 0;
    for (int i = 0; same && i < x->count; ++i) same = sameText(x->texts[i], y->texts[i]);
  }
  /* An item left over on either side means the lists differ in length. */
  if (x || y) same = 0;
  pthread_mutex_unlock(&b->mutex);
  pthread_mutex_unlock(&a->mutex);
  return same;
}

/* ---- free list ---- */

static void freeValue(int kind, void* value) {
  if (kind == FREE_LIST)
    valueListFree((ZFWValueList*)value);
  else if (kind == FREE_TEXT)
    free(value);
}

/* Frees the whole chain from entry on. To free a single entry, clear its next pointer first, as
   cleanup does. */
static void freeEntries(ZFWFreeListEntry* entry) {
  while (entry) {
    ZFWFreeListEntry* next = entry->next;
    freeValue(entry->kind, entry->value);
    free(entry->name);
    free(entry);
    entry = next;
  }
}

/* Hands value out through the free list: an equal value kept earlier under
 * the same kind and name replaces it (value is then freed). */
static void* addFreeList(ZFWProperties* p, int kind, const char* name, void* value, int* status) {
  ZFWFreeListEntry* entry;
  if (!value) return NULL;
  lockFreeList(p);
  /* Equal texts share one pointer, because texts are kept without a name. If two properties both
     hold "true", both lookups return the same address, and a single cleanup of it releases it for
     both callers. */
  for (entry = p->freeList; entry; entry = entry->next) {
    if (entry->kind != kind || !sameText(entry->name, name)) continue;
    if (kind == FREE_TEXT ? strcmp((const char*)entry->value, (const char*)value) == 0
                          : sameLists((ZFWValueList*)entry->value, (ZFWValueList*)value)) {
      DBG(p, DBG_TRACE, name, " has cached value. Use it.\n");
      /* The fresh value goes and the kept one is returned, so a caller must use the result and
         forget the pointer it passed in. */
      freeValue(kind, value);
      value = entry->value;
      unlockFreeList(p);
      return value;
    }
  }
  entry = (ZFWFreeListEntry*)calloc(1, sizeof(*entry));
  /* An entry without its name could not be found again by keptList, so a failed name copy gives up
     the entry as well. */
  if (entry && name && !(entry->name = strdup(name))) {
    free(entry);
    entry = NULL;
  }
  if (!entry) {
    DBG(p, DBG_ERROR, "Cannot allocate memory when adding freelist. Memory leak will be expected.\n");
    setStatus(status, ZFW_ENOMEM);
  } else {
    entry->kind = kind;
    entry->value = value;
    entry->next = p->freeList;
    p->freeList = entry;
  }
  /* Without an entry the value is still returned, with status -12; it is then unknown to the free
     list, so cleanup will not find it. */
  unlockFreeList(p);
  return value;
}

/* 1 when a list was built for name since the load (without regard to
 * case), with that list in *list: null when its file held no item. Like a
 * list, the outcome of a list file is kept until the object is reloaded, so
 * that a lookup asking for the same list again neither reopens nor
 * trust-checks the file. */
static int keptList(ZFWProperties* p, const char* name, ZFWValueList** list) {
  int found = 0;
  lockFreeList(p);
  for (ZFWFreeListEntry* e = p->freeList; e && !found; e = e->next) {
    /* Unnamed lists come from getPropertyList and belong to no single property, so they are passed
       over. The name comparison ignores case like the record lookup does. */
    if ((e->kind != FREE_LIST && e->kind != FREE_NO_ITEMS) || !e->name || strcasecmp(e->name, name) != 0) continue;
    *list = (ZFWValueList*)e->value;
    found = 1;
  }
  unlockFreeList(p);
  return found;
}

/* Keeps under name that its list file opened and held no item. Without
 * memory nothing is kept and the file is read again next time. */
static void keepNoItems(ZFWProperties* p, const char* name) {
  /* Uses a separate kind with a null value: addFreeList ignores null values, so an empty outcome
     could not be recorded through it. */
  ZFWFreeListEntry* entry = (ZFWFreeListEntry*)calloc(1, sizeof(*entry));
  if (!entry || !(entry->name = strdup(name))) {
    free(entry);
    return;
  }
  entry->kind = FREE_NO_ITEMS;
  lockFreeList(p);
  entry->next = p->freeList;
  p->freeList = entry;
  unlockFreeList(p);
}

/* ---- records ---- */

static void freeRecord(ZFWPropertyRecord* r) {
  free(r->name);
  free(r->internalValue);
  free(r->value);
  free(r);
}

/* The caller holds the record lock. Every pointer handed out through the free list becomes invalid
   here, together with the records. */
static void freeAll(ZFWProperties* p) {
  ZFWPropertyRecord* r = p->records;
  while (r) {
    ZFWPropertyRecord* next = r->next;
    freeRecord(r);
    r = next;
  }
  p->records = NULL;
  lockFreeList(p);
  freeEntries(p->freeList);
  p->freeList = NULL;
  unlockFreeList(p);
}

/* The caller must hold the record lock, and the result is valid just while it stays held. Names
   compare without regard to case. */
static ZFWPropertyRecord* findKind(ZFWProperties* p, int kind, const char* name) {
  for (ZFWPropertyRecord* r = p->records; r; r = r->next)
    if (r->kind == kind && strcasecmp(r->name, name) == 0) return r;
  return NULL;
}

/* A property of that name, else a settings-store variable of that name. */
static ZFWPropertyRecord* findAny(ZFWProperties* p, const char* name) {
  ZFWPropertyRecord* r = findKind(p, KIND_PROPERTY, name);
  return r ? r : findKind(p, KIND_VARIABLE, name);
}

/* Only takes the record out of the list; the caller frees it. The record's own links stay as they
   were. */
static void unlinkRecord(ZFWProperties* p, ZFWPropertyRecord* r) {
  if (r->previous)
    r->previous->next = r->next;
  else
    p->records = r->next;
  if (r->next) r->next->previous = r->previous;
}

/* Stores a record (texts copied); replaces both texts of an existing record
 * of that kind and name. 0 or -12. */
static int storeRecord(ZFWProperties* p, int kind, const char* name, const char* internalValue, const char* value) {
  ZFWPropertyRecord* r = findKind(p, kind, name);
  /* Both copies are made before the record changes. A shortage of memory therefore leaves the old
     texts in place, and the arguments may even point at the texts being replaced. */
  char* internalCopy = dupOrNull(internalValue);
  char* valueCopy = dupOrNull(value);
  if ((internalValue && !internalCopy) || (value && !valueCopy)) {
    free(internalCopy);
    free(valueCopy);
    return ZFW_ENOMEM;
  }
  if (!r) {
    r = (ZFWPropertyRecord*)calloc(1, sizeof(*r));
    if (!r || !(r->name = strdup(name))) {
      free(r);
      free(internalCopy);
      free(valueCopy);
      return ZFW_ENOMEM;
    }
    r->kind = kind;
    /* New records go to the front, so walks over the list, and the lines added when saving, run
       from newest to oldest. */
    r->next = p->records;
    if (p->records) p->records->previous = r;
    p->records = r;
  }
  free(r->internalValue);
  free(r->value);
  r->internalValue = internalCopy;
  r->value = valueCopy;
  return ZFW_OK;
}

/* ---- "$" handling ---- */

/* A growing heap text. */
typedef struct {
  char* text;
  size_t length;
  size_t capacity;
  int failed;
} TextBuffer;

/* Appends n bytes and keeps the text terminated. After one failed allocation later calls do
   nothing, so callers append freely and test failed once at the end. s must not point into
   b->text, because realloc may move that block. */
static void put(TextBuffer* b, const char* s, size_t n) {
  if (b->failed) return;
  if (b->length + n + 1 > b->capacity) {
    /* Doubling keeps the number of reallocations low: a need of 11 bytes reserves 22. */
    size_t capacity = (b->length + n + 1) * 2;
    char* grown = (char*)realloc(b->text, capacity);
    if (!grown) {
      b->failed = 1;
      return;
    }
    b->text = grown;
    b->capacity = capacity;
  }
  memcpy(b->text + b->length, s, n);
  b->length += n;
  b->text[b->length] = '\0';
}

static void putChar(TextBuffer* b, char c) { put(b, &c, 1); }

/* Length of the reference name at text (after the "$"). */
static size_t referenceLength(const char* text) {
  size_t n = 0;
  /* A digit forms a one-character name: "$10" refers to "1" and is followed by a plain "0". */
  if (SafeIsDigit((unsigned char)text[0])) return 1;
  while (isNameChar((unsigned char)text[n])) ++n;
  return n;
}

/* The replacement of a reference in expanding mode, or null. */
static const char* lookupReference(ZFWProperties* p, const char* name) {
  /* The order is variable, environment, property. A variable without a file holds "<unknown>",
     which is not empty, so it still wins over the environment. */
  ZFWPropertyRecord* r = findKind(p, KIND_VARIABLE, name);
  const char* env;
  if (r && r->value && *r->value) return r->value;
  /* An environment variable that is set but empty counts as found: the reference becomes nothing
     and the property is not consulted. */
  if ((env = getenv(name)) != NULL) return env;
  r = findKind(p, KIND_PROPERTY, name);
  if (r && r->value && *r->value) return r->value;
  return NULL;
}

/* The mode's "$" handling of text as a new heap text (null when memory ran
 * out). Expanding mode replaces references; keeping mode marks them. */
static char* handleDollars(ZFWProperties* p, const char* text, int expanding) {
  TextBuffer b = {NULL, 0, 0, 0};
  int inDouble = 0;
  int inSingle = 0;
  /* Forces a first allocation, so that an empty input gives an empty heap text and null is left to
     mean failure. */
  put(&b, "", 0);
  for (size_t i = 0; text[i]; ++i) {
    char c = text[i];
    int escaped = ZFWIsEscaped(text, (int)i);
    /* Quotes count only when unescaped and outside the other kind, so the apostrophe in "it's"
       does not open a single-quoted part. */
    if (c == '"' && !inSingle && !escaped) inDouble = !inDouble;
    if (c == '\'' && !inDouble && !escaped) inSingle = !inSingle;
    if (c != '$') {
      putChar(&b, c);
      continue;
    }
    if (expanding) {
      size_t n;
      /* A protected dollar is copied as it is. The backslash before an escaped one was already
         copied in an earlier round. */
      if (inSingle || escaped) {
        putChar(&b, c);
        continue;
      }
      n = referenceLength(text + i + 1);
      if (n > 0) {
        char name[LINE_SIZE];
        const char* replacement;
        size_t length;
        if (n >= sizeof(name)) n = sizeof(name) - 1;
        memcpy(name, text + i + 1, n);
        name[n] = '\0';
        replacement = lookupReference(p, name);
        if (replacement) {
          length = strlen(replacement);
          /* Enclosing quotes of the replacement are dropped so that it fits into the surrounding
             text: a value "a b" in quotes inserted into x$V.y gives xa b.y. The length test keeps
             a lone quote character from matching itself. */
          if (length >= 2 && (replacement[0] == '"' || replacement[0] == '\'') &&
              replacement[length - 1] == replacement[0])
            put(&b, replacement + 1, length - 2);
          else
            put(&b, replacement, length);
        }
      }
      /* Skips the name in the source. Inserted text is not scanned again, so references inside a
         replacement stay unexpanded. A reference without a replacement, and a "$" with no name
         after it, leave nothing in the output. */
      i += n;
    } else if (inSingle) {
      /* Keeping mode doubles a single-quoted dollar: '$x' becomes '$$x', and removeMarks turns
         each pair back into one. */
      put(&b, "$$", 2);
    } else if (escaped) {
      /* The backslash is already in the output, so "\$" becomes "\$\$". removeMarks relies on
         exactly this shape. */
      put(&b, "$\\$", 3);
    } else {
      size_t n = referenceLength(text + i + 1);
      /* Encloses the name in dollars: "$HOME/bin" becomes "$HOME$/bin". The second dollar shows
         where the name ends. */
      putChar(&b, '$');
      put(&b, text + i + 1, n);
      putChar(&b, '$');
      i += n;
    }
  }
  if (b.failed) {
    free(b.text);
    return NULL;
  }
  return b.text;
}

/* Keeping-mode text without its marks, as a new heap text (null when memory
 * ran out). */
static char* removeMarks(const char* text) {
  TextBuffer b = {NULL, 0, 0, 0};
  int inDouble = 0;
  int inSingle = 0;
  put(&b, "", 0);
  for (size_t i = 0; text[i]; ++i) {
    char c = text[i];
    int escaped = ZFWIsEscaped(text, (int)i);
    if (c == '"' && !inSingle && !escaped) inDouble = !inDouble;
    if (c == '\'' && !inDouble && !escaped) inSingle = !inSingle;
    if (c != '$') {
      putChar(&b, c);
      continue;
    }
    if (inSingle) {
      putChar(&b, '$');
      /* Skips the second dollar of the pair that handleDollars wrote; a single dollar passes
         through unchanged. */
      if (text[i + 1] == '$') ++i;
    } else if (escaped) {
      /* "\$\$" marks one escaped dollar: drop the second pair. */
      putChar(&b, '$');
      if (text[i + 1] == '\\' && text[i + 2] == '$') i += 2;
    } else {
      /* The next dollar is the closing mark. Without one the text was not marked, and the dollar
         is kept as it stands. */
      const char* mark = strchr(text + i + 1, '$');
      if (!mark) {
        putChar(&b, '$');
        continue;
      }
      /* Copies the dollar and the name but not the closing mark, so "$HOME$/bin" gives "$HOME/bin"
         again. */
      put(&b, text + i, (size_t)(mark - (text + i)));
      i = (size_t)(mark - text);
      /* A name character right after the mark would look like part of the name once the mark is
         gone. For "$1$abc" the "a" is therefore written as an escape of four characters, which
         keeps the reference at "$1". */
      if (isNameChar((unsigned char)text[i + 1])) {
        char hex[5];
        ZFWEscapeToHex((unsigned char)text[i + 1], hex);
        put(&b, hex, 4);
        ++i;
      }
    }
  }
  if (b.failed) {
    free(b.text);
    return NULL;
  }
  return b.text;
}

/* Replaces a heap text by its handled form, which means expansion or marking according to the
   object's mode. On failure the caller's text is left untouched and still owned by the caller. */
static int expandEnvVariables(ZFWProperties* p, char** text) {
  char* handled;
  if (!isValid(p) || !text || !*text) return ZFW_EINVAL;
  lockRecords(p);
  handled = handleDollars(p, *text, p->expansionMode);
  unlockRecords(p);
  if (!handled) {
    DBG(p, DBG_ERROR, "Memory allocation failure. At following line in config file: ", *text);
    return ZFW_ENOMEM;
  }
  free(*text);
  *text = handled;
  return ZFW_OK;
}

static int unExpandEnvVariables(ZFWProperties* p, char** text) {
  char* plain;
  if (!isValid(p) || !text || !*text) return ZFW_EINVAL;
  /* Expanded text carries no marks. Removing them anyway would alter dollars that really belong to
     the value. */
  if (p->expansionMode) return ZFW_OK;
  plain = removeMarks(*text);
  if (!plain) return ZFW_ENOMEM;
  free(*text);
  *text = plain;
  return ZFW_OK;
}

/* ---- reading ---- */

/* Reads one line (continuations joined) into buffer, without its newline.
 * 1 when a line was read, 0 at the end, -5 on a read error. Comment lines
 * are kept when keepComments is set, else they read as empty. */
static int readLine(ZFWProperties* p, FILE* stream, char* buffer, int keepComments) {
  size_t length;
  if (!fgets(buffer, LINE_SIZE, stream)) {
    if (ferror(stream)) {
      DBG(p, DBG_ERROR, "Error to read line from file\n");
      return ZFW_EIO;
    }
    return 0;
  }
  length = strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') buffer[--length] = '\0';
  /* Checked before continuations are joined, so a comment that ends in a backslash does not
     swallow the next line. */
  if (buffer[0] == '#' || buffer[0] == '!') {
    if (!keepComments) buffer[0] = '\0';
    return 1;
  }
  /* The last test leaves room for at least one more character, because fgets given a size of 1
     would read nothing. */
  while (length > 0 && ZFWIsEscaped(buffer, (int)length) && length + 1 < LINE_SIZE) {
    /* The backslash becomes a space and the next line is read right behind it: "a = b\" followed
       by "c" reads as "a = b c". Leading blanks of the continuation are kept. */
    buffer[length - 1] = ' ';
    if (!fgets(buffer + length, (int)(LINE_SIZE - length), stream)) {
      if (ferror(stream)) {
        DBG(p, DBG_ERROR, "Error to read line from file\n");
        return ZFW_EIO;
      }
      /* A backslash on the last line of the stream is no error; what has been read is returned. */
      break;
    }
    length += strlen(buffer + length);
    if (buffer[length - 1] == '\n') buffer[--length] = '\0';
  }
  return 1;
}

static int isKeyEnd(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ':' || c == '=';
}

/* Splits a property line into a heap key and a heap raw value (normalised,
 * before "$" handling; null for a key alone). 1 for a property line, 0 for
 * none, -12 when memory ran out. */
static int parseLine(const char* line, char** key, char** value) {
  size_t start = 0;
  size_t end;
  const char* rest;
  *key = *value = NULL;
  if (line[0] == '\0' || line[0] == '#' || line[0] == '!') return 0;
  while (line[start] && SafeIsSpace((unsigned char)line[start])) ++start;
  if (line[start] == '\0') return 0;
  for (end = start; line[end]; ++end)
    if (isKeyEnd((unsigned char)line[end]) && !ZFWIsEscaped(line, (int)end)) break;
  if (!(*key = strndup(line + start, end - start))) return ZFW_ENOMEM;
  ZFWRemoveEscapes(*key);
  ZFWUnescapeValue(*key);
  if (**key == '\0') {
    free(*key);
    *key = NULL;
    return 0;
  }
  /* A key alone leaves the value null, while "name=" gives an empty value. The difference survives
     into the record, where a null value makes lookups use their default. */
  if (line[end] == '\0') return 1;
  rest = line + end + 1;
  /* Lets "name =value" work: the key ends at the blank, and the "=" right after it is skipped too. */
  if (line[end] != '=' && *rest == '=') ++rest;
  if (!(*value = strdup(rest))) {
    free(*key);
    *key = NULL;
    return ZFW_ENOMEM;
  }
  ZFWRemoveWhiteSpaces(*value);
  ZFWReplaceSpecials(*value);
  return 1;
}

/* The internal value and the value of a raw value, as heap texts. */
static int workOutValue(ZFWProperties* p, const char* raw, char** internalValue, char** value) {
  *internalValue = *value = NULL;
  if (!raw) return ZFW_OK;
  *internalValue = handleDollars(p, raw, p->expansionMode);
  /* The internal text is copied before decoding, so the record keeps both the form with quotes and
     escapes and the plain form. handleDollars may look up records, which is why the caller must
     hold the record lock. */
  if (*internalValue) *value = strdup(*internalValue);
  if (!*internalValue || !*value) {
    DBG(p, DBG_ERROR, "Memory allocation failure. At following line in config file: ", raw);
    free(*internalValue);
    *internalValue = NULL;
    return ZFW_ENOMEM;
  }
  ZFWRemoveEscapes(*value);
  ZFWUnescapeValue(*value);
  return ZFW_OK;
}

/* The value of a settings-store variable file, or null for "<unknown>". */
static char* readVoruFile(ZFWProperties* p, const char* suffix, int zone) {
  char path[256];
  struct stat st;
  char* text;
  ssize_t n;
  int fd;
  snprintf(path, sizeof(path), "%s%s", VORU_DIR, suffix);
  fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DBG_AS(p, DBG_ERROR, "loadFromStream", "Error to open voru file: ", path);
    return NULL;
  }
  if (fstat(fd, &st) != 0 || st.st_size < 0 || (uint64_t)st.st_size == UINT64_MAX) {
    DBG_AS(p, DBG_ERROR, "loadFromStream", "Unexpected size of file.\n");
    close(fd);
    return NULL;
  }
  if (st.st_size == 0 || !(text = (char*)calloc(1, (size_t)st.st_size + 1))) {
    close(fd);
    return NULL;
  }
  n = read(fd, text, (size_t)st.st_size);
  close(fd);
  if (n <= 0) {
    free(text);
    return NULL;
  }
  text[n] = '\0';
  /* The final newline goes first, as it is itself a control character and would make the check
     below reject the whole file. */
  if (text[n - 1] == '\n') text[--n] = '\0';
  for (ssize_t i = 0; i < n; ++i) {
    if (SafeIsCntrl((unsigned char)text[i])) {
      free(text);
      return NULL;
    }
  }
  ZFWTrimWhiteSpace(text);
  /* For the zone file, "CN=east,O=lab" yields "east": the shift drops the three characters "CN="
     and the comma ends the name. */
  if (zone && strstr(text, "CN=")) {
    char* comma;
    ZFWStringShift(text, 3);
    if ((comma = strchr(text, ',')) != NULL) *comma = '\0';
  }
  /* A file that leaves nothing after trimming counts as having no value. */
  if (text[0] == '\0' || SafeIsSpace((unsigned char)text[0])) {
    free(text);
    return NULL;
  }
  return text;
}

static int loadFromStream(ZFWProperties* p, FILE* stream, int expansionMode) {
  static const struct {
    const char* name;
    const char* suffix;
  } variables[] = {{"JOINNAME", "host"}, {"SITE", "site"}, {"DOMAIN", "domain"}, {"ZONE", "zonename"}};
  char line[LINE_SIZE];
  int rc = ZFW_OK;
  int got;
  if (!isValid(p) || !stream) return ZFW_EINVAL;
  lockRecords(p);
  /* Stored so that reload can use the same mode again. */
  p->expansionMode = expansionMode;
  p->loaded = 0;
  /* The variables come first so that references in the property lines below can already find them. */
  for (size_t i = 0; i < sizeof(variables) / sizeof(variables[0]); ++i) {
    /* Index 3 is ZONE, the one entry with the "CN=" form. Reordering the table means changing this
       number. */
    char* value = readVoruFile(p, variables[i].suffix, i == 3);
    storeRecord(p, KIND_VARIABLE, variables[i].name, NULL, value ? value : UNKNOWN_VALUE);
    free(value);
  }
  while ((got = readLine(p, stream, line, 0)) > 0) {
    char* key;
    char* raw;
    char* internalValue;
    char* value;
    int parsed = parseLine(line, &key, &raw);
    if (parsed < 0) {
      rc = parsed;
      break;
    }
    if (parsed == 0) continue;
    rc = workOutValue(p, raw, &internalValue, &value);
    /* A repeated key replaces the earlier record, so the last line wins. Since records are stored
       as lines are read, expanding a reference to a property set further down cannot see that new
       value. */
    if (rc == ZFW_OK) rc = storeRecord(p, KIND_PROPERTY, key, internalValue, value);
    free(key);
    free(raw);
    free(internalValue);
    free(value);
    /* Stops at the first failure; the records stored so far remain in the object. */
    if (rc != ZFW_OK) break;
  }
  if (got < 0) {
    DBG(p, DBG_ERROR, "Fail to read line from config file.\n");
    rc = got;
  }
  /* Set after a failure as well, so that the next loadFromFile clears the partly loaded records. */
  p->loaded = 1;
  unlockRecords(p);
  return rc;
}

static int loadFromFile(ZFWProperties* p, const char* path, int expansionMode) {
  FILE* stream;
  int result = 0;
  int rc;
  if (!isValid(p)) return ZFW_EIO;
  if (!path || !*path) return ZFW_ENOENT;
  DBG(p, DBG_TRACE, " Enter arg: ", path, "\n");
  lockRecords(p);
  /* Old records and handed-out values go before the file is opened, so after a failed reload the
     object holds no properties. An object that was not loaded yet keeps what setProperty stored. */
  if (p->loaded) freeAll(p);
  unlockRecords(p);
  stream = FOpenForReading(path, &result);
  if (!stream) {
    /* Results 2, 3, 5 and 6 mean that the file was refused for its owner, its write permission,
       being a symlink or having several hard links; listFromFile words the same codes as messages. */
    switch (result) {
      case 1:
        return ZFW_ENOENT;
      case 2:
      case 3:
      case 5:
      case 6:
        return ZFW_ESECURITY;
      case 4:
        return ZFW_EPERM;
      default:
        return ZFW_EIO;
    }
  }
  rc = loadFromStream(p, stream, expansionMode);
  fclose(stream);
  return rc;
}

/* ---- queries ---- */

static const char* getPropertyWithDefault(ZFWProperties* p, const char* name, const char* defaultValue, int* status) {
  ZFWPropertyRecord* r;
  char* copy = NULL;
  const char* source;
  if (!isValid(p) || !name) {
    setStatus(status, ZFW_EINVAL);
    return NULL;
  }
  DBG(p, DBG_TRACE, " Enter arg: ", name, " ", defaultValue, "\n");
  setStatus(status, ZFW_OK);
  lockRecords(p);
  r = findAny(p, name);
  source = (r && r->value) ? r->value : defaultValue;
  /* The caller gets a copy because the record may be changed or freed once the lock is released. */
  if (source && !(copy = strdup(source))) setStatus(status, ZFW_ENOMEM);
  unlockRecords(p);
  source = (const char*)addFreeList(p, FREE_TEXT, NULL, copy, status);
  DBG(p, DBG_TRACE, " Return: ", source, "\n");
  return source;
}

static const char* getProperty(ZFWProperties* p, const char* name, int* status) {
  return getPropertyWithDefault(p, name, NULL, status);
}

/* Copies the property's value into out; false when it is missing or empty
 * (or the object or name is invalid, status -22). */
static int withValue(ZFWProperties* p, const char* name, int* status, char* out, size_t size) {
  ZFWPropertyRecord* r;
  int found = 0;
  if (!isValid(p) || !name) {
    setStatus(status, ZFW_EINVAL);
    return 0;
  }
  setStatus(status, ZFW_OK);
  lockRecords(p);
  r = findAny(p, name);
  if (r && r->value && *r->value) {
    /* Copying under the lock lets the callers convert the number without holding it. A value
       longer than the buffer is cut, at 1023 characters for the callers here. */
    snprintf(out, size, "%s", r->value);
    found = 1;
  }
  unlockRecords(p);
  return found;
}

/* Reads base 10 and ignores what follows the digits: "12ab" gives 12. A value without digits gives
   0, not the default, which serves only missing or empty values. */
static int getInt(ZFWProperties* p, const char* name, int defaultValue, int* status) {
  char value[LINE_SIZE];
  if (!withValue(p, name, status, value, sizeof(value))) return defaultValue;
  return (int)strtol(value, NULL, 10);
}

static unsigned getUInt(ZFWProperties* p, const char* name, unsigned defaultValue, int* status) {
  char value[LINE_SIZE];
  if (!withValue(p, name, status, value, sizeof(value))) return defaultValue;
  /* Base 0 accepts prefixes, unlike getInt: "0x10" gives 16 and "010" gives 8. */
  return (unsigned)strtoul(value, NULL, 0);
}

/* The whole value must match one of the words, in any case. Other text, such as "on", gives the
   default with status 0. */
static int getBool(ZFWProperties* p, const char* name, int defaultValue, int* status) {
  static const char* const yes[] = {"true", "yes", "1"};
  static const char* const no[] = {"false", "no", "0"};
  char value[LINE_SIZE];
  if (!withValue(p, name, status, value, sizeof(value))) return defaultValue;
  for (int i = 0; i < 3; ++i) {
    if (strcasecmp(value, yes[i]) == 0) return 1;
    if (strcasecmp(value, no[i]) == 0) return 0;
  }
  return defaultValue;
}

/* Units are case-sensitive: "m" is a minute, "M" a month of one twelfth of a 365-day year. The
   result 0 marks an unknown unit. */
static int64_t unitFactor(ZFWProperties* p, char unit) {
  switch (unit) {
    case 's':
      return 1;
    case 'm':
      return 60;
    case 'h':
      return 3600;
    case 'd':
      return 86400;
    case 'w':
      return 604800;
    case 'M':
      return 2628000;
    case 'y':
      return 31536000;
    default: {
      char letter[2] = {unit, '\0'};
      DBG(p, DBG_WARNING, "Bad unit specification in property file: ", letter);
      return 0;
    }
  }
}

/* number x factor, held at the largest value instead of wrapping. */
static int64_t timesFactor(long long number, int64_t factor) {
  /* Dividing first avoids the overflow it tests for. Callers pass no negative number, so only the
     upper limit matters. */
  if (factor != 0 && number > INT64_MAX / factor) return INT64_MAX;
  return (int64_t)number * factor;
}

/* Returns seconds: a number without a unit takes defaultUnit, and the default is defaultCount of
   those units. "5m" gives 300, and "70y" gives 2207520000, more than 32 signed bits hold. */
static int64_t getTime(ZFWProperties* p, const char* name, char defaultUnit, int defaultCount, int* status) {
  char value[LINE_SIZE];
  char* end;
  long long number;
  int64_t defaultFactor;
  int64_t fallback;
  int64_t factor;
  if (!isValid(p)) {
    setStatus(status, ZFW_EINVAL);
    return -1;
  }
  /* Products in 64 bits: long spans ("70y") must not wrap. */
  defaultFactor = unitFactor(p, defaultUnit);
  fallback = (int64_t)defaultCount * defaultFactor;
  if (!withValue(p, name, status, value, sizeof(value))) return fallback;
  errno = 0;
  number = strtoll(value, &end, 10);
  if (end == value) return fallback;
  /* -1 is a permitted special value, returned without any unit factor. Other negative numbers give
     the default and status -22. */
  if (number == -1) return -1;
  if (number < 0) {
    DBG(p, DBG_WARNING, "Negative time specification in property file for ", name, " is ignored.  Using default.\n");
    setStatus(status, ZFW_EINVAL);
    return fallback;
  }
  if (*end == '\0') return timesFactor(number, defaultFactor);
  factor = unitFactor(p, *end);
  /* The unit must directly follow the digits. An unknown one such as "10x" gives the default;
     characters after the unit are not looked at. */
  return factor ? timesFactor(number, factor) : fallback;
}

/* ---- value lists of properties ---- */

static int isListDelimiter(int c) {
  return c == '\t' || c == '\v' || c == '\n' || c == '\r' || c == '\f' || c == ',' || c == ' ';
}

/* True when the first length characters of text leave a quoted part open. */
static int quoteOpen(const char* text, size_t length) {
  int inDouble = 0;
  int inSingle = 0;
  int backslashes = 0;
  for (size_t i = 0; i < length; ++i) {
    int escaped = backslashes % 2;
    if (text[i] == '"' && !inSingle && !escaped) inDouble = !inDouble;
    if (text[i] == '\'' && !inDouble && !escaped) inSingle = !inSingle;
    backslashes = text[i] == '\\' ? backslashes + 1 : 0;
  }
  return inDouble || inSingle;
}

/* Items of one text from the tokens of text; 0 or -12. */
static int splitTokens(const char* text, ZFWValueList** list) {
  size_t i = 0;
  while (text[i]) {
    size_t start;
    char* token;
    while (text[i] && isListDelimiter((unsigned char)text[i])) ++i;
    if (!text[i]) break;
    start = i;
    for (;;) {
      while (text[i] && !isListDelimiter((unsigned char)text[i])) ++i;
      if (!text[i]) break;
      /* An escaped delimiter or an open quote carries the token on. */
      if (!ZFWIsEscaped(text + start, (int)(i - start)) && !quoteOpen(text + start, i - start)) break;
      ++i;
    }
    if (!(token = strndup(text + start, i - start))) return ZFW_ENOMEM;
    ZFWRemoveEscapes(token);
    ZFWUnescapeValue(token);
    /* The list is created with its first item, so text made up of delimiters alone leaves it null. */
    if (!*list && !(*list = newValueList())) {
      free(token);
      return ZFW_ENOMEM;
    }
    {
      const char* texts[1] = {token};
      int rc = appendItem(*list, 1, texts);
      free(token);
      if (rc != ZFW_OK) return rc;
    }
  }
  return ZFW_OK;
}

/* Items from the lines of a list file; 0 or -12. */
static int readListFile(FILE* stream, ZFWValueList** list) {
  char line[LINE_SIZE];
  while (fgets(line, sizeof(line), stream)) {
    char* piece;
    char* save = NULL;
    ZFWTrimWhiteSpace(line);
    if (line[0] == '\0' || SafeIsSpace((unsigned char)line[0]) || line[0] == '#' || line[0] == '!') continue;
    /* Decoding comes before splitting, so in a list file neither quotes nor escapes protect a
       delimiter, unlike in a value split by splitTokens. */
    ZFWUnescapeValue(line);
    for (piece = strtok_r(line, ", \t\n\v\f\r", &save); piece; piece = strtok_r(NULL, ", \t\n\v\f\r", &save)) {
      const char* texts[1] = {piece};
      if (!*list && !(*list = newValueList())) return ZFW_ENOMEM;
      if (appendItem(*list, 1, texts) != ZFW_OK) return ZFW_ENOMEM;
    }
  }
  return ZFW_OK;
}

/* The list a "file:" value names; 1 when the file opened (the list may be
 * empty), 0 when it did not (status set), -12. */
static int listFromFile(ZFWProperties* p, const char* name, const char* text, ZFWValueList** list, int* status) {
  /* The caller has checked that text contains a ":", so strchr cannot return null here. */
  const char* path = strchr(text, ':') + 1;
  int result = 0;
  FILE* stream = SecureFOpenForReading(path, &result);
  int rc;
  if (stream) {
    DBG_AS(p, DBG_DEBUG, "getValueList", "Opening config file: ", path);
    rc = readListFile(stream, list);
    fclose(stream);
    return rc == ZFW_OK ? 1 : rc;
  }
  switch (result) {
    case 1:
      DBG_AS(p, DBG_ERROR, "getValueList", "Config file does not exist: ", path);
      setStatus(status, ZFW_ENOENT);
      break;
    case 2:
      DBG_AS(p, DBG_ERROR, "getValueList", "Config file [", path,
             "]is not owned by root. Skip reading config file for property ", name,
             ". Please change its owner to root to enhance security.\n");
      setStatus(status, ZFW_ESECURITY);
      break;
    case 3:
      DBG_AS(p, DBG_ERROR, "getValueList", "Config file [", path,
             "] is world writable. Skip reading config file for property ", name,
             ". Please ensure the file is not world writable to enhance security.\n");
      setStatus(status, ZFW_ESECURITY);
      break;
    case 4:
      DBG_AS(p, DBG_ERROR, "getValueList", "No permission to access config file [", path,
             "]. Skip reading config file for property ", name, ". Please ensure the file is accessible.\n");
      setStatus(status, ZFW_EPERM);
      break;
    case 5:
      DBG_AS(p, DBG_ERROR, "getValueList", "Config file [", path,
             "] is symlink. Skip reading config file for property ", name, ". Please ensure the file is not symlink\n");
      setStatus(status, ZFW_ESECURITY);
      break;
    case 6:
      DBG_AS(p, DBG_ERROR, "getValueList", "Config file [", path,
             "] has more than one hardlinks. Skip reading config file for property ", name,
             ". Please ensure the file has only one hardlink\n");
      setStatus(status, ZFW_ESECURITY);
      break;
    default:
      DBG_AS(p, DBG_ERROR, "getValueList", "Cannot open config file [", path,
             "] due to unknown error. Skip reading config file for property ", name, ".\n");
      setStatus(status, ZFW_EIO);
      break;
  }
  return 0;
}

/* Returns the items of a property, or of defaultValue, as a list owned by the object. The record
   lock stays held throughout, so two threads asking for the same name do not both build the list. */
ZFWValueList* getValueList(ZFWProperties* p, const char* name, const char* defaultValue, int* status) {
  ZFWValueList* list = NULL;
  ZFWPropertyRecord* r;
  const char* candidates[2];
  char* texts[2] = {NULL, NULL};
  int rc = ZFW_OK;
  int openFailed = 0, emptyFile = 0;
  if (!isValid(p) || !name) {
    setStatus(status, ZFW_EINVAL);
    return NULL;
  }
  DBG(p, DBG_TRACE, " Enter arg: ", name, " ", defaultValue, "\n");
  setStatus(status, ZFW_OK);
  lockRecords(p);
  /* The first list built for a name is returned from then on, whatever default a later call
     passes. A kept empty outcome gives null with status 0. */
  if (keptList(p, name, &list)) {
    unlockRecords(p);
    return list;
  }
  r = findAny(p, name);
  candidates[0] = (r && r->internalValue) ? r->internalValue : defaultValue;
  /* The second candidate is tried only when the first names a file that cannot be opened. It is
     null if the first candidate already is the default, which avoids trying that twice. */
  candidates[1] = (candidates[0] != defaultValue) ? defaultValue : NULL;
  /* Copies: the record may change once the lock is released by a reload. */
  for (int i = 0; i < 2; ++i) texts[i] = dupOrNull(candidates[i]);
  for (int i = 0; i < 2 && rc == ZFW_OK; ++i) {
    if (!texts[i] || !*texts[i]) {
      /* A property set to an empty text counts as set: the result is no list, and the default is
         not used. */
      if (i == 0) break; /* no text at all: no list */
      continue;
    }
    if (ZFWIsFileReference(texts[i]) && strchr(texts[i], ':')) {
      int opened = listFromFile(p, name, texts[i], &list, status);
      if (opened < 0) rc = opened;
      if (opened != 0) {
        /* An empty default file read after a failed open is not remembered, so the next lookup
           tries the property's own file again. */
        emptyFile = opened == 1 && !list && !openFailed;
        break;
      }
      openFailed = 1;
      /* Goes on to the default. The status keeps the code of the failed open even if the default
         then supplies a list. */
      continue;
    }
    rc = splitTokens(texts[i], &list);
    break;
  }
  free(texts[0]);
  free(texts[1]);
  if (rc != ZFW_OK) {
    DBG(p, DBG_ERROR, "Memory allocation error.\n");
    setStatus(status, ZFW_ENOMEM);
    valueListFree(list);
    unlockRecords(p);
    return NULL;
  }
  if (emptyFile) keepNoItems(p, name);
  list = (ZFWValueList*)addFreeList(p, FREE_LIST, name, list, status);
  unlockRecords(p);
  return list;
}

static int isStringInPropertyList(ZFWProperties* p, const char* name, const char* wanted, const char* defaultList,
                                  int* status) {
  ZFWValueList* list;
  int found = 0;
  if (!wanted) {
    setStatus(status, ZFW_EINVAL);
    return 0;
  }
  /* Without a usable object or name, the default list itself is searched and the status is left
     untouched. */
  if (!isValid(p) || !name) return ZFWIsStringInList(defaultList, wanted);
  list = getValueList(p, name, defaultList, status);
  if (!list) return 0;
  pthread_mutex_lock(&list->mutex);
  for (ZFWValueItem* item = list->head; item && !found; item = item->next)
    found = item->count > 0 && item->texts[0] && strcmp(item->texts[0], wanted) == 0;
  pthread_mutex_unlock(&list->mutex);
  return found;
}

static const char* valueListToString(ZFWProperties* p, ZFWValueList* list, int escapeDollars, int* status) {
  TextBuffer b = {NULL, 0, 0, 0};
  if (!isValid(p) || !list) {
    setStatus(status, ZFW_EINVAL);
    return NULL;
  }
  setStatus(status, ZFW_OK);
  put(&b, "", 0);
  pthread_mutex_lock(&list->mutex);
  for (ZFWValueItem* item = list->head; item; item = item->next) {
    /* Uses the first text of each item, and an empty one for an item without texts, so the items
       stay separated by single blanks. */
    const char* text = item->count > 0 && item->texts[0] ? item->texts[0] : "";
    if (item != list->head) putChar(&b, ' ');
    put(&b, text, strlen(text));
  }
  pthread_mutex_unlock(&list->mutex);
  if (b.failed) {
    DBG(p, DBG_ERROR, "Error to allocate memory.\n");
    setStatus(status, ZFW_ENOMEM);
    free(b.text);
    return NULL;
  }
  /* Passed by address so that the text can be replaced. The buffer's length and capacity may no
     longer fit afterwards, so nothing may be appended from here on. */
  ZFWEscapeValue(&b.text, escapeDollars, 0);
  return (const char*)addFreeList(p, FREE_TEXT, NULL, b.text, status);
}

static int setProperty(ZFWProperties* p, const char* name, const char* value) {
  int rc;
  if (!isValid(p) || !name || !value) return ZFW_EINVAL;
  if (!*name) return ZFW_EIO;
  DBG(p, DBG_TRACE, " Enter arg: ", name, " ", value, "\n");
  lockRecords(p);
  /* Both texts get the value as given, without "$" handling or decoding. The change stays in
     memory until saveProperty is called. */
  rc = storeRecord(p, KIND_PROPERTY, name, value, value);
  unlockRecords(p);
  return rc;
}

static int setValueList(ZFWProperties* p, const char* name, ZFWValueList* list, int escapeDollars) {
  const char* text;
  int status = ZFW_OK;
  if (!isValid(p) || !name) return ZFW_EINVAL;
  /* A null list leaves the property as it is and reports success. */
  if (!list) return ZFW_OK;
  text = valueListToString(p, list, escapeDollars, &status);
  if (!text) return status;
  /* The text belongs to the free list; setProperty stores copies of it, so a later cleanup does
     not affect the record. */
  return setProperty(p, name, text);
}

static int reload(ZFWProperties* p, const char* path, int* status) {
  int rc;
  if (!isValid(p) || !path) {
    setStatus(status, ZFW_OK);
    return 0;
  }
  /* Passes the stored mode back in, since loading sets the mode again from its argument. */
  rc = loadFromFile(p, path, p->expansionMode);
  setStatus(status, rc);
  return rc == ZFW_OK;
}

/* Removes only a property; a variable of the same name remains, so a later lookup may still find
   that. Returns 1 when something was removed. */
static int deleteProperty(ZFWProperties* p, const char* name, int* status) {
  ZFWPropertyRecord* r;
  if (!isValid(p) || !name) {
    setStatus(status, ZFW_EINVAL);
    return 0;
  }
  setStatus(status, ZFW_OK);
  lockRecords(p);
  r = findKind(p, KIND_PROPERTY, name);
  if (r) {
    unlinkRecord(p, r);
    freeRecord(r);
  }
  unlockRecords(p);
  return r != NULL;
}

static int delPropertySet(ZFWProperties* p, const char* prefix, int* status) {
  int removed = 0;
  size_t length;
  if (!isValid(p) || !prefix) {
    setStatus(status, ZFW_EINVAL);
    return 0;
  }
  setStatus(status, ZFW_OK);
  length = strlen(prefix);
  lockRecords(p);
  for (ZFWPropertyRecord* r = p->records; r;) {
    /* Fetched before the record may be freed. */
    ZFWPropertyRecord* next = r->next;
    /* Ignores case and also matches a name equal to the prefix: "log" removes both "LOG" and
       "log.level". An empty prefix removes all properties, but no variables. */
    if (r->kind == KIND_PROPERTY && strncasecmp(r->name, prefix, length) == 0) {
      unlinkRecord(p, r);
      freeRecord(r);
      removed = 1;
    }
    r = next;
  }
  unlockRecords(p);
  return removed;
}

static ZFWValueList* getPropertyList(ZFWProperties* p, const char* prefix, int* status) {
  ZFWValueList* list = NULL;
  size_t length = prefix ? strlen(prefix) : 0;
  if (!isValid(p)) {
    setStatus(status, ZFW_EINVAL);
    return NULL;
  }
  setStatus(status, ZFW_OK);
  lockRecords(p);
  for (ZFWPropertyRecord* r = p->records; r; r = r->next) {
    /* Each item holds name, value and internal value, in that order; the two values may be null. */
    const char* texts[3] = {r->name, r->value, r->internalValue};
    if (r->kind != KIND_PROPERTY) continue;
    /* Stricter than delPropertySet: case matters, and the name must be longer than the prefix, so
       "log" finds "log.level" but not "log". */
    if (prefix && (strncmp(r->name, prefix, length) != 0 || strlen(r->name) <= length)) continue;
    if ((!list && !(list = newValueList())) || appendItem(list, 3, texts) != ZFW_OK) {
      DBG(p, DBG_ERROR, "Memory allocation failed in creating property list.\n");
      setStatus(status, ZFW_ENOMEM);
      /* The items gathered so far are still returned, together with status -12. */
      break;
    }
  }
  unlockRecords(p);
  return (ZFWValueList*)addFreeList(p, FREE_LIST, NULL, list, status);
}

static int isLoaded(ZFWProperties* p) { return isValid(p) ? p->loaded : 0; }

static int size(ZFWProperties* p) {
  int n = 0;
  if (!isValid(p)) return ZFW_EINVAL;
  lockRecords(p);
  /* Variables are left out, so a freshly loaded empty file gives 0. */
  for (ZFWPropertyRecord* r = p->records; r; r = r->next) n += r->kind == KIND_PROPERTY;
  unlockRecords(p);
  return n;
}

/* Releases a text or list returned by a lookup, found by its address. Equal texts share one
   address, so other holders of it lose it too. Releasing a list of getValueList makes the next
   call build it anew. Returns 0 for an unknown pointer. */
static int cleanup(ZFWProperties* p, const void* value) {
  ZFWFreeListEntry** link;
  int released = 0;
  if (!isValid(p) || !value) return 0;
  lockFreeList(p);
  /* Walking over the links rather than the entries lets the first entry be removed like any other. */
  for (link = &p->freeList; *link; link = &(*link)->next) {
    if ((*link)->value == value) {
      ZFWFreeListEntry* entry = *link;
      *link = entry->next;
      /* Cuts the entry off, because freeEntries frees everything chained behind it. */
      entry->next = NULL;
      freeEntries(entry);
      released = 1;
      break;
    }
  }
  unlockFreeList(p);
  return released;
}

/* Changes the internal text of an existing property and leaves its decoded value alone. It creates
   no record: an unknown name gives ZFW_ENOENT. */
static int setPropertyInternal(ZFWProperties* p, const char* name, const char* internalValue) {
  ZFWPropertyRecord* r;
  char* copy;
  int rc = ZFW_OK;
  if (!isValid(p) || !name || !internalValue) return ZFW_EINVAL;
  if (!*name) return ZFW_EIO;
  lockRecords(p);
  r = findKind(p, KIND_PROPERTY, name);
  if (!r) {
    rc = ZFW_ENOENT;
  } else if (!(copy = strdup(internalValue))) {
    rc = ZFW_ENOMEM;
  } else {
    free(r->internalValue);
    r->internalValue = copy;
  }
  unlockRecords(p);
  return rc;
}

static void dump(ZFWProperties* p, FILE* stream) {
  if (!isValid(p)) return;
  lockRecords(p);
  for (ZFWPropertyRecord* r = p->records; r; r = r->next) {
    const char* type = r->kind == KIND_PROPERTY ? "PROPERTIES" : "VORU";
    if (stream)
      fprintf(stream, "TYPE: %s NAME: %s VALUE: %s INTERVALUE: %s\n", type, r->name, r->value ? r->value : "(null)",
              r->internalValue ? r->internalValue : "(null)");
    else
      DBG(p, DBG_INFO, "TYPE: ", type, " NAME: ", r->name, " VALUE: ", r->value, " INTERVALUE: ", r->internalValue,
          "\n");
  }
  unlockRecords(p);
}

/* ---- saving ---- */

static int putLine(FILE* out, const char* line) { return fputs(line, out) >= 0 && fputc('\n', out) != EOF; }

/* Formats "name: value" into line (LINE_SIZE bytes) so that the value reads
 * back as one line: line ends become their escapes, and a final unescaped
 * backslash is doubled (it would join the next line). False when it does not
 * fit. */
static int formatValueLine(char* line, const char* name, const char* value) {
  size_t n = (size_t)snprintf(line, LINE_SIZE, "%s: ", name);
  if (n >= LINE_SIZE) return 0;
  for (const char* v = value; *v; ++v) {
    char c = *v;
    int special = c == '\n' || c == '\r' || c == '\f';
    /* Leaves room for a two-character escape and the terminator, so the check holds for either
       branch below. */
    if (n + 2 >= LINE_SIZE) return 0;
    if (special) {
      line[n++] = '\\';
      line[n++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 'f';
    } else {
      line[n++] = c;
    }
  }
  line[n] = '\0';
  /* Asks whether a character placed after the end would be escaped, which means the value ends in
     an unescaped backslash. */
  if (ZFWIsEscaped(line, (int)n)) {
    if (n + 1 >= LINE_SIZE) return 0;
    line[n++] = '\\';
    line[n] = '\0';
  }
  return 1;
}

/* Copies the old file into out with the properties in memory; 0 or -5. */
static int writeProperties(ZFWProperties* p, FILE* in, FILE* out) {
  char line[LINE_SIZE];
  int previousEmpty = 0;
  int got;
  int ok = 1;
  /* Clears marks from an earlier save; otherwise those properties would be missing from the lines
     added at the end. */
  for (ZFWPropertyRecord* r = p->records; r; r = r->next) r->flags &= ~RECORD_WRITTEN;
  while (ok && (got = readLine(p, in, line, 1)) > 0) {
    char* key;
    char* raw;
    int parsed;
    if (line[0] == '\0') {
      /* A run of empty lines shrinks to one. */
      if (!previousEmpty) ok = putLine(out, line);
      previousEmpty = 1;
      continue;
    }
    previousEmpty = 0;
    parsed = parseLine(line, &key, &raw);
    if (parsed < 0) return parsed;
    if (parsed == 0) {
      /* Comments are copied as they are, since readLine was asked to keep them. */
      ok = putLine(out, line);
      continue;
    }
    {
      ZFWPropertyRecord* r = findKind(p, KIND_PROPERTY, key);
      char* internalValue;
      char* value;
      /* A key without a record writes nothing, which is how a deleted property disappears from the
         file. */
      if (r) {
        int rc = workOutValue(p, raw, &internalValue, &value);
        if (rc != ZFW_OK) {
          free(key);
          free(raw);
          return rc;
        }
        /* Compares decoded values, so a line whose value did not change keeps its own spelling,
           quotes and references. */
        if (!sameText(value, r->value)) {
          char changed[LINE_SIZE];
          if (!formatValueLine(changed, key, r->value ? r->value : "")) {
            DBG(p, DBG_ERROR, "Error in allocating memory. Line too long. Ignored.\n");
            ok = putLine(out, line);
          } else {
            ok = putLine(out, changed);
          }
        } else {
          ok = putLine(out, line);
        }
        r->flags |= RECORD_WRITTEN;
        free(internalValue);
        free(value);
      }
    }
    free(key);
    free(raw);
  }
  /* Properties without a line in the old file are added at the end. They are written from the
     internal value with its marks removed, so "$HOME$/bin" appears as "$HOME/bin". */
  for (ZFWPropertyRecord* r = p->records; ok && r; r = r->next) {
    char* plain;
    char added[LINE_SIZE];
    int fits;
    if (r->kind != KIND_PROPERTY || (r->flags & RECORD_WRITTEN)) continue;
    plain = dupOrNull(r->internalValue);
    if (plain && unExpandEnvVariables(p, &plain) != ZFW_OK)
      DBG(p, DBG_DEBUG, "Unable to expand the parameter ", r->name, " with value ", r->internalValue);
    fits = formatValueLine(added, r->name ? r->name : UNKNOWN_VALUE, plain ? plain : UNKNOWN_VALUE);
    free(plain);
    if (!fits) {
      /* One property too long for a line is left out without failing the save. */
      DBG(p, DBG_ERROR, "Error in allocating memory. Line too long. Skipped.\n");
      continue;
    }
    ok = putLine(out, added);
  }
  return ok ? ZFW_OK : ZFW_EIO;
}

static int saveProperty(ZFWProperties* p, const char* path) {
  char temporary[4096];
  char lockName[4096];
  FILE* in;
  FILE* out;
  int lock;
  int fd;
  int rc;
  if (!isValid(p)) return ZFW_EINVAL;
  /* A null path means the default configuration file. */
  if (!path) path = ZFW_DEFAULT_CONFIG_FILE;
  if (snprintf(temporary, sizeof(temporary), "%s.new", path) >= (int)sizeof(temporary) ||
      snprintf(lockName, sizeof(lockName), "%s.lock", path) >= (int)sizeof(lockName))
    return ZFW_EINVAL;
  /* Taken before the old file is read and released after the rename. Every path from here on must
     reach the release below, so errors set rc instead of returning. */
  if ((lock = ZFWCreateLockFile(lockName)) < 0) {
    DBG(p, DBG_ERROR, "Unable to create lock file ", lockName);
    return ZFW_EINVAL;
  }
  in = fopen(path, "re");
  if (!in) {
    /* The old file must exist, because its lines are the base of the new one; saving does not
       create a first file. */
    DBG(p, DBG_ERROR, "Unable to open config file ", path);
    rc = ZFW_EINVAL;
  } else {
    /* Mode 0644 from the start: the file replaces the configuration file. */
    fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    out = fd >= 0 ? fdopen(fd, "w") : NULL;
    if (!out) {
      /* After a successful fdopen the descriptor belongs to out and fclose closes it, so it is
         closed by hand only here. */
      if (fd >= 0) close(fd);
      DBG(p, DBG_ERROR, "Unable to open temporary config file ", temporary);
      rc = ZFW_EINVAL;
    } else {
      /* The mode given to open is reduced by the umask; this sets it exactly. */
      fchmod(fd, 0644);
      lockRecords(p);
      rc = writeProperties(p, in, out);
      unlockRecords(p);
      /* Buffered output may fail only when flushed here, so the result decides whether the old
         file is replaced. */
      if (fclose(out) != 0 && rc == ZFW_OK) rc = ZFW_EIO;
      /* rename replaces the file in one step: a crash leaves the old or the
       * new file, never none. */
      if (rc == ZFW_OK && rename(temporary, path) != 0) rc = ZFW_EIO;
      /* The old file is still in place in this case, and the unfinished copy is removed. */
      if (rc != ZFW_OK) unlink(temporary);
    }
    fclose(in);
  }
  if (ZFWReleaseLockFile(lockName, lock) != 0) {
    DBG(p, DBG_ERROR, "Unable to remove lock file ", lockName);
    return ZFW_EINVAL;
  }
  return rc;
}

/* ---- construction ---- */

static void openDebugLog(ZFWProperties* p) {
  /* Ignored in set-uid and set-gid programs, which may load this object. */
  const char* level = secure_getenv("ZFW_PROPERTIES2_DEBUG");
  char path[128];
  /* Must come before any return: calloc left 0, which is a valid descriptor. */
  p->debugDescriptor = -1;
  if (!level) return;
  /* Text that is not a number gives level 0; the file is then still created but receives no error
     lines. */
  p->debugLevel = (int)strtol(level, NULL, 10);
  snprintf(path, sizeof(path), DEBUG_LOG_FORMAT, (int)getpid());
  p->debugDescriptor = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

int newProps(ZFWProperties** handle, int expansionMode, int reserved) {
  pthread_mutexattr_t recursive;
  ZFWProperties* p;
  if (!handle) return ZFW_EIO;
  p = (ZFWProperties*)calloc(1, sizeof(*p));
  if (!p) return ZFW_ENOMEM;
  p->saveProperty = saveProperty;
  p->valueListToString = valueListToString;
  p->setValueList = setValueList;
  p->reload = reload;
  p->setProperty = setProperty;
  p->deleteProperty = deleteProperty;
  p->delPropertySet = delPropertySet;
  p->getTime = getTime;
  p->expandEnvVariables = expandEnvVariables;
  p->unExpandEnvVariables = unExpandEnvVariables;
  p->getPropertyList = getPropertyList;
  p->isLoaded = isLoaded;
  p->size = size;
  p->cleanup = cleanup;
  p->getProperty = getProperty;
  p->getPropertyWithDefault = getPropertyWithDefault;
  p->getInt = getInt;
  p->getUInt = getUInt;
  p->getBool = getBool;
  p->isStringInPropertyList = isStringInPropertyList;
  p->getValueList = getValueList;
  p->loadFromStream = loadFromStream;
  p->loadFromFile = loadFromFile;
  p->setPropertyInternal = setPropertyInternal;
  p->dump = dump;
  /* From here on isValid accepts the object. */
  p->tag = ZFW_PROPERTIES_TAG;
  p->expansionMode = expansionMode;
  p->reserved = reserved;
  /* Routines call one another with the record lock held. */
  pthread_mutexattr_init(&recursive);
  pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&p->recordLock, &recursive);
  pthread_mutexattr_destroy(&recursive);
  pthread_mutex_init(&p->freeListLock, NULL);
  /* Sets debugDescriptor, so no debug output may be attempted before this call. */
  openDebugLog(p);
  *handle = p;
  return ZFW_OK;
}

/* If loading fails, the object has already been stored in the handle and stays there. The caller
   has to release it with destroyProps, or may go on using it. The early returns leave the handle
   unwritten. */
int newPropsFromFile(ZFWProperties** handle, const char* path, int expansionMode, int reserved) {
  int rc;
  if (!handle) return ZFW_EIO;
  if (!path || !*path) return ZFW_ENOENT;
  if ((rc = newProps(handle, expansionMode, reserved)) != ZFW_OK) return rc;
  rc = loadFromFile(*handle, path, expansionMode);
  if (rc != ZFW_OK) DBG(*handle, DBG_ERROR, "Error in opening config file: ", path);
  return rc;
}

int newPropsFromStream(ZFWProperties** handle, FILE* stream, int expansionMode, int reserved) {
  int rc;
  if (!handle || !stream) return ZFW_EIO;
  if ((rc = newProps(handle, expansionMode, reserved)) != ZFW_OK) return rc;
  /* The stream is left open and remains the caller's to close. */
  rc = loadFromStream(*handle, stream, expansionMode);
  if (rc != ZFW_OK) DBG(*handle, DBG_ERROR, "Error in opening config file from stream.\n");
  return rc;
}

/* All texts and lists handed out and not yet released are freed too. No other thread may still use
   the object, since its mutexes are destroyed. */
int destroyProps(ZFWProperties* p) {
  if (!isValid(p)) return ZFW_EINVAL;
  lockRecords(p);
  freeAll(p);
  unlockRecords(p);
  /* Closed after unlockRecords, which still writes a log line. */
  if (p->debugDescriptor >= 0) close(p->debugDescriptor);
  p->tag = 0;
  pthread_mutex_destroy(&p->recordLock);
  pthread_mutex_destroy(&p->freeListLock);
  free(p);
  return ZFW_OK;
}
