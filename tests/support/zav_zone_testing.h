// Zone data on the Samba DC for the zone schema's tests: under
// "CN=Zones,DC=samdom,DC=test" a "$VornZoneVersion6" zone and a
// "$VornZoneVersion4" zone, each with its settings as description keywords
// and its child containers, holding serviceConnectionPoint profiles of users,
// groups and computers made with samba-tool. A profile names its AD object
// by managedBy and by the keyword "parentLink:<SID>". load() adds it all
// once per DC (the DC keeps it for the program's later cases) and answers
// the DNs and SIDs. A "$VornZoneVersion7" RFC 2307 zone comes with them
// (below). No gtest: benchmarks use it too.
#ifndef TESTS_SUPPORT_ZAV_ZONE_TESTING_H_
#define TESTS_SUPPORT_ZAV_ZONE_TESTING_H_

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/samba_dc_testing.h"

namespace zav_zone_testing {

const std::string DOMAIN_DN = "DC=samdom,DC=test";
const std::string ZONES = "CN=Zones," + DOMAIN_DN;
const std::string ZONE6 = "CN=Zav6," + ZONES;
const std::string ZONE4 = "CN=Zav4," + ZONES;

// The child containers of a zone, as RDN prefixes.
inline const std::vector<std::string>& childContainers() {
  static const std::vector<std::string> rdns = {
      "CN=Users,",          "CN=Groups,",          "CN=Computers,",           "CN=LocalUsers,",
      "CN=LocalGroups,",    "CN=NisMaps,",         "CN=netgroup,CN=NisMaps,", "CN=hosts,CN=NisMaps,",
      "CN=auto.home,CN=NisMaps,"};
  return rdns;
}

// The directory accounts behind the profiles (sAMAccountName without "$"
// for computers). zavbare has no dNSHostName; bob has a profile in the
// version-4 zone only.
const char* const USER = "alice";
const char* const USER4 = "bob";
const char* const GROUP = "zavgroup";
const char* const COMPUTER = "zavhost";
const char* const BARE_COMPUTER = "zavbare";
const char* const COMPUTER_DNS_NAME = "zavhost.samdom.test";

// A directory account: its DN and its SID text.
struct Account {
  std::string dn;
  std::string sid;
};

// The LDIF of a zone container (its displayName marker and description
// keywords) and of its child containers.
inline std::string zoneLdif(const std::string& zone, const std::string& marker,
                            const std::vector<std::string>& keywords) {
  std::string ldif = "dn: " + zone + "\nobjectClass: container\ndisplayName: " + marker + "\n";
  for (const std::string& k : keywords) ldif += "description: " + k + "\n";
  ldif += "\n";
  for (const std::string& rdn : childContainers()) ldif += "dn: " + rdn + zone + "\nobjectClass: container\n\n";
  return ldif;
}

// The LDIF of one profile: a serviceConnectionPoint named cn in the container
// dn (an RDN prefix and the zone), with its marker, its target (managedBy,
// none when empty) and its keywords.
inline std::string profileLdif(const std::string& container, const std::string& cn, const std::string& marker,
                               const std::string& target, const std::vector<std::string>& keywords) {
  std::string ldif = "dn: CN=" + cn + "," + container + "\nobjectClass: serviceConnectionPoint\ndisplayName: " +
                     marker + "\n";
  if (!target.empty()) ldif += "managedBy: " + target + "\n";
  for (const std::string& k : keywords) ldif += "keywords: " + k + "\n";
  return ldif + "\n";
}

// What load() made.
struct Zones {
  std::map<std::string, Account> accounts;  // by the names above
  std::string userProfile;                  // alice's, in the version-6 zone
  std::string groupProfile;
  std::string computerProfile;
  std::string bareComputerProfile;
  std::string user4Profile;  // bob's, in the version-4 zone
};

// ---- the RFC 2307 zone
// A "$VornZoneVersion7" zone of the schema "ZAV_RFC_2307" beside the others:
// its user and group profiles add the auxiliary classes posixAccount and
// posixGroup to serviceConnectionPoint and hold their UNIX data in the
// RFC 2307 attributes; the links stay keywords.

const std::string ZONE7 = "CN=Zav7," + ZONES;
const char* const RFC2307_LOGIN = "alice7";
const char* const RFC2307_UID = "10701";
const char* const RFC2307_GID = "20701";

inline std::string rfc2307UserProfile() { return "CN=" + std::string(RFC2307_LOGIN) + ",CN=Users," + ZONE7; }
inline std::string rfc2307GroupProfile() { return "CN=" + std::string(GROUP) + ",CN=Groups," + ZONE7; }

// The LDIF of the zone, alice's profile (UNIX name RFC2307_LOGIN) and the
// group's; accounts as load() reads them.
inline std::string rfc2307ZoneLdif(const std::map<std::string, Account>& accounts) {
  const Account& user = accounts.at(USER);
  const Account& group = accounts.at(GROUP);
  std::string ldif = zoneLdif(ZONE7, "$VornZoneVersion7", {"schema:ZAV_RFC_2307", "nisdomain:zav7"});
  ldif += "dn: " + rfc2307UserProfile() +
          "\nobjectClass: serviceConnectionPoint\nobjectClass: posixAccount\ndisplayName: $VornUserVersion5\n"
          "managedBy: " + user.dn + "\nkeywords: parentLink:" + user.sid + "\nuid: " + RFC2307_LOGIN +
          "\nuidNumber: " + RFC2307_UID + "\ngidNumber: " + RFC2307_GID +
          "\nloginShell: /bin/sh\nunixHomeDirectory: /home/alice7\ngecos: Alice Posix\n\n";
  ldif += "dn: " + rfc2307GroupProfile() +
          "\nobjectClass: serviceConnectionPoint\nobjectClass: posixGroup\ndisplayName: $VornGroupVersion5\n"
          "managedBy: " + group.dn + "\nkeywords: parentLink:" + group.sid + "\nkeywords: login:" + GROUP +
          "\ngidNumber: " + RFC2307_GID + "\n\n";
  return ldif;
}

// ---- loading

// The zone data of the DC: added when the zones are not all there yet.
// False with the reason in *why.
inline bool load(const samba_dc_testing::SambaDc& dc, Zones* zones, std::string* why) {
  dc.tool(std::string("samba-tool user create ") + USER + " 'Zav-Passw0rd!1'");
  dc.tool(std::string("samba-tool user create ") + USER4 + " 'Zav-Passw0rd!2'");
  dc.tool(std::string("samba-tool group add ") + GROUP);
  dc.tool(std::string("samba-tool computer create ") + COMPUTER);
  dc.tool(std::string("samba-tool computer create ") + BARE_COMPUTER);
  // Fixed host names: one computer with dNSHostName, one without.
  int rc = -1;
  const std::string out = dc.python(
      "from samba.dcerpc import security\n"
      "from samba.ndr import ndr_unpack\n"
      "def host(name, value):\n"
      "    r = db.search(base=db.domain_dn(), expression='(sAMAccountName=%s$)' % name, attrs=['dNSHostName'])\n"
      "    m = ldb.Message(); m.dn = r[0].dn\n"
      "    if value:\n"
      "        m['dNSHostName'] = ldb.MessageElement([value], ldb.FLAG_MOD_REPLACE, 'dNSHostName')\n"
      "    elif 'dNSHostName' in r[0]:\n"
      "        m['dNSHostName'] = ldb.MessageElement([], ldb.FLAG_MOD_DELETE, 'dNSHostName')\n"
      "    else:\n"
      "        return\n"
      "    db.modify(m)\n"
      "host(sys.argv[1], sys.argv[2])\n"
      "host(sys.argv[3], '')\n"
      "for name in sys.argv[4:]:\n"
      "    r = db.search(base=db.domain_dn(), expression='(|(sAMAccountName=%s)(sAMAccountName=%s$))' % (name, name),\n"
      "                  attrs=['objectSid'])\n"
      "    print('account %s|%s|%s' % (name, r[0].dn, ndr_unpack(security.dom_sid, r[0]['objectSid'][0])))\n"
      "try:\n"
      "    db.search(base='" + ZONE6 + "', scope=ldb.SCOPE_BASE)\n"
      "    db.search(base='" + ZONE7 + "', scope=ldb.SCOPE_BASE)\n"
      "    print('zone present')\n"
      "except ldb.LdbError:\n"
      "    print('zone absent')\n",
      std::string(COMPUTER) + " " + COMPUTER_DNS_NAME + " " + BARE_COMPUTER + " " + USER + " " + USER4 + " " +
          GROUP + " " + COMPUTER + " " + BARE_COMPUTER,
      &rc);
  if (rc != 0) {
    if (why) *why = "reading the accounts failed: " + out;
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 8, "account ") != 0) continue;
    const std::string::size_type a = line.find('|');
    const std::string::size_type b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    zones->accounts[line.substr(8, a - 8)] = Account{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
  }
  if (zones->accounts.size() != 5) {
    if (why) *why = "the accounts were not all made: " + out;
    return false;
  }
  const Account& user = zones->accounts[USER];
  const Account& user4 = zones->accounts[USER4];
  const Account& group = zones->accounts[GROUP];
  const Account& computer = zones->accounts[COMPUTER];
  const Account& bare = zones->accounts[BARE_COMPUTER];
  zones->userProfile = "CN=" + std::string(USER) + ",CN=Users," + ZONE6;
  zones->groupProfile = "CN=" + std::string(GROUP) + ",CN=Groups," + ZONE6;
  zones->computerProfile = "CN=" + std::string(COMPUTER) + ",CN=Computers," + ZONE6;
  zones->bareComputerProfile = "CN=" + std::string(BARE_COMPUTER) + ",CN=Computers," + ZONE6;
  zones->user4Profile = "CN=" + std::string(USER4) + ",CN=Users," + ZONE4;
  if (out.find("zone present") != std::string::npos) return true;

