// The Kerberos layer's wrappers around the Kerberos library: the context
// object every component creates its library context through, the exception
// thrown for failed library calls, the holder of a cloned context and the
// holders of the library's objects.
#ifndef JUVO_BASE_INCLUDE_KERB_WRAP_H_
#define JUVO_BASE_INCLUDE_KERB_WRAP_H_

#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include <boost/shared_ptr.hpp>
#include <krb5.h>
#include <profile.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/path.h"
#include "juvo/util/include/thread_annotations.h"

// The exception of every failed Kerberos library call; rc is the library's
// error code. A clock-related code (never valid, client not yet valid, ticket
// not yet valid, clock skew, KDC reply skew) also makes the next scheduled
// clock check synchronise at once.
class KerberosException : public JUVOException {
 public:
  KerberosException(int code, const char* message, const char* file, int line, const char* className);
  // The argument order of the exception tree's throw macros.
  KerberosException(const char* file, int line, const char* message, const char* className, int code);

 private:
  void noteClockError(int code);
};

// Called when a KerberosException with a clock-related code is built (the
// clock-sync scheduler installs it to force its next check). Null: nothing.
typedef void (*KerberosClockErrorHandler)();
// Returns the previous handler.
KerberosClockErrorHandler setKerberosClockErrorHandler(KerberosClockErrorHandler handler);

// The library's message for code (com_err's error_message).
const char* KerberosErrorMessage(krb5_error_code code);

// text + ": " + the library's message for code.
std::string KerberosErrorText(krb5_error_code code, const std::string& text);

// The program's additions at the boundary of the Kerberos library enter the
// context's life through these hooks. A null member keeps the stock
// behaviour shown beside it.
struct KerberosContextExtensions {
  // A context that starts from an empty profile and reads no configuration
  // file. Null: the stock library with an empty in-memory profile.
  krb5_error_code (*initEmptyProfileContext)(krb5_context* context);
  // Copies a context (with whatever the additions keep for it). Null:
  // krb5_copy_context.
  krb5_error_code (*copyContext)(krb5_context source, krb5_context* copy);
  // Frees a context (and what the additions keep for it). Null:
  // krb5_free_context.
  void (*freeContext)(krb5_context context);
  // Runs on every context that a KerberosContext creates (not on clones,
  // which copyContext makes), before the trace callback is installed and the
  // program's settings are applied. Null: nothing.
  void (*contextCreated)(krb5_context context);
  // Makes a context from the configuration files. Null: krb5_init_context.
  krb5_error_code (*initContext)(krb5_context* context);
};
// The hooks of every context made while they stand in the slot; nothing
// there: defaultKerberosContextExtensions().
extern const vorn::EnvSlot<KerberosContextExtensions> KERBEROS_CONTEXT_EXTENSIONS;
// The hooks of the program: its additions of krb5-ext/.
KerberosContextExtensions defaultKerberosContextExtensions();
// Frees a library context through the hook in force.
void freeKerberosLibraryContext(krb5_context context);

struct KerberosContextHolder;

// The library context of one component. Creation survives a malformed
// Kerberos configuration file (it is moved aside to its name + ".bad" and the
// context starts from an empty profile); threads that share the object take
// private copies with clone(). Not copyable.
class KerberosContext {
 public:
  // Throws KerberosException ("init context: <library message>") when no
  // context can be made.
  KerberosContext();
  ~KerberosContext();
  KerberosContext(const KerberosContext&) = delete;
  KerberosContext& operator=(const KerberosContext&) = delete;

  // A new library context copied from this one (same default realm, trace
  // callback installed), in its holder. Throws KerberosException
  // ("copy context: ...").
  KerberosContextHolder clone();

  // Pushes the program's own Kerberos settings (default realm from the
  // joined domain, UDP limit, weak crypto, TGS encryption types) into the
  // context and its own in-memory profile; run once at the end of
  // construction. Never throws for a setting it cannot apply.
  void profileUpdate();

