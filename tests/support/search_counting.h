// Counts the LDAP searches a program sends: this header defines the
// program's own ldap_search_ext, which every search of the library (one-
// shot, base fetch and paged) goes through before the LDAP library's own.
// Include it in exactly one source file of a test or benchmark program.
// A program that wants to see each search sets search_counting::hook.
#ifndef TESTS_SUPPORT_SEARCH_COUNTING_H_
#define TESTS_SUPPORT_SEARCH_COUNTING_H_

#include <dlfcn.h>
#include <ldap.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace search_counting {

// Searches sent since the program started.
inline std::atomic<long>& searches() {
  static std::atomic<long> count{0};
  return count;
}

// Called with each search before it is sent (null: none).
inline void (*&hook())(const char* base, int scope, const char* filter, char** attrs) {
  static void (*h)(const char*, int, const char*, char**) = nullptr;
  return h;
}

}  // namespace search_counting

extern "C" int ldap_search_ext(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                               int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                               struct timeval* timeout, int sizelimit, int* msgidp) {
  typedef int (*SearchFn)(LDAP*, const char*, int, const char*, char**, int, LDAPControl**, LDAPControl**,
                          struct timeval*, int, int*);
  static const SearchFn library = reinterpret_cast<SearchFn>(::dlsym(RTLD_NEXT, "ldap_search_ext"));
  if (library == nullptr) {
    std::fprintf(stderr, "the LDAP library has no ldap_search_ext\n");
    std::abort();
  }
  search_counting::searches().fetch_add(1, std::memory_order_relaxed);
  if (search_counting::hook() != nullptr) search_counting::hook()(base, scope, filter, attrs);
  return library(ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls, timeout, sizelimit, msgidp);
}

#endif  // TESTS_SUPPORT_SEARCH_COUNTING_H_
