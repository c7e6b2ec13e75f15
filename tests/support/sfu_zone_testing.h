// An SFU zone schema whose zone object is built by the test: the zone's
// keywords (one "name:value" per description value) are read through the
// schema's own zone attribute map, as a zone read from the directory is.
// And a caching binding of a given domain that records its searches and
// writes and answers them from canned lists. And the SFU zones of the tests
// with a Samba DC, made in its directory, and of the benchmarks. No gtest.
#ifndef TESTS_SUPPORT_SFU_ZONE_TESTING_H_
#define TESTS_SUPPORT_SFU_ZONE_TESTING_H_

#include <functional>
#include <string>
#include <vector>

#include "juvo/base/include/sfuschema.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/adobject.h"
#include "juvo/lumo/names.h"

namespace sfu_zone_testing {

const char* const ZONE_DN = "CN=Sfu,CN=Zones,DC=samdom,DC=test";

class KeywordZoneSchema : public vorn::SFUSchema {
 public:
  KeywordZoneSchema(const std::string& schemaName, const std::vector<std::string>& keywords)
      : vorn::SFUSchema(0, schemaName, ZONE_DN, 1), m_keywords(keywords) {}

  void setKeywords(const std::vector<std::string>& keywords) { m_keywords = keywords; }
  int zoneReads = 0;

  vorn::ADObject fetchZoneObject() override {
    ++zoneReads;
    vorn::ADObject zone;
    zone[AD_DN] = ZONE_DN;
    zone[AD_OBJECT_CATEGORY] = "CN=Container,CN=Schema,CN=Configuration,DC=samdom,DC=test";
    zone[AD_DISPLAY_NAME] = "$VornZoneVersion9";
    zone[AD_USN_CHANGED] = "1";  // read fresh: its keywords are loaded
    for (const std::string& k : m_keywords) zone[AD_DESCRIPTION] += k;
    zone[VORN_EXT_FILTER] = 26;
    loadAttributes(zone, zone);
    zone.erase(VORN_EXT_FILTER);
    return zone;
  }
  vorn::ADObject getZoneObject(Binding*, int*) override { return fetchZoneObject(); }

