/* Typed messages: building, the validity walk, reading and the debug text. */
#include "lumo2/include/msg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo2/include/msgsign.h"

static const char* const kMsgTexts[] = {"Out of memory",        "Unexpected data",
                                        "Incorrect data type",  "At end of message",
                                        "Message not completed", "Encryption type not supported",
                                        "Encryption or decryption error", "Message invalid"};

const char* MsgErr2Str(int status) {
  if (status < MSG_OUT_OF_MEMORY || status > MSG_INVALID) return NULL;
  return kMsgTexts[status - MSG_OUT_OF_MEMORY];
}

/* ---- Building -------------------------------------------------------------- */

MsgHandle MsgNew(MsgType type, MsgDirection direction, MsgDefinitionHandle table, uint32_t headerReserve,
                 int* status) {
  (void)direction;
  int dummy;
  if (status == NULL) status = &dummy;
  if (table == NULL || MsgTableGetMsgTypeName(table, type) == NULL || type > 0xFFFF) {
    *status = MSG_INVALID;
    return NULL;
  }
  MsgHandle msg = (MsgHandle)calloc(1, sizeof(MsgData));
  if (msg == NULL) {
    *status = MSG_OUT_OF_MEMORY;
    return NULL;
  }
  msg->table = table;
  if (MsgTableHasSensitiveData(table, type)) msg->flags |= MSG_FLAG_SENSITIVE;
  if (MsgTableGetDoAsync(table, type)) msg->flags |= MSG_FLAG_DO_ASYNC;
  msg->headerReserve = headerReserve;
  NewGrowBuffer(&msg->buffer, headerReserve + 512);
  uint16_t t16 = (uint16_t)type;
  int ok = 1;
  for (uint32_t i = 0; i < headerReserve && ok; ++i) ok = GrowBufPutc(&msg->buffer, 0) != NULL;
  if (ok) ok = GrowBufPutmem(&msg->buffer, sizeof(t16), &t16) != NULL;
  if (!ok) {
    GrowBufFree(&msg->buffer, 0);
    free(msg);
    *status = MSG_OUT_OF_MEMORY;
    return NULL;
  }
  msg->state = MSG_STATE_BUILDING;
  *status = MSG_SUCCESS;
  return msg;
}

/* Status for a write to msg in its present state. */
static int writable(MsgHandle msg) {
  if (msg == NULL || msg->state == MSG_STATE_ERROR) return MSG_INVALID;
  if (msg->state != MSG_STATE_BUILDING) return MSG_AT_MSG_END;
  return MSG_SUCCESS;
}

static int fail(MsgHandle msg, int status) {
  msg->state = MSG_STATE_ERROR;
  return status;
}

static void closeSet(MsgHandle msg) {
  if (msg->openSet == 0) return;
  GrowBufSetmem(&msg->buffer, msg->setCountPos, sizeof(uint32_t), &msg->setCount);
  msg->openSet = 0;
  msg->setCount = 0;
}

static int put(MsgHandle msg, const void* bytes, size_t length) {
  return GrowBufPutmem(&msg->buffer, length, bytes) != NULL;
}

static int putU32(MsgHandle msg, uint32_t v) { return put(msg, &v, sizeof(v)); }

/* A counted text or byte string; null is the null length. */
static int putCounted(MsgHandle msg, const void* bytes, uint32_t length) {
  if (bytes == NULL) return putU32(msg, MSG_NULL_LENGTH);
  return putU32(msg, length) && put(msg, bytes, length);
}

static int putText(MsgHandle msg, const char* text) {
  if (text == NULL) return putCounted(msg, NULL, 0);
  size_t n = strlen(text);
  if (n >= MSG_NULL_LENGTH) return 0;
  return putCounted(msg, text, (uint32_t)n);
}

/* Starts a write: checks the state and closes an open set. */
static int beginWrite(MsgHandle msg) {
  int s = writable(msg);
  if (s != MSG_SUCCESS) return s;
  closeSet(msg);
  return MSG_SUCCESS;
}

static int putTag(MsgHandle msg, int tag) { return GrowBufPutc(&msg->buffer, tag) != NULL; }

int MsgComplete(MsgHandle msg) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (!putTag(msg, MSG_TAG_END)) return fail(msg, MSG_OUT_OF_MEMORY);
  size_t size = GrowBufSize(&msg->buffer);
  msg->first = GrowBufRelease(&msg->buffer);
  msg->end = msg->first + size;
  msg->cursor = msg->first + msg->headerReserve + 2;
  msg->state = MSG_STATE_READABLE;
  return MSG_SUCCESS;
}

int MsgWriteBool(MsgHandle msg, int value) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  unsigned char b = value != 0;
  if (!putTag(msg, MSG_TAG_BOOL) || !put(msg, &b, 1)) return fail(msg, MSG_OUT_OF_MEMORY);
  return MSG_SUCCESS;
}

static int writeWord(MsgHandle msg, int tag, uint32_t v) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (!putTag(msg, tag) || !putU32(msg, v)) return fail(msg, MSG_OUT_OF_MEMORY);
  return MSG_SUCCESS;
}

