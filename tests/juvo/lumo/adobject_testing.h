// Helpers of the object model tests: an attribute's values and change marks
// as short text, and what a failing call threw.
#ifndef TESTS_JUVO_LUMO_ADOBJECT_TESTING_H_
#define TESTS_JUVO_LUMO_ADOBJECT_TESTING_H_

#include <optional>
#include <string>

#include "juvo/lumo/adobject.h"
#include "juvo/util/include/error_util.h"
#include "support/testenv.h"

namespace adobject_testing {

// The values as "[v1][v2]...".
inline std::string values(const vorn::ADAttribute& a) {
  std::string out;
  for (const std::string& v : a) out += "[" + v + "]";
  return out;
}

// The change marks: "d" dirty or "-", then "s" serial-clean or "-".
inline std::string flags(const vorn::ADAttribute& a) {
  return std::string(a.m_dirty ? "d" : "-") + (a.m_serialClean ? "s" : "-");
}

// "Class/rc: message" of the exception f threw, or "no exception".
template <class F>
std::string thrownMessage(F f) {
  std::optional<VORNException> e = vorn_test::caught<VORNException>(f);
  if (!e) return "no exception";
  return std::string(e->className()) + "/" + std::to_string(e->rc()) + ": " + e->what();
}

}  // namespace adobject_testing

#endif  // TESTS_JUVO_LUMO_ADOBJECT_TESTING_H_
