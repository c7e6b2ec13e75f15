// Fuzz target over the ZFW property object's loader: arbitrary bytes are
// loaded as a configuration stream in keeping and in expanding mode, then
// every property is read as a value list, a time and a list membership.
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/zorqfw/include/zproperties2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int mode = 0; mode < 2; ++mode) {
    std::string text(reinterpret_cast<const char*>(data), size);
    FILE* stream = ::fmemopen(text.empty() ? nullptr : &text[0], text.size() + 1, "r");
    if (!stream) continue;
    ZFWProperties* p = nullptr;
    newPropsFromStream(&p, stream, mode, 0);
    std::fclose(stream);
    if (!p) continue;
    ZFWValueList* all = p->getPropertyList(p, nullptr, nullptr);
    for (ZFWValueItem* i = all ? all->valueListFirst(all) : nullptr; i; i = all->valueListNext(all, i)) {
      const char* name = i->itemListGet(i, 0);
      int status = 0;
      ZFWValueList* l = p->getValueList(p, name, "a, b", &status);
      if (l && l->valueListSize(l) <= 0) __builtin_trap();
      p->getTime(p, name, 'm', 5, &status);
      p->isStringInPropertyList(p, name, "b", "a b", &status);
      p->getBool(p, name, 0, nullptr);
      p->getUInt(p, name, 0, nullptr);
    }
    destroyProps(p);
  }
  return 0;
}
