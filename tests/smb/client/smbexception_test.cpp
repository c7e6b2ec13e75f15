// The SMB exception classes: their class names, ids and codes.
#include "smb/client/include/smbexception.h"

#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/error_texts.h"

namespace {

TEST(SmbException, ClassNamesAndIds) {
  try {
    VORN_THROW(vorn::SMBException, static_cast<int>(0xC00000CCu), "share %s", "gone");
  } catch (const VORNException& e) {
    EXPECT_STREQ("SMBException", e.className());
    EXPECT_EQ(41, e.classID());
    EXPECT_EQ(static_cast<int>(0xC00000CCu), e.rc());
    EXPECT_STREQ("share gone", e.what());
  }
  try {
    VORN_THROW(vorn::SMBClientException, vorn::SMBC_MISSING_PARAMETER, "Tree is empty");
  } catch (const vorn::Base_Exception& e) {
    EXPECT_STREQ("SMBClientException", e.className());
    EXPECT_EQ(45, e.classID());
    EXPECT_EQ(10, e.rc());
  }
}

TEST(SmbException, MessagesAreCutAt511Characters) {
  const std::string longText(600, 'x');
  try {
    VORN_THROW(vorn::SMBClientException, vorn::SMBC_BAD_DATA, "%s", longText.c_str());
  } catch (const vorn::SMBClientException& e) {
    EXPECT_EQ(511u, std::string(e.what()).size());
  }
}

}  // namespace

namespace {

TEST(SmbStatusText, ServerMapperFirstThenWindowsErrors) {
  EXPECT_EQ("The share name cannot be found. Check spelling and access rights.", vorn::smbStatusText(0xC00000CCu));
  EXPECT_EQ("Cannot find the specified file.", vorn::smbStatusText(0xC0000034u));
  EXPECT_EQ(std::string("Window Errors (status=0xc0000001) ") + vorn::WinErrorToString(static_cast<int>(0xC0000001u)),
            vorn::smbStatusText(0xC0000001u));
  EXPECT_STRNE("Unknown error", vorn::WinErrorToString(static_cast<int>(0xC0000001u)));
  EXPECT_EQ("Window Errors (status=0x12345678) Unknown error", vorn::smbStatusText(0x12345678u));
}

}  // namespace
