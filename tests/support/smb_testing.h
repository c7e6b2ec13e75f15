// Helpers of the SMB client tests.
#ifndef TESTS_SUPPORT_SMB_TESTING_H_
#define TESTS_SUPPORT_SMB_TESTING_H_

#include <string>

#include "smb/client/include/smbexception.h"

namespace smb_testing {

// Runs f; the code of the Ex it throws (its text to *text), -1 when it
// throws nothing.
template <typename Ex = vorn::SMBClientException, typename F>
int codeOf(F f, std::string* text = nullptr) {
  try {
    f();
  } catch (const Ex& e) {
    if (text) *text = e.what();
    return e.rc();
  }
  return -1;
}

}  // namespace smb_testing

#endif  // TESTS_SUPPORT_SMB_TESTING_H_
