/*
 * Builds two fixed tables, one for AIX and one for HP-UX user attributes, that map an attribute
 * key to its VORN name, value kind, two flags and default. Each table is a singleton, filled by
 * its constructor the first time Instance() is called and handed out as const. The constructors
 * pass groups of entries with equal settings to addAll, which stores them one at a time through
 * addExtendedAttribute. Readers then use lookupExtendedAttribute, which throws for an unknown key
 * and leaves the table as it was.
 */
#include "juvo/base/include/extendedattributes.h"

#include <initializer_list>
#include <utility>

#include "juvo/util/include/error_util.h"

namespace vorn {

// Stored as the default of an attribute that has none. Entries copy it into a string, so a reader
// must compare the text, not the pointer.
const char* const NO_DEFAULT_VALUE = "zav_no_default";

namespace {

// Pairs of key and VORN name. Both are spelled out because one can't be derived from the other:
// "aix.ttys" goes with "_Tty" and "aix.su" with "_Suchk".
typedef std::initializer_list<std::pair<const char*, const char*>> Names;

// Entries that share their kind, flags and default.
void addAll(ExtendedAttributeTable& table, int kind, bool multiValued, bool localOnly, const char* defaultValue,
            Names names) {
  // The list's array lives only until the call ends, which is enough because the table takes its
  // own string copies. The default must not be null, since a std::string is built from it for each
  // entry.
  for (const auto& n : names) table.addExtendedAttribute(n.first, n.second, kind, multiValued, localOnly, defaultValue);
}

const int N = ExtendedAttribute::Number;
const int B = ExtendedAttribute::Boolean;
const int T = ExtendedAttribute::Text;

}  // namespace

// Adds a blank entry when the key is absent, so it serves filling the table. For a plain query use
// lookupExtendedAttribute.
ExtendedAttribute& ExtendedAttributeTable::getExtendedAttribute(const std::string& key) { return m_attributes[key]; }

// Every field is overwritten, so a key added twice keeps the settings of the later call. The two
// flags are adjacent bools: swapping them still compiles but changes the entry.
void ExtendedAttributeTable::addExtendedAttribute(const std::string& key, const std::string& vornName, int kind,
                                                  bool multiValued, bool localOnly, const std::string& defaultValue) {
  ExtendedAttribute& entry = getExtendedAttribute(key);
  entry.name = key;
  entry.vornName = vornName;
  entry.kind = kind;
  entry.multiValued = multiValued;
  entry.localOnly = localOnly;
  // Defaults are held as text whatever the kind, so a Number entry holds "-1" and a Boolean one
  // "false".
  entry.defaultValue = defaultValue;
}

// The result refers to the entry inside the table, not to a copy, and is valid no longer than the
// table itself.
const ExtendedAttribute& ExtendedAttributeTable::lookupExtendedAttribute(const std::string& key) const {
  // Uses find because operator[] would insert a missing key and can't be called on a const table.
  Map::const_iterator it = m_attributes.find(key);
  if (it == m_attributes.end()) VORN_THROW(NotFoundException, 0, "No such attribute '%s'", key.c_str());
  return it->second;
}

// The language runs the initialisation of a local static once, even when threads race to the first
// call. The table is const from then on, so lookups need no lock.
const AixUserExtendedAttributes& AixUserExtendedAttributes::Instance() {
  static const AixUserExtendedAttributes table;
  return table;
}

AixUserExtendedAttributes::AixUserExtendedAttributes() {
  const char* const none = NO_DEFAULT_VALUE;
  // The flags read multiValued, then localOnly: these entries are single-valued and local only. No
  // local-only entry in this table has a default.
  addAll(*this, N, false, true, none, {{"aix.lastupdate", "_Lastup"}, {"aix.maxage", "_Maxage"}, {"aix.minage", "_Minage"}});
  addAll(*this, B, false, true, none, {{"aix.account_locked", "_Account_locked"}});
  addAll(*this, T, true, true, none, {{"aix.auth1", "_Auth1"}, {"aix.auth2", "_Auth2"}, {"aix.usrenv", "_Usrenv"}});
  addAll(*this, T, false, true, none,
         {{"aix.SYSTEM", "_System"}, {"aix.expires", "_Expires"}, {"aix.registry", "_Registry"}});
  // For example, "aix.cpu" is stored with the VORN name "_UserCpu", kind Number, both flags false
  // and default "-1".
  addAll(*this, N, false, false, "-1",
         {{"aix.core_hard", "_Core_hard"},
          {"aix.cpu", "_UserCpu"},
          {"aix.data_hard", "_Data_hard"},
          {"aix.maxexpired", "_MaxEXpired"},
          {"aix.nofiles_hard", "_Nofiles_hard"},
          {"aix.nproc_hard", "_Nproc_hard"},
          {"aix.rss_hard", "_Rss_hard"},
          {"aix.stack_hard", "_Stack_hard"},
          {"aix.threads_hard", "_Threads_hard"}});
  addAll(*this, N, false, false, "0",
         {{"aix.histexpire", "_HistExpire"},
          {"aix.histsize", "_HistSize"},
          {"aix.loginretries", "_LoginRetries"},
          {"aix.minalpha", "_MinAlpha"},
          {"aix.mindiff", "_MinDiff"},
          {"aix.mindigit", "_MinDigit"},
          {"aix.minlen", "_MinLen"},
          {"aix.minloweralpha", "_MinLowerAlpha"},
          {"aix.minother", "_MinOther"},
          {"aix.minspecialchar", "_MinSpecialChar"},
          {"aix.minupperalpha", "_MinUpperrAlpha"},
          {"aix.pwdwarntime", "_PwdWarnTime"}});
  addAll(*this, N, false, false, "2000", {{"aix.nofiles", "_Nofiles"}});
  addAll(*this, N, false, false, "2097151", {{"aix.core", "_Core"}, {"aix.fsize", "_Fsize"}});
  addAll(*this, N, false, false, "22", {{"aix.umask", "_Umask"}});
  // Entries share a call only because their settings are equal. To change the default of
  // "aix.nproc" alone, move it to a call of its own, or "aix.data" and "aix.threads" change with
  // it.
  addAll(*this, N, false, false, "262144", {{"aix.data", "_Data"}, {"aix.nproc", "_Nproc"}, {"aix.threads", "_Threads"}});
  addAll(*this, N, false, false, "65536", {{"aix.rss", "_Rss"}, {"aix.stack", "_Stack"}});
  addAll(*this, N, false, false, "8", {{"aix.maxrepeats", "_MaxRepeats"}});
  // "aix.cpu_hard" and "aix.fsize_hard" belong here because they have no default, unlike the other
  // hard limits above, which default to "-1".
  addAll(*this, N, false, false, none,
         {{"aix.cpu_hard", "_UserCpu_hard"},
          {"aix.fsize_hard", "_Fsize_hard"},
          {"aix.limits", "_Limits"},
          {"aix.maxulogs", "_Maxulogs"},
          {"aix.time_last_login", "_Lasttime"},
          {"aix.time_last_unsuccessful_login", "_Ulasttime"},
          {"aix.uactivity", "_Uactivity"},
          {"aix.unsuccessful_login_count", "_Ulogcnt"},
          {"aix.utocount", "_Utocount"}});
  addAll(*this, B, false, false, "false", {{"aix.admin", "_Admin"}, {"aix.daemon", "_Daemon"}});
  addAll(*this, B, false, false, "true", {{"aix.login", "_Loginchk"}, {"aix.rlogin", "_Rloginchk"}, {"aix.su", "_Suchk"}});
  addAll(*this, B, false, false, none,
         {{"aix.dce_export", "_Dce_export"},
          {"aix.efs_allowksmodechangebyuser", "_Efs_admin_change_by_user"},
          {"aix.telnet", "_Telnetchk"}});
  addAll(*this, T, true, false, "",
         {{"aix.admgroups", "_Admgroups"},
          {"aix.default_roles", "_Default_roles"},
          {"aix.dictionlist", "_Dictionlist"},
          {"aix.logintimes", "_LoginTimes"},
          {"aix.pwdchecks", "_PwdChecks"},
          {"aix.roles", "_Roles"},
          {"aix.sysenv", "_Sysenv"}});
  addAll(*this, T, true, false, "ALL", {{"aix.sugroups", "_Sugroups"}, {"aix.ttys", "_Tty"}});
  addAll(*this, T, true, false, none,
         {{"aix.auditclasses", "_Auditclasses"},
          {"aix.capabilities", "_Capabilities"},
          {"aix.flags", "_Aix_flags"},
          {"aix.hostsallowedlogin", "_Hostsallowedlogin"},
          {"aix.hostsdeniedlogin", "_Hostsdeniedlogin"},
          {"aix.projects", "_Projects"}});
  addAll(*this, T, false, false, "nosak", {{"aix.tpath", "_Tpath"}});
  addAll(*this, T, false, false, none,
         {{"aix.core_compress", "_Core_compress"},
          {"aix.core_name", "_Core_name"},
          {"aix.core_naming", "_Core_namng"},
          {"aix.core_path", "_Core_path"},
          {"aix.core_pathname", "_Core_pathname"},
          {"aix.efs_adminks_access", "_Efs_admin_access"},
          {"aix.efs_file_algo", "_Efs_file_algo"},
          {"aix.efs_initialks_mode", "_Efs_ks_mode"},
          {"aix.efs_keystore_access", "_Efs_ks_access"},
          {"aix.efs_keystore_algo", "_Efs_ks_algo"},
          {"aix.host_last_login", "_Lasthost"},
          {"aix.host_last_unsuccessful_login", "_Ulasthost"},
          {"aix.rcmds", "_Rcmds"},
          {"aix.tty_last_login", "_Lasttty"}});
}

const HpuxUserExtendedAttributes& HpuxUserExtendedAttributes::Instance() {
  static const HpuxUserExtendedAttributes table;
  return table;
}

// No entry here has a default and all are single-valued, so the calls differ only in kind and in
// localOnly.
HpuxUserExtendedAttributes::HpuxUserExtendedAttributes() {
  const char* const none = NO_DEFAULT_VALUE;
  addAll(*this, N, false, true, none,
         {{"hpu.u_exp", "_Hpux_u_exp"},
          {"hpux.u_acct_expire", "_Hpux_u_acct_expire"},
          {"hpux.u_auditflag", "_auditFlag"},
          {"hpux.u_auditid", "_auditId"},
          {"hpux.u_minchg", "_Hpux_u_minchg"},
          {"hpux.u_numunsuclog", "_Hpux_u_numunsuclog"},
          {"hpux.u_pw_expire_warning", "_Hpux_u_pw_expire_warning"},
          {"hpux.u_succhg", "_Hpux_u_succhg"},
          {"hpux.u_suclog", "_Hpux_u_suclog"},
          {"hpux.u_unsuclog", "_Hpux_u_unsuclog"}});
  addAll(*this, N, false, false, none,
         {{"hpux.u_life", "_Hpux_u_life"},
          {"hpux.u_llogin", "_Hpux_u_llogin"},
          {"hpux.u_maxlen", "_Hpux_u_maxlen"},
          {"hpux.u_maxtries", "_Hpux_u_maxtries"},
          {"hpux.u_pwchanger", "_Hpux_u_pwchanger"},
          {"hpux.u_unsucchg", "_Hpux_u_unsucchg"}});
  addAll(*this, B, false, true, none, {{"hpux.u_lock", "_Hpux_u_lock"}, {"hpux.u_nullpw", "_Hpux_u_nullpw"}});
  addAll(*this, B, false, false, none,
         {{"hpux.u_bootauth", "_Hpux_u_bootauth"},
          {"hpux.u_genchars", "_Hpux_u_genchars"},
          {"hpux.u_genletters", "_Hpux_u_genletters"},
          {"hpux.u_genpwd", "_Hpux_u_genpwd"},
          {"hpux.u_pickpw", "_Hpux_u_pickpw"},
          {"hpux.u_restrict", "_Hpux_u_restrict"}});
  addAll(*this, T, false, true, none, {{"hpux.u_suctty", "_Hpux_u_suctty"}, {"hpux.u_unsuctty", "_Hpux_u_unsuctty"}});
  addAll(*this, T, false, false, none, {{"hpux.u_tod", "_Hpux_u_tod"}});
}

}  // namespace vorn
