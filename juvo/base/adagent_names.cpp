// The name forms of a user-supplied account name, the agent's name parsing
// and its NTLM and UPN block lists, and the names of the current users.
#include <strings.h>

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/canonicalspn.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

// Service classes a service principal may name besides "host" unless the
// configuration lists others.
const char* const DEFAULT_SERVICE_CLASSES = "ftp cifs";
// The principal form a user asks the KDC under unless configured.
const char* const DEFAULT_PRINCIPAL_FORM = "sam";
const char* const UPN_PRINCIPAL_FORM = "upn";

const char* const GUID_PREFIX = "<GUID=";
const char* const SID_PREFIX = "<SID=";
// "<GUID=" + 32 hexadecimal digits + ">".
const std::string::size_type GUID_NAME_LENGTH = 39;

// The entries of a configured value list; an absent key gives none.
vorn::ValueList configuredList(const std::string& key, const std::string& defaultText = "") {
  vorn::ValueListPtr list = vorn::Props()->getValueList(key, defaultText);
  return list ? *list : vorn::ValueList();
}

// The name (lower case) is refused by the configured lists: the block list
// wins, and a non-empty allow list refuses every name it does not hold.
// Logs the refusal behind what.
bool refusedByLists(const std::string& name, const std::string& blockKey, const std::string& allowKey,
                    const char* what) {
  const vorn::ValueList blocked = configuredList(blockKey);
  if (!blocked.empty() && vorn::isStringInList(blocked, name, false)) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "%s: %s (in black list)", what, name.c_str());
    return true;
  }
  const vorn::ValueList allowed = configuredList(allowKey);
  if (!allowed.empty() && !vorn::isStringInList(allowed, name, false)) {
    VORN_LOG(ADAgent::logger(), vorn::Logger::DEBUG, "%s: %s (not in white list)", what, name.c_str());
    return true;
  }
  return false;
}

}  // namespace

