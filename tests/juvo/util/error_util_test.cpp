// The exception tree: stored class names, the class-id table, the throw
// convention's message buffer, system-error messages, copying, the file-trust
// exception's texts and catching through the bases.
#include "juvo/util/include/error_util.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/util/include/log.h"
#include "support/log_testing.h"
#include "juvo/util/include/properties.h"
#include "support/testenv.h"

namespace {

// ---- Stored class name ----

struct NameCase {
  const char* given;
  const char* stored;
};

const NameCase kNameCases[] = {
    {"vorn::NotFoundException", "NotFoundException"},
    {"KerberosException", "KerberosException"},
    {"IOException", "IOException"},
    {"Sqlite::DBException", "Sqlite::DBException"},
    {"vorn::vorn::TimeoutException", "vorn::TimeoutException"},  // only one prefix goes
    {"vorn:TimeoutException", "vorn:TimeoutException"},
    {"VORN::TimeoutException", "VORN::TimeoutException"},
    {"vorn::", ""},
    {"", ""},
};

class ClassNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ClassNameTest, PrefixRemoved) {
  VORNException e("m", GetParam().given, 1);
  EXPECT_STREQ(e.className(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Names, ClassNameTest, ::testing::ValuesIn(kNameCases));

// ---- Class ids ----

struct IdCase {
  const char* name;
  int id;
};

const IdCase kIdCases[] = {
    {"Unknown", 0},
    {"LogicException", 1},
    {"IOException", 2},
    {"SystemException", 3},
    {"TimeoutException", 13},
    {"vorn::TimeoutException", 13},
    {"EndOfFileException", 18},
    {"BaseException", 23},
    {"NetBufException", 27},
    {"TreeCopyFailure", 29},
    {"KerberosException", 47},
    {"kerberosexception", 47},
    {"KERBEROSEXCEPTION", 47},
    {"kErBeRoSeXcEpTiOn", 47},
    {"LDAPException", 48},
    {"FileSecurityException", 54},
    {"ECID_LAST", 55},
    {"NoSuchException", 0},
    {"Sqlite::DBException", 0},
    {"KerberosExceptio", 0},
    {"", 0},
};

class ClassIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(ClassIdTest, LookedUpByStoredName) {
  VORNException e("m", GetParam().name, 0);
  EXPECT_EQ(e.classID(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Ids, ClassIdTest, ::testing::ValuesIn(kIdCases));

TEST(ClassIdTable, IdsEqualPositions) {
  const size_t rows = sizeof(vorn::ecidMapper) / sizeof(vorn::ecidMapper[0]);
  ASSERT_EQ(rows, 56u);
  for (size_t i = 0; i < rows; ++i) {
    EXPECT_EQ(vorn::ecidMapper[i].id, static_cast<int>(i));
    EXPECT_EQ(std::strchr(vorn::ecidMapper[i].name, ':'), nullptr) << vorn::ecidMapper[i].name;
  }
  EXPECT_STREQ(vorn::ecidMapper[0].name, "Unknown");
  EXPECT_STREQ(vorn::ecidMapper[28].name, "InteropException");
  EXPECT_STREQ(vorn::ecidMapper[53].name, "EndOfListException");
  EXPECT_STREQ(vorn::ecidMapper[55].name, "ECID_LAST");
  EXPECT_EQ(vorn::classIdOf(nullptr), 0);
}

TEST(ClassIdTable, ConcreteClassesFindTheirRows) {
  EXPECT_EQ(vorn::TimeoutException("f", 1, "m", "vorn::TimeoutException", 110).classID(), 13);
  EXPECT_EQ(vorn::BadDataException("f", 1, "m", "BadDataException", 0).classID(), 9);
  EXPECT_EQ(vorn::BufferFullException("f", 1, "m", "vorn::BufferFullException", 0).classID(), 14);
  EXPECT_EQ(vorn::AlreadyException("f", 1, "m", "AlreadyException", 0).classID(), 6);
  EXPECT_EQ(vorn::FileSecurityException("f", 1, "/p", 3).classID(), 54);
  // The id follows the name the site gave, not the C++ type.
  EXPECT_EQ(vorn::IOException("f", 1, "m", "NotFoundException", 0).classID(), 4);
}

// ---- The throw convention ----

TEST(ThrowConvention, LongMessageCutTo511Characters) {
  const std::string longText(600, 'x');
  try {
    VORN_THROW(vorn::IOException, 5, "%s", longText.c_str());
    FAIL() << "no exception";
  } catch (const vorn::IOException& e) {
    EXPECT_EQ(std::strlen(e.what()), 511u);
    EXPECT_EQ(std::string(e.what()), longText.substr(0, 511));
    EXPECT_EQ(e.rc(), 5);
    EXPECT_STREQ(e.className(), "IOException");
  }
}

TEST(ThrowConvention, FormatsArguments) {
  try {
    VORN_THROW(vorn::NotFoundException, 7, "entry %s not found in %d tables", "alpha", 3);
    FAIL() << "no exception";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_STREQ(e.what(), "entry alpha not found in 3 tables");
    EXPECT_EQ(e.rc(), 7);
    EXPECT_STREQ(e.className(), "NotFoundException");
    EXPECT_EQ(e.classID(), 4);
  }
}

TEST(ThrowConvention, NameGivenWithoutNamespace) {
  using vorn::TryAgainException;
  try {
    VORN_THROW(TryAgainException, 11, "busy");
    FAIL() << "no exception";
  } catch (const vorn::TryAgainException& e) {
    EXPECT_STREQ(e.className(), "TryAgainException");
    EXPECT_EQ(e.classID(), 5);
  }
}

TEST(ThrowConvention, FormatMessageBuffer) {
  EXPECT_EQ(vorn::formatMessage("%d-%s", 12, "ab"), "12-ab");
  EXPECT_EQ(vorn::formatMessage("%s", std::string(511, 'y').c_str()).size(), 511u);
  EXPECT_EQ(vorn::formatMessage("%s", std::string(512, 'y').c_str()).size(), 511u);
  EXPECT_EQ(vorn::formatMessage("%s", ""), "");
}

struct UnitCase {
  const char* path;
  const char* unit;
};

const UnitCase kUnitCases[] = {
    {"/work/main/juvo/util/dnsutil.cpp", "util/dnsutil"},
    {"juvo/base/krb5/krb5context.cpp", "base/krb5/krb5context"},
    {"/src/juvo/lib/juvo/util/properties.cpp", "util/properties"},
    {"util/dnsutil", "util/dnsutil"},
    {"plain.c", "plain"},
    {"/opt/dir.d/noext", "/opt/dir.d/noext"},
    {"/work/main/smb/utils/netaddr.cpp", "smb/utils/netaddr"},
    {"/work/main/smb/client/smb2.cpp", "smb/client/smb2"},
};

class SourceUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(SourceUnitTest, PathAfterLastJuvoWithoutExtension) {
  EXPECT_STREQ(vorn::sourceUnit(GetParam().path), GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Paths, SourceUnitTest, ::testing::ValuesIn(kUnitCases));

// ---- System exceptions ----

TEST(SystemExceptionMessage, OsCallFailedWithErrorText) {
  try {
    VORN_THROW_SYS(ENOENT, ENOENT, "OS call failed");
    FAIL() << "no exception";
  } catch (const vorn::SystemException& e) {
    EXPECT_STREQ(e.what(), "OS call failed: No such file or directory");
    EXPECT_EQ(e.rc(), ENOENT);
    EXPECT_STREQ(e.className(), "SystemException");
    EXPECT_EQ(e.classID(), 3);
  }
}

TEST(SystemExceptionMessage, FromAFailingCall) {
  int fd = ::open("/nonexistent-dir-for-juvo-tests/file", O_RDONLY);
  ASSERT_EQ(fd, -1);
  int err = errno;
  try {
    VORN_THROW_SYS(err, err, "open %s failed", "/nonexistent-dir-for-juvo-tests/file");
    FAIL() << "no exception";
  } catch (const vorn::Base_Exception& e) {
    EXPECT_STREQ(e.what(), "open /nonexistent-dir-for-juvo-tests/file failed: No such file or directory");
    EXPECT_EQ(e.rc(), ENOENT);
  }
}

struct SysCase {
  int rc;
  int err;
  const char* expected;
};

TEST(SystemExceptionMessage, SiteTextIsAFormat) {
  const SysCase cases[] = {
      {-1, EACCES, "OS call failed: Permission denied"},
      {0, EINVAL, "OS call failed: Invalid argument"},
      {110, ETIMEDOUT, "OS call failed: Connection timed out"},
  };
  for (const SysCase& c : cases) {
    vorn::SystemException e = vorn::SystemException::make("util/x", 1, c.rc, c.err, "OS call failed");
    EXPECT_STREQ(e.what(), c.expected);
    EXPECT_EQ(e.rc(), c.rc);
  }
  vorn::SystemException pct = vorn::SystemException::make("util/x", 1, 0, ENOENT, "100%% of %s", "it");
  EXPECT_STREQ(pct.what(), "100% of it: No such file or directory");
  // The whole message, error text included, stays within the 511 characters.
  vorn::SystemException longOne =
      vorn::SystemException::make("util/x", 1, 0, ENOENT, "%s", std::string(509, 'z').c_str());
  EXPECT_EQ(std::string(longOne.what()), std::string(509, 'z') + ": ");
}

// ---- Copying and assignment ----

TEST(ExceptionCopy, CopyKeepsMessageNameAndCode) {
  vorn::TimeoutException original("util/dnsutil", 849, "x", "vorn::TimeoutException", 110);
  vorn::TimeoutException copy(original);
  EXPECT_STREQ(copy.what(), "x");
  EXPECT_STREQ(copy.className(), "TimeoutException");
  EXPECT_EQ(copy.rc(), 110);
  EXPECT_EQ(copy.classID(), 13);
  EXPECT_NE(copy.what(), original.what());  // its own strings
}

TEST(ExceptionCopy, AssignmentKeepsTargetType) {
  vorn::IOException target("f", 1, "read failed", "vorn::IOException", 5);
  vorn::TimeoutException source("f", 2, "too slow", "vorn::TimeoutException", 110);
  VORNException& asBase = target;
  asBase = source;
  EXPECT_STREQ(target.what(), "too slow");
  EXPECT_STREQ(target.className(), "TimeoutException");
  EXPECT_EQ(target.rc(), 110);
  EXPECT_EQ(target.classID(), 13);
  EXPECT_EQ(typeid(asBase), typeid(vorn::IOException));
  EXPECT_STREQ(source.what(), "too slow");
}

// ---- The file-trust exception ----

struct SecCase {
  int code;
  const char* text;
};

const SecCase kSecCases[] = {
    {1, " does not exist."},
    {2, " is not root owned."},
    {3, " is world writable."},
    {4, " cannot be accessed (insufficient permission)."},
    {5, " is a symlink."},
    {6, " has more than one hardlink."},
    {7, " has other security issues."},
    {8, " already exists."},
    {9, " is not a regular file."},
    {10, " access is blocked."},
    {11, " has other security issues."},
    {0, " has other security issues."},
    {-1, " has other security issues."},
    {99, " has other security issues."},
};

class FileSecurityTest : public ::testing::TestWithParam<SecCase> {};

TEST_P(FileSecurityTest, PathThenCodeText) {
  const SecCase& c = GetParam();
  vorn::FileSecurityException e("util/secure_ifstream", 10, "/etc/morvex/list.txt", c.code);
  EXPECT_EQ(std::string(e.what()), std::string("/etc/morvex/list.txt") + c.text);
  EXPECT_STREQ(vorn::FileSecurityException::codeText(c.code), c.text);
  EXPECT_EQ(e.rc(), c.code);
  EXPECT_EQ(e.code(), c.code);
  EXPECT_EQ(e.path(), "/etc/morvex/list.txt");
  EXPECT_STREQ(e.className(), "FileSecurityException");
  EXPECT_EQ(e.classID(), 54);
}

INSTANTIATE_TEST_SUITE_P(Codes, FileSecurityTest, ::testing::ValuesIn(kSecCases));

TEST(FileSecurity, PathIsPlainText) {
  vorn::FileSecurityException e("f", 1, "/tmp/100%s%n", 3);
  EXPECT_STREQ(e.what(), "/tmp/100%s%n is world writable.");
}

// ---- The class tree and catching ----

static_assert(std::is_base_of<std::exception, VORNException>::value, "root is a standard exception");
static_assert(std::is_base_of<VORNException, vorn::Base_Exception>::value, "");
static_assert(std::is_base_of<VORNException, vorn::QueueInterrupted>::value, "");
static_assert(std::is_base_of<VORNException, vorn::FileSecurityException>::value, "");
static_assert(!std::is_base_of<vorn::Base_Exception, vorn::FileSecurityException>::value, "");
static_assert(!std::is_base_of<vorn::Base_Exception, vorn::QueueInterrupted>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::BadDataException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::IOException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::NotFoundException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::TimeoutException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::TryAgainException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::AlreadyException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::SystemException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::EndOfFileException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::BufferFullException>::value, "");
static_assert(std::is_base_of<vorn::Base_Exception, vorn::NetBufException>::value, "");
static_assert(sizeof(vorn::TimeoutException) == sizeof(VORNException), "concrete classes add no members");

TEST(Catching, ConcreteClassThroughEachBase) {
  try {
    VORN_THROW(vorn::NotFoundException, 2, "gone");
  } catch (const vorn::Base_Exception& e) {
    EXPECT_STREQ(e.what(), "gone");
  }
  try {
    VORN_THROW(vorn::BadDataException, 3, "bad");
  } catch (const VORNException& e) {
    EXPECT_STREQ(e.className(), "BadDataException");
    EXPECT_EQ(e.rc(), 3);
  }
  try {
    VORN_THROW(vorn::EndOfFileException, 0, "eof");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "eof");
  }
  bool asBase = false;
  try {
    throw vorn::FileSecurityException("f", 1, "/x", 5);
  } catch (const vorn::Base_Exception&) {
    asBase = true;
  } catch (const VORNException& e) {
    EXPECT_STREQ(e.what(), "/x is a symlink.");
  }
  EXPECT_FALSE(asBase);
}

TEST(Catching, QueueInterruptedOverridesWhat) {
  try {
    throw vorn::QueueInterrupted();
  } catch (const VORNException& e) {
    EXPECT_STREQ(e.what(), "QueueInterrupted exception");
    EXPECT_STREQ(e.className(), "");
    EXPECT_EQ(e.rc(), 0);
    EXPECT_EQ(e.classID(), 0);
  }
  try {
    throw vorn::QueueInterrupted();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "QueueInterrupted exception");
  }
}

}  // namespace

// ---- The debug line of the throw site ----

namespace {

class ExceptionLogTest : public log_testing::FileLogTest {
 protected:
  // Lines of the logger "util.except" that end with text.
  int linesEndingWith(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines()) {
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0 &&
          l.find(" util.except ") != std::string::npos)
        ++n;
    }
    return n;
  }
};

}  // namespace

