/* Checks of the self-checking i386 test programs: each failed check prints
 * its place; the program ends by printing the counts. */
#ifndef TESTS_M32_M32_CHECK_H_
#define TESTS_M32_M32_CHECK_H_

#include <stdio.h>
#include <string.h>

static int g_passed;
static int g_failed;

#define CHECK(cond)                                                   \
  do {                                                                \
    if (cond) {                                                       \
      ++g_passed;                                                     \
    } else {                                                          \
      ++g_failed;                                                     \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                 \
  } while (0)

#define CHECK_INT(actual, expected)                                          \
  do {                                                                       \
    long a_ = (long)(actual), e_ = (long)(expected);                         \
    if (a_ == e_) {                                                          \
      ++g_passed;                                                            \
    } else {                                                                 \
      ++g_failed;                                                            \
      fprintf(stderr, "%s:%d: %s is %ld, expected %ld\n", __FILE__, __LINE__, \
              #actual, a_, e_);                                              \
    }                                                                        \
  } while (0)

#define CHECK_STR(actual, expected)                                           \
  do {                                                                        \
    const char* a_ = (actual);                                                \
    const char* e_ = (expected);                                              \
    if (a_ && strcmp(a_, e_) == 0) {                                          \
      ++g_passed;                                                             \
    } else {                                                                  \
      ++g_failed;                                                             \
      fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__,     \
              __LINE__, #actual, a_ ? a_ : "(null)", e_);                     \
    }                                                                         \
  } while (0)

#endif /* TESTS_M32_M32_CHECK_H_ */
