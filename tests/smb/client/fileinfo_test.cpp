// File information: the marshalled forms, the decodes of each class with
// their populated masks, the bounds of short replies, and the SMB1 level table.
#include "smb/client/include/fileinfo.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smb/client/include/smbexception.h"

namespace {

using vorn::FileInfo;
using vorn::NetBuf;

// A reply buffer holding exactly the given bytes, its cursor at the start.
struct Reply {
  NetBuf buf;
  // The rewind is needed because unmarshal reads from the cursor; getOffset afterwards tells how
  // many bytes a decode consumed.
  explicit Reply(const std::vector<uint8_t>& bytes) {
    buf.putBytes(bytes.data(), bytes.size());
    buf.setCursor(0);
  }
};

// Little-endian writers for the fixtures.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  // The wider writers are built from the narrower ones, low half first: u32(0x12019F) appends 9F
  // 01 12 00.
  Bytes& u16(uint16_t x) { return u8(x & 0xFF).u8(x >> 8); }
  Bytes& u32(uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& u64(uint64_t x) { return u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(x >> 32)); }
  // Appends no terminator; a fixture that needs one lists a 0 unit itself.
  Bytes& units(const std::vector<uint16_t>& us) {
    for (uint16_t u : us) u16(u);
    return *this;
  }
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
};

// Runs f and returns the SMBClientException it throws (rc and text).
template <typename F>
std::pair<int, std::string> failure(F f) {
  // An exception of another type is not caught and fails the test by itself. The -1 returned when
  // nothing is thrown cannot match the code 6 that the callers expect.
  try {
    f();
  } catch (const vorn::SMBClientException& e) {
    return {e.rc(), e.what()};
  }
  return {-1, "no exception"};
}

TEST(FileInfo, FreshObject) {
  // A new object claims no decoded field, so chkPopulated must throw and name the missing bit. The
  // uid and gid start at 4294967294, which is 2^32 - 2, and not at 0, a valid id.
  const FileInfo fi(vorn::FileBasicInformation);
  EXPECT_EQ(4294967294u, fi.uid);
  EXPECT_EQ(4294967294u, fi.gid);
  EXPECT_EQ(0u, fi.populated);
  EXPECT_EQ(1u, fi.infoType);
  EXPECT_FALSE(fi.replaceIfExists);
  EXPECT_EQ(std::make_pair(6, std::string("SMB chkPopulated: Tried to access an unpopulated field (0x100)")),
            failure([&] { fi.chkPopulated(vorn::FI_END_OF_FILE); }));
}

TEST(FileInfo, MarshalledLengthsMatchTheBytesWritten) {
  struct Case {
    uint32_t cls;
    uint32_t length;
  };
  // Each class is marshalled and the announced length compared with the bytes really written,
  // since a sender relies on the two agreeing. The mode 0x81A4 is 0x8000, a regular file in
  // UnixTypeTable, plus permissions 0644.
  for (const Case c : {Case{4, 40}, Case{13, 1}, Case{0x200, 100}}) {
    SCOPED_TRACE(c.cls);
    FileInfo fi(c.cls);
    fi.unixMode = 0x81A4;
    NetBuf buf;
    fi.marshal(buf);
    EXPECT_EQ(c.length, fi.getMarshalLength());
    EXPECT_EQ(c.length, buf.getLength());
  }
  FileInfo disposition(vorn::FileDispositionInformation);
  NetBuf one;
  disposition.marshal(one);
  // No field was set, so a fresh disposition object already marshals to 1. The delete test against
  // the DC relies on that.
  EXPECT_EQ(1, one.getStart()[0]);

  FileInfo link(vorn::SMB_QUERY_FILE_UNIX_LINK);
  link.linkTarget = "t\xc5\x81";  // two characters
  NetBuf linkBuf;
  link.marshal(linkBuf);
  // Two characters and the terminator make three UTF-16 units, 6 bytes. U+0141 is written low byte
  // first, as 41 01.
  EXPECT_EQ(6u, link.getMarshalLength());
  const std::vector<uint8_t> expected = {'t', 0, 0x41, 0x01, 0, 0};
  EXPECT_EQ(expected, std::vector<uint8_t>(linkBuf.getStart(), linkBuf.getStart() + linkBuf.getLength()));

  FileInfo rename(vorn::FileRenameInformation);
  rename.fileName = "ab\xf0\x9f\x98\x80";  // a, b and one pair
  // The last character lies outside the 16-bit range and takes two units, so the name has four
  // units and 8 bytes; no terminator is counted here.
  EXPECT_EQ(8u, rename.getMarshalLength());
}

