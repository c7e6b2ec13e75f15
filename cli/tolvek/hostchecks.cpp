// Host and operating-system checks.
#include "cli/tolvek/include/hostchecks.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/runframe.h"
#include "cli/tolvek/include/scriptrunner.h"
#include "juvo/base/include/osutil.h"
#include "juvo/util/include/osversion.h"
#include "juvo/util/include/strutil.h"

namespace {

struct SpaceRequirement {
  const char* directory;
  long defaultMb;
};

const SpaceRequirement SPACE_REQUIREMENTS[3] = {
    {"/var", 50},
    {"/usr", 100},
    {"/tmp", 10},
};

// What is left on one file system and the directories that share it.
struct FileSystemSpace {
  int64_t freeMb = 0;
  std::string directories;
};

}  // namespace

long cpuCount() { return ::sysconf(_SC_NPROCESSORS_ONLN); }

void hostDiagnostics() {
  CheckOptions& o = gCheckOptions;
  o.hostName = shortLocalHostName();
  std::ostream& out = detailStream();
  out << indentString() << "Host Diagnostics" << std::endl;
  IndentGuard indent(4);
  struct utsname u;
  out << indentString() << "uname: ";
  if (::uname(&u) != 0)
    out << "failed";
  else
    out << u.sysname << " " << u.nodename << " " << u.release << " " << u.version << " " << u.machine;
  out << std::endl;
  verboseIndent += 2;
  std::string name, version;
  GetOSRevString(name, version);
  const long cpus = cpuCount();
  out << indentString() << "OS: " << name << std::endl;
  out << indentString() << "Version: " << version << std::endl;
  out << indentString() << "Number of CPUs: " << cpus << std::endl;
  o.osName = name;
  o.osVersion = version;
}

void osChecks() {
  for (const char* script : {"linuxcheck.sh", "perlcheck.sh", "sambacheck.sh", "nscdcheck.sh"})
    runScript(gRunDir + script);
  spaceCheck();
  hostnameCheck();
}

int spaceCheck() {
  const CheckOptions& o = gCheckOptions;
  long required[3] = {0, 0, 0};
  if (!o.checkSpace.empty()) {
    std::vector<std::string> parts;
    vorn::splitAtChar(':', o.checkSpace, parts);
    if (parts.size() == 3)
      for (int i = 0; i < 3; ++i) required[i] = vorn::leadingDigits(parts[i], 100000000000L);
  }
  for (int i = 0; i < 3; ++i)
    if (required[i] < 1) required[i] = SPACE_REQUIREMENTS[i].defaultMb;

  int problems = 0;
  Test test("SPACECHK", "Check if there is enough disk space in /var /usr /tmp");
  std::map<dev_t, FileSystemSpace> fileSystems;
  for (int i = 0; i < 3; ++i) {
    const char* dir = SPACE_REQUIREMENTS[i].directory;
    struct stat st;
    int err = 0;
    if (::stat(dir, &st) != 0) err = errno;
    auto found = err == 0 ? fileSystems.find(st.st_dev) : fileSystems.end();
    if (err == 0 && found == fileSystems.end()) {
      struct statvfs vfs;
      if (::statvfs(dir, &vfs) != 0) {
        err = errno;
      } else {
        FileSystemSpace space;
        const uint64_t mb = static_cast<uint64_t>(vfs.f_frsize / 512) * vfs.f_bavail / 2048;
        space.freeMb = static_cast<int64_t>(mb);
        found = fileSystems.emplace(st.st_dev, space).first;
      }
    }
    if (err != 0) {
      test.setFatal();
      addComment(test, "Cannot access %s: %d.\n", dir, err);
      ++problems;
      continue;
    }
    found->second.freeMb -= required[i];
    found->second.directories += std::string(dir) + " ";
  }
  for (const auto& fs : fileSystems) {
    if (fs.second.freeMb >= 0) continue;
    test.setFatal();
    addComment(test, "Additional %lld MB required for directory %s.\n", static_cast<long long>(-fs.second.freeMb),
               fs.second.directories.c_str());
    ++problems;
  }
  return problems;
}

void hostnameCheck() {
  Test test("HOSTNAME", "Verify hostname setting");
  const std::string shortName = vorn::toLower(shortLocalHostName());
  const std::string longName = vorn::toLower(longHostName());
  if (shortName == "localhost" || longName.find("localdomain") != std::string::npos) {
    test.setWarning();
    addComment(test, "Computer name should not be localhost or");
    addComment(test, "localhost.localdomain. You may edit /etc/hosts or your");
    addComment(test, "DNS server to set your hostname correctly or you must");
    addComment(test, "use the --name option when running nestrel.");
  }
}
