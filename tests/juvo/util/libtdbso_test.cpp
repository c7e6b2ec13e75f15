// Samba's tdb library loaded at run time: the library found from the
// information script's facts (Debian's libtdb.so.1, fixture library
// directories, the configured path), the machine records written into and
// read from secrets.tdb files that Debian's tdbdump and python3's tdb module
// read and write, and the two stand-in libraries (the higher-level entry
// points; a library that cannot store).
#include "juvo/util/include/libtdbso.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LIBTDBSO_TEST_FREE_HOOK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LIBTDBSO_TEST_FREE_HOOK 1
#endif
#ifdef LIBTDBSO_TEST_FREE_HOOK
#include <sanitizer/allocator_interface.h>
#endif

#include "juvo/util/include/strutil.h"
#include "support/samba_info_testing.h"
#include "support/testenv.h"

namespace {

using vorn::LibTdbSo;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Stores the records (raw keys and values) into the tdb file with python3's
// tdb module, creating it 0600.
void pyStore(const std::string& path, const std::vector<std::pair<std::string, std::string>>& records) {
  std::string script = "import tdb, os\nt = tdb.Tdb('" + path + "', 0, tdb.DEFAULT, os.O_RDWR | os.O_CREAT, 0o600)\n";
  for (const auto& r : records)
    script += "t[bytes.fromhex('" + hex(r.first) + "')] = bytes.fromhex('" + hex(r.second) + "')\n";
  script += "t.close()\n";
  const std::string file = path + ".py";
  vorn_test::writeFile(file, script);
  ASSERT_EQ(0, vorn_test::runCommand("/usr/bin/python3 " + file));
}

// Every record of the tdb file as key -> hexadecimal value, read by python3's tdb module.
std::map<std::string, std::string> pyDump(const std::string& path) {
  const std::string out =
      vorn_test::commandOutput("/usr/bin/python3 -c \"import tdb, os\nt = tdb.Tdb('" + path +
                               "', 0, tdb.DEFAULT, os.O_RDONLY)\nfor k in t.keys(): print(k.decode(), t[k].hex())\"");
  std::map<std::string, std::string> records;
  std::string::size_type at = 0;
  while (at < out.size()) {
    std::string::size_type end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    const std::string::size_type blank = line.find(' ');
    if (blank != std::string::npos) records[line.substr(0, blank)] = line.substr(blank + 1);
    at = end + 1;
  }
  return records;
}

const char* const PW_KEY = "SECRETS/MACHINE_PASSWORD/SAMDOM";
const char* const TIME_KEY = "SECRETS/MACHINE_LAST_CHANGE_TIME/SAMDOM";
const char* const TYPE_KEY = "SECRETS/MACHINE_SEC_CHANNEL_TYPE/SAMDOM";

// Collects the keys a traversal visits.
struct KeyCollector : LibTdbSo::TraverseState {
  std::vector<std::string> keys;
  static int add(TraverseState* state, const unsigned char* key, uint32_t keyLength, const unsigned char*, uint32_t) {
    static_cast<KeyCollector*>(state)->keys.emplace_back(reinterpret_cast<const char*>(key), keyLength);
    return 0;
  }
  KeyCollector() { perRecord = &KeyCollector::add; }
};

// The outputs of one reading of the machine records.
struct MachineInfo {
  char password[64] = {0};
  size_t length = 0;
  uint64_t lastChange = 0;
  int type = 0;
  // getMachineInfo into this record, with a password buffer of size bytes.
  int read(LibTdbSo& lib, const std::string& path, const char* domain, size_t size = sizeof password) {
    return lib.getMachineInfo(path.c_str(), domain, password, size, &length, &lastChange, &type);
  }
};

// The three machine records of SAMDOM in the file at path, written by
// python3's tdb module: the password record as given, the change time 1,
// channel type 2.
void storeMachineRecords(const std::string& path, const std::string& passwordRecord) {
  pyStore(path, {{PW_KEY, passwordRecord},
                 {TIME_KEY, std::string("\x01\x00\x00\x00", 4)},
                 {TYPE_KEY, std::string("\x02\x00\x00\x00", 4)}});
}

#ifdef LIBTDBSO_TEST_FREE_HOOK
// Watches the frees of the values the read-only stand-in's tdb_fetch hands
// out: how many were freed, and how many of them still held a non-zero byte.
namespace freewatch {
typedef void (*LastFetchFn)(const void** bytes, size_t* size);
LastFetchFn g_lastFetch = nullptr;
int g_freed = 0;
int g_notWiped = 0;

void onMalloc(const volatile void*, size_t) {}
void onFree(const volatile void* ptr) {
  if (g_lastFetch == nullptr || ptr == nullptr) return;
  const void* bytes = nullptr;
  size_t size = 0;
  g_lastFetch(&bytes, &size);
  if (ptr != bytes) return;
  ++g_freed;
  const volatile unsigned char* p = static_cast<const volatile unsigned char*>(ptr);
  for (size_t i = 0; i < size; ++i)
    if (p[i] != 0) {
      ++g_notWiped;
      break;
    }
}
}  // namespace freewatch
#endif

class LibTdbSoTest : public samba_info_testing::SambaInfoTest {
 protected:
  void useDebianLibTdb() { configure(std::string("samba.libtdb.path: ") + samba_info_testing::DEBIAN_LIBTDB + "\n"); }
};

// ---- Finding the library --------------------------------------------------

TEST_F(LibTdbSoTest, DebiansLibTdbIsFoundThroughSambasLibDir) {
  const bool devLink = ::access("/usr/lib/x86_64-linux-gnu/libtdb.so", F_OK) == 0;
  LibTdbSo lib("");
  EXPECT_TRUE(lib.isLoaded());
  if (devLink) {
    EXPECT_EQ("/usr/lib/x86_64-linux-gnu/libtdb.so", lib.libraryPath());
  } else {
    // Without the development link the directory scan takes a versioned name.
    const std::string path = lib.libraryPath();
    EXPECT_TRUE(path == "/usr/lib/x86_64-linux-gnu/libtdb.so.1" || path == "/usr/lib/x86_64-linux-gnu/libtdb.so.1.4.8")
        << path;
  }
  EXPECT_EQ("-b\n-v\n-c\n", runs());
  EXPECT_TRUE(logged("samba.libtdbso", "Location to libtdb: " + lib.libraryPath()));
}

TEST_F(LibTdbSoTest, ConfiguredPathIsTakenWithoutAskingSamba) {
  configure(std::string("samba.libtdb.path: ") + LIBTDB_STANDIN_LIB + "\n");
  LibTdbSo lib("");
  EXPECT_TRUE(lib.isLoaded());
  EXPECT_EQ(LIBTDB_STANDIN_LIB, lib.libraryPath());
  EXPECT_EQ("", runs());
  // A path handed in wins over the configured one.
  LibTdbSo given(samba_info_testing::DEBIAN_LIBTDB);
  EXPECT_EQ(samba_info_testing::DEBIAN_LIBTDB, given.libraryPath());
}

TEST_F(LibTdbSoTest, FixtureLibDirs) {
  const std::string dir = m_dir.file("lib");
  const struct {
    std::vector<std::string> files;  // "name" an empty file, "name>target" a symbolic link
    std::string chosen;              // below dir; "" for none
    bool loaded;
  } cases[] = {
      {{"libtdb.la", std::string("libtdb.so.1>") + samba_info_testing::DEBIAN_LIBTDB, "libc.so.6"},
       "libtdb.so.1",
       true},
      {{"libtdb.la", "libTDB.LA.bak", "libz.so"}, "", false},
      {{"libtdb.la", std::string("libtdb.so>") + samba_info_testing::DEBIAN_LIBTDB}, "libtdb.so", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, vorn_test::runCommand("rm -rf " + dir + " && mkdir -p " + dir));
    for (const std::string& f : c.files) {
      const std::string::size_type arrow = f.find('>');
      if (arrow == std::string::npos)
        vorn_test::writeFile(dir + "/" + f, "");
      else
        ASSERT_EQ(0, ::symlink(f.substr(arrow + 1).c_str(), (dir + "/" + f.substr(0, arrow)).c_str()));
    }
    canned("build", "   LIBDIR: " + dir + "\n   SHLIBEXT: so\n");
    LibTdbSo lib("");
    EXPECT_EQ(c.chosen.empty() ? "" : dir + "/" + c.chosen, lib.libraryPath()) << c.files[0];
    EXPECT_EQ(c.loaded, lib.isLoaded());
    if (!c.loaded) {
      char buffer[8];
      size_t length = 0;
      MachineInfo info;
      LibTdbSo::TraverseState state;
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.open("x", O_RDONLY, 0600));
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.close());
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.fetch("k", buffer, sizeof buffer, &length));
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.store("k", "v", 1));
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.traverse("x", &state));
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, info.read(lib, "x", "D"));
      EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.setMachineInfo("x", "D", "pw", 2));
    }
  }
  // A LIBDIR that cannot be read: logged, nothing loaded.
  canned("build", "   LIBDIR: " + m_dir.file("missing") + "\n   SHLIBEXT: so\n");
  LibTdbSo lib("");
  EXPECT_FALSE(lib.isLoaded());
  EXPECT_TRUE(
      logged("samba.libtdbso", "Libtdb does not exists - Cannot open directory " + m_dir.file("missing") + ": "));
}

