// The library's one way up to the object helpers of groups, netgroups and
// NIS map entries: the group helper, the netgroup helper, the NIS map
// helper base and one helper per map. The category table and the search-
// filter dispatch of the AD helper reach them here.
//
// Until those helpers land, no helper exists (but a group helper a test
// installs): every getInstance answers null, each list is the generic attribute list (the automount-map list is
// the container list), and the finders, which need an instance, find
// nothing. The helpers' own units define these classes when they land; the
// map helpers' base is the NIS map helper (nismapobjecthelper.h).
#ifndef JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_
#define JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_

#include <stdint.h>

#include <string>

#include "juvo/base/include/nismapobjecthelper.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/adobject.h"

namespace vorn {

class GroupObjectHelper : public ObjectHelper {
 public:
  // The installed helper; null while none is.
  static GroupObjectHelper* getInstance();
  // Installs the process-wide group helper (null: none), before the
  // category table is first used and before other threads ask for it; a
  // test standing in for the group helper derives from this class.
  static void install(GroupObjectHelper* helper);
  // The list fetched for groups; the union of the principal and group
  // lists.
  static const char** getAttributes();
  static const char** getUserAndGroupAttributes();
  // Empties both lists under gAccess.
  static void resetAttributes();

  // A group by canonical name (a name with "/") or by sAMAccountName; an
  // empty object when none.
  ADObject findGroupByADName(const std::string& name, int* cacheOps);
  // A group by any of its names (flag: as the agent's user lists pass it);
  // an empty object when none.
  ADObject findGroupByName(const std::string& name, bool flag, int* cacheOps);
  // Brings the group's "_Members" up to date (nothing without the helper).
  void checkMembershipRefresh(ADObject& group, int* cacheOps, int unused, void* reserved);
  // The zone group whose "_Gid" is gid (autoPrivate: a user's private group
  // counts); an empty object here.
  virtual ADObject findGroupByGID(uint32_t gid, bool autoPrivate, int* cacheOps);
  // Queues a background refresh of the group's members with cacheOps;
  // nothing here.
  virtual void scheduleMemberRefresh(ADObject& group, int cacheOps);

 protected:
  GroupObjectHelper();
};

class NetgroupObjectHelper : public NisMapObjectHelper {
 public:
  static NetgroupObjectHelper* getInstance();
  static const char** getAttributes();
  // Empties the list under gAccess.
  static void resetAttributes();
  // The value of "name=" in filter, letter case ignored ("" when absent);
  // LDAPException "Missing closing ')' in search filter: %s" when it is not
  // closed.
  static std::string getFilterValue(const std::string& name, const std::string& filter);

  ADObject findNetgroupByName(const std::string& name, int* cacheOps);
  ADObjectList findNetgroupsByTriple(const std::string& name, const std::string& triples, int* cacheOps);

 protected:
  NetgroupObjectHelper();
};

// The map helpers, one per map. Each answers its getInstance and its list;
// the finders beside the key and attribute lookups follow.
#define JUVO_NIS_MAP_HELPER(Name, ...)     \
  class Name : public NisMapObjectHelper { \
   public:                                 \
    static Name* getInstance();            \
    static const char** getAttributes();   \
    __VA_ARGS__                            \
                                           \
   protected:                              \
    Name();                                \
  };

JUVO_NIS_MAP_HELPER(ProtocolObjectHelper, ADObject findProtocolByNumber(int number, int* cacheOps);)
JUVO_NIS_MAP_HELPER(RpcObjectHelper, ADObject findRpcByNumber(int number, int* cacheOps);)
JUVO_NIS_MAP_HELPER(HostObjectHelper, ADObject findHostByAddr(const std::string& address, int* cacheOps);
                    ADObject findHostByName(const std::string& name, int* cacheOps);)
JUVO_NIS_MAP_HELPER(EtherObjectHelper, ADObject findEtherByAddr(const std::string& address, int* cacheOps);)
JUVO_NIS_MAP_HELPER(NetObjectHelper, ADObject findNetByAddr(const std::string& network, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AliasObjectHelper)
JUVO_NIS_MAP_HELPER(ServiceObjectHelper,
                    ADObject findServiceByName(const std::string& name, const std::string& protocol, int* cacheOps);
                    ADObject findServiceByPort(int port, const std::string& protocol, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AuUserObjectHelper)
JUVO_NIS_MAP_HELPER(ProfAttrObjectHelper)
JUVO_NIS_MAP_HELPER(ExecAttrObjectHelper,
                    ADObjectList findExecAttrsByProfile(const std::string& name, const std::string& id,
                                                        const std::string& policy, const std::string& type,
                                                        int* cacheOps);
                    ADObjectList findExecAttrsByPolicyTypeId(const std::string& name, const std::string& policy,
                                                             const std::string& type, int* cacheOps);
                    ADObjectList findExecAttrsByProfiles(const std::string& id, const std::string& policy,
                                                         const std::string& type, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AuthAttrObjectHelper)
JUVO_NIS_MAP_HELPER(UserAttrObjectHelper)
JUVO_NIS_MAP_HELPER(BootparamsObjectHelper)
JUVO_NIS_MAP_HELPER(NetmaskObjectHelper)
JUVO_NIS_MAP_HELPER(PrinterObjectHelper)
JUVO_NIS_MAP_HELPER(ProjectObjectHelper, ADObject findProjectById(int id, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AutomountObjectHelper,
                    ADObject findAutomountEntry(const std::string& map, const std::string& key, int* cacheOps);)
JUVO_NIS_MAP_HELPER(AutoMapObjectHelper, ADObject findAutomountMap(const std::string& name, int* cacheOps);)

#undef JUVO_NIS_MAP_HELPER

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_GROUPOBJECTHELPER_H_
