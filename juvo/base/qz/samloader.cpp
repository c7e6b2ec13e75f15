// The role-data loader's steps: the access layer (attribute lists, stores,
// scopes, cache flags, the classic store switch), computer roles, role
// definitions and rights, and the expansion of groups and local accounts.
#include "juvo/base/include/samloader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include <sqlite3.h>
#include <uuid/uuid.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/appdata.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/pagedsearchdata.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/localfiles.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace sam {

namespace {

// The logger object is built on the first call and never deleted, so code that still logs while
// other statics are being destroyed finds it alive.
const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("sam.loader");
  return kept->get();
}

const int PAGE_SIZE = 500;
const int SCOPE_ONELEVEL = 1;
const char* const ALL_OBJECTS = "(objectclass=*)";
const char* const GROUP_FILE = "/etc/group";
const char* const PASSWD_FILE = "/etc/passwd";

// The change-time attributes a store's application carries.
const char* const ASG_TIME = "_asgTime";
const char* const ROLE_TIME = "_roleTime";
const char* const RIGHT_TIME = "_rightTime";

// An absent attribute reads as an empty string here, whereas converting operator[] directly, as
// loadRight does for the cn, throws.
std::string attributeText(vorn::ADObject& object, const char* name) { return object.getString(name, ""); }

std::string localTime(time_t t) { return vorn::timeToString(&t); }

// A statement's insert and the row id SQLite gave it.
int64_t insertRow(QZCache& cache, Sqlite::Statement& statement) {
  // SQLite keeps the last row id per connection, so it has to be read straight after the execute,
  // before another insert runs on the same handle.
  statement.execute();
  return sqlite3_last_insert_rowid(cache.handle());
}

// A file's modification time, 0 when it cannot be examined.
int64_t fileTime(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// The SQL names the stamp's row itself and must leave exactly one parameter for the value, since
// parameter 1 is the one bound here.
void writeStamp(QZCache& cache, const char* sql, int64_t stamp) {
  boost::shared_ptr<Sqlite::Statement> statement = cache.prepare(sql);
  statement->bind(1, stamp);
  statement->execute();
}

// A lookup can return an object that is not null and yet carries the VORN_NONEXIST mark, so both
// tests are needed. The null test comes first because the second one reads the object.
bool usable(vorn::ADObject& object) { return !object.isNull() && !object.attributeExists(VORN_NONEXIST); }

ADAgent& agentOrThrow() {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) VORN_THROW(vorn::BadDataException, 0, "unable to find agent");
  return *agent;
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, ::strlen(prefix), prefix) == 0; }

}  // namespace

// Bumped once for each command right that loadRight gets as far as tagging, and placed in the low
// bits of that tag. It is one counter for the whole process and is not reset between stores, so
// rights of different zones get different numbers.
int32_t g_commandSeq = 0;

// Key under which the marker's GUID is kept. initMarkerObject and computerRolesRequireUpdate must
// both use it, or a marker stored by one run is not found by the next.
const std::string SamLoader::m_croleGrpMarkerIdx = "SamLoaderGroupForComputerRoles";

// Classic is only the starting value. openStoresInTree sets the real mode, and the right and role
// steps read it to choose parsers and names, so the stores have to be opened before those steps
// run.
SamLoader::SamLoader() : m_zoneMode(ZONE_CLASSIC) {}
SamLoader::~SamLoader() {}

// The attribute lists end in nullptr and are static, so the returned pointer stays valid after the
// call. This list must keep both wbemPath and msDS-AzApplicationData: setStoreTimes takes the
// change times from the first in classic mode and from the second in hierarchical mode.
const char** SamLoader::getAdminManagerAttributes() {
  static const char* list[] = {"objectCategory", "objectClass", "uSNChanged", "wbemPath", "msDS-AzApplicationData",
                               "cn", nullptr};
  return list;
}
const char** SamLoader::getApplicationAttributes() {
  static const char* list[] = {"objectCategory", "objectClass", "uSNChanged", "msDS-AzApplicationData", "cn",
                               nullptr};
  return list;
}
// The back link msDS-OperationsForAzTaskBL is requested because loadRight needs it to find the
// environment whose name prefixes an "rs-" command.
const char** SamLoader::getOperationAttributes() {
  static const char* list[] = {"objectCategory", "objectClass",        "uSNChanged",
                               "msDS-AzApplicationData", "cn",          "description",
                               "msDS-AzOperationID",     "msDS-OperationsForAzTaskBL", nullptr};
  return list;
}
const char** SamLoader::getScopeAttributes() {
  static const char* list[] = {"objectCategory", "objectClass", "uSNChanged", "msDS-AzApplicationData", "cn",
                               "msDS-AzScopeName", "displayName", nullptr};
  return list;
}
const char** SamLoader::getRoleAttributes() {
  static const char* list[] = {"objectCategory", "objectClass",         "uSNChanged",
                               "msDS-AzApplicationData", "displayName", "cn",
                               "msDS-TasksForAzRole",    "msDS-MembersForAzRole", nullptr};
  return list;
}
// The operations of a task, AZ_TASK_OPS, are read separately by loadRoles through
// getAttributeValues, after it has seen that the task is a role definition.
const char** SamLoader::getTaskAttributes() {
  static const char* list[] = {"objectCategory", "objectClass",          "uSNChanged",
                               "msDS-AzApplicationData", "cn",            "description",
                               "msDS-TasksForAzTask",    "msDS-AzTaskIsRoleDefinition", nullptr};
  return list;
}

// The match is exact and case-sensitive. Any other class name gives nullptr, which a caller has to
// test before walking the list.
const char** SamLoader::getAttributesForClass(const std::string& className) {
  if (className == "msDS-AzOperation") return getOperationAttributes();
  if (className == "msDS-AzTask") return getTaskAttributes();
  if (className == "msDS-AzRole") return getRoleAttributes();
  if (className == "msDS-AzScope") return getScopeAttributes();
  if (className == "msDS-AzApplication") return getApplicationAttributes();
  if (className == "msDS-AzAdminManager") return getAdminManagerAttributes();
  return nullptr;
}

// ---- access layer ---------------------------------------------------------

VARedarBinding* SamLoader::bindingForDomain(const std::string& domain) {
  ADAgent* agent = getADAgent(false, true);
  if (agent == nullptr) VORN_THROW(vorn::BadDataException, 0, "unable to find agent");
  return agent->getBinding(domain);
}

// A null object means there is no parent, either because the schema knows none or because no
// schema was found. openStoresInTree relies on that null to end its climb.
vorn::ADObject SamLoader::getParentZone(vorn::ADObject& zone) {
  ADAgent* agent = getADAgent(false, true);
  VARedarBinding* binding = agent != nullptr ? agent->getBinding(vorn::DN::DNToDomain(zone.dn())) : nullptr;
  vorn::ExtSchema* schema = vorn::ZoneHierarchy::getInstance()->getSchema(1, binding);
  int flags = CACHE_LOOKUP;
  if (schema == nullptr) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  return schema->getParentZoneObject(binding, zone, &flags);
}

