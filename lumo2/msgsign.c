/* Version-5 signatures and the protected-blob cipher. */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "lumo2/include/msgsign.h"

#include <errno.h>
#include <openssl/des.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <syslog.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "juvo/util/include/secure_open.h"
#include "lumo2/include/growbuf.h"
#include "lumo2/include/msg.h"
#include "lumo2/include/session.h"
#include "lumo2/include/zprops.h"

/* Protocol constants of the key block: every build that talks to another
 * uses the same ones. */
#define LUMO2_KEYBLOCK_ADDEND 0x5A17C3E9u
#define LUMO2_KEYBLOCK_MASK 0xA5u
#define LUMO2_KEYBLOCK_LEN 20u

int Lumo2Hash(const void* data, size_t length, const void* key, size_t keyLength, uint64_t seed, uint64_t* hash) {
  if (data == NULL || length == 0 || hash == NULL) return SESSION_INVALID_PARAM;
  size_t total = length + (key != NULL ? keyLength : 0);
  unsigned char* joined = (unsigned char*)malloc(total);
  if (joined == NULL) return SESSION_OUT_OF_MEMORY;
  memcpy(joined, data, length);
  if (key != NULL && keyLength > 0) memcpy(joined + length, key, keyLength);
  *hash = XXH64(joined, total, seed);
  Lumo2Wipe(joined, total);
  free(joined);
  return 0;
}

int generateSignatureV5(SessionHeader* header, uint64_t* signature) {
  if (header == NULL || signature == NULL || header->buffer == NULL) return SESSION_BAD_HANDLE;
  unsigned char wire[LUMO2_HEADER_LEN_V5];
  uint64_t saved = header->signature;
  header->signature = 0;
  Lumo2HeaderToWire(header, 5, wire);
  header->signature = saved;

  unsigned char block[LUMO2_KEYBLOCK_LEN];
  uint32_t adjusted = header->sequence + LUMO2_KEYBLOCK_ADDEND;
  memcpy(block, &adjusted, 4);
  memcpy(block + 4, &header->pid, 8);
  memcpy(block + 12, &header->time, 8);
  for (size_t i = 0; i < sizeof(block); ++i) block[i] ^= LUMO2_KEYBLOCK_MASK;

  /* The hash of header, body and key block, as Lumo2Hash computes it over
   * their concatenation, streamed so that the body is not copied. */
  XXH64_state_t state;
  XXH64_reset(&state, header->sequence);
  XXH64_update(&state, wire, sizeof(wire));
  XXH64_update(&state, header->buffer + LUMO2_HEADER_LEN_V5, header->bodyLength);
  XXH64_update(&state, block, sizeof(block));
  *signature = XXH64_digest(&state);
  Lumo2Wipe(block, sizeof(block));
  Lumo2Wipe(&state, sizeof(state));
  return 0;
}

int verifySignatureV5(SessionHeader* header) {
  if (header == NULL) return SESSION_BAD_HANDLE;
  uint64_t computed = 0;
  int s = generateSignatureV5(header, &computed);
  if (s != 0) return s;
  return computed == header->signature ? 0 : SESSION_ACCESS_DENIED;
}

int Lumo2RandomBytes(void* bytes, size_t length) {
  unsigned char* p = (unsigned char*)bytes;
  while (length > 0) {
    ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += n;
    length -= (size_t)n;
  }
  return 0;
}

/* ---- Designated keys ----------------------------------------------------------- */

#define LUMO2_KEY_COUNT 16
#define LUMO2_KEY_LEN 8

