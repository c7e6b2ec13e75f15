// The SMB exception classes: their class names, ids and codes.
#include "smb/client/include/smbexception.h"

#include <string>

#include <gtest/gtest.h>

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