// Puts the three change times, converted to Unix seconds, on the application object, where
// DecideCacheops and openStoresInTree read them. A hierarchical store keeps three separate times
// in its application data. A classic store has one number after the first colon of wbemPath, so
// "x:123" yields 123 for all three before conversion, and a path without a colon yields 0.
void SamLoader::setStoreTimes(vorn::ADObject& store, vorn::ADObject& application, int mode) {
  StoreTimes times;
  if (mode == ZONE_HIERARCHICAL) {
    parseStoreTimes(attributeText(store, "msDS-AzApplicationData"), times);
  } else {
    const std::string path = attributeText(store, "wbemPath");
    const std::string::size_type colon = path.find(':');
    int64_t t = 0;
    if (colon != std::string::npos) t = ::strtoll(path.c_str() + colon + 1, nullptr, 10);
    times.asgtime = times.roletime = times.righttime = t;
  }
  application[ASG_TIME] = static_cast<int>(fileTimeToUnix(times.asgtime));
  application[ROLE_TIME] = static_cast<int>(fileTimeToUnix(times.roletime));
  application[RIGHT_TIME] = static_cast<int>(fileTimeToUnix(times.righttime));
}

// Works in two steps: it fetches the Authorization child of the zone, then searches one level
// below it for the SystemAuthorization application. Either one missing throws NotFoundException.
// The application is what gets returned, with the change times of the store above it already
// attached; of several matches the first is used.
vorn::ADObject SamLoader::OpenStore(const std::string& zoneDN, int cacheFlags, int mode) {
  VARedarBinding* binding = bindingForDomain(vorn::DN::DNToDomain(zoneDN));
  const std::string storeDN = makeChildDN(zoneDN, "Authorization", "cn");
  int flags = cacheFlags;
  vorn::ADObject store = binding->fetch(storeDN, getAdminManagerAttributes(), ALL_OBJECTS, &flags);
  if (store.isNull()) VORN_THROW(vorn::NotFoundException, 0, "Auth store not found");
  // The fetch above was given the address of flags, so the caller's value is put back before the
  // search uses it.
  flags = cacheFlags;
  vorn::ADObjectList found = binding->search("(msDS-AzApplicationName=SystemAuthorization)", storeDN,
                                             getApplicationAttributes(), SCOPE_ONELEVEL, 0, &flags, false, false);
  if (found.isNull() || found.empty()) VORN_THROW(vorn::NotFoundException, 0, "store not found for zone %s", zoneDN.c_str());
  if (found.size() > 1) VORN_LOG(logger(), vorn::Logger::DEBUG, "multiple stores found");
  vorn::ADObject application = *found.begin();
  setStoreTimes(store, application, mode);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "store %s asgTime %s roleTime %s rightTime %s", storeDN.c_str(),
           localTime(application.getInt(ASG_TIME, 0)).c_str(), localTime(application.getInt(ROLE_TIME, 0)).c_str(),
           localTime(application.getInt(RIGHT_TIME, 0)).c_str());
  return application;
}

// Fills stores with the joined zone first and then, in hierarchical mode, its ancestors from
// nearest to farthest. It opens each one and returns true when at least one store has changed
// since cacheTime. The loop does not stop at the first change, because the later steps need the
// application object of every store.
bool SamLoader::openStoresInTree(StoreList& stores, time_t cacheTime) {
  vorn::ZoneHierarchy* zones = vorn::ZoneHierarchy::getInstance();
  ADAgent* agent = getADAgent(false, true);
  vorn::ExtSchema* schema = zones->getSchema(1, nullptr);
  if (schema == nullptr) VORN_THROW(vorn::NotFoundException, 0, "Auth store not found");
  int flags = CACHE_LOOKUP;
  VARedarBinding* binding = nullptr;
  if (agent != nullptr) binding = agent->getBinding(vorn::DN::DNToDomain(schema->zoneDN()));
  vorn::ADObject zone = schema->getZoneObject(binding, &flags);
  if (zone.isNull()) VORN_THROW(vorn::NotFoundException, 0, "Auth store not found");
  const bool hierarchical = zones->isHierarchical();
  if (hierarchical) {
    for (vorn::ADObject parent = getParentZone(zone); !parent.isNull(); parent = getParentZone(parent)) {
      StoreInfo info;
      info.zoneDN = parent.dn();
      // The empty scope name stands for the application itself, which is how OpenScope treats it,
      // so each store contributes its zone-wide scope.
      info.scopes.insert(std::make_pair(std::string(), std::string()));
      info.zoneName = attributeText(parent, "name");
      stores.push_back(info);
    }
    m_zoneMode = ZONE_HIERARCHICAL;
  } else {
    m_zoneMode = ZONE_CLASSIC;
  }
  // The joined zone is the one that also gets a scope for this machine, taken from the "host"
  // setting in hierarchical mode and "hostsid" in classic mode. It is pushed to the front after
  // the parents were appended, which gives the nearest-first order.
  StoreInfo joined;
  joined.zoneDN = zone.dn();
  joined.scopes.insert(std::make_pair(std::string(), std::string()));
  joined.scopes.insert(std::make_pair(vorn::loadSettingWithDefault(hierarchical ? "host" : "hostsid", ""), std::string()));
  joined.zoneName = attributeText(zone, "name");
  stores.push_front(joined);

  bool changed = false;
  for (StoreInfo& store : stores) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "->using store %s\n", store.zoneDN.c_str());
    // A refresh is requested whatever cacheTime says, since these change times decide whether the
    // rest of the cached data may be used. m_zoneMode must be set by now because it selects where
    // the times are read from.
    store.application = OpenStore(store.zoneDN, CACHE_REFRESH, m_zoneMode);
    int a = store.application.getInt(ASG_TIME, 0);
    // Clamping one operand at 0 keeps the maximum below from going negative. With times 100, 300
    // and 200 and a cacheTime of 250, the test is 250 < 300 and the store counts as changed.
    if (a < 1) a = 0;
    const int r = store.application.getInt(ROLE_TIME, 0);
    const int g = store.application.getInt(RIGHT_TIME, 0);
    if (cacheTime < std::max(a, std::max(r, g))) changed = true;
  }
  return changed;
}

