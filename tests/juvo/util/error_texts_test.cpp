// Status code texts and the hex helpers.
#include "juvo/util/include/error_texts.h"

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

TEST(WinErrorToString, TextsOfTheThreeRuns) {
  const CodeText cases[] = {
      {0x00000000, "ERROR_SUCCESS"},
      {0x00000005, "Access is denied."},
      {0x0000052E, "Logon failure: unknown user name or bad password."},
      {0x00000775, "The referenced account is currently locked out and may not be logged on to."},
      {0x80004005, "Unspecified error"},
      {0x80090308, "The token supplied to the function is invalid"},
      {0xC0000022, "Access Denied"},
      {0xC000006D,
       "The attempted logon is invalid. This is either due to a bad username or authentication "
       "information."},
      {0xC0000072, "The referenced account is currently disabled and may not be logged on to."},
  };
  for (const CodeText& c : cases)
    EXPECT_STREQ(c.text, vorn::WinErrorToString(static_cast<int>(c.code))) << std::hex << c.code;
}

TEST(WinErrorToString, EarlierRunWinsForCodesThatOccurTwice) {
  // NT status 0x102 is STATUS_TIMEOUT, but the Win32 row comes first.
  EXPECT_STREQ("The wait operation timed out.", vorn::WinErrorToString(0x102));
  // The HRESULT row precedes the NT status row "Handles Closed".
  EXPECT_STREQ("The data necessary to complete this operation is not yet available.",
               vorn::WinErrorToString(static_cast<int>(0x8000000Au)));
}

TEST(WinErrorToString, UnknownCode) {
  EXPECT_STREQ("Unknown error", vorn::WinErrorToString(0x12345678));
  EXPECT_STREQ("Unknown error", vorn::WinErrorToString(-2));
}

TEST(BaseErrorToString, KnownAndUnknownCodes) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1000, "Success"},
      {1004, "Bad Data"},
      {1008, "Not Found"},
      {1025, "OutBound Trust"},
      {1038,
       "Zone server AD domain and AD domain that you are going to join are not located in the "
       "same forest."},
      {1039, "Operation is in progress"},
      {1042, "PAC Information cannot be validated, probably is being tampered."},
      {999, "Unknown"},
      {1040, "Unknown"},
      {1041, "Unknown"},
      {1043, "Unknown"},
      {0, "Unknown"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.text, vorn::BaseErrorToString(c.code)) << c.code;
}

TEST(HexDigitValue, DigitsOfBothCasesAndOthers) {
  EXPECT_EQ(0, hexDigitValue('0'));
  EXPECT_EQ(9, hexDigitValue('9'));
  EXPECT_EQ(10, hexDigitValue('a'));
  EXPECT_EQ(15, hexDigitValue('f'));
  EXPECT_EQ(10, hexDigitValue('A'));
  EXPECT_EQ(15, hexDigitValue('F'));
  EXPECT_EQ(0, hexDigitValue('g'));
  EXPECT_EQ(0, hexDigitValue('G'));
  EXPECT_EQ(0, hexDigitValue(' '));
  EXPECT_EQ(0, hexDigitValue('\xff'));
}

TEST(HexNibble, MinusOneForAnythingButAHexDigit) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (char c : digits) EXPECT_EQ(hexDigitValue(c), hexNibble(c)) << c;
  EXPECT_EQ(15, hexNibble('F'));
  for (char c : std::string("gG /:@`\xff\0", 9)) EXPECT_EQ(-1, hexNibble(c)) << static_cast<int>(c);
}

TEST(HexToBytes, ForwardAndReversed) {
  uint8_t out[2] = {0xEE, 0xEE};
  vorn::hexToBytes("0a0b", out, 2, false);
  EXPECT_EQ(0x0A, out[0]);
  EXPECT_EQ(0x0B, out[1]);

  vorn::hexToBytes("0a0b", out, 2, true);
  EXPECT_EQ(0x0B, out[0]);
  EXPECT_EQ(0x0A, out[1]);

  // Characters before the start of the text are absent.
  out[0] = out[1] = 0xEE;
  vorn::hexToBytesReversed("b", out, 2);
  EXPECT_EQ(0x0B, out[0]);
  EXPECT_EQ(0x00, out[1]);

  uint8_t four[4];
  vorn::hexToBytesReversed("A1B2C3D4", four, 4);
  EXPECT_EQ(0xD4, four[0]);
  EXPECT_EQ(0xC3, four[1]);
  EXPECT_EQ(0xB2, four[2]);
  EXPECT_EQ(0xA1, four[3]);
}

