// The attribute lists of the object helpers that directory reads are given.
// Each list is built once, under one process-wide mutex, and kept for the
// life of the process.
#include "ldapbind.h"

#include <string>
#include <vector>

#include "lock.h"
#include "mutex.h"

namespace vorn {

namespace {
Mutex& listMutex() {
  static Mutex* mutex = new Mutex();
  return *mutex;
}
}  // namespace

const char** ObjectHelper::dnOnlyAttrs() {
  Lock guard(listMutex());
  static const char* list[] = {"1.1", "objectCategory", nullptr};
  return list;
}

const char** ADObjectHelper::getAllAttributes() {
  Lock guard(listMutex());
  // The union of the category lists. No category helper contributes a list
  // yet, so the array holds only its terminator: an empty selection, which
  // a directory read answers with every user attribute.
  static std::vector<const char*>* list = new std::vector<const char*>{nullptr};
  return list->data();
}

}  // namespace vorn