  dc.removeTree(ZONES);
  std::string ldif = "dn: " + ZONES + "\nobjectClass: container\n\n";
  ldif += zoneLdif(ZONE6, "$VornZoneVersion6",
                   {"schema:Dynamic_Schema_2_0", "nisdomain:zav6", "uidnext:10002", "gidnext:20002",
                    "defaultshell:/bin/bash", "defaulthome:/home/%{user}", "defaultgid:20001",
                    "sid2iddomainmap:samdom.test=5"});
  ldif += zoneLdif(ZONE4, "$VornZoneVersion4", {"schema:Dynamic_Schema_2_0", "nisdomain:zav4"});
  ldif += profileLdif("CN=Users," + ZONE6, USER, "$VornUserVersion4", user.dn,
                      {"parentLink:" + user.sid, "uid:10001", "gid:20001", "login:alice", "home:/home/alice",
                       "shell:/bin/bash", "gecos:Alice Zav", "unix_enabled:True"});
  ldif += profileLdif("CN=Groups," + ZONE6, GROUP, "$VornGroupVersion4", group.dn,
                      {"parentLink:" + group.sid, "gid:20001", "login:zavgroup"});
  ldif += profileLdif("CN=Computers," + ZONE6, COMPUTER, "$VornComputerVersion3", computer.dn,
                      {"parentLink:" + computer.sid, "unix_enabled:True", "cpus:2", "agentVersion:5.9.1"});
  ldif += profileLdif("CN=Computers," + ZONE6, BARE_COMPUTER, "$VornComputerVersion3", bare.dn,
                      {"parentLink:" + bare.sid, "unix_enabled:True"});
  // The version-4 zone names its users by cn: the login keyword is not read.
  ldif += profileLdif("CN=Users," + ZONE4, USER4, "$VornUserVersion2", user4.dn,
                      {"parentLink:" + user4.sid, "uid:10004", "gid:20004", "login:notbob"});
  ldif += rfc2307ZoneLdif(zones->accounts);
  if (dc.addLdif(ldif) != 0) {
    if (why) *why = "adding the zone entries failed (see the DC's tool.log)";
    return false;
  }
  return true;
}

