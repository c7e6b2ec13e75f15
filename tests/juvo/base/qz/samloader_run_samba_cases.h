// The loader run's cases against the program's DC; included once by
// samloader_samba_test.cpp inside its anonymous namespace, after its fixture.

// Directory members of one assignment object, through the started agent:
// a user is named by its lower-case DN, a group by its SID text.
TEST_F(SamLoaderSamba, DirectoryPrincipalsAreNamedAsTheReaderLooksThemUp) {
  const std::string roles = "CN=AzTaskObjectContainer-SystemAuthorization,CN=Authorization,CN=z1," + ZONES;
  const struct {
    const char* data;
    std::string member;
    bool group;
  } cases[] = {
      {"ptype=u", "CN=Administrator,CN=Users," + BASE, false},
      {"ptype=g", "CN=Domain Admins,CN=Users," + BASE, true},
  };
  for (const auto& c : cases) {
    sam::SamLoader loader;
    loader.m_zoneMode = sam::SamLoader::ZONE_HIERARCHICAL;
    loader.m_cache = sam::QZCache::Open("/var/morvex/qz.cache.new", 10);
    loader.m_cache->exec("insert into role values(1, 'admin/z1', NULL, 0, NULL, NULL, 'CN=role-admin," + roles +
                         "', NULL, 1);");
    sam::SamLoader::AssignmentStatements statements = loader.prepareAssignments();
    ADObject assignment("CN=asg1,CN=AzRoleObjectContainer-SystemAuthorization,CN=Authorization,CN=z1," + ZONES);
    assignment["msDS-AzApplicationData"] = c.data;
    assignment["msDS-TasksForAzRole"] += "CN=role-admin," + roles;
    assignment["msDS-MembersForAzRole"] += c.member;
    int runFlags = sam::SamLoader::CACHE_REFRESH;
    loader.loadAssignment(assignment, "", statements, &runFlags);
    boost::shared_ptr<Sqlite::Statement> row = loader.m_cache->prepare("select principal from assignment;");
    ASSERT_TRUE(row->step()) << c.member;
    const std::string principal = row->getString(0);
    row.reset();
    statements = sam::SamLoader::AssignmentStatements();
    if (c.group) {
      // Domain Admins: the domain's SID and the well-known RID 512.
      EXPECT_EQ(0U, principal.find("S-1-5-21-")) << principal;
      EXPECT_EQ(principal.size() - 4, principal.rfind("-512")) << principal;
    } else {
      EXPECT_EQ("cn=administrator,cn=users,dc=samdom,dc=test", principal);
    }
    loader.m_cache.reset();
  }
}