/* The default designated keys; a deployment replaces them with its key file. */
static const unsigned char kBuiltinKeys[LUMO2_KEY_COUNT][LUMO2_KEY_LEN] = {
    {0x3b, 0x91, 0x5e, 0xc7, 0x20, 0xa4, 0x6d, 0xf8}, {0x86, 0x1f, 0xd2, 0x4a, 0x73, 0xe5, 0x0c, 0xb9},
    {0x57, 0xc8, 0x2d, 0x9e, 0x64, 0x13, 0xfa, 0x80}, {0xe1, 0x46, 0xb3, 0x7c, 0x08, 0xd5, 0x92, 0x2f},
    {0x1a, 0xbd, 0x60, 0xf3, 0x4e, 0x89, 0xc2, 0x37}, {0xa9, 0x52, 0x0e, 0xdb, 0x31, 0x7f, 0xc4, 0x68},
    {0x7d, 0xe6, 0x94, 0x25, 0xb8, 0x0b, 0x4f, 0xd1}, {0xc3, 0x38, 0xf7, 0x61, 0x9a, 0xde, 0x15, 0x4c},
    {0x2e, 0x85, 0xcb, 0x10, 0x6f, 0xb2, 0xe9, 0x53}, {0x94, 0x0d, 0x71, 0xae, 0xd6, 0x3c, 0x87, 0xf5},
    {0x4b, 0xf0, 0x39, 0x82, 0x1d, 0xc6, 0x5a, 0xe4}, {0xd8, 0x67, 0xa1, 0x5f, 0xe2, 0x29, 0x70, 0x0e},
    {0x65, 0xac, 0x1e, 0xc9, 0x83, 0x54, 0xbf, 0x3a}, {0xf2, 0x2b, 0x86, 0x07, 0x5d, 0xe8, 0x31, 0x9c},
    {0x08, 0xd4, 0x4d, 0xb6, 0xfa, 0x73, 0xa0, 0x1f}, {0xb7, 0x79, 0xe3, 0x34, 0x0a, 0x9f, 0x66, 0xcd},
};

static unsigned char g_keys[LUMO2_KEY_COUNT][LUMO2_KEY_LEN];
static int g_keysUsable;
static pthread_once_t g_keysOnce = PTHREAD_ONCE_INIT;

/* Why a named key file could not be used, for the error line. */
static const char* keyFileReason(int openResult, int openErrno) {
  switch (openResult) {
    case SECURE_OPEN_MISSING:
      return "it does not exist";
    case SECURE_OPEN_NOT_ROOT:
      return "it is not owned by root";
    case SECURE_OPEN_WORLD:
      return "it is world writable";
    case SECURE_OPEN_DENIED:
      return "permission denied";
    case SECURE_OPEN_SYMLINK:
      return "it is a symbolic link";
    case SECURE_OPEN_HARDLINKS:
      return "it has more than one hard link";
    case SECURE_OPEN_NOT_REGULAR:
      return "it is not a regular file";
    default:
      return strerror(openErrno);
  }
}

/* Reads the key file named in the configuration, through the trust checks.
 * A key file that is named but cannot be used leaves no usable keys, and
 * says so in the system log: the administrator asked for keys of the
 * deployment, and blobs made under the built-in ones would be neither
 * private to it nor understood by its peers. */
