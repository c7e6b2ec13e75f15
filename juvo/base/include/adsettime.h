// SNTP time: one NTP version 3 client exchange over UDP port 123 to read a
// server's clock, and the setting of the local clock from it (slewed below
// "adjust.offset.time", else stepped). The local clock is read, slewed and
// stepped through the environment (Env::current()). Logs on "base.adsettime".
#ifndef JUVO_BASE_INCLUDE_ADSETTIME_H_
#define JUVO_BASE_INCLUDE_ADSETTIME_H_

#include <netinet/in.h>
#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// 32.32 fixed point: seconds since 1900 in the high half, 2^-32 s below.
typedef uint64_t NtpTimestamp;

const uint32_t NTP_UNIX_OFFSET = 2208988800u;

// One SNTP message. The first 24 bytes are kept as on the wire; the three
// timestamps of a reply are converted to host order.
struct NtpPacket {
  uint8_t liVnMode;
  uint8_t stratum;
  uint8_t poll;
  uint8_t precision;
  uint32_t rootDelay;
  uint32_t rootDispersion;
  uint32_t referenceId;
  NtpTimestamp reference;  // as on the wire
  NtpTimestamp originate;
  NtpTimestamp receive;
  NtpTimestamp transmit;
};
const size_t NTP_PACKET_SIZE = 48;

NtpTimestamp ntpFromTimeval(const struct timeval& tv);
struct timeval timevalFromNtp(NtpTimestamp ts);

// Why a received datagram is not the answer (the exchange tries again).
enum NtpReplyCheck {
  NTP_REPLY_OK = 0,
  NTP_REPLY_WRONG_SENDER,
  NTP_REPLY_WRONG_SIZE,
  NTP_REPLY_BAD_VERSION,
  NTP_REPLY_BAD_MODE,
  NTP_REPLY_BAD_ORIGINATE,
  NTP_REPLY_NOT_SYNCHRONIZED
};
// Checks a datagram of size bytes from sender against the request (sent to
// target, transmit timestamp sent); on NTP_REPLY_OK (and from the size
// check on) packet holds it with converted timestamps. why gets the line
// logged for a refusal.
NtpReplyCheck checkNtpReply(const uint8_t* bytes, size_t size, const struct sockaddr_in& sender,
                            const struct sockaddr_in& target, NtpTimestamp sent, const char* server,
                            NtpPacket& packet, std::string& why);

// One exchange with server; raises BadDataException, TimeoutException or
// SystemException.
void getNtpMessage(const char* server, NtpPacket* packet, NtpTimestamp* sent, NtpTimestamp* arrived);
// The server's transmit time as Unix seconds.
int64_t getNtpTime(const char* server);
// A local NTP daemon holds port 123 (as root) or answers on 127.0.0.1.
bool isLocalNtpdRunning();
// Sets the local clock from server.
void setTime(const char* server);

}  // namespace vorn

// Sets the clock from the first DC of the domain (its time servers, in the
// locator's order) that answers: 0 then, -1 when none did. VORNException
// failures are logged, other exceptions pass.
int domainSetTime(const std::string& domain);

// Runs domainSetTime for the joined domain every "kelvard.sntp.poll"
// interval, one sync at a time.
class TimeSyncScheduler {
 public:
  // The process-wide scheduler; its first use also lets clock-related
  // Kerberos errors force the next sync.
  static TimeSyncScheduler& getScheduler();
  // Syncs when enabled and the interval has passed since the last attempt;
  // returns at once while another sync runs.
  void syncIfScheduled();
  // Seconds since the epoch of the last attempt; 0 forces the next call to sync.
  int64_t lastSync() const { return m_lastSync.load(); }
  void setLastSync(int64_t when) { m_lastSync.store(when); }

 private:
  TimeSyncScheduler() : m_lastSync(0) {}
  // Set to 0 by the Kerberos hook on any thread.
  std::atomic<int64_t> m_lastSync;
};

#endif  // JUVO_BASE_INCLUDE_ADSETTIME_H_
