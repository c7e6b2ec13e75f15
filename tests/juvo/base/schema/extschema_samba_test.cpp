// Zone objects and zone lists against the Samba AD DC of
// tests/peers/samba-dc.sh (one DC shared by this program): zones under
// CN=Zones, a parent zone named by a parentLink, a computer-zone decoy and a
// computer zone below a zone's CN=Computers, read through an AD binding with
// the administrator's credential cache and no agent, by a schema that
// copies a zone's parentLink as the zone schema does.
#include "juvo/base/include/extschema.h"

#include <unistd.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adbind.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/setting.h"
#include "support/log_testing.h"
#include "support/netstate_testing.h"
#include "support/samba_dc_testing.h"
#include "support/schema_stub_testing.h"
#include "support/testenv.h"

namespace {

using vorn::ADObject;

// Reads zone objects, zone lists, parent zones and computer zones from a live directory and checks
// both the results and the requests sent to get them. The first case to run loads a small tree of
// zones, which later cases find in place on the shared DC. A case passes a recording binding to a
// schema stub, then looks at the objects returned, the DNs and filters recorded, and the log. The
// fixture's own reads go round the recording, so the counts cover only what the schema asked for.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-samba-dc SAMBA_DC_MODEL=single");

// The names below are built from this one while the program starts, and constants in a file are
// initialized from top to bottom, so this must stay above them, and ZONE6 above HOST1.
const std::string ZONES = "CN=Zones,DC=samdom,DC=test";
const std::string PARENT9 = "CN=Parent9," + ZONES;
const std::string DECOY = "CN=CompZone," + ZONES;
const std::string ZONE6 = "CN=Zone6," + ZONES;
const std::string ZONE4 = "CN=Zone4," + ZONES;
// The computer zone of a host is named after it with ":zone" appended, so a host setting of host1
// leads to this entry.
const std::string HOST1 = "CN=host1:zone,CN=Computers," + ZONE6;
const char* const SCHEMA_LOG = "base.schema";

// The zone schema's reading of a zone object, as far as these reads need
// it: "parentLink:" of the description becomes "_ParentLink".
class ZoneSchema : public schema_stub_testing::SchemaStub {
 public:
  // The markers are the displayName values by which a zone list picks its zones. Version 9 is not
  // among the defaults, which is why PARENT9 can be a parent and yet does not appear in the lists.
  explicit ZoneSchema(std::vector<std::string> markers = {vorn::ZONE_VERSION2, vorn::ZONE_VERSION4,
                                                          vorn::ZONE_VERSION6}) {
    m_zoneMarkers = markers;
  }
  // Counts the load and notes the filter mark before anything else, because the mark is removed
  // again once the zone has been read and could not be seen later. An object without a description
  // gets no link.
  void loadAttributes(ADObject& extension, ADObject& target) override {
    ++loads;
    filters.push_back(extension.getString(VORN_EXT_FILTER, ""));
    if (!extension.attributeExists(AD_DESCRIPTION, true)) return;
    // The prefix "parentLink:" is 11 characters long, and what follows it is the link, a GUID, "@"
    // and a domain. Other values, such as "schema:Dynamic_Schema_2_0", are passed over.
    for (const std::string& v : extension[AD_DESCRIPTION].getValues())
      if (v.compare(0, 11, "parentLink:") == 0) target[VORN_PARENT_LINK] = v.substr(11);
  }
  int loads = 0;
  std::vector<std::string> filters;  // "_ExtensionsFilter" at each load
};

// An AD binding that records the DNs it reads and the filters of its paged
// searches; with answerEmpty its paged searches send nothing and find
// nothing.
class RecordingBinding : public ADBinding {
 public:
  // Domain and server are fixed, so the only difference between two bindings made here is whether
  // they talk to the global catalog.
  RecordingBinding(const std::string& cache, KerberosContext* context, bool gc)
      : ADBinding("samdom.test", cache, context, gc, "dc1.samdom.test", "", false, false) {}
  using ADBinding::fetch;
  using ADBinding::pagedSearch;
  ADObject fetch(const std::string& dn, const char** attributes, const std::string& filter,
                 bool keepExtendedDN) override {
    // Noted before the call, so a read that fails is counted as well.
    fetched.push_back(dn);
    return ADBinding::fetch(dn, attributes, filter, keepExtendedDN);
  }
  boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter, const std::string& base,
                                                     const char** attributes, bool keepExtendedDN) override {
    searched.push_back(filter);
    pageSizes.push_back(pageSize);
    if (!answerEmpty) return ADBinding::pagedSearch(pageSize, filter, base, attributes, keepExtendedDN);
    // An empty list whose last page has already been seen, so going through it ends at once
    // without asking the server for a page.
    auto none = boost::make_shared<PagedObjectListImpl>(this, base, filter, attributes, 2, 0, pageSize, keepExtendedDN);
    none->lastPage = true;
    return none;
  }
  std::vector<std::string> fetched;
  std::vector<std::string> searched;
  std::vector<int> pageSizes;
  // May be switched within a case, since it is looked at on each paged search.
  bool answerEmpty = false;
};

