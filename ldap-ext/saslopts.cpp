// The SASL options of the handle table and the security-properties syntax.
#include "ldap-ext/saslopts.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "juvo/util/include/plain_mutex.h"
#include "ldap-ext/ldap_ext.h"

namespace {

const size_t PROPERTIES_MAX = 4;

struct FlagKeyword {
  const char* name;
  unsigned bits;  // 0 for "none"
};
const FlagKeyword FLAG_KEYWORDS[] = {{"none", 0},      {"nodict", 0x4},     {"noplain", 0x1},
                                     {"noactive", 0x2}, {"passcred", 0x20}, {"forwardsec", 0x8},
                                     {"noanonymous", 0x10}};
const char* const PROPERTY_KEYWORDS[] = {"GSSAPI_CRED_CACHE_NAME", "GSSAPI_ZAV_TARGET_NAME"};

bool isDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The defaults new handles copy: the stock defaults with the system
// configuration file's keywords applied.
class Defaults {
 public:
  ldapext::SaslOptions get() {
    std::call_once(m_once, [this] { load(); });
    return m_options;
  }
  // The "URI" keyword's value; false when the file has none.
  bool uri(std::string* out) {
    std::call_once(m_once, [this] { load(); });
    if (!m_hasUri) return false;
    *out = m_uri;
    return true;
  }

 private:
  void load() {
    std::ifstream in(LDAPEXT_CONF_FILE);
    std::string line;
    while (std::getline(in, line)) {
      size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line[at] == '#') continue;
      const size_t end = line.find_first_of(" \t", at);
      if (end == std::string::npos) continue;
      const std::string keyword = line.substr(at, end - at);
      const size_t valueStart = line.find_first_not_of(" \t", end);
      if (valueStart == std::string::npos) continue;
      std::string value = line.substr(valueStart);
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
      if (strcasecmp(keyword.c_str(), "SASL_SECPROPS") == 0) {
        ldapext::parseSecProps(value.c_str(), &m_options.props);
      } else if (strcasecmp(keyword.c_str(), "SASL_MACHINE_CCACHE") == 0) {
        m_options.machineCcache = value;
        m_options.hasMachineCcache = true;
      } else if (strcasecmp(keyword.c_str(), "SASL_MACHINE_KEYTAB") == 0) {
        m_options.machineKeytab = value;
        m_options.hasMachineKeytab = true;
      } else if (strcasecmp(keyword.c_str(), "URI") == 0) {
        m_uri = value;
        m_hasUri = true;
      }
    }
  }

  std::once_flag m_once;
  ldapext::SaslOptions m_options;
  std::string m_uri;
  bool m_hasUri = false;
};

Defaults& defaults() {
  static Defaults* d = new Defaults();
  return *d;
}

class SaslTable {
 public:
  void add(LDAP* ld, const ldapext::SaslOptions& options) {
    vorn::PlainLock guard(m_mutex);
    m_options[ld] = options;
  }
  ldapext_sasl_conn_t* remove(LDAP* ld) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_options.find(ld);
    if (it == m_options.end()) return nullptr;
    ldapext_sasl_conn_t* conn = it->second.conn;
    m_options.erase(it);
    return conn;
  }
  bool with(LDAP* ld, void (*fn)(ldapext::SaslOptions*, void*), void* arg) {
    vorn::PlainLock guard(m_mutex);
    auto it = m_options.find(ld);
    if (it == m_options.end()) return false;
    fn(&it->second, arg);
    return true;
  }

 private:
  vorn::PlainMutex m_mutex;
  std::map<LDAP*, ldapext::SaslOptions> m_options GUARDED_BY(m_mutex);
};

SaslTable& saslTable() {
  static SaslTable* t = new SaslTable();
  return *t;
}