static void loadKeys(void) {
  memcpy(g_keys, kBuiltinKeys, sizeof(g_keys));
  g_keysUsable = 1;
  unsigned status = 0;
  ZPropertiesHandle props = LoadProperties(LUMO2_CONF_FILE, NULL, &status);
  if (props == NULL) return;
  const char* path = GetProperty(props, LUMO2_PROTECTED_KEYS_KEY, NULL, &status);
  if (path != NULL && path[0] != '\0') {
    g_keysUsable = 0;
    Lumo2Wipe(g_keys, sizeof(g_keys));
    int result = 0;
    int fd = SecureOpenForReading(path, &result);
    int openErrno = errno;
    const char* reason = NULL;
    char sizeText[64];
    if (fd < 0) {
      reason = keyFileReason(result, openErrno);
    } else {
      unsigned char buf[sizeof(g_keys) + 1];
      size_t got = 0;
      ssize_t n;
      while (got < sizeof(buf) && ((n = read(fd, buf + got, sizeof(buf) - got)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) got += (size_t)n;
      close(fd);
      if (got == sizeof(g_keys)) {
        memcpy(g_keys, buf, sizeof(g_keys));
        g_keysUsable = 1;
      } else {
        snprintf(sizeText, sizeof(sizeText), "it does not hold exactly %u bytes", (unsigned)sizeof(g_keys));
        reason = sizeText;
      }
      Lumo2Wipe(buf, sizeof(buf));
    }
    if (!g_keysUsable)
      syslog(LOG_ERR, "Cannot use the protected blob key file '%s' named by %s: %s; protected blobs are refused",
             path, LUMO2_PROTECTED_KEYS_KEY, reason);
  }
  FreeProperties(props);
}

static int copyKey(unsigned char** key, uint16_t index) {
  pthread_once(&g_keysOnce, loadKeys);
  if (key == NULL || index >= LUMO2_KEY_COUNT || !g_keysUsable) return -1;
  unsigned char* k = (unsigned char*)malloc(LUMO2_KEY_LEN);
  if (k == NULL) return -1;
  memcpy(k, g_keys[index], LUMO2_KEY_LEN);
  DES_set_odd_parity((DES_cblock*)k);
  *key = k;
  return 0;
}

int DES_DESIGNATE_getEncKey(unsigned char** key, uint16_t* index) {
  unsigned char r;
  if (index == NULL || Lumo2RandomBytes(&r, 1) != 0) return -1;
  *index = (uint16_t)(r % LUMO2_KEY_COUNT);
  return copyKey(key, *index);
}

int DES_DESIGNATE_getDecKey(unsigned char** key, uint16_t index) { return copyKey(key, index); }

void DES_DESIGNATE_freeKey(unsigned char* key) {
  if (key == NULL) return;
  Lumo2Wipe(key, LUMO2_KEY_LEN);
  free(key);
}

int DES_generateIV(unsigned char** iv, uint16_t* length) {
  if (iv == NULL || length == NULL) return -1;
  unsigned char* v = (unsigned char*)malloc(8);
  if (v == NULL) return -1;
  if (Lumo2RandomBytes(v, 8) != 0) {
    free(v);
    return -1;
  }
  *iv = v;
  *length = 8;
  return 0;
}

void DES_freeIV(unsigned char* iv) { free(iv); }

static int cbc(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
               const unsigned char* iv, int enc) {
  DES_cblock k, ivec;
  DES_key_schedule schedule;
  memcpy(k, key, 8);
  memcpy(ivec, iv, 8);
  int rc = DES_set_key_checked(&k, &schedule);
  Lumo2Wipe(k, sizeof(k));
  if (rc != 0) {
    Lumo2Wipe(&schedule, sizeof(schedule));
    return -1;
  }
  uint32_t whole = length - length % 8;
  if (whole > 0) DES_ncbc_encrypt(in, out, (long)whole, &schedule, &ivec, enc);
  if (whole < length) {
    /* The final partial block, completed with zero bytes. */
    unsigned char last[8] = {0};
    memcpy(last, in + whole, length - whole);
    DES_ncbc_encrypt(last, out + whole, 8, &schedule, &ivec, enc);
    Lumo2Wipe(last, sizeof(last));
  }
  Lumo2Wipe(&schedule, sizeof(schedule));
  return 0;
}

int DES_CBC_encrypt(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                    const unsigned char* iv) {
  return cbc(in, out, length, key, iv, DES_ENCRYPT);
}

int DES_CBC_decrypt(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                    const unsigned char* iv) {
  if (length % 8 != 0) return -1;
  return cbc(in, out, length, key, iv, DES_DECRYPT);
}

const MsgEncType g_enctype_list[] = {
    {1, 8, 8, DES_generateIV, DES_freeIV, DES_DESIGNATE_getEncKey, DES_DESIGNATE_getDecKey, DES_DESIGNATE_freeKey,
     DES_CBC_encrypt, DES_CBC_decrypt},
};
const uint32_t g_enctype_count = 1;

const MsgEncType* find_msg_enctype(uint32_t typeId) {
  for (uint32_t i = 0; i < g_enctype_count; ++i) {
    if (g_enctype_list[i].typeId == typeId) return &g_enctype_list[i];
  }
  return NULL;
}