// The GUID as bare hexadecimal digits, the form used in GUID DNs and in the attributes the schema
// adds.
std::string hexOf(const ADObject& object) { return vorn::guidToHex(object.guid().data()); }
// The GUID as dashed text. A parent link or zone setting may carry either form.
std::string textOf(const ADObject& object) { return vorn::guidToString(object.guid().data()); }

class ZoneSamba : public netstate_testing::LocatorTest {
 protected:
  void SetUp() override {
    LocatorTest::SetUp();
    // A fatal failure or skip in the base returns only from the base's SetUp, so it has to be
    // checked here before going on.
    if (HasFatalFailure() || IsSkipped()) return;
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    ASSERT_TRUE(samba_dc_testing::useOwnDc(m_dc, &why)) << why;
    m_cache = "FILE:" + m_dir.file("cc");
    ASSERT_TRUE(m_dc.kinitAdministrator(m_cache)) << "kinit of the administrator failed";
    // The DC serves no time: the locator's probe of the new bindings skips it.
    config("log.base.schema: TRACE\nkelvard.sntp.enabled: false\n");
    // The binding keeps a plain pointer to the context, so the context is made first and, in
    // TearDown, released last.
    m_context.reset(new KerberosContext());
    m_binding.reset(new RecordingBinding(m_cache, m_context.get(), false));
    // An assertion that fails inside loadZones leaves only that function. This wrapper makes it
    // stop SetUp too.
    ASSERT_NO_FATAL_FAILURE(loadZones());
    // Each case starts counting its reads from zero.
    m_binding->fetched.clear();
  }
  void TearDown() override {
    m_binding.reset();
    m_context.reset();
    ::unsetenv("KRB5_CONFIG");
    LocatorTest::TearDown();
  }

