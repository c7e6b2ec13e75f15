/* List values and list membership. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/growbuf.h"
#include "lumo2/include/zprops.h"

static int isDelimiter(int c) { return c == ',' || IsWhitespace(c); }

/* The next token of list at *p, escapes decoded into b (escaped[] marks the
 * decoded bytes that were escaped, up to its size); 0 when no token is left. */
static int nextToken(const char** p, GrowBuffer* b, unsigned char* escaped, size_t escapedSize) {
  const char* s = *p;
  while (*s != '\0' && isDelimiter((unsigned char)*s)) ++s;
  if (*s == '\0') {
    *p = s;
    return 0;
  }
  while (*s != '\0' && !isDelimiter((unsigned char)*s)) {
    int esc = 0;
    int c = (unsigned char)*s++;
    if (c == '\\') {
      if (*s == '\0') break;
      c = ProcessEscape((unsigned char)*s++);
      esc = 1;
    }
    size_t at = GrowBufSize(b);
    if (at < escapedSize) escaped[at] = (unsigned char)esc;
    if (GrowBufPutc(b, c) == NULL) return -1;
  }
  while (*s != '\0' && IsWhitespace((unsigned char)*s)) ++s;
  if (*s == ',') ++s;
  while (*s != '\0' && IsWhitespace((unsigned char)*s)) ++s;
  *p = s;
  return 1;
}

char** GetValueList(ZPropertiesHandle handle, const char* key, int* count, unsigned* status) {
  unsigned dummy;
  int dummyCount;
  if (status == NULL) status = &dummy;
  if (count == NULL) count = &dummyCount;
  *status = 0;
  *count = 0;
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL) return NULL;
  if (ProcessIncludeFile(r, handle, status) != 0) return NULL;
  size_t room = 30;
  char** list = NULL;
  int n = 0;
  const char* p = r->raw;
  GrowBuffer b;
  NewGrowBuffer(&b, 64);
  for (;;) {
    int t = nextToken(&p, &b, NULL, 0);
    if (t == 0) break;
    char* text = NULL;
    if (t > 0 && GrowBufPutc(&b, 0) != NULL) text = (char*)GrowBufRelease(&b);
    if (text != NULL && (list == NULL || (size_t)n + 1 >= room)) {
      size_t want = list == NULL ? room : room * 2;
      char** grown = (char**)realloc(list, want * sizeof(char*));
      if (grown == NULL) {
        free(text);
        text = NULL;
      } else {
        list = grown;
        room = want;
      }
    }
    if (text == NULL) {
      GrowBufFree(&b, 0);
      for (int i = 0; i < n; ++i) free(list[i]);
      free(list);
      *count = -1;
      *status = ZPROPS_OUT_OF_MEMORY;
      return NULL;
    }
    list[n++] = text;
    list[n] = NULL;
  }
  GrowBufFree(&b, 0);
  *count = n;
  return list;
}

/* One token against wanted; with pattern a "*" passes over bytes of wanted. */
static int tokenMatches(const unsigned char* tok, const unsigned char* escaped, size_t tlen, const char* wanted,
                        int pattern) {
  size_t wlen = strlen(wanted);
  size_t wi = 0;
  int skipping = 0;
  for (size_t ti = 0; ti < tlen; ++ti) {
    if (pattern && tok[ti] == '*' && !escaped[ti]) {
      if (ti == tlen - 1) return 1;
      skipping = 1;
      continue;
    }
    if (skipping) {
      while (wi < wlen && (unsigned char)wanted[wi] != tok[ti]) ++wi;
      if (wi >= wlen) return 0;
      ++wi;
      continue;
    }
    if (wi >= wlen || (unsigned char)wanted[wi] != tok[ti]) return 0;
    ++wi;
  }
  return wi == wlen;
}

int IsStringInList(const char* list, const char* wanted, int pattern) {
  if (list == NULL || wanted == NULL) return 0;
  const char* p = list;
  size_t cap = strlen(list) + 1;
  unsigned char* escaped = (unsigned char*)calloc(cap, 1);
  if (escaped == NULL) return 0;
  GrowBuffer b;
  NewGrowBuffer(&b, 64);
  int result = 0;
  for (;;) {
    GrowBufFree(&b, 0);
    memset(escaped, 0, cap);
    int t = nextToken(&p, &b, escaped, cap);
    if (t <= 0) break;
    const unsigned char* tok = GrowBufPeek(&b);
    size_t tlen = GrowBufSize(&b);
    int exclude = 0;
    if (pattern && tlen > 0 && tok[0] == '!' && !escaped[0]) {
      exclude = 1;
      ++tok;
      --tlen;
    }
    if (tokenMatches(tok, escaped + exclude, tlen, wanted, pattern)) {
      result = !exclude;
      break;
    }
  }
  GrowBufFree(&b, 0);
  free(escaped);
  return result;
}

/* The record whose list is searched: the key's, or a default (an include
 * default is stored under the key). Null when there is only a plain default
 * or nothing; *plain then holds the default to search directly. */
static ZPropsRecord* listRecord(ZPropertiesHandle handle, const char* key, const char* defList, const char** plain,
                                unsigned* status) {
  *plain = NULL;
  ZPropsRecord* r = MatchKey(handle, key);
  if (r == NULL) {
    if (defList == NULL) return NULL;
    if (!IsIncludeFile(defList)) {
      *plain = defList;
      return NULL;
    }
    r = NewProperty(handle, key, defList, status);
    if (r == NULL) return NULL;
  }
  if (ProcessIncludeFile(r, handle, status) != 0) return NULL;
  return r;
}

int IsStringInPropertyList(ZPropertiesHandle handle, const char* key, const char* wanted, const char* defList,
                           int pattern, unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  if (handle == NULL || key == NULL || wanted == NULL || wanted[0] == '\0') return 0;
  const char* plain;
  ZPropsRecord* r = listRecord(handle, key, defList, &plain, status);
  if (r == NULL) return plain != NULL ? IsStringInList(plain, wanted, pattern) : 0;
  return IsStringInList(r->raw, wanted, pattern);
}

static int isIntegerInList(const char* list, int number) {
  const char* p = list;
  while (p != NULL && *p != '\0') {
    const char* comma = strchr(p, ',');
    size_t n = comma == NULL ? strlen(p) : (size_t)(comma - p);
    char element[128];
    if (n < sizeof(element)) {
      memcpy(element, p, n);
      element[n] = '\0';
      int lo, hi;
      int got = sscanf(element, "%d - %d", &lo, &hi);
      if ((got == 2 && number >= lo && number <= hi) || (got == 1 && number == lo)) return 1;
    }
    p = comma == NULL ? NULL : comma + 1;
  }
  return 0;
}

int IsIntegerInPropertyList(ZPropertiesHandle handle, const char* key, int number, const char* defList,
                            unsigned* status) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  *status = 0;
  if (handle == NULL || key == NULL) return 0;
  const char* plain;
  ZPropsRecord* r = listRecord(handle, key, defList, &plain, status);
  if (r == NULL) return plain != NULL ? isIntegerInList(plain, number) : 0;
  return isIntegerInList(r->raw, number);
}
