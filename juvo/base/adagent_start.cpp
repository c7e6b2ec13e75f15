// The agent's start-up: the first phase, which learns domain, site and zone
// and connects the two main bindings and survives an unreachable domain
// controller; the second phase, which completes the start once a DC
// answers; and the short-lived agent of a command-line tool built from the
// binding the tool already holds.
#include <errno.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adhelpers.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/find_kdc.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/ntlm/include/NtlmDomainMap.h"
#include "juvo/util/include/cmdexec.h"
#include "juvo/util/include/dbstoreBDB.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"
#include "krb5-ext/include/context_ext.h"

namespace {

// The product and version of the start-up line (the build defines
// JUVO_VERSION).
const char* const PRODUCT_VERSION = "Morvex " JUVO_VERSION;

// The zone text that old joins stored for "no zone", and what it becomes.
const char* const OLD_NULL_ZONE = "NULL";
const char* const NULL_ZONE_GUID = "0123456789abcdef0123456789abcdef";

// The zone level of the joined zone.
const int JOINED_ZONE_LEVEL = 1;

// The logger of the command-line tools' common code.
const char* const CLI_LOGGER = "cli.common";

// A setting saved readable by all, queued when its file cannot be written
// now, and written even when the file holds the value already.
void saveAgentSetting(const std::string& name, const std::string& value) {
  vorn::saveSetting(name, value, vorn::SETTING_PUBLIC, true, true);
}

// The server of binding, or "" without one.
std::string serverOf(VARedarBinding* binding) { return binding != nullptr ? binding->getServer() : std::string(); }

// The object cache of the command-line agent: made once, disabled and
// empty, and kept for the life of the process (the agent does not own its
// caches, and bindings may use it until exit).
VornCache* cliObjectCache() {
  static VornCache* cache = nullptr;
  if (cache == nullptr) {
    std::unique_ptr<vorn::DBStore> store(new vorn::DBStore());
    cache = new VornCache(store.get(), "", nullptr, true);
    store.release();  // the cache owns it now
  }
  return cache;
}

}  // namespace

