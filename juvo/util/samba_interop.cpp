#include "juvo/util/include/samba_interop.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/libtdbso.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger kept("samba.interop");
  return kept.get();
}

const char* const DEFAULT_BASE_PATH = "/opt/olvanti/samba";
const size_t MAX_NETBIOS_NAME = 15;

// The value of marker in line: the rest of the line from skip characters
// after the marker's position (empty when the line ends before it); false
// when the line does not hold the marker.
bool markerValue(const std::string& line, const char* marker, size_t skip, std::string* value) {
  const std::string::size_type at = line.find(marker);
  if (at == std::string::npos) return false;
  *value = at + skip < line.size() ? line.substr(at + skip) : std::string();
  return true;
}

// Waits for pid, retrying after signals: waitpid's answer.
pid_t waitForChild(pid_t pid, int* status) {
  pid_t rc;
  do {
    rc = ::waitpid(pid, status, 0);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Puts the password and a line feed into the empty pipe whose write end is
// fd (non-blocking): false when the pipe cannot take them all.
bool fillPipe(int fd, const char* password) {
  std::string line(password);
  line.push_back('\n');
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool all = done == line.size();
  const int err = errno;
  vorn::wipeString(line);
  errno = err;
  return all;
}

const char* trueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

namespace vorn {

const char* const SambaInfo::SCRIPT_PATH = "/usr/share/morvex/bin/samba_info.sh";
const char* const SambaInfo::NO_VERSION_NOTE = "Samba smbstatus: -V not supported (probably a Samba 2.xx version)";

SambaInfo::SambaInfo(const std::string& basePath) : m_basePath(basePath), m_homeDirTemplate("/home/%U") {}

SambaInfo::~SambaInfo() { closeProcess(); }

bool SambaInfo::populate(const std::string& basePath) {
  if (!basePath.empty()) m_basePath = basePath;
  if (m_basePath.empty()) m_basePath = Props(false, true)->getProperty(PN::SAMBA_BASE_PATH, DEFAULT_BASE_PATH);
  try {
    execBuildInfo();
    execVersion();
    execConfigInfo();
  } catch (const NotFoundException&) {
    VORN_LOG(logger(), Logger::DEBUG, "Failed to populate information for samba installed on %s", m_basePath.c_str());
    return false;
  }
  return true;
}

std::FILE* SambaInfo::sambaOpen(const std::string& script, const std::string& basePath, const char* option) {
  closeProcess();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "sambaOpen: fork failed: (errno=%d)", errno);
    return nullptr;
  }
  FdHolder readEnd(ends[0]);
  FdHolder writeEnd(ends[1]);
  std::string scriptArg(script), baseArg(basePath), optionArg(option);
  char* argv[] = {&scriptArg[0], &baseArg[0], &optionArg[0], nullptr};
  int childFds[2] = {readEnd.get(), writeEnd.get()};
  const int pid = SpawnProcessTimed(1, 2, childFds, script.c_str(), argv, -1, false, true);
  const int err = errno;
  writeEnd.reset();
  if (pid <= 0) {
    VORN_LOG(logger(), Logger::DEBUG, "sambaOpen: spawnfv failed: (errno=%d)", err);
    errno = err;
    return nullptr;
  }
  m_child = pid;
  std::FILE* stream = ::fdopen(readEnd.get(), "r");
  if (stream == nullptr) {
    closeProcess();
    return nullptr;
  }
  readEnd.release();
  m_stream.reset(stream);
  return stream;
}

bool SambaInfo::readLine(std::FILE* in) {
  m_line.clear();
  bool any = false;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') return true;
    if (c != '\r') m_line.push_back(static_cast<char>(c));
  }
  return any;
}

void SambaInfo::closeProcess() {
  m_stream.reset();
  if (m_child > 0) {
    int status = 0;
    waitForChild(m_child, &status);
    m_child = 0;
  }
}

void SambaInfo::readBuildInfo(std::FILE* in) {
  std::string value;
  while (readLine(in)) {
    VORN_LOG(logger(), Logger::TRACE, "smbd -b output: %s", m_line.c_str());
    if (markerValue(m_line, "SBINDIR:", 9, &value))
      m_sbinDir = value;
    else if (markerValue(m_line, "BINDIR:", 8, &value))
      m_binDir = value;
    else if (markerValue(m_line, "LIBDIR:", 8, &value))
      m_libDir = value;
    else if (markerValue(m_line, "SHLIBEXT:", 10, &value))
      m_shlibExt = value;
    else if (markerValue(m_line, "PRIVATE_DIR:", 13, &value))
      m_secretsPath = value + "/secrets.tdb";
  }
}