 private:
  std::vector<std::string> m_keywords;
};

// The SFU zones of a Samba DC's directory: "$VornZoneVersion9" containers
// under SAMBA_ZONES whose description holds their keywords; "nis1zone" of
// the NIS domain nis1 and "badmapzone", which maps only the NIS-domain
// attribute. MAKE_SAMBA_ZONES is a program for SambaDc::python that makes
// those not there yet; its argument is SAMBA_ZONES in quotes. The objectGUID
// of a zone, in storage order, is what the schemas take as the zone GUID.
const char* const SAMBA_ZONES = "CN=SfuZones,DC=samdom,DC=test";
const char* const NIS1_ZONE = "nis1zone";
const char* const NIS1_DOMAIN = "nis1";
const char* const MAKE_SAMBA_ZONES =
    "zones = sys.argv[1]\n"
    "for dn, keywords in [(zones, None), ('CN=nis1zone,' + zones, ['nisdomain:nis1']),\n"
    "                     ('CN=badmapzone,' + zones, ['nisdomain:nis1', 'MapNisDomain:carLicense'])]:\n"
    "    m = {'dn': dn, 'objectClass': 'container'}\n"
    "    if keywords:\n"
    "        m['displayName'] = '$VornZoneVersion9'\n"
    "        m['description'] = keywords\n"
    "    try:\n"
    "        db.add(m)\n"
    "    except ldb.LdbError as e:\n"
    "        if e.args[0] != ldb.ERR_ENTRY_ALREADY_EXISTS: raise\n";

// A classic SFU zone as the zone's console makes it, in LDIF: the zones
// container zones, the container CN=<name> under it whose displayName is
// the version ("$VornZoneVersion4") and whose description values are the
// zone's keywords ("nisdomain:samdom"), and, with netgroups given (empty or
// not), the NIS map containers CN=netgroup,CN=NisMaps of the zone holding
// one entry per NIS map entry: its name and its line of members. Entries of
// several zones under one zones container may be joined: MAKE_ENTRIES adds
// only what is not there yet.
struct NisMapEntry {
  std::string name;
  std::string line;  // "(host,user,domain) ... member"
};
inline std::string classicZoneDn(const std::string& zones, const std::string& name) {
  return "CN=" + name + "," + zones;
}
inline std::string classicZoneLdif(const std::string& zones, const std::string& name, const std::string& version,
                                   const std::vector<std::string>& keywords,
                                   const std::vector<NisMapEntry>* netgroups = nullptr) {
  const std::string zone = classicZoneDn(zones, name);
  std::string ldif = "dn: " + zones + "\nobjectClass: container\n\ndn: " + zone +
                     "\nobjectClass: container\ndisplayName: " + version + "\n";
  for (const std::string& k : keywords) ldif += "description: " + k + "\n";
  ldif += "\n";
  if (netgroups == nullptr) return ldif;
  const std::string map = "CN=netgroup,CN=NisMaps," + zone;
  ldif += "dn: CN=NisMaps," + zone + "\nobjectClass: container\n\ndn: " + map + "\nobjectClass: container\n\n";
  for (const NisMapEntry& e : *netgroups)
    ldif += "dn: CN=" + e.name + "," + map + "\nobjectClass: classStore\ndescription: " + e.name +
            "\nadminDescription: " + e.line + "\n\n";
  return ldif;
}

// A program for SambaDc::python that adds the entries of the LDIF text of
// its first argument that are not there yet and prints "guid=" and the
// objectGUID, in storage order, of the entry its second argument names.
const char* const MAKE_ENTRIES =
    "for kind, m in db.parse_ldif(sys.argv[1]):\n"
    "    try:\n"
    "        db.add(m)\n"
    "    except ldb.LdbError as e:\n"
    "        if e.args[0] != ldb.ERR_ENTRY_ALREADY_EXISTS: raise\n"
    "r = db.search(base=sys.argv[2], scope=ldb.SCOPE_BASE, attrs=['objectGUID'])\n"
    "print('guid=' + bytes(r[0]['objectGUID'][0]).hex())\n";

// Makes the entries of ldif with the DC's Python bindings (MAKE_ENTRIES on
// dc, a SambaDc) and reads the objectGUID of the zone dn into *guid (32 hex
// digits in storage order, the "zone" setting of a host that joins it).
// "" or what went wrong.
template <class Dc>
std::string makeZone(const Dc& dc, const std::string& ldif, const std::string& dn, std::string* guid) {
  int rc = -1;
  const std::string out = dc.python(MAKE_ENTRIES, "'" + ldif + "' '" + dn + "'", &rc);
  const std::string::size_type at = out.find("guid=");
  *guid = at == std::string::npos ? std::string() : out.substr(at + 5, 32);
  if (rc != 0 || guid->size() != 32 || guid->find_first_not_of("0123456789abcdef") != std::string::npos)
    return "making the zone " + dn + " failed: " + out;
  return std::string();
}

// The SFU zone a host of the Samba DC joins (the settings "zone" and
// "schema" naming it, the hierarchy loaded by the agent's start): under
// SAMBA_ZONES, of the NIS domain that samba-tool's --nis-domain=samdom
// stamps on users and groups, with the NIS map containers a zone's
// netgroups live in. A classic zone ("$VornZoneVersion4"): without roles,
// every user of its NIS domain is visible with the login rights.
// makeJoinedZone makes what is not there yet.
const char* const JOINED_ZONE = "CN=samdomzone,CN=SfuZones,DC=samdom,DC=test";
const char* const JOINED_NIS_DOMAIN = "samdom";
const char* const JOINED_SCHEMA = "SFU_3_0";
const char* const JOINED_NETGROUPS = "CN=netgroup,CN=NisMaps,CN=samdomzone,CN=SfuZones,DC=samdom,DC=test";
template <class Dc>
std::string makeJoinedZone(const Dc& dc, std::string* guid) {
  const std::vector<NisMapEntry> none;
  return makeZone(dc,
                  classicZoneLdif(SAMBA_ZONES, "samdomzone", "$VornZoneVersion4",
                                  {std::string("nisdomain:") + JOINED_NIS_DOMAIN}, &none),
                  JOINED_ZONE, guid);
}

// A caching binding without a server, of one domain.
class RecordingBinding : public VARedarBinding {
 public:
  using VARedarBinding::search;
  explicit RecordingBinding(const std::string& domain)
      : VARedarBinding(nullptr, "", domain, "", "", false), m_domainName(domain) {}

  struct Search {
    std::string filter;
    std::string base;
  };
  std::vector<Search> searches;
  std::vector<vorn::ADObject> results;  // what every search finds
  // Each update: the object's dirty attributes "name=v1,v2" (empty: "name=").
  std::vector<std::vector<std::string>> updates;
  std::function<void(vorn::ADObject&)> onUpdate;  // may throw

  std::string getDomain() override { return m_domainName; }
  std::string getServer() override { return "dc." + m_domainName; }
  bool isConnectedMode() override { return true; }
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char**, int, int, int*, bool,
                            bool) override {
    searches.push_back({filter, base});
    vorn::ADObjectList list(true);
    for (const vorn::ADObject& o : results) list.insert(list.end(), o);
    return list;
  }
  vorn::ADObjectList search(const std::string& filter, const std::string& base, const char** attributes, int scope,
                            int sizeLimit, bool, bool) override {
    int ops = 0;
    return search(filter, base, attributes, scope, sizeLimit, &ops, false, false);
  }
  void update(vorn::ADObject& object, int) override {
    std::vector<std::string> dirty;
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!it->second.isDirty() || it->first.compare(0, 1, "_") == 0) continue;
      std::string text = it->first + "=";
      bool first = true;
      for (const std::string& v : it->second) {
        text += (first ? "" : ",") + v;
        first = false;
      }
      dirty.push_back(text);
    }
    updates.push_back(dirty);
    if (onUpdate) onUpdate(object);
  }

 private:
  std::string m_domainName;
};

}  // namespace sfu_zone_testing

#endif  // TESTS_SUPPORT_SFU_ZONE_TESTING_H_
