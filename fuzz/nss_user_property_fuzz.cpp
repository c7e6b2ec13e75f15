// Fuzz target over the audit-level list entries (name:level:uid:type) and
// the level names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/zorqfw/include/pq_auditlevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Both readers take C strings, so bytes behind the first NUL could not reach them; without a
  // NUL, find gives npos and the whole input stays.
  text = text.substr(0, text.find('\0'));
  ClientContext context;
  std::memset(&context, 0, sizeof(context));
  ZORQUserProperty* p = parseUserProperty(&context, text.c_str());
  if (p != nullptr) {
    // A name of exactly ZORQ_NAME_MAX bytes still passes.
    if (std::strlen(p->name) > ZORQ_NAME_MAX || p->auditLevel < 0 || p->auditLevel > 3) __builtin_trap();
    std::free(p);
  }
  int level = ZORQAuditLevelFromText(text.c_str());
  // Here -1 is accepted too, unlike in a parsed entry; -2 or 4 traps.
  if (level < -1 || level > 3) __builtin_trap();
  return 0;
}
