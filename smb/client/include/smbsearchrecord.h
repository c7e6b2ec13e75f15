// The state of one directory search, which the packet layer reads to build
// each FIND or QUERY_DIRECTORY request and fills from each reply.
#ifndef SMB_CLIENT_INCLUDE_SMBSEARCHRECORD_H_
#define SMB_CLIENT_INCLUDE_SMBSEARCHRECORD_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/strutil.h"  // vorn::UString16
#include "smb/client/include/smbfh.h"

namespace vorn {

// Entries asked for in one SMB1 reply.
const uint16_t SMB_SEARCH_COUNT = 32;
// SMB1 FIND flags: close at end of search (0x2) and return resume keys (0x4).
const uint16_t SMB_SEARCH_FLAGS = 0x6;

struct SmbSearchRecord {
  // directory and pattern are UTF-8; an empty pattern searches for "*". The
  // UTF-16 forms are made here, with the one conversion of the wire names.
  SmbSearchRecord(const std::string& directory, const std::string& pattern, uint16_t searchAttributes,
                  uint32_t infoClass);

  // Stores the long name (UTF-8) of the last entry handed out as the resume
  // name sent in FIND_NEXT2.
  void setResumeName(const std::string& name);

  boost::shared_ptr<SmbFH> dirHandle;  // SMB2: the directory opened for QUERY_DIRECTORY
  bool firstCall = true;               // until a reply has been parsed
  std::string pattern;
  UString16 patternW;
  std::string directory;
  UString16 directoryW;
  uint16_t searchAttributes;
  uint16_t searchCount = SMB_SEARCH_COUNT;
  uint16_t flags = SMB_SEARCH_FLAGS;
  uint32_t infoClass;                  // a vorn::FileInfoClass
  uint16_t searchId = 0;               // SMB1 SID of the FIND_FIRST2 reply
  uint16_t entryCount = 0;             // SMB1 SearchCount of the last reply
  uint32_t outputLength = 0;           // SMB2 OutputBufferLength of the last reply
  bool endOfSearch = false;
  uint16_t eaErrorOffset = 0;          // SMB1 reply field, kept
  uint16_t lastNameOffset = 0;         // SMB1 reply field, kept
  uint32_t dataOffset = 0;             // SMB1 buffer offset of the first entry
  uint32_t resumeKey = 0;              // file index of the last entry handed out
  UString16 resumeName;                // long name of that entry
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBSEARCHRECORD_H_
