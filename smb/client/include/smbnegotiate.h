// The SMB negotiate probe: does an SMB server answer one SMB1 NEGOTIATE,
// framed as a NetBIOS session message, on an IPv4 address and port within
// "kelvard.tcp.connect.timeout"? Keeps no state and never parses the reply.
#ifndef SMB_CLIENT_INCLUDE_SMBNEGOTIATE_H_
#define SMB_CLIENT_INCLUDE_SMBNEGOTIATE_H_

#include <netinet/in.h>

#include <string>

#include "juvo/util/include/netbuf.h"

// Results of SmbNegotiateProbe.
enum SmbProbeResult {
  SMB_PROBE_ANSWERED = 0,   // at least one byte came back
  SMB_PROBE_FAILED = 1,     // any other failure (connect time-out included)
  SMB_PROBE_TIMED_OUT = 62  // the write or the read timed out
};

// Probes address; message is overwritten on every failure, untouched on
// success.
int SmbNegotiateProbe(const struct sockaddr_in& address, std::string& message);

// Appends the 4-byte NetBIOS placeholder and the 32-byte SMB1 NEGOTIATE
// header at the cursor.
void putSmbHeader(vorn::NetBuf& buffer);

// "<errno> <strerror text>", or the number and a blank when there is no text.
std::string ErrnoToText(int code);

#endif  // SMB_CLIENT_INCLUDE_SMBNEGOTIATE_H_
