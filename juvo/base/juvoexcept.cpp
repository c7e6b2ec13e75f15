// Base of the directory and Kerberos layers' exceptions: logs the throw site.
#include "juvo/base/include/juvoexcept.h"

#include <string>

#include "juvo/util/include/log.h"

JUVOException::JUVOException(const char* file, int line, const char* message, const char* className, int rc)
    : VORNException(message, className, rc) {
  // A failure to log must never replace the exception being built.
  try {
    vorn::LoggerPtr logger = vorn::GetLogger("base.except");
    std::string module = vorn::moduleText(className);
    const char* msg = message ? message : "";
    if (logger && logger->isEnabled(vorn::Logger::DEBUG))
      logger->log(vorn::Logger::DEBUG, __FILE__, __LINE__, "JUVOException", "Module=%s : %s (reference %s:%d rc: %d)",
                  module.c_str(), msg, file ? file : "", line, rc);
    if (logger && logger->isEnabled(vorn::Logger::DEBUG))
      logger->log(vorn::Logger::DEBUG, __FILE__, __LINE__, "JUVOException", "Module=%s : %s (rc: %d)", module.c_str(),
                  msg, rc);
  } catch (...) {
  }
}
