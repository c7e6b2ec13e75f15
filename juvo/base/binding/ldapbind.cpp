// The LDAP binding: construction and settings, the plain connect, the simple
// bind, result waiting, the debug sink, and the directory operations that
// read single entries and listings and write objects back.
#include "juvo/base/include/ldapbind.h"

#include <lber.h>
#include <ldap.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/ldapentry.h"
#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"
#include "ldap-ext/readtimeout.h"

// The library's process-wide address-family preference (exported, not in its
// public header).
extern "C" int ldap_int_inet4or6;

namespace {

const char* const LOGGER = "base.bind.ldap";
const char* const TREE_DELETE_OID = "1.2.840.113556.1.4.805";
// The library's debug bits that dump packets and BER elements: a simple bind
// would put its password into the log through them.
const int LDAP_DEBUG_PACKETS_BIT = 0x2;
const int LDAP_DEBUG_BER_BIT = 0x10;
// The debug level when "openldap.logging.level" is not configured: every bit
// but the dumps.
const int DEFAULT_OPENLDAP_LEVEL = ~(LDAP_DEBUG_PACKETS_BIT | LDAP_DEBUG_BER_BIT);

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER); }

// A time value for the library: NULL when the seconds are -1 (no limit).
struct timeval* timeLimit(struct timeval& tv) { return tv.tv_sec == -1 ? nullptr : &tv; }

void routeLibraryDebug() {
  if (!vorn::Props()->getBool(vorn::PN::OPENLDAP_LOGGING_ENABLED, false)) return;
  std::string text = vorn::Props()->getProperty(vorn::PN::OPENLDAP_LOGGING_LEVEL);
  int level = text.empty() ? DEFAULT_OPENLDAP_LEVEL : static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
  ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, reinterpret_cast<const void*>(&LDAPBinding::ldapbinding_logger));
  ber_set_option(nullptr, LBER_OPT_DEBUG_LEVEL, &level);
}

// Owns a NULL-terminated array of modifications and everything in it.
class ModArray {
 public:
  explicit ModArray(size_t places) { m_mods.reserve(places + 1); }
  ~ModArray() {
    for (LDAPMod* mod : m_mods) {
      if (mod == nullptr) continue;
      std::free(mod->mod_type);
      if (mod->mod_bvalues != nullptr) {
        for (berval** v = mod->mod_bvalues; *v != nullptr; ++v) {
          std::free((*v)->bv_val);
          delete *v;
        }
        delete[] mod->mod_bvalues;
      }
      delete mod;
    }
  }
  ModArray(const ModArray&) = delete;
  ModArray& operator=(const ModArray&) = delete;

  void add(int op, const std::string& name, const vorn::ADAttribute& attr) {
    std::unique_ptr<LDAPMod> mod(new LDAPMod());
    mod->mod_op = op | LDAP_MOD_BVALUES;
    mod->mod_type = ::strdup(name.c_str());
    mod->mod_bvalues = new berval*[attr.size() + 1]();
    size_t i = 0;
    for (const std::string& value : attr) {
      berval* bv = new berval();
      bv->bv_len = value.size();
      bv->bv_val = static_cast<char*>(std::malloc(value.size() + 1));
      std::memcpy(bv->bv_val, value.data(), value.size());
      mod->mod_bvalues[i++] = bv;
    }
    m_mods.push_back(mod.release());
  }
  bool empty() const { return m_mods.empty(); }
  // The NULL-terminated array; valid while this object lives.
  LDAPMod** get() {
    m_mods.push_back(nullptr);
    return m_mods.data();
  }

 private:
  std::vector<LDAPMod*> m_mods;
};

// The server control list of one request: owns the controls it made.
class RequestControls {
 public:
  void add(LDAPControl* control) {
    m_owned.emplace_back(control);
    m_list.push_back(control);
  }
  LDAPControl** get() {
    m_list.push_back(nullptr);
    return m_list.data();
  }

 private:
  std::vector<vorn::LdapControlHolder> m_owned;
  std::vector<LDAPControl*> m_list;
};

}  // namespace

// ---- construction and settings

