// Exceptions of the directory and Kerberos layers: JUVOException and its
// generic subclass BaseException. Their constructors log the throw site on
// the logger "base.except" at DEBUG.
#ifndef JUVO_BASE_INCLUDE_JUVOEXCEPT_H_
#define JUVO_BASE_INCLUDE_JUVOEXCEPT_H_

#include "juvo/util/include/error_util.h"

class JUVOException : public VORNException {
 public:
  JUVOException(const char* file, int line, const char* message, const char* className, int rc);
};

#define JUVO_DECLARE_EXCEPTION(Name)                                                  \
  class Name : public JUVOException {                                                 \
   public:                                                                            \
    Name(const char* file, int line, const char* message, const char* className, int rc) \
        : JUVOException(file, line, message, className, rc) {}                        \
  }

JUVO_DECLARE_EXCEPTION(BaseException);

#endif  // JUVO_BASE_INCLUDE_JUVOEXCEPT_H_
