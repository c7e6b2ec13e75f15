/* Loading a configuration file into keys and raw values. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "juvo/util/include/secure_open.h"
#include "lumo2/include/growbuf.h"
#include "lumo2/include/zprops.h"

PropFile* pmfopen(const char* path, unsigned* status, int secure) {
  int result = 0;
  FILE* f = secure ? SecureFOpenForReading(path, &result) : FOpenForReading(path, &result);
  if (f == NULL) {
    switch (result) {
      case 1: *status = ZPROPS_NO_FILE; break;
      case 2: case 3: case 5: case 6: *status = ZPROPS_NOT_TRUSTED; break;
      case 4: *status = ZPROPS_NO_PERMISSION; break;
      default: *status = ZPROPS_SYSTEM_ERROR; break;
    }
    return NULL;
  }
  PropFile* pf = (PropFile*)calloc(1, sizeof(PropFile));
  long size = -1;
  if (pf != NULL && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  void* map = NULL;
  if (pf != NULL && size > 0) {
    map = mmap(NULL, (size_t)size, PROT_READ, MAP_PRIVATE, fileno(f), 0);
    if (map == MAP_FAILED) map = NULL;
  }
  fclose(f);
  /* An empty file has nothing to map: it reads as no bytes at all. */
  if (pf == NULL || size < 0 || (size > 0 && map == NULL)) {
    free(pf);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  /* An empty file reads from an empty range of a static byte. */
  static const unsigned char kNothing = 0;
  pf->start = pf->pos = map != NULL ? (const unsigned char*)map : &kNothing;
  pf->end = pf->start + (map != NULL ? size : 0);
  pf->mapped = map != NULL ? (size_t)size : 0;
  *status = 0;
  return pf;
}

void pmfclose(PropFile* file) {
  if (file == NULL) return;
  if (file->mapped > 0) munmap((void*)file->start, file->mapped);
  free(file);
}

int pmfgetc(PropFile* file) {
  if (file->pos >= file->end) return -1;
  return *file->pos++;
}

void pmfungetc(PropFile* file) {
  if (file->pos > file->start) --file->pos;
}

PropFile* OpenPropFile(const char* path, unsigned* status, int secure) {
  if (path == NULL || path[0] == '\0') {
    *status = ZPROPS_NO_FILE;
    return NULL;
  }
  if (path[0] != '/') {
    *status = ZPROPS_NOT_ABSOLUTE;
    return NULL;
  }
  return pmfopen(path, status, secure);
}

