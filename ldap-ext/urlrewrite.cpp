// The additional URL schemes and the rewriting of URLs to servers.
#include "ldap-ext/urlrewrite.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ldap-ext/cldap.h"
#include "ldap-ext/ldap_ext.h"
#include "ldap-ext/ldaplog.h"
#include "ldap-ext/saslopts.h"
#include "ldap-ext/settings.h"

extern "C" int ldap_url_parse_ext(const char* url, LDAPURLDesc** ludpp, unsigned flags);

namespace {

// The stock parser without default ports, so that a missing port shows.
const unsigned PARSE_NO_DEFAULTS = 0;
const size_t CANDIDATE_MAX = 255;

struct UrlDescFree {
  void operator()(LDAPURLDesc* d) const { ldap_free_urldesc(d); }
};
using UrlDescHolder = std::unique_ptr<LDAPURLDesc, UrlDescFree>;

struct MallocFree {
  void operator()(char* p) const { std::free(p); }
};
using MallocText = std::unique_ptr<char, MallocFree>;

bool startsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Where the scheme begins: past an optional "<" and an optional "URL:".
size_t schemeStart(const char* url) {
  size_t at = 0;
  if (url[at] == '<') ++at;
  if (startsWithNoCase(url + at, "URL:")) at += 4;
  return at;
}

// The scheme of the additions at the start of url ("gc", "cldap"), or null.
const char* addedScheme(const char* url, size_t* prefixLength) {
  static const char* const SCHEMES[] = {"gc", "cldap"};
  const size_t at = schemeStart(url);
  for (const char* scheme : SCHEMES) {
    const std::string prefix = std::string(scheme) + "://";
    if (startsWithNoCase(url + at, prefix.c_str())) {
      *prefixLength = at + prefix.size();
      return scheme;
    }
  }
  return nullptr;
}

char* copyText(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// A setting's value; empty when it cannot be read or is empty.
std::string setting(int selector) {
  char* value = nullptr;
  if (ldap_load_setting(selector, &value) != LDAP_SUCCESS || value == nullptr) return std::string();
  MallocText holder(value);
  return std::string(value);
}

// The host list of one lookup; empty when it gives none.
std::string lookup(const std::string& host, const char* site, int gc) {
  ldapext::HostListLookup hostList = ldapext::HOST_LIST_LOOKUP.valueOr(nullptr);
  if (hostList == nullptr) hostList = ldap_site_domain2hostlist;
  char* list = nullptr;
  if (hostList(host.c_str(), site, gc, LDAP_SRV_TCP, &list) != LDAP_SUCCESS || list == nullptr)
    return std::string();
  MallocText holder(list);
  return std::string(list);
}

std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of(", ", at);
    const std::string item = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!item.empty()) out.push_back(item);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

extern "C" {

int ldapext_url_scheme2proto(const char* scheme) {
  if (scheme == nullptr) return LDAPEXT_PROTO_NONE;
  if (std::strcmp(scheme, "ldap") == 0 || std::strcmp(scheme, "ldaps") == 0 || std::strcmp(scheme, "gc") == 0)
    return LDAPEXT_PROTO_TCP;
  if (std::strcmp(scheme, "cldap") == 0) return LDAPEXT_PROTO_UDP;
  if (std::strcmp(scheme, "ldapi") == 0) return LDAPEXT_PROTO_IPC;
  return LDAPEXT_PROTO_NONE;
}

int ldapext_url_scheme_port(const char* scheme, int port) {
  if (port != 0) return port;
  if (scheme != nullptr && std::strcmp(scheme, "ldaps") == 0) return LDAPS_PORT;
  if (scheme != nullptr && std::strcmp(scheme, "gc") == 0) return 3268;
  return LDAP_PORT;
}

int ldap_is_gc_url(const char* url) {
  if (url == nullptr) return 0;
  size_t prefix = 0;
  const char* scheme = addedScheme(url, &prefix);
  return scheme != nullptr && std::strcmp(scheme, "gc") == 0;
}

int ldapext_url_parse(const char* url, LDAPURLDesc** out) {
  if (url == nullptr || out == nullptr) return LDAP_URL_ERR_PARAM;
  *out = nullptr;
  size_t prefix = 0;
  const char* scheme = addedScheme(url, &prefix);
  // The stock parser reads the added schemes as ldap URLs.
  const std::string text = scheme == nullptr ? std::string(url)
                                             : std::string(url, schemeStart(url)) + "ldap://" + (url + prefix);
  LDAPURLDesc* parsed = nullptr;
  const int rc = ldap_url_parse_ext(text.c_str(), &parsed, PARSE_NO_DEFAULTS);
  if (rc != LDAP_URL_SUCCESS) return rc;
  UrlDescHolder holder(parsed);
  if (scheme != nullptr) {
    char* name = static_cast<char*>(ldap_memalloc(std::strlen(scheme) + 1));
    if (name == nullptr) return LDAP_URL_ERR_MEM;
    std::strcpy(name, scheme);
    ldap_memfree(parsed->lud_scheme);
    parsed->lud_scheme = name;
  }
  if (std::strcmp(parsed->lud_scheme, "ldapi") != 0)
    parsed->lud_port = ldapext_url_scheme_port(parsed->lud_scheme, parsed->lud_port);
  *out = holder.release();
  return LDAP_URL_SUCCESS;
}

int morvex_url_parse(const char* url, char** out) {
  if (out == nullptr) return LDAP_PARAM_ERROR;
  *out = nullptr;
  if (url == nullptr) return LDAP_URL_ERR_PARAM;
  const int gc = ldap_is_gc_url(url);
  const std::string server = setting(gc ? LDAP_SETTING_GLOBALCATALOG : LDAP_SETTING_DOMAINCONTROLLER);
  const std::string domain = setting(gc ? LDAP_SETTING_FOREST : LDAP_SETTING_DOMAIN);

  std::string candidate;
  if (strcasecmp(url, "ldap://") == 0 || strcasecmp(url, "gc://") == 0 || strcasecmp(url, "cldap://") == 0) {
    if (!server.empty()) {
      ldapext_log(LDAPEXT_LOG_ANY, "morvex_url_parse: Connecting to %s (GC=%d)\n", server.c_str(), gc ? 1 : 0);
      *out = copyText(std::string(url) + server);
      return *out == nullptr ? LDAP_URL_ERR_MEM : LDAP_URL_SUCCESS;
    }
    if (domain.empty()) {
      ldapext_log(LDAPEXT_LOG_ANY, "morvex_url_parse: Failed to get joined domain info, machine not joined?\n");
      return LDAP_URL_ERR_BADURL;
    }
    candidate = std::string(url) + domain;
  } else {
    candidate = std::string(url).substr(0, CANDIDATE_MAX);
  }

  LDAPURLDesc* parsed = nullptr;
  const int rc = ldapext_url_parse(candidate.c_str(), &parsed);
  if (rc != LDAP_URL_SUCCESS) return rc;
  UrlDescHolder holder(parsed);
  const std::string scheme = parsed->lud_scheme;
  const std::string host = parsed->lud_host != nullptr ? parsed->lud_host : "";

  std::string result;
  if (!domain.empty() && !server.empty() && strcasecmp(host.c_str(), domain.c_str()) == 0) {
    result = scheme + "://" + server;
  } else {
    std::string list;
    if (!host.empty()) {
      const std::string site = setting(LDAP_SETTING_SITE);
      if (!site.empty()) list = lookup(host, site.c_str(), gc);
      const std::string siteless = lookup(host, nullptr, gc);
      if (!siteless.empty()) list = list.empty() ? siteless : list + " " + siteless;
    }
    for (const std::string& entry : splitList(list)) {
      if (!result.empty()) result += ' ';
      result += scheme + "://" + entry;
    }
    if (result.empty()) {
      ldapext_log(LDAPEXT_LOG_ANY,
                  "morvex_url_parse: Failed to find target service for domain %s, assuming this is the actual "
                  "server name.\n",
                  host.c_str());
      result = url;
    }
  }
  *out = copyText(result);
  return *out == nullptr ? LDAP_URL_ERR_MEM : LDAP_URL_SUCCESS;
}

int ldapext_rewrite_referral(const char* url, char** out) {
  if (out == nullptr) return LDAP_PARAM_ERROR;
  *out = nullptr;
  LDAPURLDesc* referral = nullptr;
  int rc = ldapext_url_parse(url, &referral);
  if (rc != LDAP_URL_SUCCESS) return rc;
  UrlDescHolder referralHolder(referral);
  char* rewritten = nullptr;
  rc = morvex_url_parse(url, &rewritten);
  if (rc != LDAP_URL_SUCCESS) return rc;
  MallocText rewrittenHolder(rewritten);
  const std::vector<std::string> urls = splitList(rewritten);
  if (urls.empty()) return LDAP_URL_ERR_BADURL;
  LDAPURLDesc* first = nullptr;
  rc = ldapext_url_parse(urls[0].c_str(), &first);
  if (rc != LDAP_URL_SUCCESS) return rc;
  UrlDescHolder firstHolder(first);
  const std::string oldHost = referral->lud_host != nullptr ? referral->lud_host : "";
  const std::string newHost = first->lud_host != nullptr ? first->lud_host : "";
  ldapext_log(LDAPEXT_LOG_ANY, "ldap_chase_v3referrals: Connect to host %s (was %s)\n", newHost.c_str(),
              oldHost.c_str());
  char* host = static_cast<char*>(ldap_memalloc(newHost.size() + 1));
  if (host == nullptr) return LDAP_URL_ERR_MEM;
  std::memcpy(host, newHost.c_str(), newHost.size() + 1);
  ldap_memfree(referral->lud_host);
  referral->lud_host = host;
  char* text = ldap_url_desc2str(referral);
  if (text == nullptr) return LDAP_URL_ERR_MEM;
  *out = copyText(text);
  ldap_memfree(text);
  return *out == nullptr ? LDAP_URL_ERR_MEM : LDAP_URL_SUCCESS;
}

int ldapext_initialize(LDAP** ld, const char* uri) {
  if (ld == nullptr) return LDAP_PARAM_ERROR;
  *ld = nullptr;
  std::string configured;
  if (uri == nullptr && ldapext::configuredUri(&configured)) uri = configured.c_str();
  std::string stock;
  if (uri != nullptr) {
    char* rewritten = nullptr;
    int rc = morvex_url_parse(uri, &rewritten);
    if (rc == LDAP_URL_SUCCESS) {
      MallocText holder(rewritten);
      rc = ldapext::stockUrlList(rewritten, &stock);
    }
    if (rc != LDAP_URL_SUCCESS) return ldapext::urlErrorToResult(rc);
    // A connectionless URL first in the list makes a connectionless handle
    // to its host and port (389 by default); the rest of the list is not
    // used, as such a handle has a single peer.
    LDAPURLDesc* first = nullptr;
    rc = ldapext_url_parse(splitList(stock).front().c_str(), &first);
    if (rc != LDAP_URL_SUCCESS) return ldapext::urlErrorToResult(rc);
    UrlDescHolder firstHolder(first);
    if (ldapext_url_scheme2proto(first->lud_scheme) == LDAPEXT_PROTO_UDP) {
      const std::string host = std::string(first->lud_host) + ":" + std::to_string(first->lud_port);
      LDAP* handle = ldapext_init_connectionless(host.c_str(), LDAP_PORT);
      if (handle == nullptr) return LDAP_CONNECT_ERROR;
      *ld = handle;
      return LDAP_SUCCESS;
    }
  }
  LDAP* handle = nullptr;
  int rc = ldap_initialize(&handle, nullptr);
  if (rc != LDAP_SUCCESS) return rc;
  if (uri != nullptr) {
    rc = ldap_set_option(handle, LDAP_OPT_URI, stock.c_str());
    if (rc != LDAP_SUCCESS) {
      ldap_unbind_ext(handle, nullptr, nullptr);
      return rc;
    }
  }
  rc = ldapext_adopt_stream(handle);
  if (rc != LDAP_SUCCESS) {
    ldap_unbind_ext(handle, nullptr, nullptr);
    return rc;
  }
  *ld = handle;
  return LDAP_SUCCESS;
}

}  // extern "C"

namespace ldapext {

int stockUrlList(const std::string& list, std::string* out) {
  std::string result;
  for (const std::string& item : splitList(list)) {
    LDAPURLDesc* parsed = nullptr;
    const int rc = ldapext_url_parse(item.c_str(), &parsed);
    if (rc != LDAP_URL_SUCCESS) return rc;
    UrlDescHolder holder(parsed);
    if (parsed->lud_host == nullptr || *parsed->lud_host == '\0') return LDAP_URL_ERR_BADHOST;
    std::string text;
    if (std::strcmp(parsed->lud_scheme, "gc") == 0) {
      // The stock library reaches a global catalog as an ldap server.
      ldap_memfree(parsed->lud_scheme);
      parsed->lud_scheme = static_cast<char*>(ldap_memalloc(5));
      if (parsed->lud_scheme == nullptr) return LDAP_URL_ERR_MEM;
      std::strcpy(parsed->lud_scheme, "ldap");
      char* stock = ldap_url_desc2str(parsed);
      if (stock == nullptr) return LDAP_URL_ERR_MEM;
      text = stock;
      ldap_memfree(stock);
    } else {
      text = item;
    }
    if (!result.empty()) result += ' ';
    result += text;
  }
  if (result.empty()) return LDAP_URL_ERR_BADURL;
  *out = result;
  return LDAP_URL_SUCCESS;
}

const vorn::EnvSlot<HostListLookup> HOST_LIST_LOOKUP("ldapext.HostListLookup");

int urlErrorToResult(int code) {
  if (code == LDAP_URL_ERR_MEM) return LDAP_NO_MEMORY;
  if (code >= LDAP_URL_ERR_PARAM && code <= LDAP_URL_ERR_BADEXTS) return LDAP_PARAM_ERROR;
  return code;
}

}  // namespace ldapext
