// The initiator side of a Kerberos GSS-API security context: target-name
// canonicalisation, initiator credentials from a named or the user's cache,
// the rounds of establishment (DCE style on request), message protection
// and the session key. The SMB client's session setup and the DCE/RPC
// client's Kerberos provider drive it.
#ifndef SMB_UTILS_INCLUDE_GSSKERBEROS_H_
#define SMB_UTILS_INCLUDE_GSSKERBEROS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/gsscred.h"
#include "juvo/util/include/netbuf.h"
#include "krb5-ext/include/context_ext.h"

namespace vorn {

// GSS flag bits used here.
const int GSS_FLAG_MUTUAL = 0x2;
const int GSS_FLAG_REPLAY = 0x4;
const int GSS_FLAG_SEQUENCE = 0x8;
const int GSS_FLAG_CONF = 0x10;
const int GSS_FLAG_INTEG = 0x20;
const int GSS_FLAG_DCE_STYLE = 0x1000;

// The header size of a DCE-style wrap token: for protocol 0 (RFC 1964
// tokens) 0 unless the token starts with 0x60, else defSize plus the extra
// DER length bytes its second byte announces; for any other protocol
// defSize. Reads at most the first two bytes of token.
int dceWrapHeaderSize(int protocol, int defSize, const uint8_t* token, size_t length);

// The standard token rebuilt from a DCE-style header and the data that
// follows it, appended to *out: for protocol 0 the header's first byte, the
// minimal DER length of (defSize - 2 + dataLength), then the defSize - 2
// bytes after the header's own DER length field; for any other protocol the
// header's first defSize bytes; then the data. False (out unchanged) when
// the header is too short, defSize does not fit the protocol, or the length
// needs more than four bytes.
bool rebuildDceToken(int protocol, int defSize, const uint8_t* header, size_t headerLength, const uint8_t* data,
                     size_t dataLength, std::string* out);

// The abstract security context: target name, flags word and the flags the
// last round granted.
class GSS {
 public:
  GSS();
  GSS(const char* targetName, int flagsWord);
  virtual ~GSS();
  GSS(const GSS&) = delete;
  GSS& operator=(const GSS&) = delete;

  virtual const char* getTargetName() const;
  virtual void setTargetName(const std::string& name);
  virtual void setTargetName(const char* name);
  virtual int getFlags() const;
  // Returns the previous flags word.
  virtual int setFlags(int flags);
  virtual void cleanup();
  // Answers 0; nothing calls it.
  virtual long reservedQuery();
  virtual void getMIC(const void* data, int length, NetBuf& out);
  virtual void verifyMIC(const void* data, int length, const void* mic, int micLength);
  virtual void wrap(const void* data, size_t length, NetBuf& out);
  virtual void unwrap(const void* token, size_t length, NetBuf& out);
  virtual int getReturnedFlags() const;

 protected:
  std::string m_targetName;
  int m_flags;
  int m_returnedFlags;
};

// The Kerberos implementation. One connection's context, used by one thread
// at a time. Failures throw KerberosException (or pass on
// vorn::GSSCredException, vorn::NetBufException,
// vorn::ConfFileException) and release nothing: cleanup or the destructor
// does.
class GSSKerberos : public GSS {
 public:
  GSSKerberos();
  GSSKerberos(const char* targetName, int flagsWord);
  ~GSSKerberos() override;

  // Assigns the name, then imports it (initGSSName).
  void setTargetName(const std::string& name) override;
  void setTargetName(const char* name) override;
  // Releases the imported name, the security context, the credential and the
  // lucid context; the flags stay.
  void cleanup() override;
  void getMIC(const void* data, int length, NetBuf& out) override;
  void verifyMIC(const void* data, int length, const void* mic, int micLength) override;
  void wrap(const void* data, size_t length, NetBuf& out) override;
  void unwrap(const void* token, size_t length, NetBuf& out) override;
  // Releases a security context and a lucid context still held, clears the
  // initial-credentials callback (its data and functions stay) and installs
  // the DC locator.
  virtual void resetContext();
  // Installs locator (null: the DC locator) and acquires the credential from
  // cacheName, or for an empty one from the calling user's cache; returns
  // the name of the cache used. Throws KerberosException "gss_acquire_cred()
  // failed" with the credential exception's code.
  virtual std::string initCredentials(const char* cacheName, krb5_dc_locator_fn locator);
  // One round: 0 when the context is complete (also when the flags word is
  // below 1 and nothing happens), 1 when the peer must answer; the output
  // token is in out from its start.
  virtual int initSecurityContext(const void* token, int length, NetBuf& out, int extraFlags);
  virtual void deleteSecContext();
  // The session key's bytes.
  virtual std::string getCryptoKey();

  // A non-null enable installs the DC locator.
  void useDCLocator(const void* enable);
  // Stores every argument that is not null.
  void setCallbacks(krb5_gic_callback_fn callback, const boost::shared_ptr<void>& data, krb5_gic_data_copy_fn copy,
                    krb5_gic_data_free_fn freeFn);
  // Imports the target name (replacing it by its canonical form when it
  // parses as a Kerberos principal).
  void initGSSName();
  // DCE style: the token is header (with the encrypted data linked to it).
  void unwrap(NetBuf& header, NetBuf& out);
  int defWrapHdrSize();
  int getWrapHdrSize(const void* token, size_t length);
  // Exports the lucid context again when force is set or none is held.
  void updateLucidContext(bool force);
  // Restricts the credential's enctypes to the target realm's list, which
  // it leaves in list (room for 17 entries); returns the number of enctypes
  // in it.
  int setAllowableEtypes(krb5_enctype* list);
  // The name as a Kerberos principal name; *canonical (when not null and the
  // name parses) receives a malloc'ed copy of the canonical text.
  gss_name_t importGSSName(const char* name, char** canonical);
  void releaseGSSName();

  // The credential, for its principal and cache names.
  const GSSCredential& credential() const { return m_cred; }

 private:
  void init();
  // The lucid context's protocol; -1 when none is held.
  int lucidProtocol() const;
  // wrap of an RFC 4121 context in DCE style: the header in out, the data
  // encrypted in place (same length) linked behind it.
  void wrapInPlace(const void* data, size_t length, NetBuf& out);
  // unwrap of such a token: header and its linked data, the plain data into
  // out.
  void unwrapInPlace(NetBuf& header, NetBuf& out);
  void audit(int event, OM_uint32 minor);

  KerberosContext m_kctx;
  gss_krb5_lucid_context_v1_t* m_lucid;
  krb5_dc_locator_fn m_locator;
  krb5_gic_callback_fn m_callback;
  boost::shared_ptr<void> m_callbackData;
  krb5_gic_data_copy_fn m_copy;
  krb5_gic_data_free_fn m_free;
  gss_ctx_id_t m_context;
  GSSCredential m_cred;
  gss_name_t m_name;
  bool m_nameHeld;
};

}  // namespace vorn

#endif  // SMB_UTILS_INCLUDE_GSSKERBEROS_H_
