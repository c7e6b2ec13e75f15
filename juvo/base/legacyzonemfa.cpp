// The classic zone's MFA lists: which users require MFA, which may always
// log in, and the background lookups that keep the required groups cached.
#include "juvo/base/include/legacyzonemfa.h"

#include <strings.h>

#include <boost/make_shared.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

namespace {

const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger("base.legacyzone.mfa");
  return kept->get();
}

// The refresh period when the configured one is 0 or -1.
const int64_t DEFAULT_INTERVAL = 1800;

// The cache operations of the group lookups: read, store and negative.
const int GROUP_LOOKUP_OPS = 7;

void refuseInHierarchicalZone() {
  if (ZoneHierarchy::getInstance()->isHierarchical())
    VORN_THROW(SystemException, 0, "Next gen zone should not call into this function.");
}

std::string first(ADObject& object, const std::string& name) { return object.getString(name, std::string()); }

bool hasEntry(const ValueList& list, const std::string& entry) {
  for (const std::string& value : list)
    if (value == entry) return true;
  return false;
}

// A group lookup that found something usable: not empty, not negative.
bool isUsable(ADObject& group) { return !group.isNull() && !group.isNegative(); }

// A required group by directory name when the name carries a domain ("/" or
// "@"), else by sAMAccountName.
ADObject lookupGroup(const std::string& name) {
  int ops = GROUP_LOOKUP_OPS;
  if (name.find_first_of("/@") != std::string::npos) return GroupObjectHelper::findGroupByADName(name, &ops);
  return GroupObjectHelper::findGroupBySamAccountName(name, &ops);
}

// Whether one name form names user (the comparisons of IsObjectInList).
class FormMatcher {
 public:
  explicit FormMatcher(ADObject& user) : m_user(user) {}

  bool matches(const ADNameForm& form) {
    switch (form.type) {
      case NTLM_NAME:
      case SAMDOM_NAME:
        return strcasecmp(form.domain.c_str(), userDomain().c_str()) == 0 &&
               strcasecmp(form.name.c_str(), first(m_user, AD_USERNAME).c_str()) == 0;
      case UPN_NAME: {
        const std::string upn = first(m_user, AD_USER_PRINCIPAL_NAME);
        VORN_LOG(logger(), Logger::DEBUG, "isObjectInList (UPN): name=%s, objUPN=%s", form.name.c_str(),
                 upn.c_str());
        return toUpper(form.name) == toUpper(upn);
      }
      case CANONICAL_NAME: {
        const std::string canonical = DN::unescapeCanonical(DN::canonicalFromDN(m_user.dn()));
        VORN_LOG(logger(), Logger::DEBUG, "isObjectInList (CANONICAL): name=%s, canonicalFromDN=%s",
                 form.name.c_str(), canonical.c_str());
        return toUpper(form.name) == toUpper(canonical);
      }
      case FQDN_NAME:
      case GUID_NAME:
      case SID_NAME:
        return matchesDirectoryForm(form.name);
      case SAM_NAME: {
        const std::string sam = first(m_user, AD_USERNAME);
        VORN_LOG(logger(), Logger::DEBUG, "isObjectInList(SAM): domain=%s, name=%s, objname=%s",
                 userDomain().c_str(), form.name.c_str(), sam.c_str());
        return strcasecmp(form.name.c_str(), sam.c_str()) == 0;
      }
      default:
        return false;
    }
  }

 private:
  // The user's DNS domain, worked out on first use (a malformed DN throws
  // only when a form needs the domain).
  const std::string& userDomain() {
    if (!m_domainKnown) {
      m_domain = DN::DNToDomain(m_user.dn());
      m_domainKnown = true;
    }
    return m_domain;
  }

  // The prefixes are recognised as the name classifier recognises them.
  bool matchesDirectoryForm(const std::string& text) {
    if (startsWith(text, "<SID=", true, false)) {
      // An unreadable SID text gives the empty SID, which names nobody.
      const SID sid(trim(text));
      return !sid.isEmpty() && sid == m_user.sid();
    }
    if (startsWith(text, "<GUID=", true, false)) {
      unsigned char bytes[Guid::SIZE];
      try {
        guidFromExtendedDN(trim(text), bytes);
      } catch (const BadDataException&) {
        return false;  // names no object
      }
      return Guid(bytes) == m_user.guid();
    }
    return toUpper(text) == toUpper(m_user.dn());
  }

  ADObject& m_user;
  bool m_domainKnown = false;
  std::string m_domain;
};

}  // namespace

MfaUpdate::MfaUpdate(time_t dueTime) : m_key("MfaUpdate"), m_time(dueTime) {}

MfaUpdate::~MfaUpdate() {}

void MfaUpdate::run() { RefreshMfaGroups(); }

