// Cache status and owner change, dispatched on the cache's type: FILE works
// on the cache file, MEMORY answers for the process, KCM asks the daemon.
#include "krb5-ext/include/ccache_ext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <profile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "juvo/util/include/fdholder.h"
#include "krb5-ext/include/filelock.h"

namespace {

using krb5ext::FileLock;
using krb5ext::LOCKMODE_EXCLUSIVE;
using krb5ext::LOCKMODE_SHARED;

const unsigned char KCM_VERSION_MAJOR = 2;
const unsigned char KCM_VERSION_MINOR = 0;
const char* const DEFAULT_KCM_SOCKET = "/var/run/.heim_org.h5l.kcm-socket";
// A stat or chown reply is a few bytes; anything this large is not one.
const uint32_t MAX_KCM_REPLY = 1024 * 1024;
// Length and answer code ahead of every reply body.
const size_t KCM_REPLY_HEADER = 8;

// The FILE type's code for a failed system call, as the library maps errno.
krb5_error_code fileErrorCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return KRB5_FCC_NOFILE;
    case EPERM:
    case EACCES:
    case EISDIR:
    case ETXTBSY:
    case EROFS:
      return KRB5_FCC_PERM;
    case EINVAL:
    case EEXIST:
    case EFAULT:
    case EBADF:
    case EWOULDBLOCK:
      return KRB5_FCC_INTERNAL;
    default:
      return KRB5_CC_IO;
  }
}

krb5_error_code fileError(krb5_context context, int err, const char* path) {
  krb5_error_code code = fileErrorCode(err);
  const char* text = krb5_get_error_message(context, code);
  krb5_set_error_message(context, code, "%s (filename: %s)", text, path);
  krb5_free_error_message(context, text);
  return code;
}

krb5_error_code fileStat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t st) {
  const char* path = krb5_cc_get_name(context, cache);
  if (!path) return KRB5_FCC_NOFILE;
  struct stat sb;
  vorn::FdHolder fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() >= 0) {
    if (::fstat(fd.get(), &sb) != 0) return fileError(context, errno, path);
    if (S_ISREG(sb.st_mode)) {
      // Wait for a writer of the cache to finish before reporting it.
      FileLock lock(context, fd.get(), LOCKMODE_SHARED);
      if (lock.rc() != 0) return lock.rc();
      if (::fstat(fd.get(), &sb) != 0) return fileError(context, errno, path);
    }
  } else if (::stat(path, &sb) != 0) {
    return fileError(context, errno, path);
  }
  st->uid = sb.st_uid;
  st->gid = sb.st_gid;
  st->mode = sb.st_mode;
  st->valid = 1;
  return 0;
}

