// Random bytes, generated passwords and crypt salts, all drawn from the
// Kerberos library's generator; the FIPS switches; small time helpers.
#include "juvo/util/include/random_util.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "juvo/util/include/error_util.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/osversion.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const char* const LOGGER_NAME = "util.random";

const int DEFAULT_GENERATE_TRY = 10;
const int DEFAULT_COMPLEXITY_PATTERN = 7;
const int DEFAULT_LENGTH_MIN = 15;
const int DEFAULT_LENGTH_MAX = 21;

// Character classes of the complexity pattern.
const int CLASS_UPPER = 0x1;
const int CLASS_LOWER = 0x2;
const int CLASS_DIGIT = 0x4;
const int CLASS_PUNCT = 0x8;

const std::string SALT_ALPHABET = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct SaltKind {
  int kind;
  const char* prefix;
  const char* suffix;
  size_t saltChars;
};
const SaltKind SALT_KINDS[] = {
    {vorn::Random::CRYPT_MD5, "$1$", "$", 8},
    {vorn::Random::CRYPT_SHA256, "$5$", "$", 16},
};

int bitCount(int value) {
  unsigned bits = static_cast<unsigned>(value);
  int count = 0;
  for (; bits; bits >>= 1) count += bits & 1u;
  return count;
}

// A random byte taken as a signed 8-bit value, folded into [0, modulus).
int foldByte(char byte, int modulus) {
  int b = static_cast<signed char>(byte);
  return std::abs(b) % modulus;
}

// The classes of the pattern (bits 0 to 3) that c belongs to.
int classesOf(char c, int pattern) {
  unsigned char u = static_cast<unsigned char>(c);
  int met = 0;
  if ((pattern & CLASS_UPPER) && std::isupper(u)) met |= CLASS_UPPER;
  if ((pattern & CLASS_LOWER) && std::islower(u)) met |= CLASS_LOWER;
  if ((pattern & CLASS_DIGIT) && std::isdigit(u)) met |= CLASS_DIGIT;
  if ((pattern & CLASS_PUNCT) && std::ispunct(u)) met |= CLASS_PUNCT;
  return met;
}

}  // namespace

namespace vorn {

Random* Random::instance() {
  // Made once, whichever thread asks first.
  static Random theInstance;
  return &theInstance;
}

std::string Random::Generate(int n) {
  instance();
  if (n < 0) n = 0;
  std::string buffer(static_cast<size_t>(n), '\0');
  KerberosContext kctx;
  krb5_data data;
  data.magic = 0;
  data.length = static_cast<unsigned int>(n);
  data.data = n > 0 ? &buffer[0] : nullptr;
  krb5_error_code rc = n > 0 ? krb5_c_random_make_octets(kctx.context, &data) : 0;
  if (rc != 0) {
    wipeString(buffer);
    const char* text = KerberosErrorMessage(rc);
    VORN_LOG(GetLogger(LOGGER_NAME), Logger::INFO, "Failed to generate random number: %s(rc=%d)", text, rc);
    std::string message = formatMessage("%s:%s", "krb5_c_random_make_octets failed", text);
    throw KerberosException(rc, message.c_str(), sourceUnit(__FILE__), __LINE__, "KerberosException");
  }
  std::string result(buffer);
  wipeString(buffer);
  return result;
}

std::string Random::Printable(int n) {
  const int tries = Props()->getInt(PN::RANDOM_PASSWORD_GENERATE_TRY, DEFAULT_GENERATE_TRY);
  const int pattern = Props()->getInt(PN::RANDOM_PASSWORD_COMPLEXITY_PATTERN, DEFAULT_COMPLEXITY_PATTERN);
  const int required = bitCount(pattern);
  const int attempts = tries < 1 ? 1 : tries;

  std::string password;
  int met = 0;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    wipeString(password);
    met = 0;
    std::string bytes = Generate(n);
    password.reserve(bytes.size());
    for (char b : bytes) {
      char c = static_cast<char>(foldByte(b, 92) + 33);
      password.push_back(c);
      met |= classesOf(c, pattern);
    }
    wipeString(bytes);
    if (bitCount(met) >= required) return password;
  }
  VORN_LOG(GetLogger(LOGGER_NAME), Logger::INFO,
           "Couldn't meet password requirements after %d random attempts. Return the password which meet the "
           "following complexity: %s%s%s%s",
           tries, (met & CLASS_LOWER) ? "Lower Case, " : "", (met & CLASS_UPPER) ? "Upper Case, " : "",
           (met & CLASS_DIGIT) ? "Numeric, " : "", (met & CLASS_PUNCT) ? "Non-Alpha " : "");
  return password;
}