// ---- The machine records with Debian's libtdb -------------------------------

TEST_F(LibTdbSoTest, MachineRecordsWrittenReadAndTraversed) {
  useDebianLibTdb();
  const std::string secrets = m_dir.file("private/secrets.tdb");
  ASSERT_EQ(0, vorn_test::runCommand("mkdir -p " + m_dir.file("private")));
  LibTdbSo lib("");
  ASSERT_TRUE(lib.isLoaded());
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(LibTdbSo::TDB_SUCCESS, lib.setMachineInfo(secrets.c_str(), "SAMDOM", "N3w-Secret", 2));
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  struct stat st;
  ASSERT_EQ(0, ::stat(secrets.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);

  const std::string dump = vorn_test::commandOutput("/usr/bin/tdbdump " + secrets);
  EXPECT_NE(std::string::npos,
            dump.find("key(31) = \"SECRETS/MACHINE_PASSWORD/SAMDOM\"\ndata(11) = \"N3w-Secret\\00\""))
      << dump;
  EXPECT_NE(std::string::npos,
            dump.find("key(39) = \"SECRETS/MACHINE_SEC_CHANNEL_TYPE/SAMDOM\"\ndata(4) = \"\\02\\00\\00\\00\""))
      << dump;
  EXPECT_NE(std::string::npos, dump.find("key(39) = \"SECRETS/MACHINE_LAST_CHANGE_TIME/SAMDOM\"\ndata(8) = ")) << dump;
  const std::map<std::string, std::string> records = pyDump(secrets);
  ASSERT_EQ(3u, records.size());
  const std::string when = records.at(TIME_KEY);
  ASSERT_EQ(16u, when.size());
  EXPECT_EQ("00000000", when.substr(8));
  unsigned char le[4];
  for (int i = 0; i < 4; ++i) le[i] = static_cast<unsigned char>(std::stoi(when.substr(2 * i, 2), nullptr, 16));
  const uint32_t second = vorn::getLE32(le);
  EXPECT_LE(before, second);
  EXPECT_GE(after, second);

  MachineInfo info;
  ASSERT_EQ(LibTdbSo::TDB_SUCCESS, info.read(lib, secrets, "SAMDOM"));
  EXPECT_EQ(std::string("N3w-Secret", 11), std::string(info.password, info.length));
  EXPECT_EQ(second, info.lastChange);
  EXPECT_EQ(2, info.type);

  KeyCollector visited;
  EXPECT_EQ(LibTdbSo::TDB_SUCCESS, lib.traverse(secrets.c_str(), &visited));
  EXPECT_EQ(3, visited.result);
  std::sort(visited.keys.begin(), visited.keys.end());
  EXPECT_EQ((std::vector<std::string>{TIME_KEY, PW_KEY, TYPE_KEY}), visited.keys);
}

TEST_F(LibTdbSoTest, ReadingRecordsOfOtherWriters) {
  useDebianLibTdb();
  const std::string secrets = m_dir.file("secrets.tdb");
  // The 4-byte change time that Samba's own net tool writes; a password
  // longer than the caller's buffer in another domain; a domain whose time
  // record is too long.
  pyStore(secrets, {{PW_KEY, std::string("from-samba\0", 11)},
                    {TIME_KEY, std::string("\x78\x56\x34\x12", 4)},
                    {TYPE_KEY, std::string("\x02\x00\x00\x00", 4)},
                    {"SECRETS/MACHINE_PASSWORD/LONG", std::string(80, 'x')},
                    {"SECRETS/MACHINE_PASSWORD/WIDE", std::string("pw\0", 3)},
                    {"SECRETS/MACHINE_LAST_CHANGE_TIME/WIDE", std::string(9, '\x01')}});
  LibTdbSo lib("");
  ASSERT_TRUE(lib.isLoaded());
  const struct {
    const char* path;
    const char* domain;
    size_t size;
    int rc;
  } cases[] = {
      {secrets.c_str(), "SAMDOM", 64, LibTdbSo::TDB_SUCCESS},
      {secrets.c_str(), "LONG", 64, LibTdbSo::TDB_TOO_LONG},
      {secrets.c_str(), "WIDE", 64, LibTdbSo::TDB_TOO_LONG},
      {secrets.c_str(), "NORECORDS", 64, LibTdbSo::TDB_NO_RECORD},
      {secrets.c_str(), "SAMDOM", 10, LibTdbSo::TDB_TOO_LONG},
      {"/nonexistent/secrets.tdb", "SAMDOM", 64, LibTdbSo::TDB_OPEN_FAILED},
      {"", "SAMDOM", 64, LibTdbSo::TDB_BAD_ARGUMENT},
      {secrets.c_str(), "", 64, LibTdbSo::TDB_BAD_ARGUMENT},
  };
  for (const auto& c : cases) {
    MachineInfo info;
    EXPECT_EQ(c.rc, info.read(lib, c.path, c.domain, c.size)) << c.domain << " " << c.size;
    if (c.rc == LibTdbSo::TDB_SUCCESS) {
      EXPECT_EQ("from-samba", std::string(info.password));
      EXPECT_EQ(11u, info.length);
      EXPECT_EQ(0x12345678u, info.lastChange);
      EXPECT_EQ(2, info.type);
    }
  }
  char buffer[8];
  EXPECT_EQ(LibTdbSo::TDB_BAD_ARGUMENT,
            lib.getMachineInfo(secrets.c_str(), "SAMDOM", nullptr, 8, nullptr, nullptr, nullptr));
  EXPECT_EQ(LibTdbSo::TDB_BAD_ARGUMENT, lib.setMachineInfo(secrets.c_str(), "SAMDOM", "", 2));
  EXPECT_EQ(LibTdbSo::TDB_BAD_ARGUMENT, lib.traverse("", nullptr));
  EXPECT_EQ(LibTdbSo::TDB_OPEN_FAILED, lib.setMachineInfo("/nonexistent/secrets.tdb", "SAMDOM", "pw", 2));
  EXPECT_EQ(LibTdbSo::TDB_CLOSE_FAILED, lib.close());
  // A single fetch, with and without the place for the length.
  ASSERT_EQ(LibTdbSo::TDB_SUCCESS, lib.open(secrets.c_str(), O_RDONLY, 0600));
  size_t length = 0;
  EXPECT_EQ(LibTdbSo::TDB_SUCCESS, lib.fetch(TYPE_KEY, buffer, sizeof buffer, &length));
  EXPECT_EQ(4u, length);
  EXPECT_EQ(LibTdbSo::TDB_NO_RECORD, lib.fetch("SECRETS/NONE", buffer, sizeof buffer, nullptr));
  EXPECT_EQ(LibTdbSo::TDB_SUCCESS, lib.close());
}

// ---- Stand-in libraries -----------------------------------------------------

TEST_F(LibTdbSoTest, HigherLevelEntryPointsTakeTheWholeCall) {
  const std::string record = m_dir.file("libtdb.calls");
  ::setenv("LIBTDB_STANDIN_RECORD", record.c_str(), 1);
  LibTdbSo lib(LIBTDB_STANDIN_LIB);
  ASSERT_TRUE(lib.isLoaded());
  char buffer[64] = {0};
  size_t length = 0;
  MachineInfo info;
  KeyCollector visited;
  EXPECT_EQ(11, lib.open("/db/a.tdb", O_RDWR | O_CREAT, 0600));
  EXPECT_EQ(13, lib.fetch("KEY/1", buffer, sizeof buffer, &length));
  EXPECT_EQ("rd", std::string(buffer));
  EXPECT_EQ(14, lib.store("KEY/2", "value", 5));
  EXPECT_EQ(12, lib.close());
  EXPECT_EQ(15, lib.traverse("/db/b.tdb", &visited));
  EXPECT_EQ(std::vector<std::string>{"standin-key"}, visited.keys);
  EXPECT_EQ(16, info.read(lib, "/db/secrets.tdb", "SAMDOM"));
  EXPECT_EQ("standin-pw", std::string(info.password));
  EXPECT_EQ(1234567890u, info.lastChange);
  EXPECT_EQ(17, lib.setMachineInfo("/db/secrets.tdb", "SAMDOM", "pw1", 2));
  EXPECT_EQ(
      "libtdb_open /db/a.tdb 66 600\n"
      "libtdb_read handle KEY/1 64\n"
      "libtdb_write handle KEY/2 value 5\n"
      "libtdb_close handle\n"
      "libtdb_traverse /db/b.tdb\n"
      "libtdb_get_machineinfo /db/secrets.tdb SAMDOM 64\n"
      "libtdb_set_machineinfo /db/secrets.tdb SAMDOM pw1 2\n",
      vorn_test::readFile(record));
}

TEST_F(LibTdbSoTest, LibraryWithoutStoreReadsButCannotWrite) {
  const std::string secrets = m_dir.file("secrets.tdb");
  storeMachineRecords(secrets, std::string("pw\0", 3));
  LibTdbSo lib(LIBTDB_STANDIN_READONLY_LIB);
  ASSERT_TRUE(lib.isLoaded());
  MachineInfo info;
  EXPECT_EQ(LibTdbSo::TDB_SUCCESS, info.read(lib, secrets, "SAMDOM"));
  EXPECT_EQ(std::string("pw\0", 3), std::string(info.password, info.length));
  EXPECT_EQ(1u, info.lastChange);
  EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.setMachineInfo(secrets.c_str(), "SAMDOM", "new", 2));
  EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.store("k", "v", 1));
  KeyCollector visited;
  EXPECT_EQ(LibTdbSo::TDB_NOT_LOADED, lib.traverse(secrets.c_str(), &visited));
  EXPECT_EQ(hex(std::string("pw\0", 3)), pyDump(secrets).at(PW_KEY));
}

