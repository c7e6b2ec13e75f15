/* Typed messages of the local RPC protocol: a 16-bit type, tagged items and
 * an end tag, built into a growable buffer behind a reserve for the session
 * header, checked on receipt and read back item by item. */
#ifndef LUMO2_INCLUDE_MSG_H_
#define LUMO2_INCLUDE_MSG_H_

#include <stddef.h>
#include <stdint.h>

#include "lumo2/include/growbuf.h"
#include "lumo2/include/msgtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message-layer status; texts from MsgErr2Str. */
typedef enum MsgStatus {
  MSG_SUCCESS = 0,
  MSG_OUT_OF_MEMORY = 200,
  MSG_UNEXPECTED_DATA = 201,
  MSG_INCORRECT_TYPE = 202, /* the next item has another tag */
  MSG_AT_MSG_END = 203,     /* the next item is the end tag, or a readable message was written to */
  MSG_NOT_COMPLETE = 204,
  MSG_ENC_TYPE_NOSUPP = 205,
  MSG_ENC_ERROR = 206,
  MSG_INVALID = 207
} MsgStatus;

typedef enum MsgDirection { MSG_REQUEST = 0, MSG_REPLY = 1 } MsgDirection;

/* Item tags. */
enum {
  MSG_TAG_END = 0,
  MSG_TAG_BOOL = 1,
  MSG_TAG_INT32 = 2,
  MSG_TAG_UINT32 = 3,
  MSG_TAG_STRING = 4,
  MSG_TAG_PASSWORD = 5,
  MSG_TAG_BLOB = 6,
  MSG_TAG_STRINGSET = 7,
  MSG_TAG_KEYVALUESET = 8,
  MSG_TAG_PROTECTEDBLOB = 9
};

/* Message states. */
enum {
  MSG_STATE_FREED = 0,
  MSG_STATE_BUILDING = 0x10,
  MSG_STATE_ERROR = 0x11,
  MSG_STATE_READABLE = 0x20
};

/* Flags byte bits. */
enum { MSG_FLAG_SENSITIVE = 1, MSG_FLAG_DO_ASYNC = 2, MSG_FLAG_SIG_CHECKS = 4 };

/* Largest protected-blob plaintext: the padded length must fit 16 bits. */
#define MSG_PROTECTED_BLOB_MAX 65528u
/* Length standing for a null text, blob or set. */
#define MSG_NULL_LENGTH 0xFFFFFFFFu

typedef struct MsgData {
  uint32_t state;
  MsgDefinitionHandle table;
  uint8_t flags;
  uint32_t headerReserve;
  uint8_t openSet; /* bit 0 string or blob set, bit 1 key/value set */
  uint32_t setCount;
  uint32_t setCountPos;
  GrowBuffer buffer;      /* while building */
  unsigned char* first;   /* while readable: start of the header reserve */
  unsigned char* end;     /* past the last byte */
  unsigned char* cursor;  /* next byte to read */
} MsgData;
typedef MsgData* MsgHandle;

typedef const char** MsgStringSet; /* null-ended */
typedef struct MsgKeyValuePair {
  const char* key;
  const char* value;
} MsgKeyValuePair; /* arrays end with {null, null} */
typedef struct MsgBlob {
  uint32_t length; /* MSG_NULL_LENGTH for a null member */
  unsigned char* bytes;
} MsgBlob; /* arrays end with {0, null} */

/* A caller's own key for protected blobs; replaces the descriptor's key
 * operations. getKey answers non-zero on failure. */
typedef struct MsgKeyProvider {
  uint32_t encType; /* only the low byte counts */
  int (*getKey)(unsigned char** key);
  void (*freeKey)(unsigned char* key);
} MsgKeyProvider;

/* One encryption type of protected blobs; each operation answers 0 on success. */
typedef struct MsgEncType {
  uint32_t typeId;
  uint16_t blockSize;
  uint16_t ivSize;
  int (*generateIV)(unsigned char** iv, uint16_t* length);
  void (*freeIV)(unsigned char* iv);
  int (*getEncKey)(unsigned char** key, uint16_t* index);
  int (*getDecKey)(unsigned char** key, uint16_t index);
  void (*freeKey)(unsigned char* key);
  int (*encrypt)(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                 const unsigned char* iv);
  int (*decrypt)(const unsigned char* in, unsigned char* out, uint32_t length, const unsigned char* key,
                 const unsigned char* iv);
} MsgEncType;

extern const MsgEncType g_enctype_list[];
extern const uint32_t g_enctype_count;
/* The descriptor of a type id, or null. */
const MsgEncType* find_msg_enctype(uint32_t typeId);

