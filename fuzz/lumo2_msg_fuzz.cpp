// Received local RPC message bodies: the validity walk, every reader in the
// order the bytes suggest, protected blobs and the debug text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lumo2/include/msg.h"

// Walks the message item by item: the peeked tag selects the reader, and the reader moves the
// cursor to the next item. The walk ends at the end tag, a failed peek, a tag without a case, an
// item that makes no progress, or after 10000 items.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int st = 0;
  MsgHandle m = MsgNewFromData(const_cast<unsigned char*>(data), size, 1, GetMsgTable(), 0, &st);
  if (m == nullptr) return 0;
  free(Msg2String(m));
  for (int guard = 0; guard < 10000; ++guard) {
    int tag = 0;
    if (MsgPeekData(m, &tag) != 0 || tag == MSG_TAG_END) break;
    int moved = 0;
    switch (tag) {
      case MSG_TAG_BOOL: {
        int* arr = nullptr;
        // A return of 0 counts as progress; arr starts null, so the free below holds even if the
        // reader sets nothing.
        moved = MsgReadBoolArray(m, &arr, 1) == 0;
        free(arr);
        break;
      }
      case MSG_TAG_INT32: {
        int* arr = nullptr;
        moved = MsgReadIntArray(m, &arr, 1) == 0;
        free(arr);
        break;
      }
      case MSG_TAG_UINT32: {
        uint32_t v;
        moved = MsgReadUInt32(m, &v) == 0;
        break;
      }
      case MSG_TAG_STRING:
      case MSG_TAG_PASSWORD: {
        char* t = nullptr;
        moved = (tag == MSG_TAG_STRING ? MsgReadString(m, &t) : MsgReadPassword(m, &t)) == 0;
        FreeString(t, 1);
        break;
      }
      case MSG_TAG_BLOB: {
        unsigned char* b = nullptr;
        uint32_t n = 0;
        moved = MsgReadBlob(m, &b, &n) == 0;
        FreeBlob(b, n, 1);
        break;
      }
      case MSG_TAG_STRINGSET: {
        // Try the blob-set reader first, then the text reader on a copy.
        MsgBlob* blobs = nullptr;
        // Both set readers must see the same bytes, so the cursor is put back after the first one
        // whether it succeeded or not. Only the second reader's result decides whether the walk
        // goes on.
        unsigned char* saved = m->cursor;
        if (MsgReadBlobSet(m, &blobs) == 0) FreeMsgBlobSet(blobs, 1);
        m->cursor = saved;
        char** set = nullptr;
        moved = MsgReadStringSet(m, &set) == 0;
        FreeStringSet(set);
        break;
      }
      case MSG_TAG_KEYVALUESET: {
        MsgKeyValuePair* kv = nullptr;
        moved = MsgReadKeyValueSet(m, &kv) == 0;
        FreeMsgKeyValueSet(kv, 1);
        break;
      }
      case MSG_TAG_PROTECTEDBLOB: {
        unsigned char* p = nullptr;
        uint32_t n = 0;
        // Progress is judged by the cursor here, not by the return code: a blob that is consumed
        // but refused still lets the items behind it be read.
        unsigned char* before = m->cursor;
        if (MsgReadProtectedBlob(m, &p, &n, nullptr) == 0) FreeBlob(p, n, 1);
        moved = m->cursor != before;
        break;
      }
      default:
        break;
    }
    // Without progress the next peek would meet the same item again.
    if (!moved) break;
  }
  MsgFree(m);
  return 0;
}
