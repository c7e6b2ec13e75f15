// Walks arbitrary bytes as the entry data of directory-search replies with
// vorn::SMBSrchList, the way it walks a server's: byte 0 chooses the
// information class, byte 1 how many bytes more than it holds the reply
// announces, the rest is cut into up to three replies at the bytes 0xFE 0xFE.
// The walk may only end or refuse with the client's malformed-data or
// malformed-reply errors, never read past a reply, and must end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbexception.h"
#include "smb/client/include/smbfile.h"
#include "tests/support/smbclient_standin_testing.h"

namespace {

const uint32_t kClasses[] = {vorn::FileDirectoryInformation, vorn::FileFullDirectoryInformation,
                             vorn::FileBothDirectoryInformation, vorn::FileNamesInformation,
                             vorn::FileIdBothDirectoryInformation, vorn::FileIdFullDirectoryInformation,
                             vorn::SMB_FIND_FILE_UNIX};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t infoClass = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
  smbclient_standin::StandInClient client;
  client.packet->announcedExtra = data[1];
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  for (std::string::size_type from = 0; client.packet->directoryReplies.size() < 3;) {
    const std::string::size_type cut = rest.find("\xFE\xFE", from);
    client.packet->directoryReplies.push_back(rest.substr(from, cut == std::string::npos ? cut : cut - from));
    if (cut == std::string::npos) break;
    from = cut + 2;
  }
  try {
    vorn::SMBSrchList search(&client, "dir", "*", 0x16, infoClass);
    vorn::FileInfo entry(infoClass);
    // Every entry moves the walk forward by at least four bytes.
    for (size_t steps = 0; search.next(entry); ++steps)
      if (steps > size) std::abort();
  } catch (const vorn::SMBClientException& e) {
    if (e.rc() != vorn::SMBC_BAD_DATA && e.rc() != vorn::SMBC_MALFORMED_REPLY) std::abort();
  }
  return 0;
}