  // The zone entries, added by the first case of the program (the DC keeps
  // them for the later ones).
  void loadZones() {
    // HOST1 is the last entry added, so if it is there, the whole tree is. Otherwise whatever an
    // interrupted run left behind is removed and the tree is built again.
    if (!read(HOST1).isNull()) return;
    m_dc.removeTree(ZONES);
    ASSERT_EQ(0, m_dc.addLdif("dn: " + ZONES + "\nobjectClass: container\n\n"
                              "dn: " + PARENT9 + "\nobjectClass: container\ndisplayName: $VornZoneVersion9\n"
                              "description: schema:Dynamic_Schema_2_0\n\n"
                              "dn: " + DECOY + "\nobjectClass: container\ndisplayName: $VornComputerZoneVersion1\n"));
    // The server chooses the GUIDs, so these two entries must exist and be read back before the
    // links to them can be written in the second step.
    const ADObject parent = read(PARENT9);
    const ADObject decoy = read(DECOY);
    ASSERT_FALSE(parent.isNull());
    ASSERT_FALSE(decoy.isNull());
    // ZONE6 names its parent by dashed text and ZONE4 by bare digits. Entries stand in the order
    // in which they can be added, each container before what lies below it.
    ASSERT_EQ(0, m_dc.addLdif("dn: " + ZONE6 + "\nobjectClass: container\ndisplayName: $VornZoneVersion6\n"
                              "description: parentLink:" + textOf(parent) + "@samdom.test\n"
                              "description: schema:Dynamic_Schema_2_0\n\n"
                              "dn: " + ZONE4 + "\nobjectClass: container\ndisplayName: $VornZoneVersion4\n"
                              "description: parentLink:" + hexOf(decoy) + "@samdom.test\n\n"
                              "dn: CN=Computers," + ZONE6 + "\nobjectClass: container\n\n"
                              "dn: " + HOST1 + "\nobjectClass: container\ndisplayName: $VornComputerZoneVersion1\n"));
  }
  // The object at dn with the zone attributes; a null handle when absent.
  ADObject read(const std::string& dn) {
    try {
      // Naming the base class skips the override, so reads made by the fixture do not show up in
      // fetched.
      return m_binding->ADBinding::fetch(dn, vorn::ExtSchema::zoneAttrs(), "(objectclass=*)", false);
    } catch (const VORNException& e) {
      // LDAP result 32 means that there is no such object, which is an expected answer here. Any
      // other error is passed on, so that a broken connection is not mistaken for a missing zone.
      if (e.rc() != 32) throw;
      return ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    }
  }
  bool logged(const std::string& line) { return log_testing::contains(lines(SCHEMA_LOG), line); }

  samba_dc_testing::SambaDc m_dc;
  vorn_test::TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<KerberosContext> m_context;
  std::unique_ptr<RecordingBinding> m_binding;
};

TEST_F(ZoneSamba, TheZoneObjectIsReadByItsGuidInEitherTextForm) {
  const ADObject stored = read(ZONE6);
  ASSERT_FALSE(stored.isNull());
  // Both forms of one GUID must lead to the same object and, as checked after the loop, to the
  // same DN sent to the server.
  for (const std::string& guid : {textOf(stored), hexOf(stored)}) {
    ZoneSchema schema;
    schema.setZoneGuid(guid, false);
    int ops = 11;
    ADObject zone = schema.getZoneObject(m_binding.get(), &ops);
    ASSERT_FALSE(zone.isNull()) << guid;
    EXPECT_EQ(ZONE6, zone.dn()) << guid;
    EXPECT_EQ(std::vector<std::string>{"26"}, schema.filters) << "read as a zone object";
    EXPECT_FALSE(zone.attributeExists(VORN_EXT_FILTER)) << "the mark is gone again";
    EXPECT_EQ(textOf(read(PARENT9)) + "@samdom.test", zone.getString(VORN_PARENT_LINK, ""));
    EXPECT_EQ(hexOf(stored), zone.getString(VORN_OBJ_EXTENDED, ""));
    EXPECT_EQ(ADObject(stored).getString(AD_USN_CHANGED, "?"), zone.getString(VORN_EXTOBJ_USN + hexOf(stored), ""));
  }
  // One read for each form. The fixture's own reads within the loop are not counted.
  EXPECT_EQ(2u, m_binding->fetched.size());
  EXPECT_EQ("<GUID=" + hexOf(stored) + ">", m_binding->fetched.front());
  EXPECT_EQ(m_binding->fetched.front(), m_binding->fetched.back());

  ZoneSchema unknown;
  const std::string missing = "0badc0de-0000-4000-8000-000000000001";
  // Well formed but carried by no object, so the failure comes from the lookup and not from
  // parsing the text. The error repeats the GUID as it was given.
  unknown.setZoneGuid(missing, false);
  int ops = 11;
  try {
    unknown.getZoneObject(m_binding.get(), &ops);
    ADD_FAILURE() << "an unknown zone is not found";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_EQ("Zone " + missing + " not found", std::string(e.what()));
    EXPECT_EQ(0, e.rc());
  }
  EXPECT_TRUE(logged("ERROR Can't find my zone object (" + missing + "). Don't know what to do."));
}