// An empty name returns the application unchanged. Otherwise the name is escaped before it goes
// into the filter, since a parenthesis or asterisk in it would change the filter's meaning. No
// match throws, and several matches are logged with their DNs before the first is taken.
vorn::ADObject SamLoader::OpenScope(vorn::ADObject& application, const std::string& scopeName) {
  if (scopeName.empty()) return application;
  VARedarBinding* binding = bindingForDomain(vorn::DN::DNToDomain(application.dn()));
  int flags = CACHE_LOOKUP;
  vorn::ADObjectList found =
      binding->search("(&(objectClass=msDS-AzScope)(msDS-AzScopeName=" + vorn::DN::escapeLdapValue(scopeName) + "))",
                      application.dn(), getScopeAttributes(), SCOPE_ONELEVEL, 0, &flags, false, false);
  if (found.isNull() || found.empty()) VORN_THROW(vorn::NotFoundException, 0, "Scope %s not found", scopeName.c_str());
  if (found.size() > 1) {
    std::string dns;
    for (vorn::ADObject& scope : found) dns += scope.dn() + ", ";
    VORN_LOG(logger(), vorn::Logger::WARN, "%i Scope %s were found, chose the first one: %s",
             static_cast<int>(found.size()), scopeName.c_str(), dns.c_str());
  }
  return *found.begin();
}

// Chooses between a directory refresh and reading the cache alone, for one store and one kind of
// data. The comparison is strict: with a cacheTime of 1000, a time of 1000 still reads from the
// cache and 1001 refreshes. A time missing from the object counts as 0, and force refreshes
// regardless of the times.
int SamLoader::DecideCacheops(vorn::ADObject& object, const std::vector<std::string>& timeAttributes,
                              time_t cacheTime, bool force) {
  bool newer = false;
  for (const std::string& name : timeAttributes) {
    if (cacheTime < object.getInt(name, 0)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Attribute %s contains newer timestamp.", name.c_str());
      newer = true;
      break;
    }
  }
  std::string names;
  for (const std::string& name : timeAttributes) names += (names.empty() ? "" : ", ") + name;
  if (force || newer) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Refreshing %s", names.c_str());
    return CACHE_REFRESH;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "reading from cache %s", names.c_str());
  return CACHE_ONLY;
}

// The first byte tells where the flag lies. For bytes 3, a, b, 1 the length is 3; reading it
// leaves the position at 1, skipping 2 moves it to 3, and the byte there is 1, so the result is
// true.
bool SamLoader::storeDataEnabled(const std::string& data) {
  AppDataBuffer bytes(data);
  bytes.need(1);
  const size_t length = bytes.read8();
  // The flag is the byte at offset length (a length of 0 names the length
  // byte itself); the header's other bytes are passed over.
  if (length == 0) return false;
  bytes.skip(length - 1);
  return bytes.read8() != 0;
}

// Answers false for an unset zone name and for a failure thrown as a std::exception, including the
// NotFoundException of OpenStore if it derives from it. Callers therefore cannot tell a disabled
// store from one that could not be read, except through the debug log.
bool SamLoader::zoneStoreEnabled() {
  try {
    const std::string zoneDN = vorn::loadSettingWithDefault("zonename", "");
    if (zoneDN.empty()) return false;
    vorn::ADObject application = OpenStore(zoneDN, CACHE_LOOKUP, ZONE_CLASSIC);
    return storeDataEnabled(attributeText(application, "msDS-AzApplicationData"));
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "zone store not enabled: %s", e.what());
    return false;
  }
}

// ---- role definitions and rights ----------------------------------------------

namespace {

// The objects one level below the store application's child container
// "cn=" + prefix + the application's cn, read page by page; each is handed
// to treat until the directory has no more, the agent's shutdown ending the
// walk with an exception.
template <typename Treat>
void walkContainer(vorn::ADObject& application, const std::string& prefix, const char** attributes, int flags,
                   Treat treat) {
  ADAgent* agent = getADAgent(false, true);
  VARedarBinding* binding = SamLoader::bindingForDomain(vorn::DN::DNToDomain(application.dn()));
  // For an application whose cn is "App" and the prefix "AzOpObjectContainer-", the child walked
  // is "cn=AzOpObjectContainer-App".
  vorn::ADObject container = makeChildObject(application, prefix + attributeText(application, "cn"), "cn");
  unsigned ops = static_cast<unsigned>(flags);
  vorn::LdapPagedSearchData2 pages(PAGE_SIZE, binding, ALL_OBJECTS, container.dn(), attributes, SCOPE_ONELEVEL, 0,
                                   &ops);
  for (;;) {
    // Tested before each object and not once per page, so a shutdown does not have to wait for a
    // large container to be read to its end.
    if (agent != nullptr && agent->isShuttingDown()) VORN_THROW(vorn::SystemException, 0, "shutting down");
    vorn::ADObject object = pages.nextObject();
    if (object.isNull()) break;
    treat(binding, object);
  }
}

// In a hierarchy the rights and roles of several zones land in the same tables, so the zone name
// is added to tell equal names apart: "pc-ls" in zone "east" becomes "pc-ls/east". Classic mode
// has a single store and keeps the plain cn.
std::string zoneSuffixed(const std::string& cn, int mode, const std::string& zoneName) {
  return mode == SamLoader::ZONE_HIERARCHICAL ? cn + "/" + zoneName : cn;
}

}  // namespace

