#include "smb/client/include/smbnegotiate.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "juvo/util/include/connectutil.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const DIALECTS[] = {"NT LM 0.12", "SMB 2.002", "SMB 2.???"};

struct timeval fullTimeout(int64_t seconds) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = 0;
  return tv;
}

}  // namespace

uint32_t vorn::NetBuf::putSmbDialects() {
  const bool smb2 = Props()->getBool("smb.negotiate.smb2", true);
  const size_t count = smb2 ? 3 : 1;
  uint16_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes = static_cast<uint16_t>(bytes + std::strlen(DIALECTS[i]) + 2);
  const uint32_t at = putUint16(bytes);
  for (size_t i = 0; i < count; ++i) {
    putUint8(0x02);
    putString(DIALECTS[i], true);
  }
  return at;
}

void putSmbHeader(vorn::NetBuf& buffer) {
  buffer.putUint32(0);  // NetBIOS header placeholder
  const uint8_t marker[4] = {0xFF, 'S', 'M', 'B'};
  buffer.putBytes(marker, sizeof marker);
  buffer.putUint8(0x72);    // NEGOTIATE
  buffer.putUint32(0);      // status
  buffer.putUint8(0x08);    // case-insensitive path names
  buffer.putUint16(0xC801); // Unicode, NT status, extended security, long names
  buffer.putUint16(0);      // process id, high part
  buffer.putUint32(0);      // security features
  buffer.putUint32(0);
  buffer.putUint16(0);      // reserved
  buffer.putUint16(0);      // tree id
  buffer.putUint16(0xFEFF); // process id
  buffer.putUint16(0);      // user id
  buffer.putUint16(0);      // multiplex id
}

std::string ErrnoToText(int code) {
  const char* text = std::strerror(code);
  return vorn::format("%d ", code) + (text ? text : "");
}

int SmbNegotiateProbe(const struct sockaddr_in& address, std::string& message) {
  const int64_t seconds = vorn::Props()->getTime("kelvard.tcp.connect.timeout", 's', 10);
  vorn::NetBuf request;
  putSmbHeader(request);
  request.putUint8(0);  // word count
  request.putSmbDialects();
  // The request is never longer than 255 bytes: the low length byte is enough.
  request.putUint8At(static_cast<uint8_t>(request.getLength() - 4), 3);

  vorn::FdHolder fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    message = "Get Socket failed: " + ErrnoToText(errno);
    return SMB_PROBE_FAILED;
  }
  struct timeval tv = fullTimeout(seconds);
  const int rc = connectWithTimeout(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address, &tv);
  if (rc != 0) {
    message = "Connect failed: " + ErrnoToText(rc);
    return SMB_PROBE_FAILED;
  }
  // writeWithTimeout never raises SIGPIPE, so the process-wide disposition
  // is left alone.
  tv = fullTimeout(seconds);
  const ssize_t written = writeWithTimeout(fd.get(), request.getStart(), request.getLength(), &tv);
  if (written < 0) {
    message = "Write failed: " + ErrnoToText(errno);
    return written == -2 ? SMB_PROBE_TIMED_OUT : SMB_PROBE_FAILED;
  }
  char reply[512];
  tv = fullTimeout(seconds);
  const ssize_t got = readWithTimeout(fd.get(), reply, sizeof reply, &tv);
  if (got < 0) {
    message = "Read failed: " + ErrnoToText(errno);
    return got == -2 ? SMB_PROBE_TIMED_OUT : SMB_PROBE_FAILED;
  }
  if (got == 0) {
    message = "Can't receive any samba negotiation response.";
    return SMB_PROBE_FAILED;
  }
  return SMB_PROBE_ANSWERED;
}
