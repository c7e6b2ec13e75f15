// A role-cache build by the role-data loader (the store, its 300 rights,
// 100 role definitions and 1,000 role assignments, 50 of them to groups of
// 100 members each, expanded) against the same objects read through the
// same caching binding of the agent plus the same rows inserted through the
// SQLite wrapper in one transaction. Both in the same run, in rounds that
// alternate; both sides ask the directory as a reload from it does. A
// program to run by hand as root, not a test:
//
//   samloader_bench [rounds, default 3]
//
// It moves itself into private mount and network namespaces (only
// loopback), mounts private tmpfs over /etc/morvex, /var/morvex and
// /var/log, and starts the Samba DC of tests/peers/samba-dc.sh there, where
// it makes the users, groups, zone and role store.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_netns.h"
#include "bench/bench_samba.h"
#include "juvo/base/include/adagent.h"
#include "juvo/base/include/appdata.h"
#include "juvo/base/include/extschema.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/pagedsearchdata.h"
#include "juvo/base/include/qzcache.h"
#include "juvo/base/include/samloader.h"
#include "juvo/base/include/samreader.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/base/include/zonehier.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/sqlwrap.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/thread.h"
#include "tests/support/schema_stub_testing.h"
#include "tests/support/search_counting.h"

namespace {

const char* const PROGRAM = "samloader_bench";
const char* const DC_BASE = "/tmp/juvo-samloader-bench";
const char* const LOG_FILE = "/var/log/samloader_bench.log";
const char* const LOADER_FILE = "/var/morvex/qz.cache.new";
const char* const BASELINE_FILE = "/var/morvex/qz.baseline";
const std::string DOMAIN_DN = "DC=samdom,DC=test";
const std::string ZONE = "CN=benchqz," + DOMAIN_DN;
const std::string STORE = "CN=Authorization," + ZONE;
const std::string APP = "CN=SystemAuthorization," + STORE;
const std::string OPS = "CN=AzOpObjectContainer-SystemAuthorization," + APP;
const std::string TASKS = "CN=AzTaskObjectContainer-SystemAuthorization," + APP;
const std::string ASSIGNMENTS = "CN=AzRoleObjectContainer-SystemAuthorization," + APP;
const int USERS = 100;
const int GROUPS = 50;
const int RIGHTS = 300;
const int ROLES = 100;
const int ASSIGNED = 1000;  // the last GROUPS of them to the groups
const int FIRST_UID = 62000;

using bench_samba::fail;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string numbered(const char* format, int i) {
  char text[32];
  std::snprintf(text, sizeof text, format, i);
  return text;
}
std::string userDn(int i) { return "CN=" + numbered("qb%03d", i) + ",CN=Users," + DOMAIN_DN; }
std::string groupDn(int i) { return "CN=" + numbered("qbg%02d", i) + ",CN=Users," + DOMAIN_DN; }
std::string rightCn(int i) { return numbered("pam-app%03d", i); }
std::string roleCn(int i) { return numbered("role-r%03d", i); }

std::string directoryLdif() {
  std::string ldif;
  for (int i = 0; i < USERS; ++i)
    ldif += "dn: " + userDn(i) + "\nobjectClass: user\nsAMAccountName: " + numbered("qb%03d", i) + "\n\n";
  for (int g = 0; g < GROUPS; ++g) {
    ldif += "dn: " + groupDn(g) + "\nobjectClass: group\nsAMAccountName: " + numbered("qbg%02d", g) + "\n";
    for (int i = 0; i < USERS; ++i) ldif += "member: " + userDn(i) + "\n";
    ldif += "\n";
  }
  ldif += "dn: " + ZONE +
          "\nobjectClass: container\ndisplayName: $VornZoneVersion6\ndescription: schema:Dynamic_Schema_2_0\n\n";
  ldif += "dn: CN=Users," + ZONE + "\nobjectClass: container\n\n";
  ldif += "dn: " + STORE +
          "\nobjectClass: msDS-AzAdminManager\nmsDS-AzApplicationData: asgtime=0|roletime=0|righttime=0\n\n";
  ldif += "dn: " + APP + "\nobjectClass: msDS-AzApplication\nmsDS-AzApplicationName: SystemAuthorization\n\n";
  for (const std::string& container : {OPS, TASKS, ASSIGNMENTS})
    ldif += "dn: " + container + "\nobjectClass: container\n\n";
  for (int r = 0; r < RIGHTS; ++r)
    ldif += "dn: CN=" + rightCn(r) + "," + OPS + "\nobjectClass: msDS-AzOperation\nmsDS-AzOperationID: " +
            std::to_string(0x02000000 + r + 1) + "\nmsDS-AzApplicationData: app=" + numbered("app%03d", r) + "\n\n";
  for (int t = 0; t < ROLES; ++t) {
    ldif += "dn: CN=" + roleCn(t) + "," + TASKS + "\nobjectClass: msDS-AzTask\nmsDS-AzTaskIsRoleDefinition: TRUE\n";
    for (int r = 0; r < RIGHTS / ROLES; ++r)
      ldif += "msDS-OperationsForAzTask: CN=" + rightCn(t * (RIGHTS / ROLES) + r) + "," + OPS + "\n";
    ldif += "\n";
  }
  for (int a = 0; a < ASSIGNED; ++a) {
    const bool group = a >= ASSIGNED - GROUPS;
    ldif += "dn: CN=" + numbered("asg%04d", a) + "," + ASSIGNMENTS +
            "\nobjectClass: msDS-AzRole\nmsDS-AzApplicationData: ptype=" + (group ? "g" : "u") +
            "\nmsDS-TasksForAzRole: CN=" + roleCn(a % ROLES) + "," + TASKS +
            "\nmsDS-MembersForAzRole: " + (group ? groupDn(a - (ASSIGNED - GROUPS)) : userDn(a % USERS)) + "\n\n";
  }
  return ldif;
}

std::string text(vorn::ADObject& object, const char* attribute) {
  return object.attributeExists(attribute, true) ? object.getString(attribute, "") : std::string();
}

// What a build wrote: rows of each table.
std::string rowCounts(const char* path) {
  boost::shared_ptr<sam::QZCache> cache = sam::QZCache::Open(path, sam::QZCache::OPEN_READONLY);
  std::string counts;
  for (const char* table : {"pam", "role", "role_pam", "assignment", "member"}) {
    boost::shared_ptr<Sqlite::Statement> count = cache->prepare(std::string("select count(*) from ") + table + ";");
    counts += std::string(counts.empty() ? "" : " ") + table + "=" + std::to_string(count->getSingleInt64());
  }
  return counts;
}

// The loader's build: the store, its rights, roles and the assignments of
// every scope, committed.
void loaderBuild() {
  sam::SamLoader loader;
  loader.m_cache = sam::QZCache::Open(LOADER_FILE, sam::QZCache::OPEN_READWRITE | sam::QZCache::OPEN_TRUNCATE);
  sam::SamLoader::StoreList stores;
  loader.openStoresInTree(stores, 0);  // true only for a store newer than the cache
  if (stores.size() != 1) fail("the loader found no role store");
  int runFlags = 0;
  for (sam::SamLoader::StoreInfo& store : stores) {
    loader.loadRights(store, 0, true);
    loader.loadRoles(store, 0, true);
    for (const auto& scope : store.scopes) {
      vorn::ADObject object = sam::SamLoader::OpenScope(store.application, scope.first);
      loader.loadAssignments(store.application, object, 0, true, &runFlags);
    }
  }
  loader.m_cache->commit();
  loader.m_cache.reset();
}

// The same objects read through the caching binding with the flags the
// loader's reload uses, and the same rows inserted in one transaction.
void baselineBuild(VARedarBinding* binding) {
  boost::shared_ptr<sam::QZCache> cache =
      sam::QZCache::Open(BASELINE_FILE, sam::QZCache::OPEN_READWRITE | sam::QZCache::OPEN_TRUNCATE);
  int ops = 7;
  vorn::ADObject zone = binding->fetch(ZONE, vorn::ExtSchema::zoneAttrs(), AD_ALL_OBJECTS, &ops);
  ops = 7;
  vorn::ADObject store = binding->fetch(STORE, sam::SamLoader::getAdminManagerAttributes(), AD_ALL_OBJECTS, &ops);
  ops = 7;
  vorn::ADObject application =
      binding->fetch(APP, sam::SamLoader::getApplicationAttributes(), AD_ALL_OBJECTS, &ops);
  if (zone.isNull() || store.isNull() || application.isNull()) fail("the baseline found no role store");
  sam::SamLoader::setStoreTimes(store, application, sam::SamLoader::ZONE_HIERARCHICAL);
  const unsigned flags = static_cast<unsigned>(
      sam::SamLoader::DecideCacheops(application, {"_asgTime", "_roleTime", "_rightTime"}, 0, true));

  auto walk = [&](const std::string& container, const char** attributes, auto treat) {
    unsigned searchOps = flags;
    vorn::LdapPagedSearchData2 pages(500, binding, AD_ALL_OBJECTS, container, attributes, LDAP_SCOPE_ONELEVEL, 0,
                                     &searchOps);
    for (vorn::ADObject object = pages.nextObject(); !object.isNull(); object = pages.nextObject()) treat(object);
  };
  boost::shared_ptr<Sqlite::Statement> pam = cache->prepare("insert into pam values(?, ?, ?, ?, ?, ?);");
  std::map<std::string, int64_t> rights;
  walk(OPS, sam::SamLoader::getOperationAttributes(), [&](vorn::ADObject& operation) {
    pam->bind(2, text(operation, "cn") + "/benchqz");
    pam->bind(3, text(operation, "description"));
    pam->bind(4, text(operation, "msDS-AzApplicationData").substr(4));
    pam->bind(5, operation.getInt("msDS-AzOperationID", 0));
    pam->bind(6, operation.dn());
    pam->execute();
    rights[operation.dn()] = sqlite3_last_insert_rowid(cache->handle());
  });
  boost::shared_ptr<Sqlite::Statement> role = cache->prepare("insert into role values(?, ?, ?, ?, ?, ?, ?, ?, ?);");
  boost::shared_ptr<Sqlite::Statement> rolePam = cache->prepare("insert into role_pam values(?, ?);");
  std::map<std::string, int64_t> roles;
  walk(TASKS, sam::SamLoader::getTaskAttributes(), [&](vorn::ADObject& task) {
    const std::string name = text(task, "cn").substr(5) + "/benchqz";
    role->bind(2, name);
    role->bind(4, static_cast<int64_t>(0));
    role->bind(5, name);
    role->bind(6, text(task, "description"));
    role->bind(7, task.dn());
    role->bind(8, 0);
    role->bind(9, 1);
    role->execute();
    const int64_t id = sqlite3_last_insert_rowid(cache->handle());
    roles[vorn::toLower(task.dn())] = id;
    if (!task.attributeExists("msDS-OperationsForAzTask", true)) return;
    for (const std::string& dn : task["msDS-OperationsForAzTask"]) {
      const auto right = rights.find(dn);
      if (right == rights.end()) continue;
      rolePam->bind(1, id);
      rolePam->bind(2, right->second);
      rolePam->execute();
    }
  });
  boost::shared_ptr<Sqlite::Statement> assignment =
      cache->prepare("insert into assignment values(?, ?, ?, ?, ?, ?, ?);");
  boost::shared_ptr<Sqlite::Statement> member = cache->prepare("insert into member values(?, ?);");
  const char* groupAttrs[] = {"objectSid", "member", "objectCategory", "objectClass", nullptr};
  const char** userAttrs = vorn::UserObjectHelper::getAttributes();
  walk(ASSIGNMENTS, sam::SamLoader::getRoleAttributes(), [&](vorn::ADObject& asg) {
    const std::string ptype = text(asg, "msDS-AzApplicationData").substr(6);
    const auto id = roles.find(vorn::toLower(vorn::DN::stripExtendedDN(text(asg, "msDS-TasksForAzRole"))));
    if (id == roles.end()) fail("an assignment of an unknown role");
    for (const std::string& extended : asg["msDS-MembersForAzRole"]) {
      const std::string value = vorn::DN::stripExtendedDN(extended);
      std::string principal = vorn::toLower(value);
      vorn::ADObject group;
      if (ptype == "g") {
        int groupOps = 7;
        group = binding->fetch(value, groupAttrs, AD_ALL_OBJECTS, &groupOps);
        if (group.isNull()) fail("no group " + value);
        groupOps = 7;
        binding->getAttributeValues(group, "member", false, &groupOps);
        principal = group.sid().toString();
      }
      assignment->clear();
      assignment->bind(2, id->second);
      assignment->bind(3, ptype);
      assignment->bind(4, principal);
      assignment->execute();
      if (group.isNull() || !group.attributeExists("member", true)) continue;
      // The members as objects, as the expansion reads them.
      for (const std::string& dn : group["member"]) {
        int userOps = 7;
        vorn::ADObject user = binding->fetch(vorn::DN::stripExtendedDN(dn), userAttrs, AD_ALL_OBJECTS, &userOps);
        if (user.isNull()) fail("no member " + dn);
        member->bind(1, vorn::toLower(user.dn()));
        member->bind(2, principal);
        member->execute();
      }
    }
  });
  cache->commit();
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's stand-ins stand in this environment.
  env_testing::TestEnv env;
  bench_netns::programName() = PROGRAM;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", PROGRAM);
    return 2;
  }
  bench_netns::isolate();
  int status = 0;
  {
    bench_samba::Domain domain(DC_BASE, LOG_FILE);
    try {
      domain.start(directoryLdif());
      Thread::setThreadsActive(true);
      // The new cache is not the live one: every member is visible, so that
      // the groups expand to all of them.
      bench_samba::EveryoneVisible roles(env);
      bench_samba::Agent agent(env, "/var/morvex", LOG_FILE);
      VARedarBinding* binding = agent.agent().getBinding("SAMDOM.TEST");
      if (binding == nullptr) fail("no caching binding");
      int ops = 0;
      vorn::ADObject zone = binding->fetch(ZONE, vorn::ExtSchema::zoneAttrs(), AD_ALL_OBJECTS, &ops);
      if (zone.isNull()) fail("no zone " + ZONE);
      vorn::ExtSchema* schema = new vorn::ZAVSchema(6, vorn::SCHEMA_ZAV_V2_0, ZONE, 1);
      schema->setZoneGuid(vorn::guidToString(zone.guid().data()), false);
      schema_stub_testing::ChainZones zones(env, {nullptr, nullptr}, vorn::ADObject(), true);
      // Every user is a UNIX user of the zone, so that the groups expand to
      // their members.
      std::string profiles;
      for (int i = 0; i < USERS; ++i) {
        int userOps = 0;
        vorn::ADObject user = binding->fetch(userDn(i), vorn::UserObjectHelper::getAttributes(), AD_ALL_OBJECTS,
                                             &userOps);
        if (user.isNull()) fail("no user " + userDn(i));
        profiles += bench_samba::profileLdif("CN=Users," + ZONE, numbered("qb%03d", i), userDn(i),
                                             user.sid().toString(), FIRST_UID + i, FIRST_UID,
                                             "keywords: unix_enabled:True\n");
      }
      domain.add("profiles", profiles);
      agent.emptyCaches();
      zones.setChain({nullptr, schema}, vorn::ADObject(), true);

      // The first round warms up (connection, bind, caches).
      double loaderSeconds = 0;
      double baselineSeconds = 0;
      long loaderSearches = 0;
      long baselineSearches = 0;
      for (int round = 0; round <= rounds; ++round) {
        long before = search_counting::searches();
        auto start = std::chrono::steady_clock::now();
        loaderBuild();
        if (round > 0) {
          loaderSeconds += since(start);
          loaderSearches += search_counting::searches() - before;
        }
        before = search_counting::searches();
        start = std::chrono::steady_clock::now();
        baselineBuild(binding);
        if (round > 0) {
          baselineSeconds += since(start);
          baselineSearches += search_counting::searches() - before;
        }
      }
      const std::string loaderRows = rowCounts(LOADER_FILE);
      const std::string baselineRows = rowCounts(BASELINE_FILE);
      if (loaderRows != baselineRows) fail("the builds differ: loader " + loaderRows + ", baseline " + baselineRows);
      std::printf("rows of each build: %s\n", loaderRows.c_str());
      std::printf("role-data loader build:          %8.3f s per build, %6.1f LDAP searches per build\n",
                  loaderSeconds / rounds, static_cast<double>(loaderSearches) / rounds);
      std::printf("same reads and rows, bare:       %8.3f s per build, %6.1f LDAP searches per build\n",
                  baselineSeconds / rounds, static_cast<double>(baselineSearches) / rounds);
      std::printf("ratio (loader / bare): %6.2f (aim <= 2)\n", loaderSeconds / baselineSeconds);
      zones.clear();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
      status = 1;
    }
  }
  return status;
}
