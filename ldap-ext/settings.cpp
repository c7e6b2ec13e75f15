// The agent's setting files and the site-aware SRV lookup.
#include "ldap-ext/settings.h"

#include <arpa/nameser.h>
#include <errno.h>
#include <fcntl.h>
#include <ldap.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/plain_mutex.h"
#include "ldap-ext/ldaplog.h"

namespace {

const int DEBUG_ARGS = 0x4;
const int DEBUG_FILES = 0x40;
const int SRV_TYPE = 33;
const size_t ANSWER_MAX = 65536;
const size_t HOST_MAX = 253;

const char* const SETTING_NAMES[] = {"domain", "site", "domaincontroller", "host", "prew2k.host", "globalcatalog",
                                     "forest"};

char* copyText(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The ordering sequence: seeded once per process from the time, each draw
// the fractional part of 9821 x seed + 0.211327.
class OrderingSequence {
 public:
  double next() {
    vorn::PlainLock guard(m_mutex);
    if (!m_seeded) {
      m_seed = static_cast<double>(std::time(nullptr)) / 2147483648.0;
      m_seeded = true;
    }
    double whole = 0;
    m_seed = std::modf(9821.0 * m_seed + 0.211327, &whole);
    return m_seed;
  }

 private:
  vorn::PlainMutex m_mutex;
  bool m_seeded GUARDED_BY(m_mutex) = false;
  double m_seed GUARDED_BY(m_mutex) = 0;
};

OrderingSequence& sequence() {
  static OrderingSequence* s = new OrderingSequence();
  return *s;
}

// Reads a big-endian 16-bit value at *at; false past end.
bool read16(const unsigned char* data, size_t end, size_t* at, uint16_t* value) {
  if (*at > end || end - *at < 2) return false;
  *value = static_cast<uint16_t>(data[*at] << 8 | data[*at + 1]);
  *at += 2;
  return true;
}

// Expands the name at *at (bounded by size) and moves past it.
bool expandName(const unsigned char* answer, size_t size, size_t* at, std::string* name) {
  char text[NS_MAXDNAME];
  if (*at >= size) return false;
  const int used = dn_expand(answer, answer + size, answer + *at, text, sizeof text);
  if (used < 0) return false;
  *at += static_cast<size_t>(used);
  if (name != nullptr) *name = text;
  return true;
}

}  // namespace

namespace ldapext {

SrvAnswerResult parseSrvAnswer(const unsigned char* answer, size_t size, std::vector<SrvRecord>* out) {
  size_t at = 0;
  uint16_t id = 0, flags = 0, questions = 0, answers = 0, authority = 0, additional = 0;
  if (!read16(answer, size, &at, &id) || !read16(answer, size, &at, &flags) ||
      !read16(answer, size, &at, &questions) || !read16(answer, size, &at, &answers) ||
      !read16(answer, size, &at, &authority) || !read16(answer, size, &at, &additional))
    return SRV_ANSWER_MALFORMED;
  for (uint16_t q = 0; q < questions; ++q) {
    if (!expandName(answer, size, &at, nullptr) || size - at < 4) return SRV_ANSWER_MALFORMED;
    at += 4;
  }
  for (uint16_t a = 0; a < answers; ++a) {
    uint16_t type = 0, klass = 0, ttlHigh = 0, ttlLow = 0, length = 0;
    if (!expandName(answer, size, &at, nullptr) || !read16(answer, size, &at, &type) ||
        !read16(answer, size, &at, &klass) || !read16(answer, size, &at, &ttlHigh) ||
        !read16(answer, size, &at, &ttlLow) || !read16(answer, size, &at, &length) || size - at < length)
      return SRV_ANSWER_MALFORMED;
    const size_t dataEnd = at + length;
    if (type == SRV_TYPE) {
      SrvRecord record;
      size_t field = at;
      if (!read16(answer, dataEnd, &field, &record.priority) || !read16(answer, dataEnd, &field, &record.weight) ||
          !read16(answer, dataEnd, &field, &record.port))
        return SRV_ANSWER_MALFORMED;
      // The target must lie within the record's data, though its
      // compression pointers may point anywhere in the answer.
      char text[NS_MAXDNAME];
      const int used = dn_expand(answer, answer + size, answer + field, text, sizeof text);
      if (used < 0 || field + static_cast<size_t>(used) > dataEnd) return SRV_ANSWER_MALFORMED;
      record.target = text;
      if (record.target.size() > HOST_MAX) return SRV_ANSWER_MALFORMED;
      if (record.port != 0 && !record.target.empty()) out->push_back(record);
    }
    at = dataEnd;
  }
  return SRV_ANSWER_OK;
}

void orderSrvRecords(std::vector<SrvRecord>* records) {
  std::stable_sort(records->begin(), records->end(),
                   [](const SrvRecord& a, const SrvRecord& b) { return a.priority < b.priority; });
  size_t start = 0;
  while (start < records->size()) {
    size_t end = start + 1;
    while (end < records->size() && (*records)[end].priority == (*records)[start].priority) ++end;
    if (end - start >= 2) {
      unsigned long total = 0;
      for (size_t i = start; i < end; ++i) total += (*records)[i].weight;
      if (total == 0) {
        for (size_t last = end - 1; last > start; --last) {
          size_t pick = start + static_cast<size_t>(sequence().next() * static_cast<double>(last - start + 1));
          if (pick > last) pick = last;
          std::swap((*records)[last], (*records)[pick]);
        }
      } else {
        for (size_t pos = start; pos < end; ++pos) {
          double r = sequence().next() * static_cast<double>(total);
          size_t pick = end - 1;
          for (size_t i = pos; i < end; ++i) {
            r -= (*records)[i].weight;
            if (r <= 0) {
              pick = i;
              break;
            }
          }
          total -= (*records)[pick].weight;
          SrvRecord chosen = (*records)[pick];
          records->erase(records->begin() + static_cast<long>(pick));
          records->insert(records->begin() + static_cast<long>(pos), chosen);
        }
      }
    }
    start = end;
  }
}

}  // namespace ldapext

extern "C" {

int loading_setting(const char* name, char** value) {
  if (value == nullptr || name == nullptr) return LDAP_PARAM_ERROR;
  ldapext_log(DEBUG_ARGS, "loading_setting(%s, ..)\n", name);
  char path[256];
  std::snprintf(path, sizeof path, "%s/voru.%s", LDAPEXT_SETTINGS_DIR, name);
  vorn::FdHolder fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    ldapext_log(DEBUG_FILES, "loading_setting: Failed to open file - %s (errno = %d). \n", path, err);
    return LDAP_LOCAL_ERROR;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    ldapext_log(DEBUG_FILES, "loading_setting: Failed to read file - %s. \n", path);
    return LDAP_LOCAL_ERROR;
  }
  if (st.st_size == 0) return LDAP_SUCCESS;
  const size_t size = static_cast<size_t>(st.st_size);
  char* text = static_cast<char*>(std::calloc(size + 1, 1));
  if (text == nullptr) {
    ldapext_log(DEBUG_FILES, "loading_setting: Failed to read file - %s. \n", path);
    return LDAP_NO_MEMORY;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.get(), text + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != size) {
    std::free(text);
    ldapext_log(DEBUG_FILES, "loading_setting: Failed to read file - %s. \n", path);
    return LDAP_LOCAL_ERROR;
  }
  *value = text;
  return LDAP_SUCCESS;
}

int ldap_load_setting(int selector, char** value) {
  if (selector < LDAP_SETTING_DOMAIN || selector > LDAP_SETTING_FOREST) return LDAP_PARAM_ERROR;
  return loading_setting(SETTING_NAMES[selector], value);
}

void get_dc_from_dcpairlist(char** value) {
  if (value == nullptr || *value == nullptr) return;
  const char* text = *value;
  const char* entry = std::strstr(text, "LDAP:");
  if (entry != nullptr) {
    entry += 5;
    const char* comma = std::strchr(entry, ',');
    if (comma != nullptr) {
      std::string dc(entry, std::min<size_t>(static_cast<size_t>(comma - entry), 255));
      char* replaced = copyText(dc);
      if (replaced != nullptr) {
        std::free(*value);
        *value = replaced;
      }
    }
  }
  ldapext_log(LDAPEXT_LOG_ANY, "get_dc_from_dcpairlist: get ldap dc: %s\n", *value);
}

int ldap_load_domain_dc(const char* domain, char** value) {
  if (domain == nullptr || value == nullptr) return LDAP_PARAM_ERROR;
  // The name may come from a referral's host: it never leaves the directory.
  if (std::strchr(domain, '/') != nullptr) return LDAP_PARAM_ERROR;
  std::string name = std::string("dc.") + domain;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char* found = nullptr;
  const int rc = loading_setting(name.c_str(), &found);
  if (rc == LDAP_SUCCESS && found != nullptr) {
    get_dc_from_dcpairlist(&found);
    *value = found;
  }
  return rc;
}

int ldap_int_domain2hostlist(const char* query, char** list) {
  if (query == nullptr || *query == '\0' || list == nullptr) return LDAP_PARAM_ERROR;
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return LDAP_UNAVAILABLE;
  std::vector<unsigned char> answer(ANSWER_MAX);
  const int size = res_nquery(&state, query, ns_c_in, SRV_TYPE, answer.data(), static_cast<int>(answer.size()));
  res_nclose(&state);
  if (size <= 0) return LDAP_UNAVAILABLE;
  std::vector<ldapext::SrvRecord> records;
  if (ldapext::parseSrvAnswer(answer.data(), std::min<size_t>(static_cast<size_t>(size), answer.size()),
                              &records) != ldapext::SRV_ANSWER_OK ||
      records.empty())
    return LDAP_UNAVAILABLE;
  ldapext::orderSrvRecords(&records);
  std::string text;
  for (const ldapext::SrvRecord& r : records) {
    if (!text.empty()) text += ' ';
    text += r.target + ":" + std::to_string(r.port);
  }
  char* out = copyText(text);
  if (out == nullptr) return LDAP_NO_MEMORY;
  *list = out;
  return LDAP_SUCCESS;
}

int ldap_site_domain2hostlist(const char* domain, const char* site, int gc, int transport, char** list) {
  if (domain == nullptr || list == nullptr || (transport != LDAP_SRV_TCP && transport != LDAP_SRV_UDP))
    return LDAP_PARAM_ERROR;
  char* dc = nullptr;
  if (ldap_load_domain_dc(domain, &dc) == LDAP_SUCCESS && dc != nullptr) {
    const std::string entry = std::string(dc) + (gc ? ":3268" : ":389");
    std::free(dc);
    char* out = copyText(entry);
    if (out == nullptr) return LDAP_NO_MEMORY;
    *list = out;
    return LDAP_SUCCESS;
  }
  const std::string service = gc ? "gc" : "ldap";
  const std::string protocol = transport == LDAP_SRV_TCP ? "_tcp" : "_udp";
  const std::string query = site != nullptr
                                ? "_" + service + "." + protocol + "." + site + "._sites." + domain
                                : "_" + service + "." + protocol + "." + domain;
  return ldap_int_domain2hostlist(query.c_str(), list);
}

int ldapext_domain2hostlist(const char* domain, char** list) {
  return ldap_site_domain2hostlist(domain, nullptr, 0, LDAP_SRV_TCP, list);
}

}  // extern "C"
