// Keytab file records: a bounds-checked reader, the encoder, and the add
// that keeps an entry's timestamp.
#include "krb5-ext/include/keytab_ext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/fdholder.h"
#include "krb5-ext/include/filelock.h"

namespace {

const unsigned char VERSION_MAJOR = 0x05;
const unsigned char VERSION_MINOR = 0x02;
const size_t LENGTH_FIELD = 4;

// Reads big-endian fields from [at, end), never past end.
class Reader {
 public:
  Reader(const unsigned char* begin, const unsigned char* end) : m_at(begin), m_end(end) {}
  bool u8(uint8_t* v) {
    if (left() < 1) return false;
    *v = *m_at++;
    return true;
  }
  bool u16(uint16_t* v) {
    if (left() < 2) return false;
    *v = static_cast<uint16_t>((m_at[0] << 8) | m_at[1]);
    m_at += 2;
    return true;
  }
  bool u32(uint32_t* v) {
    if (left() < 4) return false;
    *v = (static_cast<uint32_t>(m_at[0]) << 24) | (static_cast<uint32_t>(m_at[1]) << 16) |
         (static_cast<uint32_t>(m_at[2]) << 8) | static_cast<uint32_t>(m_at[3]);
    m_at += 4;
    return true;
  }
  // A 16-bit counted byte string.
  bool counted(const unsigned char** text, uint16_t* length) {
    if (!u16(length) || left() < *length) return false;
    *text = m_at;
    m_at += *length;
    return true;
  }
  size_t left() const { return static_cast<size_t>(m_end - m_at); }
  const unsigned char* at() const { return m_at; }

