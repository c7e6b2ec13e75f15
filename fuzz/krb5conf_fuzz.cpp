// Fuzz target over the Kerberos configuration writer: the input holds an
// existing file, custom lines and a domain_realm file, separated by 0xff
// bytes. The driver rewrites the file; every line of the result ends in
// "\n" and the lines outside the four written sections come through
// unchanged and in order. The custom merge then runs over the result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

#include "juvo/base/include/krb5conf.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"

namespace {

// A scratch directory, quiet logging and the domain_realm file's name, once.
const std::string& scratch() {
  static const std::string dir = [] {
    vorn::Props();
    vorn::Properties keys;
    keys.setProperty("log", "DISABLED");
    ReconfigureLevels(keys);
    char name[] = "/tmp/krb5conf_fuzz.XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    std::string d = name;
    vorn::Props()->setProperty("gp.mappers.domain_realm.file", d + "/domain_realm");
    return d;
  }();
  return dir;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void writeAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool startsNoCase(const std::string& line, const char* header) {
  size_t n = ::strlen(header);
  return line.size() >= n && ::strncasecmp(line.c_str(), header, n) == 0;
}

bool nonBlankBracket(const std::string& line) {
  std::string::size_type s = line.find_first_not_of(" \t");
  return s != std::string::npos && line[s] == '[';
}

// The lines that no section writer owns, in file order.
std::vector<std::string> outsideLines(const std::vector<std::string>& lines) {
  std::vector<std::string> outside;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& l = lines[i];
    const bool firstColumnEnd = startsNoCase(l, "[libdefaults]") || startsNoCase(l, "[plugins]");
    const bool blankEnd = startsNoCase(l, "[domain_realm]") || startsNoCase(l, "[realms]");
    ++i;
    if (!firstColumnEnd && !blankEnd) {
      outside.push_back(l);
      continue;
    }
    while (i < lines.size()) {
      const std::string& m = lines[i];
      const bool ends = firstColumnEnd ? (!m.empty() && m[0] == '[') : (m[0] != '#' && nonBlankBracket(m));
      if (ends) break;
      ++i;
    }
  }
  return outside;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = scratch();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (char c : input) {
    if (static_cast<unsigned char>(c) == 0xff && part < 2)
      ++part;
    else
      parts[part] += c;
  }
  const std::string conf = dir + "/krb5.conf";
  writeAll(conf, parts[0]);
  writeAll(dir + "/domain_realm", parts[2]);

  Krb5ConfEditor editor;
  editor.setDomainRealm("ws01.samdom.test", "samdom.test");
  editor.setDomainRealm(".samdom.test", "samdom.test");
  editor.addRealmHost("samdom.test", "dc1.samdom.test", false, true);
  editor.addRealmExtraServers({{"trust.test", {"dc2.trust.test"}}});
  editor.addTgsEnctype("aes256-cts");
  editor.addTktEnctype("aes256-cts");
  editor.addPermittedEnctype("aes256-cts");
  updateDomainRealmFromReg(editor);
  editor.writeKrb5ConfFile(conf);

  const std::string written = readAll(conf);
  check(written.empty() || written.back() == '\n');
  const std::vector<std::string> expected = outsideLines(linesOf(parts[0]));
  const std::vector<std::string> got = linesOf(written);
  size_t at = 0;
  for (const std::string& l : got)
    if (at < expected.size() && l == expected[at]) ++at;
  check(at == expected.size());

  std::list<std::string> custom;
  for (const std::string& l : linesOf(parts[1])) custom.push_back(l);
  updateKrb5ConfCustomLines(editor, conf, custom, "fuzz");
  const std::string merged = readAll(conf);
  check(merged.empty() || merged.back() == '\n');
  return 0;
}