// loadRight starts binding at parameter 2 in both statements. Parameter 1 stays unbound, which
// SQLite treats as NULL, and the id of the new row is read back by insertRow.
SamLoader::RightStatements SamLoader::prepareRights() {
  RightStatements statements;
  statements.pam = m_cache->prepare("insert into pam values(?, ?, ?, ?, ?, ?);");
  statements.command = m_cache->prepare(
      "insert into command values(?, ?, ?, ?, ?, ? ,?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  return statements;
}

SamLoader::RoleStatements SamLoader::prepareRoles() {
  RoleStatements statements;
  statements.role = m_cache->prepare("insert into role values(?, ?, ?, ?, ?, ?, ?, ?, ?);");
  statements.rolePam = m_cache->prepare("insert into role_pam values(?, ?);");
  statements.roleCmd = m_cache->prepare("insert into role_cmd values(?, ?);");
  return statements;
}

// Has to run before loadRoles for the same stores: loadRight records each stored right in
// m_rights, and addRoleRights silently passes over an operation it does not find there. The store
// must already be open, as its application object supplies both the container to walk and the
// change time to compare.
void SamLoader::loadRights(StoreInfo& store, time_t cacheTime, bool reloadFromAD) {
  RightStatements statements = prepareRights();
  const int flags = DecideCacheops(store.application, {RIGHT_TIME}, cacheTime, reloadFromAD);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Loading Rights");
  walkContainer(store.application, "AzOpObjectContainer-", getOperationAttributes(), flags,
                [&](VARedarBinding*, vorn::ADObject& operation) { loadRight(operation, store.zoneName, statements); });
}

// Stores one operation as a pam or command row and remembers its row id under the operation's DN.
// The top byte of the operation id picks the kind: 0x02000005 shifted right by 24 gives 2, a pam
// right, while 1, 4 and 5 are commands. Any other value is ignored without a log line.
void SamLoader::loadRight(vorn::ADObject& operation, const std::string& zoneName, RightStatements& statements) {
  const int id = operation.getInt("msDS-AzOperationID", 0);
  // An operation without a cn makes the attribute reader throw: that ends
  // the step.
  const std::string rawCn = operation["cn"];
  const std::string cn = zoneSuffixed(rawCn, m_zoneMode, zoneName);
  const std::string description = attributeText(operation, "description");
  const std::string data = attributeText(operation, "msDS-AzApplicationData");
  const int type = id >> 24;
  if (type != 2 && type != 1 && type != 4 && type != 5) return;
  try {
    const std::string dn = operation.dn();
    if (type == 2) {
      std::string application;
      if (m_zoneMode == ZONE_CLASSIC)
        parseClassicPamRightData(data, application);
      else
        parsePamRightData(data, application);
      Sqlite::Statement& pam = *statements.pam;
      pam.bind(2, cn);
      pam.bind(3, description);
      pam.bind(4, application);
      pam.bind(5, id);
      pam.bind(6, dn);
      RightRef ref;
      ref.kind = 'p';
      ref.id = insertRow(*m_cache, pam);
      // Recorded only after the insert succeeded, so role links made from m_rights refer to rows
      // that exist.
      m_rights[dn] = ref;
      return;
    }
    CommandRightData right;
    if (m_zoneMode == ZONE_CLASSIC) {
      parseClassicCommandRightData(data, right);
      // Classic data has fewer fields than the hierarchical form. The remaining ones are filled in
      // here, with the run-as value used twice and the last three emptied, so that the one insert
      // below serves both modes.
      right.flags += 0x08000000;
      right.qzshRunAs = right.runAs;
      right.serole.clear();
      right.setype.clear();
      right.digest.clear();
    } else {
      parseCommandRightData(data, right);
    }
    std::string name;
    bool restricted = false;
    if (startsWith(cn, "pc-")) {
      name = cn.substr(3);
    } else if (startsWith(cn, "rs-")) {
      std::string prefix;
      // An "rs-" cn contains the name of its environment, which only the back link reveals. If the
      // single linking task is "rs-web", the prefix becomes "rs-web-" and the cn "rs-web-ls" gives
      // the command name "ls". With no link or more than one the prefix stays empty and the
      // command is dropped just below.
      if (operation.attributeExists("msDS-OperationsForAzTaskBL", true) &&
          operation["msDS-OperationsForAzTaskBL"].size() == 1) {
        prefix = vorn::DN::firstRDNValue(*operation["msDS-OperationsForAzTaskBL"].begin()) + "-";
      } else {
        VORN_LOG(logger(), vorn::Logger::DEBUG,
                 "will ignore such rs command because more than one rs environment found associated to it");
      }
      if (prefix.empty() || !startsWith(cn, prefix.c_str())) {
        VORN_LOG(logger(), vorn::Logger::DEBUG, "cannot parse rs command %s", cn.c_str());
        return;
      }
      name = cn.substr(prefix.size());
      restricted = true;
    } else {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "cannot parse command %s", cn.c_str());
      return;
    }
    // The top byte records the origin: 5 for a hierarchical zone, 4 for a classic command in a
    // restricted environment, 1 for other classic commands. The sequence number fills the bits
    // beneath it, so a classic restricted command numbered 7 gets 0x04000007.
    int tag = m_zoneMode == ZONE_HIERARCHICAL ? 0x05000000 : restricted ? 0x04000000 : 0x01000000;
    tag |= ++g_commandSeq;
    Sqlite::Statement& command = *statements.command;
    command.bind(2, name);
    command.bind(3, description);
    command.bind(4, right.cmd);
    command.bind(5, right.form);
    command.bind(6, right.runAs);
    command.bind(7, right.flags);
    command.bind(8, right.pri);
    command.bind(9, static_cast<int64_t>(right.umask));
    command.bind(10, right.keep);
    command.bind(11, right.del);
    if (!right.add.empty()) command.bind(12, right.add);
    command.bind(13, right.path);
    command.bind(14, tag);
    command.bind(15, right.qzshRunAs);
    command.bind(16, dn);
    command.bind(17, right.serole);
    command.bind(18, right.setype);
    command.bind(19, right.digest);
    RightRef ref;
    ref.kind = 'c';
    ref.id = insertRow(*m_cache, command);
    m_rights[dn] = ref;
  } catch (const std::exception& e) {
    // The failure may have come halfway through binding either statement. Both are cleared so that
    // no value of this right is carried into the next one, and the walk goes on with the next
    // operation.
    statements.pam->clear();
    statements.command->clear();
    VORN_LOG(logger(), vorn::Logger::WARN, "Skipping right with id %d due to parse error: %s", id, e.what());
  }
}

// Both the role time and the right time are checked, because a role's rows also link it to rights.
// Tasks not marked as role definitions are skipped. For the others the operations, and those of a
// restricted environment if there is one, are read before writeRole stores them.
void SamLoader::loadRoles(StoreInfo& store, time_t cacheTime, bool reloadFromAD) {
  RoleStatements statements = prepareRoles();
  const int flags = DecideCacheops(store.application, {ROLE_TIME, RIGHT_TIME}, cacheTime, reloadFromAD);
  walkContainer(store.application, "AzTaskObjectContainer-", getTaskAttributes(), flags,
                [&](VARedarBinding* binding, vorn::ADObject& task) {
                  const std::string description = attributeText(task, "description");
                  const bool definition =
                      vorn::toUpper(attributeText(task, "msDS-AzTaskIsRoleDefinition")) == "TRUE";
                  const std::string cn = zoneSuffixed(attributeText(task, "cn"), m_zoneMode, store.zoneName);
                  VORN_LOG(logger(), vorn::Logger::DEBUG, "load role def: %s (%s)", cn.c_str(),
                           description.c_str());
                  if (!definition) return;
                  int ops = flags;
                  // With bit 0x8 set in the flags, operations already present on the task are
                  // removed first, so values from an earlier read cannot survive the one that
                  // follows.
                  if ((flags & 0x8) != 0) task.erase(AZ_TASK_OPS);
                  binding->getAttributeValues(task, AZ_TASK_OPS, false, &ops);
                  vorn::ADObject env(static_cast<vorn::ADObjectImpl*>(nullptr));
                  // Exactly one linked task is taken as the role's restricted environment. With
                  // none or several, env stays null and the role is written without one.
                  if (task.attributeExists("msDS-TasksForAzTask", true) && task["msDS-TasksForAzTask"].size() == 1) {
                    const std::string envDN = *task["msDS-TasksForAzTask"].begin();
                    // The environment's own DN decides the binding, since it need not lie in the
                    // same domain as the role.
                    VARedarBinding* envBinding = bindingForDomain(vorn::DN::DNToDomain(envDN));
                    int envOps = flags;
                    env = envBinding->fetch(envDN, getTaskAttributes(), ALL_OBJECTS, &envOps);
                    if (!env.isNull()) {
                      if ((flags & 0x8) != 0) env.erase(AZ_TASK_OPS);
                      envOps = flags;
                      envBinding->getAttributeValues(env, AZ_TASK_OPS, false, &envOps);
                      // An environment cn shorter than three characters ends
                      // the step.
                      const std::string envName = attributeText(env, "cn").substr(3);
                      VORN_LOG(logger(), vorn::Logger::DEBUG, "Restricted environment found: %s", envName.c_str());
                    }
                  }
                  writeRole(task, env, store.zoneName, statements);
                });
}