void ADAgent::start() {
  VORN_LOG(m_logger, vorn::Logger::INFO, "===Agent Starting===");
  VORN_LOG(m_logger, vorn::Logger::INFO, "Version: %s", PRODUCT_VERSION);
  // An agent made without getADAgent reads global catalogs too.
  registerGCLocator();

  // The KDC locator finds its callback in the context; machine TGTs come
  // from the keytab.
  {
    vorn::Lock lock(krbContext->mutex);
    krb5_set_context_user_data(krbContext->context, reinterpret_cast<void*>(krb5_dc_locator_callback));
    krb5_set_gic_callback(krbContext->context, gic_with_keytab_callback, nullptr, nullptr, nullptr);
  }

  try {
    joinedDomain = vorn::toUpper(vorn::loadSetting(SETTING_DOMAIN_NAME));
  } catch (const VORNException&) {
    VORN_LOG(m_logger, vorn::Logger::FATAL, "Missing domain information in /var/morvex");
    std::exit(1);
  }

  if (NetworkState::getDCFromVoru(joinedDomain, ServiceType::LDAP, false, false).empty()) {
    VORN_LOG_SYSERR(m_logger, vorn::Logger::WARN, errno,
                    "Missing domain controller information in /var/morvex or the domain controller is blocked");
  }

  try {
    site = vorn::loadSetting(SETTING_MACHINE_SITE);
  } catch (const VORNException&) {
    VORN_LOG_SYSERR(m_logger, vorn::Logger::WARN, errno, "Missing site information in /var/morvex.");
  }

  try {
    std::string zone = vorn::loadSetting(SETTING_ZONE_GUID);
    if (zone.find('-') != std::string::npos) {
      std::string plain;
      for (char c : zone)
        if (c != '-') plain += c;
      zone = plain;
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "Old voru.zone, converted to %s", zone.c_str());
      saveAgentSetting(SETTING_ZONE_GUID, zone);
    } else if (zone == OLD_NULL_ZONE) {
      zone = NULL_ZONE_GUID;
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "Old voru.zone, convert 'NULL' to %s", zone.c_str());
      saveAgentSetting(SETTING_ZONE_GUID, zone);
    }
    zoneGuid = zone;
    // The empty zone chain has no schema to tell.
    vorn::ExtSchema* schema = vorn::ZoneHierarchy::getInstance()->getSchema(JOINED_ZONE_LEVEL, nullptr);
    if (schema != nullptr) schema->setZoneGuid(zoneGuid, true);
  } catch (const std::exception&) {
    VORN_LOG(m_logger, vorn::Logger::ERROR, "Can't load zone info, using no zone");
    zoneGuid.clear();
  }

  VORN_LOG(m_logger, vorn::Logger::DEBUG, "Connecting to domain %s, site %s, zone name %s ", joinedDomain.c_str(),
           site.c_str(), zoneGuid.empty() ? "No Zone" : zoneGuid.c_str());

  if (joinedDomain.empty()) VORN_THROW(BaseException, vorn::BASE_NOT_JOINED, "not joined");

  {
    vorn::Lock lock(krbContext->mutex);
    krb5_set_default_realm(krbContext->context, joinedDomain.c_str());
  }
  VORN_LOG(m_logger, vorn::Logger::DEBUG, "Re-establishing join to %s", joinedDomain.c_str());

  starting = true;
  try {
    configureFips();
    dcBinding = getBinding(joinedDomain);
    gcBinding = getBinding("$");
    const boost::shared_ptr<Shredder> noData;
    dcBinding->setGicCallback(gic_with_keytab_callback, noData, nullptr, nullptr);
    gcBinding->setGicCallback(gic_with_keytab_callback, noData, nullptr, nullptr);
    getInitCreds(false, true, false);
    findSite();
    dcBinding->connect("", "");

    if (vorn::Props()->getBool(vorn::PN::GC_LOCATOR_SHORTCUT, false)) {
      // A DC that is also a global catalog serves both bindings.
      std::string server;
      try {
        server = dcBinding->getServer();
        vorn::DCInfoPtr record = NetworkState::getDCInfo(server, true);
        if (record && (record->dsFlags & DS_GC_FLAG) != 0) {
          gcBinding->setServer(server);
          VORN_LOG(m_logger, vorn::Logger::DEBUG, "try shortcut gc %s", server.c_str());
          gcBinding->connect("", "");
          VORN_LOG(m_logger, vorn::Logger::DEBUG, "use shortcut gc %s", server.c_str());
        }
      } catch (const std::exception& e) {
        VORN_LOG(m_logger, vorn::Logger::DEBUG, "failed to bind to shortcut gc %s: %s", server.c_str(), e.what());
      }
    }

    NetworkState::reportSuccess(dcBinding->getServer());
    starting = false;
    postStart();

    const std::string gcServer = gcBinding->getServer();
    if (gcBinding->isConnected()) {
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "save gc %s", gcServer.c_str());
      saveAgentSetting(SETTING_GLOBAL_CATALOG, gcServer);
    } else {
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "not save gc %s", gcServer.c_str());
    }

    const std::string subnetSite = NetworkState::getSubnetSite(joinedDomain);
    if (!subnetSite.empty() && !site.empty()) updateInfo2ComputerObject(nullptr, nullptr, &site, &subnetSite);
  } catch (const VORNException& e) {
    VORN_LOG(m_logger, vorn::Logger::INFO, "start: Problem connecting to DC %s (%s), will retry later",
             serverOf(dcBinding).c_str(), e.what());
    // Both bindings wait in disconnected mode; the first one to connect
    // again completes the start through postStart.
    try {
      if (dcBinding != nullptr) dcBinding->unexpectedDisconnect(e.what());
      if (gcBinding != nullptr) gcBinding->unexpectedDisconnect(e.what());
    } catch (const VORNException& inner) {
      VORN_LOG(m_logger, vorn::Logger::ERROR, "Internal error: failed to initialize DC, GC bindings (reason:%s)",
               inner.what());
    }
    starting = false;
    VORN_LOG(m_logger, vorn::Logger::DEBUG, "===Agent: Partially started===");
  } catch (...) {
    // Any other failure passes, but never leaves the agent starting for
    // good (postStart would refuse to run).
    starting = false;
    throw;
  }

  try {
    saveAgentSetting(SETTING_FOREST_NAME, forestName);
  } catch (const vorn::IOException& e) {
    VORN_LOG(m_logger, vorn::Logger::INFO, "Failed to save forest setting: %s", e.what());
  }
}

