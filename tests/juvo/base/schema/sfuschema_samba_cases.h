// The SFU and null schemas: TEST_F cases of DerivedSchemaSamba
// (derivedschema_samba_test.cpp), included there. The SFU zones are those of
// support/sfu_zone_testing.h; their users and groups are made with
// samba-tool's NIS options.

namespace sfu_cases {

const std::string SFU_ZONES = sfu_zone_testing::SAMBA_ZONES;

// The accounts of the SFU cases, made with samba-tool's NIS options (Samba
// writes the RFC 2307 attributes and the NIS domain from them).
struct Account {
  const char* name;
  const char* command;  // the samba-tool words after the name
};
const Account ACCOUNTS[] = {
    {"jdoe", "user add jdoe 'Derived-Pass-1234' --nis-domain=nis1 --uid=jdoe --uid-number=20001 "
             "--gid-number=20000 --unix-home=/home/jdoe --login-shell=/bin/sh"},
    {"jdoecase", "user add jdoecase 'Derived-Pass-1234' --nis-domain=NIS1 --uid=jdoe --uid-number=20002 "
                 "--gid-number=20000 --unix-home=/home/jdoe2 --login-shell=/bin/sh"},
    {"sfudevs", "group add sfudevs --nis-domain=nis1 --gid-number=20000"},
    {"sfuplain", "user add sfuplain 'Derived-Pass-1234'"},
};

// The zones (kept across cases: "nis1zone" of the NIS domain nis1 and
// "badmapzone", which maps only the NIS-domain attribute) in one run of
// Samba's Python, then the accounts that are not there yet.
inline void ensureData(const samba_dc_testing::SambaDc& dc) {
  std::string names;
  for (const Account& a : ACCOUNTS) names += std::string(" ") + a.name;
  const std::string out = dc.python(
      std::string(sfu_zone_testing::MAKE_SAMBA_ZONES) +
      "for name in sys.argv[2:]:\n"
      "    if not db.search(base=db.domain_dn(), expression='(sAMAccountName=%s)' % name, attrs=['cn']):\n"
      "        print('missing=' + name)\n",
      "'" + SFU_ZONES + "'" + names);
  for (const Account& a : ACCOUNTS)
    if (out.find(std::string("missing=") + a.name + "\n") != std::string::npos)
      dc.tool(std::string("samba-tool ") + a.command);
}

// The attributes' values on the account, "name=value" lines in the order
// asked (nothing for an attribute without values).
inline std::string valuesOf(const samba_dc_testing::SambaDc& dc, const std::string& account,
                            const std::string& attributes) {
  const std::string out = dc.python(
      "res = db.search(base=db.domain_dn(), expression='(sAMAccountName=%s)' % sys.argv[1], attrs=sys.argv[2:])\n"
      "for a in sys.argv[2:]:\n"
      "    for v in (res[0][a] if a in res[0] else []):\n"
      "        print('value %s=%s' % (a, v))\n",
      "'" + account + "' " + attributes);
  std::string values;
  for (std::string::size_type at = out.find("value "); at != std::string::npos; at = out.find("value ", at + 1)) {
    const std::string::size_type end = out.find('\n', at);
    values += out.substr(at + 6, end - at - 6) + "\n";
  }
  return values;
}

}  // namespace sfu_cases

class SfuZoneSamba : public DerivedSchemaSamba {
 protected:
  void SetUp() override {
    DerivedSchemaSamba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sfu_cases::ensureData(m_dc);
  }

