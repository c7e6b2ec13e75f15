// The auto zone's identities, attributes, lookups and filters: TEST_F cases
// of DerivedSchemaSamba (derivedschema_samba_test.cpp), included there.

// The schema factory makes the auto zone's schema for "NULL_AUTO" only.
TEST_F(DerivedSchemaSamba, FactoryMakesTheAutoSchema) {
  std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create("NULL_AUTO", "", 1));
  ASSERT_NE(nullptr, dynamic_cast<vorn::AutoSchema*>(schema.get()));
  EXPECT_EQ("NULL_AUTO", schema->getSchemaName());
}

// The RID part and the domain sub-authority of a SID text.
inline uint32_t autoRid(const std::string& sid) {
  return static_cast<uint32_t>(std::stoul(sid.substr(sid.rfind('-') + 1)));
}
inline uint32_t autoPrefix(const std::string& sid) {
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  for (std::string::size_type at; (at = sid.find('-', from)) != std::string::npos; from = at + 1)
    parts.push_back(sid.substr(from, at - from));
  parts.push_back(sid.substr(from));
  return static_cast<uint32_t>(std::stoul(parts[5])) & 511;  // S-1-5-21-A-B-...
}

// A directory object read in full through the joined domain's caching
// binding, by its SID.
inline vorn::ADObject autoFind(ADAgent& agent, const std::string& sid) {
  int ops = 7;
  return agent.getBinding(agent.getJoinedDomain())
      ->fetch(vorn::SID(sid).toDN(), vorn::ADObjectHelper::getAllAttributes(), "(objectclass=*)", &ops, false);
}

// jsmith of SAMDOM.TEST without any "auto.schema." key: the RID-scheme ids
// and the defaults, and the uid leads back to him through the GC.
TEST_F(DerivedSchemaSamba, AutoIdentityOfADirectoryUser) {
  const std::string sid = ensureUser(m_dc, "jsmith");
  ASSERT_FALSE(sid.empty()) << vorn_test::readFile(m_dc.file("tool.log"));
  vorn::AutoSchema schema;
  vorn::ADObject user = autoFind(m_agent->agent(), sid);
  ASSERT_FALSE(user.isNull());
  ASSERT_TRUE(user.size() > 0);
  schema.loadAttributes(user, user);
  const uint32_t uid = autoPrefix(sid) * 4194304u + autoRid(sid);
  EXPECT_EQ(std::to_string(uid), user.getString(VORN_UID, ""));
  EXPECT_EQ(std::to_string(uid), user.getString(VORN_GID, ""));
  EXPECT_EQ("jsmith", user.getString(VORN_UNIXNAME, ""));
  EXPECT_EQ("/home/jsmith", user.getString(VORN_HOMEDIR, ""));
  EXPECT_EQ("/bin/bash", user.getString(VORN_SHELL, ""));
  EXPECT_EQ("TRUE", user.getString(VORN_SHELL_ENABLED, ""));
  EXPECT_EQ("unixUserPassword", user.getString(VORN_USER_PWSYNC, ""));

  configure("log.base.bind.cache: TRACE\n");
  int ops = 7;
  vorn::ADObject found = schema.findByUnixID(static_cast<int>(uid), "Person", &ops);
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ("jsmith", found.getString(AD_USERNAME, ""));
  const std::string filter = "(&(objectSid=" + sid + ")(objectCategory=Person))";
  bool sent = false;
  for (const std::string& line : lines("base.bind.cache")) sent = sent || line.find(filter) != std::string::npos;
  EXPECT_TRUE(sent) << log_testing::joined(lines("base.bind.cache"));
}