// Writes the role row first, because its row id is needed for the link rows that addRoleRights
// adds. An exception anywhere inside the try skips this role with a warning and leaves the walk
// running. That covers a cn shorter than five characters, for which substr throws and the logged
// name is still empty.
void SamLoader::writeRole(vorn::ADObject& task, vorn::ADObject& env, const std::string& zoneName,
                          RoleStatements& statements) {
  const std::string cn = zoneSuffixed(attributeText(task, "cn"), m_zoneMode, zoneName);
  std::string name;
  try {
    const std::string data = attributeText(task, "msDS-AzApplicationData");
    RoleData role;
    // The full timebox is set before parsing so that it holds wherever the parser leaves the field
    // alone. A timebox still equal to it is not bound below.
    role.timebox = fullTimebox();
    if (m_zoneMode == ZONE_CLASSIC)
      parseClassicRoleData(data, role.timebox, role.sysrights);
    else
      parseRoleData(data, role);
    name = cn.substr(5);
    std::string envName;
    if (!env.isNull()) envName = attributeText(env, "cn").substr(3);
    // In a hierarchical zone a role with bit 0x8 of its system rights clear uses its own name
    // here. In all other cases the environment's name is used, and when that is empty the column
    // is not bound.
    const std::string rsh = m_zoneMode == ZONE_HIERARCHICAL && (role.sysrights & 0x8) == 0 ? name : envName;
    Sqlite::Statement& insert = *statements.role;
    insert.bind(2, name);
    if (role.timebox != fullTimebox()) insert.bind(3, role.timebox);
    insert.bind(4, static_cast<int64_t>(role.sysrights));
    if (!rsh.empty()) insert.bind(5, rsh);
    insert.bind(6, attributeText(task, "description"));
    insert.bind(7, task.dn());
    insert.bind(8, role.allowLocalUser ? 1 : 0);
    insert.bind(9, role.visible ? 1 : 0);
    const int64_t id = insertRow(*m_cache, insert);
    addRoleRights(task, id);
    // The environment's rights are linked to the same role id, so the role ends up with its own
    // rights and those of its environment.
    if (!env.isNull()) addRoleRights(env, id);
  } catch (const std::exception& e) {
    statements.role->clear();
    VORN_LOG(logger(), vorn::Logger::WARN, "Unable to load role '%s' due to parse error: %s", name.c_str(), e.what());
  }
}

// Links a role row to the rights among its operations. The name is cut from the DN between the
// third character and the first comma, so "CN=pam-ssh,CN=x" gives "pam-ssh". Operations whose
// names lack the pam-, pc- or rs- prefix, ignoring case, are passed over.
void SamLoader::addRoleRights(const vorn::ADObject& object, int64_t roleId) {
  vorn::ADObject role = object;
  if (!role.attributeExists(AZ_TASK_OPS, true)) return;
  boost::shared_ptr<Sqlite::Statement> rolePam;
  boost::shared_ptr<Sqlite::Statement> roleCmd;
  for (const std::string& dn : role[AZ_TASK_OPS].getValues()) {
    // std::out_of_range for a value shorter than three characters.
    const std::string rdn = dn.substr(3, dn.find(',') == std::string::npos ? std::string::npos : dn.find(',') - 3);
    const std::string lower = vorn::toLower(vorn::trim(rdn));
    if (!startsWith(lower, "pam-") && !startsWith(lower, "pc-") && !startsWith(lower, "rs-")) continue;
    // The lookup uses the DN exactly as stored on the role, not the lower-cased name, so it must
    // match the text loadRight used as key. A right that loadRight skipped is absent and gets no
    // link.
    std::map<std::string, RightRef>::const_iterator right = m_rights.find(dn);
    if (right == m_rights.end()) continue;
    // The reference selects one of the two statements, which is prepared at its first use and then
    // reused for the remaining operations of this object.
    boost::shared_ptr<Sqlite::Statement>& link = right->second.kind == 'p' ? rolePam : roleCmd;
    if (!link) link = m_cache->prepare(right->second.kind == 'p' ? "insert into role_pam values(?, ?);"
                                                                  : "insert into role_cmd values(?, ?);");
    link->bind(1, roleId);
    link->bind(2, right->second.id);
    link->execute();
  }
}

// ---- group and local-account expansion ---------------------------------------

namespace {

// The calling thread's bulk-lookup flag, set for one lookup.
class BulkLookup {
 public:
  BulkLookup() { vorn::ThreadState::instance()->samShortCircuit = 1; }
  // Runs on exceptions as well, so a failed lookup cannot leave the flag set for the thread. It
  // writes 0 and does not restore an earlier value, so these objects must not be nested: the inner
  // one would end the outer one's effect.
  ~BulkLookup() { vorn::ThreadState::instance()->samShortCircuit = 0; }
  BulkLookup(const BulkLookup&) = delete;
  BulkLookup& operator=(const BulkLookup&) = delete;
};

// The directory could not be asked: the caller must not take the answer
// as "no group".
bool unavailable(int rc) { return rc == -1 || rc == -5 || rc == -11 || rc == 51 || rc == 52; }

}  // namespace

// False means that no such group was found or that the lookup failed in a way not tied to
// availability. An unreachable directory or DNS surfaces as an exception, so callers must be ready
// for one. The more specific handlers have to stay ahead of the std::exception one, or outages
// would be reported as "not a group".
bool SamLoader::IsGroup(const std::string& dn, int* cacheFlags) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "IsGroup: %s", dn.c_str());
  try {
    vorn::ADObject group(static_cast<vorn::ADObjectImpl*>(nullptr));
    {
      // The inner block ends the bulk flag as soon as the lookup returns, before the result is
      // examined.
      BulkLookup bulk;
      group = agentOrThrow().findObject(dn, AD_GROUP_CATEGORY, false, cacheFlags);
    }
    if (!usable(group)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "group not found: %s", dn.c_str());
      return false;
    }
    return true;
  } catch (const vorn::DNSUnavailableException&) {
    throw;
  } catch (const LDAPException& e) {
    if (unavailable(e.rc())) throw;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "IsGroup() failed to find group: %s", e.what());
  } catch (const std::exception& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "IsGroup() failed to find group: %s", e.what());
  }
  return false;
}

