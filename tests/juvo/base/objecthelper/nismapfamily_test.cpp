// The eighteen map helpers as a family: each one's category, map word,
// type code and letter-case rule, its row of the category table and its
// list there, one instance for every caller, a list built once and handed
// out by address until it is cleared, the custom attributes under the
// names "networks" and "aliases", the automount-map list being the
// container list, and the one-attribute finders of the small maps.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/containerobjecthelper.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::StandInSchema;
using vorn::NisMapObjectHelper;

struct Member {
  const char* name;
  std::function<NisMapObjectHelper*()> instance;
  std::function<const char**()> list;
  std::function<void()> clear;
  int row;  // in the category table
  const char* category;
  const char* map;
  int kind;
  bool caseSensitive;
};

#define MEMBER(Class, row, category, map, kind, cs)                                                  \
  Member {                                                                                           \
    #Class, [] { return static_cast<NisMapObjectHelper*>(vorn::Class::getInstance()); },             \
        [] { return vorn::Class::getAttributes(); }, [] { vorn::Class::clearAttributes(); }, row, category, \
        map, kind, cs                                                                                \
  }

const std::vector<Member>& family() {
  static const std::vector<Member> members = {
      MEMBER(ProtocolObjectHelper, 11, "IpProtocol", "protocol", 8, true),
      MEMBER(RpcObjectHelper, 12, "oncRpc", "rpc", 9, true),
      MEMBER(HostObjectHelper, 13, "ipHost", "host", 10, false),
      MEMBER(EtherObjectHelper, 14, "ieee802Device", "ether", 13, false),
      MEMBER(NetObjectHelper, 15, "ipNetwork", "network", 14, true),
      MEMBER(AliasObjectHelper, 16, "nisMailAlias", "alias", 11, false),
      MEMBER(ServiceObjectHelper, 17, "ipService", "service", 12, true),
      MEMBER(AuUserObjectHelper, 18, "SolarisAuditUser", "audit_user", 23, true),
      MEMBER(ProfAttrObjectHelper, 19, "SolarisProfAttr", "prof_attr", 20, true),
      MEMBER(ExecAttrObjectHelper, 20, "SolarisExecAttr", "exec_attr", 22, true),
      MEMBER(AuthAttrObjectHelper, 21, "SolarisAuthAttr", "auth_attr", 19, true),
      MEMBER(UserAttrObjectHelper, 22, "SolarisUserAttr", "user_attr", 21, true),
      MEMBER(BootparamsObjectHelper, 23, "BootableDevice", "bootparams", 17, false),
      MEMBER(NetmaskObjectHelper, 24, "IpNetmask", "netmask", 15, true),
      MEMBER(PrinterObjectHelper, 25, "sunPrinter", "printer", 18, true),
      MEMBER(ProjectObjectHelper, 26, "SolarisProject", "project", 16, true),
      MEMBER(AutomountObjectHelper, 27, "automount", "automount", 24, true),
      MEMBER(AutoMapObjectHelper, 28, "automountMap", "automountMap", 25, true),
  };
  return members;
}

#undef MEMBER

bool listHas(const char** list, const std::string& name) {
  for (const char** p = list; p != nullptr && *p != nullptr; ++p)
    if (name == *p) return true;
  return false;
}

class NisMapFamily : public object_helper_testing::JoinedZoneTest {};

TEST_F(NisMapFamily, EveryMemberWithItsValuesAndItsTableRow) {
  ASSERT_EQ(18u, family().size());
  std::vector<int> kinds;
  for (const Member& m : family()) {
    NisMapObjectHelper* helper = m.instance();
    ASSERT_NE(nullptr, helper) << m.name;
    EXPECT_EQ(helper, m.instance()) << m.name;
    EXPECT_EQ(m.category, helper->objectCategory()) << m.name;
    EXPECT_EQ(m.map, helper->mapName()) << m.name;
    EXPECT_EQ(m.kind, helper->extType()) << m.name;
    EXPECT_EQ(m.caseSensitive, helper->caseSensitive()) << m.name;
    EXPECT_EQ(helper, vorn::ADObjectHelper::categoryHelper(m.row)) << m.name;
    EXPECT_EQ(m.list(), vorn::ObjectHelper::getAttributesForCategory(m.category)) << m.name;
    // Recognised by address, as the background paged search keeps it.
    EXPECT_TRUE(vorn::ADObjectHelper::isKnownAttributeList(m.list())) << m.name;
    EXPECT_GT(37u, vorn::ADObjectHelper::attributeListId(m.list())) << m.name;
    kinds.push_back(m.kind);
  }
  std::sort(kinds.begin(), kinds.end());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(static_cast<int>(8 + i), kinds[i]);
}

TEST_F(NisMapFamily, ThreadsShareOneInstance) {
  for (const Member& m : family()) {
    NisMapObjectHelper* seen[4] = {};
    std::vector<std::thread> threads;
    for (NisMapObjectHelper*& slot : seen) threads.emplace_back([&slot, &m] { slot = m.instance(); });
    for (std::thread& t : threads) t.join();
    for (NisMapObjectHelper* s : seen) EXPECT_EQ(m.instance(), s) << m.name;
  }
}

