/* The growable byte buffer of the plain-function libraries: messages, keys
 * and values are built in it. */
#ifndef LUMO2_INCLUDE_GROWBUF_H_
#define LUMO2_INCLUDE_GROWBUF_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GrowBuffer {
  unsigned char* start; /* first byte, null before the first put */
  unsigned char* wp;    /* next byte to write */
  unsigned char* limit; /* past the storage */
  uint32_t hint;        /* capacity of the next first allocation; grows with the buffer */
} GrowBuffer;

/* Resets buffer to empty with a capacity hint (512 when 0). */
void NewGrowBuffer(GrowBuffer* buffer, uint32_t hint);
/* The put operations return buffer, or null when memory runs out (the
 * written bytes stay). Null bytes or text write nothing. Storage that moves
 * is wiped before release, so secrets never linger in freed memory. */
GrowBuffer* GrowBufPutc(GrowBuffer* buffer, int byte);
GrowBuffer* GrowBufPuts(GrowBuffer* buffer, const char* text);
GrowBuffer* GrowBufPutmem(GrowBuffer* buffer, size_t length, const void* bytes);
/* Overwrites written bytes; null when offset + length passes the written part. */
GrowBuffer* GrowBufSetmem(GrowBuffer* buffer, size_t offset, size_t length, const void* bytes);
/* Drops the last written byte, when there is one. */
void GrowBufUnputc(GrowBuffer* buffer);
size_t GrowBufSize(const GrowBuffer* buffer);
unsigned char* GrowBufPeek(const GrowBuffer* buffer);
/* Hands the written bytes to the caller (malloc'd, caller frees; null when
 * nothing was written) and resets the buffer. */
unsigned char* GrowBufRelease(GrowBuffer* buffer);
/* Frees the bytes (zeroing the written ones first when wipe) and resets. */
void GrowBufFree(GrowBuffer* buffer, int wipe);

/* Zeroes length bytes in a way the compiler keeps. */
void Lumo2Wipe(void* bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_GROWBUF_H_ */
