/* The growable byte buffer. */
#include "lumo2/include/growbuf.h"

#include <stdlib.h>
#include <string.h>

void Lumo2Wipe(void* bytes, size_t length) {
  if (bytes == NULL) return;
  volatile unsigned char* p = (volatile unsigned char*)bytes;
  while (length-- > 0) *p++ = 0;
}

void NewGrowBuffer(GrowBuffer* buffer, uint32_t hint) {
  buffer->start = buffer->wp = buffer->limit = NULL;
  buffer->hint = hint == 0 ? 512 : hint;
}

/* Makes room for n more bytes when n is not strictly less than the free
 * space. The first allocation takes the larger of 2n and the hint, later ones
 * 2n plus the hint but at least twice the written bytes plus n (so many small
 * puts cost linear time); every allocation makes the hint its capacity. A
 * growth never allocates less than the written bytes plus n; a size past 32
 * bits or past size_t refuses with 0 and leaves the bytes as they were. A
 * move copies into new storage and wipes the old, since the buffer may hold
 * secrets. */
static int growFor(GrowBuffer* b, size_t n) {
  size_t used = (size_t)(b->wp - b->start);
  size_t room = (size_t)(b->limit - b->wp);
  if (b->start != NULL && n < room) return 1;
  if (n > (SIZE_MAX - b->hint) / 2 || n > SIZE_MAX - used) return 0;
  size_t twice = 2 * n;
  size_t need = used + n;
  size_t cap;
  if (b->start == NULL) {
    cap = twice > b->hint ? twice : b->hint;
  } else {
    cap = twice + b->hint;
    if (need <= SIZE_MAX / 2 && cap < 2 * need) cap = 2 * need;
  }
  if (cap < need) cap = need;
#if SIZE_MAX > UINT32_MAX
  if (need > UINT32_MAX) return 0;
  if (cap > UINT32_MAX) cap = UINT32_MAX;
#endif
  unsigned char* fresh = (unsigned char*)malloc(cap);
  if (fresh == NULL) return 0;
  if (b->start != NULL) {
    memcpy(fresh, b->start, used);
    Lumo2Wipe(b->start, (size_t)(b->limit - b->start));
    free(b->start);
  }
  b->hint = (uint32_t)cap;
  b->start = fresh;
  b->wp = fresh + used;
  b->limit = fresh + cap;
  return 1;
}

GrowBuffer* GrowBufPutmem(GrowBuffer* buffer, size_t length, const void* bytes) {
  if (bytes == NULL) return buffer;
  if (!growFor(buffer, length)) return NULL;
  if (length > 0) memcpy(buffer->wp, bytes, length);
  buffer->wp += length;
  return buffer;
}

GrowBuffer* GrowBufPutc(GrowBuffer* buffer, int byte) {
  unsigned char c = (unsigned char)byte;
  return GrowBufPutmem(buffer, 1, &c);
}

GrowBuffer* GrowBufPuts(GrowBuffer* buffer, const char* text) {
  if (text == NULL) return buffer;
  return GrowBufPutmem(buffer, strlen(text), text);
}

GrowBuffer* GrowBufSetmem(GrowBuffer* buffer, size_t offset, size_t length, const void* bytes) {
  if (bytes == NULL) return buffer;
  size_t used = GrowBufSize(buffer);
  if (offset > used || length > used - offset) return NULL;
  memcpy(buffer->start + offset, bytes, length);
  return buffer;
}

void GrowBufUnputc(GrowBuffer* buffer) {
  if (buffer->wp > buffer->start) --buffer->wp;
}

size_t GrowBufSize(const GrowBuffer* buffer) { return (size_t)(buffer->wp - buffer->start); }

unsigned char* GrowBufPeek(const GrowBuffer* buffer) { return buffer->start; }

unsigned char* GrowBufRelease(GrowBuffer* buffer) {
  unsigned char* bytes = buffer->start;
  buffer->start = buffer->wp = buffer->limit = NULL;
  return bytes;
}

void GrowBufFree(GrowBuffer* buffer, int wipe) {
  if (buffer->start != NULL && wipe) Lumo2Wipe(buffer->start, GrowBufSize(buffer));
  free(buffer->start);
  buffer->start = buffer->wp = buffer->limit = NULL;
}