TEST_F(ExceptionLogTest, ThrowSiteWrittenAtDebug) {
  configure("log.util.except: DEBUG\n");
  vorn::TimeoutException e("util/dnsutil", 849, "x", "vorn::TimeoutException", 110);
  EXPECT_EQ(linesEndingWith("(vorn::Timeout) : x (reference util/dnsutil:849 rc: 110)"), 1);
  EXPECT_EQ(linesOf("util.except"), 1);
  EXPECT_EQ(lines().size(), 1u);
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0].find("DEBUG"), lines()[0].find("]: ") + 3);
}

TEST_F(ExceptionLogTest, ModuleTextIsNameUpToException) {
  configure("log.util.except: DEBUG\n");
  vorn::IOException io("util/netbuf", 12, "short read", "IOException", 5);
  vorn::BadDataException whole("util/x", 3, "copy", "TreeCopyFailure", 0);
  vorn::NotFoundException twice("util/y", 4, "m", "vorn::NotFoundExceptionException", -2);
  EXPECT_EQ(linesEndingWith("(IO) : short read (reference util/netbuf:12 rc: 5)"), 1);
  EXPECT_EQ(linesEndingWith("(TreeCopyFailure) : copy (reference util/x:3 rc: 0)"), 1);
  EXPECT_EQ(linesEndingWith("(vorn::NotFound) : m (reference util/y:4 rc: -2)"), 1);
}

