/* Wire forms of the message headers. */
#include "lumo2/include/wire.h"

#include <string.h>

/* Converts headers between SessionHeader and their packed bytes, with one layout for versions 4
   and 5, which differ from offset 30 on, and a short one for the rest. */
unsigned Lumo2HeaderLength(unsigned version) {
  if (version == 4) return LUMO2_HEADER_LEN_V4;
  if (version == 5) return LUMO2_HEADER_LEN_V5;
  return LUMO2_HEADER_LEN_V2;
}

/* Copying avoids unaligned access, as with the 8-byte pid at offset 10, and keeps the host's byte
   order. */
#define PUT(off, field) memcpy(out + (off), &header->field, sizeof(header->field))
#define GET(off, field) memcpy(&header->field, wire + (off), sizeof(header->field))

void Lumo2HeaderToWire(const SessionHeader* header, unsigned version, unsigned char* out) {
  PUT(0, magic);
  if (version != 4 && version != 5) {
    PUT(4, totalLength);
    return;
  }
  PUT(4, headerLength);
  PUT(6, version);
  PUT(10, pid);
  PUT(18, sequence);
  PUT(22, time);
  if (version == 4) {
    PUT(30, bodyLength);
    return;
  }
  PUT(30, flags);
  PUT(32, signature);
  PUT(40, status);
  PUT(44, bodyLength);
}

/* Nothing is validated here, and in the short form only magic and totalLength are written; other
   fields keep their old values. */
void Lumo2HeaderFromWire(SessionHeader* header, unsigned version, const unsigned char* wire) {
  GET(0, magic);
  if (version != 4 && version != 5) {
    GET(4, totalLength);
    return;
  }
  GET(4, headerLength);
  GET(6, version);
  GET(10, pid);
  GET(18, sequence);
  GET(22, time);
  if (version == 4) {
    GET(30, bodyLength);
    return;
  }
  GET(30, flags);
  GET(32, signature);
  GET(40, status);
  GET(44, bodyLength);
}