namespace vorn {

ADNames::ADNames(ADAgent* owner, const std::string& text) : agent(owner), name(text) {
  // Without an agent nothing is known about domains or suffixes, so no
  // reading of the name can be offered.
  if (agent == nullptr) return;
  // Each parser answers whether the name is settled; the NTLM parser always
  // follows the canonical one, which never settles it.
  if (parseDN()) return;
  if (parseSPN()) return;
  if (parseCanonical()) return;
  if (parseNTLM()) return;
  if (parseUPN()) return;
  parseSAM();
}

ADNames::~ADNames() {}

ADNames::const_iterator ADNames::find(ADNameType type) const {
  for (const_iterator it = forms.begin(); it != forms.end(); ++it)
    if ((*it)->type == type) return it;
  return forms.end();
}

bool ADNames::getBlockedReason(std::string& reason) const {
  if (blockedReason.empty()) return false;
  reason = blockedReason;
  return true;
}

std::string ADNames::toString() const {
  std::string text = "ADNames: " + name;
  if (forms.empty()) return text + " Unknown!\n";
  text += "\n";
  for (const ADNameFormPtr& form : forms) {
    text += "name: " + form->name + " type=" + typeName(form->type) + " domain=" + form->domain;
    if (!form->blockedReason.empty()) text += " (blocked)";
    text += "\n";
  }
  return text;
}

std::string ADNames::typeName(int type) {
  switch (type) {
    case UNKNOWN_NAME:
      return "Unknown";
    case NTLM_NAME:
      return "NTLM";
    case UPN_NAME:
      return "UPN";
    case ALTUPN_NAME:
      return "ALTUPN";
    case SAMDOM_NAME:
      return "SAMDOM";
    case MIT_NAME:
      return "MIT";
    case SPN_NAME:
      return "SPN";
    case CANONICAL_NAME:
      return "CANONICAL";
    case FQDN_NAME:
      return "FQDN";
    case GUID_NAME:
      return "GUID";
    case SID_NAME:
      return "SID";
    case SAM_NAME:
      return "SAM";
    case SHORT_SPN_NAME:
      return "SHORT_SPN";
    default:
      return "<Not Implemented>";
  }
}

void ADNames::addName(ADNameType type, const std::string& formName, const std::string& domain) {
  ADNameFormPtr form = boost::make_shared<ADNameForm>();
  form->type = type;
  form->name = formName;
  form->domain = domain;
  // A refusal met while working out this form marks the form itself; it is
  // no longer pending for the caller.
  form->blockedReason = blockedReason;
  blockedReason.clear();
  forms.push_back(form);
}

std::string ADNames::joinedDomain() const { return agent->getJoinedDomain(); }

bool ADNames::isKnownDomain(const std::string& domain) {
  if (domain.empty()) return false;
  try {
    return agent->isKnownDomain(domain, true);
  } catch (const VORNException& e) {
    recordBlocked(e);
  }
  return false;
}

void ADNames::recordBlocked(const std::exception& error) {
  const VORNException* failure = dynamic_cast<const VORNException*>(&error);
  if (failure == nullptr) return;
  if (failure->classID() != classIdOf("BaseException") || failure->rc() != BASE_NAME_BLOCKED) return;
  blockedReason = failure->what();
  resolved = true;
}

bool ADNames::isServiceAllowed(const std::string& serviceClass) const {
  if (::strcasecmp(serviceClass.c_str(), "host") == 0) return true;
  return isStringInList(configuredList(PN::KRB5_SPNS, DEFAULT_SERVICE_CLASSES), serviceClass, false);
}

bool ADNames::parseDN() {
  blockedReason.clear();
  try {
    if (DN::hasDomainComponent(name)) {
      const std::string domain = DN::DNToDomain(name);
      addName(FQDN_NAME, name, domain);
      if (isKnownDomain(domain)) resolved = true;
    } else if (name.size() == GUID_NAME_LENGTH && startsWith(name, GUID_PREFIX)) {
      addName(GUID_NAME, name, std::string());
      resolved = true;
    } else if (startsWith(name, SID_PREFIX, true, false)) {
      addName(SID_NAME, name, std::string());
      resolved = true;
    }
  } catch (const VORNException& e) {
    recordBlocked(e);
  }
  return resolved;
}

bool ADNames::parseSPN() {
  blockedReason.clear();
  try {
    CanonicalSpn spn(name);
    if (!spn.valid) return resolved;
    bool known = false;
    std::string formName = name;
    std::string domain;
    if (!spn.realm.empty()) {
      known = isKnownDomain(spn.realm);
      // The form is searched without its "@realm" ending.
      const std::string::size_type ending = spn.realm.size() + 1;
      if (ending <= name.size()) formName = name.substr(0, name.size() - ending);
      domain = spn.realm;
    } else if (spn.domain.empty()) {
      addName(SHORT_SPN_NAME, name, joinedDomain());
      return resolved;
    } else {
      known = isKnownDomain(spn.domain);
      domain = spn.domain;
    }
    addName(SPN_NAME, formName, domain);
    if (known && isServiceAllowed(spn.service)) resolved = true;
  } catch (const VORNException&) {
    // A refusal of the realm or host domain was recorded where it was met;
    // anything else leaves the name to the later parsers.
  }
  return resolved;
}

bool ADNames::parseCanonical() {
  blockedReason.clear();
  const std::string::size_type slash = name.find('/');
  if (slash != std::string::npos) {
    const std::string domain = name.substr(0, slash);
    if (isKnownDomain(domain)) addName(CANONICAL_NAME, name, domain);
  }
  // domain/path/name may equally be an NTLM name with "/" as its separator.
  return false;
}

bool ADNames::parseNTLM() {
  blockedReason.clear();
  try {
    std::string user, prefix, domain;
    if (agent->splitNtlmName(name, user, prefix, domain, true)) {
      addName(NTLM_NAME, user, domain);
      resolved = true;
    }
  } catch (const VORNException& e) {
    recordBlocked(e);
  }
  return resolved;
}

bool ADNames::parseUPN() {
  blockedReason.clear();
  try {
    std::string user, suffix;
    if (!agent->splitUserPrincipal(name, user, suffix, true)) return resolved;
    std::vector<std::string> forests;
    if (agent->isMITRealm(suffix)) {
      addName(MIT_NAME, name, joinedDomain());
    } else if (agent->resolveUPNSuffix(suffix, &forests, true) != 0) {
      // The agent's own forest is searched first, the others in a fixed order.
      std::sort(forests.begin(), forests.end());
      const std::string own = toLower(agent->getForestName());
      std::vector<std::string>::iterator at = std::find(forests.begin(), forests.end(), own);
      if (at != forests.end() && at != forests.begin()) std::rotate(forests.begin(), at, at + 1);
      for (const std::string& forest : forests) addName(ALTUPN_NAME, name, forest);
    } else if (toLower(Props()->getProperty(PN::KRB5_PRINCIPAL, DEFAULT_PRINCIPAL_FORM)) == UPN_PRINCIPAL_FORM) {
      addName(UPN_NAME, name, suffix);
      addName(SAMDOM_NAME, user, suffix);
    } else {
      addName(SAMDOM_NAME, user, suffix);
      addName(UPN_NAME, name, suffix);
    }
    resolved = true;
  } catch (const VORNException& e) {
    recordBlocked(e);
  }
  return resolved;
}

bool ADNames::parseSAM() {
  blockedReason.clear();
  addName(SAM_NAME, name, joinedDomain());
  return false;
}

}  // namespace vorn