int MsgWriteInt32(MsgHandle msg, int32_t value) { return writeWord(msg, MSG_TAG_INT32, (uint32_t)value); }
int MsgWriteUInt32(MsgHandle msg, uint32_t value) { return writeWord(msg, MSG_TAG_UINT32, value); }

static int writeText(MsgHandle msg, int tag, const char* text) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (!putTag(msg, tag) || !putText(msg, text)) return fail(msg, MSG_OUT_OF_MEMORY);
  return MSG_SUCCESS;
}

int MsgWriteString(MsgHandle msg, const char* text) { return writeText(msg, MSG_TAG_STRING, text); }
int MsgWritePassword(MsgHandle msg, const char* text) { return writeText(msg, MSG_TAG_PASSWORD, text); }

int MsgWriteBlob(MsgHandle msg, const void* bytes, uint32_t length) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (bytes != NULL && length == MSG_NULL_LENGTH) return fail(msg, MSG_UNEXPECTED_DATA);
  if (!putTag(msg, MSG_TAG_BLOB) || !putCounted(msg, bytes, length)) return fail(msg, MSG_OUT_OF_MEMORY);
  return MSG_SUCCESS;
}

int MsgWriteStringSet(MsgHandle msg, const char* const* set) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (set == NULL) return fail(msg, MSG_UNEXPECTED_DATA);
  uint32_t n = (uint32_t)StringSetSize(set);
  if (!putTag(msg, MSG_TAG_STRINGSET) || !putU32(msg, n)) return fail(msg, MSG_OUT_OF_MEMORY);
  for (uint32_t i = 0; i < n; ++i) {
    if (!putText(msg, set[i])) return fail(msg, MSG_OUT_OF_MEMORY);
  }
  return MSG_SUCCESS;
}

int MsgWriteKeyValueSet(MsgHandle msg, const MsgKeyValuePair* set) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (set == NULL) return fail(msg, MSG_UNEXPECTED_DATA);
  uint32_t n = 0;
  while (set[n].key != NULL || set[n].value != NULL) ++n;
  if (!putTag(msg, MSG_TAG_KEYVALUESET) || !putU32(msg, n)) return fail(msg, MSG_OUT_OF_MEMORY);
  for (uint32_t i = 0; i < n; ++i) {
    if (!putText(msg, set[i].key) || !putText(msg, set[i].value)) return fail(msg, MSG_OUT_OF_MEMORY);
  }
  return MSG_SUCCESS;
}

static int beginSet(MsgHandle msg, int tag, uint8_t kind) {
  int s = beginWrite(msg);
  if (s != MSG_SUCCESS) return s;
  if (!putTag(msg, tag)) return fail(msg, MSG_OUT_OF_MEMORY);
  msg->setCountPos = (uint32_t)GrowBufSize(&msg->buffer);
  if (!putU32(msg, 0)) return fail(msg, MSG_OUT_OF_MEMORY);
  msg->openSet = kind;
  msg->setCount = 0;
  return MSG_SUCCESS;
}

int MsgWriteBeginStringSet(MsgHandle msg) { return beginSet(msg, MSG_TAG_STRINGSET, 1); }
int MsgWriteBeginKeyValueSet(MsgHandle msg) { return beginSet(msg, MSG_TAG_KEYVALUESET, 2); }

int MsgWriteAppendStringToSet(MsgHandle msg, const char* text) {
  int s = writable(msg);
  if (s != MSG_SUCCESS) return s;
  if (msg->openSet != 1) return fail(msg, MSG_UNEXPECTED_DATA);
  if (!putText(msg, text == NULL ? "" : text)) return fail(msg, MSG_OUT_OF_MEMORY);
  ++msg->setCount;
  return MSG_SUCCESS;
}

int MsgWriteAppendBlobToSet(MsgHandle msg, const void* bytes, uint32_t length) {
  int s = writable(msg);
  if (s != MSG_SUCCESS) return s;
  if (msg->openSet != 1) return fail(msg, MSG_UNEXPECTED_DATA);
  int ok = (bytes == NULL || length == 0 || length == MSG_NULL_LENGTH) ? putU32(msg, MSG_NULL_LENGTH)
                                                                        : putCounted(msg, bytes, length);
  if (!ok) return fail(msg, MSG_OUT_OF_MEMORY);
  ++msg->setCount;
  return MSG_SUCCESS;
}

int MsgWriteAppendKeyValuePair(MsgHandle msg, const char* key, const char* value) {
  int s = writable(msg);
  if (s != MSG_SUCCESS) return s;
  if (msg->openSet != 2) return fail(msg, MSG_UNEXPECTED_DATA);
  if (key == NULL && value == NULL) return fail(msg, MSG_INCORRECT_TYPE);
  if (!putText(msg, key) || !putText(msg, value)) return fail(msg, MSG_OUT_OF_MEMORY);
  ++msg->setCount;
  return MSG_SUCCESS;
}

/* Releases a key through the provider when it brought one. */
static void freeKey(const MsgKeyProvider* provider, const MsgEncType* enc, unsigned char* key) {
  if (key == NULL) return;
  if (provider != NULL && provider->freeKey != NULL) {
    provider->freeKey(key);
  } else if (provider == NULL) {
    enc->freeKey(key);
  }
}

