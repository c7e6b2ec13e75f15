// The XML report over arbitrary records stays well-formed: every attribute
// value is escaped (no raw quote, "<" or stray "&" inside one), no CDATA
// section ends early, outside text carries no markup, and the elements
// nest and close in order.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

bool entityAt(const std::string& s, size_t i) {
  for (const char* e : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"})
    if (s.compare(i, std::string(e).size(), e) == 0) return true;
  return false;
}

// A small well-formedness walk over the document the writer produces.
void checkDocument(const std::string& doc) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  require(doc.compare(0, decl.size(), decl) == 0);
  std::vector<std::string> open;
  size_t i = decl.size();
  while (i < doc.size()) {
    if (doc[i] != '<') {
      require(doc[i] == '\n');  // no text outside elements but line ends
      ++i;
      continue;
    }
    if (doc.compare(i, 9, "<![CDATA[") == 0) {
      require(!open.empty() && open.back() == "comment");
      const size_t end = doc.find("]]>", i + 9);
      require(end != std::string::npos);
      i = end + 3;
      continue;
    }
    const bool closing = doc.compare(i, 2, "</") == 0;
    size_t j = i + (closing ? 2 : 1);
    std::string name;
    while (j < doc.size() && doc[j] != ' ' && doc[j] != '>' && doc[j] != '/') name += doc[j++];
    require(!name.empty());
    bool empty = false;
    while (j < doc.size() && doc[j] != '>') {
      if (doc[j] == '"') {
        const size_t end = doc.find('"', j + 1);
        require(end != std::string::npos);
        for (size_t k = j + 1; k < end; ++k) {
          require(doc[k] != '<');
          if (doc[k] == '&') require(entityAt(doc, k));
        }
        j = end + 1;
        continue;
      }
      if (doc[j] == '/') empty = true;
      ++j;
    }
    require(j < doc.size());
    if (closing) {
      require(!open.empty() && open.back() == name);
      open.pop_back();
    } else if (!empty) {
      open.push_back(name);
    }
    i = j + 1;
  }
  require(open.empty());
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
  checkDocument(out.str());
  return 0;
}
