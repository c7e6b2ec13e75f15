// The auto zone's allow lists, scope markers, enumeration across the two
// domains and group member lists: TEST_F cases of DerivedSchemaSamba
// (derivedschema_samba_test.cpp), included there.

// The zone chain of one auto zone at depth 1: what the bindings fetch is
// extended through the auto schema, as the zone hierarchy does.
class AutoListsChain : public vorn::ZoneHierarchy {
 public:
  AutoListsChain(env_testing::TestEnv& env, vorn::AutoSchema* schema) : m_env(env), m_schema(schema) {
    env.put(vorn::ZONE_HIERARCHY, this);
  }
  ~AutoListsChain() override {
    if (vorn::ZONE_HIERARCHY.get() == this) m_env.put(vorn::ZONE_HIERARCHY, nullptr);
  }
  AutoListsChain(const AutoListsChain&) = delete;
  AutoListsChain& operator=(const AutoListsChain&) = delete;

  vorn::ExtSchema* getSchema(unsigned depth, Binding*) override { return depth == 1 ? m_schema : nullptr; }
  int getSchemaDepth(vorn::ExtSchema* schema) override {
    return schema == nullptr || schema == m_schema ? 1 : -1;
  }
  void extendObject(vorn::ADObject& object, int* cacheOps) override {
    vorn::ADObject extension = m_schema->fetchExtension(object, nullptr, cacheOps);
    if (!extension.isNull() && extension.size() > 0) m_schema->loadAttributes(extension, object);
  }
  // The auto zone sees every user it gave a UNIX identity.
  bool isUserVisible(vorn::ADObject& user, int*) override { return user.attributeExists(VORN_UNIXNAME, true); }

 private:
  env_testing::TestEnv& m_env;
  vorn::AutoSchema* m_schema;
};

// The SID list of a scope marker, and whether it is populated.
std::list<std::string> autoMarkerSids(vorn::AutoSchema& schema, int scope) {
  vorn::ADObject marker = schema.getScopeMarker(scope, false);
  if (marker.isNull() || !marker.attributeExists(VORN_SEARCH_SID_LIST)) return {};
  return marker[VORN_SEARCH_SID_LIST].getValues();
}
bool autoMarkerPopulated(vorn::AutoSchema& schema, int scope) {
  vorn::ADObject marker = schema.getScopeMarker(scope, false);
  return !marker.isNull() && marker.getString(VORN_SEARCH_SID_LIST_POPULATED, "") == "TRUE";
}

std::list<std::string> sortedList(std::list<std::string> sids) {
  sids.sort();
  return sids;
}

TEST_F(DerivedSchemaSamba, AutoAllowGroupsMarkersAndPopulation) {
  const std::string alma = ensureUser(m_dc, "alma");
  const std::string bruno = ensureUser(m_dc, "bruno");
  const std::string carla = ensureUser(m_dc, "carla");
  const std::string security = ensureGroup(m_dc, "autosec");
  const std::string distribution = ensureGroup(m_dc, "autodist", "--group-type=Distribution");
  ASSERT_FALSE(alma.empty() || bruno.empty() || carla.empty() || security.empty() || distribution.empty());
  m_dc.tool("samba-tool group addmembers autosec alma");
  m_dc.tool("samba-tool group addmembers autodist bruno");

  configure("auto.schema.allow.groups: autosec autodist\n");
  vorn::AutoSchema schema;
  AutoListsChain chain(m_env, &schema);
  int ops = 7;
  vorn::ADObject a = m_agent->agent().find(std::string("CN=alma,CN=Users,DC=samdom,DC=test"), nullptr, &ops);
  vorn::ADObject b = m_agent->agent().find(std::string("CN=bruno,CN=Users,DC=samdom,DC=test"), nullptr, &ops);
  ASSERT_FALSE(a.isNull() || b.isNull());
  EXPECT_TRUE(schema.isObjectAllowed(a, &ops));
  EXPECT_FALSE(schema.isObjectAllowed(b, &ops));
  EXPECT_TRUE(logged("INFO Group 'CN=autodist,CN=Users,DC=samdom,DC=test' was skipped because this is a "
                     "distribution group"));
  const std::string members = "DEBUG getUsersInGroup: CN=autosec,CN=Users,DC=samdom,DC=test has 1 AD Members and ";
  bool counted = false;
  for (const std::string& line : lines()) counted = counted || line.compare(0, members.size(), members) == 0;
  EXPECT_TRUE(counted) << "no member count of autosec";
  EXPECT_EQ(sortedList({security, distribution}), autoMarkerSids(schema, vorn::AUTO_USER_GROUP_SCOPE));
  EXPECT_TRUE(autoMarkerPopulated(schema, vorn::AUTO_USER_GROUP_SCOPE));
  vorn::ADObject marker = schema.getScopeMarker(vorn::AUTO_USER_GROUP_SCOPE, false);
  EXPECT_EQ("CN=SearchMark,CN=OLVANTI MARKER,localhost", marker.getString(AD_DN, ""));
  EXPECT_EQ("(AutoZoneUserGroupScope=*)", marker.getString(VORN_LDAP_FILTER, ""));

  // The population enters the allowed users up to the return limit; what
  // the group list refused is not cached any longer.
  m_agent->directory.emptyCaches();
  configure("auto.schema.allow.users: alma bruno carla\nauto.schema.search.return.max: 2\n");
  schema.populateCache(DSObjectType_User, "");
  EXPECT_EQ(sortedList({alma, bruno}), autoMarkerSids(schema, vorn::AUTO_USER_SCOPE));
  EXPECT_FALSE(autoMarkerPopulated(schema, vorn::AUTO_USER_SCOPE));
  configure("auto.schema.allow.users: alma bruno carla\nauto.schema.search.return.max: 0\n");
  schema.populateCache(DSObjectType_User, "");
  EXPECT_EQ(sortedList({alma, bruno, carla}), autoMarkerSids(schema, vorn::AUTO_USER_SCOPE));
  EXPECT_TRUE(autoMarkerPopulated(schema, vorn::AUTO_USER_SCOPE));
  EXPECT_EQ("(AutoZoneUserScope=*)",
            schema.getScopeMarker(vorn::AUTO_USER_SCOPE, false).getString(VORN_LDAP_FILTER, ""));

  // Groups by name; a name that finds no UNIX group is logged and left out.
  configure("auto.schema.groups: autosec nosuchgroup\nauto.schema.search.return.max: 0\n");
  schema.populateCache(DSObjectType_Group, "");
  EXPECT_EQ(std::list<std::string>{security}, autoMarkerSids(schema, vorn::AUTO_GROUP_SCOPE));
  EXPECT_TRUE(autoMarkerPopulated(schema, vorn::AUTO_GROUP_SCOPE));
  EXPECT_TRUE(logged("INFO Unable to find group with name 'nosuchgroup'."));
  EXPECT_TRUE(logged("DEBUG Updated autozone scope marker group object"));

  schema.flushScopeMarkers();
  for (int scope : {vorn::AUTO_USER_SCOPE, vorn::AUTO_GROUP_SCOPE, vorn::AUTO_USER_GROUP_SCOPE})
    EXPECT_TRUE(schema.getScopeMarker(scope, false).isNull()) << scope;
}