int MsgWriteProtectedBlob(MsgHandle msg, const void* plaintext, uint32_t length, const MsgKeyProvider* provider) {
  if (msg == NULL || plaintext == NULL || length == 0) return MSG_INVALID;
  if (length > MSG_PROTECTED_BLOB_MAX) return MSG_UNEXPECTED_DATA;
  int s = writable(msg);
  if (s != MSG_SUCCESS) return s;
  const MsgEncType* enc = find_msg_enctype(provider != NULL ? (provider->encType & 0xFF) : 1);
  if (enc == NULL) return MSG_ENC_TYPE_NOSUPP;
  uint32_t pad = (enc->blockSize - length % enc->blockSize) % enc->blockSize;
  uint32_t padded = length + pad;
  unsigned char* cipher = (unsigned char*)calloc(1, padded);
  if (cipher == NULL) return MSG_OUT_OF_MEMORY;

  unsigned char* key = NULL;
  uint16_t keyIndex = 0;
  unsigned char* iv = NULL;
  uint16_t ivLength = 0;
  unsigned char filler = 0;
  GrowBuffer data;
  NewGrowBuffer(&data, padded + 32);
  int result = MSG_SUCCESS;
  int keyOk = provider != NULL ? (provider->getKey != NULL && provider->getKey(&key) == 0)
                               : enc->getEncKey(&key, &keyIndex) == 0;
  if (!keyOk || enc->generateIV(&iv, &ivLength) != 0 || Lumo2RandomBytes(&filler, 1) != 0 ||
      enc->encrypt((const unsigned char*)plaintext, cipher, length, key, iv) != 0) {
    result = MSG_ENC_ERROR;
  } else {
    unsigned char type = (unsigned char)enc->typeId;
    uint16_t pad16 = (uint16_t)pad, len16 = (uint16_t)padded;
    int ok = GrowBufPutmem(&data, 2, &ivLength) && GrowBufPutmem(&data, ivLength, iv) &&
             GrowBufPutc(&data, type) && GrowBufPutc(&data, filler) && GrowBufPutmem(&data, 2, &keyIndex) &&
             GrowBufPutmem(&data, 2, &pad16) && GrowBufPutmem(&data, 2, &len16) &&
             GrowBufPutmem(&data, padded, cipher);
    if (!ok) {
      result = MSG_OUT_OF_MEMORY;
    } else {
      closeSet(msg);
      if (!putTag(msg, MSG_TAG_PROTECTEDBLOB) || !putCounted(msg, GrowBufPeek(&data), (uint32_t)GrowBufSize(&data)))
        result = MSG_OUT_OF_MEMORY;
    }
  }
  if (iv != NULL) enc->freeIV(iv);
  freeKey(provider, enc, key);
  Lumo2Wipe(cipher, padded);
  free(cipher);
  GrowBufFree(&data, 1);
  if (result != MSG_SUCCESS) msg->state = MSG_STATE_ERROR;
  return result;
}

/* ---- Validity walk ----------------------------------------------------------- */

/* Skips one counted item at *p; 0 when the bytes cannot hold it. */
static int skipCounted(const unsigned char** p, const unsigned char* end) {
  if ((size_t)(end - *p) < 4) return 0;
  uint32_t n;
  memcpy(&n, *p, 4);
  *p += 4;
  if (n == MSG_NULL_LENGTH) return 1;
  if ((size_t)(end - *p) < n) return 0;
  *p += n;
  return 1;
}

static int skipCount(const unsigned char** p, const unsigned char* end, uint32_t* count) {
  if ((size_t)(end - *p) < 4) return 0;
  memcpy(count, *p, 4);
  *p += 4;
  return 1;
}

int MsgValidateBody(const unsigned char* body, size_t length) {
  if (body == NULL || length < 2) return MSG_INVALID;
  const unsigned char* p = body + 2;
  const unsigned char* end = body + length;
  while (p < end) {
    int tag = *p++;
    uint32_t count;
    switch (tag) {
      case MSG_TAG_END:
        return p == end ? MSG_SUCCESS : MSG_INVALID;
      case MSG_TAG_BOOL:
        if (end - p < 1) return MSG_INVALID;
        p += 1;
        break;
      case MSG_TAG_INT32:
      case MSG_TAG_UINT32:
        if (end - p < 4) return MSG_INVALID;
        p += 4;
        break;
      case MSG_TAG_STRING:
      case MSG_TAG_PASSWORD:
      case MSG_TAG_BLOB:
      case MSG_TAG_PROTECTEDBLOB:
        if (!skipCounted(&p, end)) return MSG_INVALID;
        break;
      case MSG_TAG_STRINGSET:
      case MSG_TAG_KEYVALUESET:
        if (!skipCount(&p, end, &count)) return MSG_INVALID;
        if (count == MSG_NULL_LENGTH) break;
        for (uint64_t i = 0; i < (uint64_t)count * (tag == MSG_TAG_KEYVALUESET ? 2 : 1); ++i) {
          if (!skipCounted(&p, end)) return MSG_INVALID;
        }
        break;
      default:
        return MSG_INVALID;
    }
  }
  return MSG_INVALID;
}

