#include "juvo/base/include/adsettime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/timex.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "juvo/util/include/cutil.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/error_util.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread_annotations.h"
#include "juvo/util/include/zavaddrinfo.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const LoggerPtr l = GetLogger("base.adsettime");
  return l;
}

const int NTP_PORT = 123;
const int ATTEMPTS = 5;
const int WAIT_SECONDS = 5;

uint64_t load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void store64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

NtpTimestamp readClock() {
  struct timeval tv;
  if (Env::current().getTimeOfDay(&tv) != 0) VORN_THROW_SYS(-1, errno, "cannot get system time");
  return ntpFromTimeval(tv);
}

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

NtpTimestamp ntpFromTimeval(const struct timeval& tv) {
  const uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) + NTP_UNIX_OFFSET);
  const uint32_t fraction = static_cast<uint32_t>((static_cast<uint64_t>(tv.tv_usec) << 32) / 1000000u);
  return (static_cast<uint64_t>(seconds) << 32) | fraction;
}

struct timeval timevalFromNtp(NtpTimestamp ts) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(static_cast<uint32_t>(ts >> 32) - NTP_UNIX_OFFSET);
  tv.tv_usec = static_cast<suseconds_t>(((ts & 0xFFFFFFFFu) * 1000000u) >> 32);
  return tv;
}

NtpReplyCheck checkNtpReply(const uint8_t* bytes, size_t size, const struct sockaddr_in& sender,
                            const struct sockaddr_in& target, NtpTimestamp sent, const char* server,
                            NtpPacket& packet, std::string& why) {
  if (sender.sin_addr.s_addr != target.sin_addr.s_addr || sender.sin_port != target.sin_port) {
    char want[INET_ADDRSTRLEN] = "";
    char got[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &target.sin_addr, want, sizeof want);
    ::inet_ntop(AF_INET, &sender.sin_addr, got, sizeof got);
    why = formatMessage("Ignore bad data and retry: sent to %s port %u, received from %s port %u", want,
                        static_cast<unsigned>(NTP_PORT), got, static_cast<unsigned>(ntohs(sender.sin_port)));
    return NTP_REPLY_WRONG_SENDER;
  }
  if (size != NTP_PACKET_SIZE) {
    why = formatMessage("Ignore bad data and retry: incorrect packet size %d", static_cast<int>(size));
    return NTP_REPLY_WRONG_SIZE;
  }
  packet.liVnMode = bytes[0];
  packet.stratum = bytes[1];
  packet.poll = bytes[2];
  packet.precision = bytes[3];
  std::memcpy(&packet.rootDelay, bytes + 4, 4);
  std::memcpy(&packet.rootDispersion, bytes + 8, 4);
  std::memcpy(&packet.referenceId, bytes + 12, 4);
  std::memcpy(&packet.reference, bytes + 16, 8);
  packet.originate = load64(bytes + 24);
  packet.receive = load64(bytes + 32);
  packet.transmit = load64(bytes + 40);
  const int version = (packet.liVnMode >> 3) & 0x7;
  const int mode = packet.liVnMode & 0x7;
  const int leap = packet.liVnMode >> 6;
  if (version <= 2) {
    why = formatMessage("Ignore bad data and retry: incorrect NPT protocol version from %s", server);
    return NTP_REPLY_BAD_VERSION;
  }
  if (mode != 4) {
    why = formatMessage("Ignore bad data and retry: incorrect NTP protocol mode from %s", server);
    return NTP_REPLY_BAD_MODE;
  }
  if (packet.originate != sent) {
    why = formatMessage("Ignore bad data and retry: incorrect NTP originate timestamp from %s", server);
    return NTP_REPLY_BAD_ORIGINATE;
  }
  if (leap == 3) {
    why = formatMessage("Ignore bad data and retry: NTP server %s not synchronized", server);
    return NTP_REPLY_NOT_SYNCHRONIZED;
  }
  return NTP_REPLY_OK;
}