void SambaInfo::readVersion(std::FILE* in) {
  while (readLine(in)) {
    VORN_LOG(logger(), Logger::TRACE, "Samba smbstatus output: %s", m_line.c_str());
    const std::string line = toUpper(m_line);
    const std::string::size_type at = line.find("VERSION");
    if (at == std::string::npos) continue;
    std::string::size_type digit = at + 7;
    while (digit < line.size() && !std::isdigit(static_cast<unsigned char>(line[digit]))) ++digit;
    if (digit < line.size()) {
      m_version = line.substr(digit);
      if (std::sscanf(m_version.c_str(), "%d.%d.%d", &m_major, &m_minor, &m_revision) < 3)
        VORN_LOG(logger(), Logger::INFO, "Unable to get Samba Version Information correctly(%d.%d.%d).", m_major,
                 m_minor, m_revision);
    }
    break;
  }
}

void SambaInfo::setNetbiosName(const std::string& value) {
  m_netbiosName = value;
  if (m_netbiosName.empty()) {
    m_netbiosName = preWin2kHostName();
    VORN_LOG(logger(), Logger::DEBUG, "NETBIOS Name is not defined in smb.conf,use hostname(%s) instead. ",
             m_netbiosName.c_str());
  }
  if (m_netbiosName.size() > MAX_NETBIOS_NAME) {
    m_netbiosName.resize(MAX_NETBIOS_NAME);
    VORN_LOG(logger(), Logger::DEBUG, "NETBIOS name is longer than %d chars.Trim down the name to '%s'",
             static_cast<int>(MAX_NETBIOS_NAME), m_netbiosName.c_str());
  }
}

void SambaInfo::readConfigInfo(std::FILE* in) {
  std::string value;
  while (readLine(in)) {
    VORN_LOG(logger(), Logger::TRACE, "testparm output: %s", m_line.c_str());
    if (markerValue(m_line, "netbios name =", 15, &value))
      setNetbiosName(value);
    else if (markerValue(m_line, "workgroup = ", 12, &value))
      m_workgroup = toUpper(value);
    else if (markerValue(m_line, "realm = ", 8, &value))
      m_realm = value;
    else if (markerValue(m_line, "private dir = ", 14, &value))
      m_secretsPath = value + "/secrets.tdb";
    else if (m_line.find("security = ADS") != std::string::npos)
      m_joined = true;
    else if (markerValue(m_line, "template homedir = ", 19, &value))
      m_homeDirTemplate = value;
    else if (markerValue(m_line, "template shell = ", 17, &value))
      m_shellTemplate = value;
  }
}

void SambaInfo::execBuildInfo() {
  std::FILE* in = sambaOpen(SCRIPT_PATH, m_basePath, "-b");
  if (in == nullptr)
    VORN_THROW(NotFoundException, -1, "Unable to get Samba Build Information. Samba not installed?: %s",
               ErrnoText(errno).c_str());
  readBuildInfo(in);
  closeProcess();
}

void SambaInfo::execVersion() {
  m_version = NO_VERSION_NOTE;
  std::FILE* in = sambaOpen(SCRIPT_PATH, m_basePath, "-v");
  if (in == nullptr) {
    VORN_LOG(logger(), Logger::INFO, "Unable to get Samba Version Information. Samba not installed?");
  } else {
    readVersion(in);
    closeProcess();
  }
  VORN_LOG(logger(), Logger::DEBUG, "execSambaVersion: Returns %s", m_version.c_str());
}

void SambaInfo::execConfigInfo() {
  std::FILE* in = sambaOpen(SCRIPT_PATH, m_basePath, "-c");
  if (in == nullptr) {
    VORN_LOG(logger(), Logger::INFO, "Unable to get Samba Configuration Information. Samba not installed?");
    return;
  }
  readConfigInfo(in);
  closeProcess();
}

}  // namespace vorn

SambaInterop::SambaInterop(const std::string& adDomain, const std::string& host, const std::string& basePath)
    : m_info(basePath) {
  init(adDomain, host, basePath);
}