TEST(FileInfo, ClassesThatCannotBeSetOrDecoded) {
  // Setting and decoding accept different classes. Class 14 is refused here but decodes in
  // StandardAndSmallClasses; class 13 marshals to one byte above but is refused by unmarshal
  // below. Both set calls must fail with the same text.
  for (uint32_t cls : {5u, 14u, 9u, 0x204u}) {
    SCOPED_TRACE(cls);
    FileInfo fi(cls);
    NetBuf buf;
    const std::string text = "SMB setFileInfo: Unknown Info Level : " + std::to_string(cls);
    EXPECT_EQ(std::make_pair(6, text), failure([&] { fi.getMarshalLength(); }));
    EXPECT_EQ(std::make_pair(6, text), failure([&] { fi.marshal(buf); }));
  }
  for (uint32_t cls : {1u, 10u, 13u, 9u}) {
    SCOPED_TRACE(cls);
    FileInfo fi(cls);
    // 64 bytes are on offer, so the refusal comes from the class and not from a short reply.
    Reply r(std::vector<uint8_t>(64, 0));
    EXPECT_EQ(std::make_pair(6, "SMB unmarshalFileInfo: Unknown Info Level : " + std::to_string(cls)),
              failure([&] { fi.unmarshal(r.buf, 64); }));
  }
  FileInfo fs(vorn::FileBasicInformation);
  // Once infoType says file system, unmarshal goes by fsInfoClass: the object was made for the
  // basic class, for which 40 bytes would do, and still fails on 3.
  fs.infoType = vorn::FILE_INFO_TYPE_FILESYSTEM;
  fs.fsInfoClass = 3;
  Reply r(std::vector<uint8_t>(40, 0));
  EXPECT_EQ(std::make_pair(6, std::string("Unknown FileSystem Info Level : 3")),
            failure([&] { fs.unmarshal(r.buf, 40); }));
}

Bytes basicBytes() {
  // Four times and the attributes make 36 bytes; callers append u32(0) for the 40-byte form. The
  // low words 1 to 4 differ so that swapped times are noticed.
  return Bytes().u64(0x01D0000000000001).u64(0x01D0000000000002).u64(0x01D0000000000003).u64(0x01D0000000000004).u32(0x20);
}

TEST(FileInfo, BasicDataOf36BytesIsNotReadPast) {
  Reply r36(basicBytes().v);
  FileInfo fi(vorn::FileBasicInformation);
  // The length argument decides whether the trailing reserved word is read: 36 stops after the
  // attributes, 40 consumes four bytes more. The mask 0xF8 has five bits, for four times and the
  // attributes.
  fi.unmarshal(r36.buf, 36);
  EXPECT_EQ(36u, r36.buf.getOffset());
  EXPECT_EQ(0x20u, fi.fileAttributes);
  EXPECT_EQ(2u, fi.lastAccessTime.dwLowDateTime);
  EXPECT_EQ(0x01D00000u, fi.changeTime.dwHighDateTime);
  EXPECT_EQ(0xF8u, fi.populated);

  Reply r40(basicBytes().u32(0).v);
  FileInfo fi40(vorn::FileBasicInformation);
  fi40.unmarshal(r40.buf, 40);
  EXPECT_EQ(40u, r40.buf.getOffset());

  // Asked to read the reserved word of a 36-byte reply: refused, nothing read past.
  Reply cut(basicBytes().v);
  FileInfo bad(vorn::FileBasicInformation);
  EXPECT_EQ(6, failure([&] { bad.unmarshal(cut.buf, 40); }).first);
  // The fields ahead of the missing word were there to read, but a failed decode must not mark
  // them as populated.
  EXPECT_EQ(0u, bad.populated);
}

TEST(FileInfo, StreamThenBasicPopulatedBits) {
  Reply stream(Bytes().u32(0).u32(14).u64(1234).u64(4096).units({':', ':', '$'}).v);
  FileInfo fi(vorn::FileStreamInformation);
  // The length 38 is the 24 fixed bytes plus the claimed name of 14. Only 6 name bytes follow, and
  // the decode still succeeds, so it takes the sizes without needing the name.
  fi.unmarshal(stream.buf, 38);
  fi.chkPopulated(vorn::FI_END_OF_FILE);
  EXPECT_EQ(1234u, fi.endOfFile);
  EXPECT_EQ(4096u, fi.allocationSize);
  EXPECT_EQ(0x300u, fi.populated);

  // Reusing the object for another class must drop the bits of the earlier decode, or the old
  // endOfFile would pass for part of the new reply.
  fi.setInfoClass(vorn::FileBasicInformation);
  Reply basic(basicBytes().u32(0).v);
  fi.unmarshal(basic.buf, 40);
  EXPECT_EQ(6, failure([&] { fi.chkPopulated(vorn::FI_END_OF_FILE); }).first);
}

