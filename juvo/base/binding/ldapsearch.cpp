// Searches of the LDAP binding: one-shot searches, the replication-conflict
// filter, the paged-results control and the paged search cursor.
#include "juvo/base/include/ldapsearch.h"

#include <lber.h>
#include <ldap.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "juvo/base/include/ldaperror.h"
#include "juvo/base/include/udpbinding.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/utf8.h"
#include "ldap-ext/filtervalue.h"
#include "ldap-ext/readtimeout.h"

const char* const LDAP_PAGED_RESULTS_OID = "1.2.840.113556.1.4.319";

int PagedObjectListImpl::m_activeSearches = 0;

namespace {

const char* const LOGGER = "base.bind.ldap";
const int GLOBAL_CATALOG_PORT = 3268;
const int FIRST_PAGE_SIZE = 1000;

vorn::LoggerPtr logger() { return vorn::GetLogger(LOGGER); }

// Guards PagedObjectListImpl::m_activeSearches; built by the unit's static
// initialiser and kept for the life of the process.
vorn::Mutex& gLockActiveCount() {
  static vorn::Mutex* mutex = new vorn::Mutex();
  return *mutex;
}
vorn::Mutex& gLockActiveCountInit = gLockActiveCount();

struct timeval* timeLimit(struct timeval& tv) { return tv.tv_sec == -1 ? nullptr : &tv; }

// The base a search sends: an empty base is the whole forest on a global
// catalog connection, else the binding's default base.
std::string effectiveBase(LDAPBinding* binding, const std::string& base) REQUIRES(binding->bindingMutex()) {
  if (!base.empty() || binding->getPort() == GLOBAL_CATALOG_PORT) return base;
  return binding->getDefaultBase();
}

// The handle's default server controls followed by one control of our own,
// NULL-terminated; owns both.
class ControlArray {
 public:
  ControlArray(LDAP* ld, LDAPControl* own) : m_own(own) {
    ldap_get_option(ld, LDAP_OPT_SERVER_CONTROLS, m_defaults.out());
    if (m_defaults)
      for (LDAPControl** c = m_defaults.get(); *c != nullptr; ++c) m_list.push_back(*c);
    m_list.push_back(own);
    m_list.push_back(nullptr);
  }
  LDAPControl** get() { return m_list.data(); }

 private:
  vorn::LdapControlsHolder m_defaults;
  vorn::LdapControlHolder m_own;
  std::vector<LDAPControl*> m_list;
};

}  // namespace

// ---- the conflict filter

std::string ignoreReplicationErrors(Binding* binding, const std::string& filter) {
  const bool on = vorn::Props()->getBool(vorn::PN::LDAP_USE_CNF_FILTER, true);
  std::string out = filter;
  if (dynamic_cast<vorn::UDPBinding*>(binding) != nullptr) {
    out = filter;
  } else if (on) {
    out = "(&" + filter + "(!(|(cn=*\\0ACNF:*)(ou=*\\0ACNF:*))))";
  }
  // DN values keep their escapes on the way to the server.
  out = ldapext_filter_dn_values(out);
  VORN_LOG(logger(), vorn::Logger::TRACE, "ignoreReplicationErrors filter=%s", out.c_str());
  return out;
}

// ---- one-shot search

