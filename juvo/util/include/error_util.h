// The exception tree of the base library: the root VORNException, the base of
// the library's own classes (vorn::Base_Exception) and its concrete classes.
// Every class-based component reports failure by throwing one of these.
#ifndef JUVO_UTIL_INCLUDE_ERROR_UTIL_H_
#define JUVO_UTIL_INCLUDE_ERROR_UTIL_H_

#include <cstddef>
#include <exception>
#include <string>

// Root of every exception of the system. Carries a message, the concrete class
// name (without a leading "vorn::") and an integer return code.
class VORNException : public std::exception {
 public:
  // Stores message, class name (prefix "vorn::" removed) and rc. Never logs.
  VORNException(const char* message, const char* className, int rc);
  VORNException(const VORNException&) = default;
  // Copies message, class name and rc; the dynamic type of *this is unchanged.
  VORNException& operator=(const VORNException&) = default;
  virtual ~VORNException() noexcept;

  const char* what() const noexcept override;
  virtual int rc() const;
  virtual const char* className() const;
  // Position of the class name in the class-id table (case-insensitive), 0 if absent.
  virtual int classID() const;

 private:
  std::string m_message;
  std::string m_className;
  int m_rc;
};

namespace vorn {

// One row of the class-id table; the id equals the row's position.
struct EcidEntry {
  int id;
  const char* name;
};
extern const EcidEntry ecidMapper[56];

// Number of the class name in ecidMapper, compared without regard to case; 0 if absent.
int classIdOf(const char* className);

// Whether a throw of the base library's own exceptions writes its debug line
// now (the logger "util.except" at DEBUG): code that may answer a common
// case without the exception keeps the debug log the same by throwing
// while this holds.
bool exceptionsAreLogged();

// Base of the base library's own exception classes. The constructor writes the
// throw site to the logger "util.except" at DEBUG.
class Base_Exception : public VORNException {
 public:
  Base_Exception(const char* file, int line, const char* message, const char* className, int rc);
};

#define VORN_DECLARE_EXCEPTION(Name)                                                  \
  class Name : public Base_Exception {                                                \
   public:                                                                            \
    Name(const char* file, int line, const char* message, const char* className, int rc) \
        : Base_Exception(file, line, message, className, rc) {}                       \
  }

VORN_DECLARE_EXCEPTION(BadDataException);
VORN_DECLARE_EXCEPTION(IOException);
VORN_DECLARE_EXCEPTION(NotFoundException);
VORN_DECLARE_EXCEPTION(TimeoutException);
VORN_DECLARE_EXCEPTION(TryAgainException);
VORN_DECLARE_EXCEPTION(AlreadyException);
VORN_DECLARE_EXCEPTION(EndOfFileException);
VORN_DECLARE_EXCEPTION(BufferFullException);
VORN_DECLARE_EXCEPTION(NetBufException);
// The caller named a domain (or a domain index) that is not known.
VORN_DECLARE_EXCEPTION(DomainNotFoundException);
// No zone of the system holds the object.
VORN_DECLARE_EXCEPTION(ZoneNotFoundException);
// An operation that FIPS mode forbids (an encryption type, a cipher).
VORN_DECLARE_EXCEPTION(FipsNonCompliantException);
// A configuration that leaves an operation nothing to work with.
VORN_DECLARE_EXCEPTION(ConfFileException);

// A failed operating-system call. The message is the site's format with
// ": %s" appended, filled with the site's arguments and strerror(err).
class SystemException : public Base_Exception {
 public:
  SystemException(const char* file, int line, const char* message, const char* className, int rc)
      : Base_Exception(file, line, message, className, rc) {}
  // Builds the message from fmt, its arguments and the text of err; rc is passed as given.
  static SystemException make(const char* file, int line, int rc, int err, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));
};

// A run-queue wait that was interrupted: empty message and class name, code 0;
// what() gives "QueueInterrupted exception". Its construction logs nothing.
class QueueInterrupted : public VORNException {
 public:
  QueueInterrupted() : VORNException("", "", 0) {}
  QueueInterrupted(const char* message, const char* className, int rc)
      : VORNException(message, className, rc) {}
  const char* what() const noexcept override;
};

// A refused trusted-file open: the path followed by the text of the result code.
// Its construction logs nothing.
class FileSecurityException : public VORNException {
 public:
  FileSecurityException(const char* file, int line, const std::string& path, int code);
  const std::string& path() const { return m_path; }
  int code() const { return m_code; }
  // The text for a result code of the trusted-file opening (" does not exist." ...).
  static const char* codeText(int code);

 private:
  std::string m_path;
  int m_code;
};

// The most characters an exception message carries: what a 512-byte buffer
// holds with its NUL.
const size_t MAX_MESSAGE_LENGTH = 511;

// printf-style formatting through a 512-byte buffer (at most 511 characters),
// as every throw site formats its message.
std::string formatMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// text cut to MAX_MESSAGE_LENGTH characters, as a formatted throw cuts it.
std::string cutMessage(std::string text);

// The source unit of a throw site as the build names it ("util/dnsutil"):
// the path after the last "juvo/" (or the whole path), without its extension.
const char* sourceUnit(const char* path);

// The module a class name names in the throw-site log lines: the name up to
// its first "Exception" (the whole name when it has none; null gives "").
std::string moduleText(const char* className);

}  // namespace vorn

// Throws exception class Cls (written with or without "vorn::", as the site
// names it) with a printf-style message and return code rc.
#define VORN_THROW(Cls, rc, ...) \
  throw Cls(::vorn::sourceUnit(__FILE__), __LINE__, ::vorn::formatMessage(__VA_ARGS__).c_str(), #Cls, (rc))

// Throws vorn::SystemException: message "<fmt>: <strerror(err)>", return code rc.
#define VORN_THROW_SYS(rc, err, ...) \
  throw ::vorn::SystemException::make(::vorn::sourceUnit(__FILE__), __LINE__, (rc), (err), __VA_ARGS__)

#endif  // JUVO_UTIL_INCLUDE_ERROR_UTIL_H_
