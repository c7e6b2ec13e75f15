/* Wire format of local RPC sessions: the handshake constants, the message
 * headers of versions 2 to 5 in host byte order, packed, and the header's
 * in-memory view that both session sides and the signature share. */
#ifndef LUMO2_INCLUDE_WIRE_H_
#define LUMO2_INCLUDE_WIRE_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMO2_MAGIC 0xABCD8012u
#define LUMO2_MAX_BODY 0x100000u
#define LUMO2_HEADER_LEN_V2 8u
#define LUMO2_HEADER_LEN_V4 34u
#define LUMO2_HEADER_LEN_V5 48u
/* Servers build replies behind the largest header. */
#define LUMO2_SERVER_RESERVE LUMO2_HEADER_LEN_V5
#define LUMO2_V5_HELLO_LEN 8u
#define LUMO2_V5_ANSWER_LEN 16u

/* Version-5 header flags. */
enum { LUMO2_FLAG_SIGNED = 1, LUMO2_FLAG_DO_ASYNC = 2 };

/* The fields of every version's header; a version uses the ones it has. */
typedef struct SessionHeader {
  uint32_t magic;
  uint16_t headerLength;
  uint32_t version;
  uint64_t pid;
  uint32_t sequence;
  uint64_t time;
  uint16_t flags;
  uint64_t signature;
  uint32_t status;
  uint32_t bodyLength;
  uint32_t totalLength; /* versions 2 and 3 */
  /* The message buffer: the header area of the version's length, then the body. */
  unsigned char* buffer;
} SessionHeader;

/* Writes the header's wire form of its version (8, 34 or 48 bytes) to out. */
void Lumo2HeaderToWire(const SessionHeader* header, unsigned version, unsigned char* out);
/* Reads a header of version from wire bytes (8, 34 or 48 of them). */
void Lumo2HeaderFromWire(SessionHeader* header, unsigned version, const unsigned char* wire);
/* The header length of a protocol version: 8, 34 or 48. */
unsigned Lumo2HeaderLength(unsigned version);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_WIRE_H_ */
