/* Working out a value: escapes, $ references and trimming. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/growbuf.h"
#include "lumo2/include/zprops.h"

#define ZPROPS_MAX_REF_NAME 1024

static int isNameChar(int c) { return isalnum(c) || c == '_' || c == '.'; }

char* ProcessRawValue1(const char* raw, ZPropertiesHandle handle, unsigned* status) {
  GrowBuffer b;
  NewGrowBuffer(&b, 128);
  const unsigned char* p = (const unsigned char*)raw;
  while (*p != '\0' && IsWhitespace(*p)) ++p;
  size_t keep = 0; /* bytes that survive the trimming of trailing literal white space */
  int ok = 1;
  while (ok && *p != '\0') {
    if (*p == '\\') {
      ++p;
      if (*p == '\0') break;
      ok = GrowBufPutc(&b, ProcessEscape(*p++)) != NULL;
      keep = GrowBufSize(&b);
      continue;
    }
    if (*p == '$') {
      const unsigned char* name = p + 1;
      size_t n = 0;
      while (n < ZPROPS_MAX_REF_NAME && isNameChar(name[n])) ++n;
      const char* found = NULL;
      if (n > 0) {
        char ref[ZPROPS_MAX_REF_NAME + 1];
        memcpy(ref, name, n);
        ref[n] = '\0';
        unsigned st = 0;
        found = GetJoinParam(ref, handle, &st);
        if (st != 0) {
          GrowBufFree(&b, 0);
          *status = st;
          return NULL;
        }
        if (found == NULL) found = getenv(ref);
        if (found == NULL) found = GetProperty(handle, ref, NULL, &st);
      }
      if (found != NULL) {
        ok = GrowBufPuts(&b, found) != NULL;
        keep = GrowBufSize(&b);
        p = name + n;
        continue;
      }
      ok = GrowBufPutc(&b, '$') != NULL;
      keep = GrowBufSize(&b);
      ++p;
      continue;
    }
    ok = GrowBufPutc(&b, *p) != NULL;
    if (!IsWhitespace(*p)) keep = GrowBufSize(&b);
    ++p;
  }
  if (!ok) {
    GrowBufFree(&b, 0);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  while (GrowBufSize(&b) > keep) GrowBufUnputc(&b);
  if (GrowBufPutc(&b, 0) == NULL) {
    GrowBufFree(&b, 0);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  return (char*)GrowBufRelease(&b);
}

unsigned ProcessRawValue(ZPropsRecord* record, ZPropertiesHandle handle, unsigned* status) {
  unsigned st = ProcessIncludeFile(record, handle, status);
  if (st != 0) return st;
  if (record->value == NULL) {
    record->flags |= ZPROPS_WORKING;
    st = 0;
    record->value = ProcessRawValue1(record->raw, handle, &st);
    record->flags &= (uint8_t)~ZPROPS_WORKING;
    if (record->value == NULL) {
      *status = st;
      return st;
    }
  }
  return 0;
}