  vorn::Mutex mutex;     // held by clone while the context is copied
  krb5_context context;  // owned; null until created

 private:
  void create();
};

// Owns a library context (the result of KerberosContext::clone) and frees it
// at the end of the scope. Moves; never copies.
struct KerberosContextHolder {
  explicit KerberosContextHolder(krb5_context ctx = nullptr) : context(ctx) {}
  ~KerberosContextHolder();
  KerberosContextHolder(KerberosContextHolder&& other) noexcept : context(other.context) { other.context = nullptr; }
  KerberosContextHolder& operator=(KerberosContextHolder&& other) noexcept;
  KerberosContextHolder(const KerberosContextHolder&) = delete;
  KerberosContextHolder& operator=(const KerberosContextHolder&) = delete;

  // Gives the context up to the caller, who then frees it.
  krb5_context release();

  krb5_context context;  // null = none
};

// ---- Holders of library objects -------------------------------------------
// One std::unique_ptr per library type; its deleter is the library's free
// call, with the context the object belongs to (null where the call ignores
// it, as krb5_free_data does). Fill them through vorn::outPtr
// (juvo/util/include/outptr.h). The structs after these carry a mode or a
// record by value and stay structs.

namespace kerb_wrap_detail {
// A holder has nobody to tell of a failed close.
inline void closeKeytab(krb5_context context, krb5_keytab keytab) { krb5_kt_close(context, keytab); }
inline void freeAuthContext(krb5_context context, krb5_auth_context auth) { krb5_auth_con_free(context, auth); }
inline void freeHostRealm(krb5_context context, char** realms) { krb5_free_host_realm(context, realms); }
}  // namespace kerb_wrap_detail

// Free(context, p); the holder calls it for a non-null p only.
template <class Pointer, void (*Free)(krb5_context, Pointer)>
struct KrbDeleter {
  typedef Pointer pointer;
  void operator()(Pointer p) const { Free(context, p); }
  krb5_context context;
};

template <class Deleter>
using KrbHolder = std::unique_ptr<typename std::remove_pointer<typename Deleter::pointer>::type, Deleter>;

typedef KrbDeleter<krb5_principal, krb5_free_principal> KrbPrincipalDeleter;
typedef KrbDeleter<char*, krb5_free_unparsed_name> KrbUnparsedNameDeleter;
typedef KrbDeleter<krb5_data*, krb5_free_data> KrbDataDeleter;
typedef KrbDeleter<krb5_creds*, krb5_free_creds> KrbCredsDeleter;
typedef KrbDeleter<krb5_get_init_creds_opt*, krb5_get_init_creds_opt_free> KrbGetInitCredsOptDeleter;
typedef KrbDeleter<krb5_keytab, kerb_wrap_detail::closeKeytab> KrbKeytabDeleter;
typedef KrbDeleter<krb5_auth_context, kerb_wrap_detail::freeAuthContext> KrbAuthContextDeleter;
typedef KrbDeleter<char**, kerb_wrap_detail::freeHostRealm> KrbHostRealmDeleter;
typedef KrbDeleter<krb5_ticket*, krb5_free_ticket> KrbTicketDeleter;

typedef KrbHolder<KrbPrincipalDeleter> KrbPrincipalPtr;
// Text of krb5_unparse_name.
typedef KrbHolder<KrbUnparsedNameDeleter> KrbUnparsedNamePtr;
// A krb5_data the library allocated, struct and bytes (an encoder's output).
typedef KrbHolder<KrbDataDeleter> KrbDataPtr;
// A credential the library allocated (krb5_get_credentials, krb5_copy_creds).
typedef KrbHolder<KrbCredsDeleter> KrbCredsPtr;
// From krb5_get_init_creds_opt_alloc.
typedef KrbHolder<KrbGetInitCredsOptDeleter> KrbGetInitCredsOptPtr;
// A resolved keytab, closed (see KerberosKeytab for one that is rewritten).
typedef KrbHolder<KrbKeytabDeleter> KrbKeytabPtr;
// From krb5_auth_con_init. The calls that take a krb5_auth_context* in and
// out (krb5_mk_req_extended, krb5_rd_req) make a context of their own only
// when handed a null one: pass them the address of a copy of get().
typedef KrbHolder<KrbAuthContextDeleter> KrbAuthContextPtr;
// The realm list of krb5_get_host_realm.
typedef KrbHolder<KrbHostRealmDeleter> KrbHostRealmPtr;
// A decoded ticket (krb5_decode_ticket).
typedef KrbHolder<KrbTicketDeleter> KrbTicketPtr;