LDAPBinding::LDAPBinding() : m_packetEncryption(ALLOWED) {
  vorn::Properties* props = vorn::Props();
  int64_t t = props->getTime(vorn::PN::LDAP_BIND_TIMEOUT, 's', 7);
  m_timeout.tv_sec = static_cast<time_t>(t);
  m_timeout.tv_usec = 0;
  // No limit on operations means no limit on searches either (doubling -1
  // would give a limit the library never honours).
  unsigned searchDefault = t == -1 ? 0 : static_cast<unsigned>(2 * t);
  std::string searchKey = vorn::PN::LDAP_BIND_TIMEOUT + ".search";
  int64_t st = (t == -1 && !props->keyExists(searchKey)) ? -1 : props->getTime(searchKey, 's', searchDefault);
  m_searchTimeout.tv_sec = static_cast<time_t>(st);
  m_searchTimeout.tv_usec = 0;
  readProperties();
  routeLibraryDebug();
}

LDAPBinding::~LDAPBinding() {
  vorn::Lock guard(m_mutex);
  m_ld.reset();
}

void LDAPBinding::readProperties() {
  ldap_int_inet4or6 = AF_INET;
  std::string value = vorn::toUpper(vorn::Props()->getProperty(vorn::PN::LDAP_PACKET_ENCRYPT, "ALLOWED"));
  static const struct {
    const char* name;
    PacketEncryption level;
  } levels[] = {{"ALLOWED", ALLOWED}, {"REQUIRED", REQUIRED}, {"DISABLED", DISABLED}, {"SIGNONLY", SIGNONLY}};
  for (const auto& row : levels) {
    if (value == row.name) {
      m_packetEncryption = row.level;
      return;
    }
  }
  VORN_LOG(logger(), vorn::Logger::WARN, "Invalid encryption option, value allowed is used.\n");
  m_packetEncryption = ALLOWED;
}

int LDAPBinding::setSaslProtection() {
  // The SASL protection values of the handle option.
  enum SaslProtection { PROTECT_NONE = 0, PROTECT_ALLOWED = 1, PROTECT_REQUIRED = 2, PROTECT_SIGNONLY = 3 };
  int protection = PROTECT_ALLOWED;
  switch (m_packetEncryption) {
    case DISABLED: protection = PROTECT_NONE; break;
    case REQUIRED: protection = PROTECT_REQUIRED; break;
    case SIGNONLY: protection = PROTECT_SIGNONLY; break;
    default: break;
  }
  return ldapext_set_option(m_ld.get(), LDAP_OPT_X_SASL_PROTECTION, &protection);
}

std::string LDAPBinding::getServer() { return m_server; }
void LDAPBinding::setServer(const std::string& server) { m_server = server; }
void LDAPBinding::setTimeout(struct timeval timeout) { m_timeout = timeout; }
void LDAPBinding::setSearchTimeout(struct timeval timeout) { m_searchTimeout = timeout; }

int LDAPBinding::getPort() {
  int port = -1;
  if (!m_ld || ldapext_get_option(m_ld.get(), LDAP_OPT_X_DEFAULT_PORT, &port) != LDAP_OPT_SUCCESS) return -1;
  return port;
}

int LDAPBinding::getLastError() {
  int code = LDAP_SERVER_DOWN;
  if (m_ld) ldap_get_option(m_ld.get(), LDAP_OPT_RESULT_CODE, &code);
  return code;
}

void LDAPBinding::ldapbinding_logger(const char* text) {
  vorn::LoggerPtr log = vorn::GetLogger("external.openldap");
  if (log && log->isEnabled(vorn::Logger::DEBUG))
    log->log(vorn::Logger::DEBUG, "base/include/ldapbind", __LINE__, "ldapbinding_logger", "%s", text ? text : "");
}

void LDAPBinding::diagLine(const char* fmt, ...) {
  vorn::LoggerPtr log = logger();
  if (!log || !log->isEnabled(vorn::Logger::DIAG)) return;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  vorn::LdapMemHolder host;
  {
    vorn::Lock guard(m_mutex);
    if (m_ld) ldap_get_option(m_ld.get(), LDAP_OPT_HOST_NAME, host.out());
  }
  vorn::LoggerPtr diag = getDiagLogger(log);
  if (diag) diag->log(vorn::Logger::DIAG, __FILE__, __LINE__, "diagLine", "%s %s", host ? host.get() : "", text);
}