// The Apple scheme's group look-up is a substring filter on objectGUID,
// which the DC answers; a disabled user gets no ids, unless his cached
// rights let disabled accounts in.
//
// Samba reads the initial value of a substring filter as a string that ends
// at its first NUL byte: a GUID whose first byte is 0 matches nothing
// (about one group in 256), one with a NUL second or third byte matches
// every group that shares the bytes before it. The filter itself is checked
// byte by byte without a DC (AutoSchemaTest); here the group is one whose
// first three GUID bytes hold no NUL, so that the case is decided by the
// look-up alone. A new group is made when one is not.
TEST_F(DerivedSchemaSamba, AppleIdFindsTheGroupByItsGuidBytes) {
  std::string sid;
  vorn::ADObject group(static_cast<vorn::ADObjectImpl*>(nullptr));
  for (int n = 0; n < 8 && sid.empty(); ++n) {
    const std::string candidate = ensureGroup(m_dc, "applegrp" + std::to_string(n));
    ASSERT_FALSE(candidate.empty()) << vorn_test::readFile(m_dc.file("tool.log"));
    group = autoFind(m_agent->agent(), candidate);
    ASSERT_FALSE(group.isNull());
    group.isValid();
    const unsigned char* b = group.guid().data();
    if (b[0] != 0 && b[1] != 0 && b[2] != 0) sid = candidate;
  }
  ASSERT_FALSE(sid.empty()) << "eight groups, each with a NUL among its first GUID bytes";
  configure("auto.schema.apple_scheme: yes\n");
  vorn::AutoSchema schema;
  const uint32_t id = vorn::AutoSchema::appleId(group);
  int ops = 7;
  vorn::ADObject found = schema.findByUnixID(static_cast<int>(id), "Group", &ops);
  ASSERT_FALSE(found.isNull()) << "no group of the GUID bytes";
  EXPECT_EQ(sid, found.sid().toString());

  const std::string offSid = ensureUser(m_dc, "juser_off");
  ASSERT_EQ(0, m_dc.tool("samba-tool user disable juser_off"));
  vorn::ADObject off = autoFind(m_agent->agent(), offSid);
  ASSERT_FALSE(off.isNull());
  vorn::ADObject allowedOff = off.clone();
  schema.loadAttributes(off, off);
  EXPECT_FALSE(off.attributeExists(VORN_UID, true));
  // Cached rights that let a disabled account log in give it its ids.
  allowedOff[VORN_SYSRIGHTS] = 4;
  schema.loadAttributes(allowedOff, allowedOff);
  EXPECT_NE("", allowedOff.getString(VORN_UID, ""));
  EXPECT_EQ("juser_off", allowedOff.getString(VORN_UNIXNAME, ""));
}

// With the private group off, a home directory naming a primary group that
// nobody holds is cleared; with no domain known and the DC disconnected the
// load asks the caller to come back.
TEST_F(DerivedSchemaSamba, AttributesOfAUserWhosePrimaryGroupIsUnknown) {
  const std::string sid = ensureUser(m_dc, "jsmith");
  configure("auto.schema.private.group: no\nauto.schema.primary.gid: 4242\n"
            "auto.schema.homedir: /home/%{pgroup}/%{user}\n");
  vorn::AutoSchema schema;
  vorn::ADObject user = autoFind(m_agent->agent(), sid);
  ASSERT_FALSE(user.isNull());
  schema.loadAttributes(user, user);
  EXPECT_EQ("4242", user.getString(VORN_GID, ""));
  EXPECT_FALSE(user.attributeExists(VORN_HOMEDIR, true));
  EXPECT_TRUE(logged("INFO AutoSchema::updateExtUserAttrs: Cannot locate primary group name. User name=jsmith, "
                     "GID=4242."))
      << log_testing::joined(lines());

  m_agent->domains.clearDomains();
  m_agent->domains.dcDisconnected = true;
  vorn::ADObject again = autoFind(m_agent->agent(), sid);
  ASSERT_FALSE(again.isNull());
  again.erase(VORN_UID);
  try {
    vorn::AutoSchema fresh;
    fresh.initExtUserAttrs(again);
    ADD_FAILURE() << "no domain is known";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_STREQ("Domain trust map empty and domain disconnected", e.what());
  }
}