/* Text of a message-layer status; null for 0 and unknown numbers. */
const char* MsgErr2Str(int status);

/* A new message being built: headerReserve zero bytes, then the type.
 * Null with 207 for an absent table or unknown type, 200 without memory. */
MsgHandle MsgNew(MsgType type, MsgDirection direction, MsgDefinitionHandle table, uint32_t headerReserve,
                 int* status);
/* Closes an open set, appends the end tag and makes the message readable. */
int MsgComplete(MsgHandle msg);
/* A readable message over received bytes (header reserve, then body); 207
 * when the body fails the validity walk. Without copy the message takes the
 * malloc'd bytes (also on failure, when it frees them). */
MsgHandle MsgNewFromData(unsigned char* bytes, size_t size, int copy, MsgDefinitionHandle table,
                         uint32_t headerReserve, int* status);
/* Releases msg, zeroing everything first when it is sensitive; null ignored. */
void MsgFree(MsgHandle msg);
/* The bytes of a readable message, header reserve included. */
int MsgGetData(MsgHandle msg, unsigned char** bytes, size_t* length);
int MsgReadMsgType(MsgHandle msg, MsgType* type);
int MsgReadDoAsync(MsgHandle msg, int* doAsync);
int MsgSetSigChecks(MsgHandle msg, int on);
/* Debug text of msg (caller frees); secrets show as kinds and lengths. */
char* Msg2String(MsgHandle msg);
/* Msg2String for the TRACE request and reply lines: every type whose table
 * flag carries the sensitive bit (the types needing authentication too)
 * shows its texts, blobs and set members as kinds and lengths only. */
char* Msg2TraceString(MsgHandle msg);
/* 0 when body (the bytes after the header reserve) passes the validity walk. */
int MsgValidateBody(const unsigned char* body, size_t length);

int MsgWriteBool(MsgHandle msg, int value);
int MsgWriteInt32(MsgHandle msg, int32_t value);
int MsgWriteUInt32(MsgHandle msg, uint32_t value);
int MsgWriteString(MsgHandle msg, const char* text);
int MsgWritePassword(MsgHandle msg, const char* text);
int MsgWriteBlob(MsgHandle msg, const void* bytes, uint32_t length);
int MsgWriteStringSet(MsgHandle msg, const char* const* set);
int MsgWriteKeyValueSet(MsgHandle msg, const MsgKeyValuePair* set);
int MsgWriteBeginStringSet(MsgHandle msg);
int MsgWriteBeginKeyValueSet(MsgHandle msg);
int MsgWriteAppendStringToSet(MsgHandle msg, const char* text);
int MsgWriteAppendBlobToSet(MsgHandle msg, const void* bytes, uint32_t length);
int MsgWriteAppendKeyValuePair(MsgHandle msg, const char* key, const char* value);
/* Enciphers plaintext (1 to 65528 bytes) into a tag-9 item. */
int MsgWriteProtectedBlob(MsgHandle msg, const void* plaintext, uint32_t length, const MsgKeyProvider* provider);

int MsgReadBool(MsgHandle msg, int* value);
int MsgReadInt32(MsgHandle msg, int32_t* value);
int MsgReadUInt32(MsgHandle msg, uint32_t* value);
int MsgReadString(MsgHandle msg, char** text);
int MsgReadPassword(MsgHandle msg, char** text);
int MsgReadBlob(MsgHandle msg, unsigned char** bytes, uint32_t* length);
int MsgReadStringSet(MsgHandle msg, char*** set);
int MsgReadKeyValueSet(MsgHandle msg, MsgKeyValuePair** set);
int MsgReadBlobSet(MsgHandle msg, MsgBlob** set);
int MsgReadIntArray(MsgHandle msg, int** array, int count);
int MsgReadBoolArray(MsgHandle msg, int** array, int count);
/* Deciphers a tag-9 item into a new buffer (caller frees, wiping). */
int MsgReadProtectedBlob(MsgHandle msg, unsigned char** plaintext, uint32_t* length, const MsgKeyProvider* provider);
int MsgPeekData(MsgHandle msg, int* tag);

void FreeBlob(void* bytes, uint32_t length, int wipe);
void FreeString(char* text, int wipe);
void FreeMsgStringSet(char** set, int wipe);
void FreeMsgKeyValueSet(MsgKeyValuePair* set, int wipe);
void FreeMsgBlobSet(MsgBlob* set, int wipe);
void FreeStringSet(char** set);
int StringSetSize(const char* const* set);

#ifdef __cplusplus
}
#endif

#endif /* LUMO2_INCLUDE_MSG_H_ */