// A credential cache for one scope: at its end the cache is closed
// (closeOnRelease) or destroyed (destroyOnRelease); at most one of the two is
// ever set, and with neither nothing is released.
struct KerberosCCache {
  explicit KerberosCCache(krb5_context ctx) : cache(nullptr), closeOnRelease(false), destroyOnRelease(false), context(ctx) {}
  ~KerberosCCache() { release(); }
  KerberosCCache(KerberosCCache&& other) noexcept;
  KerberosCCache& operator=(KerberosCCache&& other) noexcept;
  KerberosCCache(const KerberosCCache&) = delete;
  KerberosCCache& operator=(const KerberosCCache&) = delete;

  // Closes or destroys the cache as the flags say; afterwards the holder is empty.
  void release();

  krb5_ccache cache;  // null = none
  bool closeOnRelease;
  bool destroyOnRelease;
  krb5_context context;
};

// A data buffer of the library. Bytes are freed unless notOwned is set;
// with wipeOnFree they are zeroed first.
struct KerberosData {
  KerberosData() : data(), notOwned(false), wipeOnFree(false) {}
  ~KerberosData() { release(); }
  KerberosData(KerberosData&& other) noexcept;
  KerberosData& operator=(KerberosData&& other) noexcept;
  KerberosData(const KerberosData&) = delete;
  KerberosData& operator=(const KerberosData&) = delete;

  // Frees (and with wipeOnFree first zeroes) owned bytes; in every case the
  // pointer becomes null and the length 0.
  void release();
  // Exactly length bytes (zero bytes kept); "(null)" for no pointer or length 0.
  std::string toString() const;

  krb5_data data;
  bool notOwned;
  bool wipeOnFree;
};

// An open keytab. The name is typed ("WRFILE:/etc/krb5.keytab"); the residual
// name is the text after its first ':'. A temporary file name, when set, is
// the copy that commit() renames over the residual name.
struct KerberosKeytab {
  // Throws vorn::IOException "Cannot open ktab <name>" (rc = library code),
  // also for a name without ':'.
  KerberosKeytab(krb5_context ctx, const std::string& name);
  // commit() and close(), failures only logged; call close() to see them.
  ~KerberosKeytab();
  KerberosKeytab(KerberosKeytab&& other) noexcept;
  KerberosKeytab& operator=(KerberosKeytab&&) = delete;
  KerberosKeytab(const KerberosKeytab&) = delete;
  KerberosKeytab& operator=(const KerberosKeytab&) = delete;

  // Closes the keytab, moves the temporary file (if any) over the residual
  // name and opens the residual name again. Throws vorn::IOException
  // "Cannot close ktab %s", "Cannot rename %s to %s: <errno text>" or
  // "Cannot open ktab %s".
  void commit();
  // commit(), then closes for good. Throws as commit() does, or
  // vorn::IOException "Cannot close ktab %s".
  void close();
  // Re-points the handle at a private copy before its first change: a
  // complete copy takes the keytab's name, the old file moves to a
  // temporary name and the handle is reopened on it; commit() renames it
  // back. Defined by the keytab unit (krb5keytab). Throws vorn::IOException
  // or vorn::SystemException; the keytab's path keeps its old entries.
  void createTempFile();

  krb5_keytab keytab;  // null once closed
  krb5_context context;
  std::string residualName;
  std::string tempFileName;  // empty = none
};

