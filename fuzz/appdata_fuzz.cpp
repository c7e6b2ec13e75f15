// The role data value parsers on arbitrary input: each kind's value that
// parses is written again and must read back the same; timeboxes of any
// length are asked about every hour.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/appdata.h"
#include "juvo/util/include/error_util.h"

namespace {

using fuzz_support::check;

bool same(const sam::CommandRightData& a, const sam::CommandRightData& b, bool textForm) {
  bool common = a.cmd == b.cmd && a.form == b.form && a.runAs == b.runAs && a.pri == b.pri && a.umask == b.umask &&
                a.keep == b.keep && a.del == b.del && a.path == b.path && a.add == b.add;
  if (!textForm) return common;
  return common && a.flags == b.flags && a.qzshRunAs == b.qzshRunAs && a.serole == b.serole &&
         a.setype == b.setype && a.digest == b.digest;
}

void textForms(int kind, const std::string& text) {
  switch (kind) {
    case 0: {
      sam::RoleData a, b;
      sam::parseRoleData(text, a);
      sam::parseRoleData(sam::formatRoleData(a), b);
      check(a.timebox == b.timebox && a.sysrights == b.sysrights && a.allowLocalUser == b.allowLocalUser &&
            a.visible == b.visible && a.customAttr == b.customAttr);
      break;
    }
    case 1: {
      sam::AssignmentData a, b;
      sam::parseAssignmentData(text, a);
      sam::parseAssignmentData(sam::formatAssignmentData(a), b);
      check(a.start == b.start && a.end == b.end && a.ptype == b.ptype && a.customAttr == b.customAttr);
      break;
    }
    case 2: {
      sam::StoreTimes a, b;
      sam::parseStoreTimes(text, a);
      sam::parseStoreTimes(sam::formatStoreTimes(a), b);
      check(a.asgtime == b.asgtime && a.roletime == b.roletime && a.righttime == b.righttime);
      break;
    }
    case 3: {
      sam::ComputerRoleData a, b;
      sam::parseComputerRoleData(text, a);
      sam::parseComputerRoleData(sam::formatComputerRoleData(a), b);
      check(a.group == b.group && a.customAttr == b.customAttr);
      break;
    }
    case 4: {
      std::string a, b;
      sam::parsePamRightData(text, a);
      sam::parsePamRightData(sam::formatPamRightData(a), b);
      check(a == b);
      break;
    }
    default: {
      sam::CommandRightData a, b;
      sam::parseCommandRightData(text, a);
      sam::parseCommandRightData(sam::formatCommandRightData(a), b);
      check(same(a, b, true));
      break;
    }
  }
}

void binaryForms(int kind, const std::string& hex) {
  switch (kind) {
    case 0: {
      std::string a, b;
      uint32_t rights = 0;
      sam::parseClassicRoleData(hex, a, rights);
      sam::parseClassicRoleData(sam::formatClassicRoleData(a), b, rights);
      check(a == b);
      break;
    }
    case 1: {
      int64_t start = 0, end = 0, start2 = 0, end2 = 0;
      sam::parseClassicAssignmentData(hex, start, end);
      sam::parseClassicAssignmentData(sam::formatClassicAssignmentData(start, end), start2, end2);
      // The writer keeps the low 32 bits of each time.
      check(start2 == (start & 0xffffffff) && end2 == (end & 0xffffffff));
      break;
    }
    case 2: {
      bool a = false, b = false;
      sam::parseClassicStoreData(hex, a);
      sam::parseClassicStoreData(sam::formatClassicStoreData(a), b);
      check(a == b);
      break;
    }
    case 3: {
      std::string a, b;
      sam::parseClassicPamRightData(hex, a);
      sam::parseClassicPamRightData(sam::formatClassicPamRightData(a), b);
      check(a == b);
      break;
    }
    default: {
      sam::CommandRightData a, b;
      sam::parseClassicCommandRightData(hex, a);
      sam::parseClassicCommandRightData(sam::formatClassicCommandRightData(a), b);
      // A non-empty add is written with its present byte, which sets 0x10.
      check(same(a, b, false) && b.flags == (a.flags | (a.add.empty() ? 0 : 0x10)));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (selector & 0x80)
      binaryForms(selector & 0x07, text);
    else
      textForms(selector & 0x07, text);
  } catch (const vorn::BadDataException&) {
    // Bad data is a parser's answer, never a fault.
  }
  try {
    sam::splitAppData(static_cast<char>(selector), text);
  } catch (const vorn::BadDataException&) {
  }
  for (int day = 0; day < 7; ++day)
    for (int hour = 0; hour < 24; ++hour) {
      bool allowed = sam::timeboxAllows(text, day, hour);
      check(text.size() >= sam::TIMEBOX_SIZE || !allowed);
      if (text.size() >= sam::TIMEBOX_SIZE)
        check(allowed == ((static_cast<unsigned char>(text[sam::timeboxByte(day, hour)]) >> (hour % 8) & 1) != 0));
    }
  return 0;
}