TEST(FileInfo, StandardAndSmallClasses) {
  Reply std24(Bytes().u64(8192).u64(100).u32(2).u8(1).u8(0).u16(0).v);
  FileInfo standard(vorn::FileStandardInformation);
  standard.unmarshal(std24.buf, 24);
  EXPECT_EQ(24u, std24.buf.getOffset());
  EXPECT_EQ(0x580300u, standard.populated);
  EXPECT_EQ(2u, standard.numberOfLinks);
  EXPECT_EQ(1u, standard.deletePending);

  // This reply ends after the two flag bytes, without the two of padding. The flags are swapped
  // against the 24-byte case, so mixing up deletePending and directory would fail one of them.
  Reply std22(Bytes().u64(8192).u64(100).u32(2).u8(0).u8(1).v);
  FileInfo standard22(vorn::FileStandardInformation);
  standard22.unmarshal(std22.buf, 22);
  EXPECT_EQ(1u, standard22.directory);

  struct Small {
    uint32_t cls;
    uint32_t mask;
  };
  // Each of these classes sets exactly one bit. The same four bits make the difference between the
  // two layouts in AllInformationInBothLayouts.
  for (const Small s : {Small{6, 0x8000}, Small{8, 0x4000}, Small{14, 0x20000}, Small{17, 0x40000}}) {
    SCOPED_TRACE(s.cls);
    Reply r(Bytes().u64(0x1122334455667788ull).v);
    FileInfo fi(s.cls);
    fi.unmarshal(r.buf, 8);
    EXPECT_EQ(s.mask, fi.populated);
  }
}

// The 0x03FA pass-through (and SMB2) form of class 18, with the name "Łx".
Bytes allInformation(uint32_t nameLength) {
  // 100 fixed bytes and two name units, 104 in all. The name length is a parameter of its own, so
  // a caller can claim more than follows.
  return basicBytes()
      .u32(0)
      .u64(8192)
      .u64(77)
      .u32(1)
      .u8(0)
      .u8(0)
      .u16(0)
      .u64(0xABCDEF)  // IndexNumber
      .u32(0)         // EaSize
      .u32(0x12019F)  // AccessFlags
      .u64(5)         // CurrentByteOffset
      .u32(0)         // Mode
      .u32(1)         // AlignmentRequirement
      .u32(nameLength)
      .units({0x0141, 'x'});
}

TEST(FileInfo, AllInformationInBothLayouts) {
  Reply full(allInformation(4).v);
  FileInfo fi(vorn::FileAllInformation);
  fi.unmarshal(full.buf, static_cast<uint32_t>(full.buf.getLength()));
  EXPECT_EQ(0x5EE3F9u, fi.populated);
  EXPECT_EQ(77u, fi.endOfFile);
  EXPECT_EQ(0xABCDEFu, fi.indexNumber);
  EXPECT_EQ(0x12019Fu, fi.accessFlags);
  EXPECT_EQ(1u, fi.alignmentRequirement);
  EXPECT_EQ("\xc5\x81x", fi.fileName);
  // U+0141 has the low byte 0x41, "A"; a conversion that dropped the high byte would give "Ax".
  EXPECT_NE("Ax", fi.fileName);

  // SMB_QUERY_FILE_ALL_INFO: no index, access, position, mode or alignment.
  const std::vector<uint8_t> smb1Bytes =
      basicBytes().u32(0).u64(8192).u64(77).u32(1).u8(1).u8(0).u16(0).u32(0).u32(4).units({'a', 'b'}).v;
  Reply smb1(smb1Bytes);
  FileInfo level(vorn::FileAllInformation);
  // Announcing the SMB1 level selects the short layout, 72 fixed bytes plus a 4-byte name. Its
  // mask 0x5823F9 is the full 0x5EE3F9 less 0x6C000, the bits of classes 6, 8, 14 and 17.
  level.setSmb1InfoLevel(vorn::toFindInfoLevel(vorn::FileAllInformation));
  level.unmarshal(smb1.buf, 76);
  EXPECT_EQ(76u, smb1.buf.getOffset());
  EXPECT_EQ(0x5823F9u, level.populated);
  EXPECT_EQ("ab", level.fileName);
  EXPECT_EQ(77u, level.endOfFile);
  EXPECT_EQ(1u, level.deletePending);
  EXPECT_EQ(6, failure([&] { level.chkPopulated(vorn::FI_INDEX_NUMBER); }).first);

  // The same bytes as the answer to the pass-through level, unannounced:
  // the name length that adds up tells the shorter layout.
  Reply again(smb1Bytes);
  FileInfo told(vorn::FileAllInformation);
  // At offset 68 the short layout has the name length 4, and 72 + 4 is exactly the reply's 76
  // bytes. The full layout would keep its name length at offset 96, beyond the end.
  told.unmarshal(again.buf, 76);
  EXPECT_EQ(0x5823F9u, told.populated);
  EXPECT_EQ("ab", told.fileName);
  EXPECT_EQ(77u, told.endOfFile);
}