TEST_F(ZoneSamba, TheZoneListHoldsTheZonesOfTheSchemasMarkers) {
  ZoneSchema schema;
  vorn::ADObjectList zones = schema.getZoneList(m_binding.get(), "");
  ASSERT_EQ(1u, m_binding->searched.size());
  EXPECT_EQ("(&(|(objectCategory=Container)(objectCategory=OrganizationalUnit))(|(displayName=$VornZoneVersion2)"
            "(displayName=$VornZoneVersion4)(displayName=$VornZoneVersion6)))",
            m_binding->searched.front());
  EXPECT_EQ(100, m_binding->pageSizes.front());
  // A set, because the server promises no order for the zones it returns.
  std::set<std::string> dns;
  for (ADObject& zone : zones) {
    dns.insert(zone.dn());
    EXPECT_EQ(hexOf(zone), zone.getString(VORN_ZONE_GUID, "")) << zone.dn();
    EXPECT_EQ(hexOf(zone), zone.getString(VORN_OBJ_EXTENDED, "")) << zone.dn();
    EXPECT_TRUE(logged("DEBUG found " + zone.getString(AD_DISPLAY_NAME, "") + " " + zone.dn() + " guid " +
                       textOf(zone)));
  }
  // PARENT9 is left out because its version is not among the markers, and the decoy and HOST1
  // because they carry the computer-zone marker.
  EXPECT_EQ((std::set<std::string>{ZONE6, ZONE4}), dns);

  // A name is one more term, escaped.
  m_binding->answerEmpty = true;
  vorn::ADObjectList none = schema.getZoneList(m_binding.get(), "a*(b");
  EXPECT_EQ("(&(|(objectCategory=Container)(objectCategory=OrganizationalUnit))(|(displayName=$VornZoneVersion2)"
            "(displayName=$VornZoneVersion4)(displayName=$VornZoneVersion6))(name=a\\*\\(b))",
            m_binding->searched.back());
  // No zones is an empty list and not a null handle, so a caller can go through it without a
  // check.
  EXPECT_FALSE(none.isNull());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(logged("DEBUG There are no zones"));
  m_binding->answerEmpty = false;

  // Markers no zone carries: an empty list.
  ZoneSchema other({vorn::ZONE_VERSION3});
  vorn::ADObjectList empty = other.getZoneList(m_binding.get(), "");
  ASSERT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.empty());
}

TEST_F(ZoneSamba, TheZoneListThroughTheGlobalCatalogReadsEachZoneFromItsDomain) {
  RecordingBinding gc(m_cache, m_context.get(), true);
  // A paged search does not connect the binding: a read does.
  ASSERT_FALSE(gc.ADBinding::fetch(ZONE6, vorn::ObjectHelper::dnOnlyAttrs(), "(objectclass=*)", false).isNull());
  ZoneSchema schema;
  vorn::ADObjectList zones = schema.getZoneList(&gc, "");
  std::set<std::string> dns;
  for (ADObject& zone : zones) {
    dns.insert(zone.dn());
    EXPECT_TRUE(zone.attributeExists(AD_DISPLAY_NAME, true)) << "read in full from its domain: " << zone.dn();
    EXPECT_EQ(hexOf(zone), zone.getString(VORN_ZONE_GUID, "")) << zone.dn();
  }
  EXPECT_EQ((std::set<std::string>{ZONE6, ZONE4}), dns);
  // The full objects therefore came through other bindings, made for the domains of the zones
  // listed.
  EXPECT_TRUE(gc.fetched.empty()) << "the catalog only lists";
}