vorn::ADObjectList LDAPBinding::search(const std::string& filter, const std::string& base, const char** attributes,
                                       int scope, int sizeLimit, bool keepExtendedDN, bool firstPageOnly) {
  vorn::Lock guard(m_mutex);
  std::unique_ptr<ControlArray> controls;
  if (firstPageOnly) controls.reset(new ControlArray(m_ld.get(), makePagedControl(FIRST_PAGE_SIZE, "", true)));
  std::string sendBase = effectiveBase(this, base);
  VORN_LOG(logger(), vorn::Logger::TRACE, "ldap::search1 base=\"%s\" filter=\"%s\"", sendBase.c_str(), filter.c_str());
  diagLine("search base=\"%s\" filter=\"%s\"", sendBase.c_str(), filter.c_str());
  std::string sent = ignoreReplicationErrors(this, filter);
  struct timeval tv = m_searchTimeout;
  int msgid = 0;
  int rc = ldap_search_ext(m_ld.get(), sendBase.c_str(), scope, sent.c_str(), const_cast<char**>(attributes), 0,
                           controls ? controls->get() : nullptr, nullptr, timeLimit(tv), sizeLimit, &msgid);
  controls.reset();
  if (rc != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), rc, "search");
  vorn::ADObjectList list;
  for (;;) {
    vorn::LdapMessageHolder message;
    tv = m_searchTimeout;
    int type = ldapext_result(m_ld.get(), msgid, LDAP_MSG_ONE, timeLimit(tv), message.out());
    if (type == -1) {
      int code = getLastError();
      LDAP_THROW(LDAPException, m_ld.get(), code, "search result");
    }
    if (type == 0) {
      int code = getLastError();
      ldap_abandon_ext(m_ld.get(), msgid, nullptr, nullptr);
      LDAP_THROW(LDAPException, m_ld.get(), code, "time out");
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      list.insert(list.end(), makeObject(message.get(), keepExtendedDN));
      continue;
    }
    if (type == LDAP_RES_SEARCH_REFERENCE) continue;
    if (type != LDAP_RES_SEARCH_RESULT) LDAP_THROW(LDAPException, m_ld.get(), type, "bad data");
    int code = LDAP_SUCCESS;
    int parsed = ldap_parse_result(m_ld.get(), message.get(), &code, nullptr, nullptr, nullptr, nullptr, 0);
    if (parsed == LDAP_SUCCESS && code == LDAP_SUCCESS) break;
    if (parsed == LDAP_SUCCESS && code == LDAP_SIZELIMIT_EXCEEDED && sizeLimit > 0 &&
        list.size() == static_cast<size_t>(sizeLimit))
      break;
    if (parsed == LDAP_SUCCESS && code == LDAP_NO_SUCH_OBJECT)
      LDAP_THROW(LDAPNoSuchObjectException, m_ld.get(), LDAP_NO_SUCH_OBJECT, "ldap search, no such object");
    LDAP_THROW(LDAPException, m_ld.get(), parsed != LDAP_SUCCESS ? parsed : code, "ldap search");
  }
  return list;
}

vorn::ADObjectList LDAPBinding::searchScoped(const std::string& filter, const std::string& base,
                                             const char** attributes, int scope, bool keepExtendedDN,
                                             bool firstPageOnly) {
  return search(filter, base, attributes, scope, 0, keepExtendedDN, firstPageOnly);
}

vorn::ADObjectList LDAPBinding::searchSubtree(const std::string& filter, const std::string& base,
                                              const char** attributes, bool keepExtendedDN, bool firstPageOnly) {
  return search(filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, keepExtendedDN, firstPageOnly);
}

// ---- the paged-results control

LDAPControl* makePagedControl(int pageSize, const std::string& cookie, bool critical) {
  vorn::BerBufferHolder ber(ber_alloc_t(LBER_USE_DER));
  if (!ber) VORN_THROW(LDAPException, LDAP_NO_MEMORY, "ber_alloc");
  if (ber_printf(ber.get(), "{io}", static_cast<ber_int_t>(pageSize), cookie.data(),
                 static_cast<ber_len_t>(cookie.size())) == -1)
    VORN_THROW(LDAPException, LDAP_NO_MEMORY, "ber_printf in paged control");
  LDAPControl* control = nullptr;
  int rc = ldap_create_control(LDAP_PAGED_RESULTS_OID, ber.get(), critical ? 1 : 0, &control);
  if (rc != LDAP_SUCCESS) {
    ldap_control_free(control);
    VORN_THROW(LDAPException, rc, "ldap_create_control");
  }
  return control;
}

