// The PAM line tests and the two-pass PAM edit over arbitrary text. Input:
// a kind byte, then a word up to the first '|', then the file's text. The
// word tests agree with each other; the edit keeps every old line in its
// order and adds only the agent's template lines, and the backup is the old
// text line for line.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "juvo/util/include/configfiles.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const std::set<std::string>& templates() {
  static const std::set<std::string> lines = {
      "# lines inserted by Olvanti Virelant (Morvex 5.7.0-207)",
      "auth       sufficient     pam_morvex.so",
      "auth       requisite      pam_morvex.so deny",
      "auth       sufficient     pam_morvex.so try_first_pass",
      "auth       sufficient     pam_morvex.so enable_qzpamgate",
      "account    sufficient     pam_morvex.so",
      "account    requisite      pam_morvex.so deny",
      "session    required       pam_morvex.so homedir",
      "password   sufficient     pam_morvex.so try_first_pass",
      "password   requisite      pam_morvex.so deny",
  };
  return lines;
}

void removeScratch();

const std::string& scratch() {
  static std::string dir = [] {
    char name[] = "/tmp/autoedit_pam_fuzz.XXXXXX";
    require(::mkdtemp(name) != nullptr);
    return std::string(name);
  }();
  static const bool cleaned = [] { return std::atexit(removeScratch) == 0; }();
  (void)cleaned;
  return dir;
}

void removeScratch() {
  const std::string& dir = scratch();
  for (const char* name : {"/service", "/service.pre_zav"}) ::unlink((dir + name).c_str());
  ::rmdir(dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 9;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string::size_type bar = rest.find('|');
  const std::string word = rest.substr(0, bar);
  const std::string text = bar == std::string::npos ? "" : rest.substr(bar + 1);

  bool both = containsWord(text, word, 3);
  require(!both || (containsWord(text, word, 1) && containsWord(text, word, 2)));
  require(containsWord(text, word, 0) == (text.find(word) != std::string::npos));
  require(!usesPamModule(text, word) || text.find(word) != std::string::npos);

  if (text.find('\0') != std::string::npos) return 0;
  const std::string path = scratch() + "/service";
  {
    std::ofstream out(path, std::ios::trunc);
    out << text;
  }
  ::unlink((path + ".pre_zav").c_str());
  int result = ProcessPAM_D_File(path, kind);
  require(result == EDIT_CHANGED || result == EDIT_UNCHANGED);
  const std::vector<std::string> before = linesOf(text);
  if (result == EDIT_CHANGED) {
    std::string old;
    for (const std::string& line : before) old += line + "\n";
    require(readAll(path + ".pre_zav") == old);
    size_t matched = 0;
    for (const std::string& line : linesOf(readAll(path))) {
      if (matched < before.size() && line == before[matched]) {
        ++matched;
      } else {
        require(templates().count(line) == 1);
      }
    }
    require(matched == before.size());
  } else {
    require(readAll(path) == text);
  }
  return 0;
}