TEST_F(NisMapFamily, ListIsBuiltOnceAndKeepsItsAddress) {
  m_schema.categoryAttributes = {"_zoneAttr"};
  for (const Member& m : family()) {
    const char** first = m.list();
    ASSERT_NE(nullptr, first) << m.name;
    EXPECT_EQ(first, m.list()) << m.name;
    if (std::string(m.name) == "AutoMapObjectHelper") {
      EXPECT_EQ(vorn::ContainerObjectHelper::getAttributes(), first);
      m.clear();
      EXPECT_EQ(first, m.list());
      continue;
    }
    EXPECT_TRUE(listHas(first, "_zoneAttr")) << m.name;
    EXPECT_TRUE(listHas(first, AD_OBJECT_CATEGORY)) << m.name;
    // Built: the schema is not asked again until the list is cleared.
    m_schema.categoryAttributes = {"_later"};
    EXPECT_FALSE(listHas(m.list(), "_later")) << m.name;
    m.clear();
    EXPECT_TRUE(listHas(m.list(), "_later")) << m.name;
    m_schema.categoryAttributes = {"_zoneAttr"};
  }
  // A zone-hierarchy reload empties every map list.
  m_schema.categoryAttributes = {"_reloaded"};
  vorn::ObjectHelper::resetAttributeLists();
  for (const Member& m : family()) {
    if (std::string(m.name) != "AutoMapObjectHelper") {
      EXPECT_TRUE(listHas(m.list(), "_reloaded")) << m.name;
    }
  }
}

TEST_F(NisMapFamily, CustomAttributesComeUnderTheirCustomNames) {
  configure(
      "kelvard.custom.attributes.networks: netExtra\nkelvard.custom.attributes.network: netWrong\n"
      "kelvard.custom.attributes.aliases: aliasExtra\nkelvard.custom.attributes.alias: aliasWrong\n"
      "kelvard.custom.attributes.host: hostExtra\n");
  vorn::NetObjectHelper::clearAttributes();
  vorn::AliasObjectHelper::clearAttributes();
  vorn::HostObjectHelper::clearAttributes();
  EXPECT_TRUE(listHas(vorn::NetObjectHelper::getAttributes(), "netExtra"));
  EXPECT_FALSE(listHas(vorn::NetObjectHelper::getAttributes(), "netWrong"));
  EXPECT_TRUE(listHas(vorn::AliasObjectHelper::getAttributes(), "aliasExtra"));
  EXPECT_FALSE(listHas(vorn::AliasObjectHelper::getAttributes(), "aliasWrong"));
  EXPECT_TRUE(listHas(vorn::HostObjectHelper::getAttributes(), "hostExtra"));
  EXPECT_FALSE(listHas(vorn::RpcObjectHelper::getAttributes(), "hostExtra"));
}

TEST_F(NisMapFamily, OneAttributeFinders) {
  const std::string zone = object_helper_testing::JOINED_ZONE;
  m_schema.entries = {
      StandInSchema::entry("IpProtocol", "CN=tcp," + zone, "tcp", {{VORN_PROTOCOL_NUMBER, "6"}}),
      StandInSchema::entry("IpProtocol", "CN=neg," + zone, "neg", {{VORN_PROTOCOL_NUMBER, "-1"}}),
      StandInSchema::entry("oncRpc", "CN=nfs," + zone, "nfs", {{VORN_RPC_NUMBER, "100003"}}),
      StandInSchema::entry("SolarisProject", "CN=default," + zone, "default", {{VORN_PROJECT_PROJID, "3"}}),
      StandInSchema::entry("ipNetwork", "CN=lab," + zone, "lab", {{VORN_NET_NET, "10.1.0.0"}}),
      StandInSchema::entry("sunPrinter", "CN=lp," + zone, "lp", {{VORN_PRINTER_ALIASES, "lp0"}}),
  };
  int ops = 7;
  const struct {
    const char* what;
    std::function<vorn::ADObject()> find;
    const char* found;  // the entry's key ("" none)
    std::string asked;
  } cases[] = {
      {"protocol 6", [&] { return vorn::ProtocolObjectHelper::getInstance()->findProtocolByNumber(6, &ops); }, "tcp",
       "nss |_protoNumber=6 IpProtocol cs"},
      {"protocol -1", [&] { return vorn::ProtocolObjectHelper::getInstance()->findProtocolByNumber(-1, &ops); },
       "neg", "nss |_protoNumber=-1 IpProtocol cs"},
      {"rpc", [&] { return vorn::RpcObjectHelper::getInstance()->findRpcByNumber(100003, &ops); }, "nfs",
       "nss |_rpcNumber=100003 oncRpc cs"},
      {"project", [&] { return vorn::ProjectObjectHelper::getInstance()->findProjectById(3, &ops); }, "default",
       "nss |_projectProjid=3 SolarisProject cs"},
      {"network", [&] { return vorn::NetObjectHelper::getInstance()->findNetByAddr("10.1.0.0", &ops); }, "lab",
       "nss |_netNet=10.1.0.0 ipNetwork cs"},
      {"printer", [&] { return vorn::PrinterObjectHelper::getInstance()->findPrinterByAlias("lp0", &ops); }, "lp",
       "nss |_printerAliases=lp0 sunPrinter cs"},
      {"miss", [&] { return vorn::ProjectObjectHelper::getInstance()->findProjectById(4, &ops); }, "",
       "nss |_projectProjid=4 SolarisProject cs"},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    vorn::ADObject found = c.find();
    EXPECT_EQ(c.found, found.isNull() ? std::string() : found.getString(AD_DESCRIPTION, "")) << c.what;
    EXPECT_EQ(std::vector<std::string>{c.asked}, m_schema.asked) << c.what;
  }
  EXPECT_EQ(7, ops);
}

}  // namespace