TEST(FileInfo, AllInformationCutInItsName) {
  Reply cut(allInformation(40).v);  // the name claims 20 units, 2 follow
  FileInfo fi(vorn::FileAllInformation);
  // A bit set beforehand shows that a failed decode leaves the mask alone. Since values may
  // already have been overwritten, callers must go by the mask and not by the fields.
  fi.populated = 0x2;
  EXPECT_EQ(std::make_pair(6, std::string("SMB unmarshalFileInfo(info level: 18), the info level fields are "
                                          "either incomplete or malformed.")),
            failure([&] { fi.unmarshal(cut.buf, 100); }));
  EXPECT_EQ(0x2u, fi.populated);  // old bits kept
  EXPECT_EQ(77u, fi.endOfFile);   // values read before the failure stay
}

// A directory entry (class 3) after NextEntryOffset.
Bytes bothDirectoryEntry(const std::vector<uint16_t>& shortUnits, const std::vector<uint16_t>& name) {
  Bytes b;
  b.u32(9).u64(1).u64(2).u64(3).u64(4).u64(500).u64(4096).u32(0x80);
  b.u32(static_cast<uint32_t>(2 * name.size())).u32(0).u8(static_cast<uint8_t>(2 * shortUnits.size())).u8(0);
  // The short name occupies 24 bytes whatever its length, so the long name starts at a fixed
  // place. At most 12 units may be passed, since the unsigned subtraction would wrap beyond that.
  b.units(shortUnits).zeros(24 - 2 * shortUnits.size());
  return b.units(name);
}

TEST(FileInfo, DirectoryEntryThenAlternateName) {
  Reply entry(bothDirectoryEntry({'L', '~', '1'}, {0x0141, 0xD83D, 0xDE00}).v);
  FileInfo fi(vorn::FileBothDirectoryInformation);
  // The length passed is 0, so the entry's own length fields must bound both names; the cursor
  // ends exactly at the end of the buffer.
  fi.unmarshal(entry.buf, 0);
  EXPECT_EQ(0x3FFu, fi.populated);
  EXPECT_EQ(9u, fi.fileIndex);
  EXPECT_EQ(500u, fi.endOfFile);
  EXPECT_EQ("L~1", fi.shortName);
  EXPECT_EQ("\xc5\x81\xf0\x9f\x98\x80", fi.fileName);
  EXPECT_EQ(entry.buf.getLength(), entry.buf.getOffset());

  fi.setInfoClass(vorn::FileAlternateNameInformation);
  Reply alt(Bytes().u32(6).units({'A', 'B', 'C'}).v);
  fi.unmarshal(alt.buf, 10);
  EXPECT_EQ(0x2u, fi.populated);
  EXPECT_EQ("ABC", fi.shortName);
}

Bytes unixBasic(uint32_t type, uint32_t permissions) {
  // The fields add up to 100 bytes. Permissions and link count are 64-bit values, written here as
  // a low half and a zero high half.
  return Bytes()
      .u64(100)
      .u64(4096)
      .u64(0x01D0000000000007)
      .u64(0x01D0000000000008)
      .u64(0x01D0000000000009)
      .u64(1000)
      .u64(100)
      .u32(type)
      .u64(0)
      .u64(0)
      .u64(0x55)
      .u32(permissions)
      .u32(0)
      .u32(1)
      .u32(0);
}

