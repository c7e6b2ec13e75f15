// The built-in edits and restores of the host's PAM, AppArmor, NSS switch and
// nscd files, and the apply and restore that drive them or the outside
// scripts. Until they are built every step reports that nothing was done.
#include "juvo/util/include/configfiles.h"

void applyConfig() {}
void applyConfig2() {}
int restoreConfig() { return 0; }
int restoreConfig2() { return 0; }
void pacUpdateHook() {}

void applyPAMConfig() {}
void configureCommonPAMFiles() {}
int ProcessPAM_D_File(const std::string& /*path*/, int /*type*/) { return 0; }
int ProcessPAMFile(const std::string& /*path*/, int /*type*/) { return 0; }
int ProcessPAMLine(std::string& /*line*/, const char* /*service*/, const std::string& /*insertion*/) { return 0; }
int restorePAMFile(const std::string& /*path*/) { return 0; }
bool isCommentLine(const std::string& /*line*/) { return false; }
bool containsWord(const std::string& /*line*/, const std::string& /*word*/, int /*flags*/, int /*position*/) {
  return false;
}
bool usesPamModule(const std::string& /*line*/, const std::string& /*module*/) { return false; }
bool fileHasWord(const std::string& /*path*/, const std::string& /*word*/) { return false; }

bool GetAppArmorInfo(std::string& /*directory*/, std::string& /*initScript*/, std::string& /*systemctl*/) {
  return false;
}
int DoAppArmorProfilesConfig(bool /*revert*/) { return 0; }
void DoAppArmorProfilesConfig2() {}
int ProcessAppArmorProfiles(vorn::FileModifier& /*modifier*/) { return EDIT_FAILED; }
int restoreAppArmorProfFiles(const std::string& /*path*/) { return 0; }

int DoNSSConfig(vorn::FileModifier& /*modifier*/) { return EDIT_FAILED; }
int ProcessNSSLine(std::string& /*line*/, const char* /*database*/, int /*mode*/) { return 0; }
void GetNSSReaction(const std::string& /*database*/, std::string& /*reaction*/) {}
bool RestoreNSSLine(std::string& /*line*/) { return false; }
int restoreNSSFile(const std::string& /*path*/) { return 0; }
bool IsPQConfiguredInConfigLine(const std::string& /*line*/) { return false; }
bool IsPQConfigured(bool /*force*/) { return false; }

int DoNSCDConfig(vorn::FileModifier& /*modifier*/) { return EDIT_FAILED; }
int ProcessNSCDLine(std::string& /*line*/, const char* /*service*/) { return 0; }