// The extension objects of a list of SIDs come from one search of the DC
// by escaped binary SIDs; a SID nobody holds adds nothing, and no key means
// no search.
TEST_F(DerivedSchemaSamba, ExtensionObjectsOfSidsComeFromOneSearch) {
  const std::string sid = ensureUser(m_dc, "jsmith");
  vorn::AutoSchema schema;
  int ops = 7;
  Binding* binding = m_agent->agent().getBinding(DOMAIN);
  vorn::ADObjectList found =
      schema.getExtensionObjects({sid, m_domainSid + "-999999", "not a sid"}, binding, &ops, vorn::EXT_USER);
  ASSERT_EQ(1u, found.size()) << log_testing::joined(lines());
  EXPECT_EQ(sid, found.begin()->sid().toString());
  EXPECT_TRUE(logged("DEBUG Search for list of SIDs without extending objects first ....."));
  EXPECT_TRUE(logged("DEBUG SIDs " + sid + " allowed in AutoZone, extending the object now."));
  EXPECT_TRUE(schema.getExtensionObjects({}, binding, &ops, vorn::EXT_GROUP).empty());
}

// The zones of no level, in a hierarchical zone, counting the questions
// whether the zone is hierarchical: the user helper asks it when it clears
// a user's UNIX attributes (and "_GECOS" with them).
class CountingZones : public object_helper_testing::StandInZones {
 public:
  explicit CountingZones(env_testing::TestEnv& env) : StandInZones(env) { hierarchical = true; }
  bool isHierarchical() override {
    ++asked;
    return StandInZones::isHierarchical();
  }
  std::atomic<int> asked{0};
};

// A cached user the allow list refuses is dropped with his UNIX attributes
// cleared by the user helper, and his key is not searched; an allowed key
// beside it is searched alone.
TEST_F(DerivedSchemaSamba, RefusedCachedUserIsClearedAndNotSearched) {
  const std::string refused = ensureUser(m_dc, "bruno");
  const std::string allowed = ensureUser(m_dc, "jsmith");
  ASSERT_FALSE(refused.empty() || allowed.empty()) << vorn_test::readFile(m_dc.file("tool.log"));
  vorn::ADObject cached = autoFind(m_agent->agent(), refused);
  ASSERT_FALSE(cached.isNull());
  ASSERT_EQ(cached.guid(), vorn::ADObjectHelper::getInstance()->indexOfSid(vorn::SID(refused)));
  const std::string refusedDn = cached.getString(AD_DN, "");

  configure("auto.schema.allow.users: jsmith\n");
  CountingZones zones(m_env);
  vorn::AutoSchema schema;
  Binding* binding = m_agent->agent().getBinding(DOMAIN);
  const std::string searched = "DEBUG Search for list of SIDs without extending objects first .....";
  auto searches = [&] {
    const std::vector<std::string> all = lines();
    return std::count(all.begin(), all.end(), searched);
  };
  const auto before = searches();
  const int asked = zones.asked.load();
  int ops = 7;
  vorn::ADObjectList found = schema.getExtensionObjects({refused}, binding, &ops, vorn::EXT_USER);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(logged("DEBUG object " + refusedDn + " not allowed, clear required attributes."))
      << log_testing::joined(lines());
  EXPECT_EQ(asked + 1, zones.asked.load()) << "the user helper cleared the refused copy";
  EXPECT_EQ(before, searches()) << "the refused key is not searched";

  ops = 7;
  found = schema.getExtensionObjects({refused, allowed}, binding, &ops, vorn::EXT_USER);
  ASSERT_EQ(1u, found.size()) << log_testing::joined(lines());
  EXPECT_EQ(allowed, found.begin()->sid().toString());
  const std::string filter =
      "filter (&(objectCategory=User)(|(objectSid=" + vorn::SID(allowed).toEscapedString() + "))),";
  bool sent = false;
  for (const std::string& line : lines("base.bind.cache")) sent = sent || line.find(filter) != std::string::npos;
  EXPECT_TRUE(sent) << filter << "\n" << log_testing::joined(lines("base.bind.cache"));
}
