/* Self-checking test of the i386 build of the C string and poll helpers and
 * of the trusted file opening. Runs under qemu-i386-static; prints
 * "N passed, M failed" and exits non-zero when anything failed. Works both as
 * root and unprivileged: the owner check's verdict follows the caller. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/util/include/cutil.h"
#include "juvo/util/include/secure_open.h"

#include "tests/m32/m32_check.h"

static void test_strings(void) {
  char buf[16];
  char* p;
  char sid[] = "21-7\\9";
  char* cursor = sid;

  CHECK_INT(StrFindChar("hello", 0, 'l'), 2);
  CHECK_INT(StrFindChar("hello", 3, 'l'), -1); /* only "he" is searched */
  CHECK_INT(StrFindChar("hello", 4, 'l'), 2);
  CHECK_INT(StrFindChar("hello", 1, 'h'), -1);
  CHECK_INT(StrFindChar(NULL, 0, 'h'), -1);
  CHECK_INT(StrFindChar("hello", 0, '\0'), 5);
  CHECK_INT(StrFindChar("hello", 0, 'z'), -1);

  CHECK_STR(StrCopyBounded(buf, "abcdef", 4), "abc");
  CHECK_STR(StrCopyBounded(buf, NULL, 4), "");
  CHECK_STR(StrCopyBounded(buf, "abc", 1), "");
  CHECK(StrCopyBounded(NULL, "abc", 4) == NULL);

  p = StrDupBounded("secret");
  CHECK_STR(p, "secret");
  free(p);
  p = StrDupBounded(NULL);
  CHECK_STR(p, "");
  free(p);

  CHECK_INT(StrNCmpSafe(NULL, "", 5), 0);
  CHECK_INT(StrNCmpSafe(NULL, "a", 5), -1);
  CHECK_INT(StrNCmpSafe("a", NULL, 5), 1);
  CHECK_INT(StrNCmpSafe(NULL, NULL, 5), 0);
  CHECK(StrNCmpSafe("abc", "abd", 2) == 0);
  CHECK(StrNCmpSafe("abc", "abd", 3) < 0);

  CHECK_STR(CefEscape(buf, sizeof buf, "a=b|c"), "a\\=b\\|c");
  CHECK_STR(CefEscape(buf, sizeof buf, "x\\y"), "x\\\\y");
  memset(buf, 'X', sizeof buf);
  CHECK(CefEscape(buf, 4, "a=b|c") == NULL);
  CHECK_INT(buf[3], 0);
  CHECK_STR(buf, "a\\=");
  memset(buf, 'X', sizeof buf);
  CHECK(CefEscape(buf, 0, "abc") == NULL);
  CHECK_INT(buf[0], 'X');
  CHECK(CefEscape(buf, sizeof buf, NULL) == NULL);
  CHECK_INT(buf[0], 'X');

  CHECK_INT(StrToULCursor(&cursor, 10), 21);
  CHECK_STR(cursor, "7\\9");
  CHECK_INT(StrToULCursor(&cursor, 10), 7);
  CHECK_STR(cursor, "9");
  {
    char big[] = "4294967297";
    char* c = big;
    CHECK_INT(StrToULCursor(&c, 10), 1); /* cut to 32 bits */
  }
}

static void test_classes(void) {
  CHECK(!SafeIsDigit(-2));
  CHECK(!SafeIsDigit(300));
  CHECK(SafeIsDigit('7'));
  CHECK(!SafeIsDigit(-1));
  CHECK(SafeIsXDigit('f') && !SafeIsXDigit('g'));
  CHECK(SafeIsUpper('Q') && !SafeIsUpper('q'));
  CHECK(SafeIsLower('q') && !SafeIsLower('Q'));
  CHECK(SafeIsAlpha('z') && !SafeIsAlpha('1'));
  CHECK(SafeIsAlnum('1') && !SafeIsAlnum('-'));
  CHECK(SafeIsSpace('\t') && !SafeIsSpace('x'));
  CHECK(SafeIsPunct('!') && !SafeIsPunct('a'));
  CHECK(SafeIsPrint(' ') && !SafeIsGraph(' '));
  CHECK(SafeIsCntrl('\n') && !SafeIsCntrl('n'));
  CHECK(!SafeIsAlpha(-300));
  CHECK_INT(SafeToUpper('a'), 'A');
  CHECK_INT(SafeToUpper('A'), 'A');
  CHECK_INT(SafeToUpper(-200), -200);
  CHECK_INT(SafeToLower('Z'), 'z');
  CHECK_INT(SafeToLower(1000), 1000);
  CHECK(IsAllDigits("0123"));
  CHECK(!IsAllDigits(""));
  CHECK(!IsAllDigits(NULL));
  CHECK(!IsAllDigits("12a"));
}

