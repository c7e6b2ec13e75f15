// The attribute lists of the object helpers that directory reads are given.
// Each list is built once, under one process-wide mutex, and kept for the
// life of the process; later calls hand out the built list without locking.
#include "juvo/base/include/userdirectory.h"

#include <string>
#include <vector>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"

namespace vorn {

namespace {
Mutex& listMutex() {
  static Mutex* mutex = new Mutex();
  return *mutex;
}
}  // namespace

const char** ObjectHelper::dnOnlyAttrs() {
  // Constant data, in place before the first call: nothing to build or lock.
  static const char* list[] = {"1.1", "objectCategory", nullptr};
  return list;
}

const char** ADObjectHelper::getAllAttributes() {
  // The union of the category lists. No category helper contributes a list
  // yet, so the array holds only its terminator: an empty selection, which
  // a directory read answers with every user attribute. The initialiser runs
  // once; the mutex is held only while it builds the list.
  static std::vector<const char*>* list = [] {
    Lock guard(listMutex());
    return new std::vector<const char*>{nullptr};
  }();
  return list->data();
}

}  // namespace vorn