void SambaInterop::init(const std::string& adDomain, const std::string& host, const std::string& basePath) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "I:SambaInterop adDomain=%s host=%s basepath=%s", adDomain.c_str(),
           host.c_str(), basePath.c_str());
  m_adDomain = adDomain;
  m_host = host;
  m_testedVersion = false;
  m_sameRealm = false;
  m_sharesMachineAccount = false;
  vorn::Properties* props = vorn::Props(false, true);
  m_syncEnabled = props->getBool(vorn::PN::SAMBA_SYNC, true);
  m_useLibTdb = props->getBool(vorn::PN::SAMBA_INTEROP_USELIBTDB, true);
  m_joinStatus = SAMBA_INTEROP_DISABLED;
  if (!m_syncEnabled) return;

  verifyVersion();
  m_joinStatus = SAMBA_NOT_DETECTED;
  if (m_testedVersion) {
    if (m_info.version().empty())
      m_joinStatus = SAMBA_NOT_DETECTED;
    else if (!m_info.isJoined())
      m_joinStatus = SAMBA_NOT_JOINED;
    else if (!m_sameRealm)
      m_joinStatus = SAMBA_OTHER_DOMAIN;
    else if (!m_sharesMachineAccount)
      m_joinStatus = SAMBA_OTHER_ACCOUNT;
    else
      m_joinStatus = SAMBA_SHARES_ACCOUNT;
  }
  if (logger() && logger()->isEnabled(vorn::Logger::DEBUG)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop:");
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Olvanti adDomain name = %s", m_adDomain.c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Olvanti host name = %s", m_host.c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Version = %s", m_info.version().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Realm = %s", m_info.realm().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Workgroup Name = %s", m_info.workgroup().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba NetBIOS Name = %s", m_info.netbiosName().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Machine Acct Database = %s", m_info.secretsPath().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Home Dir Template = %s", m_info.homeDirTemplate().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Shell Template = %s", m_info.shellTemplate().c_str());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Major Version = %d", m_info.majorVersion());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Minor Version = %d", m_info.minorVersion());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Revision = %d", m_info.revision());
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba Is Joined? = %s", trueFalse(m_info.isJoined()));
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Tested Samba Version? = %s", trueFalse(m_testedVersion));
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba and Olvanti in same Realm? = %s", trueFalse(m_sameRealm));
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Samba and Olvanti Share Machine account? = %s",
             trueFalse(m_sharesMachineAccount));
  }
  if (m_testedVersion) VORN_LOG(logger(), vorn::Logger::INFO, "Samba Join Status = %s", joinStatusText().c_str());
}

void SambaInterop::verifyVersion() {
  m_info.populate("");
  if (m_info.majorVersion() > 2) {
    m_testedVersion = true;
    m_sharesMachineAccount = vorn::toUpper(m_info.netbiosName()) == vorn::toUpper(m_host);
    m_sameRealm = vorn::toUpper(m_info.realm()) == vorn::toUpper(m_adDomain);
    VORN_LOG(logger(), vorn::Logger::INFO, "Attempting interoperability with Samba version %s.",
             m_info.version().c_str());
  } else {
    VORN_LOG(logger(), vorn::Logger::INFO, "Skipping interoperability with old Samba version %s.",
             m_info.version().c_str());
  }
}

void SambaInterop::syncPassword(const char* password) {
  if (!m_syncEnabled) {
    VORN_LOG(logger(), vorn::Logger::DEBUG,
             "The kelvard.samba.sync is set to false in morvex.conf, skipped password synchronization with samba.");
    return;
  }
  if (m_joinStatus == SAMBA_SHARES_ACCOUNT) setPassword(password);
}