void getNtpMessage(const char* server, NtpPacket* packet, NtpTimestamp* sent, NtpTimestamp* arrived) {
  struct hostent entry;
  char buf[4096];
  int herr = 0;
  struct hostent* host = resolver::gethostbyname_checked_r(server, &entry, buf, sizeof buf, &herr);
  if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr)
    VORN_THROW(BadDataException, 0, "Cannot find server %s: %s", server, ::hstrerror(herr));
  struct sockaddr_in target;
  std::memset(&target, 0, sizeof target);
  target.sin_family = AF_INET;
  target.sin_port = htons(NTP_PORT);
  std::memcpy(&target.sin_addr, host->h_addr_list[0], sizeof target.sin_addr);

  FdHolder fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) VORN_THROW_SYS(-1, errno, "cannot create socket");
  const int fl = ::fcntl(fd.get(), F_GETFL, 0);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl | O_NONBLOCK) < 0) {
    const int err = errno;
    VORN_THROW_SYS(err, err, "Can't set the socket(fd = %d) to be nonblocking", fd.get());
  }

  uint8_t request[NTP_PACKET_SIZE];
  std::memset(request, 0, sizeof request);
  request[0] = 0x1B;
  *sent = readClock();
  store64(request + 40, *sent);
  const ssize_t n = ::sendto(fd.get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&target),
                             sizeof target);
  if (n < 1) VORN_THROW_SYS(static_cast<int>(n), errno, "cannot send to %s port %d", server, NTP_PORT);

  for (int left = ATTEMPTS; left > 0; --left) {
    const int ready = RecvWait(fd.get(), WAIT_SECONDS);
    if (ready < 0) VORN_THROW_SYS(-1, errno, "RecvWait failed");
    if (ready == 0) VORN_THROW(TimeoutException, 0, "RecvWait - timed out");
    uint8_t reply[NTP_PACKET_SIZE];
    struct sockaddr_in sender;
    socklen_t senderLength = sizeof sender;
    std::memset(&sender, 0, sizeof sender);
    const ssize_t got =
        ::recvfrom(fd.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 1) {
      if (errno != EAGAIN)
        VORN_THROW(SystemException, static_cast<int>(got), "cannot read socket: %s", server);
      VORN_LOG(logger(), Logger::DEBUG, "Reading socket (fd=%d) would block, try again. Retry times left: %d", fd.get(),
               left);
      continue;
    }
    *arrived = readClock();
    std::string why;
    if (checkNtpReply(reply, static_cast<size_t>(got), sender, target, *sent, server, *packet, why) ==
        NTP_REPLY_OK)
      return;
    VORN_LOG(logger(), Logger::DEBUG, "%s", why.c_str());
  }
  VORN_THROW_SYS(0, errno, "tried several times, always got bad data");
}

int64_t getNtpTime(const char* server) {
  NtpPacket packet;
  NtpTimestamp sent = 0;
  NtpTimestamp arrived = 0;
  getNtpMessage(server, &packet, &sent, &arrived);
  return static_cast<int64_t>(packet.transmit >> 32) - static_cast<int64_t>(NTP_UNIX_OFFSET);
}

