// The DC locator's service checks (does a sniffed DC claim and reach a
// service) and the probes that find its blocked ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <krb5.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adsettime.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/connectutil.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/smbnegotiate.h"

// Decides from a sniffed record whether a DC can serve a service, and probes an address to learn
// which services answer there. CheckGoodService joins two tests on the record: CheckServiceType
// looks at the flags the DC claims, CheckServicePort at its blockedServices bits. The probes go to
// the network instead: probeService tests one service in the way its protocol needs, while
// probeTcpPorts tests several TCP ports in one call and adds the closed ones to a mask of blocked
// bits. The record tests start none of these probes, so their answer is only as current as the
// record.
extern "C" krb5_error_code encode_krb5_as_req(const krb5_kdc_req* request, krb5_data** out);

using vorn::DCInfoPtr;

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("network.state");
  return l;
}

// The principal the UDP probe asks for: known to no domain.
const char* const PROBE_PRINCIPAL = "juvo-kdc-probe@JUVO-KDC-PROBE.INVALID";

// Whole seconds, 10 when the property is not set. It bounds the TCP connects and the port scan;
// the UDP probe takes its waits from the sweep pattern instead.
struct timeval connectTimeout() {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(vorn::Props()->getTime("kelvard.tcp.connect.timeout", 's', 10));
  tv.tv_usec = 0;
  return tv;
}

// The AS-REQ of the probe, encoded; empty when it cannot be made.
std::string probeRequest(const std::string& domain) {
  // Declared before the principal, whose deleter uses this context: locals are destroyed in
  // reverse order, so the context goes last.
  std::unique_ptr<KerberosContext> context;
  try {
    context.reset(new KerberosContext);
  } catch (const VORNException&) {
    return std::string();
  }
  krb5_set_default_realm(context->context, vorn::toUpper(domain).c_str());
  KrbPrincipalPtr server(nullptr, KrbPrincipalDeleter{context->context});
  if (krb5_parse_name(context->context, PROBE_PRINCIPAL, vorn::outPtr(server)) != 0) return std::string();
  krb5_kdc_req request;
  // Fields not set below stay zero or null. The request only borrows the principal and the address
  // of etype, so both must live until the encoding is done.
  std::memset(&request, 0, sizeof request);
  krb5_enctype etype = 42;
  request.server = server.get();
  request.nktypes = 1;
  request.ktype = &etype;
  KrbDataPtr encoded(nullptr, KrbDataDeleter{nullptr});
  if (encode_krb5_as_req(&request, vorn::outPtr(encoded)) != 0) return std::string();
  if (!encoded) return std::string();
  // Copies by length, since the encoded request is binary and may hold zero bytes; the copy
  // outlives the Kerberos buffer.
  return std::string(encoded->data, encoded->length);
}

}  // namespace

// Tests only what the DC claims, not what can be reached. SMB has no flag of its own and goes by
// the LDAP flag, as KPasswd goes by the KDC flag. A type outside the list passes the switch and is
// held only to the writable test. The record must not be null.
bool CheckServiceType(ServiceType type, const DCInfoPtr& record, bool writable) {
  const int32_t flags = record->dsFlags;
  switch (type) {
    case ServiceType::LDAP:
    case ServiceType::SMB:
      if (!(flags & DS_LDAP_FLAG)) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "skipping not LDAP Server");
        return false;
      }
      break;
    case ServiceType::GC:
      if (!(flags & DS_GC_FLAG)) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "skipping not GC");
        return false;
      }
      break;
    case ServiceType::KDC:
    case ServiceType::KPasswd:
      if (!(flags & DS_KDC_FLAG)) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "skipping not KDC");
        return false;
      }
      break;
    case ServiceType::NTP:
      if (!(flags & DS_TIMESERV_FLAG)) {
        VORN_LOG(logger(), vorn::Logger::TRACE, "skipping not (NTP) Time Server");
        return false;
      }
      break;
    default:
      break;
  }
  if (writable && !(flags & DS_WRITABLE_FLAG)) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "skipping not writable");
    return false;
  }
  return true;
}

// Bit t of blockedServices stands for the service with enum value t: for t = 2 the mask is 1 << 2
// = 4, so a mask of 4 blocks that service alone. Values outside the known range count as not
// blocked, which also keeps the shift in range.
bool CheckServicePort(ServiceType type, const DCInfoPtr& record) {
  const int t = static_cast<int>(type);
  if (t < 0 || t > static_cast<int>(ServiceType::NTP)) return true;
  if (!(record->blockedServices & (1 << t))) return true;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Skipping %s because of blocked ports: %s", record->name.c_str(),
           blockedServicesText(*record).c_str());
  return false;
}