bool decodePagedValue(const berval& value, int* size, std::string* cookie) {
  // The decoder reads through the buffer pointer an empty value leaves NULL.
  if (value.bv_len == 0 || value.bv_val == nullptr) return false;
  vorn::BerBufferHolder ber(ber_init(const_cast<berval*>(&value)));
  if (!ber) return false;
  ber_int_t count = 0;
  berval bytes = {0, nullptr};
  if (ber_scanf(ber.get(), "{im}", &count, &bytes) == LBER_ERROR) return false;
  *size = count;
  cookie->assign(bytes.bv_val != nullptr ? bytes.bv_val : "", bytes.bv_len);
  return true;
}

void parsePagedControl(PagedObjectListImpl& list, LDAPControl** controls) {
  if (controls == nullptr) {
    list.cookie.clear();
    list.lastPage = true;
    return;
  }
  LDAPControl* paged = nullptr;
  for (LDAPControl** c = controls; *c != nullptr; ++c)
    if ((*c)->ldctl_oid != nullptr && std::strcmp((*c)->ldctl_oid, LDAP_PAGED_RESULTS_OID) == 0) paged = *c;
  if (paged == nullptr) VORN_THROW(BaseException, 1, "No paged control");
  vorn::BerBufferHolder probe(ber_init(&paged->ldctl_value));
  if (!probe) VORN_THROW(LDAPException, LDAP_NO_MEMORY, "berfrombv in paged result");
  int size = 0;
  std::string cookie;
  if (!decodePagedValue(paged->ldctl_value, &size, &cookie))
    VORN_THROW(LDAPException, LDAP_DECODING_ERROR, "ber scanf in paged result");
  list.estimate = size;
  list.cookie = cookie;
  if (cookie.empty()) list.lastPage = true;
}

// ---- paged search

boost::shared_ptr<PagedObjectListImpl> LDAPBinding::pagedSearch(int pageSize, const std::string& filter,
                                                               const std::string& base, const char** attributes,
                                                               int scope, int sizeLimit, bool keepExtendedDN) {
  PagedObjectList list(
      new PagedObjectListImpl(this, base, filter, attributes, scope, sizeLimit, pageSize, keepExtendedDN));
  doPagedSearch(list, pageSize);
  return list;
}

boost::shared_ptr<PagedObjectListImpl> LDAPBinding::pagedSearch(int pageSize, const std::string& filter,
                                                               const std::string& base, const char** attributes,
                                                               bool keepExtendedDN) {
  return pagedSearch(pageSize, filter, base, attributes, LDAP_SCOPE_SUBTREE, 0, keepExtendedDN);
}

void LDAPBinding::doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) {
  doPagedSearch(*list, pageSize);
}

void LDAPBinding::doPagedSearch(PagedObjectListImpl& list, int pageSize) {
  vorn::Lock guard(m_mutex);
  ControlArray controls(m_ld.get(), makePagedControl(pageSize, list.cookie, true));
  std::string sendBase = effectiveBase(this, list.base);
  VORN_LOG(logger(), vorn::Logger::TRACE, "ldap::search paged base=\"%s\" filter=\"%s\"", sendBase.c_str(),
           list.filter.c_str());
  diagLine("pagedSearch base=\"%s\" filter=\"%s\"", sendBase.c_str(), list.filter.c_str());
  std::string sent = ignoreReplicationErrors(this, list.filter);
  struct timeval tv = m_searchTimeout;
  vorn::LdapMessageHolder result;
  int rc = ldapext_search_ext_s(m_ld.get(), sendBase.c_str(), list.scope, sent.c_str(), list.attributes, 0,
                                controls.get(), nullptr, timeLimit(tv), list.sizeLimit, result.out());
  if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) LDAP_THROW(LDAPException, m_ld.get(), rc, "search");
  vorn::LdapControlsHolder response;
  int parsed = ldap_parse_result(m_ld.get(), result.get(), nullptr, nullptr, nullptr, nullptr, response.out(), 0);
  if (parsed != LDAP_SUCCESS) LDAP_THROW(LDAPException, m_ld.get(), parsed, "parse result");
  // The page is made before the list changes, so a failure keeps the
  // previous page, cookie and estimate.
  vorn::ADObjectList page;
  for (LDAPMessage* e = ldap_first_entry(m_ld.get(), result.get()); e != nullptr; e = ldap_next_entry(m_ld.get(), e))
    page.insert(page.end(), makeObject(e, list.keepExtendedDN));
  parsePagedControl(list, response.get());
  list.objects.clear();
  list.objects.splice(list.objects.end(), page);
}

