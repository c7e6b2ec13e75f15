// The loader's per-object steps of rights and role definitions on arbitrary
// objects, written into a role cache file on the tmpfs of a private
// /var/morvex (no directory): operation cn prefixes and back links,
// role-definition cn cuts and operation links, and the store change times
// of both zone modes. Input: a mode byte, then NUL-separated texts.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/samloader.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/log.h"

namespace {

using fuzz_support::check;
using fuzz_support::takeText;

const char* const OPS = "CN=AzOpObjectContainer-SystemAuthorization,CN=SystemAuthorization,CN=z";

sam::SamLoader& loader() {
  static sam::SamLoader* const instance = [] {
    sam::SamLoader* l = new sam::SamLoader();
    l->m_cache = sam::QZCache::Open("/var/morvex/qz.cache.new", 10);
    return l;
  }();
  return *instance;
}

int64_t count(sam::SamLoader& l, const char* sql) {
  boost::shared_ptr<Sqlite::Statement> s = l.m_cache->prepare(sql);
  return s->getSingleInt64();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sam::SamLoader& l = loader();
  l.m_cache->exec("delete from pam; delete from command; delete from role; delete from role_pam; delete from role_cmd;");
  l.m_rights.clear();
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  l.m_zoneMode = (data[0] & 1) != 0 ? sam::SamLoader::ZONE_HIERARCHICAL : sam::SamLoader::ZONE_CLASSIC;
  const std::string cn = takeText(p, end);
  const std::string appData = takeText(p, end);
  const std::string id = takeText(p, end);
  const std::string link = takeText(p, end);
  const std::string taskCn = takeText(p, end);
  const std::string taskData = takeText(p, end);
  const std::string storeText = takeText(p, end);

  try {
    // One operation: at most one row, and the index holds what was written.
    vorn::ADObject operation("CN=op," + std::string(OPS));
    operation["cn"] = cn;
    operation["msDS-AzApplicationData"] = appData;
    operation["msDS-AzOperationID"] = id;
    if ((data[0] & 2) != 0) operation["msDS-OperationsForAzTaskBL"] += link;
    if ((data[0] & 4) != 0) operation["msDS-OperationsForAzTaskBL"] += link + "x";
    sam::SamLoader::RightStatements rights = l.prepareRights();
    try {
      l.loadRight(operation, "z", rights);
    } catch (const vorn::SystemException&) {
      check(cn.empty());  // only a missing cn escapes the step
    }
    const int64_t rows = count(l, "select count(*) from pam") + count(l, "select count(*) from command");
    check(rows <= 1 && static_cast<size_t>(rows) == l.m_rights.size());

    // One role definition linked to that operation (and to the link text).
    vorn::ADObject task("CN=task," + std::string(OPS));
    task["cn"] = taskCn;
    task["msDS-AzApplicationData"] = taskData;
    task[AZ_TASK_OPS] += operation.dn();
    task[AZ_TASK_OPS] += link;
    vorn::ADObject env(static_cast<vorn::ADObjectImpl*>(nullptr));
    if ((data[0] & 8) != 0) {
      env = vorn::ADObject("CN=env," + std::string(OPS));
      env["cn"] = link;
    }
    sam::SamLoader::RoleStatements roles = l.prepareRoles();
    l.writeRole(task, env, "z", roles);
    check(count(l, "select count(*) from role") <= 1);
    check(count(l, "select count(*) from role_pam") + count(l, "select count(*) from role_cmd") <= rows * 2);

    // The store times of either mode.
    vorn::ADObject store("CN=Authorization,CN=z");
    store["wbemPath"] = storeText;
    store["msDS-AzApplicationData"] = storeText;
    vorn::ADObject application("CN=SystemAuthorization,CN=Authorization,CN=z");
    try {
      sam::SamLoader::setStoreTimes(store, application, l.m_zoneMode);
      check(application.attributeExists("_asgTime") && application.attributeExists("_rightTime"));
    } catch (const vorn::BadDataException&) {
    }
  } catch (const vorn::BadDataException&) {
  }
  return 0;
}
