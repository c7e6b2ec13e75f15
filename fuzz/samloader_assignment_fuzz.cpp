// The loader's per-object step of role assignments on arbitrary objects,
// written into a role cache file on the tmpfs of a private /var/morvex (no
// directory): application data of both zone modes, local member values with
// and without "@localhost", and role links in plain and extended form.
// Input: a mode byte, the application data, a role link, then the member
// values, NUL-separated.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/samloader.h"
#include "juvo/util/include/error_util.h"

namespace {

using fuzz_support::check;
using fuzz_support::takeText;

const char* const ROLE_DN = "CN=role-admin,CN=AzTaskObjectContainer-SystemAuthorization,CN=z";

sam::SamLoader& loader() {
  static sam::SamLoader* const instance = [] {
    sam::SamLoader* l = new sam::SamLoader();
    l->m_cache = sam::QZCache::Open("/var/morvex/qz.cache.new", 10);
    l->m_cache->exec(std::string("insert into role values(7, 'admin/z', NULL, 0, NULL, NULL, '") + ROLE_DN +
                     "', NULL, 1);");
    return l;
  }();
  return *instance;
}

int64_t count(sam::SamLoader& l, const char* sql) { return l.m_cache->prepare(sql)->getSingleInt64(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sam::SamLoader& l = loader();
  l.m_cache->exec("delete from assignment;");
  l.m_localGroups.clear();
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  l.m_zoneMode = (data[0] & 1) != 0 ? sam::SamLoader::ZONE_HIERARCHICAL : sam::SamLoader::ZONE_CLASSIC;
  const std::string appData = takeText(p, end);
  const std::string link = takeText(p, end);

  // Only local members: a directory type finds no member value and reads
  // nothing from a directory.
  vorn::ADObject assignment("CN=asg,CN=AzRoleObjectContainer-SystemAuthorization,CN=z");
  assignment["msDS-AzApplicationData"] = appData;
  if ((data[0] & 2) != 0) assignment["msDS-TasksForAzRole"] += ROLE_DN;
  if ((data[0] & 4) != 0) assignment["msDS-TasksForAzRole"] += link;
  size_t members = 0;
  while (p < end) {
    assignment["displayName"] += takeText(p, end);
    ++members;
  }
  const std::string computerRole = (data[0] & 8) != 0 ? "web" : "";
  sam::SamLoader::AssignmentStatements statements = l.prepareAssignments();
  try {
    l.loadAssignment(assignment, computerRole, statements, nullptr);
  } catch (const vorn::BadDataException&) {
    return 0;  // application data the parsers refuse ends the scope
  }
  // At most one row per member and linked role (one per role for a special
  // entity), never a principal holding the local suffix, and every row of
  // the one role row there is.
  const int64_t rows = count(l, "select count(*) from assignment");
  check(rows <= static_cast<int64_t>((members + 1) * 2));
  check(count(l, "select count(*) from assignment where instr(principal, '@localhost') > 0") == 0);
  check(count(l, "select count(*) from assignment where role <> 7") == 0);
  check(count(l, "select count(*) from assignment where computer_role is not null and computer_role <> 'web'") == 0);
  for (const std::string& group : l.m_localGroups) check(group.find("@localhost") == std::string::npos);
  return 0;
}