TEST_F(ZoneSamba, TheParentZoneIsTheZoneItsLinkNames) {
  ZoneSchema schema;
  int ops = 11;
  ADObject zone6 = read(ZONE6);
  // read() returns the plain entry, without passing it through the schema, so the link has to be
  // put on by hand.
  zone6[VORN_PARENT_LINK] = textOf(read(PARENT9)) + "@samdom.test";
  ADObject parent = schema.getParentZoneObject(m_binding.get(), zone6, &ops);
  ASSERT_FALSE(parent.isNull());
  EXPECT_EQ(PARENT9, parent.dn());
  EXPECT_EQ("$VornZoneVersion9", parent.getString(AD_DISPLAY_NAME, ""));
  // The parent is loaded through the schema once, like any other zone object.
  EXPECT_EQ(1, schema.loads);
  EXPECT_FALSE(logged("DEBUG Creating new ADBinding to domain samdom.test to search for parent object."))
      << "the binding of the link's domain is used";

  // Through the catalog a binding of the link's domain is made.
  RecordingBinding gc(m_cache, m_context.get(), true);
  EXPECT_EQ(PARENT9, schema.getParentZoneObject(&gc, zone6, &ops).dn());
  EXPECT_TRUE(logged("DEBUG Creating new ADBinding to domain samdom.test to search for parent object."));
  EXPECT_TRUE(gc.fetched.empty());

  // A link to the computer-zone decoy is no parent.
  ADObject zone4 = read(ZONE4);
  zone4[VORN_PARENT_LINK] = hexOf(read(DECOY)) + "@samdom.test";
  // Cleared so that the count below covers the decoy alone: it is read once and then refused for
  // what it is, not for a failed lookup.
  m_binding->fetched.clear();
  EXPECT_TRUE(schema.getParentZoneObject(m_binding.get(), zone4, &ops).isNull());
  EXPECT_EQ(1u, m_binding->fetched.size());

  // No link, an empty one, one without "@": nothing is read.
  m_binding->fetched.clear();
  // PARENT9 has no parentLink in its description, so it stands for the top of a chain.
  ADObject top = read(PARENT9);
  EXPECT_TRUE(schema.getParentZoneObject(m_binding.get(), top, &ops).isNull());
  for (const std::string& link : {std::string(), textOf(read(PARENT9))}) {
    zone6[VORN_PARENT_LINK] = link;
    EXPECT_TRUE(schema.getParentZoneObject(m_binding.get(), zone6, &ops).isNull()) << link;
  }
  EXPECT_TRUE(m_binding->fetched.empty());

  // A link whose GUID text is bad, or names nothing: skipped.
  for (const std::string& link : {std::string("nonsense@samdom.test"),
                                  std::string("0badc0de-0000-4000-8000-000000000002@samdom.test")}) {
    zone6[VORN_PARENT_LINK] = link;
    EXPECT_TRUE(schema.getParentZoneObject(m_binding.get(), zone6, &ops).isNull()) << link;
    EXPECT_TRUE(logged("DEBUG Can't fetch parent zone " + link + ", skipped.")) << link;
  }
}

TEST_F(ZoneSamba, TheComputerZoneOfThisHostIsBelowTheZonesComputers) {
  ADObject zone = read(ZONE6);
  // Without a host name there is no DN to build, so the method returns before it reads anything.
  EXPECT_TRUE(vorn::ExtSchema::fetchComputerZone(m_binding.get(), zone).isNull()) << "no host setting";
  EXPECT_TRUE(m_binding->fetched.empty());

  vorn::saveSetting(SETTING_HOST_NAME, "host1");
  ADObject host = vorn::ExtSchema::fetchComputerZone(m_binding.get(), zone);
  ASSERT_FALSE(host.isNull());
  EXPECT_EQ(HOST1, host.dn());
  // The method is static and uses no schema's loading, so the attributes that a schema adds are
  // absent.
  EXPECT_FALSE(host.attributeExists(VORN_OBJ_EXTENDED)) << "returned as read";

  vorn::saveSetting(SETTING_HOST_NAME, "host2");
  EXPECT_TRUE(vorn::ExtSchema::fetchComputerZone(m_binding.get(), zone).isNull()) << "no computer zone";
  // One read for host1 and one for host2. The missing entry was looked for and came back as a null
  // handle, not as an exception.
  EXPECT_EQ(2u, m_binding->fetched.size());
}

}  // namespace