krb5_error_code fileChown(krb5_context context, krb5_ccache cache, uid_t uid, gid_t gid) {
  const char* path = krb5_cc_get_name(context, cache);
  if (!path) return KRB5_FCC_NOFILE;
  vorn::FdHolder fd(::open(path, O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fileError(context, errno, path);
  struct stat sb;
  if (::fstat(fd.get(), &sb) != 0) return fileError(context, errno, path);
  if (!S_ISREG(sb.st_mode)) return KRB5_CC_IO;
  FileLock lock(context, fd.get(), LOCKMODE_EXCLUSIVE);
  if (lock.rc() != 0) return lock.rc();
  if (::fchown(fd.get(), uid, gid) != 0) return fileError(context, errno, path);
  return 0;
}

krb5_error_code memoryStat(krb5_context, krb5_ccache, krb5_cc_stat_t st) {
  st->uid = ::geteuid();
  st->gid = ::getegid();
  st->mode = 0600;
  st->valid = 1;
  return 0;
}

void putU32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

uint32_t getU32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The socket path of [libdefaults] kcm_socket, or the library's default.
std::string kcmSocketPath(krb5_context context) {
  std::string result = DEFAULT_KCM_SOCKET;
  profile_t profile = nullptr;
  if (krb5_get_profile(context, &profile) != 0) return result;
  char* value = nullptr;
  if (profile_get_string(profile, "libdefaults", "kcm_socket", nullptr, DEFAULT_KCM_SOCKET, &value) == 0 && value) {
    result = value;
    profile_release_string(value);
  }
  profile_release(profile);
  return result;
}

bool writeAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly length bytes; false on a short read or an error.
bool readAll(int fd, unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::read(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// One KCM request for the cache with extra argument bytes; the reply's data
// after its status word goes to payload.
krb5_error_code kcmCall(krb5_context context, krb5_ccache cache, uint16_t opcode,
                        const std::vector<unsigned char>& args, std::vector<unsigned char>& payload) {
  const char* name = krb5_cc_get_name(context, cache);
  if (!name) return KRB5_CC_BADNAME;
  std::vector<unsigned char> request;
  request.push_back(KCM_VERSION_MAJOR);
  request.push_back(KCM_VERSION_MINOR);
  request.push_back(static_cast<unsigned char>(opcode >> 8));
  request.push_back(static_cast<unsigned char>(opcode));
  request.insert(request.end(), name, name + std::strlen(name) + 1);
  request.insert(request.end(), args.begin(), args.end());
  std::vector<unsigned char> frame;
  putU32(frame, static_cast<uint32_t>(request.size()));
  frame.insert(frame.end(), request.begin(), request.end());

  const std::string path = kcmSocketPath(context);
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return KRB5_KCM_NO_SERVER;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  vorn::FdHolder fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return errno;
  if (::connect(fd.get(), reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0)
    return errno == ENOENT ? KRB5_KCM_NO_SERVER : errno;
  if (!writeAll(fd.get(), frame.data(), frame.size())) return KRB5_CC_IO;

  std::vector<unsigned char> reply(KCM_REPLY_HEADER);
  if (!readAll(fd.get(), reply.data(), reply.size())) return KRB5_CC_IO;
  const uint32_t length = getU32(reply.data());
  if (getU32(reply.data() + 4) == 0 && length <= MAX_KCM_REPLY) {
    reply.resize(KCM_REPLY_HEADER + length);
    if (length > 0 && !readAll(fd.get(), reply.data() + KCM_REPLY_HEADER, length)) return KRB5_CC_IO;
  }
  const unsigned char* rest = nullptr;
  size_t restLength = 0;
  krb5_error_code rc = zav_kcm_decode_reply(reply.data(), reply.size(), &rest, &restLength);
  if (rc != 0) return rc;
  payload.assign(rest, rest + restLength);
  return 0;
}

krb5_error_code kcmStat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t st) {
  std::vector<unsigned char> payload;
  krb5_error_code rc = kcmCall(context, cache, ZAV_KCM_OP_STAT, std::vector<unsigned char>(), payload);
  if (rc != 0) return rc;
  return zav_kcm_decode_stat_reply(payload.data(), payload.size(), st);
}

krb5_error_code kcmChown(krb5_context context, krb5_ccache cache, uid_t uid, gid_t gid) {
  std::vector<unsigned char> args;
  putU32(args, uid);
  putU32(args, gid);
  std::vector<unsigned char> payload;
  return kcmCall(context, cache, ZAV_KCM_OP_CHOWN, args, payload);
}

// The additions of one cache type; a null entry is a type without it.
struct CCacheExtOps {
  const char* type;
  krb5_error_code (*stat)(krb5_context, krb5_ccache, krb5_cc_stat_t);
  krb5_error_code (*chown)(krb5_context, krb5_ccache, uid_t, gid_t);
};

const CCacheExtOps EXT_OPS[] = {
    {"FILE", fileStat, fileChown},
    {"MEMORY", memoryStat, nullptr},
    {"KCM", kcmStat, kcmChown},
};

const CCacheExtOps* extOps(krb5_context context, krb5_ccache cache) {
  const char* type = krb5_cc_get_type(context, cache);
  if (!type) return nullptr;
  for (const CCacheExtOps& ops : EXT_OPS)
    if (std::strcmp(ops.type, type) == 0) return &ops;
  return nullptr;
}

}  // namespace

extern "C" {

krb5_error_code zav_kcm_decode_reply(const unsigned char* frame, size_t length, const unsigned char** payload,
                                     size_t* payload_length) {
  *payload = nullptr;
  *payload_length = 0;
  if (!frame || length < KCM_REPLY_HEADER) return KRB5_CC_IO;
  const uint32_t bodyLength = getU32(frame);
  const krb5_error_code code = static_cast<krb5_error_code>(getU32(frame + 4));
  if (code != 0) return code;
  if (bodyLength > MAX_KCM_REPLY) return KRB5_KCM_REPLY_TOO_BIG;
  if (length - KCM_REPLY_HEADER < bodyLength) return KRB5_CC_IO;
  if (bodyLength < 4) return KRB5_KCM_MALFORMED_REPLY;
  const unsigned char* body = frame + KCM_REPLY_HEADER;
  const krb5_error_code status = static_cast<krb5_error_code>(getU32(body));
  if (status != 0) return status;
  *payload = body + 4;
  *payload_length = bodyLength - 4;
  return 0;
}

krb5_error_code zav_kcm_decode_stat_reply(const unsigned char* payload, size_t length, krb5_cc_stat_t st) {
  if (!payload || length < 12) return KRB5_CC_IO;
  st->uid = getU32(payload);
  st->gid = getU32(payload + 4);
  st->mode = getU32(payload + 8);
  st->valid = 1;
  return 0;
}

krb5_error_code krb5_cc_stat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t* out) {
  *out = nullptr;
  const CCacheExtOps* ops = extOps(context, cache);
  if (!ops || !ops->stat) return KRB5_CC_NOSUPP;
  *out = static_cast<krb5_cc_stat_t>(std::calloc(1, sizeof(krb5_cc_stat_record)));
  if (!*out) return KRB5_CC_NOMEM;
  return ops->stat(context, cache, *out);
}

krb5_error_code krb5_cc_stat_owner(krb5_cc_stat_t st, uid_t* uid, gid_t* gid) {
  if (!st || !st->valid) return KRB5_CC_IO;
  if (uid) *uid = st->uid;
  if (gid) *gid = st->gid;
  return 0;
}

krb5_error_code krb5_cc_stat_mode(krb5_cc_stat_t st, mode_t* mode) {
  if (!st || !st->valid) return KRB5_CC_IO;
  if (mode) *mode = st->mode;
  return 0;
}

void krb5_cc_stat_free(krb5_context, krb5_cc_stat_t st) { std::free(st); }

krb5_error_code krb5_cc_chown(krb5_context context, krb5_ccache cache, uid_t uid, gid_t gid) {
  const CCacheExtOps* ops = extOps(context, cache);
  if (!ops || !ops->chown) return 0;
  return ops->chown(context, cache, uid, gid);
}

}  // extern "C"