char* duplicate(const std::string& text) {
  char* out = static_cast<char*>(ldap_memalloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Records the host of the URL the default connection was opened to: the
// SASL client names its server by it, unchanged.
int connectionAdded(LDAP* ld, Sockbuf* sb, LDAPURLDesc* srv, struct sockaddr* /*addr*/,
                    struct ldap_conncb* /*ctx*/) {
  Sockbuf* defaultSb = nullptr;
  if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &defaultSb) != LDAP_OPT_SUCCESS || defaultSb != sb) return 0;
  const std::string host = srv != nullptr && srv->lud_host != nullptr ? srv->lud_host : "";
  ldapext::withSaslOptions(ld, [&host](ldapext::SaslOptions* o) { o->connectedHost = host; });
  return 0;
}

void connectionDeleted(LDAP* /*ld*/, Sockbuf* /*sb*/, struct ldap_conncb* /*ctx*/) {}

struct ldap_conncb g_hostCallback = {connectionAdded, connectionDeleted, nullptr};

}  // namespace

namespace ldapext {

int parseSecProps(const char* text, SaslSecProps* props) {
  if (text == nullptr || props == nullptr) return LDAP_PARAM_ERROR;
  std::vector<std::string> elements;
  const std::string all = text;
  size_t at = 0;
  for (;;) {
    const size_t comma = all.find(',', at);
    elements.push_back(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  bool sawFlag = false, sawLevel = false, sawNumber = false, sawProperty = false;
  unsigned flags = 0;
  int level = 1;
  unsigned long number = 0;
  std::vector<std::pair<std::string, std::string>> properties;
  for (const std::string& element : elements) {
    bool fits = false;
    for (const FlagKeyword& flag : FLAG_KEYWORDS) {
      if (strcasecmp(element.c_str(), flag.name) == 0) {
        flags = flag.bits == 0 ? 0 : flags | flag.bits;
        sawFlag = fits = true;
        break;
      }
    }
    if (fits) continue;
    if (strncasecmp(element.c_str(), "maxbufsize=", 11) == 0) {
      const std::string digits = element.substr(11);
      if (isDecimal(digits) && digits.size() <= 10) {
        const unsigned long value = std::stoul(digits);
        if (value <= UINT_MAX) {
          number = value;
          sawNumber = fits = true;
        }
      }
      if (fits) continue;
    }
    if (strncasecmp(element.c_str(), "ssflevel=", 9) == 0) {
      const std::string word = element.substr(9);
      level = strcasecmp(word.c_str(), "disabled") == 0   ? 0
              : strcasecmp(word.c_str(), "required") == 0 ? 2
              : strcasecmp(word.c_str(), "signonly") == 0 ? 3
                                                          : 1;
      sawLevel = true;
      continue;
    }
    for (const char* keyword : PROPERTY_KEYWORDS) {
      const std::string prefix = std::string(keyword) + "=";
      if (strncasecmp(element.c_str(), prefix.c_str(), prefix.size()) == 0) {
        if (properties.size() < PROPERTIES_MAX) properties.emplace_back(keyword, element.substr(prefix.size()));
        sawProperty = fits = true;
        break;
      }
    }
    if (!fits) return LDAP_NOT_SUPPORTED;
  }
  if (sawFlag) props->flags = flags;
  if (sawLevel) props->level = level;
  if (sawNumber) props->maxbufsize = static_cast<unsigned>(number);
  if (sawProperty) props->properties = properties;
  return LDAP_SUCCESS;
}

bool configuredUri(std::string* out) { return defaults().uri(out); }

int saslAdopt(LDAP* ld) {
  saslTable().add(ld, defaults().get());
  return ldap_set_option(ld, LDAP_OPT_CONNECT_CB, &g_hostCallback);
}

void saslForget(LDAP* ld) {
  ldapext_sasl_conn_t* conn = saslTable().remove(ld);
  ldapext_sasl_dispose(&conn);
}

bool withSaslOptionsRaw(LDAP* ld, void (*fn)(SaslOptions*, void*), void* arg) {
  return ld != nullptr && saslTable().with(ld, fn, arg);
}

bool saslSetOption(LDAP* ld, int option, const void* in, int* rc) {
  switch (option) {
    case LDAP_OPT_X_SASL_USE_MACHINE_CREDS:
    case LDAP_OPT_X_SASL_MACHINE_CCACHE:
    case LDAP_OPT_X_SASL_MACHINE_KEYTAB:
    case LDAP_OPT_X_SASL_PROTECTION:
    case LDAP_OPT_X_SASL_GIC_CALLBACK:
    case LDAP_OPT_X_SASL_GIC_DATA:
    case LDAP_OPT_X_SASL_KRB5_USER_DATA:
    case LDAP_OPT_X_SASL_KRB5_USER_DATA_ALT:
    case LDAP_OPT_X_SASL_ENCTYPES:
    case LDAP_OPT_X_SASL_GIC_DATA_COPY:
    case LDAP_OPT_X_SASL_GIC_DATA_FREE:
    case LDAP_OPT_X_SASL_SECPROPS:
    case LDAP_OPT_X_SASL_MAXBUFSIZE:
      break;
    case LDAP_OPT_X_SASL_SSF_MIN:
    case LDAP_OPT_X_SASL_SSF_MAX:
    case LDAP_OPT_X_SASL_USERNAME:
    case LDAP_OPT_X_SASL_GSS_CREDS:
    case LDAP_OPT_X_SASL_MECHLIST:
    case LDAP_OPT_X_SASL_SSF:
    case LDAP_OPT_X_KERBEROS_ERROR:
      *rc = LDAP_OPT_ERROR;
      return true;
    default:
      return false;
  }
  struct Call {
    int option;
    const void* in;
    int rc;
  } call = {option, in, LDAP_OPT_ERROR};
  const bool known = withSaslOptions(ld, [&call](SaslOptions* o) {
    const void* in = call.in;
    call.rc = LDAP_OPT_SUCCESS;
    switch (call.option) {
      case LDAP_OPT_X_SASL_USE_MACHINE_CREDS:
        o->useMachineCreds = in != nullptr;
        break;
      case LDAP_OPT_X_SASL_MACHINE_CCACHE:
      case LDAP_OPT_X_SASL_MACHINE_KEYTAB: {
        if (in == nullptr) {
          call.rc = LDAP_OPT_ERROR;
          break;
        }
        const bool cache = call.option == LDAP_OPT_X_SASL_MACHINE_CCACHE;
        (cache ? o->machineCcache : o->machineKeytab) = static_cast<const char*>(in);
        (cache ? o->hasMachineCcache : o->hasMachineKeytab) = true;
        break;
      }
      case LDAP_OPT_X_SASL_PROTECTION: {
        const int level = in != nullptr ? *static_cast<const int*>(in) : -1;
        if (level < 0 || level > 3)
          call.rc = LDAP_OPT_ERROR;
        else
          o->props.level = level;
        break;
      }
      case LDAP_OPT_X_SASL_GIC_CALLBACK:
        o->props.gicCallback = const_cast<void*>(in);
        break;
      case LDAP_OPT_X_SASL_GIC_DATA:
        o->props.gicData = const_cast<void*>(in);
        break;
      case LDAP_OPT_X_SASL_KRB5_USER_DATA:
      case LDAP_OPT_X_SASL_KRB5_USER_DATA_ALT:
        o->props.krb5UserData = const_cast<void*>(in);
        break;
      case LDAP_OPT_X_SASL_GIC_DATA_COPY:
        o->props.gicDataCopy = const_cast<void*>(in);
        break;
      case LDAP_OPT_X_SASL_GIC_DATA_FREE:
        o->props.gicDataFree = const_cast<void*>(in);
        break;
      case LDAP_OPT_X_SASL_ENCTYPES: {
        if (in == nullptr) {
          call.rc = LDAP_OPT_ERROR;
          break;
        }
        std::vector<int> list;
        for (const int* t = static_cast<const int*>(in); *t != 0; ++t) list.push_back(*t);
        list.push_back(0);
        o->props.enctypes = list;
        break;
      }
      case LDAP_OPT_X_SASL_SECPROPS:
        call.rc = in != nullptr && parseSecProps(static_cast<const char*>(in), &o->props) == LDAP_SUCCESS
                      ? LDAP_OPT_SUCCESS
                      : LDAP_OPT_ERROR;
        break;
      case LDAP_OPT_X_SASL_MAXBUFSIZE:
        if (in == nullptr)
          call.rc = LDAP_OPT_ERROR;
        else
          o->props.maxbufsize = static_cast<unsigned>(*static_cast<const ber_len_t*>(in) & 0xFFFFFFFFu);
        break;
    }
  });
  *rc = known ? call.rc : LDAP_OPT_ERROR;
  return true;
}

bool saslGetOption(LDAP* ld, int option, void* out, int* rc) {
  switch (option) {
    case LDAP_OPT_X_SASL_USE_MACHINE_CREDS:
    case LDAP_OPT_X_SASL_MACHINE_CCACHE:
    case LDAP_OPT_X_SASL_MACHINE_KEYTAB:
    case LDAP_OPT_X_SASL_PROTECTION:
    case LDAP_OPT_X_KERBEROS_ERROR:
    case LDAP_OPT_X_SASL_MAXBUFSIZE:
    case LDAP_OPT_X_SASL_SSF:
      break;
    case LDAP_OPT_X_SASL_GIC_CALLBACK:
    case LDAP_OPT_X_SASL_GIC_DATA:
    case LDAP_OPT_X_SASL_KRB5_USER_DATA:
    case LDAP_OPT_X_SASL_KRB5_USER_DATA_ALT:
    case LDAP_OPT_X_SASL_ENCTYPES:
    case LDAP_OPT_X_SASL_GIC_DATA_COPY:
    case LDAP_OPT_X_SASL_GIC_DATA_FREE:
    case LDAP_OPT_X_SASL_SSF_MIN:
    case LDAP_OPT_X_SASL_SSF_MAX:
    case LDAP_OPT_X_SASL_USERNAME:
    case LDAP_OPT_X_SASL_GSS_CREDS:
    case LDAP_OPT_X_SASL_MECHLIST:
      *rc = LDAP_OPT_ERROR;
      return true;
    default:
      return false;
  }
  if (out == nullptr) {
    *rc = LDAP_OPT_ERROR;
    return true;
  }
  struct Call {
    int option;
    void* out;
    int rc;
  } call = {option, out, LDAP_OPT_SUCCESS};
  const bool known = withSaslOptions(ld, [&call](SaslOptions* o) {
    switch (call.option) {
      case LDAP_OPT_X_SASL_USE_MACHINE_CREDS:
        *static_cast<int*>(call.out) = o->useMachineCreds ? 1 : 0;
        break;
      case LDAP_OPT_X_SASL_MACHINE_CCACHE:
        *static_cast<char**>(call.out) = o->hasMachineCcache ? duplicate(o->machineCcache) : nullptr;
        break;
      case LDAP_OPT_X_SASL_MACHINE_KEYTAB:
        *static_cast<char**>(call.out) = o->hasMachineKeytab ? duplicate(o->machineKeytab) : nullptr;
        break;
      case LDAP_OPT_X_SASL_PROTECTION:
        *static_cast<int*>(call.out) = o->props.level;
        break;
      case LDAP_OPT_X_KERBEROS_ERROR:
        *static_cast<int*>(call.out) = o->krb5Error;
        break;
      case LDAP_OPT_X_SASL_MAXBUFSIZE:
        *static_cast<ber_len_t*>(call.out) = o->props.maxbufsize;
        break;
      case LDAP_OPT_X_SASL_SSF:
        if (o->conn == nullptr)
          call.rc = LDAP_OPT_ERROR;
        else
          *static_cast<ber_len_t*>(call.out) = ldapext_sasl_ssf(o->conn);
        break;
    }
  });
  *rc = known ? call.rc : LDAP_OPT_ERROR;
  return true;
}

}  // namespace ldapext
