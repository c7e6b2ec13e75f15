// The passwd, group and shadow line parsers over arbitrary bytes. A line
// that is accepted comes back byte for byte through its format function; a
// group line whose members field has empty pieces comes back without them,
// and that form is stable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "juvo/base/include/localaccthandler.h"

namespace {

using vorn::LocalAccountHandler;

void require(bool ok) {
  if (!ok) std::abort();
}

bool hasEmptyMember(const std::string& line) {
  const std::string members = line.substr(line.rfind(':') + 1);
  if (members.empty()) return false;
  return members.front() == ',' || members.back() == ',' || members.find(",,") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::string line(text, size);

  if (LocalAccountHandler::LocalUserPtr user = LocalAccountHandler::parsePasswdLine(text, size)) {
    const vorn::MlockString out = LocalAccountHandler::formatPasswdLine(*user);
    require(std::string(out.begin(), out.end()) == line);
  }
  if (LocalAccountHandler::LocalShadowPtr shadow = LocalAccountHandler::parseShadowLine(text, size, "!")) {
    const vorn::MlockString out = LocalAccountHandler::formatShadowLine(*shadow);
    require(std::string(out.begin(), out.end()) == line);
    const bool prefixed = !shadow->password.empty() && shadow->password[0] == '!';
    require(shadow->state == (prefixed ? LocalAccountHandler::Disabled : LocalAccountHandler::Enabled));
  }
  if (LocalAccountHandler::LocalGroupPtr group = LocalAccountHandler::parseGroupLine(text, size)) {
    const std::string out = LocalAccountHandler::formatGroupLine(*group);
    for (const std::string& member : group->members) require(!member.empty());
    if (!hasEmptyMember(line)) {
      require(out == line);
    } else {
      LocalAccountHandler::LocalGroupPtr again = LocalAccountHandler::parseGroupLine(out.data(), out.size());
      require(again && LocalAccountHandler::formatGroupLine(*again) == out);
    }
  }
  return 0;
}