void ADAgent::postStart() {
  if (starting || started || postStarting) return;
  // Nothing to complete before start has made the bindings.
  if (dcBinding == nullptr || gcBinding == nullptr) return;

  postStarting = true;
  try {
    getInitCreds(false, true, false);
    findSite();

    // A binding that is not connected starts afresh on its next use.
    if (!dcBinding->isConnected()) dcBinding->disconnect();
    if (!gcBinding->isConnected()) gcBinding->disconnect();

    // The root DSE straight from the directory: it is no object to cache.
    vorn::ADObject root = dcBinding->ADHealingBinding::fetch("", nullptr, AD_ALL_OBJECTS, false);
    if (root.isNull()) VORN_THROW(BaseException, vorn::BASE_NETWORK_ERROR, "Can't get root object from DC");
    forestName = dnToDomain(root.getString(AD_ROOT_NAMING_CTX, ""));
    configurationNC = root.getString("configurationNamingContext", "");
    VORN_LOG(m_logger, vorn::Logger::DEBUG, "Forest root is %s", forestName.c_str());

    if (machineIdentity) {
      searchAndStoreGUID();
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "Found machine account: %s", machineGuid.toDN().c_str());
    }

    bool noAltUpn;
    {
      vorn::Lock guard(altUpnMutex);
      noAltUpn = altUpnMap.empty();
    }
    if (noAltUpn) loadAltUPNFromFile();
    updateLocalAltUPNAndVoru();

    postStarting = false;
    started = true;
    VORN_LOG(m_logger, vorn::Logger::INFO, "===Agent start-up complete===");
  } catch (...) {
    // A later call tries again.
    postStarting = false;
    throw;
  }

  try {
    vorn::ZoneHierarchy::getInstance()->loadZoneHierarchy();
  } catch (const VORNException& e) {
    VORN_LOG(m_logger, vorn::Logger::ERROR, "Failure to load zone hierarchy during postStart: %s", e.what());
  }

  try {
    if (ntlmDomainMap != nullptr) ntlmDomainMap->loadDomainsFile();
  } catch (const VORNException& e) {
    VORN_LOG(m_logger, vorn::Logger::WARN,
             "Unable to initialize NTLM domain mapping table from configuration file. Please run relvin to reload "
             "the file after fixing the problem.Detail: %s",
             e.what());
  }

  if (machineIdentity) {
    try {
      vorn::ADObject computer = findComputer(nullptr, true);
      saveAgentSetting(SETTING_HOSTSID, computer.sid().toString());
    } catch (const VORNException& e) {
      VORN_LOG(m_logger, vorn::Logger::DEBUG, "Unable to populate computer sid file: %s", e.what());
    }
    DynamicDnsUpdate();
  }
}

void ADAgent::startForCLI(VornCache* cache, const std::string& ccache) {
  dcCache = cache;
  gcCache = cache;
  setMachineCCache(ccache);
  machineIdentity = false;
  start();
  updateDomainInfoMap();
}

void CreateCLIAgent(ADBind& binding, const std::string& zoneName, const std::string& zoneGuid,
                    const std::string& schemaName, const std::string& ccacheName) {
  // A setting of the tool lives in the property "voru." + its name.
  static const std::string prefix = "voru.";
  vorn::Properties* props = vorn::Props();

  // Read before the settings files are switched off.
  const std::string preW2kHost = vorn::loadSettingWithDefault(SETTING_PREW2K_HOST_NAME, "");
  props->setProperty(vorn::PN::DISABLE_VORU_FILES, "true");
  if (!preW2kHost.empty())
    props->setProperty(prefix + SETTING_PREW2K_HOST_NAME, preW2kHost);
  else
    props->setProperty(vorn::PN::KRB5_SEND_NETBIOS_NAME, "false");

  const std::string domain = vorn::toLower(binding.getDomain());
  props->setProperty(prefix + SETTING_MACHINE_SITE, binding.getSite());
  props->setProperty(prefix + SETTING_DOMAIN_NAME, domain);
  props->setProperty(prefix + SETTING_ZONE_GUID, zoneGuid);
  props->setProperty(prefix + SETTING_ZONE_REALNAME, zoneName);
  props->setProperty(prefix + "dc." + domain, vorn::toLower(binding.getServer()));
  props->setProperty(prefix + SETTING_SCHEMA, schemaName);

  // An SFU zone names its NIS domain in the zone object, read through the
  // tool's binding by a schema of the zone made for this alone.
  if (schemaName == vorn::SCHEMA_SFU_V3_0) {
    std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create(schemaName, zoneName, JOINED_ZONE_LEVEL));
    schema->setZoneGuid(zoneGuid, true);
    props->setProperty(prefix + SETTING_NIS_DOMAIN, schema->getNisDomain(&binding));
  }

  props->setProperty(vorn::PN::VORND_CACHE_DISABLE, "true");
  vorn::gNoCacheMode.reset();
  props->setProperty(vorn::PN::QZ_ENABLED, "true");

  try {
    VornCache* cache = cliObjectCache();
    ADAgent* agent = getADAgent(true, false);
    agent->startForCLI(cache, ccacheName);
  } catch (const VORNException& e) {
    VORN_LOG(vorn::GetLogger(CLI_LOGGER), vorn::Logger::WARN, "Agent creation failed: %s", e.what());
    throw;
  }
}