// One scan of a keytab; the keytab must outlive the cursor.
struct KerberosKeytabCursor {
  // Throws KerberosException "Scanning keytab: <message>".
  KerberosKeytabCursor(krb5_context ctx, krb5_keytab kt);
  // end(), a failure only logged.
  ~KerberosKeytabCursor();
  KerberosKeytabCursor(KerberosKeytabCursor&& other) noexcept;
  KerberosKeytabCursor& operator=(KerberosKeytabCursor&&) = delete;
  KerberosKeytabCursor(const KerberosKeytabCursor&) = delete;
  KerberosKeytabCursor& operator=(const KerberosKeytabCursor&) = delete;

  // The next entry (valid until the next call; the caller frees its
  // contents), or null at the end of the keytab. Throws KerberosException
  // "Cannot get next entry in the keytab: <message>".
  krb5_keytab_entry* next();
  // Ends an open scan. Throws KerberosException "Scanning keytab: <message>".
  void end();

  krb5_context context;
  krb5_keytab keytab;
  krb5_kt_cursor cursor;  // null = no scan open
  krb5_keytab_entry entry;
};

// A key, its contents freed at the end of the scope when owned.
struct KerberosKeyblock {
  KerberosKeyblock() : owned(false), context(nullptr), keyblock() {}
  ~KerberosKeyblock() { release(); }
  KerberosKeyblock(KerberosKeyblock&& other) noexcept;
  KerberosKeyblock& operator=(KerberosKeyblock&& other) noexcept;
  KerberosKeyblock(const KerberosKeyblock&) = delete;
  KerberosKeyblock& operator=(const KerberosKeyblock&) = delete;

  void release();

  bool owned;
  krb5_context context;
  krb5_keyblock keyblock;
};

// Derives the key of enctype from password and salt (null or empty: no
// salt) into block. Throws vorn::FipsNonCompliantException "encryption type
// %d is not allowed in FIPS mode" (rc 1) or KerberosException
// "initializing keyblock: <message>".
void initKeyblock(KerberosKeyblock& block, krb5_context ctx, krb5_enctype enctype, const std::string& password,
                  const KerberosData* salt);

// Key material per encryption type; every value is wiped before its memory
// is freed (destruction, erase, clear, and the empty value operator[] adds).
class SecureStringMap {
 public:
  typedef std::map<int, std::string> Map;
  typedef Map::iterator iterator;
  typedef Map::const_iterator const_iterator;

  SecureStringMap() = default;
  ~SecureStringMap() { clear(); }
  SecureStringMap(SecureStringMap&& other) noexcept : m_map(std::move(other.m_map)) {}
  SecureStringMap(const SecureStringMap&) = delete;
  SecureStringMap& operator=(const SecureStringMap&) = delete;

  // Find-or-insert with an empty value.
  std::string& operator[](int key);
  iterator find(int key) { return m_map.find(key); }
  const_iterator find(int key) const { return m_map.find(key); }
  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }
  size_t size() const { return m_map.size(); }
  bool empty() const { return m_map.empty(); }
  // Wipes and removes the value of key; returns how many were removed.
  size_t erase(int key);
  // Wipes and removes every value.
  void clear();

 private:
  Map m_map;
};

// Wipes every value of map and empties it.
void eraseSecureStringMap(SecureStringMap& map);

// The callback data passed when a get-initial-credentials callback has none.
extern const boost::shared_ptr<void> EMPTY_CBDATA;

// The name of a credential-cache type index: 0 "FILE", 1 "KCM", 2 "MEMORY",
// anything else "unknown cctype".
inline const char* ccacheTypeName(int type) {
  switch (type) {
    case 0:
      return "FILE";
    case 1:
      return "KCM";
    case 2:
      return "MEMORY";
    default:
      return "unknown cctype";
  }
}

class Krb5CCacheOps;

// The process-wide registry of the credential-cache kinds (one shared
// instance per cache-type index: 0 FILE, 1 KCM, 2 MEMORY) and of the last
// known cache name of each user. Not copyable; lives until process exit.
class Krb5CredentialsCache {
 public:
  // The registry, created on first use; safe from any thread.
  static Krb5CredentialsCache& instance();