// ---- connection

void LDAPBinding::disconnect() {
  vorn::Lock guard(m_mutex);
  m_ld.reset();
}

bool LDAPBinding::isConnected() {
  vorn::Lock guard(m_mutex);
  if (!m_ld) return false;
  int first = getLastError();
  int second = getLastError();
  return first != LDAP_SERVER_DOWN && second != LDAP_CONNECT_ERROR;
}

void LDAPBinding::connectToServer(const std::string& server) {
  vorn::Lock guard(m_mutex);
  disconnect();
  vorn::LdapHandle ld(ldapext_init(server.c_str(), 0));
  if (!ld) VORN_THROW(LDAPException, 0, "ldap init");
  // The options are set on the new handle before it becomes the binding's, so
  // a failure leaves the binding without a handle.
  std::swap(m_ld, ld);
  try {
    setSaslProtection();
    int64_t t = vorn::Props()->getTime(vorn::PN::LDAP_SOCKET_CONNECT_TIMEOUT, 's', 5);
    struct timeval tv = {static_cast<time_t>(t), 0};
    int rc = ldap_set_option(m_ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &tv);
    if (rc != LDAP_OPT_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set network timeout");
    rc = ldap_set_option(m_ld.get(), LDAP_OPT_TIMEOUT, &tv);
    if (rc != LDAP_OPT_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set api timeout");
    rc = ldap_set_option(m_ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (rc != LDAP_OPT_SUCCESS) VORN_THROW(LDAPException, rc, "set whether to chase referral");
    int version = LDAP_VERSION3;
    rc = ldap_set_option(m_ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    if (rc != LDAP_OPT_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "set version 3");
    std::string maxbuf = vorn::Props()->getProperty(vorn::PN::LDAP_SASL_MAXBUFSIZE);
    ber_len_t size = maxbuf.empty() ? 65536 : std::strtoul(maxbuf.c_str(), nullptr, 10);
    ldap_set_option(m_ld.get(), LDAP_OPT_X_SASL_MAXBUFSIZE, &size);
  } catch (...) {
    m_ld.reset();
    throw;
  }
}

void LDAPBinding::bindSimple(const std::string& user, const std::string& password) {
  vorn::Lock guard(m_mutex);
  int rc = ldap_simple_bind_s(m_ld.get(), user.c_str(), password.c_str());
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "simple_bind user:%s", user.c_str());
}

void LDAPBinding::waitResult(int msgid, vorn::ADObject& object, const char* what) {
  std::string dn = object.isNull() ? std::string() : object.dn();
  vorn::LdapMessageHolder result;
  struct timeval tv = m_timeout;
  int type = ldapext_result(m_ld.get(), msgid, LDAP_MSG_ALL, timeLimit(tv), result.out());
  if (type == -1) {
    int code = getLastError();
    LDAP_THROW(LDAPException, m_ld.get(), code, "ldap_result %s %s", what, dn.c_str());
  }
  if (type == 0 || getLastError() == LDAP_TIMEOUT) {
    ldap_abandon_ext(m_ld.get(), msgid, nullptr, nullptr);
    LDAP_THROW(LDAPException, m_ld.get(), LDAP_TIMEOUT, "%s %s", what, dn.c_str());
  }
  int rc = ldap_result2error(m_ld.get(), result.release(), 1);
  if (rc == LDAP_SUCCESS) return;
  if (rc == LDAP_REFERRAL) {
    vorn::LdapStringsHolder urls;
    int status = ldap_get_option(m_ld.get(), LDAP_OPT_REFERRAL_URLS, urls.out());
    if (status == LDAP_OPT_SUCCESS && urls && urls.get()[0] != nullptr) {
      const std::string url = vorn::cutMessage(urls.get()[0]);
      throw LDAPReferralException(vorn::sourceUnit(__FILE__), __LINE__, url.c_str(), "LDAPReferralException",
                                  LDAP_REFERRAL);
    }
    LDAP_THROW(LDAPException, m_ld.get(), status, "No ldap referrals supplied for %s %s", what, dn.c_str());
  }
  LDAP_THROW(LDAPException, m_ld.get(), rc, "ldap_result2error %s %s", what, dn.c_str());
}

// ---- object building

vorn::ADObject LDAPBinding::makeObject(LDAPMessage* entry, bool keepExtendedDN) {
  vorn::Lock guard(m_mutex);
  vorn::LoggerPtr log = logger();
  vorn::LdapMemHolder dnText(ldap_get_dn(m_ld.get(), entry));
  vorn::ADObject object(std::string(dnText ? dnText.get() : ""));
  object[AD_SERVER] = m_server;
  VORN_LOG(log, vorn::Logger::TRACE, "Make Object ");
  berval dn = {0, nullptr};
  {
    vorn::BerHolder ber;
    if (ldap_get_dn_ber(m_ld.get(), entry, ber.out(), &dn) == LDAP_SUCCESS && ber)
      vorn::readEntryAttributes(ber.get(), object, keepExtendedDN, log);
  }
  object.category();
  return object;
}

// ---- reads

vorn::ADObject LDAPBinding::fetch(const std::string& dn, const char** attributes, const std::string& filter,
                                  bool keepExtendedDN) {
  vorn::Lock guard(m_mutex);
  diagLine("fetch dn=\"%s\" filter=\"%s\" timeout=%ld", dn.c_str(), filter.c_str(),
           static_cast<long>(m_timeout.tv_sec));
  VORN_LOG(logger(), vorn::Logger::TRACE, "ldap::search fetch dn:%s", dn.c_str());
  std::string sent = ignoreReplicationErrors(this, filter);
  vorn::LdapMessageHolder result;
  struct timeval tv = m_timeout;
  int rc = ldapext_search_ext_s(m_ld.get(), dn.c_str(), LDAP_SCOPE_BASE, sent.c_str(),
                                const_cast<char**>(attributes), 0, nullptr, nullptr, timeLimit(tv), 0, result.out());
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "fetch %s", dn.c_str());
  if (ldap_count_entries(m_ld.get(), result.get()) != 1) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  return makeObject(ldap_first_entry(m_ld.get(), result.get()), keepExtendedDN);
}

vorn::ADObjectList LDAPBinding::children(vorn::ADObject& parent, const char** attributes) {
  vorn::Lock guard(m_mutex);
  VORN_LOG(logger(), vorn::Logger::TRACE, "ldap::search children of %s", parent.toString().c_str());
  std::string dn = parent.dn();
  std::string sent = ignoreReplicationErrors(this, "(objectclass=*)");
  vorn::LdapMessageHolder result;
  struct timeval tv = m_timeout;
  int rc = ldapext_search_ext_s(m_ld.get(), dn.c_str(), LDAP_SCOPE_ONELEVEL, sent.c_str(),
                                const_cast<char**>(attributes), 0, nullptr, nullptr, timeLimit(tv), 0, result.out());
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "children of %s", dn.c_str());
  vorn::ADObjectList list;
  for (LDAPMessage* e = ldap_first_entry(m_ld.get(), result.get()); e != nullptr; e = ldap_next_entry(m_ld.get(), e))
    list.insert(list.end(), makeObject(e, false));
  return list;
}

// ---- writes

void LDAPBinding::add(vorn::ADObject& object) {
  object.isValid();
  std::string dn = object.dn();
  diagLine("add dn=\"%s\"", dn.c_str());
  object.deSerialize(false);
  ModArray mods(object.size());
  for (auto& entry : object) {
    if (entry.first.empty() || entry.first[0] == '_' || entry.second.empty()) continue;
    mods.add(LDAP_MOD_ADD, entry.first, entry.second);
  }
  vorn::Lock guard(m_mutex);
  LDAPControl* none[] = {nullptr};
  int msgid = 0;
  int rc = ldap_add_ext(m_ld.get(), dn.c_str(), mods.get(), none, nullptr, &msgid);
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "add %s", dn.c_str());
  waitResult(msgid, object, "ldap_add_ext");
  for (auto& entry : object) entry.second.setClean();
}