static void test_wait(void) {
  int fds[2];
  CHECK(pipe(fds) == 0);
  CHECK_INT(RecvWait(fds[0], 0), 0);
  CHECK_INT(SendWait(fds[1], 0), 1);
  CHECK(write(fds[1], "x", 1) == 1);
  CHECK_INT(RecvWait(fds[0], 1), 1);
  CHECK_INT(IOWait(fds[1], 0, POLLIN | POLLOUT), 1);
  close(fds[1]);
  {
    char c;
    CHECK(read(fds[0], &c, 1) == 1);
  }
  errno = 5;
  CHECK_INT(RecvWait(fds[0], 1), -1); /* writer gone: hang-up */
  CHECK_INT(errno, 0);
  close(fds[0]);
}

static char g_dir[64];

/* The path of name in the test directory; two results may be alive at once. */
static const char* path_in(const char* name) {
  static char paths[2][128];
  static int next;
  char* path = paths[next];
  next = 1 - next;
  snprintf(path, sizeof paths[0], "%s/%s", g_dir, name);
  return path;
}

static void make_file(const char* name, mode_t mode) {
  int fd = open(path_in(name), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    if (write(fd, "data\n", 5) != 5) perror("write");
    if (fchmod(fd, mode) != 0) perror("fchmod");
    close(fd);
  }
}

static int exists(const char* name) {
  struct stat st;
  return lstat(path_in(name), &st) == 0;
}

/* Opens through a strict and a lenient reading function and checks both. */
static void check_read(const char* name, int strictCode) {
  int result = -1;
  int fd = SecureOpenForReading(path_in(name), &result);
  CHECK_INT(result, strictCode);
  CHECK(strictCode == 0 ? fd >= 0 : fd == -1);
  if (fd >= 0) close(fd);
}

static void check_lenient_opens(const char* name) {
  int result = -1;
  FILE* f = FOpenForReading(path_in(name), &result);
  CHECK_INT(result, 0);
  CHECK(f != NULL);
  if (f) fclose(f);
}

static void test_secure_open(void) {
  /* A good file still fails the owner check for a caller above uid 4. */
  int ownerCode = geteuid() <= 4 ? 0 : 2;
  int result = -1;
  int fd;
  FILE* f;

  strcpy(g_dir, "/tmp/c32_test.XXXXXX");
  CHECK(mkdtemp(g_dir) != NULL);

  make_file("good", 0644);
  check_read("good", ownerCode);
  check_lenient_opens("good");

  make_file("group", 0664);
  check_read("group", ownerCode);

  make_file("world", 0666);
  check_read("world", 3);
  check_lenient_opens("world");

  CHECK(symlink(path_in("good"), path_in("link")) == 0);
  check_read("link", 5);
  check_lenient_opens("link");

  make_file("linked", 0644);
  CHECK(link(path_in("linked"), path_in("linked2")) == 0);
  check_read("linked", 6);
  check_lenient_opens("linked");

  check_read("missing", 1);
  CHECK(mkdir(path_in("dir"), 0755) == 0);
  check_read("dir", 9);

  /* Write modes. */
  fd = OpenForWriting(path_in("new"), 0644, 2, &result);
  CHECK_INT(result, 0);
  CHECK(fd >= 0);
  if (fd >= 0) close(fd);
  fd = OpenForWriting(path_in("new"), 0644, 2, &result);
  CHECK_INT(result, 8);
  CHECK_INT(fd, -1);
  f = FOpenForWriting(path_in("appended"), 0644, 1, &result);
  CHECK_INT(result, 0);
  CHECK(f != NULL);
  if (f) {
    fputs("one\n", f);
    fclose(f);
  }
  f = FOpenForWriting(path_in("appended"), 0644, 1, &result);
  CHECK(f != NULL);
  if (f) {
    fputs("two\n", f);
    fclose(f);
  }
  {
    char text[32] = {0};
    FILE* r = FOpenForReading(path_in("appended"), &result);
    CHECK(r != NULL);
    if (r) {
      size_t n = fread(text, 1, sizeof text - 1, r);
      CHECK_INT(n, 8);
      fclose(r);
    }
    CHECK_STR(text, "one\ntwo\n");
  }
  fd = OpenForWriting(path_in("dir"), 0644, 0, &result);
  CHECK_INT(result, 11);
  CHECK_INT(fd, -1);

  /* A dangling link in append mode creates nothing. */
  CHECK(symlink(path_in("target"), path_in("dangling")) == 0);
  fd = SecureOpenForWriting(path_in("dangling"), 0644, 1, &result);
  CHECK_INT(result, 5);
  CHECK_INT(fd, -1);
  CHECK(!exists("target"));

  /* Truncation is refused on a read-only open and leaves the file alone. */
  fd = SecureOpen(path_in("good"), O_RDONLY | O_TRUNC, 0, 0xF, &result);
  CHECK_INT(result, 7);
  CHECK_INT(fd, -1);
  {
    struct stat st;
    CHECK(stat(path_in("good"), &st) == 0 && st.st_size == 5);
  }
}

static void cleanup(void) {
  static const char* names[] = {"good", "group", "world", "link", "linked", "linked2",
                                "new", "appended", "dangling", "target", NULL};
  int i;
  for (i = 0; names[i]; ++i) unlink(path_in(names[i]));
  rmdir(path_in("dir"));
  rmdir(g_dir);
}

int main(void) {
  test_strings();
  test_classes();
  test_wait();
  test_secure_open();
  cleanup();
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