MsgHandle MsgNewFromData(unsigned char* bytes, size_t size, int copy, MsgDefinitionHandle table,
                         uint32_t headerReserve, int* status) {
  int dummy;
  if (status == NULL) status = &dummy;
  if (bytes == NULL || size < (size_t)headerReserve + 2 ||
      MsgValidateBody(bytes + headerReserve, size - headerReserve) != MSG_SUCCESS) {
    if (bytes != NULL && !copy) free(bytes);
    *status = MSG_INVALID;
    return NULL;
  }
  MsgHandle msg = (MsgHandle)calloc(1, sizeof(MsgData));
  unsigned char* data = bytes;
  if (msg != NULL && copy) {
    data = (unsigned char*)malloc(size);
    if (data != NULL) memcpy(data, bytes, size);
  }
  if (msg == NULL || data == NULL) {
    free(msg);
    if (!copy) free(bytes);
    *status = MSG_OUT_OF_MEMORY;
    return NULL;
  }
  uint16_t type;
  memcpy(&type, data + headerReserve, 2);
  msg->table = table;
  if (MsgTableHasSensitiveData(table, type)) msg->flags |= MSG_FLAG_SENSITIVE;
  if (MsgTableGetDoAsync(table, type)) msg->flags |= MSG_FLAG_DO_ASYNC;
  msg->headerReserve = headerReserve;
  msg->first = data;
  msg->end = data + size;
  msg->cursor = data + headerReserve + 2;
  msg->state = MSG_STATE_READABLE;
  *status = MSG_SUCCESS;
  return msg;
}

void MsgFree(MsgHandle msg) {
  if (msg == NULL) return;
  int wipe = (msg->flags & MSG_FLAG_SENSITIVE) != 0;
  GrowBufFree(&msg->buffer, wipe);
  if (msg->first != NULL) {
    if (wipe) Lumo2Wipe(msg->first, (size_t)(msg->end - msg->first));
    free(msg->first);
  }
  if (wipe) Lumo2Wipe(msg, sizeof(*msg));
  msg->state = MSG_STATE_FREED;
  free(msg);
}

int MsgGetData(MsgHandle msg, unsigned char** bytes, size_t* length) {
  if (msg == NULL || msg->state == MSG_STATE_ERROR) return MSG_INVALID;
  if (msg->state != MSG_STATE_READABLE) return MSG_NOT_COMPLETE;
  if (bytes != NULL) *bytes = msg->first;
  if (length != NULL) *length = (size_t)(msg->end - msg->first);
  return MSG_SUCCESS;
}

static int readable(MsgHandle msg) {
  return msg != NULL && msg->state == MSG_STATE_READABLE ? MSG_SUCCESS : MSG_INVALID;
}

int MsgReadMsgType(MsgHandle msg, MsgType* type) {
  if (readable(msg) != MSG_SUCCESS || type == NULL) return MSG_INVALID;
  uint16_t t;
  memcpy(&t, msg->first + msg->headerReserve, 2);
  *type = t;
  return MSG_SUCCESS;
}

int MsgReadDoAsync(MsgHandle msg, int* doAsync) {
  if (readable(msg) != MSG_SUCCESS || doAsync == NULL) return MSG_INVALID;
  *doAsync = (msg->flags & MSG_FLAG_DO_ASYNC) != 0;
  return MSG_SUCCESS;
}

int MsgSetSigChecks(MsgHandle msg, int on) {
  if (msg == NULL) return MSG_INVALID;
  msg->flags = (uint8_t)((msg->flags & ~MSG_FLAG_SIG_CHECKS) | ((on & 1) ? MSG_FLAG_SIG_CHECKS : 0));
  return MSG_SUCCESS;
}

/* ---- Reading ------------------------------------------------------------------ */

/* Checks that the next item has tag; the cursor then stands after the tag
 * in *p (the message cursor itself is moved only by the caller's success). */
static int expectTag(MsgHandle msg, int tag, const unsigned char** p) {
  if (readable(msg) != MSG_SUCCESS) return MSG_INVALID;
  if (msg->cursor >= msg->end) return MSG_AT_MSG_END;
  int next = *msg->cursor;
  if (next == MSG_TAG_END) return MSG_AT_MSG_END;
  if (next != tag) return MSG_INCORRECT_TYPE;
  *p = msg->cursor + 1;
  return MSG_SUCCESS;
}

static int takeBytes(const unsigned char** p, const unsigned char* end, void* out, size_t n) {
  if ((size_t)(end - *p) < n) return 0;
  memcpy(out, *p, n);
  *p += n;
  return 1;
}

/* A counted item at *p: its length and bytes (null for the null length). */
static int takeCounted(const unsigned char** p, const unsigned char* end, uint32_t* length,
                       const unsigned char** bytes) {
  if (!takeBytes(p, end, length, 4)) return 0;
  if (*length == MSG_NULL_LENGTH) {
    *bytes = NULL;
    return 1;
  }
  if ((size_t)(end - *p) < *length) return 0;
  *bytes = *p;
  *p += *length;
  return 1;
}