bool IsObjectInList(ADObject& user, const std::list<std::string>& names) {
  FormMatcher matcher(user);
  bool found = false;
  for (const std::string& entry : names) {
    ADNames forms(getADAgent(false, false), entry);
    std::string reason;
    if (forms.getBlockedReason(reason)) {
      VORN_LOG(logger(), Logger::DEBUG, "Name '%s' is from NTLM domain being blocked, skipping.\n", entry.c_str());
      continue;
    }
    if (found) continue;
    for (const ADNameFormPtr& form : forms) {
      // A form the block lists refused names nobody, whatever its text.
      if (!form->blockedReason.empty()) continue;
      if (matcher.matches(*form)) {
        found = true;
        break;
      }
    }
  }
  VORN_LOG(logger(), Logger::DEBUG, "isObjectInList: %s returns %s", user.dn().c_str(), boolToString(found).c_str());
  return found;
}

bool IsMfaRequiredUser(ADObject& user, int* cacheOps) {
  refuseInHierarchicalZone();
  Properties* props = Props();
  const ValueListPtr users = props->getValueList(PN::LEGACYZONE_MFA_REQUIRED_USERS);
  const ValueListPtr groups = props->getValueList(PN::LEGACYZONE_MFA_REQUIRED_GROUPS);
  const std::string unixName = first(user, VORN_UNIXNAME);
  VORN_LOG(logger(), Logger::TRACE, "Check if user %s is in MFA required users/groups list", unixName.c_str());

  if (hasEntry(*users, "*") || IsObjectInList(user, *users)) {
    VORN_LOG(logger(), Logger::DEBUG, "User %s is in MFA required user list", unixName.c_str());
    return true;
  }
  if (groups->empty()) return false;

  UserObjectHelper::fetchGroups(user, cacheOps);
  if (!user.attributeExists(VORN_GROUPS, true)) {
    VORN_LOG(logger(), Logger::DEBUG, "User %s has no group.", unixName.c_str());
    return false;
  }
  std::list<std::string> sids;
  for (const std::string& name : *groups) {
    ADObject group = lookupGroup(name);
    if (!isUsable(group)) {
      // A group that cannot be checked counts as one the user is in.
      VORN_LOG(logger(), Logger::DEBUG, "group '%s' not found, user %s requires MFA", name.c_str(),
               unixName.c_str());
      return true;
    }
    if (group.attributeExists(VORN_SID, true)) sids.push_back(group.getString(VORN_SID, std::string()));
  }
  const ADAttribute& memberships = user[VORN_GROUPS];
  for (const std::string& sid : sids) {
    if (memberships.contains(sid)) {
      VORN_LOG(logger(), Logger::DEBUG, "User %s belong to MFA group sid %s", unixName.c_str(), sid.c_str());
      return true;
    }
  }
  return false;
}

bool IsMfaRescueUser(ADObject& user) {
  refuseInHierarchicalZone();
  const ValueListPtr users = Props()->getValueList(PN::LEGACYZONE_MFA_RESCUE_USERS);
  const std::string unixName = first(user, VORN_UNIXNAME);
  VORN_LOG(logger(), Logger::TRACE, "Check if user %s is in MFA rescue users list", unixName.c_str());
  if (hasEntry(*users, "*") || IsObjectInList(user, *users)) {
    VORN_LOG(logger(), Logger::DEBUG, "User %s is in MFA rescue user list", unixName.c_str());
    return true;
  }
  return false;
}

void FetchMfaRequiredGroups() {
  const ValueListPtr groups = Props()->getValueList(PN::LEGACYZONE_MFA_REQUIRED_GROUPS);
  for (const std::string& name : *groups) {
    try {
      ADObject group = lookupGroup(name);
      if (!isUsable(group)) {
        VORN_LOG(logger(), Logger::DEBUG, "group '%s' not found", name.c_str());
      } else {
        VORN_LOG(logger(), Logger::DEBUG, "MFA required group '%s' refreshed", name.c_str());
      }
    } catch (const VORNException& e) {
      VORN_LOG(logger(), Logger::DEBUG, "Cannot find group '%s': %s", name.c_str(), e.what());
    }
  }
}

void RefreshMfaGroups() {
  if (ZoneHierarchy::getInstance()->isHierarchical()) {
    VORN_LOG(logger(), Logger::DEBUG, "No need to fetch MFA groups for next gen zone.");
    return;
  }
  int64_t interval = Props()->getTime(PN::LEGACYZONE_MFA_BACKGROUND_FETCH_INTERVAL, 'm', 30);
  if (interval == 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Background fetching MFA groups is disabled.");
    interval = DEFAULT_INTERVAL;
  } else {
    if (interval < 0) interval = DEFAULT_INTERVAL;
    FetchMfaRequiredGroups();
  }
  TimeQueue* queue = RunQueue::getTimeQueue(SECOND_RUN_QUEUE, false);
  if (queue == nullptr) return;
  try {
    queue->post(boost::make_shared<MfaUpdate>(queueNow() + static_cast<time_t>(interval)));
    VORN_LOG(logger(), Logger::DEBUG, "Next MFA required groups update in %d seconds.", static_cast<int>(interval));
  } catch (const std::exception& e) {
    VORN_LOG(logger(), Logger::DEBUG, "Cannot schedule next MFA required groups update: %s", e.what());
  }
}

}  // namespace vorn