TEST_F(DerivedSchemaSamba, AutoEnumerationWalksBothForests) {
  // A DC that has only just started may not answer the trust's last step
  // yet; the trust objects made by then stand, and a second pass finds them.
  std::string why;
  bool trusted = false;
  for (int attempt = 0; attempt < 3 && !trusted; ++attempt)
    trusted = two_forest_testing::ensureSharedTrust(m_dc, m_other, m_dir, &why);
  ASSERT_TRUE(trusted) << why;
  const std::string otherSid = domainSid(m_other);
  ASSERT_FALSE(otherSid.empty());
  ASSERT_FALSE(ensureUser(m_dc, "alma").empty());
  ASSERT_FALSE(ensureUser(m_other, "oscar").empty());
  const std::string otherCache = "FILE:" + m_dir.file("other.cc");
  ASSERT_TRUE(m_other.kinitAdministrator(otherCache)) << "kinit of the OTHER.TEST administrator failed";

  // Both realms' KDCs for the bindings' Kerberos context.
  ::setenv("KRB5_CONFIG", (m_dc.value("KRB5_CONFIG") + ":" + m_other.value("KRB5_CONFIG")).c_str(), 1);
  m_agent.reset();
  // The test agent with the OTHER.TEST binding pointed at that forest's DC,
  // over that forest's administrator's credentials.
  std::unique_ptr<auto_zone_testing::AutoZoneAgent> agent(new auto_zone_testing::AutoZoneAgent(DOMAIN, m_cache, DC1));
  std::unique_ptr<VARedarBinding> otherBinding;
  agent_testing::TestDirectory& directory = agent->directory;
  directory.agent().onGetBinding([&directory, &otherBinding, otherCache](const std::string& domain) {
    if (vorn::toUpper(domain) != "OTHER.TEST") return directory.getBinding(domain);
    if (!otherBinding)
      otherBinding.reset(new VARedarBinding(&directory.agent(), otherCache, "OTHER.TEST", "", "dc2.other.test"));
    return otherBinding.get();
  });
  agent->domains.addDomain(DOMAIN, m_domainSid, 3);
  agent->domains.addDomain("OTHER.TEST", otherSid, 3);
  agent->domains.addNtlmName(DOMAIN, "SAMDOM");
  agent->useBindings();
  agent->directory.emptyCaches();
  agent->directory.install(m_env);

  configure("");
  vorn::AutoSchema schema;
  AutoListsChain chain(m_env, &schema);
  vorn::SessionData session;
  session.cursor(DSObjectType_User).started = true;
  session.cursor(DSObjectType_User).cacheFlags = 7;
  std::set<std::string> domains;
  std::set<std::string> names;
  for (int i = 0; i < 500; ++i) {
    vorn::ADObject user = schema.nextItem(&session, DSObjectType_User);
    if (user.isNull()) break;
    const std::string dn = vorn::toUpper(user.getString(AD_DN, ""));
    domains.insert(dn.substr(dn.find("DC=")));
    names.insert(user.getString(AD_USERNAME, ""));
  }
  EXPECT_EQ((std::set<std::string>{"DC=OTHER,DC=TEST", "DC=SAMDOM,DC=TEST"}), domains);
  EXPECT_TRUE(names.count("alma") == 1 && names.count("oscar") == 1);
  EXPECT_TRUE(session.cursor(DSObjectType_User).schemaEnd);
  EXPECT_EQ(0, session.cursor(DSObjectType_User).domainIndex);
  EXPECT_TRUE(logged("DEBUG getEnumerationBind for index 2"));

  // The return limit ends the walk as the domains' end does.
  configure("auto.schema.search.return.max: 3\n");
  vorn::SessionData limited;
  limited.cursor(DSObjectType_User).started = true;
  limited.cursor(DSObjectType_User).cacheFlags = 7;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(schema.nextItem(&limited, DSObjectType_User).isNull()) << i;
  EXPECT_TRUE(schema.nextItem(&limited, DSObjectType_User).isNull());
  EXPECT_TRUE(limited.cursor(DSObjectType_User).schemaEnd);
}