// Writes one row of member DN and group SID for each member. The group must already carry its
// member DNs; without that attribute nothing is written. A failing member is logged and the
// statement cleared, so the remaining members are still stored.
void SamLoader::expandGroup(const vorn::ADObject& group) {
  vorn::ADObject g = group;
  boost::shared_ptr<Sqlite::Statement> insert = m_cache->prepare("insert into member values(?, ?);");
  const std::string sid = g.sid().toString();
  if (!g.attributeExists(VORN_GROUP_MEMBERS_DN, true)) return;
  for (const std::string& member : g[VORN_GROUP_MEMBERS_DN].getValues()) {
    try {
      insert->bind(1, member);
      insert->bind(2, sid);
      insert->execute();
    } catch (const std::exception& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to insert group member '%s' into qz.cache due to error: %s.",
               member.c_str(), e.what());
      insert->clear();
    }
  }
}

// The stamp is taken before the file is read, so a later edit leaves the file newer than the
// recorded time. It is written even when the file cannot be opened, with 0 when it cannot be
// examined. Only groups listed in names are expanded, compared exactly after trimming.
void SamLoader::expandLocalGroup(const std::set<std::string>& names) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Expanding local groups");
  writeStamp(*m_cache, "insert into olvanti_sam_stat1 values(NULL, 'groupstamp', ?);", fileTime(GROUP_FILE));
  std::ifstream in(GROUP_FILE);
  if (!in) {
    VORN_LOG(logger(), vorn::Logger::TRACE, "Unable to open file: %s", GROUP_FILE);
    return;
  }
  boost::shared_ptr<Sqlite::Statement> insert = m_cache->prepare("insert into member values(?, ?);");
  vorn::ValueListPtr lines = vorn::Properties::getValueList(in);
  for (const std::string& raw : *lines) {
    const std::string line = vorn::trim(raw);
    std::vector<std::string> fields;
    // Empty fields are kept so that the positions hold: "wheel::10:a,b" still has the gid at index
    // 2 and the members at index 3.
    vorn::splitKeepEmpty(":", line, fields);
    if (fields.size() < 3) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Invalid group entry %s", line.c_str());
      continue;
    }
    const std::string name = vorn::trim(fields[0]);
    if (names.find(name) == names.end()) continue;
    try {
      VORN_LOG(logger(), vorn::Logger::TRACE, "Expand local group %s", name.c_str());
      // The gid goes in as a member of its own, marked with "#". The line "wheel:x:10:a,b" thus
      // gives the rows ("#10", wheel), (a, wheel) and (b, wheel), and a group without listed
      // members still has one row.
      insert->bind(1, "#" + vorn::trim(fields[2]));
      insert->bind(2, name);
      insert->execute();
      if (fields.size() > 3 && !fields[3].empty()) {
        std::vector<std::string> members;
        vorn::splitKeepEmpty(",", fields[3], members);
        for (const std::string& piece : members) {
          const std::string member = vorn::trim(piece);
          if (member.empty()) continue;
          insert->bind(1, member);
          insert->bind(2, name);
          insert->execute();
        }
      }
    } catch (const std::exception& e) {
      insert->clear();
      VORN_LOG(logger(), vorn::Logger::WARN, "Failed to process entry '%s' due to error: %s", line.c_str(), e.what());
    }
  }
}

void SamLoader::loadLocalUsers() {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Loading local users");
  const int64_t stamp = fileTime(PASSWD_FILE);
  // Written before the early return, so a passwd file that cannot be examined is recorded with the
  // stamp 0 and no users are loaded.
  writeStamp(*m_cache, "insert into olvanti_sam_stat1 values(NULL, 'passwdstamp', ?);", stamp);
  if (stamp < 1) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Cannot stat /etc/passwd, no user will be loaded.");
    return;
  }
  LocalSetPasswdFile(PASSWD_FILE);
  FILE* file = nullptr;
  if (LocalOpenPasswdFile(&file) != 0) return;
  boost::shared_ptr<Sqlite::Statement> insert = m_cache->prepare("insert into user_info values(?, ?, ?);");
  char buffer[1024];
  for (;;) {
    struct passwd entry;
    // A result of -1 ends the file and 0 delivers an entry. Any other value marks a single entry
    // that could not be used, and reading continues after it.
    const int rc = LocalNextPasswdEntry(&entry, buffer, sizeof buffer, file);
    if (rc == -1) break;
    if (rc != 0) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Skip legacy pw entry:%d", rc);
      continue;
    }
    // Names beginning with "+" or "-" are the compatibility entries that pull in or exclude
    // network accounts, not local accounts themselves.
    if (entry.pw_name[0] == '+' || entry.pw_name[0] == '-') continue;
    try {
      insert->bind(1, std::string(entry.pw_name));
      // Going through uint32_t keeps large ids positive whatever the signedness of uid_t:
      // 4294967294 is stored as that number and not as -2.
      insert->bind(2, static_cast<int64_t>(static_cast<uint32_t>(entry.pw_uid)));
      insert->bind(3, static_cast<int64_t>(static_cast<uint32_t>(entry.pw_gid)));
      insert->execute();
    } catch (const Sqlite::DBException& e) {
      VORN_LOG(logger(), vorn::Logger::WARN,
               "Fail to insert local passwd '%s:%d' into QZ DB (error: %s), continue.Please ensure there is no "
               "duplicated uid in the local passwd file.",
               entry.pw_name, static_cast<int>(entry.pw_uid), e.what());
    }
  }
  LocalClosePasswdFile(file);
}

// ---- computer roles -----------------------------------------------------------

int SamLoader::computerRoleAlgorithm(const std::string& value) {
  // An empty setting and a number above 2 both select algorithm 2, so "0" and "1" are the ways to
  // ask for another one and "7" has the same effect as no setting.
  if (value.empty()) return 2;
  const uint32_t algorithm = ::atoui(value.c_str());
  return algorithm <= 2 ? static_cast<int>(algorithm) : 2;
}

std::string SamLoader::computerRoleFilterOf(const std::vector<std::string>& keys, int algorithm) {
  const std::string scopes = "(objectClass=msDS-AzScope)";
  // For the other algorithms, or when the computer has no usable group, the filter matches all
  // scopes and the membership test is left to loadComputerRolesScope. Returning early also avoids
  // an OR with no terms in it.
  if (algorithm != 2 || keys.empty()) return scopes;
  std::string terms;
  for (const std::string& key : keys) {
    const std::string escaped = vorn::DN::escapeLdapValue(key);
    terms += "(msDS-AzApplicationData=group=" + escaped + ")(msDS-AzApplicationData=group=" + escaped + "|*)";
  }
  return "(&" + scopes + "(|" + terms + "))";
}

namespace {

// The sorted values of a list attribute (none when absent).
std::vector<std::string> sortedValues(vorn::ADObject& object, const std::string& name) {
  std::vector<std::string> values;
  if (object.attributeExists(name, true)) {
    const std::list<std::string>& list = object[name].getValues();
    values.assign(list.begin(), list.end());
  }
  // The sort is required by set_difference, which difference relies on and which gives no
  // meaningful result on unsorted input.
  std::sort(values.begin(), values.end());
  return values;
}

// Returns the values of a that b lacks, so the order of the arguments matters: {1,2,3} against {2}
// gives {1,3}, and the reverse gives nothing.
std::vector<std::string> difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::string computerRoleGroup(vorn::ADObject& scope) {
  ComputerRoleData role;
  parseComputerRoleData(attributeText(scope, "msDS-AzApplicationData"), role);
  return role.group;
}

}  // namespace

