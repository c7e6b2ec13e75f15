// The users spared by the credential-cache cleaners: the administrator's
// exclusion list and the infinite-renewal batch lists of users and groups.
#include <strings.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const int CACHE_FLAGS = 7;
const int WINDOWS_GROUPS = 1;

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5cache");
  return l;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

// One form of a users-list entry names this user (sAMAccountName sam,
// userPrincipalName upn, DNS domain domain in upper case).
bool formMatches(const vorn::ADNameForm& form, const std::string& sam, const std::string& upn,
                 const std::string& domain) {
  switch (form.type) {
    case vorn::SAMDOM_NAME:
      return sameIgnoringCase(form.domain, domain) && sameIgnoringCase(form.name, sam);
    case vorn::SAM_NAME:
      return sameIgnoringCase(form.name, sam);
    case vorn::UPN_NAME:
      return sameIgnoringCase(form.domain, domain) &&
             (sameIgnoringCase(form.name, upn) || sameIgnoringCase(form.name, sam + "@" + domain));
    default:
      return false;
  }
}

// What the users list says of a name.
enum UsersListAnswer {
  USER_LISTED,
  USER_NOT_LISTED,
  USER_UNKNOWN  // no such UNIX user: no list can name it
};

UsersListAnswer inUsersList(ADAgent* agent, const std::string& name, const vorn::ValueList& users) {
  int cacheOps = CACHE_FLAGS;
  vorn::ADObject user = vorn::UserObjectHelper::getInstance()->findUserByName(name, &cacheOps, false, true);
  if (user.isNull() || user.attributeExists(VORN_NONEXIST)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "No such unix user '%s'", name.c_str());
    return USER_UNKNOWN;
  }
  const std::string dn = user.getString(AD_DN, "");
  const std::string domain = dn.empty() ? std::string() : vorn::DN::DNToDomain(dn);
  const std::string unixName = user.getString(VORN_UNIXNAME, "");
  const std::string sam = user.getString(AD_USERNAME, "");
  const std::string upn = user.getString(AD_USER_PRINCIPAL_NAME, "");
  for (const std::string& entry : users) {
    bool match = sameIgnoringCase(unixName, entry);
    if (!match) {
      vorn::ADNames forms(agent, entry);
      std::string reason;
      if (forms.getBlockedReason(reason)) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Name '%s' is from NTLM domain being blocked, skipping.\n",
                 entry.c_str());
        continue;
      }
      for (const vorn::ADNameFormPtr& form : forms.forms)
        if (formMatches(*form, sam, upn, domain)) {
          match = true;
          break;
        }
    }
    if (match) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in krb5 cache infinite renewal batch users list",
               name.c_str());
      return USER_LISTED;
    }
  }
  return USER_NOT_LISTED;
}

}  // namespace

bool IsInExclusionList(const std::string& name) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(vorn::PN::KRB5CC_CLEAN_EXCLUSION);
  if (!list || list->empty() || !vorn::isStringInList(*list, name, false)) return false;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is in krb5 cache clean exclusion list", name.c_str());
  return true;
}

bool IsInInfiniteRenewalList(const std::string& name) {
  vorn::ValueListPtr users = vorn::Props()->getValueList(vorn::PN::KRB5_CACHE_INFINITE_RENEWAL_BATCH_USERS);
  vorn::ValueListPtr groups = vorn::Props()->getValueList(vorn::PN::KRTB_CACHE_INFINITE_RENEWAL_BATCH_GROUPS);
  ADAgent* agent = getADAgent(false, true);
  if (users && !users->empty()) {
    UsersListAnswer answer = inUsersList(agent, name, *users);
    if (answer == USER_LISTED) return true;
    if (answer == USER_UNKNOWN) return false;  // the groups are not asked either
  }
  if (!groups) return false;
  for (const std::string& entry : *groups) {
    vorn::ADNames forms(agent, entry);
    vorn::ADNames::const_iterator samdom = forms.find(vorn::SAMDOM_NAME);
    if (samdom == forms.end()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "Failed to find the group (%s) sAMAccountName@domain format name, skip it", entry.c_str());
      continue;
    }
    if (entry != (*samdom)->name + "@" + (*samdom)->domain) {
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "The krb5 cache infinite renewal batch group (%s) name format is not sAMAccountName@domain, skip it",
               entry.c_str());
      continue;
    }
    if (isUserInGroups(name, std::list<std::string>{entry}, WINDOWS_GROUPS, CACHE_FLAGS)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "User %s is member of krb5 cache infinite renewal batch group %s",
               name.c_str(), entry.c_str());
      return true;
    }
  }
  return false;
}