// Tells whether a DC must also offer LDAP before it is used for Kerberos or SMB. The answer is no
// for an MIT realm and for a domain whose trust direction the agent confirms; without an agent the
// stricter answer, yes, is given.
bool needsLDAP(ServiceType type, const std::string& domain) {
  if (type != ServiceType::KDC && type != ServiceType::KPasswd && type != ServiceType::SMB) return true;
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) return true;
  if (agent->isMITRealm(domain)) return false;
  return !agent->hasTrustDirection(domain, false);
}

// A service is good only with the services it leans on: LDAP, GC and SMB also need the KDC flag
// and open KDC and KPasswd ports. A DC with just the KPasswd port blocked therefore fails for all
// of these, and for KDC too, but can still be good for NTP.
bool CheckGoodService(ServiceType type, const DCInfoPtr& record, bool writable) {
  // For an MIT realm only the port bit counts; the flags and the writable wish are not looked at,
  // and directory, SMB and time services are refused.
  if (NetworkState::isMITRealm(record->domain)) {
    if (type == ServiceType::KDC) return CheckServicePort(ServiceType::KDC, record);
    if (type == ServiceType::KPasswd) return CheckServicePort(ServiceType::KPasswd, record);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "ServiceType: %s not supported for MIT Realm: %s",
             serviceTypeName(type).c_str(), record->domain.c_str());
    return false;
  }
  const auto kdcTail = [&]() {
    return CheckServiceType(ServiceType::KDC, record, writable) && CheckServicePort(ServiceType::KDC, record) &&
           CheckServicePort(ServiceType::KPasswd, record);
  };
  switch (type) {
    case ServiceType::LDAP:
      return CheckServiceType(ServiceType::LDAP, record, writable) && CheckServicePort(ServiceType::LDAP, record) &&
             kdcTail();
    case ServiceType::GC:
      return CheckServiceType(ServiceType::GC, record, writable) &&
             CheckServiceType(ServiceType::KDC, record, writable) && CheckServicePort(ServiceType::GC, record) &&
             CheckServicePort(ServiceType::KDC, record) && CheckServicePort(ServiceType::KPasswd, record);
    case ServiceType::KDC:
    case ServiceType::KPasswd:
      if (needsLDAP(type, record->domain) &&
          !(CheckServiceType(ServiceType::LDAP, record, writable) && CheckServicePort(ServiceType::LDAP, record)))
        return false;
      return kdcTail();
    case ServiceType::SMB:
      if (needsLDAP(type, record->domain) && !CheckServicePort(ServiceType::LDAP, record)) return false;
      return CheckServiceType(ServiceType::SMB, record, writable) &&
             CheckServiceType(ServiceType::KDC, record, writable) && CheckServicePort(ServiceType::SMB, record) &&
             CheckServicePort(ServiceType::KDC, record) && CheckServicePort(ServiceType::KPasswd, record);
    case ServiceType::NTP:
      return CheckServiceType(ServiceType::NTP, record, writable) && CheckServicePort(ServiceType::NTP, record);
    default:
      return false;
  }
}

// The null test must come first, because the checks behind it read the record without testing it.
bool NetworkState::checkGoodDC(ServiceType type, const DCInfoPtr& record, bool writable) {
  return record && CheckGoodService(type, record, writable);
}

// The address is a by-value copy, so setting the port here leaves the caller's structure unchanged
// and the same address can be used for several ports.
bool TryConnect(struct sockaddr_in address, int port) {
  address.sin_port = htons(static_cast<uint16_t>(port));
  vorn::FdHolder fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    const int err = errno;
    VORN_LOG(logger(), vorn::Logger::WARN, "TryConnect: socket failed errno=%d (%s)", err, std::strerror(err));
    return false;
  }
  struct timeval tv = connectTimeout();
  return connectWithTimeout(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address, &tv) == 0;
}

