// The XML report over arbitrary records: every attribute value is escaped
// (no raw quote, "<" or "&" inside one), and no comment's CDATA section
// holds "]]>" before its end.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/xmlreport.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The next piece of the input up to a NUL byte.
std::string take(const std::string& in, size_t& pos) {
  const size_t end = in.find('\0', pos);
  std::string piece = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  pos = end == std::string::npos ? in.size() : end + 1;
  return piece;
}

void checkAttributes(const std::string& line) {
  // Between the quotes of name="value" no raw special may stand.
  size_t pos = 0;
  while ((pos = line.find("=\"", pos)) != std::string::npos) {
    const size_t end = line.find('"', pos + 2);
    require(end != std::string::npos);
    const std::string value = line.substr(pos + 2, end - pos - 2);
    require(value.find_first_of("<>'") == std::string::npos);
    for (size_t amp = value.find('&'); amp != std::string::npos; amp = value.find('&', amp + 1))
      require(value.compare(amp, 4, "&lt;") == 0 || value.compare(amp, 4, "&gt;") == 0 ||
              value.compare(amp, 5, "&amp;") == 0 || value.compare(amp, 6, "&quot;") == 0 ||
              value.compare(amp, 6, "&apos;") == 0);
    pos = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  CheckOptions o;
  o.hostName = take(in, pos);
  o.osName = take(in, pos);
  o.osVersion = take(in, pos);
  o.hostNames.insert(take(in, pos));
  gCheckOptions.deferResults = true;
  std::list<Test> results;
  while (pos < in.size()) {
    std::string code = take(in, pos), description = take(in, pos), comment = take(in, pos);
    Test live(code, description);
    live.level = static_cast<int>(code.size() % 4);
    live.comments.push_back(comment);
    live.comments.push_back(comment + "]]>");
    results.push_back(live);
    live.recordedCopy = true;  // not a finished check of a run
  }
  std::ostringstream out;
  writeXmlDocument(out, o, results);
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 9, "<comment>") == 0) {
      // Only the section ends "]]>" may follow each "<![CDATA[" opening.
      const std::string closing = "]]></comment>";
      require(line.size() >= 9 + closing.size());
      std::string body = line.substr(9);
      size_t p = 0;
      while (p < body.size()) {
        require(body.compare(p, 9, "<![CDATA[") == 0);
        const size_t end = body.find("]]>", p + 9);
        require(end != std::string::npos);
        p = end + 3;
        if (body.compare(p, 10, "</comment>") == 0) break;
      }
      continue;
    }
    if (line.find('\n') == std::string::npos && line.compare(0, 1, "<") == 0) checkAttributes(line);
  }
  return 0;
}
