/* Include values: "file:/path" replaced by the file's lines as a list. */
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/growbuf.h"
#include "lumo2/include/zprops.h"

/* Turns a property that names a file into a comma-separated list of that file's lines.
   ProcessIncludeFile resolves the path, readInclude joins the lines, and the result replaces the
   record's raw text. The outcome is kept in the record, so the file is read at most once. */
int IsIncludeFile(const char* text) {
  if (text == NULL) return 0;
  while (*text != '\0' && IsWhitespace((unsigned char)*text)) ++text;
  return strncmp(text, "file:/", 6) == 0;
}

/* Appends text with a backslash before every "," and white-space byte. */
static int putEscaped(GrowBuffer* b, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p == ',' || IsWhitespace((unsigned char)*p)) && GrowBufPutc(b, '\\') == NULL) return 0;
    if (GrowBufPutc(b, *p) == NULL) return 0;
  }
  return 1;
}

/* The joined, escaped lines of an include file. */
static char* readInclude(PropFile* f, ZPropertiesHandle handle, unsigned* status) {
  GrowBuffer b;
  NewGrowBuffer(&b, 256);
  int items = 0;
  unsigned st = 0;
  for (;;) {
    int c = pmfgetc(f);
    if (c < 0) break;
    /* This test comes before blanks are skipped, so an indented "#" starts a value, not a comment. */
    if (c == '#' || c == '!') {
      while ((c = pmfgetc(f)) >= 0 && !IsLineEnd(c)) {
      }
      continue;
    }
    if (IsLineEnd(c)) continue;
    while (c == ' ' || c == '\t') c = pmfgetc(f);
    if (c < 0) break;
    if (IsLineEnd(c)) continue;
    /* The first byte of the value was read to test it, so ReadInValue needs it back. */
    pmfungetc(f);
    char* raw = ReadInValue(f, &st);
    char* value = raw == NULL ? NULL : ProcessRawValue1(raw, handle, &st);
    free(raw);
    int ok = value != NULL && (items == 0 || GrowBufPutc(&b, ',') != NULL) && putEscaped(&b, value);
    free(value);
    if (!ok) {
      GrowBufFree(&b, 0);
      *status = st != 0 ? st : ZPROPS_OUT_OF_MEMORY;
      return NULL;
    }
    ++items;
  }
  /* A file without values gives an empty string, not a failure. */
  if (GrowBufPutc(&b, 0) == NULL) {
    GrowBufFree(&b, 0);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  return (char*)GrowBufRelease(&b);
}

unsigned ProcessIncludeFile(ZPropsRecord* record, ZPropertiesHandle handle, unsigned* status) {
  /* A repeated call returns the stored outcome, failures included. */
  if (record->flags & ZPROPS_INCLUDE_DONE) {
    if (record->includeStatus != 0) *status = record->includeStatus;
    return record->includeStatus;
  }
  record->flags |= ZPROPS_INCLUDE_DONE;
  record->includeStatus = 0;
  if (!IsIncludeFile(record->raw)) return 0;
  unsigned st = 0;
  record->flags |= ZPROPS_WORKING;
  char* worked = ProcessRawValue1(record->raw, handle, &st);
  record->flags &= (uint8_t)~ZPROPS_WORKING;
  char* joined = NULL;
  if (worked != NULL) {
    const char* path = strstr(worked, "file:");
    /* Skipping five characters keeps the slash: "file:/a/b" gives "/a/b". */
    path = path == NULL ? worked : path + 5;
    free(record->includePath);
    record->includePath = strdup(path);
    PropFile* f = OpenPropFile(path, &st, 1);
    if (f != NULL) {
      joined = readInclude(f, handle, &st);
      pmfclose(f);
    }
    free(worked);
  }
  if (joined == NULL) {
    record->includeStatus = st != 0 ? st : ZPROPS_OUT_OF_MEMORY;
    *status = record->includeStatus;
    return record->includeStatus;
  }
  free(record->raw);
  record->raw = joined;
  /* The cached value came from the old raw text. */
  free(record->value);
  record->value = NULL;
  return 0;
}