// Builds a local object that exists only for the cache and has no counterpart in the directory. A
// GUID already kept under the marker key is reused, and a new one is generated only when the
// helper returns a default Guid. The object is returned without being stored, so keeping it is up
// to the caller.
vorn::ADObject SamLoader::initMarkerObject() {
  vorn::Guid guid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(m_croleGrpMarkerIdx, true);
  if (guid == vorn::Guid()) ::uuid_generate(guid.data());
  vorn::ADObject marker("CN=" + VORN_SEARCH_MARKER + "," + VORN_CN_MARKER + ",localhost");
  marker.setGuid(guid);
  marker.setAcquired(::time(nullptr));
  marker.server("localhost");
  marker["objectCategory"] = "CN=" + VORN_SEARCH_MARKER + ",CN=Schema,CN=Configuration,localhost";
  marker[VORN_OBJECT_CATEGORY] = VORN_SEARCH_MARKER;
  marker[VORN_ATTRIBUTE_HASH] = static_cast<unsigned int>(
      vorn::ADObjectHelper::attributeListId(vorn::GroupObjectHelper::getUserAndGroupAttributes()));
  marker[VORN_LDAP_FILTER] = m_croleGrpMarkerIdx;
  return marker;
}

// Algorithm 0 returns at once with the plain filter and no keys, as membership is then asked for
// each scope. Algorithms 1 and 2 both fill groupKeys with the computer's groups, but only 2 also
// narrows the search filter by them.
void SamLoader::computerRoleFilter(std::string& filter, vorn::ADObject& computer, int* cacheFlags, int algorithm,
                                   std::map<std::string, std::string>& groupKeys) {
  filter = computerRoleFilterOf({}, 0);
  if (algorithm == 0) return;
  vorn::UserObjectHelper::fetchGroups(computer, cacheFlags);
  ADAgent& agent = agentOrThrow();
  std::vector<std::string> keys;
  if (computer.attributeExists(VORN_GROUPS, true)) {
    for (const std::string& sidText : computer[VORN_GROUPS].getValues()) {
      vorn::ADObject group = agent.find(vorn::SID(sidText), vorn::GroupObjectHelper::getAttributes(), cacheFlags);
      if (!usable(group)) continue;
      // The key has the form name@domain, with the domain derived from the group's DN, to match
      // the group text held in a scope. The map key is lower-cased so that lookups ignore case,
      // while the filter gets the original spelling.
      const std::string key = attributeText(group, "sAMAccountName") + "@" + vorn::DN::DNToDomain(group.dn());
      groupKeys[vorn::toLower(key)] = sidText;
      keys.push_back(key);
    }
  }
  filter = computerRoleFilterOf(keys, algorithm);
}

// Adds to each store the computer-role scopes whose group contains this computer, and records in
// the marker what computerRolesRequireUpdate compares later. The return value counts the scopes
// that name a group, whether or not the computer belongs to it. Outside a hierarchy it returns 0
// and leaves the marker alone.
int SamLoader::loadComputerRolesScope(StoreList& stores, vorn::ADObject& marker, vorn::ADObject& computer,
                                      time_t cacheTime, bool reloadFromAD, int* cacheFlags) {
  if (!vorn::ZoneHierarchy::getInstance()->isHierarchical()) return 0;
  if (marker.isNull()) marker = initMarkerObject();
  // A marker coming from the cache still holds the groups of the previous run. They are dropped so
  // that a role no longer granted does not linger in it.
  marker[VORN_GROUPS].clear();
  marker[VORN_COMPUTER_GROUPS].clear();
  const int algorithm = computerRoleAlgorithm(
      vorn::Props()->getProperty(vorn::PN::KELVARD_QZ_LOAD_COMPUTERROLE_ALGORITHM, ""));
  std::string filter;
  std::map<std::string, std::string> groupKeys;
  computerRoleFilter(filter, computer, cacheFlags, algorithm, groupKeys);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Search Computer Roles using algorithm %d, with search filter(len=%d): %s",
           algorithm, static_cast<int>(filter.size()), filter.c_str());
  ADAgent& agent = agentOrThrow();
  int count = 0;
  for (StoreInfo& store : stores) {
    VARedarBinding* binding = bindingForDomain(vorn::DN::DNToDomain(store.application.dn()));
    unsigned ops = static_cast<unsigned>(DecideCacheops(store.application, {ASG_TIME}, cacheTime, reloadFromAD));
    vorn::LdapPagedSearchData2 pages(PAGE_SIZE, binding, filter, store.application.dn(), getScopeAttributes(),
                                     SCOPE_ONELEVEL, 0, &ops);
    for (vorn::ADObject scope = pages.nextObject(); !scope.isNull(); scope = pages.nextObject()) {
      const std::string group = computerRoleGroup(scope);
      if (group.empty()) continue;
      bool member = false;
      std::string sid;
      // Algorithm 0 asks the agent about each group and treats a failure as non-membership, so an
      // error never grants a role. The others look the group up in the keys gathered beforehand,
      // which yields its SID at the same time; for algorithm 0 the SID has to be looked up below.
      if (algorithm == 0) {
        try {
          member = agent.validateUserGroup(computer, {group}, 1, cacheFlags);
        } catch (const std::exception&) {
          member = false;
        }
      } else {
        std::map<std::string, std::string>::const_iterator key = groupKeys.find(vorn::toLower(group));
        member = key != groupKeys.end();
        if (member) sid = key->second;
      }
      if (member) {
        // An empty scope name throws: that fails the run.
        const std::string name = scope["msDS-AzScopeName"];
        VORN_LOG(logger(), vorn::Logger::DEBUG, "Machine is member of group(%s), adding computer role(%s, dn=%s)",
                 group.c_str(), name.c_str(), scope.dn().c_str());
        store.scopes.insert(std::make_pair(name, group));
        if (algorithm == 0) {
          int flags = CACHE_LOOKUP;
          vorn::ADObject found = vorn::GroupObjectHelper::findGroupByADName(group, &flags);
          if (usable(found)) sid = found.sid().toString();
        }
        if (!sid.empty()) {
          marker[VORN_GROUPS] += sid;
          VORN_LOG(logger(), vorn::Logger::DEBUG, "Adding group(name=%s, sid=%s) into computer role search marker.",
                   group.c_str(), sid.c_str());
        }
      }
      ++count;
    }
  }
  std::list<std::string> groups;
  if (computer.attributeExists(VORN_GROUPS, true)) groups = computer[VORN_GROUPS].getValues();
  // The computer's complete group list is saved beside the groups that granted roles. The next
  // check needs both: one to notice a lost role group, the other to notice a newly joined group.
  marker[VORN_COMPUTER_GROUPS] = groups;
  marker[VORN_GROUPS].sort();
  marker[VORN_COMPUTER_GROUPS].sort();
  return count;
}

