// The directory layers' exception base: stored names, ids, catching and copying.
#include "juvo/base/include/juvoexcept.h"

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

// A class of a later layer, derived the way those layers derive theirs.
JUVO_DECLARE_EXCEPTION(KerberosException);

static_assert(std::is_base_of<VORNException, JUVOException>::value, "");
static_assert(std::is_base_of<JUVOException, BaseException>::value, "");
static_assert(!std::is_base_of<vorn::Base_Exception, JUVOException>::value, "");
static_assert(sizeof(BaseException) == sizeof(VORNException), "no members of its own");

TEST(JuvoException, StoredNameAndId) {
  struct Case {
    const char* name;
    const char* stored;
    int id;
  } cases[] = {
      {"BaseException", "BaseException", 23},
      {"KerberosException", "KerberosException", 47},
      {"LDAPException", "LDAPException", 48},
      {"vorn::BaseException", "BaseException", 23},
      {"LDAPNoSuchObjectException", "LDAPNoSuchObjectException", 50},
      {"NotInTable", "NotInTable", 0},
  };
  for (const Case& c : cases) {
    BaseException e("base/bind/ad", 12, "msg", c.name, 1);
    EXPECT_STREQ(e.className(), c.stored);
    EXPECT_EQ(e.classID(), c.id) << c.name;
  }
}

TEST(JuvoException, ThrownAndCaughtThroughBases) {
  try {
    VORN_THROW(BaseException, 0x20, "lookup of %s failed", "host1");
    FAIL() << "no exception";
  } catch (const JUVOException& e) {
    EXPECT_STREQ(e.what(), "lookup of host1 failed");
    EXPECT_EQ(e.rc(), 0x20);
    EXPECT_STREQ(e.className(), "BaseException");
  }
  try {
    VORN_THROW(KerberosException, -1765328378, "Client not found");
    FAIL() << "no exception";
  } catch (const VORNException& e) {
    EXPECT_STREQ(e.className(), "KerberosException");
    EXPECT_EQ(e.classID(), 47);
    EXPECT_EQ(e.rc(), -1765328378);
  }
  bool asLibraryBase = false;
  try {
    VORN_THROW(BaseException, 1, "x");
  } catch (const vorn::Base_Exception&) {
    asLibraryBase = true;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "x");
  }
  EXPECT_FALSE(asLibraryBase);
}

TEST(JuvoException, LongMessageCutTo511) {
  try {
    VORN_THROW(BaseException, 1, "%s", std::string(600, 'q').c_str());
  } catch (const JUVOException& e) {
    EXPECT_EQ(std::string(e.what()), std::string(511, 'q'));
  }
}

TEST(JuvoException, CopyAndAssign) {
  BaseException a("f", 1, "first", "BaseException", 1);
  KerberosException k("f", 2, "second", "KerberosException", 2);
  BaseException copy(a);
  EXPECT_STREQ(copy.what(), "first");
  EXPECT_EQ(copy.rc(), 1);
  VORNException& target = copy;
  target = k;
  EXPECT_STREQ(copy.what(), "second");
  EXPECT_STREQ(copy.className(), "KerberosException");
  EXPECT_EQ(copy.rc(), 2);
  EXPECT_EQ(typeid(target), typeid(BaseException));
}

// ---- The debug lines of the throw site ----

class JuvoExceptionLogTest : public log_testing::FileLogTest {
 protected:
  // The lines of the logger "base.except", each from the logger name on.
  std::vector<std::string> baseExceptLines() const {
    std::vector<std::string> result;
    for (const std::string& m : messagesOf("base.except")) result.push_back("base.except " + m);
    return result;
  }
};

TEST_F(JuvoExceptionLogTest, TwoLinesAtDebug) {
  configure("log.base.except: DEBUG\n");
  KerberosException e("base/krb5/krb5context", 210, "Cannot contact any KDC", "KerberosException", -1765328228);
  std::vector<std::string> lines = baseExceptLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "base.except Module=Kerberos : Cannot contact any KDC (reference base/krb5/krb5context:210 rc: -1765328228)");
  EXPECT_EQ(lines[1], "base.except Module=Kerberos : Cannot contact any KDC (rc: -1765328228)");
}

TEST_F(JuvoExceptionLogTest, ModuleTextForOtherNames) {
  configure("log.base.except: DEBUG\n");
  BaseException plain("base/bind/ad", 5, "m", "BaseException", 3);
  BaseException noSuffix("base/x", 6, "n", "TreeCopyFailure", 4);
  std::vector<std::string> lines = baseExceptLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "base.except Module=Base : m (reference base/bind/ad:5 rc: 3)");
  EXPECT_EQ(lines[1], "base.except Module=Base : m (rc: 3)");
  EXPECT_EQ(lines[2], "base.except Module=TreeCopyFailure : n (reference base/x:6 rc: 4)");
  EXPECT_EQ(lines[3], "base.except Module=TreeCopyFailure : n (rc: 4)");
}

TEST_F(JuvoExceptionLogTest, EndOfFileNameIsNoExceptionHere) {
  configure("log.base.except: DEBUG\n");
  BaseException e("base/x", 1, "eof", "EndOfFileException", 0);
  EXPECT_EQ(baseExceptLines().size(), 2u);
}

TEST_F(JuvoExceptionLogTest, NothingWhenDebugIsOff) {
  configure("log.base.except: INFO\nlog.util.except: DEBUG\n");
  KerberosException e("base/krb5/krb5context", 210, "x", "KerberosException", 1);
  BaseException b("base/bind/ad", 5, "m", "BaseException", 3);
  EXPECT_EQ(linesOf("base.except"), 0);
  // The library's own base logs on its own logger only.
  vorn::IOException io("util/netbuf", 1, "r", "vorn::IOException", 2);
  EXPECT_EQ(linesOf("util.except"), 1);
  EXPECT_EQ(linesOf("base.except"), 0);
}

}  // namespace
