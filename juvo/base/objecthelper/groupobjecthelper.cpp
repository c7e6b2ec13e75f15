// The answers of the group, netgroup and NIS map helpers while none exists:
// no instance, the generic attribute list (the container list for
// automount maps), and finders that find nothing.
#include "juvo/base/include/groupobjecthelper.h"

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"

namespace vorn {

namespace {
ADObject none() { return ADObject(static_cast<ADObjectImpl*>(nullptr)); }
}  // namespace

GroupObjectHelper::GroupObjectHelper() : ObjectHelper("Group") {}
GroupObjectHelper* GroupObjectHelper::getInstance() { return nullptr; }
const char** GroupObjectHelper::getAttributes() { return ADObjectHelper::getAttributes(); }
const char** GroupObjectHelper::getUserAndGroupAttributes() { return ADObjectHelper::getAttributes(); }
void GroupObjectHelper::resetAttributes() {}
ADObject GroupObjectHelper::findGroupByADName(const std::string& /*name*/, int* /*cacheOps*/) { return none(); }

NisMapObjectHelper::NisMapObjectHelper() : ObjectHelper("") {}
ADObject NisMapObjectHelper::findNSSObjectByKey(const std::string& /*key*/, int* /*cacheOps*/) { return none(); }
ADObject NisMapObjectHelper::findNSSObjectByAttribute(const std::string& /*base*/, const std::string& /*attribute*/,
                                                      const std::string& /*value*/, int* /*cacheOps*/) {
  return none();
}

NetgroupObjectHelper::NetgroupObjectHelper() {}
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

#define JUVO_NIS_MAP_HELPER_NONE(Name)                                          \
  Name::Name() {}                                                               \
  Name* Name::getInstance() { return nullptr; }                                 \
  const char** Name::getAttributes() { return ADObjectHelper::getAttributes(); }

JUVO_NIS_MAP_HELPER_NONE(ProtocolObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(RpcObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(HostObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(EtherObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(NetObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(AliasObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(ServiceObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(AuUserObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(ProfAttrObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(ExecAttrObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(AuthAttrObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(UserAttrObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(BootparamsObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(NetmaskObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(PrinterObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(ProjectObjectHelper)
JUVO_NIS_MAP_HELPER_NONE(AutomountObjectHelper)

#undef JUVO_NIS_MAP_HELPER_NONE

AutoMapObjectHelper::AutoMapObjectHelper() {}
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
