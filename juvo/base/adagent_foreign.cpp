// The foreign objects of one-way trusts: principals of a domain that does
// not trust the joined one, which the agent cannot read and so builds
// itself, marked fake, and keeps in its object cache like real ones. Every
// line is logged on "base.adagent.user".
#include <uuid/uuid.h>

#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace {

// Where the agent files every principal it builds for a one-way trust,
// below the DN of a domain.
const char* const FOREIGN_CONTAINER = "CN=Foreign User,CN=One Way Trust";
// The cache bits: store the built object; skip the helper's prepare step.
const int STORE_BIT = 0x2;
const int SKIP_PREPARE_BIT = 0x200;

const vorn::LoggerPtr& userLogger() {
  static const vorn::LoggerPtr handle = vorn::GetLogger("base.adagent.user");
  return handle;
}

vorn::ADObject none() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

bool hasBit(const int* cacheOps, int bit) { return cacheOps != nullptr && (*cacheOps & bit) != 0; }

// The cached object's sIDHistory holds sid (compared as binary SIDs).
bool inSidHistory(vorn::ADObject& object, const vorn::SID& sid) {
  if (!object.attributeExists(AD_SID_HISTORY, true)) return false;
  for (const std::string& value : object[AD_SID_HISTORY]) {
    if (vorn::SID(value) == sid) return true;
  }
  return false;
}

}  // namespace

vorn::Guid ADAgent::foreignObjectGuid(const vorn::SID& sid) const {
  const std::string name = sid.toString();
  vorn::Guid guid;
  ::uuid_generate_sha1(guid.data(), foreignNamespace.data(), name.data(), name.size());
  return guid;
}

vorn::ADObject ADAgent::makeForeignObject(const vorn::SID& sid, int* cacheOps) {
  const vorn::Guid guid = foreignObjectGuid(sid);
  vorn::ADObject cached = none();
  try {
    if (dcCache != nullptr) cached = dcCache->fetch(guid);
    if (!cached.isNull() && !vorn::ADObjectHelper::getInstance()->expired(cached, cacheOps)) return cached;
  } catch (const VORNException&) {
    // An unreadable cached copy is no usable one: build the object anew.
    cached = none();
  }

  if (dcBinding != nullptr && !dcBinding->isConnectedMode()) return none();

  const std::string text = sid.toString();
  if (!vorn::Props()->getBool(vorn::PN::TRUST_SEARCH_ENABLED, true)) {
    VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Trust search disabled. No foreign object will be built for %s",
             text.c_str());
    return none();
  }

  const std::string hex = vorn::guidToHex(guid.data());
  const std::string extendedDN = "<GUID=" + hex + ">;" + sid.toDN() + ";CN=" + hex + "," + FOREIGN_CONTAINER + "," +
                                 vorn::DN::domainToDN(joinedDomain);
  VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Creating foreign user object dn %s", extendedDN.c_str());
  vorn::ADObject object(extendedDN);
  object[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  object[VORN_LDAP_FILTER] = text;
  object[AD_SERVER] = VORN_FOREIGN_SERVER;
  object[VORN_IS_FAKEOBJECT] = "TRUE";
  object[VORN_ATTRIBUTE_HASH] = std::to_string(
      vorn::ADObjectHelper::attributeListId(vorn::ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY)));

  if (!hasBit(cacheOps, SKIP_PREPARE_BIT)) vorn::ADObjectHelper::getInstance()->prepare(object, cached, cacheOps);

  if (!object.getString(AD_USERNAME, "").empty()) {
    if (dcCache != nullptr) dcCache->store(object);
    return object;
  }
  const std::string unixName = object.getString(VORN_USERNAME, "");
  if (!unixName.empty())
    VORN_LOG(userLogger(), vorn::Logger::WARN,
             "Disgarding foreign zone user %s (%s). Missing upn keyword in extension object.", unixName.c_str(),
             extendedDN.c_str());
  else
    VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Foreign user %s not found in zone.", extendedDN.c_str());
  return none();
}

vorn::ADObject ADAgent::getForeignObject(const vorn::SID& sid, const char** /*attributes*/, int* cacheOps) {
  VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Domain doesn't trust us. Fetching a foreign object %s",
           sid.toString().c_str());
  try {
    vorn::ADObjectHelper* helper = vorn::ADObjectHelper::getInstance();
    const vorn::Guid guid = helper->indexOfSid(sid);
    if (guid != vorn::NULL_GUID && dcCache != nullptr) {
      vorn::ADObject cached = dcCache->fetch(guid);
      if (!cached.isNull()) {
        if (cached.isFake()) {
          if (!helper->expired(cached, cacheOps)) return cached;
        } else if (inSidHistory(cached, sid)) {
          VORN_LOG(userLogger(), vorn::Logger::DEBUG,
                   "Sid %s found in sidHistory of a real object. Returning the real object", sid.toString().c_str());
          return cached;
        } else {
          VORN_LOG(userLogger(), vorn::Logger::WARN, "Expected foreign object but found real object: %s. Removing it.",
                   cached.dn().c_str());
          dcCache->flush(cached);
        }
      }
    }
  } catch (const VORNException&) {
    // No usable cached object: the foreign object is built again.
  }
  return makeForeignObject(sid, cacheOps);
}

void ADAgent::removeForeignObject(const vorn::SID& sid) {
  if (dcCache == nullptr) return;
  try {
    vorn::ADObject cached = dcCache->fetch(foreignObjectGuid(sid));
    if (cached.isNull() || !cached.isFake()) return;
    VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Foreign user object removed: %s", cached.dn().c_str());
    dcCache->flush(cached);
  } catch (const VORNException& e) {
    VORN_LOG(userLogger(), vorn::Logger::WARN, "Possible cache corruption: %s", e.what());
  }
}

vorn::ADObject ADAgent::getForeignUser(const std::string& name, const std::string& domain, int* cacheOps) {
  VORN_LOG(userLogger(), vorn::Logger::DEBUG, "Create a oneway trust user");
  // An agent that never made its binding (not started) knows no trust.
  if (dcBinding == nullptr) return none();
  vorn::Guid guid;
  vorn::ADObject user =
      dcBinding->negativeObject(std::string(FOREIGN_CONTAINER) + "," + vorn::DN::domainToDN(domain), guid,
                                AD_USER_CATEGORY);
  user.erase(VORN_NONEXIST);
  user[AD_USER_PRINCIPAL_NAME] = name + "@" + vorn::toLower(domain);
  user[VORN_OBJECT_CATEGORY] = AD_USER_CATEGORY;
  user[AD_USERNAME] = name;
  user[VORN_USER_PRINCIPAL_NAME] = getKerberosName("", user);
  user[VORN_IS_FAKEOBJECT] = "TRUE";
  if (hasBit(cacheOps, STORE_BIT) && dcCache != nullptr) dcCache->store(user);
  return user;
}