TEST(HexToBytes, ForwardWithShortTextFillsZeroHalves) {
  uint8_t out[3] = {0xEE, 0xEE, 0xEE};
  vorn::hexToBytes("abc", out, 3, false);
  EXPECT_EQ(0xAB, out[0]);
  EXPECT_EQ(0xC0, out[1]);
  EXPECT_EQ(0x00, out[2]);
}

TEST(BytesToInteger, LittleEndianValue) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(0x030201u, vorn::bytesToInteger(b, 3));
  EXPECT_EQ(0x8807060504030201ull, vorn::bytesToInteger(b, 8));
  EXPECT_EQ(0u, vorn::bytesToInteger(b, 0));
  EXPECT_EQ(0u, vorn::bytesToInteger(b, -1));
}

TEST(EscapeHexPairs, BackslashBeforeEveryPair) {
  EXPECT_EQ("", vorn::escapeHexPairs(""));
  EXPECT_EQ("\\0a\\1b", vorn::escapeHexPairs("0a1b"));
  EXPECT_EQ("\\ab\\c", vorn::escapeHexPairs("abc"));
}

TEST(BytesToHex, UpperCaseBothDirections) {
  const uint8_t b[] = {0x01, 0xAB};
  EXPECT_EQ("01AB", vorn::bytesToHex(b, 2, false));
  EXPECT_EQ("AB01", vorn::bytesToHex(b, 2, true));
  EXPECT_EQ("AB01", vorn::bytesToHexReversed(b, 2));
  EXPECT_EQ("", vorn::bytesToHex(b, 0, false));
}

TEST(HexDump, SeventeenBytesGiveTwoLinesAndAnEmptyOne) {
  uint8_t b[17];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>('a' + i);
  b[0] = 0x7F;  // shown as itself
  b[1] = 0x80;  // '.'
  b[2] = 0x1F;  // '.'
  b[16] = 0x41;
  std::ostringstream out;
  vorn::hexDump(out, b, sizeof b);

  const std::string line1 =
      "\t 00000000   7f 80 1f 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70   \x7f..defghijklmnop \n";
  std::string line2 = "\t 00000010   41";
  line2 += std::string(48 - 2, ' ');  // the rest of the hex columns
  line2 += "  A";
  line2 += std::string(15, ' ');  // unused character columns
  line2 += " \n";
  EXPECT_EQ(line1 + line2 + "\n", out.str());

  EXPECT_EQ(std::ios::hex, out.flags() & std::ios::basefield);
  EXPECT_EQ('0', out.fill());
}

TEST(HexLineText, FullWidthOrEndingAfterTheLastCharacter) {
  const uint8_t one[] = {0x41};
  EXPECT_EQ("41" + std::string(48, ' ') + "A" + std::string(15, ' ') + " ", vorn::hexLineText(one, 1, true));
  EXPECT_EQ("41" + std::string(48, ' ') + "A ", vorn::hexLineText(one, 1, false));
  uint8_t full[16];
  for (int i = 0; i < 16; ++i) full[i] = static_cast<uint8_t>(0x70 + i);
  const std::string line =
      "70 71 72 73 74 75 76 77 78 79 7a 7b 7c 7d 7e 7f   pqrstuvwxyz{|}~\x7f ";
  EXPECT_EQ(line, vorn::hexLineText(full, 16, true));
  EXPECT_EQ(line, vorn::hexLineText(full, 16, false));
}

TEST(HexDump, NothingToDumpWritesTheEmptyLineOnly) {
  std::ostringstream out;
  vorn::hexDump(out, nullptr, 0);
  EXPECT_EQ("\n", out.str());
  EXPECT_EQ(std::ios::hex, out.flags() & std::ios::basefield);
  EXPECT_EQ('0', out.fill());
}

}  // namespace
