// The Kerberos layer's wrappers around the Kerberos library: the context
// object every component creates its library context through, the exception
// thrown for failed library calls, and the holder of a cloned context.
#ifndef JUVO_BASE_INCLUDE_KERB_WRAP_H_
#define JUVO_BASE_INCLUDE_KERB_WRAP_H_

#include <string>

#include <krb5.h>

#include "juvo/base/include/juvoexcept.h"
#include "juvo/util/include/mutex.h"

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
};
// Installs the hooks for every context made from now on.
void setKerberosContextExtensions(const KerberosContextExtensions& extensions);
// Frees a library context through the installed hook.
void freeKerberosLibraryContext(krb5_context context);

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
  // callback installed); the caller frees it, normally through a
  // KerberosContextHolder. Throws KerberosException ("copy context: ...").
  krb5_context clone();

  // Pushes the program's own Kerberos settings into the context's profile;
  // run once at the end of construction.
  void profileUpdate();

  vorn::Mutex mutex;     // held by clone while the context is copied
  krb5_context context;  // owned; null until created

 private:
  void create();
};

// Owns a library context (the result of KerberosContext::clone) and frees it
// at the end of the scope.
struct KerberosContextHolder {
  explicit KerberosContextHolder(krb5_context ctx = nullptr) : context(ctx) {}
  ~KerberosContextHolder();
  KerberosContextHolder(const KerberosContextHolder&) = delete;
  KerberosContextHolder& operator=(const KerberosContextHolder&) = delete;

  krb5_context context;  // null = none
};

// The library's trace callback of every context: hands trace lines to the log.
extern "C" void zav_krb5_trace_cb(krb5_context context, const krb5_trace_info* info, void* data);

#endif  // JUVO_BASE_INCLUDE_KERB_WRAP_H_