bool isLocalNtpdRunning() {
  if (::geteuid() != 0) {
    try {
      getNtpTime("127.0.0.1");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  FdHolder fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  struct sockaddr_in any;
  std::memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_port = htons(NTP_PORT);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0;
}

void setTime(const char* server) {
  const bool ntpd = isLocalNtpdRunning();
  if (ntpd)
    VORN_LOG(logger(), Logger::DEBUG,
             "Detected local NTPD process. Please either disable local NTPD or set kelvard.sntp.enabled to false in "
             "morvex.conf and disable SNTP using Group Policy for this computer.");
  NtpPacket packet;
  NtpTimestamp t1 = 0;
  NtpTimestamp t4 = 0;
  getNtpMessage(server, &packet, &t1, &t4);
  const int64_t d1 = static_cast<int64_t>(packet.receive - t1);
  const int64_t d2 = static_cast<int64_t>(packet.transmit - t4);
  // Halved before the sum, so that two large differences cannot overflow.
  const int64_t offset = d1 / 2 + d2 / 2 + (d1 % 2 + d2 % 2) / 2;
  const double offsetSeconds = static_cast<double>(offset) / 4294967296.0;
  VORN_LOG(logger(), Logger::DEBUG, "SNTP: received time from %s: offset %+lfs", server, offsetSeconds);
  const int64_t absOffset = magnitude(offset);
  const int64_t ONE_SECOND = static_cast<int64_t>(1) << 32;
  if (ntpd) {
    if (absOffset < ONE_SECOND) {
      const int micros = static_cast<int>((static_cast<__int128>(absOffset) * 1000000) >> 32);
      VORN_LOG(logger(), Logger::DEBUG, "Detected NTP was running, clock has drifted 0.%06d seconds. Ignoring.", micros);
      return;
    }
    VORN_LOG(logger(), absOffset >= 5 * ONE_SECOND ? Logger::WARN : Logger::INFO,
             "Detected NTP was running, clock has drifted %d seconds from Active Directory KDC. Adjusting system "
             "clock.",
             static_cast<int>(offset >> 32));
  }
  const int64_t adjust = Props()->getTime("adjust.offset.time", 'm', 5);
  VORN_LOG(logger(), Logger::DEBUG, "The adjust time offset is %us", static_cast<unsigned>(adjust));
  if (absOffset < (static_cast<__int128>(adjust) << 32)) {
    // floor(offset * 10^6 / 2^32) in 128 bits: no overflow for any offset.
    const long micros = static_cast<long>((static_cast<__int128>(offset) * 1000000) >> 32);
    VORN_LOG(logger(), Logger::DEBUG, "SNTP: Adjusting system time: %+ld us", micros);
    struct timex tx;
    std::memset(&tx, 0, sizeof tx);
    tx.modes = ADJ_OFFSET | ADJ_MAXERROR | ADJ_ESTERROR | ADJ_STATUS;
    tx.offset = micros;
    tx.maxerror = 0;
    tx.esterror = 0;
    tx.status = STA_PLL;
    const int leap = packet.liVnMode >> 6;
    if (leap == 1) tx.status |= STA_INS;
    if (leap == 2) tx.status |= STA_DEL;
    const int result = Env::current().adjustTime(&tx);
    if (result == -1) VORN_THROW_SYS(-1, errno, "Cannot update time");
    if (result != TIME_ERROR) return;
    errno = EDOM;
  }
  const struct timeval now = timevalFromNtp(packet.transmit);
  char when[64] = "";
  struct tm tm;
  const time_t seconds = now.tv_sec;
  if (::localtime_r(&seconds, &tm) != nullptr) ::strftime(when, sizeof when, "%b %d %Y %T", &tm);
  VORN_LOG(logger(), Logger::DEBUG, "SNTP: Setting time to %s (%ld)", when, static_cast<long>(now.tv_usec));
  if (Env::current().setTimeOfDay(&now) != 0 && absOffset > 5 * ONE_SECOND)
    VORN_THROW_SYS(-1, errno, "Cannot update time");
}

}  // namespace vorn

// ---- the scheduled clock sync ---------------------------------------------------

namespace {

const vorn::LoggerPtr& syncLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.adsettime");
  return l;
}

const char* const POLL_KEY = "kelvard.sntp.poll";
const unsigned POLL_MIN = 4;
const unsigned POLL_MAX = 31;
const int64_t DEFAULT_INTERVAL = 32768;

// The busy flag of the scheduled sync, and the joined domain once loaded,
// each behind its own lock.
struct SyncState {
  vorn::Mutex mutex;
  bool busy GUARDED_BY(mutex) = false;
  vorn::Mutex domainMutex;
  std::string domain GUARDED_BY(domainMutex);
};

SyncState& syncState() {
  static SyncState* s = new SyncState;
  return *s;
}

void forceNextSync() { TimeSyncScheduler::getScheduler().setLastSync(0); }

// Clears the busy flag on every exit of a scheduled sync.
class BusyScope {
 public:
  BusyScope() = default;
  ~BusyScope() {
    vorn::Lock lock(syncState().mutex);
    syncState().busy = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// The joined domain, loaded once it is set.
std::string syncDomain() {
  SyncState& s = syncState();
  vorn::Lock lock(s.domainMutex);
  if (s.domain.empty()) s.domain = vorn::loadSettingWithDefault("domain", "");
  return s.domain;
}

}  // namespace

int domainSetTime(const std::string& domain) {
  std::list<HostPort> dcs;
  try {
    NetworkState::getDCsForDomain(domain, ServiceType::NTP, dcs, 0, false);
  } catch (const VORNException& e) {
    VORN_LOG(syncLogger(), vorn::Logger::WARN, "Unable to find a DC for time sync: %s", e.what());
    return -1;
  }
  if (dcs.empty()) return -1;
  std::string lastError;
  for (const HostPort& dc : dcs) {
    try {
      vorn::setTime(dc.host.c_str());
      return 0;
    } catch (const vorn::SystemException& e) {
      lastError = e.what();
      break;
    } catch (const VORNException& e) {
      lastError = e.what();
    }
  }
  VORN_LOG(syncLogger(), vorn::Logger::WARN, "Unable to update time from local site: %s", lastError.c_str());
  return -1;
}

TimeSyncScheduler& TimeSyncScheduler::getScheduler() {
  static TimeSyncScheduler* scheduler = [] {
    TimeSyncScheduler* s = new TimeSyncScheduler;
    setKerberosClockErrorHandler(forceNextSync);
    return s;
  }();
  return *scheduler;
}

void TimeSyncScheduler::syncIfScheduled() {
  if (!vorn::Props()->getBool("kelvard.sntp.enabled", true)) return;
  SyncState& state = syncState();
  {
    vorn::Lock lock(state.mutex);
    if (state.busy) {
      VORN_LOG(syncLogger(), vorn::Logger::DEBUG, "TimeSyncScheduler: clock sync already in progress");
      return;
    }
    state.busy = true;
  }
  BusyScope busy;
  const std::string poll = vorn::Props()->getProperty(POLL_KEY);
  int64_t interval = DEFAULT_INTERVAL;
  if (!poll.empty()) {
    const unsigned n = static_cast<unsigned>(std::strtol(poll.c_str(), nullptr, 10));
    if (n < POLL_MIN) {
      VORN_LOG(syncLogger(), vorn::Logger::ERROR, "%s = %d is below minimum value, using %d", POLL_KEY,
               static_cast<int>(n), static_cast<int>(POLL_MIN));
      interval = int64_t(1) << POLL_MIN;
    } else if (n > POLL_MAX) {
      VORN_LOG(syncLogger(), vorn::Logger::ERROR, "%s = %d is above maximum value (%d), not syncing clock", POLL_KEY,
               static_cast<int>(n), static_cast<int>(POLL_MAX + 1));
      return;
    } else {
      interval = int64_t(1) << n;
    }
  }
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  if (now - lastSync() > interval) {
    domainSetTime(syncDomain());
    setLastSync(static_cast<int64_t>(::time(nullptr)));
  }
}
