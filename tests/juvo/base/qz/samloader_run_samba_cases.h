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

// A whole run in the hierarchical chain z1 below z0: the new file is
// installed over the live cache, and a run that finds no change writes
// nothing.
TEST_F(SamLoaderSamba, AHierarchicalRunInstallsTheCacheAndAnUnchangedOneWritesNothing) {
  agent_samba_testing::writeSetting("host", "ws01");
  int ops = 15;
  ADObject computer = m_agent->find("CN=ws01,CN=Computers," + BASE, nullptr, &ops);
  ASSERT_FALSE(computer.isNull());
  agent_samba_testing::writeSetting("hostsid", computer.sid().toString());
  // The run finds the host's computer object by its SID.
  if (m_agent->domainFromSID(computer.sid()).empty())
    GTEST_SKIP() << "the agent maps no SID to its domain: the run cannot find the host's computer object";
  useZones({Z1, Z0}, true);
  m_loader->m_cache.reset();
  const std::string live = "/var/morvex/qz.cache";

  int status = 0;
  {
    SamLoader loader;
    EXPECT_TRUE(loader.loadSam(false, false, &status)) << log_testing::joined(lines());
  }
  EXPECT_EQ(0, status);
  EXPECT_EQ("admin/z1\n1.0.3\n",
            vorn_test::commandOutput("sqlite3 " + live +
                                     " \"select name from role; select value from olvanti_sam_db_data where "
                                     "key='schema_version';\" 2>&1"));
  struct stat st;
  ASSERT_EQ(0, ::stat(live.c_str(), &st));
  EXPECT_EQ(0600U, st.st_mode & 07777U);
  EXPECT_NE(0, ::access(CACHE, F_OK)) << "no new file is left";
  EXPECT_TRUE(logged("INFO DB: /var/morvex/qz.cache update successfully"));
  EXPECT_EQ(0, SamLoader::s_activeLoaders);

  const struct timespec installed = st.st_mtim;
  {
    SamLoader loader;
    EXPECT_FALSE(loader.loadSam(false, false, &status)) << log_testing::joined(lines());
  }
  ASSERT_EQ(0, ::stat(live.c_str(), &st));
  EXPECT_EQ(installed.tv_sec, st.st_mtim.tv_sec);
  EXPECT_EQ(installed.tv_nsec, st.st_mtim.tv_nsec);
  EXPECT_NE(0, ::access(CACHE, F_OK));
}
