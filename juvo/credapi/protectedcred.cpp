// The protected credential file: sealing with the machine keytab's keys
// through vorn::KCrypt, and the file read and written as one DER element
// through a liblber socket buffer whose I/O layer locks the file around
// every read and write.
#include "juvo/credapi/include/protectedcred.h"

#include <lber.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "juvo/base/include/krb5conf.h"
#include "juvo/base/include/krb5keytab.h"
#include "juvo/base/include/ldapholders.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mlock.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/secure_open.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "credapi.protectedcred";
const char* const CRED_DIR = "/var/morvex/";
const char* const CRED_SUFFIX = ".cred";
const char* const MACHINE_KEYTAB = "/etc/krb5.keytab";
const int CRED_KEY_USAGE = 16;
const unsigned DEFAULT_RETRY_DELAY = 5;
const unsigned DEFAULT_RETRY_TOTAL = 500;
// A credential file holds a user name, two numbers and a short ciphertext.
const ber_len_t MAX_RECORD = 1 << 20;

// The failure codes of the credential file.
enum CredFailure {
  CRED_BUFFER = 1,  // socket buffer or BER element not made
  CRED_READ = 2,    // the element could not be read or decoded
  CRED_ENCODE = 3,  // the element could not be encoded
  CRED_FLUSH = 6,   // the element could not be written
  CRED_NO_KEY = 7   // the keytab has no usable key
};

LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

// A delay setting in milliseconds: empty means the default, anything else
// an unsigned number (0x hexadecimal, leading 0 octal), its low 32 bits.
unsigned delaySetting(const std::string& key, unsigned def) {
  const std::string value = Props()->getProperty(key, "");
  return value.empty() ? def : atoui(value.c_str());
}

// ---- The locked file layer of the socket buffer -----------------------------

int ioSetup(Sockbuf_IO_Desc* sbiod, void* arg) {
  if (arg == nullptr) return -1;
  int* fd = static_cast<int*>(std::malloc(sizeof(int)));
  if (fd == nullptr) return -1;
  *fd = *static_cast<int*>(arg);
  sbiod->sbiod_pvt = fd;
  return 0;
}

int ioRemove(Sockbuf_IO_Desc* sbiod) {
  std::free(sbiod->sbiod_pvt);
  sbiod->sbiod_pvt = nullptr;
  return 0;
}

int ioCtrl(Sockbuf_IO_Desc*, int, void*) { return 0; }

// One read or write under a lock of type over the whole file.
ber_slen_t lockedTransfer(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len, short type) {
  int* fd = static_cast<int*>(sbiod->sbiod_pvt);
  if (fd == nullptr || *fd < 0) return -1;
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (ProtectedCredential::lock_with_retry(*fd, &lock) == -1) return -1;
  ber_slen_t n = type == F_RDLCK ? ::read(*fd, buf, len) : ::write(*fd, buf, len);
  const int saved = errno;
  lock.l_type = F_UNLCK;
  if (ProtectedCredential::lock_with_retry(*fd, &lock) == -1) return -1;
  errno = saved;
  return n;
}

ber_slen_t ioRead(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) { return lockedTransfer(sbiod, buf, len, F_RDLCK); }

ber_slen_t ioWrite(Sockbuf_IO_Desc* sbiod, void* buf, ber_len_t len) {
  return lockedTransfer(sbiod, buf, len, F_WRLCK);
}

int ioClose(Sockbuf_IO_Desc* sbiod) {
  int* fd = static_cast<int*>(sbiod->sbiod_pvt);
  if (fd == nullptr || *fd < 0) return -1;
  const int rc = ::close(*fd);
  *fd = -1;
  return rc;
}

Sockbuf_IO lockedFileIO = {ioSetup, ioRemove, ioCtrl, ioRead, ioWrite, ioClose};

// A socket buffer with the locked file layer over a descriptor that it owns
// from construction on: the descriptor is closed exactly once, by the
// layer when the buffer is freed, or here when the buffer cannot be made.
class LockedSockbuf {
 public:
  explicit LockedSockbuf(int fd) : m_sb(ber_sockbuf_alloc()) {
    FdHolder own(fd);
    if (m_sb == nullptr) VORN_THROW(vorn::CredApiException, CRED_BUFFER, "Failed to call ber_sockbuf_alloc");
    if (ber_sockbuf_add_io(m_sb, &lockedFileIO, LBER_SBIOD_LEVEL_APPLICATION, &fd) != 0) {
      ber_sockbuf_free(m_sb);
      VORN_THROW(vorn::CredApiException, CRED_BUFFER, "Failed to call ber_sockbuf_alloc");
    }
    own.release();
    ber_len_t max = MAX_RECORD;
    ber_sockbuf_ctrl(m_sb, LBER_SB_OPT_SET_MAX_INCOMING, &max);
  }
  ~LockedSockbuf() { ber_sockbuf_free(m_sb); }
  LockedSockbuf(const LockedSockbuf&) = delete;
  LockedSockbuf& operator=(const LockedSockbuf&) = delete;
  Sockbuf* get() const { return m_sb; }