  // A schema of the zone named name, its settings loaded.
  std::unique_ptr<vorn::SFUSchema> schemaOf(const std::string& name, const std::string& schemaName) {
    std::unique_ptr<vorn::SFUSchema> s(new vorn::SFUSchema(0, schemaName, "", 1));
    vorn::ADObject zone = m_agent->agent().getDCBinding()->fetch("CN=" + name + "," + sfu_cases::SFU_ZONES,
                                                    vorn::ExtSchema::zoneAttrs(), "", false);
    EXPECT_FALSE(zone.isNull()) << name;
    if (zone.isNull()) return s;
    s->setZoneGuid(vorn::guidToString(zone.guid().data()), true);
    s->initialize(m_agent->agent().getDCBinding());
    return s;
  }
  // The account read fresh with the user helper's and the schema's
  // attributes; an empty handle when it is not there.
  vorn::ADObject readUser(vorn::SFUSchema& s, const std::string& account) {
    std::vector<const char*> names;
    for (const char** n = vorn::ObjectHelper::getAttributesForCategory("Person"); *n != nullptr; ++n)
      names.push_back(*n);
    s.getCategoryAttributes("Person", names);
    names.push_back(nullptr);
    int ops = 0;
    vorn::ADObjectList found = m_agent->agent().getDCBinding()->search("(sAMAccountName=" + account + ")", "", names.data(), 2, 0,
                                                          &ops, false, false);
    return found.size() == 1 ? *found.begin() : vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
  }
};

// A user lookup by UNIX name asks for the zone's NIS domain and finds only
// the account stamped with it, whose UNIX data the extension gives.
TEST_F(SfuZoneSamba, FindByUnixNameFindsTheUserOfTheZonesNisDomainOnly) {
  configure("log.diag.base.schema.sfu: TRACE\n");
  std::unique_ptr<vorn::SFUSchema> s = schemaOf("nis1zone", "SFU_3_0");
  EXPECT_EQ(
      "(&(objectClass=User)(|(objectCategory=person)(objectCategory=computer))(msSFU30NisDomain=nis1)"
      "(|(uid=jdoe)(msSFU30Name=jdoe)))",
      s->getUnixNameFilter("jdoe", "Person", 0));
  int ops = 7;
  vorn::ADObject found = s->findByUnixName("jdoe", "Person", &ops);
  ASSERT_FALSE(found.isNull()) << "the nis1 jdoe";
  EXPECT_EQ("jdoe", found.getString(AD_USERNAME, ""));
  vorn::ADObject unused;
  EXPECT_TRUE(s->preExtendObject(found, unused));
  vorn::ADObject extension = s->fetchExtension(found, m_agent->agent().getDCBinding(), &ops);
  ASSERT_TRUE(extension == found) << "the object is its own extension";
  s->applyExtension(extension, found);
  EXPECT_EQ("20001", found.getString(VORN_UID, ""));
  EXPECT_EQ("/home/jdoe", found.getString(VORN_HOMEDIR, ""));
  EXPECT_EQ("TRUE", found.getString(VORN_SHELL_ENABLED, ""));

  vorn::ADObject group = s->findByUnixID(20000, "Group", &ops);
  ASSERT_FALSE(group.isNull());
  EXPECT_EQ("sfudevs", group.getString(AD_USERNAME, ""));

  // The account stamped "NIS1" is no member of the zone "nis1".
  vorn::ADObject stranger = readUser(*s, "jdoecase");
  EXPECT_FALSE(s->preExtendObject(stranger, unused));
  const std::string dn = stranger.getString(AD_DN, "");
  EXPECT_TRUE(logged("DIAG NIS Domain name missing/mismatch in " + dn + ". \"NIS1\"(in msSFU30NisDomain attribute) != "
                     "\"nis1\"",
                     "base.schema.sfu"))
      << log_testing::joined(lines("base.schema.sfu"));
}

// A zone that maps only the NIS-domain attribute has no usable mapping.
TEST_F(SfuZoneSamba, AZoneMappingOnlyTheNisDomainIsRefused) {
  try {
    schemaOf("badmapzone", "SFU_3_0");
    ADD_FAILURE() << "the mapping is incomplete";
  } catch (const vorn::ZoneBadMapException& e) {
    EXPECT_STREQ("Alternate attribute mapping failure.  You need to map all 8 attributes", e.what());
  }
}

