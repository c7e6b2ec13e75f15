// The services map helper over fixture entries of the joined zone: the
// name search with a protocol, with an empty one ("tcp", then "udp"), the
// alias search that carries the protocol as given, and the port search.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/lumo/names.h"
#include "support/object_helper_testing.h"

namespace {

using object_helper_testing::dnOrNone;
using object_helper_testing::JOINED_ZONE;
using object_helper_testing::StandInSchema;
using vorn::ADObject;
using vorn::ServiceObjectHelper;

// Two services share the name telnet and differ only in protocol, tftp exists for udp alone, and
// http is the one entry with an alias. Each search path therefore has an entry that only it can
// reach.
class ServiceLookups : public object_helper_testing::JoinedZoneTest {
 protected:
  void SetUp() override {
    JoinedZoneTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before entries are added.
    if (IsSkipped() || HasFatalFailure()) return;
    // The udp entry goes in before the tcp one, so a tcp answer to an empty protocol shows the
    // search order and not the order of the entries.
    add("telnet", "udp", "23");
    add("telnet", "tcp", "23");
    add("tftp", "udp", "69");
    add("http", "tcp", "80", "www");
  }
  void add(const std::string& name, const std::string& protocol, const std::string& port,
           const std::string& alias = "") {
    std::vector<std::pair<std::string, std::string>> attributes = {
        {VORN_SERVICE_NAME, name}, {VORN_SERVICE_PROTO, protocol}, {VORN_SERVICE_PORT, port}};
    // Without an alias the attribute is left out altogether, not stored as an empty value.
    if (!alias.empty()) attributes.push_back({VORN_SERVICE_ALIASES, alias});
    m_schema.entries.push_back(StandInSchema::entry(AD_SERVICE_CATEGORY, dn(name, protocol), name, attributes));
  }
  // The protocol is part of the CN, which keeps the two telnet entries apart: telnet with udp
  // gives CN=telnet_udp,CN=services and then the joined zone.
  static std::string dn(const std::string& name, const std::string& protocol) {
    return "CN=" + name + "_" + protocol + ",CN=services," + std::string(JOINED_ZONE);
  }

  ServiceObjectHelper& services() { return *ServiceObjectHelper::getInstance(); }
};

TEST_F(ServiceLookups, ByName) {
  // The asked column lists every search in order, so a missing, extra or swapped search fails the
  // case even when the right entry is found. In the www case with an empty protocol, tcp and udp
  // are tried by name, then the alias search sends an empty _serviceProto, which none of the
  // entries carries.
  const struct {
    const char* what;
    const char* name;
    const char* protocol;
    std::string found;
    std::vector<std::string> asked;
  } cases[] = {
      {"protocol given", "telnet", "udp", dn("telnet", "udp"), {"nss telnet|_serviceProto=udp ipService cs"}},
      {"empty protocol: tcp first", "telnet", "", dn("telnet", "tcp"), {"nss telnet|_serviceProto=tcp ipService cs"}},
      {"empty protocol: then udp",
       "tftp",
       "",
       dn("tftp", "udp"),
       {"nss tftp|_serviceProto=tcp ipService cs", "nss tftp|_serviceProto=udp ipService cs"}},
      {"alias with its protocol",
       "www",
       "tcp",
       dn("http", "tcp"),
       {"nss www|_serviceProto=tcp ipService cs", "nss |_serviceAliases=www,_serviceProto=tcp ipService cs"}},
      {"alias with an empty protocol: no tcp or udp retry",
       "www",
       "",
       "<none>",
       {"nss www|_serviceProto=tcp ipService cs", "nss www|_serviceProto=udp ipService cs",
        "nss |_serviceAliases=www,_serviceProto= ipService cs"}},
      {"letter case counts", "TELNET", "tcp", "<none>",
       {"nss TELNET|_serviceProto=tcp ipService cs", "nss |_serviceAliases=TELNET,_serviceProto=tcp ipService cs"}},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    // Both www cases log the same line, so without this mark the second could pass on the line
    // left by the first.
    const size_t before = lines("base.objecthelper.service").size();
    int ops = 7;
    EXPECT_EQ(c.found, dnOrNone(services().findServiceByName(c.name, c.protocol, &ops))) << c.what;
    EXPECT_EQ(c.asked, m_schema.asked) << c.what;
    // A name search has the name between "nss " and the bar, as in "nss www|_"; only the alias
    // search starts with "nss |_". It is the last search when it happens, so looking at the final
    // element is enough.
    const bool aliasTried = c.asked.back().compare(0, 6, "nss |_") == 0;
    EXPECT_EQ(aliasTried, log_testing::contains(linesAfter("base.objecthelper.service", before),
                                                "DEBUG name '" + std::string(c.name) +
                                                    "' not found in attr '_serviceName'. Try in attr "
                                                    "'_serviceAliases' ..."))
        << c.what;
  }
}

// Comparing with a one-element list proves that a port lookup searches once: an empty protocol is
// not retried as tcp or udp, and port -1 still goes into the search unchanged.
TEST_F(ServiceLookups, ByPortWithTheProtocolAsGiven) {
  const struct {
    int port;
    const char* protocol;
    std::string found;
    const char* asked;
  } cases[] = {
      {23, "udp", dn("telnet", "udp"), "nss |_servicePort=23,_serviceProto=udp ipService cs"},
      {23, "tcp", dn("telnet", "tcp"), "nss |_servicePort=23,_serviceProto=tcp ipService cs"},
      {23, "", "<none>", "nss |_servicePort=23,_serviceProto= ipService cs"},
      {-1, "tcp", "<none>", "nss |_servicePort=-1,_serviceProto=tcp ipService cs"},
  };
  for (const auto& c : cases) {
    m_schema.asked.clear();
    // The lookup takes this by pointer, so it is set anew for each case.
    int ops = 7;
    EXPECT_EQ(c.found, dnOrNone(services().findServiceByPort(c.port, c.protocol, &ops))) << c.port << c.protocol;
    EXPECT_EQ(std::vector<std::string>{c.asked}, m_schema.asked) << c.port << c.protocol;
  }
}

}  // namespace