 private:
  Sockbuf* m_sb;
};

// A DER element, freed with its buffer unless released (ber_flush2 frees it).
BerBufferHolder newElement() {
  BerBufferHolder ber(ber_alloc_t(LBER_USE_DER));
  if (!ber) VORN_THROW(vorn::CredApiException, CRED_BUFFER, "Failed to call ber_alloc_t");
  return ber;
}

// Bytes liblber allocated for an OCTET STRING.
struct BervalContents {
  BervalContents() { value.bv_len = 0, value.bv_val = nullptr; }
  ~BervalContents() { ber_memfree(value.bv_val); }
  BervalContents(const BervalContents&) = delete;
  BervalContents& operator=(const BervalContents&) = delete;
  struct berval value;
};

// Removes a temporary file at the end of the scope unless dismissed.
class RemoveUnlessDismissed {
 public:
  explicit RemoveUnlessDismissed(const std::string& path) : m_path(path) {}
  ~RemoveUnlessDismissed() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  RemoveUnlessDismissed(const RemoveUnlessDismissed&) = delete;
  RemoveUnlessDismissed& operator=(const RemoveUnlessDismissed&) = delete;
  void dismiss() { m_path.clear(); }

 private:
  std::string m_path;
};

// The keys of kvno in the machine keytab (none when the keytab is missing).
void machineKeys(KerberosContext& ctx, unsigned kvno, SecureStringMap& keys) {
  if (::access(MACHINE_KEYTAB, F_OK) == 0) scanKeytabEntries(ctx.context, MACHINE_KEYTAB, kvno, keys);
}

}  // namespace

void readCredentialRecord(int fd, CredentialRecord& record) {
  LockedSockbuf sb(fd);
  BerBufferHolder ber = newElement();
  ber_len_t length = 0;
  if (ber_get_next(sb.get(), &length, ber.get()) == LBER_DEFAULT)
    VORN_THROW(vorn::CredApiException, CRED_READ, "Failed to call ber_get_next");
  BervalContents user, cipher;
  ber_int_t kvno = 0, enctype = 0;
  if (ber_scanf(ber.get(), "oiio", &user.value, &kvno, &enctype, &cipher.value) == LBER_ERROR)
    VORN_THROW(vorn::CredApiException, CRED_READ, "Failed to call ber_scanf");
  record.user.assign(user.value.bv_val != nullptr ? user.value.bv_val : "",
                     user.value.bv_val != nullptr ? strnlen(user.value.bv_val, user.value.bv_len) : 0);
  record.kvno = static_cast<uint32_t>(kvno);
  record.enctype = enctype;
  wipeString(record.cipher);
  if (cipher.value.bv_val != nullptr) record.cipher.assign(cipher.value.bv_val, cipher.value.bv_len);
}

ProtectedCredential::ProtectedCredential(const std::string& name)
    : m_name(name), m_path(CRED_DIR + name + CRED_SUFFIX), m_loaded(false), m_kvno(0), m_enctype(-1) {}

ProtectedCredential::~ProtectedCredential() {}

void ProtectedCredential::checkName() const {
  if (m_name.empty() || m_name.find('/') != std::string::npos)
    VORN_THROW(vorn::IOException, -1, "Invalid credential name %s", m_name.c_str());
}

void ProtectedCredential::setCipher(const char* data, size_t length) {
  m_cipher.release();
  m_cipher.notOwned = false;
  m_cipher.wipeOnFree = true;
  if (length == 0) return;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, data, length);
  m_cipher.data.magic = KV5M_DATA;
  m_cipher.data.data = copy;
  m_cipher.data.length = static_cast<unsigned int>(length);
}