// A fetched value (a machine password among them) is overwritten before its
// memory goes back to the allocator, on success and on a too short buffer.
TEST_F(LibTdbSoTest, FetchedValuesAreWipedBeforeTheyAreFreed) {
#ifndef LIBTDBSO_TEST_FREE_HOOK
  GTEST_SKIP() << "needs the address sanitizer's free hook";
#else
  const std::string secrets = m_dir.file("secrets.tdb");
  storeMachineRecords(secrets, std::string("Wiped-Pw-9\0", 11));
  LibTdbSo lib(LIBTDB_STANDIN_READONLY_LIB);
  ASSERT_TRUE(lib.isLoaded());
  void* standin = ::dlopen(LIBTDB_STANDIN_READONLY_LIB, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, standin);
  void* symbol = ::dlsym(standin, "standin_last_fetch");
  ASSERT_NE(nullptr, symbol);
  std::memcpy(&freewatch::g_lastFetch, &symbol, sizeof symbol);
  ASSERT_NE(0, __sanitizer_install_malloc_and_free_hooks(&freewatch::onMalloc, &freewatch::onFree));
  MachineInfo info;
  EXPECT_EQ(LibTdbSo::TDB_SUCCESS, info.read(lib, secrets, "SAMDOM"));
  EXPECT_EQ("Wiped-Pw-9", std::string(info.password));
  EXPECT_EQ(LibTdbSo::TDB_TOO_LONG, info.read(lib, secrets, "SAMDOM", 4));
  freewatch::g_lastFetch = nullptr;
  EXPECT_EQ(4, freewatch::g_freed);
  EXPECT_EQ(0, freewatch::g_notWiped);
  ::dlclose(standin);
#endif
}

}  // namespace