// Compares the computer's fresh groups with those in the marker. Say role groups were {A} and all
// groups {A,B}. A fresh {B} has lost A, and {A,B,C} has gained C, which might grant a role, so
// both require an update. A fresh {A} lost only a group without a role, and the result then
// depends on whether A itself was refreshed from the directory.
bool SamLoader::computerRolesRequireUpdate(vorn::ADObject& computer, vorn::ADObject& marker, int* cacheFlags) {
  ADAgent& agent = agentOrThrow();
  const vorn::Guid guid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(m_croleGrpMarkerIdx, true);
  VornCache* cache = agent.getDCCache();
  // Having no cache is handled like having no marker: a new marker is created and an update is
  // required. The caller thus gets a marker it can pass on to loadComputerRolesScope.
  marker = cache != nullptr ? cache->fetch(guid) : vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  bool result = false;
  if (marker.isNull()) {
    marker = initMarkerObject();
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Computer roles search marker object not in cache.");
    result = true;
  } else {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Found search marker in cache for groups of computer role.");
    const std::vector<std::string> roleGroups = sortedValues(marker, VORN_GROUPS);
    const std::vector<std::string> oldGroups = sortedValues(marker, VORN_COMPUTER_GROUPS);
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Refreshing group membership from AD for computer %s.",
             computer.dn().c_str());
    // The caller's flags are copied, so the extra bit 0x800 applies to this fetch alone and is not
    // passed back.
    int flags = (cacheFlags != nullptr ? *cacheFlags : 0) | 0x800;
    vorn::UserObjectHelper::fetchGroups(computer, &flags);
    const std::vector<std::string> newGroups = sortedValues(computer, VORN_GROUPS);
    const std::vector<std::string> left = difference(roleGroups, newGroups);
    if (!left.empty()) {
      std::string text;
      for (const std::string& sid : left) text += (text.empty() ? "" : ",") + sid;
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Computer is no longer member of computer role groups: %s.",
               text.c_str());
      result = true;
    } else if (!difference(newGroups, oldGroups).empty()) {
      result = true;
    } else {
      for (const std::string& sid : roleGroups) {
        // Set anew for each group because find receives its address. The loop keeps going after
        // the first changed group, so all role groups are looked up with a refresh request.
        int refresh = CACHE_REFRESH;
        vorn::ADObject group =
            agent.find(vorn::SID(sid), vorn::GroupObjectHelper::getUserAndGroupAttributes(), &refresh);
        if (usable(group) && group.getBool(VORN_OBJ_REFRESHED_FROM_AD, false)) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "group %s in cache is newer in AD.", group.dn().c_str());
          result = true;
        }
      }
    }
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Force reload qzsam from AD : %d", result ? 1 : 0);
  return result;
}

// Uses the caller's binding and not one from the agent. A missing store throws, but a missing role
// returns a null object, which callers must check before using it. If several roles share the
// name, the first is returned.
vorn::ADObject SamLoader::SearchComputerRole(Binding* binding, const std::string& zoneDN, const std::string& roleName) {
  const std::string base = "CN=Authorization," + zoneDN;
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Searching for Quorvent Store in zone %s", zoneDN.c_str());
  vorn::ADObjectList applications = binding->search("(msDS-AzApplicationName=SystemAuthorization)", base,
                                                    getApplicationAttributes(), SCOPE_ONELEVEL, 0, false, false);
  if (applications.isNull() || applications.empty())
    VORN_THROW(vorn::NotFoundException, 0, "store not found for zone %s", zoneDN.c_str());
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Searching for computer role %s in zone ....", roleName.c_str());
  vorn::ADObjectList roles = binding->search(
      "(&(objectClass=msDS-AzScope)(displayName=$VornAccessZone*)(msDS-AzScopeName=" +
          vorn::DN::escapeLdapValue(roleName) + "))",
      applications.begin()->dn(), getScopeAttributes(), SCOPE_ONELEVEL, 0, false, false);
  if (roles.isNull() || roles.empty()) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  if (roles.size() > 1)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "multiple computer role objects with name %s found.", roleName.c_str());
  return *roles.begin();
}

// Membership is granted through the role's group: the principal is added to that group and the
// role object itself is not changed. A role without a group, a group name without "@", or a group
// that cannot be found ends the call without an exception.
void SamLoader::AddPrincipalToComputerRole(Binding* binding, vorn::ADObject& role, vorn::ADObject& principal) {
  const std::string group = computerRoleGroup(role);
  if (group.empty()) {
    VORN_LOG(logger(), vorn::Logger::INFO, "No group associated with computer role %s, ignoring.", role.dn().c_str());
    return;
  }
  const std::string::size_type at = group.find('@');
  if (at == std::string::npos) return;
  const std::string name = group.substr(0, at);
  const std::string domain = group.substr(at + 1);
  Binding* use = binding;
  std::unique_ptr<ADBinding> temporary;
  ADBind* adBind = dynamic_cast<ADBind*>(binding);
  // The caller's binding serves only if it is already bound to exactly the group's domain.
  // Otherwise a second binding is opened there with the same credential cache and Kerberos
  // context. temporary owns that binding until the function returns, and use merely points to
  // whichever one applies.
  if (adBind == nullptr || adBind->getDomain() != domain) {
    ADBinding* ad = dynamic_cast<ADBinding*>(binding);
    if (ad == nullptr)
      VORN_THROW(vorn::BadDataException, -1, "AD Binding not available to add principal to computer role in AD. ");
    temporary.reset(new ADBinding(domain, ad->getCCacheName(), ad->getKerberosContext(), false, "", ad->getSite(),
                                  false, false));
    use = temporary.get();
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Searching for group %s@%s associated with computer role %s", name.c_str(),
           domain.c_str(), role.dn().c_str());
  vorn::ADObjectList groups = use->search("(&(objectCategory=" + AD_GROUP_CATEGORY + ")(samAccountName=" +
                                              vorn::DN::escapeLdapFilterValue(name) + "))",
                                          "", vorn::GroupObjectHelper::getAttributes(), 2, 0, false, false);
  if (groups.isNull() || groups.empty()) return;
  if (groups.size() > 1)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "multiple group objects with name %s found.", name.c_str());
  vorn::ADObject found = *groups.begin();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Found group %s, adding principal %s as its member.", found.dn().c_str(),
           principal.dn().c_str());
  // The member values that came with the search are dropped, so the object passed to update
  // carries the new principal's DN as its single member value.
  found["member"].clear();
  found["member"] = principal.dn();
  use->update(found, 0);
}

}  // namespace sam
