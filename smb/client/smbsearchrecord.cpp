#include "smb/client/include/smbsearchrecord.h"

#include "juvo/util/include/w2s.h"

namespace vorn {

SmbSearchRecord::SmbSearchRecord(const std::string& directory, const std::string& pattern,
                                 uint16_t searchAttributes, uint32_t infoClass)
    : pattern(pattern.empty() ? std::string("*") : pattern),
      patternW(utf8ToUtf16(this->pattern)),
      directory(directory),
      directoryW(utf8ToUtf16(directory)),
      searchAttributes(searchAttributes),
      infoClass(infoClass) {}

void SmbSearchRecord::setResumeName(const std::string& name) { resumeName = utf8ToUtf16(name); }

}  // namespace vorn
