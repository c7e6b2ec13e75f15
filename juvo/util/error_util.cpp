// The exception tree: root, base of the library's own classes, the class-id
// table and the helpers every throw site uses to build its message.
#include "juvo/util/include/error_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

#include "juvo/util/include/log.h"
#include "juvo/util/include/plain_mutex.h"
#include "juvo/util/include/secure_open.h"

namespace {

const char VORN_PREFIX[] = "vorn::";
const size_t VORN_PREFIX_LEN = sizeof(VORN_PREFIX) - 1;

std::string stripVornPrefix(const char* name) {
  if (name == nullptr) return std::string();
  if (std::strncmp(name, VORN_PREFIX, VORN_PREFIX_LEN) == 0) return std::string(name + VORN_PREFIX_LEN);
  return std::string(name);
}

// The source-unit names handed out so far. Throws may come from threads the
// library did not start, so the lock is a plain one.
struct State {
  vorn::PlainMutex mutex;
  std::set<std::string> units GUARDED_BY(mutex);
};

// Never destroyed, so that throws during exit stay safe.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

// The class name as the site gave it, up to the first "Exception" (the whole
// name when it has none): "vorn::TimeoutException" gives "vorn::Timeout".
std::string vorn::moduleText(const char* className) {
  std::string name = className ? className : "";
  std::string::size_type pos = name.find("Exception");
  return pos == std::string::npos ? name : name.substr(0, pos);
}

VORNException::VORNException(const char* message, const char* className, int rc)
    : m_message(message ? message : ""), m_className(stripVornPrefix(className)), m_rc(rc) {}

VORNException::~VORNException() noexcept {}

const char* VORNException::what() const noexcept { return m_message.c_str(); }

int VORNException::rc() const { return m_rc; }

const char* VORNException::className() const { return m_className.c_str(); }

int VORNException::classID() const { return vorn::classIdOf(m_className.c_str()); }

namespace vorn {

const EcidEntry ecidMapper[56] = {
    {0, "Unknown"},
    {1, "LogicException"},
    {2, "IOException"},
    {3, "SystemException"},
    {4, "NotFoundException"},
    {5, "TryAgainException"},
    {6, "AlreadyException"},
    {7, "UserNotFoundException"},
    {8, "DomainNotFoundException"},
    {9, "BadDataException"},
    {10, "ConnectionBrokenException"},
    {11, "ZoneNotFoundException"},
    {12, "ZoneBadMapException"},
    {13, "TimeoutException"},
    {14, "BufferFullException"},
    {15, "AllocationFailedException"},
    {16, "DNSUnavailableException"},
    {17, "ExtSchemaException"},
    {18, "EndOfFileException"},
    {19, "BadTableException"},
    {20, "AttributeNotFoundException"},
    {21, "BadZoneDataMismatchException"},
    {22, "ConfFileException"},
    {23, "BaseException"},
    {24, "GSSCredException"},
    {25, "LDAPGSSException"},
    {26, "KCryptException"},
    {27, "NetBufException"},
    {28, "InteropException"},
    {29, "TreeCopyFailure"},
    {30, "DSException"},
    {31, "GPException"},
    {32, "SamException"},
    {33, "RegExpException"},
    {34, "QzDigestException"},
    {35, "NfsSetupException"},
    {36, "SambaSetupException"},
    {37, "ZavfsException"},
    {38, "NBTException"},
    {39, "NetIFException"},
    {40, "NTLMException"},
    {41, "SMBException"},
    {42, "RPCException"},
    {43, "NetAddrException"},
    {44, "BSDSocketsException"},
    {45, "SMBClientException"},
    {46, "InvalidRangeException"},
    {47, "KerberosException"},
    {48, "LDAPException"},
    {49, "LDAPReferralException"},
    {50, "LDAPNoSuchObjectException"},
    {51, "ADSMBException"},
    {52, "FipsNonCompliantException"},
    {53, "EndOfListException"},
    {54, "FileSecurityException"},
    {55, "ECID_LAST"},
};

int classIdOf(const char* className) {
  if (className == nullptr) return 0;
  for (const EcidEntry& row : ecidMapper)
    if (::strcasecmp(row.name, className) == 0) return row.id;
  return 0;
}

namespace {

// Looked up once: every throw asks it.
const LoggerPtr& exceptLogger() {
  static const KeptLogger* const kept = new KeptLogger("util.except");
  return kept->get();
}

}  // namespace

bool exceptionsAreLogged() {
  const LoggerPtr& logger = exceptLogger();
  return logger && logger->isEnabled(Logger::DEBUG);
}

Base_Exception::Base_Exception(const char* file, int line, const char* message, const char* className, int rc)
    : VORNException(message, className, rc) {
  // Logging is a courtesy to whoever reads the debug log: it must never turn
  // the throw into a different failure.
  try {
    if (className != nullptr && std::strcmp(className, "EndOfFileException") == 0) return;
    if (exceptionsAreLogged()) {
      std::string module = moduleText(className);
      exceptLogger()->log(Logger::DEBUG, __FILE__, __LINE__, "Base_Exception", "(%s) : %s (reference %s:%d rc: %d)",
                  module.c_str(), message ? message : "", file ? file : "", line, rc);
    }
  } catch (...) {
  }
}

SystemException SystemException::make(const char* file, int line, int rc, int err, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  char errBuf[256];
  const char* errText = ::strerror_r(err, errBuf, sizeof errBuf);
  // Same result as filling "<fmt>: %s" with the arguments and the error text
  // through one 512-byte buffer.
  const std::string msg = cutMessage(std::string(buf) + ": " + errText);
  return SystemException(file, line, msg.c_str(), "vorn::SystemException", rc);
}

const char* QueueInterrupted::what() const noexcept { return "QueueInterrupted exception"; }

FileSecurityException::FileSecurityException(const char* /*file*/, int /*line*/, const std::string& path, int code)
    : VORNException((path + codeText(code)).c_str(), "FileSecurityException", code), m_path(path), m_code(code) {}

const char* FileSecurityException::codeText(int code) {
  switch (code) {
    case SECURE_OPEN_MISSING: return " does not exist.";
    case SECURE_OPEN_NOT_ROOT: return " is not root owned.";
    case SECURE_OPEN_WORLD: return " is world writable.";
    case SECURE_OPEN_DENIED: return " cannot be accessed (insufficient permission).";
    case SECURE_OPEN_SYMLINK: return " is a symlink.";
    case SECURE_OPEN_HARDLINKS: return " has more than one hardlink.";
    case SECURE_OPEN_EXISTS: return " already exists.";
    case SECURE_OPEN_NOT_REGULAR: return " is not a regular file.";
    case SECURE_OPEN_BLOCKED: return " access is blocked.";
    default: return " has other security issues.";
  }
}

std::string formatMessage(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) buf[0] = '\0';
  return std::string(buf);
}

std::string cutMessage(std::string text) {
  if (text.size() > MAX_MESSAGE_LENGTH) text.resize(MAX_MESSAGE_LENGTH);
  return text;
}

const char* sourceUnit(const char* path) {
  if (path == nullptr) return "";
  // Throw sites pass their own __FILE__ again and again: the last answer of
  // this thread is kept with the path it was for.
  thread_local std::string lastPath;
  thread_local const char* lastUnit = nullptr;
  if (lastUnit != nullptr && lastPath == path) return lastUnit;
  std::string unit(path);
  // Units of the base library are named below juvo/ ("util/dnsutil"); those
  // of the SMB tree keep their top folder ("smb/utils/netaddr").
  const char marker[] = "juvo/";
  std::string::size_type pos = unit.rfind(marker);
  std::string::size_type smb = unit.rfind("/smb/");
  if (smb != std::string::npos && (pos == std::string::npos || smb > pos))
    unit.erase(0, smb + 1);
  else if (pos != std::string::npos)
    unit.erase(0, pos + sizeof(marker) - 1);
  std::string::size_type slash = unit.rfind('/');
  std::string::size_type dot = unit.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) unit.erase(dot);
  // The returned text must outlive the exception being built; the set of
  // source units is small and fixed, so each one is kept for the life of the
  // process.
  State& s = state();
  PlainLock guard(s.mutex);
  lastUnit = s.units.insert(unit).first->c_str();
  lastPath = path;
  return lastUnit;
}

}  // namespace vorn
