// The settings store: small facts learnt at run time (joined domain, host,
// site, zone, DC lists, ...) kept one value per file "voru." + name in the
// data directory, read through a process-wide cache, written atomically, and
// overridable from the configuration by "voru." + name. Also whole-directory
// snapshots and copies of the setting files.
#ifndef JUVO_UTIL_INCLUDE_SETTING_H_
#define JUVO_UTIL_INCLUDE_SETTING_H_

#include <ctime>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

// Setting names.
extern const char* const SETTING_MACHINE_SITE;               // "site"
extern const char* const SETTING_SUBNET_SITE;                // "subnetsite"
extern const char* const SETTING_NEXT_CLOSEST_SITE;          // "nextclosestsite"
extern const char* const SETTING_DOMAIN_NAME;                // "domain"
extern const char* const SETTING_HOST_NAME;                  // "host"
extern const char* const SETTING_PREW2K_HOST_NAME;           // "prew2k.host"
extern const char* const SETTING_PASSWORD_CHANGE_TIMESTAMP;  // "password.change.timestamp"
extern const char* const SETTING_ZONE_GUID;                  // "zone"
extern const char* const SETTING_ZONE_REALNAME;              // "zonename"
extern const char* const SETTING_DOMAIN_CONTROLLER;          // "domaincontroller"
extern const char* const SETTING_SCHEMA;                     // "schema"
extern const char* const SETTING_NIS_DOMAIN;                 // "sfudomain"
extern const char* const SETTING_PREFERRED_ENCTYPE;          // "preferred.enctype"
extern const char* const SETTING_DES_SALT;                   // "des.salt"
extern const char* const SETTING_GLOBAL_CATALOG;             // "globalcatalog"
extern const char* const SETTING_FOREST_NAME;                // "forest"
extern const char* const SETTING_HOSTSID;                    // "hostsid"
extern const char* const SETTING_CACHE_EXPIRED;              // "cache.expired"
extern const char* const SETTING_LOCAL_ACCT_EXPIRED;         // "local.account.expired"
extern const char* const SETTING_TRUSTS;                     // "trusts"
extern const char* const SETTING_CLOUD_CONNECTORS;           // "cloud.connectors"
extern const char* const SETTING_ALTUPN;                     // "altupn"
extern const char* const SETTING_ZONE_HIERARCHY;             // "zonehier"

namespace vorn {

// Who may read a setting file.
enum SettingAccess {
  SETTING_PRIVATE = 0,  // file mode 0600
  SETTING_PUBLIC = 1    // file mode 0644
};

// One cached value and the access it was saved with.
struct Setting {
  std::string value;
  SettingAccess access;
};

}  // namespace vorn

extern const vorn::SettingAccess SETTING_DEFAULT;  // SETTING_PRIVATE

namespace vorn {

// The current value of a setting: the configuration override "voru." + name
// when set (unless fileOnly), else the cached value, else the file (which is
// then cached). useRootDir reads "dc." names from the root data directory.
// Throws (vorn::IOException "Cannot open file ..." for a missing file, or
// "No property found for <name> and file I/O disabled in properties file").
// A file read from "/tmp/" is taken only when it passes the trust checks of
// the trusted opening with the caller as an accepted owner besides the
// system accounts; otherwise vorn::FileSecurityException is thrown.
std::string loadSetting(const std::string& name, bool fileOnly = false, bool useRootDir = false);
// loadSetting(name, false, useRootDir); any VORNException gives def.
std::string loadSettingWithDefault(const std::string& name, const std::string& def,
                                   bool useRootDir = false);
// loadSetting(name, true, false).
std::string loadSettingFromFile(const std::string& name);

// Stores a value in the cache and its file (an empty value removes the file).
// Non-root processes write only "dc." names, into "/tmp/". queueOnFailure
// keeps a failed write in the root data directory for a later retry instead
// of throwing; force writes even when the file already holds the value.
void saveSetting(const std::string& name, const std::string& value,
                 SettingAccess access = SETTING_PRIVATE, bool queueOnFailure = false,
                 bool force = false);

// Reads one setting file (empty directory: the data directory), trimmed.
std::string readSettingFile(const std::string& name, const std::string& directory = "");

// Throws vorn::IOException "<op> voru.<name>: size(<n>) exceeds maximum (1024)"
// for a value over the limit of its name.
void checkSettingSize(const std::string& operation, const std::string& name, size_t size);

// Retries the failed writes; returns how many are still pending.
int flushPendingSettings();

// The host is joined: no join in progress and "domain" and "host" set.
bool isJoined();
// Throws vorn::IOException (code 1) when the zone settings are incomplete.
void checkZoneKeySets();

// A copy of the data directory (ends in "/").
std::string getDataDir();
void clearSettingsCache();
// Whether data directory + "voru." + name exists.
bool settingFileExists(const std::string& name);
// Modification time of data directory + "voru." + name; 0 when unreadable.
time_t getSettingFileTime(const std::string& name);
// Removes the data directory with everything below it.
void removeDataDir();
// Removes the leftover temporary files (".VORU.TEMP" in the name, any case)
// of directory (which ends in "/") that are old enough to be abandoned;
// files another process may still be writing stay.
void removeStaleTempFiles(const std::string& directory);

}  // namespace vorn

// Writes one setting file atomically (temporary file and rename) in directory
// (empty: the data directory); an empty value removes the file.
void writeSettingFile(const std::string& name, const std::string& value,
                      vorn::SettingAccess access, const std::string& directory);
// Changes the data directory; vorn::AlreadyException once a value is cached.
void chgDataDir(const std::string& directory);
// Creates the data directory (mode 0755), re-creating it empty when it lies
// below the "precreate" area of the private temporary directory.
void createDataDir();

namespace vorn {

// One setting file's bytes and its stat mode.
struct VOruData {
  std::string content;
  int mode;
};
typedef boost::shared_ptr<VOruData> VOruDataPtr;

// Setting files of a directory as a set: captured into memory with their
// modes, put back, copied between directories or removed. Works on the files
// only. An empty directory argument means the default directory. Not for use
// by two threads at once.
class VOruSnapshot {
 public:
  // An empty defaultDirectory means the data directory at construction.
  explicit VOruSnapshot(const std::string& defaultDirectory = "");

  // The name begins "voru." / "voru.dc." (any case).
  static bool isSettingFile(const std::string& fileName);
  static bool isDCSettingFile(const std::string& fileName);

  // Reads every setting file of the directory into files (merging).
  void capture(const std::string& directory = "");
  // Makes the directory's setting files equal to files, then empties files.
  void restore(const std::string& directory = "");
  // Removes every setting file of the directory and empties the settings cache.
  void removeSettingFiles(const std::string& directory = "");
  void copySettingFiles(const std::string& target, const std::string& source);
  void copyDCSettingFiles(const std::string& target, const std::string& source);
  // Copies "voru." + name when the source has it.
  void copySettingFile(const std::string& target, const std::string& source,
                       const std::string& name);

  const std::map<std::string, VOruDataPtr>& getFiles() const { return files; }
  const std::string& getDefaultDirectory() const { return defaultDirectory; }

 private:
  std::string dirOrDefault(const std::string& directory) const;
  // Copies every file of source whose name passes test into target.
  void copyMatching(const std::string& target, const std::string& source,
                    bool (*test)(const std::string&));

  std::map<std::string, VOruDataPtr> files;  // file name -> content and mode
  std::string defaultDirectory;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_SETTING_H_
