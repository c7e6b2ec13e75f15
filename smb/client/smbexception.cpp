#include "smb/client/include/smbexception.h"

#include <cerrno>

#include "juvo/util/include/error_texts.h"

namespace {

const SmbErrEntry kSmbServerTable[] = {
    {0x00000102, ETIMEDOUT, "The CIFS server timed out processing our request."},
    {0x000008CA, ECONNRESET, "The CIFS server has an internal broken connection"},
    {0x000006A4, ENOPROTOOPT, "The CIFS server does not support the remote communcations service."},
    {0x000006A8, EREMOTEIO, "We are out of sync with the CIFS remote procedure service."},
    {0x000006B6, EHOSTUNREACH, "Cannot connect to CIFS remote procedure service."},
    {0x000006C2, EOPNOTSUPP,
     "The CIFS remote proecdure service does not support our data transfer method."},
    {0x000006C4, EOPNOTSUPP, "The CIFS remote procedure service does not support our implementation."},
    {0x000006DC, EOPNOTSUPP, "The CIFS remote procedure service does not support our version."},
    {0x000006F7, EINVAL, "The CIFS remote procedure service is incompatible with our client."},
    {static_cast<int32_t>(0x8001FFFFu), EINVAL,
     "We received an out-of-order packet from the CIFS remote procedure service."},
    {static_cast<int32_t>(0x80010111u), EINVAL, "We do not support the remote server's authentication methods."},
    {static_cast<int32_t>(0xC0000002u), EOPNOTSUPP, "The CIFS server does not support your request."},
    {static_cast<int32_t>(0xC0000022u), EACCES, "Access to CIFS server object has been denied."},
    {static_cast<int32_t>(0xC0000023u), ENOBUFS, "The supplied response buffer is too small."},
    {static_cast<int32_t>(0xC0000034u), ENOENT, "Cannot find the specified file."},
    {static_cast<int32_t>(0xC000003Au), ENOENT, "Cannot find the specified directory."},
    {static_cast<int32_t>(0xC0000044u), EACCES, "You exceeded your join quota. Contact your administrator."},
    {static_cast<int32_t>(0xC0000063u), ENOTUNIQ, "The computer object name is already in use."},
    {static_cast<int32_t>(0xC00000CCu), ENOENT,
     "The share name cannot be found. Check spelling and access rights."},
};

const int kSmbServerRows = static_cast<int>(sizeof(kSmbServerTable) / sizeof(kSmbServerTable[0]));

}  // namespace

namespace vorn {

ErrMapper::~ErrMapper() = default;

bool ErrMapper::lookupErrno(const SmbErrEntry* table, int count, int code, int& out) {
  for (int i = 0; i < count; ++i) {
    if (table[i].code == code) {
      out = table[i].errnoValue;
      return true;
    }
  }
  return false;
}

bool ErrMapper::lookupErrText(const SmbErrEntry* table, int count, int code, std::string& out) {
  for (int i = 0; i < count; ++i) {
    if (table[i].code == code) {
      out = table[i].text;
      return true;
    }
  }
  return false;
}

void ErrMapper::release() {}

bool SmbServerErrMapper::getErrno(int code, int& out) {
  return lookupErrno(kSmbServerTable, kSmbServerRows, code, out);
}

bool SmbServerErrMapper::getErrText(int code, std::string& out) {
  return lookupErrText(kSmbServerTable, kSmbServerRows, code, out);
}

SmbServerErrMapper g_smbServerErrMapper;

std::string smbStatusText(uint32_t status) {
  std::string text;
  if (g_smbServerErrMapper.getErrText(static_cast<int>(status), text)) return text;
  return formatMessage("Window Errors (status=0x%x) %s", status, WinErrorToString(static_cast<int>(status)));
}

}  // namespace vorn