  Krb5CredentialsCache(const Krb5CredentialsCache&) = delete;
  Krb5CredentialsCache& operator=(const Krb5CredentialsCache&) = delete;

  // A new reference to the kind registered for type (0, 1 or 2; not
  // checked). The instance stays alive as long as the caller holds it.
  boost::shared_ptr<Krb5CCacheOps> getOps(int type) const { return m_ops[type]; }

  // Guards userCCacheNames; taken by the user-cache lookup for its whole run.
  vorn::Mutex mutex;
  // uid -> last known full cache name ("" = nothing remembered).
  std::map<unsigned, std::string> userCCacheNames GUARDED_BY(mutex);

 private:
  Krb5CredentialsCache();
  ~Krb5CredentialsCache();

  // Destroyed in reverse order: MEMORY, KCM, FILE.
  boost::shared_ptr<Krb5CCacheOps> m_ops[3];
};

// One scan of the library's credential-cache collection, passed to one
// kind's nextCC or nextCC4Uid until it answers KRB5_CC_END. The FILE kind
// walks its directory through dirIterator instead of the library cursor.
struct KerberosCCColCursor {
  // Throws KerberosException "Initialize CCache collection cursor: <message>".
  explicit KerberosCCColCursor(krb5_context ctx);
  // Frees the library cursor (a failure only logged) and the directory walk.
  ~KerberosCCColCursor();
  KerberosCCColCursor(const KerberosCCColCursor&) = delete;
  KerberosCCColCursor& operator=(const KerberosCCColCursor&) = delete;

  std::unique_ptr<vorn::directory_iterator> dirIterator;  // null = at its end
  krb5_context context;
  krb5_cccol_cursor cursor;  // null = none
  bool started;              // set by the first nextCC of the kind using it
};

// One pass over the credentials of one cache, started at construction; the
// cache must outlive the cursor.
struct KerberosCCacheCursor {
  // Throws KerberosException "Scanning Credentials Cache: <message>".
  KerberosCCacheCursor(krb5_context ctx, krb5_ccache cc);
  // Ends the scan; a failure is only logged.
  ~KerberosCCacheCursor();
  KerberosCCacheCursor(const KerberosCCacheCursor&) = delete;
  KerberosCCacheCursor& operator=(const KerberosCCacheCursor&) = delete;

  // krb5_cc_next_cred into creds (whose old contents the caller freed).
  krb5_error_code next(krb5_creds* creds) { return krb5_cc_next_cred(context, cache, &cursor, creds); }

  krb5_context context;
  krb5_ccache cache;      // not owned
  krb5_cc_cursor cursor;  // null = no scan open
};

// A credential whose contents are freed at the end of the scope.
struct KerberosCreds {
  explicit KerberosCreds(krb5_context ctx) : creds(), context(ctx) {}
  ~KerberosCreds() { krb5_free_cred_contents(context, &creds); }
  KerberosCreds(const KerberosCreds&) = delete;
  KerberosCreds& operator=(const KerberosCreds&) = delete;

  // Frees the contents and zeroes the record for the next read.
  void reset();

  krb5_creds creds;
  krb5_context context;
};

// True when creds' server is the ticket-granting service of its own realm:
// exactly two components, the first exactly "krbtgt", the second the realm.
bool isTGT(const krb5_creds& creds);

// Set one relation [section] relation of profile in memory; a failure is
// only logged (WARN on "base.kerberos.kerbwrap").
void krb5SetInteger(profile_t profile, const char* section, const char* relation, int value);
void krb5SetString(profile_t profile, const char* section, const char* relation, const char* value);

// The library's trace callback of every context: hands trace lines to the
// "krb5.trace" logger at DEBUG unless "krb5.logging.enabled" is false.
extern "C" void zav_krb5_trace_cb(krb5_context context, const krb5_trace_info* info, void* data);

#endif  // JUVO_BASE_INCLUDE_KERB_WRAP_H_