// Samba's schema has no msSFU30UidNumber: in an "SFU_3_0V1" zone the first
// write is refused with LDAP code 16 and the retry writes the RFC 2307
// attributes; removing the extension takes only the NIS-domain stamp away.
TEST_F(SfuZoneSamba, ExtendingFallsBackToTheRfc2307AttributesAndRemovingKeepsThem) {
  // The directory's own answer to the SFU 3.0 uid attribute, on the
  // account as a first run finds it (what an earlier run wrote is removed).
  int rc = -1;
  const std::string refusal = m_dc.python(
      "m = ldb.Message(); m.dn = db.search(base=db.domain_dn(), expression='(sAMAccountName=sfuplain)')[0].dn\n"
      "old = db.search(base=m.dn, scope=ldb.SCOPE_BASE, attrs=['uidNumber', 'gidNumber', 'loginShell',\n"
      "                                                        'msSFU30NisDomain'])[0]\n"
      "for a in ['uidNumber', 'gidNumber', 'loginShell', 'msSFU30NisDomain']:\n"
      "    if a in old:\n"
      "        m[a] = ldb.MessageElement([], ldb.FLAG_MOD_DELETE, a)\n"
      "if len(m) > 0:\n"
      "    db.modify(m)\n"
      "m = ldb.Message(); m.dn = old.dn\n"
      "m['msSFU30UidNumber'] = ldb.MessageElement(['1'], ldb.FLAG_MOD_REPLACE, 'msSFU30UidNumber')\n"
      "try:\n"
      "    db.modify(m)\n"
      "    print('code=0')\n"
      "except ldb.LdbError as e:\n"
      "    print('code=%d' % e.args[0])\n",
      "", &rc);
  ASSERT_EQ(0, rc) << refusal;
  EXPECT_NE(std::string::npos, refusal.find("code=16")) << refusal;

  std::unique_ptr<vorn::SFUSchema> s = schemaOf("nis1zone", "SFU_3_0V1");
  vorn::ADObject user = readUser(*s, "sfuplain");
  ASSERT_FALSE(user.isNull());
  user[VORN_UID] = "20101";
  user[VORN_GID] = "20000";
  user[VORN_SHELL] = "/bin/bash";
  s->addExtendedObject(user, m_agent->agent().getDCBinding(), false);
  EXPECT_TRUE(logged("DEBUG Caught LDAP no such attribute, switching SFU schemas..", "base.schema.sfu"));
  EXPECT_TRUE(s->usesR2Attributes());
  const std::string written = "uidNumber=20101\ngidNumber=20000\nloginShell=/bin/bash\n";
  const std::string asked = "uidNumber gidNumber loginShell msSFU30NisDomain";
  EXPECT_EQ(written + "msSFU30NisDomain=nis1\n", sfu_cases::valuesOf(m_dc, "sfuplain", asked));

  s->removeExtendedObject(user, m_agent->agent().getDCBinding());
  EXPECT_EQ(written, sfu_cases::valuesOf(m_dc, "sfuplain", asked));
}

// A null zone level finds nothing, even for an account the DC has.
TEST_F(DerivedSchemaSamba, NullSchemaFindsNothingWithTheDirectoryThere) {
  std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create("NULL", "", 1));
  ASSERT_NE(nullptr, dynamic_cast<vorn::NullSchema*>(schema.get()));
  int ops = 7;
  EXPECT_TRUE(schema->findByUnixName("Administrator", "Person", &ops).isNull());
  EXPECT_TRUE(schema->findByUPN("Administrator@samdom.test", "Person", &ops).isNull());
  EXPECT_FALSE(schema->supportsUnixObjects());
  try {
    schema->getEnumerationFilter(DSObjectType_User);
    ADD_FAILURE() << "not implemented";
  } catch (const BaseException& e) {
    EXPECT_EQ(1037, e.rc());
    EXPECT_STREQ("Null Schema getEnumerationFilter: not implemented", e.what());
  }
}