// ---- Computers whose profiles only the global catalog can find
// zavlone has neither dNSHostName nor a profile; zavtwin has a host name and
// two profiles named after it, one in each zone, that link to nothing (the
// domain's search by link finds neither, and both are orphans). Added after
// load(), when missing.
const char* const LONE_COMPUTER = "zavlone";
const char* const TWIN_COMPUTER = "zavtwin";
const char* const TWIN_DNS_NAME = "zavtwin.samdom.test";

// What loadLookups() made.
struct Lookups {
  Account lone;
  Account twin;
  std::string twinProfile6;  // in the version-6 zone
  std::string twinProfile4;  // in the version-4 zone
};

// The two computers and the twin's profiles. False with the reason in *why.
inline bool loadLookups(const samba_dc_testing::SambaDc& dc, Lookups* lookups, std::string* why) {
  lookups->twinProfile6 = "CN=" + std::string(TWIN_DNS_NAME) + ",CN=Computers," + ZONE6;
  lookups->twinProfile4 = "CN=" + std::string(TWIN_DNS_NAME) + ",CN=Computers," + ZONE4;
  const std::string program =
      "from samba.dcerpc import security\n"
      "from samba.ndr import ndr_unpack\n"
      "def account(name, host):\n"
      "    r = db.search(base=db.domain_dn(), expression='(sAMAccountName=%s$)' % name,\n"
      "                  attrs=['dNSHostName', 'objectSid'])\n"
      "    if len(r) == 0:\n"
      "        print('missing ' + name)\n"
      "        return\n"
      "    m = ldb.Message(); m.dn = r[0].dn\n"
      "    if host and r[0].get('dNSHostName', idx=0) != host.encode():\n"
      "        m['dNSHostName'] = ldb.MessageElement([host], ldb.FLAG_MOD_REPLACE, 'dNSHostName')\n"
      "        db.modify(m)\n"
      "    elif not host and 'dNSHostName' in r[0]:\n"
      "        m['dNSHostName'] = ldb.MessageElement([], ldb.FLAG_MOD_DELETE, 'dNSHostName')\n"
      "        db.modify(m)\n"
      "    print('account %s|%s|%s' % (name, r[0].dn, ndr_unpack(security.dom_sid, r[0]['objectSid'][0])))\n"
      "account(sys.argv[1], '')\n"
      "account(sys.argv[2], sys.argv[3])\n"
      "for dn in sys.argv[4:]:\n"
      "    try:\n"
      "        db.search(base=dn, scope=ldb.SCOPE_BASE)\n"
      "    except ldb.LdbError:\n"
      "        print('absent ' + dn)\n";
  const std::string args = std::string(LONE_COMPUTER) + " " + TWIN_COMPUTER + " " + TWIN_DNS_NAME + " '" +
                           lookups->twinProfile6 + "' '" + lookups->twinProfile4 + "'";
  std::string out;
  // The accounts are made by the first program of a DC that misses them.
  for (int round = 0; round < 2; ++round) {
    int rc = -1;
    out = dc.python(program, args, &rc);
    if (rc != 0) {
      if (why) *why = "reading the look-up computers failed: " + out;
      return false;
    }
    bool made = false;
    for (const char* name : {LONE_COMPUTER, TWIN_COMPUTER}) {
      if (out.find("missing " + std::string(name) + "\n") == std::string::npos) continue;
      dc.tool(std::string("samba-tool computer create ") + name);
      made = true;
    }
    if (!made) break;
  }
  std::istringstream lines(out);
  std::string line;
  std::string ldif;
  while (std::getline(lines, line)) {
    if (line.compare(0, 7, "absent ") == 0) {
      const std::string dn = line.substr(7);
      ldif += profileLdif(dn.substr(dn.find(',') + 1), TWIN_DNS_NAME, "$VornComputerVersion3", "",
                          {"unix_enabled:True"});
    }
    if (line.compare(0, 8, "account ") != 0) continue;
    const std::string::size_type a = line.find('|');
    const std::string::size_type b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const Account account{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    (line.substr(8, a - 8) == LONE_COMPUTER ? lookups->lone : lookups->twin) = account;
  }
  if (lookups->lone.sid.empty() || lookups->twin.sid.empty()) {
    if (why) *why = "the look-up computers were not all made: " + out;
    return false;
  }
  if (!ldif.empty() && dc.addLdif(ldif) != 0) {
    if (why) *why = "adding the twin profiles failed (see the DC's tool.log)";
    return false;
  }
  return true;
}

// ---- NIS map entries of the version-6 zone
// Class-Store objects in the map containers below its "CN=NisMaps,": the
// key in description, the map file's line in adminDescription. One entry's
// cn begins with the byte 0x01. nisMapsLoad() puts them there afresh (call
// it after load(), which may make the zone anew).

// One entry: its map container (below CN=NisMaps), its cn, key and line.
struct NisEntry {
  const char* map;
  const char* cn;
  const char* key;
  const char* line;
};

inline const std::vector<NisEntry>& nisEntries() {
  static const std::vector<NisEntry> entries = {
      {"services", "ssh-tcp", "ssh", "ssh 22/tcp # secure shell"},
      {"services", "ssh-udp", "ssh", "ssh 22/udp"},
      {"services", "ssh-upper", "SSH", "SSH 22/tcp"},
      {"services", "ssh-tcpx", "ssh", "ssh 2222/tcpx"},
      {"services", "ssh-bad", "ssh", "ssh x/tcp"},
      {"services", "finger", "finger", "finger 79/tcp"},
      {"services", "finger-bad", "finger", "finger 79/"},
      {"services", "gopher-bad", "gopher", "gopher x/tcp"},
      {"hosts", "hosta", "10.0.0.1", "10.0.0.1 hosta www"},
      {"hosts", "dup1", "10.0.0.2", "10.0.0.2 dupa"},
      {"hosts", "dup2", "10.0.0.2", "10.0.0.2 dupb"},
      {"hosts", "\x01" "hidden", "10.0.0.9", "10.0.0.9 hidden"},
      {"netgroup", "ng1", "ng1", "sub1 sub2 (h1,,)"},
      {"netgroup", "ng2", "ng2", "sub2 sub3"},
      {"exec_attr", "e0", "All", "All:suser:cmd:::0:uid=0"},
      {"exec_attr", "e1", "All", "All:suser:cmd:::1:uid=1"},
      {"exec_attr", "e2", "All", "All:solaris:act:::0:"},
  };
  return entries;
}

// The DN of an entry in the version-6 zone (a leading 0x01 escaped).
inline std::string nisEntryDn(const NisEntry& e) {
  std::string cn = e.cn;
  if (!cn.empty() && cn[0] == '\x01') cn = "\\01" + cn.substr(1);
  return "CN=" + cn + ",CN=" + e.map + ",CN=NisMaps," + ZONE6;
}

inline std::string base64(const std::string& bytes) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// The map containers the zone fixture lacks, then every entry, each removed
// first when an earlier run left it. False with the reason in *why.
inline bool nisMapsLoad(const samba_dc_testing::SambaDc& dc, std::string* why) {
  std::string ldif;
  std::string removed;
  for (const char* map : {"services", "exec_attr"}) {
    const std::string dn = "CN=" + std::string(map) + ",CN=NisMaps," + ZONE6;
    removed += " '" + dn + "'";
    ldif += "dn: " + dn + "\nobjectClass: container\n\n";
  }
  for (const NisEntry& e : nisEntries()) {
    removed += " '" + nisEntryDn(e) + "'";
    ldif += "dn: " + nisEntryDn(e) + "\nobjectClass: classStore\ncn:: " + base64(e.cn) + "\ndescription: " + e.key +
            "\nadminDescription: " + e.line + "\n\n";
  }
  const std::string path = dc.file("nismaps.ldif");
  vorn_test::writeFile(path, ldif);
  int rc = -1;
  const std::string out = dc.python(
      "for dn in sys.argv[2:]:\n"
      "    try:\n"
      "        db.delete(dn, ['tree_delete:1'])\n"
      "    except ldb.LdbError as e:\n"
      "        if e.args[0] != ldb.ERR_NO_SUCH_OBJECT: raise\n"
      "db.add_ldif(open(sys.argv[1]).read())\n",
      "'" + path + "'" + removed, &rc);
  if (rc != 0 && why) *why = "adding the NIS map entries failed: " + out;
  return rc == 0;
}

}  // namespace zav_zone_testing

#endif  // TESTS_SUPPORT_ZAV_ZONE_TESTING_H_
