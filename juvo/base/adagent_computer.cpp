// The host's computer object: finding it, remembering its GUID, domain SID
// and zone, and writing the agent's DC, connector and site information back
// to it.
#include <strings.h>
#include <time.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/computerobjecthelper.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/osutil.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/filetime.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/setting.h"

namespace {

// Cache flags of a lookup that may be answered from the object cache, and of
// one that must reach the directory.
const int CACHED_LOOKUP = 0x7;
const int UNTRUSTED_CACHE = 0x10F;

const int SUBTREE_SCOPE = 2;

// The schema of zones that the host joins automatically: like the null
// schema (vorn::SCHEMA_NULL) it puts no zone GUID on the computer.
const char* const SCHEMA_AUTO_NAME = "NULL_AUTO";

long long fileTime(time_t seconds) { return static_cast<long long>(vorn::unixToFileTime(seconds)); }

// A setting of the zone, saved readable by all, queued when its file cannot
// be written now and written even when the file holds the value.
void saveZoneSetting(const char* name, const std::string& value) {
  vorn::saveSetting(name, value, vorn::SETTING_PUBLIC, true, true);
}

// The joined zone's schema; null while the zone hierarchy has none.
vorn::ExtSchema* currentSchema() { return vorn::ZoneHierarchy::getInstance()->getSchema(1, nullptr); }

}  // namespace

vorn::ADObject ADAgent::findComputer(Binding* binding, bool useCache) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Finding computer object (revaRedar=%s) ...", useCache ? "true" : "false");
  Binding* through = binding != nullptr ? binding : dcBinding;
  // Only the caching binding knows the cache flags; any other binding reads
  // the directory.
  VARedarBinding* caching = cachingBindingOf(through);
  int cacheOps = useCache ? CACHED_LOOKUP : UNTRUSTED_CACHE;
  const char** attributes = vorn::ComputerObjectHelper::getAttributes();

  vorn::ADObject computer(static_cast<vorn::ADObjectImpl*>(nullptr));
  try {
    if (through == nullptr) {
      // No DC binding yet: nothing to ask.
    } else if (machineGuid != vorn::NULL_GUID) {
      const std::string dn = machineGuid.toDN();
      computer = caching != nullptr ? caching->fetch(dn, attributes, AD_ALL_OBJECTS, &cacheOps, false)
                                    : through->fetch(dn, attributes, AD_ALL_OBJECTS, false);
    } else {
      const std::string filter = "(samAccountName=" + vorn::DN::escapeLdapValue(machineAccountName()) + ")";
      const std::string base = domainToDN(joinedDomain);
      vorn::ADObjectList found =
          caching != nullptr ? caching->search(filter, base, attributes, SUBTREE_SCOPE, 0, &cacheOps, false, false)
                             : through->search(filter, base, attributes, SUBTREE_SCOPE, 0, false, false);
      if (!found.isNull() && found.size() == 1) {
        computer = *found.begin();
      } else if (!found.isNull() && found.size() > 1) {
        std::string text = "Our computer's SAM name is not unique:";
        for (vorn::ADObjectList::iterator it = found.begin(); it != found.end(); ++it)
          text += " " + it->getString(AD_DN, "");
        VORN_LOG(logger(), vorn::Logger::ERROR, "%s", text.c_str());
      }
    }
  } catch (const LDAPException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findComputer LDAP Exception: %s", e.what());
    computer = vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }

  if (computer.isNull())
    VORN_THROW(BaseException, vorn::BASE_ACCOUNT_DISABLED, "Unable to fetch our computer object from AD: %s",
               machineAccountName().c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Found our computer object %s", computer.getString(AD_DN, "").c_str());
  return computer;
}