void LDAPBinding::update(vorn::ADObject& object, int operation) {
  object.isValid();
  std::string dn = object.dn();
  int dirty = 0;
  for (auto& entry : object)
    if (entry.second.isDirty()) ++dirty;
  diagLine("update dn=\"%s\" %d dirty attributes", dn.c_str(), dirty);
  if (dirty == 0) return;
  ModArray mods(static_cast<size_t>(dirty));
  for (auto& entry : object) {
    if (!entry.second.isDirty()) continue;
    if (!entry.first.empty() && entry.first[0] == '_') {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "ignoring dirty ZAV attribute %s", entry.first.c_str());
      continue;
    }
    int op = operation;
    if (operation == -1) op = entry.second.empty() ? LDAP_MOD_DELETE : LDAP_MOD_REPLACE;
    mods.add(op, entry.first, entry.second);
    diagLine("update attribute %s", entry.first.c_str());
  }
  if (mods.empty()) return;
  vorn::Lock guard(m_mutex);
  int msgid = 0;
  int rc = ldap_modify_ext(m_ld.get(), dn.c_str(), mods.get(), nullptr, nullptr, &msgid);
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "ldap_modify_ext %s", dn.c_str());
  waitResult(msgid, object, "ldap_modify_ext");
  for (auto& entry : object) entry.second.setClean();
}