int ProtectedCredential::lock_with_retry(int fd, struct flock* lock) {
  const unsigned delay = delaySetting(PN::HTTP_PROXY_CRED_FILE_LOCK_RETRY_DELAY, DEFAULT_RETRY_DELAY);
  const unsigned total = delaySetting(PN::HTTP_PROXY_CRED_FILE_LOCK_RETRY_TOTAL_DELAY, DEFAULT_RETRY_TOTAL);
  if (fd == -1 || lock == nullptr) return -1;
  const unsigned maxRetries = delay != 0 && total != 0 && delay <= total ? total / delay : 0;
  struct timeval start, end;
  ::gettimeofday(&start, nullptr);
  unsigned retries = 0;
  int rc;
  for (;;) {
    rc = ::fcntl(fd, F_SETLK, lock);
    if (rc != -1) break;
    const int err = errno;
    if (retries >= maxRetries || (err != EACCES && err != EAGAIN)) break;
    if (retries == 0)
      VORN_LOG(logger(), Logger::DEBUG, "Failed to lock the fd %d, will retry after sleep %u ms, max try %u times", fd,
               delay, maxRetries);
    struct timespec wait = {static_cast<time_t>(delay / 1000), static_cast<long>(delay % 1000) * 1000000L};
    bool slept = true;
    while (::nanosleep(&wait, &wait) == -1) {
      if (errno == EINTR) continue;
      const int e = errno;
      VORN_LOG(logger(), Logger::WARN, "Failed to nanosleep: %s (errno:%d)", std::strerror(e), e);
      slept = false;
      break;
    }
    if (!slept) break;
    ++retries;
  }
  ::gettimeofday(&end, nullptr);
  const long elapsed = (end.tv_sec - start.tv_sec) * 1000L + (end.tv_usec - start.tv_usec) / 1000L;
  VORN_LOG(logger(), Logger::DEBUG, "The total retry %u times, total delay %lu milliseconds", retries,
           static_cast<unsigned long>(elapsed));
  if (rc == -1) VORN_LOG(logger(), Logger::WARN, "Failed to lock the fd %d", fd);
  return rc;
}

void ProtectedCredential::setCred(const std::string& user, const MlockString& secret) {
  m_loaded = false;
  const std::string owner = user;
  KerberosContext ctx;
  std::string keytab = MACHINE_KEYTAB;
  const unsigned kvno = lastKvnoKrb5Keytab(ctx.context, keytab, "");
  SecureStringMap keys;
  machineKeys(ctx, kvno, keys);
  if (keys.empty())
    VORN_THROW(vorn::CredApiException, CRED_NO_KEY, "No any key found for latest kvno(%u) in %s", kvno, MACHINE_KEYTAB);

  krb5_enctype chosen = ENCTYPE_AES256_CTS_HMAC_SHA1_96;
  if (keys.find(chosen) == keys.end()) {
    VORN_LOG(logger(), Logger::DEBUG, "No AES256_CTS_HMAC_SHA1_96 encryption");
    ValueListPtr permitted = Props()->getValueList(PN::KRB5_PERMITTED_ENCLIST, KRB5_DEFAULT_ENCLIST);
    bool found = false;
    if (permitted) {
      for (const std::string& name : *permitted) {
        krb5_enctype type = 0;
        if (!EncStrToEncType(name, type)) continue;
        if (keys.find(type) != keys.end()) {
          chosen = type;
          found = true;
          break;
        }
        VORN_LOG(logger(), Logger::DEBUG, "No key found for encType %s", name.c_str());
      }
    }
    if (!found) VORN_THROW(vorn::CredApiException, CRED_NO_KEY, "No key found for any krb5 permitted encType");
  }

  KCrypt crypt(chosen, keys[chosen], CRED_KEY_USAGE);
  eraseSecureStringMap(keys);
  char* sealed = nullptr;
  int sealedLength = 0;
  crypt.encrypt(secret.data(), static_cast<int>(secret.size()), &sealed, &sealedLength, true, nullptr);
  std::unique_ptr<char, void (*)(void*)> holder(sealed, std::free);
  setCipher(sealed, static_cast<size_t>(sealedLength));
  m_user = owner;
  m_kvno = kvno;
  m_enctype = chosen;
  m_loaded = true;
  VORN_LOG(logger(), Logger::TRACE, "The username: %s, kvno: %u, etype: %d", m_user.c_str(), m_kvno, m_enctype);
}