void SambaInterop::setPassword(const char* password) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::setPassword: Entry");
  if (m_useLibTdb) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::setPassword: changing the password in %s through libtdb",
             m_info.secretsPath().c_str());
    vorn::LibTdbSo lib("");
    const int rc = lib.setMachineInfo(m_info.secretsPath().c_str(), m_info.workgroup().c_str(), password,
                                      vorn::LibTdbSo::SEC_CHANNEL_WORKSTATION);
    if (rc != vorn::LibTdbSo::TDB_SUCCESS)
      VORN_THROW(vorn::IOException, rc, "SambaInterop::setPassword failed: %s", ErrnoText(errno).c_str());
  } else {
    // Samba's net tool started directly with its arguments, never through a
    // shell: BINDIR is text the information script printed. Its output goes
    // to /dev/null and its error output to our standard output.
    const std::string program = m_info.binDir() + "/net";
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::setPassword: command %s changesecretpw -f -i",
             program.c_str());
    if (::access(program.c_str(), X_OK) != 0)
      VORN_THROW(vorn::IOException, -1, "SambaInterop::setPassword: open pipe failed: %s", ErrnoText(errno).c_str());
    // The password line is in the pipe before net starts: net reads it and
    // then the end of its input, and no reader can be gone while it is
    // written. Waiting in the spawn helper keeps the child away from the
    // process-wide reaping of children started without waiting.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      VORN_THROW(vorn::IOException, -1, "SambaInterop::setPassword: open pipe failed: %s", ErrnoText(errno).c_str());
    vorn::FdHolder readEnd(ends[0]);
    vorn::FdHolder writeEnd(ends[1]);
    if (::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK) != 0 || !fillPipe(writeEnd.get(), password))
      VORN_THROW(vorn::IOException, -1, "SambaInterop::setPassword: open pipe failed: %s", ErrnoText(errno).c_str());
    writeEnd.reset();
    vorn::FdHolder devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (devNull.get() < 0)
      VORN_THROW(vorn::IOException, -1, "SambaInterop::setPassword: open pipe failed: %s", ErrnoText(errno).c_str());
    std::string arg0(program), arg1("changesecretpw"), arg2("-f"), arg3("-i");
    char* argv[] = {&arg0[0], &arg1[0], &arg2[0], &arg3[0], nullptr};
    int childFds[3] = {readEnd.get(), devNull.get(), STDOUT_FILENO};
    const int status = SpawnProcessTimed(0, 3, childFds, program.c_str(), argv, -1, false, false);
    if (status == -1)
      VORN_THROW(vorn::IOException, -1, "SambaInterop::setPassword: failed: %s", ErrnoText(errno).c_str());
    if (!WIFEXITED(status))
      VORN_THROW(vorn::SystemException, 1, "SambaInterop::setPassword: command terminated unexpectedly");
    if (WEXITSTATUS(status) != 0)
      VORN_THROW(vorn::SystemException, 1, "SambaInterop::setPassword: command failed with exit code %u",
                 static_cast<unsigned>(WEXITSTATUS(status)));
  }
  VORN_LOG(logger(), vorn::Logger::INFO, "SambaInterop::setPassword: Success");
}

std::string SambaInterop::getPassword() {
  vorn::LibTdbSo lib("");
  char buffer[64] = {0};
  size_t length = 0;
  uint64_t lastChange = 0;
  int channelType = 0;
  const int rc = lib.getMachineInfo(m_info.secretsPath().c_str(), m_info.workgroup().c_str(), buffer, sizeof buffer,
                                    &length, &lastChange, &channelType);
  if (rc != vorn::LibTdbSo::TDB_SUCCESS) {
    const int err = errno;
    explicit_bzero(buffer, sizeof buffer);
    VORN_THROW(vorn::IOException, rc, "SambaInterop::getPassword  failed: %s", ErrnoText(err).c_str());
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::getPassword: read the machine password of %s",
           m_info.workgroup().c_str());
  std::string password(buffer, ::strnlen(buffer, sizeof buffer));
  explicit_bzero(buffer, sizeof buffer);
  return password;
}

int SambaInterop::findSmbD(const std::string& basePath) {
  std::string path;
  if (!basePath.empty()) {
    path = basePath + "/sbin/smbd";
  } else {
    vorn::SambaInfo info("");
    info.populate("");
    path = info.sbinDir() + "/smbd";
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::findSmbD - not found %s", path.c_str());
    return 0;
  }
  if (S_ISLNK(st.st_mode)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::findSmbD - found symbolic link %s", path.c_str());
    return 1;
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "SambaInterop::findSmbD - found %s", path.c_str());
  return 2;
}

std::string SambaInterop::joinStatusText() const {
  static const char* const texts[] = {
      "Samba interoperability is disabled in morvex.conf",
      "Samba is not detected or not installed",
      "Samba is not joined to an AD domain",
      "Samba is joined to a different AD domain",
      "Samba is joined to our AD domain using a different MACHINE account",
      "Samba is joined to our AD domain and we share its MACHINE account",
  };
  if (m_joinStatus < 0 || m_joinStatus > SAMBA_SHARES_ACCOUNT) return "<No Samba Join Status String Available>";
  return texts[m_joinStatus];
}
