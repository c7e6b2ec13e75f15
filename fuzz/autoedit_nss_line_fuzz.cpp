// The NSS switch line operations over arbitrary text: the first byte picks
// the database, the rest is the line. An added source comes out again with
// the line's words as they were, and a reaction is empty or ends in a blank.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/util/include/configfiles.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const char* const DATABASES[] = {"passwd:", "group:", "shadow:", "netgroup:", "hosts:", "rpc:", "initgroups:"};

std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* database = DATABASES[data[0] % (sizeof(DATABASES) / sizeof(DATABASES[0]))];
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string reaction;
  GetNSSReaction(database, reaction);
  require(reaction.empty() || reaction.back() == ' ');

  std::string edited = line;
  int result = ProcessNSSLine(edited, database, 0);
  require(result >= 0 && result <= 2);
  if (result != 2) {
    require(edited == line);
  } else {
    require(edited.size() > line.size());
    // A reaction already standing where the source goes would be taken for
    // the source's own: such a line is outside the round trip.
    std::string::size_type colon = edited.find(database) + std::string(database).size();
    std::string::size_type next = line.find_first_not_of(" \t\n\v\f\r", colon);
    if (next == std::string::npos || line[next] != '[') {
      std::string restored = edited;
      require(RestoreNSSLine(restored));
      require(withoutBlanks(restored) == withoutBlanks(line));
    }
  }

  std::string checked = line;
  require(ProcessNSSLine(checked, database, 1) >= 0 && checked == line);
  std::string commented = line;
  if (ProcessNSSLine(commented, database, 2) == 2) require(commented.size() > line.size());
  std::string restored = line;
  if (!RestoreNSSLine(restored)) require(restored == line);
  return 0;
}