bool ADAgent::isUpnBlocked(const std::string& suffix) {
  return refusedByLists(vorn::toLower(suffix), vorn::PN::UPN_BLOCK, vorn::PN::UPN_ALLOW, "Upn blocked");
}

bool ADAgent::isNtlmBlocked(const std::string& domain) {
  const std::string s = vorn::toLower(domain);
  // The joined domain is always reachable by its NTLM name, whatever the
  // lists say, so that the host's own users can always log in.
  vorn::NtlmDomainMap* map = getNtlmDomainMap();
  const std::string own = map != nullptr ? vorn::toLower(map->getNtlmName(joinedDomain)) : std::string();
  if (s == own) return false;
  return refusedByLists(s, vorn::PN::NTLM_BLOCK, vorn::PN::NTLM_ALLOW, "Ntlm domain blocked");
}

bool ADAgent::inNtlmAuthList(const std::string& domain) {
  // Callers pass the upper-case domain of a DN, so only the entry is folded.
  for (const std::string& entry : configuredList(vorn::PN::PAM_NTLM_AUTH_DOMAINS)) {
    if (vorn::toUpper(entry) == domain) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Found domain in Ntlm Auth List: %s", entry.c_str());
      return true;
    }
  }
  return false;
}

bool ADAgent::splitUserPrincipal(const std::string& upn, std::string& name, std::string& domain,
                                 bool checkBlocked) {
  // A user name may itself hold "@" (user@host@suffix), so the candidates
  // are tried from the last "@" leftwards.
  std::string::size_type at = upn.rfind('@');
  while (at != std::string::npos && at != 0) {
    const std::string candidate = upn.substr(at + 1);
    if (checkBlocked && isUpnBlocked(candidate))
      VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "Upn suffix is blocked: %s", candidate.c_str());
    if (isKnownUPNSuffix(candidate) != 0 || isKnownDomain(candidate, checkBlocked)) {
      domain = candidate;
      name = upn.substr(0, at);
      return true;
    }
    at = upn.rfind('@', at - 1);
  }
  name = upn;
  return false;
}

bool ADAgent::splitNtlmName(const std::string& name, std::string& user, std::string& prefix, std::string& domain,
                            bool checkBlocked) {
  const std::string separators = vorn::ExtSchema::getNameSeparators();
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type at = name.find_first_of(separators, start);
    if (at == std::string::npos || at == 0) break;
    // The prefix always runs from the start of the name, so that a domain
    // name may hold a separator character itself.
    prefix = name.substr(0, at);
    parseDomain(prefix, &domain, checkBlocked);
    if (!prefix.empty() && !domain.empty()) {
      user = name.substr(at + 1);
      return true;
    }
    start = at + 1;
  }
  user = name;
  return false;
}

void ADAgent::parseName(std::string& name, std::string& domain) {
  const std::string given = name;
  if (vorn::DN::hasDomainComponent(given)) {
    domain = vorn::DN::DNToDomain(given);
  } else if (!splitUserPrincipal(given, name, domain, false)) {
    std::string prefix;
    splitNtlmName(given, name, prefix, domain, false);
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, "parseName: original=%s name=%s domain=%s", given.c_str(), name.c_str(),
           domain.c_str());
}

bool ADAgent::crackName(const std::string& name, std::string& user, std::string& domain) {
  user = name;
  parseName(user, domain);
  bool ownDomain = false;
  if (!domain.empty()) {
    // An alternate UPN suffix names no domain of its own.
    ownDomain = isUnknownUPNSuffix(domain);
  } else {
    domain = joinedDomain;
  }
  VORN_LOG(logger(), vorn::Logger::TRACE, "ADAgent::crackName: name=%s cn=%s domain=%s specified=%s", name.c_str(),
           user.c_str(), domain.c_str(), ownDomain ? "yes" : "no");
  return ownDomain;
}

std::set<std::string> getCurrentUserNames(ADAgent* /*agent*/) {
  std::set<std::string> names;
  int flags = 0x13;
  for (int uid : CurrentUsers()) {
    std::string name = GetUserNameByUid(uid, &flags);
    if (!name.empty()) names.insert(name);
  }
  return names;
}