// ---- the paged list

PagedObjectListImpl::PagedObjectListImpl(Binding* b, const std::string& searchBase, const std::string& searchFilter,
                                         const char** attrs, int searchScope, int limit, int size, bool keepExt)
    : binding(b),
      base(searchBase),
      filter(searchFilter),
      attributes(copyAttrList(attrs)),
      scope(searchScope),
      sizeLimit(limit),
      pageSize(size),
      pageNumber(0),
      estimate(0),
      lastPage(false),
      keepExtendedDN(keepExt),
      ownsBinding(false),
      attributeListId(UNKNOWN_LIST_ID) {
  init();
}

void PagedObjectListImpl::init() {
  int now;
  {
    vorn::Lock guard(gLockActiveCount());
    now = ++m_activeSearches;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "init: Active searches %d", now);
}

PagedObjectListImpl::~PagedObjectListImpl() {
  if (!cookie.empty() && cookie != vorn::CACHE_COOKIE && binding != nullptr) {
    try {
      if (binding->isConnected()) binding->doPagedSearch(*this, 0);
    } catch (...) {
      // The server ends an abandoned paged search on its own in time; the
      // list goes all the same.
    }
  }
  freeCopiedAttrList(attributes);
  int now;
  {
    vorn::Lock guard(gLockActiveCount());
    now = --m_activeSearches;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "destroy: Active searches %d", now);
  if (ownsBinding && binding != nullptr) delete binding;
}

int PagedObjectListImpl::activeSearches() { return m_activeSearches; }

void PagedObjectListImpl::setBinding(Binding* b) {
  if (ownsBinding && binding != nullptr && binding != b) delete binding;
  binding = b;
  if (b != nullptr) ownsBinding = true;
}

void nextPage(PagedObjectList list) {
  list->binding->doPagedSearch(list, list->pageSize);
  list->pageNumber += 1;
}

std::string searchKey(const std::string& base, const std::string& filter, int scope, int sizeLimit) {
  const char* letter = scope == 0 ? "B" : scope == 1 ? "1" : "S";
  return base + ":" + filter + ":" + letter + ":" + std::to_string(sizeLimit);
}

std::string pagedSearchKey(PagedObjectList list, int page) {
  int number = page == -1 ? list->pageNumber : page;
  return searchKey(list->base, list->filter, list->scope, list->sizeLimit) + ":page:" + std::to_string(number);
}

char** copyAttrList(const char** attributes) {
  if (attributes == nullptr) return nullptr;
  size_t n = 0;
  while (attributes[n] != nullptr) ++n;
  char** copy = static_cast<char**>(std::calloc(n + 1, sizeof(char*)));
  if (copy == nullptr) VORN_THROW(vorn::AllocationFailedException, LDAP_NO_MEMORY, "copyAttrList");
  for (size_t i = 0; i < n; ++i) {
    copy[i] = ::strdup(attributes[i]);
    if (copy[i] == nullptr) {
      freeCopiedAttrList(copy);
      VORN_THROW(vorn::AllocationFailedException, LDAP_NO_MEMORY, "copyAttrList");
    }
  }
  return copy;
}

void freeCopiedAttrList(char** attributes) {
  if (attributes == nullptr) return;
  for (char** a = attributes; *a != nullptr; ++a) std::free(*a);
  std::free(attributes);
}