bool ProtectedCredential::getSecret(MlockString& secret) {
  if (!m_loaded) {
    VORN_LOG(logger(), Logger::DEBUG, "in-memory credential does not exist.");
    return false;
  }
  KerberosContext ctx;
  SecureStringMap keys;
  machineKeys(ctx, m_kvno, keys);
  if (keys.empty())
    VORN_THROW(vorn::CredApiException, CRED_NO_KEY, "No any key found for current kvno(%u) in %s", m_kvno,
               MACHINE_KEYTAB);
  SecureStringMap::iterator key = keys.find(m_enctype);
  if (key == keys.end())
    VORN_THROW(vorn::CredApiException, CRED_NO_KEY, "No key found for current enctype(%d)", m_enctype);
  KCrypt crypt(m_enctype, key->second, CRED_KEY_USAGE);
  eraseSecureStringMap(keys);
  char* clear = nullptr;
  int clearLength = 0;
  crypt.decrypt(m_cipher.data.data != nullptr ? m_cipher.data.data : "", static_cast<int>(m_cipher.data.length), &clear,
                &clearLength, true, true, nullptr);
  std::fill(secret.begin(), secret.end(), '\0');
  secret.assign(clear, static_cast<size_t>(clearLength));
  explicit_bzero(clear, static_cast<size_t>(clearLength));
  mlock_free(clear);
  return true;
}

void ProtectedCredential::reseal() {
  MlockString secret;
  try {
    if (getSecret(secret))
      setCred(std::string(m_user), secret);
    else
      VORN_LOG(logger(), Logger::DEBUG, "Credential data is not available");
  } catch (...) {
    wipeMlockString(secret);
    throw;
  }
  wipeMlockString(secret);
}

void ProtectedCredential::load(bool force) {
  checkName();
  if (m_loaded && !force) VORN_THROW(vorn::AlreadyException, 0, "The credential data is already loaded");
  int reason = SECURE_OPEN_OTHER;
  const int fd = SecureOpenForReading(m_path.c_str(), &reason);
  if (fd < 0) throw FileSecurityException(sourceUnit(__FILE__), __LINE__, m_path, reason);
  CredentialRecord record;
  readCredentialRecord(fd, record);
  setCipher(record.cipher.data(), record.cipher.size());
  wipeString(record.cipher);
  m_user = record.user;
  m_kvno = record.kvno;
  m_enctype = record.enctype;
  m_loaded = true;
}

void ProtectedCredential::save() {
  checkName();
  std::string temp = m_path + ".XXXXXX";
  const int fd = createUniqueFileOwned(temp, 0600, 0, 0);
  if (fd < 0) VORN_THROW(vorn::IOException, -1, "Failed to create temp credential file %s", temp.c_str());
  RemoveUnlessDismissed guard(temp);
  {
    LockedSockbuf sb(fd);
    BerBufferHolder ber = newElement();
    if (ber_printf(ber.get(), "{sii", m_user.c_str(), static_cast<ber_int_t>(m_kvno), m_enctype) == -1)
      VORN_THROW(vorn::CredApiException, CRED_ENCODE,
                 "Failed to call ber_printf for username(%s), kvno(%u) and etype(%d)", m_user.c_str(), m_kvno,
                 m_enctype);
    if (m_cipher.data.length != 0 &&
        ber_printf(ber.get(), "o", m_cipher.data.data, static_cast<ber_len_t>(m_cipher.data.length)) == -1)
      VORN_THROW(vorn::CredApiException, CRED_ENCODE, "Failed to call ber_printf for cipher");
    if (ber_printf(ber.get(), "}") == -1)
      VORN_THROW(vorn::CredApiException, CRED_ENCODE, "Failed to call ber_printf for end sequence");
    if (ber_flush2(sb.get(), ber.release(), LBER_FLUSH_FREE_ALWAYS) != 0)
      VORN_THROW(vorn::CredApiException, CRED_FLUSH, "Failed to call ber_flush2");
    // The bytes reach the disk before the name points at them.
    if (::fsync(fd) != 0) VORN_THROW(vorn::IOException, -1, "Failed to sync temp credential file %s", temp.c_str());
  }
  if (renameFile(temp, m_path) != 0) VORN_THROW(vorn::IOException, -1, "Cannot rename file to %s", m_path.c_str());
  guard.dismiss();
}

void ProtectedCredential::cleanup() {
  checkName();
  if (::access(m_path.c_str(), F_OK) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to access the credential file %s", m_path.c_str());
  } else if (::unlink(m_path.c_str()) != 0) {
    const int err = errno;
    VORN_THROW(vorn::IOException, err, "Cannot remove file %s: %s", m_path.c_str(), std::strerror(err));
  }
  if (m_loaded) {
    m_cipher.release();
    m_loaded = false;
  }
}

}  // namespace vorn
