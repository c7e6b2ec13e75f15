#include "smb/rpcclient/include/errmapper.h"

#include <cerrno>
#include <cstring>

// The com_err header carries no C++ linkage block of its own.
extern "C" {
#include <com_err.h>
}
#include <krb5.h>

// Declared by the Kerberos headers without C linkage.
namespace comerr {
extern "C" void initialize_krb5_error_table(void);
}

namespace {

const SmbErrEntry kSmbClientTable[] = {
    {1, EIO, "Packet received for a process we cannot find."},
    {2, EIO, "SMB Signature is missing."},
    {3, EIO, "Network packet length field does not match actual received length."},
    {4, EIO, "Server did not supply the necessary security information."},
    {5, EIO, "Received packet is malformed."},
    {6, EIO, "Did not receive information int the form we were expecting."},
    {7, ETIMEDOUT, "Timed out waiting for a response from CIFS server."},
    {8, ENETUNREACH, "Could not obtain a local network communcation structure."},
    {9, ECONNABORTED, "We lost our connection to the server"},
    {10, EINVAL, "A required paraemter is missing"},
};

const SmbErrEntry kNetifTable[] = {
    {1000, EISCONN, "The network connection is already opened."},
    {1001, ENOTCONN, "The network connection is closed."},
    {1002, EPFNOSUPPORT, "This product only supports Internet Protocol version 4."},
    {1004, ENETUNREACH, "The network is not working. Try stopping and restarting this product."},
    {1005, ENOTCONN, "The network connection is closed and is waiting before retrying to connect."},
    {1006, EHOSTUNREACH, "Cannot find the host's address. Recheck spelling and try pinging it."},
};

const SmbErrEntry kKerberosTable[] = {
    {-1765328366, EACCES, "User account has been disabled"},
    {-1765328230, EACCES, "Cannot find the server's Kerberos realm. Check spelling and your DNS configuration."},
    {-1765328370, EACCES, "Invalid user or password."},
    {-1765328347, EACCES, "Kerberos clock skew is too great. Check your computers' time settings."},
    {-1765328351, EACCES, "Kerberos time is unsychronized. Check your computers' time settings."},
    {-1765328361, EACCES, "Kerberos: Your password has expired. Change your password now."},
};

template <size_t N>
int rows(const SmbErrEntry (&)[N]) {
  return static_cast<int>(N);
}

// Codes at or below this belong to the standard library in the
// network-interface family.
const int kLastClibNetifCode = 999;

// The Kerberos library's message of code, with its error tables loaded.
std::string kerberosMessage(int code) {
  static const bool loaded = (comerr::initialize_krb5_error_table(), true);
  (void)loaded;
  const char* text = error_message(static_cast<long>(code));
  return text != nullptr ? text : std::string();
}

}  // namespace

namespace vorn {

bool ClibErrMapper::getErrno(int code, int& out) {
  out = code;
  return true;
}

bool ClibErrMapper::getErrText(int code, std::string& out) {
  const char* text = std::strerror(code);
  if (text == nullptr) return false;
  out = text;
  return true;
}

bool KerbErrMapper::getErrno(int code, int& out) {
  if (lookupErrno(kKerberosTable, rows(kKerberosTable), code, out)) return true;
  return g_clibErrMapper.getErrno(code, out);
}

bool KerbErrMapper::getErrText(int code, std::string& out) {
  if (lookupErrText(kKerberosTable, rows(kKerberosTable), code, out)) return true;
  out = "Kerberos: ";
  out += ": ";
  out += kerberosMessage(code);
  return !out.empty();
}

bool NetifErrMapper::getErrno(int code, int& out) {
  if (code <= kLastClibNetifCode) return g_clibErrMapper.getErrno(code, out);
  return lookupErrno(kNetifTable, rows(kNetifTable), code, out);
}

bool NetifErrMapper::getErrText(int code, std::string& out) {
  if (code <= kLastClibNetifCode) return g_clibErrMapper.getErrText(code, out);
  return lookupErrText(kNetifTable, rows(kNetifTable), code, out);
}

bool SmbClientErrMapper::getErrno(int code, int& out) {
  return lookupErrno(kSmbClientTable, rows(kSmbClientTable), code, out);
}

bool SmbClientErrMapper::getErrText(int code, std::string& out) {
  return lookupErrText(kSmbClientTable, rows(kSmbClientTable), code, out);
}

ClibErrMapper g_clibErrMapper;
KerbErrMapper g_kerbErrMapper;
NetifErrMapper g_netifErrMapper;
SmbClientErrMapper g_smbClientErrMapper;

const std::string UNKNOWN_EXCEPTION_KIND = "UnknownException";
const std::string CLIB_EXCEPTION_KIND = "ClibException";
const std::string IO_EXCEPTION_KIND = "IOException";
const std::string KERBEROS_EXCEPTION_KIND = "KerberosException";
const std::string NETIF_EXCEPTION_KIND = "NetifException";
const std::string SMBCLIENT_EXCEPTION_KIND = "SmbClientException";
const std::string SMBSERVER_EXCEPTION_KIND = "SmbServerException";

ErrMaps::ErrMaps(bool withDefaults) {
  if (!withDefaults) return;
  add(CLIB_EXCEPTION_KIND, &g_clibErrMapper);
  add(IO_EXCEPTION_KIND, &g_clibErrMapper);
  add(KERBEROS_EXCEPTION_KIND, &g_kerbErrMapper);
  add(NETIF_EXCEPTION_KIND, &g_netifErrMapper);
  add(SMBCLIENT_EXCEPTION_KIND, &g_smbClientErrMapper);
  add(SMBSERVER_EXCEPTION_KIND, &g_smbServerErrMapper);
}

ErrMaps::~ErrMaps() {
  while (!m_maps.empty()) {
    auto first = m_maps.begin();
    ErrMapper* mapper = first->second;
    m_maps.erase(first);
    if (mapper != nullptr) mapper->release();
  }
}

void ErrMaps::add(const std::string& kind, ErrMapper* mapper) { m_maps[kind] = mapper; }

void ErrMaps::remove(const std::string& kind) {
  auto it = m_maps.find(kind);
  if (it == m_maps.end()) return;
  ErrMapper* mapper = it->second;
  m_maps.erase(it);
  if (mapper != nullptr) mapper->release();
}

bool ErrMaps::getErrno(const std::string& kind, int code, int& out, int dflt) {
  auto it = m_maps.find(kind);
  if (it != m_maps.end() && it->second != nullptr && it->second->getErrno(code, out)) return true;
  out = dflt;
  return false;
}

bool ErrMaps::getErrText(const std::string& kind, int code, std::string& out, const char* dflt) {
  auto it = m_maps.find(kind);
  if (it != m_maps.end() && it->second != nullptr && it->second->getErrText(code, out)) return true;
  if (dflt != nullptr) out = dflt;
  return false;
}

}  // namespace vorn