void LDAPBinding::rename(vorn::ADObject& object, const std::string& newName) {
  vorn::Lock guard(m_mutex);
  std::string dn = object.dn();
  std::string prefix = vorn::toLower(newName.substr(0, 3));
  // A bare name is a value: escaped, so that a ',' or '+' in it cannot make
  // the new RDN name another entry, and with RFC 4514's escapes only, which
  // every directory takes.
  std::string rdn = (prefix == "cn=" || prefix == "ou=") ? newName : "CN=" + escapeRDNValue(newName);
  diagLine("rename %s -> %s", dn.c_str(), rdn.c_str());
  int msgid = 0;
  int rc = ldap_rename(m_ld.get(), dn.c_str(), rdn.c_str(), nullptr, 1, nullptr, nullptr, &msgid);
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "rename %s -> %s", dn.c_str(), rdn.c_str());
  waitResult(msgid, object, "ldap_rename");
}

void LDAPBinding::move(vorn::ADObject& object, const std::string& newParent) {
  vorn::Lock guard(m_mutex);
  std::string dn = object.dn();
  std::string rdn = firstRDN(dn);
  int msgid = 0;
  int rc = ldap_rename(m_ld.get(), dn.c_str(), rdn.c_str(), newParent.c_str(), 1, nullptr, nullptr, &msgid);
  if (rc != LDAP_SUCCESS)
    LDAP_THROW(LDAPException, m_ld.get(), rc, "move %s to %s (rdn %s)", dn.c_str(), newParent.c_str(), rdn.c_str());
  waitResult(msgid, object, "ldap_rename");
}

void LDAPBinding::remove(vorn::ADObject& object, bool treeDelete) {
  vorn::Lock guard(m_mutex);
  std::string dn = object.dn();
  diagLine("remove dn=\"%s\"", dn.c_str());
  RequestControls controls;
  LDAPControl** serverControls = nullptr;
  if (treeDelete) {
    LDAPControl* control = nullptr;
    int rc = ldap_control_create(TREE_DELETE_OID, 0, nullptr, 1, &control);
    if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "remove %s", dn.c_str());
    controls.add(control);
    serverControls = controls.get();
  }
  int msgid = 0;
  int rc = ldap_delete_ext(m_ld.get(), dn.c_str(), serverControls, nullptr, &msgid);
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "remove %s", dn.c_str());
  waitResult(msgid, object, "ldap_delete_ext");
}

// ---- filters

std::string getValueFromFilter(const std::string& attribute, const std::string& text) {
  std::string upper = vorn::toUpper(text);
  std::string::size_type at = upper.find(vorn::toUpper(attribute) + "=");
  if (at == std::string::npos) return std::string();
  std::string::size_type start = at + attribute.size() + 1;
  std::string::size_type end = text.find_first_of("),", start);
  if (end == std::string::npos || end == start)
    VORN_THROW(LDAPException, LDAP_INVALID_SYNTAX, "Missing closing ')' in search filter or ',' in base: %s",
               text.c_str());
  return text.substr(start, end - start);
}
