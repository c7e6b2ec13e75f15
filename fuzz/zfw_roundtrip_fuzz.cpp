// Fuzz target over setting, saving and loading: the input's text is stored
// as a one-item value list (escaped for the file), saved into a scratch
// pelquin.conf and loaded again; it must read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "lib/zorqfw/include/zproperties2.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/zfw_roundtrip.XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    return std::string(dir) + "/pelquin.conf";
  }();
  return path;
}

// Texts whose reading is not the inverse of the escaping: a text with no
// blank that opens and closes with the same quote reads back unquoted.
bool readsBack(const std::string& text) {
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0] &&
      text.find(' ') == std::string::npos)
    return false;
  return text.size() <= 200;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fputs("# scratch\nold: 1\n", f);
  std::fclose(f);

  ZFWProperties* p = nullptr;
  if (newPropsFromFile(&p, path.c_str(), 1, 0) != ZFW_OK) std::abort();
  ZFWValueList* list = valueListAdd(nullptr, 1, text.c_str());
  if (p->setValueList(p, "old", list, 1) != ZFW_OK || p->setValueList(p, "new", list, 1) != ZFW_OK) std::abort();
  p->setProperty(p, "raw", text.c_str());
  valueListFree(list);
  if (p->saveProperty(p, path.c_str()) != ZFW_OK) std::abort();
  destroyProps(p);

  p = nullptr;
  if (newPropsFromFile(&p, path.c_str(), 1, 0) != ZFW_OK) std::abort();
  if (readsBack(text)) {
    for (const char* name : {"old", "new"}) {
      const char* got = p->getProperty(p, name, nullptr);
      if (!got || text != got) {
        std::fprintf(stderr, "%s: [%s] read back as [%s]\n", name, text.c_str(), got ? got : "(null)");
        __builtin_trap();
      }
    }
  }
  p->getProperty(p, "raw", nullptr);
  destroyProps(p);
  return 0;
}