std::string Random::newPasswordSize(int n) {
  int min = Props()->getInt(PN::RANDOM_PASSWORD_LENGTH_MIN, DEFAULT_LENGTH_MIN);
  int max = Props()->getInt(PN::RANDOM_PASSWORD_LENGTH_MAX, DEFAULT_LENGTH_MAX);
  if (max < min || min < 1) {
    VORN_LOG(GetLogger(LOGGER_NAME), Logger::INFO, "The setting of %s or %s is incorrect and fall back to default.",
             PN::RANDOM_PASSWORD_LENGTH_MIN.c_str(), PN::RANDOM_PASSWORD_LENGTH_MAX.c_str());
    min = DEFAULT_LENGTH_MIN;
    max = DEFAULT_LENGTH_MAX;
  }
  if (n == 0) n = static_cast<int>(::time(nullptr) % (max - min + 1)) + min;
  return Printable(n);
}

std::string Random::newPassword() { return newPasswordSize(0); }

int Random::cryptSaltType(const std::string& salt) {
  for (const SaltKind& row : SALT_KINDS) {
    const std::string prefix = row.prefix;
    const std::string suffix = row.suffix;
    if (salt.size() < prefix.size() + suffix.size()) continue;
    if (salt.compare(0, prefix.size(), prefix) != 0) continue;
    if (salt.compare(salt.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    size_t between = salt.size() - prefix.size() - suffix.size();
    if (between >= 1 && between <= row.saltChars) return row.kind;
  }
  return CRYPT_UNKNOWN;
}

std::string Random::cryptSalt(int kind) {
  const SaltKind* row = nullptr;
  for (const SaltKind& r : SALT_KINDS)
    if (r.kind == kind) row = &r;
  if (!row) return std::string();
  std::string salt = row->prefix;
  std::string bytes = Generate(static_cast<int>(row->saltChars));
  for (char b : bytes) salt.push_back(SALT_ALPHABET[foldByte(b, 64)]);
  wipeString(bytes);
  salt += row->suffix;
  return salt;
}

std::string Random::md5Salt() { return cryptSalt(CRYPT_MD5); }

std::string Random::sha256Salt() { return cryptSalt(CRYPT_SHA256); }

bool IsFipsModeEnabled() { return false; }

void FipsCheckAlgorithm(const char*) {}

bool FipsAllowsEnctype(krb5_enctype) { return true; }

bool FipsAllowsChecksumType(krb5_cksumtype) { return true; }

bool FipsAllowsCipher(const char*) { return true; }

bool FipsAllowsChecksumName(const char*) { return true; }

bool FipsAllows() { return true; }

void FipsConfigureContext(krb5_context) {}

bool isRedHatMacOrAix() {
  std::string name, version;
  GetOSRevString(name, version);
  return name.find("Red Hat Enterprise Linux") != std::string::npos || name.find("OS X") != std::string::npos ||
         name.find("AIX") != std::string::npos;
}

}  // namespace vorn

double getTimeOfDay() {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 1e-6;
}

double elapsedSince(double start) { return getTimeOfDay() - start; }

void timeLeft(struct timeval* remaining, double elapsed) {
  if (!remaining) return;
  double left = static_cast<double>(remaining->tv_sec) + static_cast<double>(remaining->tv_usec) * 1e-6 - elapsed;
  if (left > 0) {
    remaining->tv_sec = static_cast<time_t>(left);
    remaining->tv_usec = static_cast<suseconds_t>((left - static_cast<double>(remaining->tv_sec)) * 1e6);
  } else {
    remaining->tv_sec = 0;
    remaining->tv_usec = 0;
  }
}

void appendInts(const int* values, int count, std::vector<int>& out) {
  for (int i = 0; i < count; ++i) out.push_back(values[i]);
}