void ADAgent::searchAndStoreGUID() {
  try {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Searching for zone GUID");
    vorn::ADObject computer = findComputer(nullptr, false);
    computer.isValid();  // "Null adobject" for an empty handle
    machineGuid = computer.guid();
    domainSid = computer.sid().domainSID();

    // Only told in the log line below: a missing setting is no failure.
    const std::string previousZoneName = vorn::loadSettingWithDefault(SETTING_ZONE_REALNAME, "");
    const std::string zoneText = computer.getString(VORN_ZONE_GUID, "");
    if (zoneText.empty()) {
      // Zones without UNIX data name no zone on the computer; without a
      // loaded schema there is nothing to hold the computer to.
      vorn::ExtSchema* schema = currentSchema();
      const std::string schemaName = schema != nullptr ? schema->getSchemaName() : std::string();
      if (schema != nullptr && schemaName != vorn::SCHEMA_NULL && schemaName != SCHEMA_AUTO_NAME)
        VORN_LOG(logger(), vorn::Logger::ERROR, "Zone guid not set in Computer attribute!");
      return;
    }

    vorn::Guid guid;
    vorn::guidFromString(zoneText, guid.data());
    const std::string hex = vorn::guidToHex(guid.data());
    int cacheOps = CACHED_LOOKUP;
    vorn::ADObject zone = find(guid, vorn::ExtSchema::zoneAttrs(), &cacheOps);
    if (zone.isNull()) {
      // The old zone stays in use until its successor can be read.
      if (hex != zoneGuid)
        VORN_LOG(logger(), vorn::Logger::WARN,
                 "Unable to switch zone from \"%s\" to \"%s\", continue to use old zone GUID.", zoneGuid.c_str(),
                 hex.c_str());
      VORN_THROW(vorn::NotFoundException, -1, "Unable to get zone object using guid %s.", hex.c_str());
    }

    const std::string zoneName = zone.getString(AD_DN, "");
    VORN_LOG(logger(), vorn::Logger::DEBUG, "using AD zone name: %s, previous zone name: %s", zoneName.c_str(),
             previousZoneName.c_str());
    saveZoneSetting(SETTING_ZONE_REALNAME, zoneName);

    const std::string schema = vorn::ZoneHierarchy::appendZoneVersion(zone.getString(VORN_ZONE_SCHEMA, ""), zone);
    const std::string previousSchema = vorn::loadSettingWithDefault(SETTING_SCHEMA, "");
    if (hex == zoneGuid && previousSchema == schema) return;

    VORN_LOG(logger(), vorn::Logger::INFO, "Changing zone from \"%s\"(schema=%s) to \"%s\"(schema=%s)",
             zoneGuid.c_str(), previousSchema.c_str(), hex.c_str(), schema.c_str());
    zoneGuid = hex;
    // Everything cached was resolved for the old zone.
    ScheduleBGAllCacheFlush();
    saveZoneSetting(SETTING_ZONE_GUID, hex);
    saveZoneSetting(SETTING_SCHEMA, schema);
    vorn::ZoneHierarchy* hierarchy = vorn::ZoneHierarchy::getInstance();
    hierarchy->clear();
    vorn::ExtSchema* zoneSchema = hierarchy->getSchema(1, nullptr);
    if (zoneSchema != nullptr) zoneSchema->setZoneGuid(hex, true);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to get our computer or zone GUID: %s", e.what());
  } catch (const std::out_of_range& e) {
    // A zone whose displayName is too short to carry a version: the zone
    // stays as it was, as for any other unreadable zone.
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Unable to get our computer or zone GUID: %s", e.what());
  }
}

bool ADAgent::updateInfo2ComputerObject(const std::string* currentDC, const std::string* connector,
                                        const std::string* preferredSite, const std::string* subnetSite) {
  // Only the machine account may write its own object.
  if (!machineIdentity) return true;
  if (!started || dcBinding == nullptr || !dcBinding->isConnectedMode()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "kelvard disconnected, will not update info to computer object.");
    return false;
  }

  try {
    vorn::ADObject computer = findComputer(nullptr, false);
    bool changed = false;
    const time_t now = vorn::Env::current().now();
    const std::string dn = computer.getString(AD_DN, "");

    if (currentDC != nullptr) {
      const long elapsed = static_cast<long>(now - createdTime);
      const std::string upTime = GetComputerUpTime();
      const long long dcTime = fileTime(now);
      computer[VORN_CURRENT_DC] = *currentDC;
      computer[VORN_KELVARD_PROCESS_ELAPSE_TIME] = elapsed;
      if (!upTime.empty()) computer[VORN_COMPUTER_UP_TIME] = upTime;
      computer[VORN_DC_UPDATE_TIME] = dcTime;
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "Update current DC infomation(CurrentDC:%s, KelvardProcessElapseTime:%ld, ComputerUpTime:%s, "
               "DCUpdateTime: %lld) to computer object(dn=%s)",
               currentDC->c_str(), elapsed, upTime.c_str(), dcTime, dn.c_str());
      changed = true;
    }

    if (connector != nullptr) {
      const long long connectorTime = fileTime(now);
      computer[VORN_CURRENT_CONNECTOR] = *connector;
      computer[VORN_CONNECTOR_UPDATE_TIME] = connectorTime;
      VORN_LOG(logger(), vorn::Logger::DEBUG,
               "Update current connector infomation(CurrentConnector:%s, ConnectorUpdateTime: %lld) to computer "
               "object(dn=%s)",
               connector->c_str(), connectorTime, dn.c_str());
      changed = true;
    }

    if (preferredSite != nullptr && subnetSite != nullptr) {
      const std::string storedPreferred = computer.getString(VORN_PREFERRED_SITE, "");
      const std::string storedSubnet = computer.getString(VORN_SUBNET_SITE, "");
      // Site names are not case sensitive: a mere case change is no news.
      if (::strcasecmp(storedPreferred.c_str(), preferredSite->c_str()) != 0 ||
          ::strcasecmp(storedSubnet.c_str(), subnetSite->c_str()) != 0) {
        computer[VORN_PREFERRED_SITE] = *preferredSite;
        computer[VORN_SUBNET_SITE] = *subnetSite;
        VORN_LOG(logger(), vorn::Logger::DEBUG,
                 "Update site infomation(PreferredSite:%s, SubnetSite:%s) to computer object(dn=%s)",
                 preferredSite->c_str(), subnetSite->c_str(), dn.c_str());
        changed = true;
      }
    }

    if (changed) {
      vorn::ADObject target = vorn::ComputerObjectHelper::packVORNData4Target(computer);
      // The packed object is a new one: with the computer's GUID the write
      // expires the cached copy, so the next lookup reads what was written
      // (a stale copy would compare the sites with old values and pack only
      // what it holds, dropping the pairs written since).
      target.setGuid(computer.guid());
      dcBinding->update(target, -1);
    }
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to update information to computer object:%s", e.what());
  }
  return true;
}
