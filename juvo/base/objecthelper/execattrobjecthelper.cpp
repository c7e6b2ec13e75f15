// The exec_attr map helper: the entries that apply to a command or an
// action under a policy, from the exact id to ever broader wildcard ids.
#include "juvo/base/include/groupobjecthelper.h"

#include <map>
#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

namespace {

const char* const ANY_ACTION = "*;*;*;*;*";

}  // namespace

JUVO_DEFINE_NIS_MAP_HELPER(ExecAttrObjectHelper, AD_EXEC_ATTR_CATEGORY, "exec_attr", 22, true, "exec_attr")

std::string ExecAttrObjectHelper::wildcardExecId(const std::string& id, const std::string& type) {
  if (id.empty() || type.empty()) return std::string();
  if (type == "act") return id == ANY_ACTION ? std::string() : std::string(ANY_ACTION);
  if (type != "cmd") return std::string();
  const std::string::size_type slash = id.rfind('/');
  if (slash == std::string::npos || slash + 1 == id.size()) return std::string();
  if (id[slash + 1] == '*') return "*";
  return id.substr(0, slash + 1) + "*";
}

namespace {

// The searches of the chain with the key (the profile, or "" for any),
// until one finds entries or the ids run out; the list of the last.
ADObjectList searchChain(ExecAttrObjectHelper& helper, const std::string& key, const std::string& id,
                         const std::string& policy, const std::string& type, int* cacheOps) {
  std::map<std::string, std::string> pairs;
  pairs[VORN_EXEC_ATTR_POLICY] = policy;
  pairs[VORN_EXEC_ATTR_TYPE] = type;
  pairs[VORN_EXEC_ATTR_ID] = id;
  for (;;) {
    ADObjectList found = helper.findNSSObjectsByKeyValue(key, pairs, cacheOps);
    const std::string next = ExecAttrObjectHelper::wildcardExecId(pairs[VORN_EXEC_ATTR_ID], type);
    if ((!found.isNull() && !found.empty()) || next.empty()) return found;
    pairs[VORN_EXEC_ATTR_ID] = next;
  }
}

}  // namespace

ADObjectList ExecAttrObjectHelper::findExecAttrsByPolicyTypeId(const std::string& id, const std::string& policy,
                                                               const std::string& type, int* cacheOps) {
  if (policy.empty() || id.empty()) return ADObjectList();
  return searchChain(*this, std::string(), id, policy, type, cacheOps);
}

ADObjectList ExecAttrObjectHelper::findExecAttrsByProfile(const std::string& profile, const std::string& id,
                                                          const std::string& policy, const std::string& type,
                                                          int* cacheOps) {
  if (policy.empty() || id.empty() || profile.empty()) return ADObjectList();
  return searchChain(*this, profile, id, policy, type, cacheOps);
}

ADObjectList ExecAttrObjectHelper::findExecAttrsByProfilePolicyType(const std::string& profile,
                                                                    const std::string& policy,
                                                                    const std::string& type, int* cacheOps) {
  if (policy.empty() || profile.empty()) return ADObjectList();
  std::map<std::string, std::string> pairs;
  pairs[VORN_EXEC_ATTR_POLICY] = policy;
  pairs[VORN_EXEC_ATTR_TYPE] = type;
  return findNSSObjectsByKeyValue(profile, pairs, cacheOps);
}

}  // namespace vorn
