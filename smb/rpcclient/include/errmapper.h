// Error-code mappers: one per family of codes (standard-library error
// numbers, Kerberos library codes, the socket layer's network-interface
// codes, the SMB client's protocol codes; the status codes an SMB or
// DCE/RPC server returns are mapped beside the SMB client's exceptions,
// smb/client/include/smbexception.h, with the mappers' interface), each
// turning a code into a Linux errno value and a sentence for a user; and the
// registry that files them under the names of the exception kinds whose
// codes they understand.
#ifndef SMB_RPCCLIENT_INCLUDE_ERRMAPPER_H_
#define SMB_RPCCLIENT_INCLUDE_ERRMAPPER_H_

#include <cstdint>
#include <map>
#include <string>

#include "smb/client/include/smbexception.h"

namespace vorn {

// errno values are the codes themselves; texts are strerror's.
class ClibErrMapper : public ErrMapper {
 public:
  bool getErrno(int code, int& out) override;
  bool getErrText(int code, std::string& out) override;
};

// The Kerberos table; other codes go to the standard-library mapper (errno)
// or read "Kerberos: : " and the Kerberos library's message (text).
class KerbErrMapper : public ErrMapper {
 public:
  bool getErrno(int code, int& out) override;
  bool getErrText(int code, std::string& out) override;
};

// Codes up to 999 are standard-library errors; larger ones are looked up in
// the network-interface table only.
class NetifErrMapper : public ErrMapper {
 public:
  bool getErrno(int code, int& out) override;
  bool getErrText(int code, std::string& out) override;
};

// The SMB client's own protocol codes 1 to 10.
class SmbClientErrMapper : public ErrMapper {
 public:
  bool getErrno(int code, int& out) override;
  bool getErrText(int code, std::string& out) override;
};

// The one process-wide instance of each mapper (g_smbServerErrMapper is
// beside the SMB client's exceptions).
extern ClibErrMapper g_clibErrMapper;
extern KerbErrMapper g_kerbErrMapper;
extern NetifErrMapper g_netifErrMapper;
extern SmbClientErrMapper g_smbClientErrMapper;

// The exception-kind names under which the registry files mappers.
extern const std::string UNKNOWN_EXCEPTION_KIND;     // "UnknownException", never registered
extern const std::string CLIB_EXCEPTION_KIND;        // "ClibException"
extern const std::string IO_EXCEPTION_KIND;          // "IOException"
extern const std::string KERBEROS_EXCEPTION_KIND;    // "KerberosException"
extern const std::string NETIF_EXCEPTION_KIND;       // "NetifException"
extern const std::string SMBCLIENT_EXCEPTION_KIND;   // "SmbClientException"
extern const std::string SMBSERVER_EXCEPTION_KIND;   // "SmbServerException"

// Mappers filed under exception-kind names (compared byte by byte, so case
// matters). The registry does not own the mappers. It takes no lock: fill it
// once, or serialise changes against lookups.
class ErrMaps {
 public:
  // Empty; with withDefaults, the six kinds above (all but UnknownException)
  // filed under their mappers.
  explicit ErrMaps(bool withDefaults);
  // Erases every entry in key order, releasing its mapper after the erase.
  virtual ~ErrMaps();
  ErrMaps(const ErrMaps&) = delete;
  ErrMaps& operator=(const ErrMaps&) = delete;

  // Files mapper under kind; an entry of that name is overwritten and its
  // old mapper is not released.
  void add(const std::string& kind, ErrMapper* mapper);
  // Erases kind's entry, then releases its mapper; an unknown kind does nothing.
  void remove(const std::string& kind);
  // The mapper's answer for code; out is dflt when there is no mapper or it
  // answers false.
  bool getErrno(const std::string& kind, int code, int& out, int dflt);
  // True when a mapper filed under kind knows code (out is its text);
  // otherwise out becomes dflt when dflt is not null, and the answer is false.
  bool getErrText(const std::string& kind, int code, std::string& out, const char* dflt);

 private:
  std::map<std::string, ErrMapper*> m_maps;
};

}  // namespace vorn

#endif  // SMB_RPCCLIENT_INCLUDE_ERRMAPPER_H_
