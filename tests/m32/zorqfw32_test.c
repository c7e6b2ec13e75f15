/* Self-checking test of the i386 build of the support library (ZLog, the
 * ZFW string helpers and the ZFW property object). Runs under
 * qemu-i386-static; prints "N passed, M failed". */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lib/zorqfw/include/log.h"
#include "lib/zorqfw/include/misc.h"
#include "lib/zorqfw/include/zproperties2.h"

#include "tests/m32/m32_check.h"

static char g_dir[] = "/tmp/zorqfw32.XXXXXX";
static char g_path[256];

static const char* path_in(const char* name) {
  snprintf(g_path, sizeof(g_path), "%s/%s", g_dir, name);
  return g_path;
}

static void test_log(void) {
  char line[2048] = "";
  FILE* f;
  ZLogHandle log;
  int err = -1;
  fclose(fopen(path_in("zlog.log"), "w"));
  log = OpenFileLog(NULL, path_in("zlog.log"), &err);
  CHECK(log != NULL);
  CHECK_INT(err, 0);
  CHECK_INT(ZLogSetLevel(log, 6), ZLOG_LEVEL_INFO);
  CHECK(!ZLogIsLevelEnabled(log, 7));
  ZLogWrite(log, 7, "seven %d", 7);
  ZLogClose(log);
  f = fopen(path_in("zlog.log"), "r");
  CHECK(f && fgets(line, sizeof(line), f));
  if (f) fclose(f);
  CHECK(strstr(line, " unkown[") != NULL && strstr(line, "] INFO: seven 7\n") != NULL);
  CHECK(OpenFileLog("x", "relative", &err) == NULL);
  CHECK_INT(err, ZLOG_ERR_NOT_ABSOLUTE);
  CHECK_STR(ZLogErr2Str(102), "Refer to errno for details");
}

static void test_strings(void) {
  char buffer[64];
  char* escaped = strdup("a b\t\"c\"");
  ZFWHex2Str(2469, buffer, 9);
  CHECK_STR(buffer, "9A5");
  CHECK(ZFWIsStringInList("a, b\\,c, d", "b,c"));
  CHECK(!ZFWIsStringInList("abc, d", "ab"));
  strcpy(buffer, "\"one two\"");
  ZFWUnescapeValue(buffer);
  CHECK_STR(buffer, "one two");
  ZFWEscapeValue(&escaped, 0, 0);
  CHECK_STR(escaped, "\"a b\\t\\\"c\\\"\"");
  free(escaped);
  {
    int fd = ZFWCreateLockFile(path_in("lock"));
    CHECK(fd >= 0);
    CHECK_INT(ZFWReleaseLockFile(path_in("lock"), fd), 0);
  }
}

static void test_properties(void) {
  static char text[] = "log: TRACE\nlist = a, \"b c\" d\nt = 70y\nkey  = v\n";
  FILE* stream = fmemopen(text, strlen(text), "r");
  ZFWProperties* p = NULL;
  ZFWValueList* list;
  CHECK_INT(newPropsFromStream(&p, stream, 0, 0), 0);
  fclose(stream);
  if (!p) return;
  CHECK_STR(p->getPropertyWithDefault(p, "LOG", "INFO", NULL), "TRACE");
  CHECK_STR(p->getProperty(p, "key", NULL), "= v");
  list = p->getValueList(p, "list", NULL, NULL);
  CHECK(list && list->valueListSize(list) == 3);
  if (list) CHECK_STR(list->valueListNext(list, list->valueListFirst(list))->texts[0], "b c");
  CHECK(p->getTime(p, "t", 's', 0, NULL) == (int64_t)70 * 31536000);
  CHECK_INT(destroyProps(p), 0);
}

int main(void) {
  if (!mkdtemp(g_dir)) return 1;
  test_log();
  test_strings();
  test_properties();
  unlink(path_in("zlog.log"));
  rmdir(g_dir);
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
