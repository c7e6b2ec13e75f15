/* Integrity and secrecy under the local RPC protocol: the XXH64 signature of
 * version-5 headers and bodies, and the DES-CBC cipher of protected blobs
 * with its sixteen designated keys. */
#ifndef LUMO2_INCLUDE_MSGSIGN_H_
#define LUMO2_INCLUDE_MSGSIGN_H_

#include <stddef.h>
#include <stdint.h>

#include "lumo2/include/wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration key naming a root-owned file of the 16 designated keys (128
 * bytes); without it the built-in table serves. A named file that cannot be
 * used (missing, untrusted, not 128 bytes) leaves no keys: protected blobs
 * fail with 206, and one error line goes to the system log. */
#define LUMO2_PROTECTED_KEYS_KEY "lumo2.protected.keys.file"
/* The configuration file read for that key. */
#ifndef LUMO2_CONF_FILE
#define LUMO2_CONF_FILE "/etc/morvex/morvex.conf"
#endif

/* XXH64 with seed over data followed by the key block (when given). Returns
 * 0, 427 for null data, zero length or a null out pointer, 408 without memory. */
int Lumo2Hash(const void* data, size_t length, const void* key, size_t keyLength, uint64_t seed, uint64_t* hash);
/* The signature of a version-5 header and its body (header->buffer: the
 * 48-byte header area, then bodyLength bytes). 0, 412 for a null argument,
 * 408 without memory. The header's signature field is left as it was. */
int generateSignatureV5(SessionHeader* header, uint64_t* signature);
/* 0 when the header's signature matches its recomputation, 425 when not. */
int verifySignatureV5(SessionHeader* header);

/* Fills bytes from the kernel's random source; 0, or -1. */
int Lumo2RandomBytes(void* bytes, size_t length);

int DES_generateIV(unsigned char** iv, uint16_t* length);
void DES_freeIV(unsigned char* iv);
int DES_DESIGNATE_getEncKey(unsigned char** key, uint16_t* index);
int DES_DESIGNATE_getDecKey(unsigned char** key, uint16_t index);
void DES_DESIGNATE_freeKey(unsigned char* key);
/* DES-CBC over length bytes; a final partial block is completed with zero
 * bytes, so out must hold length rounded up to 8. -1 when the key is refused. */
int DES_CBC_encrypt(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                    const unsigned char* iv);
/* DES-CBC decryption of whole blocks. -1 when the key is refused. */
int DES_CBC_decrypt(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                    const unsigned char* iv);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_MSGSIGN_H_ */