// True once a datagram of at least one byte comes back: even a Kerberos error proves that the port
// is reachable. False can also mean that UDP is switched off, as it is by default, or that no
// request could be made, so probeService then tries TCP.
bool TryKerbUdp(const std::string& address, int port, const std::string& domain) {
  vorn::Properties* props = vorn::Props();
  const bool forceTcp = props->getBool("krb5.forcetcp", true);
  const int limit = props->getInt("krb5.udp.preference.limit", 1465);
  if (forceTcp || limit < 2) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "skipping KDC UDP probe - configured for TCP only");
    return false;
  }
  struct sockaddr_in target;
  std::memset(&target, 0, sizeof target);
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr.s_addr = ::inet_addr(address.c_str());
  const std::string request = probeRequest(domain);
  if (request.empty()) return false;
  vorn::ValueListPtr pattern = props->getValueList("dc.deep.sweep.pattern", "1.0, 2.0, 5.0, 10.0");
  for (const std::string& value : *pattern) {
    // Text that is no number gives 0 from strtod and is skipped with a warning; the remaining
    // values are still tried.
    const float seconds = static_cast<float>(std::strtod(value.c_str(), nullptr));
    if (seconds == 0) {
      VORN_LOG(logger(), vorn::Logger::WARN, "Invalid sweep timer value %s", value.c_str());
      continue;
    }
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(seconds);
    // The fraction becomes microseconds: 2.5 gives tv_sec 2 and tv_usec 500000.
    tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<float>(tv.tv_sec)) * 1000000.0f);
    vorn::FdHolder fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 17));
    if (fd.get() < 0) {
      const int err = errno;
      VORN_LOG(logger(), vorn::Logger::WARN, "TryKerbUdp: socket failed errno=%d (%s)", err, std::strerror(err));
      return false;
    }
    // The connect, write and read steps get a fresh copy of the full wait, so time used up by one
    // is not taken from the next. With the default pattern the reads alone can wait 1 + 2 + 5 + 10
    // = 18 seconds.
    struct timeval wait = tv;
    if (connectWithTimeout(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target, &wait) != 0) continue;
    wait = tv;
    if (writeWithTimeout(fd.get(), request.data(), request.size(), &wait) <= 0) continue;
    char reply[512];
    wait = tv;
    const ssize_t n = readWithTimeout(fd.get(), reply, sizeof reply, &wait);
    if (n >= 1) return true;
  }
  return false;
}

// The time itself is dropped; getting one without an exception is the proof. Up to three attempts
// follow one another without a pause.
bool TryNTP(const std::string& address) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      vorn::getNtpTime(address.c_str());
      return true;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "TryNTP attempt %d: %s", attempt, e.what());
    }
  }
  return false;
}

// True means the service answered. Types without a probe also give true, so they are not taken as
// blocked.
bool probeService(ServiceType type, const std::string& address, const std::string& domain) {
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = ::inet_addr(address.c_str());
  switch (type) {
    case ServiceType::LDAP:
      return TryConnect(sin, 389);
    case ServiceType::GC:
      return TryConnect(sin, 3268);
    case ServiceType::KDC:
      return TryKerbUdp(address, 88, domain) || TryConnect(sin, 88);
    case ServiceType::KPasswd:
      return TryConnect(sin, 464);
    case ServiceType::SMB: {
      // The SMB probe takes its port from the address, so it is set here; the other TCP cases
      // leave that to TryConnect.
      sin.sin_port = htons(445);
      std::string message;
      return SmbNegotiateProbe(sin, message) == 0;
    }
    case ServiceType::NTP:
      return TryNTP(address);
    default:
      return true;
  }
}

// Only adds bits to blocked: a port found open does not clear a bit set earlier, so the caller
// chooses the starting value. NTP has no row, as it is not a TCP service. Asked for LDAP and GC
// with only 389 open, it adds BLOCKED_GC and leaves the other bits alone.
void probeTcpPorts(const std::string& address, int serviceBits, int32_t& blocked) {
  static const struct {
    int bit;
    int port;
  } table[] = {{BLOCKED_LDAP, 389}, {BLOCKED_GC, 3268}, {BLOCKED_KDC, 88}, {BLOCKED_KPASSWD, 464}, {BLOCKED_SMB, 445}};
  std::vector<int> ports;
  for (const auto& row : table)
    if (serviceBits & row.bit) ports.push_back(row.port);
  if (ports.empty()) return;
  std::vector<int> open;
  CheckGoodPort(address, ports, connectTimeout(), open);
  for (const auto& row : table) {
    if (!(serviceBits & row.bit)) continue;
    if (std::find(open.begin(), open.end(), row.port) == open.end()) blocked |= row.bit;
  }
}