ZPropsRecord* NewProperty(ZPropertiesHandle handle, const char* key, const char* raw, unsigned* status) {
  ZPropsRecord* r = (ZPropsRecord*)calloc(1, sizeof(ZPropsRecord));
  if (r != NULL) {
    r->name = strdup(key);
    r->raw = strdup(raw);
  }
  if (r == NULL || r->name == NULL || r->raw == NULL) {
    if (r != NULL) {
      free(r->name);
      free(r->raw);
      free(r);
    }
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  r->next = handle->first;
  handle->first = r;
  return r;
}

/* Finishes a growable text: a NUL appended and the bytes handed out. */
static char* finishText(GrowBuffer* b, unsigned* status) {
  if (GrowBufPutc(b, 0) == NULL) {
    GrowBufFree(b, 0);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  return (char*)GrowBufRelease(b);
}

char* ReadInValue(PropFile* file, unsigned* status) {
  GrowBuffer b;
  NewGrowBuffer(&b, 128);
  int quoted = 0;
  int ok = 1;
  for (;;) {
    int c = pmfgetc(file);
    if (c < 0 || IsLineEnd(c)) break;
    if (quoted) {
      if (c == '"') {
        quoted = 0;
      } else if (c == '\\' || c == ' ' || c == '\t') {
        ok = ok && GrowBufPutc(&b, '\\') && GrowBufPutc(&b, c);
      } else {
        ok = ok && GrowBufPutc(&b, c);
      }
      continue;
    }
    if (c == '"') {
      quoted = 1;
    } else if (c == '\\') {
      int n = pmfgetc(file);
      if (n < 0) break;
      if (IsLineEnd(n)) {
        /* A continued line: the line end and the white space after it become one blank. */
        int w;
        while ((w = pmfgetc(file)) >= 0 && IsWhitespace(w)) {
        }
        if (w >= 0) pmfungetc(file);
        ok = ok && GrowBufPutc(&b, ' ');
      } else {
        ok = ok && GrowBufPutc(&b, '\\') && GrowBufPutc(&b, n);
      }
    } else {
      ok = ok && GrowBufPutc(&b, c);
    }
  }
  if (!ok) {
    GrowBufFree(&b, 0);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  return finishText(&b, status);
}

static void skipLine(PropFile* f) {
  int c;
  while ((c = pmfgetc(f)) >= 0 && !IsLineEnd(c)) {
  }
}

/* True when the bytes at the file's position begin with one of prefixes. */
static int matchesPrefix(const PropFile* f, const char* const* prefixes) {
  size_t left = (size_t)(f->end - f->pos);
  for (const char* const* p = prefixes; *p != NULL; ++p) {
    size_t n = strlen(*p);
    if (n <= left && memcmp(f->pos, *p, n) == 0) return 1;
  }
  return 0;
}

ZPropertiesHandle LoadPropertiesInternal(const char* path, const char* const* prefixes, unsigned* status, int secure) {
  unsigned dummy;
  if (status == NULL) status = &dummy;
  PropFile* f = OpenPropFile(path, status, secure);
  if (f == NULL) return NULL;
  ZPropertiesHandle h = (ZPropertiesHandle)calloc(1, sizeof(PropertiesData));
  if (h == NULL) {
    pmfclose(f);
    *status = ZPROPS_OUT_OF_MEMORY;
    return NULL;
  }
  unsigned st = 0;
  for (;;) {
    int c = pmfgetc(f);
    if (c < 0) break;
    if (c == '#' || c == '!') {
      skipLine(f);
      continue;
    }
    if (IsLineEnd(c)) continue;
    while (c >= 0 && !IsLineEnd(c) && isspace(c)) c = pmfgetc(f);
    if (c < 0) break;
    if (IsLineEnd(c)) continue;
    pmfungetc(f);
    if (prefixes != NULL && !matchesPrefix(f, prefixes)) {
      skipLine(f);
      continue;
    }
    GrowBuffer key;
    NewGrowBuffer(&key, 64);
    int ok = 1;
    while ((c = pmfgetc(f)) >= 0 && c != ' ' && c != '\t' && c != ':' && c != '=') {
      if (c == '\\') {
        int n = pmfgetc(f);
        if (n < 0) break;
        c = ProcessEscape(n);
      }
      ok = ok && GrowBufPutc(&key, c);
    }
    if (!ok) {
      GrowBufFree(&key, 0);
      st = ZPROPS_OUT_OF_MEMORY;
      break;
    }
    if (c < 0) {
      /* A key without separator at the end of the file ends the loading. */
      GrowBufFree(&key, 0);
      break;
    }
    if (c != '=') {
      int n = pmfgetc(f);
      if (n >= 0 && n != '=') pmfungetc(f);
    }
    char* name = finishText(&key, &st);
    char* raw = name == NULL ? NULL : ReadInValue(f, &st);
    if (raw == NULL || NewProperty(h, name, raw, &st) == NULL) {
      free(name);
      free(raw);
      if (st == 0) st = ZPROPS_OUT_OF_MEMORY;
      break;
    }
    free(name);
    free(raw);
  }
  pmfclose(f);
  if (st != 0) {
    FreeProperties(h);
    *status = st;
    return NULL;
  }
  *status = 0;
  return h;
}

ZPropertiesHandle LoadProperties(const char* path, const char* const* prefixes, unsigned* status) {
  return LoadPropertiesInternal(path, prefixes, status, 1);
}

ZPropertiesHandle LoadPropertiesWithoutSecurity(const char* path, const char* const* prefixes, unsigned* status) {
  return LoadPropertiesInternal(path, prefixes, status, 0);
}