TEST_F(ExceptionLogTest, EndOfFileExceptionByThatExactNameWritesNothing) {
  configure("log.util.except: DEBUG\n");
  vorn::EndOfFileException quiet("util/runqueue", 10, "queue shut down", "EndOfFileException", 0);
  EXPECT_EQ(linesOf("util.except"), 0);
  vorn::EndOfFileException loud("util/runqueue", 11, "queue shut down", "vorn::EndOfFileException", 0);
  EXPECT_EQ(linesEndingWith("(vorn::EndOfFile) : queue shut down (reference util/runqueue:11 rc: 0)"), 1);
  vorn::EndOfFileException otherCase("util/runqueue", 12, "q", "endoffileexception", 0);
  EXPECT_EQ(linesOf("util.except"), 2);
}

TEST_F(ExceptionLogTest, ThrowConventionLogsTheSite) {
  configure("log.util.except: DEBUG\n");
  int line = 0;
  try {
    line = __LINE__ + 1;
    VORN_THROW(vorn::AlreadyException, 17, "exists: %s", "k");
  } catch (const vorn::AlreadyException&) {
  }
  EXPECT_EQ(linesEndingWith("(vorn::Already) : exists: k (reference util/error_util_test:" + std::to_string(line) +
                            " rc: 17)"),
            1);
  try {
    VORN_THROW_SYS(2, ENOENT, "OS call failed");
  } catch (const vorn::SystemException&) {
  }
  EXPECT_EQ(linesOf("util.except"), 2);
}

TEST_F(ExceptionLogTest, NothingWhenDebugIsOff) {
  configure("log.util.except: INFO\n");
  vorn::TimeoutException a("util/dnsutil", 849, "x", "vorn::TimeoutException", 110);
  vorn::SystemException b = vorn::SystemException::make("util/z", 1, 2, ENOENT, "OS call failed");
  EXPECT_EQ(linesOf("util.except"), 0);
}

TEST_F(ExceptionLogTest, UnloggedClassesStayQuiet) {
  configure("log.util.except: DEBUG\nlog: DEBUG\n");
  vorn::FileSecurityException fs("util/secure_ifstream", 5, "/etc/morvex/x", 3);
  vorn::QueueInterrupted qi;
  VORNException root("m", "vorn::IOException", 1);
  EXPECT_EQ(linesOf("util.except"), 0);
}
