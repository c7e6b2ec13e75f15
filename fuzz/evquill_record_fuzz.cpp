// Fuzz target over evquill's record step: arbitrary bytes are written into a
// pipe in arbitrary pieces and read back record by record; only the first
// 16 + size bytes of each whole record with a valid header may reach the
// collector (a socketpair sink), in order, and nothing of a cut record.
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "evquill/include/evquill.h"

namespace {

int g_sink = -1;  // the evquill end of the socketpair

int connectSink() {
  return ::dup(g_sink);
}

// What the collector must receive of a byte stream.
std::string expectedStream(const uint8_t* data, size_t size) {
  std::string out;
  for (size_t off = 0; off + EVQUILL_RECORD_SIZE <= size; off += EVQUILL_RECORD_SIZE) {
    EvquillRecordHeader header;
    if (evquillCheckHeader(data + off, &header) == EVQUILL_HEADER_OK)
      out.append(reinterpret_cast<const char*>(data + off), EVQUILL_HEADER_SIZE + header.size);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte shapes the pieces; the rest is the stream.
  const unsigned shape = data[0];
  ++data;
  --size;
  int input[2];
  int sink[2];
  if (::pipe(input) != 0) return 0;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sink) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return 0;
  }
  g_sink = sink[0];
  std::thread writer([&] {
    size_t off = 0;
    for (unsigned i = 0; off < size; ++i) {
      size_t piece = 1 + (shape * 131u + i * 977u) % 9500u;
      if (piece > size - off) piece = size - off;
      ssize_t n = ::write(input[1], data + off, piece);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(input[1]);
  });
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(sink[1], buffer, sizeof(buffer))) > 0) received.append(buffer, static_cast<size_t>(n));
  });
  evquillSetConnector(connectSink);
  if (evquillBeginInput(input[0]) == 0)
    while (evquillProcessRecord() == EVQUILL_STEP_CONTINUE) {
    }
  evquillEndInput();
  ::close(sink[0]);
  writer.join();
  reader.join();
  ::close(input[0]);
  ::close(sink[1]);
  if (received != expectedStream(data, size)) __builtin_trap();
  uint64_t accepted = 0, bad = 0, dropped = 0;
  evquillCounters(&accepted, &bad, &dropped);
  if (accepted + bad != size / EVQUILL_RECORD_SIZE || dropped != 0) __builtin_trap();
  return 0;
}
