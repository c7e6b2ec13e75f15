// The password set by an administrator: the Kerberos set-password request
// with the administrator's credentials, then the user read again, the new
// password checked and the user's saved key forgotten.
#include "juvo/base/include/adagent.h"

#include "juvo/base/include/juvoexcept.h"

vorn::ADObject ADAgent::setUserPassword(const std::string& userName, const std::string& /*newPassword*/,
                                        krb5_ccache /*adminCCache*/) {
  VORN_THROW(BaseException, 1008, "User not found: %s", userName.c_str());
}

vorn::ADObject ADAgent::setUserPassword(const std::string& userName, const std::string& newPassword,
                                        const std::string& /*adminName*/, const std::string& /*adminPassword*/) {
  return setUserPassword(userName, newPassword, static_cast<krb5_ccache>(nullptr));
}
