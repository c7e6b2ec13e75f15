// Interoperation with a Samba installation on the same host: its build and
// configuration facts from the product's information script (vorn::SambaInfo),
// and the new machine password handed to Samba's secrets database when Samba
// shares the machine account (SambaInterop).
#ifndef JUVO_UTIL_INCLUDE_SAMBA_INTEROP_H_
#define JUVO_UTIL_INCLUDE_SAMBA_INTEROP_H_

#include <cstdio>
#include <string>
#include <sys/types.h>

#include "juvo/util/include/fdholder.h"

namespace vorn {

// The facts of the Samba installation under a base path, learnt from the
// three runs of the information script ("-b", "-v", "-c").
class SambaInfo {
 public:
  // The information script of the product family.
  static const char* const SCRIPT_PATH;  // "/usr/share/morvex/bin/samba_info.sh"
  // The version text until a version is read.
  static const char* const NO_VERSION_NOTE;

  explicit SambaInfo(const std::string& basePath);
  ~SambaInfo();
  SambaInfo(const SambaInfo&) = delete;
  SambaInfo& operator=(const SambaInfo&) = delete;

  // Runs the three scans (basePath, when not empty, replaces the base path;
  // an empty base path is read from "samba.base.path"). False when the
  // script cannot be started for the build information.
  bool populate(const std::string& basePath);

  // The script's output as a stream read by this object, or null when it
  // did not start; the child is remembered until closeProcess.
  std::FILE* sambaOpen(const std::string& script, const std::string& basePath, const char* option);
  // Closes the stream and waits for the child.
  void closeProcess();

  // The three runs. execBuildInfo throws vorn::NotFoundException when the
  // script cannot be started.
  void execBuildInfo();
  void execVersion();
  void execConfigInfo();

  // The scans of the three runs over an open stream (the runs hand them the
  // script's output).
  void readBuildInfo(std::FILE* in);
  void readVersion(std::FILE* in);
  void readConfigInfo(std::FILE* in);

  // One line of in into the current line (carriage returns dropped, the line
  // feed not kept); false at the end of the stream with nothing read.
  bool readLine(std::FILE* in);

  const std::string& version() const { return m_version; }
  int majorVersion() const { return m_major; }
  int minorVersion() const { return m_minor; }
  int revision() const { return m_revision; }
  const std::string& basePath() const { return m_basePath; }
  const std::string& binDir() const { return m_binDir; }
  const std::string& sbinDir() const { return m_sbinDir; }
  const std::string& libDir() const { return m_libDir; }
  const std::string& shlibExt() const { return m_shlibExt; }
  const std::string& secretsPath() const { return m_secretsPath; }
  const std::string& homeDirTemplate() const { return m_homeDirTemplate; }
  const std::string& shellTemplate() const { return m_shellTemplate; }
  const std::string& realm() const { return m_realm; }
  const std::string& workgroup() const { return m_workgroup; }
  const std::string& netbiosName() const { return m_netbiosName; }
  bool isJoined() const { return m_joined; }
  const std::string& currentLine() const { return m_line; }

 private:
  void setNetbiosName(const std::string& value);

  std::string m_version;
  int m_major = 0;
  int m_minor = 0;
  int m_revision = 0;
  std::string m_basePath;
  std::string m_binDir;
  std::string m_sbinDir;
  std::string m_libDir;
  std::string m_shlibExt;
  std::string m_secretsPath;
  std::string m_homeDirTemplate;
  std::string m_shellTemplate;
  std::string m_realm;
  std::string m_workgroup;    // upper-cased
  std::string m_netbiosName;  // at most 15 characters
  bool m_joined = false;
  FileHolder m_stream;  // only while a run is in progress
  pid_t m_child = 0;    // 0 when idle
  std::string m_line;
};

}  // namespace vorn

// Whether Samba on this host shares the machine account of the AD domain,
// and the machine password handed to its secrets database when it does.
// Made for one synchronisation: detection runs in the constructor.
class SambaInterop {
 public:
  // Join status: the outcome of detection.
  enum JoinStatus {
    SAMBA_INTEROP_DISABLED = 0,  // "kelvard.samba.sync" is false
    SAMBA_NOT_DETECTED = 1,      // no Samba of version 3 or later, or no version text
    SAMBA_NOT_JOINED = 2,        // no "security = ADS"
    SAMBA_OTHER_DOMAIN = 3,      // another realm
    SAMBA_OTHER_ACCOUNT = 4,     // our realm, another NetBIOS name
    SAMBA_SHARES_ACCOUNT = 5,    // our realm and our machine account: passwords are synchronised
  };

  SambaInterop(const std::string& adDomain, const std::string& host, const std::string& basePath);
  SambaInterop(const SambaInterop&) = delete;
  SambaInterop& operator=(const SambaInterop&) = delete;

  void init(const std::string& adDomain, const std::string& host, const std::string& basePath);
  void verifyVersion();
  // Hands password to Samba when it shares the machine account; throws what
  // setPassword throws.
  void syncPassword(const char* password);
  // Writes password into Samba's secrets database (through libtdb, or
  // Samba's net tool); throws vorn::IOException or vorn::SystemException.
  void setPassword(const char* password);
  // The machine password in Samba's secrets database; throws
  // vorn::IOException when it cannot be read.
  std::string getPassword();
  // 0 when Samba's daemon is not found, 1 for a symbolic link, 2 otherwise.
  int findSmbD(const std::string& basePath);

  std::string joinStatusText() const;
  int joinStatus() const { return m_joinStatus; }
  const vorn::SambaInfo& sambaInfo() const { return m_info; }

 private:
  std::string m_adDomain;
  std::string m_host;
  bool m_testedVersion = false;
  bool m_sameRealm = false;
  bool m_sharesMachineAccount = false;
  bool m_syncEnabled = true;
  bool m_useLibTdb = true;
  int m_joinStatus = SAMBA_INTEROP_DISABLED;
  vorn::SambaInfo m_info;
};

#endif  // JUVO_UTIL_INCLUDE_SAMBA_INTEROP_H_