 private:
  const unsigned char* m_at;
  const unsigned char* m_end;
};

// Decodes the contents of one live record; false when a field overruns it.
bool decodeRecord(const unsigned char* begin, const unsigned char* end, zav_kt_record* rec,
                  const unsigned char** components) {
  Reader r(begin, end);
  if (!r.u16(&rec->ncomponents) || !r.counted(&rec->realm, &rec->realm_length)) return false;
  *components = r.at();
  for (uint16_t i = 0; i < rec->ncomponents; ++i) {
    const unsigned char* text;
    uint16_t length;
    if (!r.counted(&text, &length)) return false;
  }
  uint32_t nameType;
  uint8_t kvno8;
  if (!r.u32(&nameType) || !r.u32(&rec->timestamp) || !r.u8(&kvno8) || !r.u16(&rec->enctype) ||
      !r.counted(&rec->key, &rec->key_length))
    return false;
  rec->name_type = static_cast<int32_t>(nameType);
  rec->kvno = kvno8;
  uint32_t kvno32;
  if (r.left() >= 4 && r.u32(&kvno32) && kvno32 != 0) rec->kvno = kvno32;
  return true;
}

void put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

bool putCounted(std::vector<unsigned char>& out, const char* data, size_t length) {
  if (length > 0xffff) return false;
  put16(out, static_cast<uint16_t>(length));
  out.insert(out.end(), data, data + length);
  return true;
}

// The whole of fd's file, from offset 0.
bool readAll(int fd, std::vector<unsigned char>& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const unsigned char* data, size_t length, off_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, data + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file path of a file keytab, or "" for any other type.
std::string fileKeytabPath(krb5_context context, krb5_keytab keytab) {
  const char* type = krb5_kt_get_type(context, keytab);
  if (type == nullptr || (std::strcmp(type, "FILE") != 0 && std::strcmp(type, "WRFILE") != 0)) return "";
  char name[4096];
  if (krb5_kt_get_name(context, keytab, name, sizeof name) != 0) return "";
  std::string full(name);
  std::string::size_type colon = full.find(':');
  return colon == std::string::npos ? full : full.substr(colon + 1);
}

}  // namespace

extern "C" krb5_error_code zav_kt_scan_image(const unsigned char* image, size_t size, zav_kt_record_fn fn,
                                             void* data, size_t* end) {
  if (size < 2 || image[0] != VERSION_MAJOR || image[1] != VERSION_MINOR) return KRB5_KT_FORMAT;
  size_t at = 2;
  while (at < size) {
    Reader header(image + at, image + size);
    uint32_t raw;
    if (!header.u32(&raw)) return KRB5_KT_FORMAT;
    const int32_t length = static_cast<int32_t>(raw);
    if (length == 0) break;
    // INT32_MIN has no positive counterpart; any length must fit the image.
    if (length == INT32_MIN) return KRB5_KT_FORMAT;
    const size_t body = static_cast<size_t>(length < 0 ? -static_cast<int64_t>(length) : length);
    if (body > size - at - LENGTH_FIELD) return KRB5_KT_FORMAT;
    const unsigned char* begin = image + at + LENGTH_FIELD;
    if (length > 0) {
      zav_kt_record rec;
      std::memset(&rec, 0, sizeof rec);
      rec.offset = at;
      rec.size = length;
      const unsigned char* components = nullptr;
      if (!decodeRecord(begin, begin + body, &rec, &components)) return KRB5_KT_FORMAT;
      if (fn != nullptr) {
        int stop = fn(&rec, components, data);
        if (stop != 0) return stop;
      }
    }
    at += LENGTH_FIELD + body;
  }
  if (end != nullptr) *end = at;
  return 0;
}

extern "C" uint16_t zav_kt_record_component(const unsigned char* components, uint16_t i,
                                            const unsigned char** text) {
  // The record was checked by the scan, so every length stays inside it.
  const unsigned char* at = components;
  for (uint16_t k = 0;; ++k) {
    const uint16_t length = static_cast<uint16_t>((at[0] << 8) | at[1]);
    if (k == i) {
      *text = at + 2;
      return length;
    }
    at += 2 + length;
  }
}

extern "C" krb5_error_code zav_kt_encode_entry(const krb5_keytab_entry* entry, uint32_t timestamp,
                                               unsigned char** out, size_t* out_length) {
  const krb5_principal p = entry->principal;
  if (p == nullptr || p->length < 0 || p->length > 0xffff || entry->key.length > 0xffff ||
      entry->key.enctype < 0 || entry->key.enctype > 0xffff)
    return EINVAL;
  std::vector<unsigned char> rec;
  put32(rec, 0);  // the length, filled in below
  put16(rec, static_cast<uint16_t>(p->length));
  if (!putCounted(rec, p->realm.data, p->realm.length)) return EINVAL;
  for (krb5_int32 i = 0; i < p->length; ++i)
    if (!putCounted(rec, p->data[i].data, p->data[i].length)) return EINVAL;
  put32(rec, static_cast<uint32_t>(p->type));
  put32(rec, timestamp);
  rec.push_back(static_cast<unsigned char>(entry->vno & 0xff));
  put16(rec, static_cast<uint16_t>(entry->key.enctype));
  if (!putCounted(rec, reinterpret_cast<const char*>(entry->key.contents), entry->key.length)) return EINVAL;
  put32(rec, entry->vno);
  const uint32_t body = static_cast<uint32_t>(rec.size() - LENGTH_FIELD);
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<unsigned char>(body >> (24 - 8 * i));
  *out = static_cast<unsigned char*>(std::malloc(rec.size()));
  if (*out == nullptr) return ENOMEM;
  std::memcpy(*out, rec.data(), rec.size());
  *out_length = rec.size();
  return 0;
}

extern "C" krb5_error_code krb5_kt_add_entry_keep_time(krb5_context context, krb5_keytab keytab,
                                                       krb5_keytab_entry* entry) {
  const std::string path = fileKeytabPath(context, keytab);
  if (path.empty()) return krb5_kt_add_entry(context, keytab, entry);
  const uint32_t timestamp =
      entry->timestamp != 0 ? static_cast<uint32_t>(entry->timestamp) : static_cast<uint32_t>(::time(nullptr));
  unsigned char* bytes = nullptr;
  size_t length = 0;
  krb5_error_code rc = zav_kt_encode_entry(entry, timestamp, &bytes, &length);
  if (rc != 0) return rc;
  std::vector<unsigned char> record(bytes, bytes + length);
  std::free(bytes);

  vorn::FdHolder fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return errno;
  krb5ext::FileLock lock(context, fd.get(), krb5ext::LOCKMODE_EXCLUSIVE);
  if (lock.rc() != 0) return lock.rc();
  std::vector<unsigned char> image;
  if (!readAll(fd.get(), image)) return KRB5_KT_IOERR;
  size_t end = 2;
  if (image.empty()) {
    const unsigned char version[2] = {VERSION_MAJOR, VERSION_MINOR};
    if (!writeAll(fd.get(), version, sizeof version, 0)) return KRB5_KT_IOERR;
  } else {
    rc = zav_kt_scan_image(image.data(), image.size(), nullptr, nullptr, &end);
    if (rc != 0) return rc;
    // Bytes after an end mark are never read; drop them so that the new
    // record is followed by the end of the file.
    if (end < image.size() && ::ftruncate(fd.get(), static_cast<off_t>(end)) != 0) return KRB5_KT_IOERR;
  }
  if (!writeAll(fd.get(), record.data(), record.size(), static_cast<off_t>(end))) {
    // A part-written record would make the whole file unreadable.
    if (::ftruncate(fd.get(), static_cast<off_t>(end)) != 0) return KRB5_KT_IOERR;
    return KRB5_KT_IOERR;
  }
  entry->timestamp = static_cast<krb5_timestamp>(timestamp);
  return 0;
}

extern "C" krb5_boolean zav_krb5_principal_compare_nocase(krb5_context context, krb5_const_principal a,
                                                          krb5_const_principal b) {
  return krb5_principal_compare_flags(context, a, b, KRB5_PRINCIPAL_COMPARE_CASEFOLD);
}
