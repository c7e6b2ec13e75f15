// The error-code mappers and their registry.
#include "smb/rpcclient/include/errmapper.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <com_err.h>
}
#include <krb5.h>

namespace comerr {
extern "C" void initialize_krb5_error_table(void);
}

namespace {

struct MapCase {
  vorn::ErrMapper* mapper;
  int code;
  bool known;
  int errnoValue;
  const char* text;  // null: the standard library's text of errnoValue
};

TEST(ErrMapper, TablesGiveErrnoAndText) {
  const MapCase cases[] = {
      {&vorn::g_smbServerErrMapper, static_cast<int>(0xC0000022u), true, EACCES,
       "Access to CIFS server object has been denied."},
      {&vorn::g_smbServerErrMapper, static_cast<int>(0xC00000CCu), true, ENOENT,
       "The share name cannot be found. Check spelling and access rights."},
      {&vorn::g_smbServerErrMapper, static_cast<int>(0xC0000034u), true, ENOENT,
       "Cannot find the specified file."},
      {&vorn::g_smbServerErrMapper, 0x102, true, ETIMEDOUT, "The CIFS server timed out processing our request."},
      {&vorn::g_smbServerErrMapper, static_cast<int>(0x8001FFFFu), true, EINVAL,
       "We received an out-of-order packet from the CIFS remote procedure service."},
      {&vorn::g_smbServerErrMapper, static_cast<int>(0xC0000001u), false, 0, nullptr},
      {&vorn::g_smbClientErrMapper, 6, true, EIO, "Did not receive information int the form we were expecting."},
      {&vorn::g_smbClientErrMapper, 10, true, EINVAL, "A required paraemter is missing"},
      {&vorn::g_smbClientErrMapper, 11, false, 0, nullptr},
      {&vorn::g_smbClientErrMapper, 0, false, 0, nullptr},
      {&vorn::g_netifErrMapper, 1000, true, EISCONN, "The network connection is already opened."},
      {&vorn::g_netifErrMapper, 1006, true, EHOSTUNREACH,
       "Cannot find the host's address. Recheck spelling and try pinging it."},
      {&vorn::g_netifErrMapper, 1003, false, 0, nullptr},
      {&vorn::g_netifErrMapper, 999, true, 999, nullptr},
      {&vorn::g_netifErrMapper, 2, true, ENOENT, nullptr},
      {&vorn::g_kerbErrMapper, -1765328370, true, EACCES, "Invalid user or password."},
      {&vorn::g_kerbErrMapper, -1765328361, true, EACCES,
       "Kerberos: Your password has expired. Change your password now."},
      {&vorn::g_clibErrMapper, EPERM, true, EPERM, nullptr},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.code);
    int e = -7;
    std::string text = "untouched";
    EXPECT_EQ(c.known, c.mapper->getErrno(c.code, e));
    EXPECT_EQ(c.known, c.mapper->getErrText(c.code, text));
    if (!c.known) {
      EXPECT_EQ(-7, e);
      EXPECT_EQ("untouched", text);
      continue;
    }
    EXPECT_EQ(c.errnoValue, e);
    EXPECT_EQ(c.text != nullptr ? std::string(c.text) : std::string(std::strerror(c.errnoValue)), text);
  }
}

TEST(ErrMapper, KerberosCodesOutsideTheTableFallBack) {
  const int code = KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN;
  int e = 0;
  EXPECT_TRUE(vorn::g_kerbErrMapper.getErrno(code, e));
  EXPECT_EQ(code, e);
  std::string text;
  EXPECT_TRUE(vorn::g_kerbErrMapper.getErrText(code, text));
  comerr::initialize_krb5_error_table();
  EXPECT_EQ(std::string("Kerberos: : ") + error_message(code), text);
  EXPECT_NE(std::string::npos, text.find("not found in Kerberos database"));
}

TEST(ErrMapper, LookupsWithNoRowsAnswerFalse) {
  const SmbErrEntry row = {5, EIO, "x"};
  int e = 1;
  std::string text = "t";
  EXPECT_FALSE(vorn::g_clibErrMapper.lookupErrno(&row, 0, 5, e));
  EXPECT_FALSE(vorn::g_clibErrMapper.lookupErrText(&row, -1, 5, text));
  EXPECT_EQ(1, e);
  EXPECT_EQ("t", text);
  EXPECT_TRUE(vorn::g_clibErrMapper.lookupErrText(&row, 1, 5, text));
  EXPECT_EQ("x", text);
}

// Counts the registry's releases.
class CountingMapper : public vorn::ErrMapper {
 public:
  bool getErrno(int code, int& out) override {
    out = code + 1;
    return code != 0;
  }
  bool getErrText(int code, std::string& out) override {
    out = "counted";
    return code != 0;
  }
  void release() override { ++releases; }
  int releases = 0;
};

TEST(ErrMaps, DefaultRegistryFilesSixKinds) {
  vorn::ErrMaps maps(true);
  std::string text;
  EXPECT_TRUE(maps.getErrText("SmbServerException", static_cast<int>(0xC0000034u), text, nullptr));
  EXPECT_EQ("Cannot find the specified file.", text);
  int e = 0;
  EXPECT_TRUE(maps.getErrno("IOException", ENOSPC, e, -1));
  EXPECT_EQ(ENOSPC, e);
  EXPECT_TRUE(maps.getErrno("NetifException", 1001, e, -1));
  EXPECT_EQ(ENOTCONN, e);
  EXPECT_TRUE(maps.getErrText("SmbClientException", 9, text, nullptr));
  EXPECT_EQ("We lost our connection to the server", text);
  EXPECT_TRUE(maps.getErrno("ClibException", 5, e, -1));
  EXPECT_TRUE(maps.getErrno("KerberosException", -1765328347, e, -1));
  EXPECT_EQ(EACCES, e);

  // Unknown kinds, and kinds written in another case, get the defaults.
  for (const char* kind : {"UnknownException", "ioexception"}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(maps.getErrno(kind, 2, e, 42));
    EXPECT_EQ(42, e);
    text = "before";
    EXPECT_FALSE(maps.getErrText(kind, 2, text, "default text"));
    EXPECT_EQ("default text", text);
    EXPECT_FALSE(maps.getErrText(kind, 2, text, nullptr));
    EXPECT_EQ("default text", text);
  }
  // A known kind whose mapper does not know the code gives the defaults too.
  EXPECT_FALSE(maps.getErrno("SmbServerException", 1, e, 77));
  EXPECT_EQ(77, e);
  EXPECT_FALSE(maps.getErrText("SmbServerException", 1, text, "dflt"));
  EXPECT_EQ("dflt", text);
}

TEST(ErrMaps, AddOverwritesRemoveAndDestructorRelease) {
  CountingMapper a;
  CountingMapper b;
  {
    vorn::ErrMaps maps(false);
    int e = 0;
    EXPECT_FALSE(maps.getErrno("ClibException", 3, e, -1));
    maps.add("Mine", &a);
    maps.add("Mine", &b);  // overwrites; a is not released
    EXPECT_EQ(0, a.releases);
    EXPECT_TRUE(maps.getErrno("Mine", 3, e, -1));
    EXPECT_EQ(4, e);
    maps.remove("Other");
    maps.remove("Mine");
    EXPECT_EQ(1, b.releases);
    EXPECT_FALSE(maps.getErrno("Mine", 3, e, -1));
    maps.add("A", &a);
    maps.add("B", &a);
  }
  EXPECT_EQ(2, a.releases);
  EXPECT_EQ(1, b.releases);
}

}  // namespace
