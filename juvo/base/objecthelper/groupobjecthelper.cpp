// The answers of the group, netgroup and NIS map helpers while none exists:
// no instance, the generic attribute list (the container list for
// automount maps), and finders that find nothing.
#include "juvo/base/include/groupobjecthelper.h"

#include <atomic>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/lumo/names.h"

namespace vorn {

namespace {
ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
}  // namespace

GroupObjectHelper::GroupObjectHelper() : ObjectHelper("Group") {}
namespace {
std::atomic<GroupObjectHelper*> gInstalledGroupHelper{nullptr};
}  // namespace
GroupObjectHelper* GroupObjectHelper::getInstance() { return gInstalledGroupHelper.load(); }
void GroupObjectHelper::install(GroupObjectHelper* helper) { gInstalledGroupHelper.store(helper); }
const char** GroupObjectHelper::getAttributes() { return ADObjectHelper::getAttributes(); }
const char** GroupObjectHelper::getUserAndGroupAttributes() { return ADObjectHelper::getAttributes(); }
void GroupObjectHelper::resetAttributes() {}
ADObject GroupObjectHelper::findGroupByADName(const std::string& /*name*/, int* /*cacheOps*/) { return none(); }
ADObject GroupObjectHelper::findGroupByName(const std::string& /*name*/, bool /*flag*/, int* /*cacheOps*/) {
  return none();
}
void GroupObjectHelper::checkMembershipRefresh(ADObject& /*group*/, int* /*cacheOps*/, int /*unused*/,
                                               void* /*reserved*/) {}
ADObject GroupObjectHelper::findGroupByGID(uint32_t /*gid*/, bool /*autoPrivate*/, int* /*cacheOps*/) { return none(); }
void GroupObjectHelper::scheduleMemberRefresh(ADObject& /*group*/, int /*cacheOps*/) {}

NetgroupObjectHelper::NetgroupObjectHelper() : NisMapObjectHelper(AD_NETGROUP_CATEGORY, "netgroup", 7, true) {}
NetgroupObjectHelper* NetgroupObjectHelper::getInstance() { return nullptr; }
const char** NetgroupObjectHelper::getAttributes() { return ADObjectHelper::getAttributes(); }
void NetgroupObjectHelper::resetAttributes() {}
std::string NetgroupObjectHelper::getFilterValue(const std::string& /*name*/, const std::string& /*filter*/) {
  return std::string();
}
ADObject NetgroupObjectHelper::findNetgroupByName(const std::string& /*name*/, int* /*cacheOps*/) { return none(); }
ADObjectList NetgroupObjectHelper::findNetgroupsByTriple(const std::string& /*name*/,
                                                         const std::string& /*triples*/, int* /*cacheOps*/) {
  return ADObjectList();
}

// Each map helper with its category, map word, type code and case rule.
#define JUVO_NIS_MAP_HELPER_NONE(Name, category, word, type, caseSensitive)    \
  Name::Name() : NisMapObjectHelper(category, word, type, caseSensitive) {}    \
  Name* Name::getInstance() { return nullptr; }                                 \
  const char** Name::getAttributes() { return ADObjectHelper::getAttributes(); }

JUVO_NIS_MAP_HELPER_NONE(ProtocolObjectHelper, AD_PROTOCOL_CATEGORY, "protocol", 8, true)
JUVO_NIS_MAP_HELPER_NONE(RpcObjectHelper, AD_RPC_CATEGORY, "rpc", 9, true)
JUVO_NIS_MAP_HELPER_NONE(HostObjectHelper, AD_HOST_CATEGORY, "host", 10, false)
JUVO_NIS_MAP_HELPER_NONE(EtherObjectHelper, AD_ETHER_CATEGORY, "ether", 13, false)
JUVO_NIS_MAP_HELPER_NONE(NetObjectHelper, AD_NET_CATEGORY, "network", 14, true)
JUVO_NIS_MAP_HELPER_NONE(AliasObjectHelper, AD_ALIAS_CATEGORY, "alias", 11, false)
JUVO_NIS_MAP_HELPER_NONE(ServiceObjectHelper, AD_SERVICE_CATEGORY, "service", 12, true)
JUVO_NIS_MAP_HELPER_NONE(AuUserObjectHelper, AD_AUUSER_CATEGORY, "audit_user", 23, true)
JUVO_NIS_MAP_HELPER_NONE(ProfAttrObjectHelper, AD_PROF_ATTR_CATEGORY, "prof_attr", 20, true)
JUVO_NIS_MAP_HELPER_NONE(ExecAttrObjectHelper, AD_EXEC_ATTR_CATEGORY, "exec_attr", 22, true)
JUVO_NIS_MAP_HELPER_NONE(AuthAttrObjectHelper, AD_AUTH_ATTR_CATEGORY, "auth_attr", 19, true)
JUVO_NIS_MAP_HELPER_NONE(UserAttrObjectHelper, AD_USER_ATTR_CATEGORY, "user_attr", 21, true)
JUVO_NIS_MAP_HELPER_NONE(BootparamsObjectHelper, AD_BOOTPARAMS_CATEGORY, "bootparams", 17, false)
JUVO_NIS_MAP_HELPER_NONE(NetmaskObjectHelper, AD_NETMASK_CATEGORY, "netmask", 15, true)
JUVO_NIS_MAP_HELPER_NONE(PrinterObjectHelper, AD_PRINTER_CATEGORY, "printer", 18, true)
JUVO_NIS_MAP_HELPER_NONE(ProjectObjectHelper, AD_PROJECT_CATEGORY, "project", 16, true)
JUVO_NIS_MAP_HELPER_NONE(AutomountObjectHelper, AD_AUTOMOUNT_CATEGORY, "automount", 24, true)

#undef JUVO_NIS_MAP_HELPER_NONE

AutoMapObjectHelper::AutoMapObjectHelper() : NisMapObjectHelper(AD_AUTO_MAP_CATEGORY, "automountMap", 25, true) {}
AutoMapObjectHelper* AutoMapObjectHelper::getInstance() { return nullptr; }
const char** AutoMapObjectHelper::getAttributes() { return ContainerObjectHelper::getAttributes(); }

ADObject ProtocolObjectHelper::findProtocolByNumber(int /*number*/, int* /*cacheOps*/) { return none(); }
ADObject RpcObjectHelper::findRpcByNumber(int /*number*/, int* /*cacheOps*/) { return none(); }
ADObject HostObjectHelper::findHostByAddr(const std::string& /*address*/, int* /*cacheOps*/) { return none(); }
ADObject HostObjectHelper::findHostByName(const std::string& /*name*/, int* /*cacheOps*/) { return none(); }
ADObject EtherObjectHelper::findEtherByAddr(const std::string& /*address*/, int* /*cacheOps*/) { return none(); }
ADObject NetObjectHelper::findNetByAddr(const std::string& /*network*/, int* /*cacheOps*/) { return none(); }
ADObject ServiceObjectHelper::findServiceByName(const std::string& /*name*/, const std::string& /*protocol*/,
                                                int* /*cacheOps*/) {
  return none();
}
ADObject ServiceObjectHelper::findServiceByPort(int /*port*/, const std::string& /*protocol*/, int* /*cacheOps*/) {
  return none();
}
ADObjectList ExecAttrObjectHelper::findExecAttrsByProfile(const std::string& /*name*/, const std::string& /*id*/,
                                                          const std::string& /*policy*/,
                                                          const std::string& /*type*/, int* /*cacheOps*/) {
  return ADObjectList();
}
ADObjectList ExecAttrObjectHelper::findExecAttrsByPolicyTypeId(const std::string& /*name*/,
                                                               const std::string& /*policy*/,
                                                               const std::string& /*type*/, int* /*cacheOps*/) {
  return ADObjectList();
}
ADObjectList ExecAttrObjectHelper::findExecAttrsByProfiles(const std::string& /*id*/, const std::string& /*policy*/,
                                                           const std::string& /*type*/, int* /*cacheOps*/) {
  return ADObjectList();
}
ADObject ProjectObjectHelper::findProjectById(int /*id*/, int* /*cacheOps*/) { return none(); }
ADObject AutomountObjectHelper::findAutomountEntry(const std::string& /*map*/, const std::string& /*key*/,
                                                   int* /*cacheOps*/) {
  return none();
}
ADObject AutoMapObjectHelper::findAutomountMap(const std::string& /*name*/, int* /*cacheOps*/) { return none(); }

}  // namespace vorn
