// The base library's source of secret randomness: random bytes from the
// Kerberos library's generator, printable passwords meeting a configurable
// complexity pattern, and crypt(3) salts. Beside it: small time helpers of
// the connect-with-time-out code, the FIPS switches (nothing is restricted in
// this system) and a test on the operating-system name.
#ifndef JUVO_UTIL_INCLUDE_RANDOM_UTIL_H_
#define JUVO_UTIL_INCLUDE_RANDOM_UTIL_H_

#include <string>
#include <sys/time.h>
#include <vector>

#include <krb5.h>

namespace vorn {

class Random {
 public:
  // Kind numbers of crypt salts (the checksum types that the crypt function
  // hands to the Kerberos library) and the answer for a salt of no kind.
  static const int CRYPT_MD5 = 7;
  static const int CRYPT_SHA256 = -202;
  static const int CRYPT_UNKNOWN = 511;

  // The process-wide instance, created on first use and kept until exit.
  static Random* instance();

  // n random bytes from the Kerberos library; throws KerberosException when
  // the library fails.
  std::string Generate(int n);
  // A password of n characters from '!' to '|' that meets the configured
  // complexity pattern when the configured number of attempts allows.
  std::string Printable(int n);
  // Printable(n); when n is 0 the length is chosen from the configured range.
  std::string newPasswordSize(int n);
  std::string newPassword();

  // The kind number of a salt text ("$1$...$" gives 7, "$5$...$" -202), 511
  // when it fits no kind.
  int cryptSaltType(const std::string& salt);
  // A new salt text of the kind; empty for any other kind.
  std::string cryptSalt(int kind);
  std::string md5Salt();
  std::string sha256Salt();

  Random() {}
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;
};

// FIPS switches: this system is never restricted, so every test allows.
bool IsFipsModeEnabled();
// Called just before an algorithm is used ("NTLM", "HMacMD5", "Arc4", "DES",
// "MD4", "MD5 checksum"); never objects.
void FipsCheckAlgorithm(const char* name);
bool FipsAllowsEnctype(krb5_enctype enctype);
bool FipsAllowsChecksumType(krb5_cksumtype type);
bool FipsAllowsCipher(const char* name);
bool FipsAllowsChecksumName(const char* name);
bool FipsAllows();
void FipsConfigureContext(krb5_context context);

// The operating-system name holds "Red Hat Enterprise Linux", "OS X" or "AIX".
bool isRedHatMacOrAix();

}  // namespace vorn

// The current time in seconds (microseconds as the fraction).
double getTimeOfDay();
// getTimeOfDay() - start.
double elapsedSince(double start);
// Takes elapsed seconds off *remaining in place, stopping at zero; nothing
// when remaining is null.
void timeLeft(struct timeval* remaining, double elapsed);
// Appends count values to out.
void appendInts(const int* values, int count, std::vector<int>& out);

#endif  // JUVO_UTIL_INCLUDE_RANDOM_UTIL_H_
