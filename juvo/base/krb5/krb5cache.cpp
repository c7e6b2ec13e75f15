// Credential-cache type selection and the FILE cache directory test.
#include "juvo/base/include/krb5cache.h"

#include <sys/stat.h>

#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache");
  return l;
}

}  // namespace

bool IsKrb5CCacheDirValid(const std::string& dir) {
  struct stat st;
  const char* d = dir.c_str();
  if (::lstat(d, &st) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Invalid kerberos ccache directory: the directory %s does not exist", d);
    return false;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "The configured kerberos ccache directory mode is %04o",
           static_cast<unsigned>(st.st_mode));
  const char* failure = nullptr;
  if (st.st_uid != 0)
    failure = "Invalid kerberos ccache directory: the directory %s is not root owned";
  else if (S_ISLNK(st.st_mode))
    failure = "Invalid kerberos ccache directory: the directory %s is a symlink";
  else if ((st.st_mode & 0777) != 0777)
    failure = "Invalid kerberos ccache directory: the directory %s is not world writable";
  else if ((st.st_mode & S_ISVTX) == 0)
    failure = "Invalid kerberos ccache directory: the directory %s does not have sticky bit set";
  else if (!S_ISDIR(st.st_mode))
    failure = "Invalid kerberos ccache directory: the directory %s is not a real directory";
  if (!failure) return true;
  VORN_LOG(logger(), vorn::Logger::DEBUG, failure, d);
  return false;
}

int getConfiguredCCacheType() {
  const std::string type = vorn::Props()->getProperty(vorn::PN::KRB5CC_TYPE, "FILE");
  return type == "KCM" ? 1 : 0;
}