/* A new zero-terminated copy of n bytes; null without memory. */
static char* copyText(const unsigned char* bytes, uint32_t n) {
  char* t = (char*)malloc((size_t)n + 1);
  if (t == NULL) return NULL;
  if (n > 0) memcpy(t, bytes, n);
  t[n] = '\0';
  return t;
}

int MsgReadBool(MsgHandle msg, int* value) {
  const unsigned char* p;
  int s = expectTag(msg, MSG_TAG_BOOL, &p);
  if (s != MSG_SUCCESS) return s;
  unsigned char b;
  if (!takeBytes(&p, msg->end, &b, 1)) return MSG_INVALID;
  if (value != NULL) *value = b != 0;
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

static int readWord(MsgHandle msg, int tag, uint32_t* value) {
  const unsigned char* p;
  int s = expectTag(msg, tag, &p);
  if (s != MSG_SUCCESS) return s;
  uint32_t v;
  if (!takeBytes(&p, msg->end, &v, 4)) return MSG_INVALID;
  if (value != NULL) *value = v;
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

int MsgReadInt32(MsgHandle msg, int32_t* value) {
  uint32_t v = 0;
  int s = readWord(msg, MSG_TAG_INT32, &v);
  if (s == MSG_SUCCESS && value != NULL) *value = (int32_t)v;
  return s;
}

int MsgReadUInt32(MsgHandle msg, uint32_t* value) { return readWord(msg, MSG_TAG_UINT32, value); }

static int readText(MsgHandle msg, int tag, char** text) {
  const unsigned char* p;
  int s = expectTag(msg, tag, &p);
  if (s != MSG_SUCCESS) return s;
  uint32_t n;
  const unsigned char* bytes;
  if (!takeCounted(&p, msg->end, &n, &bytes)) return MSG_INVALID;
  char* t = NULL;
  if (bytes != NULL && (t = copyText(bytes, n)) == NULL) return MSG_OUT_OF_MEMORY;
  if (text != NULL) {
    *text = t;
  } else {
    FreeString(t, 1);
  }
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

int MsgReadString(MsgHandle msg, char** text) { return readText(msg, MSG_TAG_STRING, text); }
int MsgReadPassword(MsgHandle msg, char** text) { return readText(msg, MSG_TAG_PASSWORD, text); }

int MsgReadBlob(MsgHandle msg, unsigned char** out, uint32_t* length) {
  const unsigned char* p;
  int s = expectTag(msg, MSG_TAG_BLOB, &p);
  if (s != MSG_SUCCESS) return s;
  uint32_t n;
  const unsigned char* bytes;
  if (!takeCounted(&p, msg->end, &n, &bytes)) return MSG_INVALID;
  unsigned char* copy = NULL;
  if (bytes != NULL) {
    copy = (unsigned char*)malloc(n > 0 ? n : 1);
    if (copy == NULL) return MSG_OUT_OF_MEMORY;
    if (n > 0) memcpy(copy, bytes, n);
  }
  if (out != NULL) {
    *out = copy;
  } else {
    FreeBlob(copy, n, 1);
  }
  if (length != NULL) *length = bytes == NULL ? 0 : n;
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

/* Reads a tag-7 or tag-8 set: count items (pairs for key/value sets) into
 * members; each member a copy (texts) or a MsgBlob. */
static int readSetCount(MsgHandle msg, int tag, const unsigned char** p, uint32_t* count) {
  int s = expectTag(msg, tag, p);
  if (s != MSG_SUCCESS) return s;
  if (!takeBytes(p, msg->end, count, 4)) return MSG_INVALID;
  if (*count == MSG_NULL_LENGTH) return MSG_INVALID;
  /* Every member needs at least its 4-byte length: a count that the bytes
   * cannot hold is refused before anything is allocated. */
  if ((uint64_t)*count * (tag == MSG_TAG_KEYVALUESET ? 8 : 4) > (uint64_t)(msg->end - *p)) return MSG_INVALID;
  return MSG_SUCCESS;
}

int MsgReadStringSet(MsgHandle msg, char*** out) {
  const unsigned char* p;
  uint32_t count;
  int s = readSetCount(msg, MSG_TAG_STRINGSET, &p, &count);
  if (s != MSG_SUCCESS) return s;
  char** set = (char**)calloc((size_t)count + 1, sizeof(char*));
  if (set == NULL) return MSG_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n;
    const unsigned char* bytes;
    if (!takeCounted(&p, msg->end, &n, &bytes)) {
      FreeMsgStringSet(set, 1);
      return MSG_INVALID;
    }
    set[i] = copyText(bytes == NULL ? (const unsigned char*)"" : bytes, bytes == NULL ? 0 : n);
    if (set[i] == NULL) {
      FreeMsgStringSet(set, 1);
      return MSG_OUT_OF_MEMORY;
    }
  }
  if (out != NULL) {
    *out = set;
  } else {
    FreeMsgStringSet(set, 1);
  }
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

int MsgReadKeyValueSet(MsgHandle msg, MsgKeyValuePair** out) {
  const unsigned char* p;
  uint32_t count;
  int s = readSetCount(msg, MSG_TAG_KEYVALUESET, &p, &count);
  if (s != MSG_SUCCESS) return s;
  MsgKeyValuePair* set = (MsgKeyValuePair*)calloc((size_t)count + 1, sizeof(MsgKeyValuePair));
  if (set == NULL) return MSG_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    for (int half = 0; half < 2; ++half) {
      uint32_t n;
      const unsigned char* bytes;
      if (!takeCounted(&p, msg->end, &n, &bytes)) {
        FreeMsgKeyValueSet(set, 1);
        return MSG_INVALID;
      }
      char* t = NULL;
      if (bytes != NULL && (t = copyText(bytes, n)) == NULL) {
        FreeMsgKeyValueSet(set, 1);
        return MSG_OUT_OF_MEMORY;
      }
      if (half == 0) {
        set[i].key = t;
      } else {
        set[i].value = t;
      }
    }
    /* A pair of two null texts would read as the end of the array. */
    if (set[i].key == NULL && set[i].value == NULL) {
      set[i].key = copyText((const unsigned char*)"", 0);
      if (set[i].key == NULL) {
        FreeMsgKeyValueSet(set, 1);
        return MSG_OUT_OF_MEMORY;
      }
    }
  }
  if (out != NULL) {
    *out = set;
  } else {
    FreeMsgKeyValueSet(set, 1);
  }
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

int MsgReadBlobSet(MsgHandle msg, MsgBlob** out) {
  if (out == NULL) return MSG_INVALID;
  *out = NULL;
  const unsigned char* p;
  uint32_t count;
  int s = readSetCount(msg, MSG_TAG_STRINGSET, &p, &count);
  if (s != MSG_SUCCESS) return s;
  MsgBlob* set = (MsgBlob*)calloc((size_t)count + 1, sizeof(MsgBlob));
  if (set == NULL) return MSG_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n;
    const unsigned char* bytes;
    if (!takeCounted(&p, msg->end, &n, &bytes)) {
      FreeMsgBlobSet(set, 1);
      return MSG_INVALID;
    }
    set[i].length = n;
    if (bytes != NULL) {
      set[i].bytes = (unsigned char*)copyText(bytes, n);
      if (set[i].bytes == NULL) {
        FreeMsgBlobSet(set, 1);
        return MSG_OUT_OF_MEMORY;
      }
    }
  }
  *out = set;
  msg->cursor = (unsigned char*)p;
  return MSG_SUCCESS;
}

static int readArray(MsgHandle msg, int** out, int count, int isBool) {
  if (out == NULL) return MSG_INVALID;
  *out = NULL;
  if (count <= 0) return readable(msg);
  int* array = (int*)calloc((size_t)count, sizeof(int));
  if (array == NULL) return MSG_OUT_OF_MEMORY;
  unsigned char* saved = msg == NULL ? NULL : msg->cursor;
  for (int i = 0; i < count; ++i) {
    int32_t v = 0;
    int s = isBool ? MsgReadBool(msg, &array[i]) : MsgReadInt32(msg, &v);
    if (s != MSG_SUCCESS) {
      if (msg != NULL) msg->cursor = saved;
      free(array);
      return s;
    }
    if (!isBool) array[i] = v;
  }
  *out = array;
  return MSG_SUCCESS;
}

int MsgReadIntArray(MsgHandle msg, int** array, int count) { return readArray(msg, array, count, 0); }
int MsgReadBoolArray(MsgHandle msg, int** array, int count) { return readArray(msg, array, count, 1); }

int MsgReadProtectedBlob(MsgHandle msg, unsigned char** plaintext, uint32_t* length, const MsgKeyProvider* provider) {
  const unsigned char* p;
  int s = expectTag(msg, MSG_TAG_PROTECTEDBLOB, &p);
  if (s != MSG_SUCCESS) return s;
  uint32_t n;
  const unsigned char* data;
  if (!takeCounted(&p, msg->end, &n, &data) || data == NULL) return MSG_INVALID;
  msg->cursor = (unsigned char*)p;

  const unsigned char* q = data;
  const unsigned char* end = data + n;
  uint16_t ivLength, keyIndex, pad, cipherLength;
  unsigned char type, filler;
  const unsigned char* iv;
  if (!takeBytes(&q, end, &ivLength, 2) || (size_t)(end - q) < ivLength) return MSG_AT_MSG_END;
  iv = q;
  q += ivLength;
  if (!takeBytes(&q, end, &type, 1) || !takeBytes(&q, end, &filler, 1) || !takeBytes(&q, end, &keyIndex, 2) ||
      !takeBytes(&q, end, &pad, 2) || !takeBytes(&q, end, &cipherLength, 2) ||
      (size_t)(end - q) != cipherLength)
    return MSG_AT_MSG_END;
  if (provider != NULL && (provider->encType & 0xFF) != type) return MSG_ENC_ERROR;
  const MsgEncType* enc = find_msg_enctype(type);
  if (enc == NULL) return MSG_ENC_TYPE_NOSUPP;
  /* The cipher works on whole blocks and needs a whole IV. */
  if (ivLength != enc->ivSize || cipherLength % enc->blockSize != 0) return MSG_ENC_ERROR;
  if (pad >= cipherLength) return MSG_INVALID;

  unsigned char* key = NULL;
  int keyOk = provider != NULL ? (provider->getKey != NULL && provider->getKey(&key) == 0)
                               : enc->getDecKey(&key, keyIndex) == 0;
  if (!keyOk) {
    freeKey(provider, enc, key);
    return MSG_ENC_ERROR;
  }
  unsigned char* out = (unsigned char*)malloc(cipherLength);
  int result = MSG_SUCCESS;
  if (out == NULL) {
    result = MSG_OUT_OF_MEMORY;
  } else if (enc->decrypt(q, out, cipherLength, key, iv) != 0) {
    Lumo2Wipe(out, cipherLength);
    free(out);
    out = NULL;
    result = MSG_ENC_ERROR;
  }
  freeKey(provider, enc, key);
  if (result != MSG_SUCCESS) return result;
  if (plaintext != NULL) {
    *plaintext = out;
  } else {
    FreeBlob(out, cipherLength, 1);
  }
  if (length != NULL) *length = (uint32_t)(cipherLength - pad);
  return MSG_SUCCESS;
}

int MsgPeekData(MsgHandle msg, int* tag) {
  if (readable(msg) != MSG_SUCCESS || tag == NULL) return MSG_INVALID;
  if (msg->cursor >= msg->end) return MSG_AT_MSG_END;
  *tag = *msg->cursor;
  return MSG_SUCCESS;
}

/* ---- Releasing ------------------------------------------------------------------ */

void FreeBlob(void* bytes, uint32_t length, int wipe) {
  if (bytes == NULL) return;
  if (wipe && length != MSG_NULL_LENGTH) Lumo2Wipe(bytes, length);
  free(bytes);
}

void FreeString(char* text, int wipe) {
  if (text == NULL) return;
  if (wipe) Lumo2Wipe(text, strlen(text));
  free(text);
}

void FreeMsgStringSet(char** set, int wipe) {
  if (set == NULL) return;
  for (char** p = set; *p != NULL; ++p) FreeString(*p, wipe);
  free(set);
}

void FreeMsgKeyValueSet(MsgKeyValuePair* set, int wipe) {
  if (set == NULL) return;
  for (MsgKeyValuePair* p = set; p->key != NULL || p->value != NULL; ++p) {
    FreeString((char*)p->key, wipe);
    FreeString((char*)p->value, wipe);
  }
  free(set);
}

void FreeMsgBlobSet(MsgBlob* set, int wipe) {
  if (set == NULL) return;
  for (MsgBlob* p = set; p->length != 0 || p->bytes != NULL; ++p) FreeBlob(p->bytes, p->length, wipe);
  free(set);
}

void FreeStringSet(char** set) { FreeMsgStringSet(set, 0); }

int StringSetSize(const char* const* set) {
  int n = 0;
  if (set == NULL) return 0;
  while (set[n] != NULL) ++n;
  return n;
}

/* ---- Debug text --------------------------------------------------------------- */

static void putf(GrowBuffer* b, const char* format, unsigned long long v) {
  char tmp[32];
  snprintf(tmp, sizeof(tmp), format, v);
  GrowBufPuts(b, tmp);
}

static void putHex(GrowBuffer* b, const unsigned char* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    char tmp[4];
    snprintf(tmp, sizeof(tmp), i == 0 ? "%02x" : " %02x", bytes[i]);
    GrowBufPuts(b, tmp);
  }
}

/* A counted text as shown: quoted, or its length only for sensitive types. */
static void putShownText(GrowBuffer* b, const unsigned char* bytes, uint32_t n, int sensitive) {
  if (sensitive) {
    putf(b, "STRING:[%llu]", n);
    return;
  }
  GrowBufPutc(b, '"');
  GrowBufPutmem(b, n, bytes);
  GrowBufPutc(b, '"');
}

/* The debug text; with allSensitive, the types needing authentication
 * (whose table flag carries the sensitive bit as well) are shown as
 * sensitive too. */
static char* msgText(MsgHandle msg, int allSensitive) {
  GrowBuffer b;
  NewGrowBuffer(&b, 512);
  if (msg == NULL) {
    GrowBufPuts(&b, "Msg=0");
    GrowBufPutc(&b, 0);
    return (char*)GrowBufRelease(&b);
  }
  const unsigned char* start;
  const unsigned char* end;
  int building = msg->state == MSG_STATE_BUILDING || msg->state == MSG_STATE_ERROR;
  if (building) {
    start = GrowBufPeek(&msg->buffer);
    end = start + GrowBufSize(&msg->buffer);
  } else {
    start = msg->first;
    end = msg->end;
  }
  const unsigned char* p = start == NULL ? NULL : start + msg->headerReserve;
  if (p == NULL || end < p || end - p < 2) {
    GrowBufPuts(&b, "<msg-type-missing>");
    GrowBufPutc(&b, 0);
    return (char*)GrowBufRelease(&b);
  }
  uint16_t type;
  memcpy(&type, p, 2);
  p += 2;
  const char* name = MsgTableGetMsgTypeName(msg->table, type);
  if (name != NULL) {
    GrowBufPuts(&b, name);
  } else {
    putf(&b, "%llu", type);
  }
  /* Types marked sensitive only (not those needing authentication, whose
   * secrets travel as passwords) show texts and blobs as lengths; the
   * trace text shows every type with the sensitive bit that way. */
  int sensitive = (msg->flags & MSG_FLAG_SENSITIVE) != 0 &&
                  (allSensitive || !MsgTableGetAuthRequired(msg->table, type));
  GrowBufPutc(&b, '[');
  int items = 0;
  int done = 0;
  while (!done) {
    if (p >= end) {
      if (!building) GrowBufPuts(&b, "<incomplete>");
      if (building) GrowBufPutc(&b, ']');
      break;
    }
    int tag = *p;
    if (tag == MSG_TAG_END) {
      GrowBufPutc(&b, ']');
      break;
    }
    if (tag > MSG_TAG_PROTECTEDBLOB) {
      GrowBufPuts(&b, "<unknown MsgType>");
      break;
    }
    ++p;
    if (items++ > 0) GrowBufPutc(&b, ',');
    uint32_t n = 0;
    const unsigned char* bytes = NULL;
    int ok = 1;
    switch (tag) {
      case MSG_TAG_BOOL:
        ok = end - p >= 1;
        if (ok) GrowBufPuts(&b, *p++ ? "True" : "False");
        break;
      case MSG_TAG_INT32:
      case MSG_TAG_UINT32: {
        uint32_t v;
        ok = takeBytes(&p, end, &v, 4);
        if (ok && tag == MSG_TAG_INT32) {
          char tmp[16];
          snprintf(tmp, sizeof(tmp), "%d", (int32_t)v);
          GrowBufPuts(&b, tmp);
        } else if (ok) {
          putf(&b, "u%llu", v);
        }
        break;
      }
      case MSG_TAG_STRING:
        ok = takeCounted(&p, end, &n, &bytes);
        if (ok && bytes == NULL) {
          GrowBufPuts(&b, "STRING:0");
        } else if (ok) {
          putShownText(&b, bytes, n, sensitive);
        }
        break;
      case MSG_TAG_PASSWORD:
        ok = takeCounted(&p, end, &n, &bytes);
        if (ok) GrowBufPuts(&b, bytes == NULL ? "PASSWORD:0" : "(password)");
        break;
      case MSG_TAG_BLOB:
        ok = takeCounted(&p, end, &n, &bytes);
        if (ok && bytes == NULL) {
          GrowBufPuts(&b, "BLOB:0");
        } else if (ok) {
          putf(&b, "BLOB:[%llu]", n);
          if (!sensitive) {
            GrowBufPutc(&b, '(');
            putHex(&b, bytes, n);
            GrowBufPutc(&b, ')');
          }
        }
        break;
      case MSG_TAG_PROTECTEDBLOB:
        ok = takeCounted(&p, end, &n, &bytes);
        if (ok) putf(&b, "PROTECTED_BLOB:[%llu]", bytes == NULL ? 0 : n);
        break;
      case MSG_TAG_STRINGSET:
      case MSG_TAG_KEYVALUESET: {
        uint32_t count;
        ok = takeBytes(&p, end, &count, 4);
        if (!ok) break;
        /* The count of a set still being written is the running one. */
        if (building && msg->openSet != 0 && (size_t)(p - 4 - start) == msg->setCountPos) count = msg->setCount;
        int kv = tag == MSG_TAG_KEYVALUESET;
        GrowBufPuts(&b, kv ? "kv(" : "ss(");
        for (uint32_t i = 0; ok && i < count && count != MSG_NULL_LENGTH; ++i) {
          if (i > 0) GrowBufPutc(&b, ',');
          if (kv) GrowBufPutc(&b, '(');
          for (int half = 0; ok && half < (kv ? 2 : 1); ++half) {
            if (half == 1) GrowBufPutc(&b, ',');
            ok = takeCounted(&p, end, &n, &bytes);
            if (!ok) break;
            if (sensitive) {
              putf(&b, "[%llu]", bytes == NULL ? 0 : n);
            } else if (bytes != NULL) {
              GrowBufPutmem(&b, n, bytes);
            }
          }
          if (ok && kv) GrowBufPutc(&b, ')');
        }
        if (ok) GrowBufPutc(&b, ')');
        break;
      }
      default:
        break;
    }
    if (!ok) {
      GrowBufPuts(&b, "<incomplete>");
      done = 1;
    }
  }
  if (GrowBufPutc(&b, 0) == NULL) {
    GrowBufFree(&b, 1);
    return NULL;
  }
  return (char*)GrowBufRelease(&b);
}

char* Msg2String(MsgHandle msg) { return msgText(msg, 0); }

char* Msg2TraceString(MsgHandle msg) { return msgText(msg, 1); }
