// The account rules over a user object of arbitrary values: the first byte
// is the length of the "logonHours" bytes that follow it, then come
// NUL-separated texts for the clock, "userWorkstations" and the time, flag
// and interval attributes. Every rule answers; the revoked-credential
// mapping gives one of its codes with a reason; nothing is read past a
// value.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/aduser.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"
#include "tests/support/env_testing.h"

namespace {

bool knownCode(int code) {
  switch (code) {
    case 1003:
    case 1011:
    case 1012:
    case 1015:
    case 1027:
    case 1028:
    case 1029:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The clock the rules read: the input's instant (kept for the process).
  static env_testing::TestEnv* const env = new env_testing::TestEnv();
  if (size == 0) return 0;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const size_t wanted = *p++;
  const size_t hoursLength = std::min<size_t>(wanted, static_cast<size_t>(end - p));
  // A copy of exactly the value's bytes, so that a read past it is seen.
  const std::string hours(reinterpret_cast<const char*>(p), hoursLength);
  p += hoursLength;
  env->setNow(static_cast<time_t>(std::strtoll(fuzz_support::takeText(p, end).c_str(), nullptr, 10)));

  vorn::ADObject user;
  user[AD_DN] = std::string("CN=fuzz,DC=samdom,DC=test");
  user[AD_LOGON_HOURS] = hours;
  const std::string* const names[] = {&AD_USER_WORKSTATIONS, &AD_USER_EXPIRE,        &AD_LOCKOUT_TIME,
                                      &AD_PWCHG_MAX,         &AD_PWCHG_MIN,          &AD_PWCHG_LAST,
                                      &VORN_PSO_DURATION,    &VORN_PSO_MAX_PW_AGE,   &VORN_PSO_MIN_PW_AGE,
                                      &VORN_PSO_BADCOUNT,    &AD_USER_ACCNT_CONTROL, &AD_USER_ACCNT_CTRL_COMPUTED,
                                      &VORN_SYSRIGHTS};
  for (const std::string* name : names) {
    if (p >= end) break;
    user[*name] = fuzz_support::takeText(p, end);
  }

  minPwage(user);
  maxPwage(user);
  lockoutDuration(user);
  lockoutThreshold(user);
  accountDisabled(user);
  accountExpired(user);
  passwordExpired(user);
  accountLockedOut(user);
  logonHoursRestricted(user);
  workstationRestricted(user);
  std::string reason;
  fuzz_support::check(knownCode(mapKrbRevokedError(user, reason)));
  fuzz_support::check(!reason.empty());
  return 0;
}