TEST(FileInfo, UnixBasicTypeAndPermissions) {
  Reply r(unixBasic(2, 04755).v);
  FileInfo fi(vorn::SMB_QUERY_FILE_UNIX_BASIC);
  fi.unixMode = 0x0FFF;  // the decode starts from 0
  // Type and permissions arrive as separate fields and are merged into unixMode: type 2 gives
  // 0xA000 and 04755 is 0x9ED.
  fi.unmarshal(r.buf, 100);
  EXPECT_EQ(0x1FC00370u, fi.populated);
  EXPECT_EQ(0xA000u, fi.unixMode & 0xF000);
  EXPECT_EQ(0x9EDu, fi.getUnixPermissions());
  EXPECT_EQ(2u, fi.getUnixFileType());
  EXPECT_EQ(1000u, fi.uid);
  EXPECT_EQ(1u, fi.numberOfLinks);

  NetBuf out;
  fi.marshal(out);
  ASSERT_EQ(100u, out.getLength());
  // Marshalling the decoded object must return the same 100 bytes, so no field of the reply may be
  // lost on the way.
  EXPECT_EQ(std::vector<uint8_t>(r.buf.getStart(), r.buf.getStart() + 100),
            std::vector<uint8_t>(out.getStart(), out.getStart() + 100));
}

TEST(FileInfo, UnixTypeTable) {
  // The index is the type number on the wire and the value its mode bits. Type 7 has no entry and
  // leaves the mode at 0, which reads back as unknown.
  const uint32_t bits[] = {0x8000, 0x4000, 0xA000, 0x2000, 0x6000, 0x1000, 0xC000};
  for (uint32_t type = 0; type < 7; ++type) {
    FileInfo fi(vorn::SMB_QUERY_FILE_UNIX_BASIC);
    fi.setUnixFileType(type);
    EXPECT_EQ(bits[type], fi.unixMode);
    EXPECT_EQ(type, fi.getUnixFileType());
  }
  FileInfo unknown(vorn::SMB_QUERY_FILE_UNIX_BASIC);
  unknown.setUnixFileType(7);
  EXPECT_EQ(0u, unknown.unixMode);
  EXPECT_EQ(vorn::UNIX_TYPE_UNKNOWN, unknown.getUnixFileType());
}

TEST(FileInfo, UnixSearchEntryAndLinkTakeTheRestOfTheBuffer) {
  Bytes b = Bytes().u32(77);
  const Bytes basic = unixBasic(1, 0755);
  b.v.insert(b.v.end(), basic.v.begin(), basic.v.end());
  b.units({'d', 0x00E9, 0});
  Reply r(b.v);
  FileInfo fi(vorn::SMB_FIND_FILE_UNIX);
  // Four bytes of index, 100 of basic data and 6 of name. The terminating unit is consumed but
  // must not end up in fileName. The mode 0x41ED is 0x4000 for a directory plus 0755.
  fi.unmarshal(r.buf, static_cast<uint32_t>(b.v.size()));
  EXPECT_EQ(0x1FC00375u, fi.populated);
  EXPECT_EQ(77u, fi.fileIndex);
  EXPECT_EQ("d\xc3\xa9", fi.fileName);
  EXPECT_EQ(0x41EDu, fi.unixMode);

  Reply link(Bytes().units({'/', 't', 'm', 'p'}).v);
  FileInfo l(vorn::SMB_SET_FILE_UNIX_HLINK);
  // A link target has neither a length field nor a terminator here, so the length argument alone
  // says where it ends.
  l.unmarshal(link.buf, 8);
  EXPECT_EQ(0x200000u, l.populated);
  EXPECT_EQ("/tmp", l.linkTarget);
}

TEST(FileInfo, UnixClassRange) {
  // The range is 0x200 to 0x2FF; both ends and the first value beyond are tried.
  EXPECT_TRUE(FileInfo(512).isUnixInfoClass());
  EXPECT_TRUE(FileInfo(767).isUnixInfoClass());
  EXPECT_FALSE(FileInfo(768).isUnixInfoClass());
  EXPECT_FALSE(FileInfo(18).isUnixInfoClass());
}

TEST(ToFindInfoLevel, Table) {
  struct Case {
    uint32_t cls;
    uint16_t level;
  };
  // Several classes share a level, for example 1 and 4. Classes without a mapping, such as 9, 0
  // and 0x204, come back unchanged.
  const Case cases[] = {{1, 0x0101},  {2, 0x0102},     {3, 0x0104},     {4, 0x0101},     {5, 0x0102},
                        {6, 0x03EE},  {7, 0x0103},     {12, 0x0104},    {13, 0x0102},    {18, 0x0107},
                        {21, 0x0108}, {22, 0x0109},    {28, 0x010B},    {0x200, 0x0200}, {0x203, 0x0203},
                        {0x204, 0x204}, {9, 9},        {0, 0}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(c.level, vorn::toFindInfoLevel(c.cls));
    // The second argument matters for class 18 only, which then becomes the pass-through level
    // 0x03FA instead of 0x0107.
    EXPECT_EQ(c.cls == 18 ? 0x03FA : c.level, vorn::toFindInfoLevel(c.cls, true));
  }
}

}  // namespace
