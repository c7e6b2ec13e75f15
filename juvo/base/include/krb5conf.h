// The Kerberos configuration unit: the host's configuration file writer (one
// update gathers the realm, encryption types, KDCs and domain-to-realm entries
// into a Krb5ConfEditor, rewrites the file section by section into path +
// ".tmp", installs it with a rotating backup (".1"/".2") and merges the custom
// file), and the ticket encryption-type policy (the configured list with the
// FIPS and domain-level rules) that contexts and machine credentials use.
#ifndef JUVO_BASE_INCLUDE_KRB5CONF_H_
#define JUVO_BASE_INCLUDE_KRB5CONF_H_

#include <functional>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include <krb5.h>

namespace vorn {

// Forest name -> its alternate UPN suffixes, in the order found.
typedef std::map<std::string, std::list<std::string>> AltUpnMap;

}  // namespace vorn

// The record of one configuration update; never shared between threads.
struct Krb5ConfEditor {
  std::string confPath;
  std::string defaultRealm;
  std::string lastDomain;
  std::list<std::string> tgsEnctypes;
  std::list<std::string> tktEnctypes;
  std::list<std::string> permittedEnctypes;
  std::map<std::string, std::string> domainRealmMap;
  std::map<std::string, std::list<std::string>> realmKdcMap;
  std::map<std::string, std::list<std::string>> realmExtraKdcMap;

  // Maps lower(name) to upper(domain), which becomes the default realm.
  void setDomainRealm(const std::string& name, const std::string& domain);
  // Maps lower(host) to upper(domain) and optionally lists the host as a KDC
  // of the realm (once, at the front or the back). Empty names do nothing.
  void addRealmHost(const std::string& domain, const std::string& host, bool atFront, bool addToKdcList);
  void addTgsEnctype(const std::string& name);
  void addTktEnctype(const std::string& name);
  void addPermittedEnctype(const std::string& name);
  // Domain -> hosts the agent switched to: domain_realm entries and extra
  // servers of the realm, once each, in the given order.
  void addRealmExtraServers(const std::map<std::string, std::list<std::string>>& servers);
  // Rewrites the file at path; throws vorn::IOException on a file failure.
  void writeKrb5ConfFile(const std::string& path);
};

// The one entry point: rewrites the configured Kerberos configuration file
// for the joined host and domain. Updates are serialised process-wide.
void updateKrb5Conf(const std::string& hostName, const std::string& domain, const std::string& preferredKdc,
                    const std::list<std::pair<std::string, std::string>>& domainSites,
                    const vorn::AltUpnMap* altUpn,
                    const std::map<std::string, std::list<std::string>>* switchedServers);

// Copies the current file to the older backup (".1"/".2", ".1" on a tie)
// without moving it, then renames tmpPath over confPath. Throws
// vorn::IOException "cannot rename old Krb5 configuration file" or
// "cannot rename Krb5 configuration file".
void replaceKrb5ConfWithBackup(const std::string& confPath, const std::string& tmpPath);

// Whether the configured file exists.
bool krb5ConfExists();

// The platform default of "kelvard.krb5.autoedit".
bool defaultKrb5AutoEdit();

// ---- line functions of the section writers
bool isCommentOrBlank(const std::string& line);
// Splits "keyword [blanks/=] value": keyword lower-cased, prefix the text up
// to the value, value untrimmed. False for a blank line or no value.
bool getKeywordValue(const std::string& line, std::string& keyword, std::string& value, std::string& prefix);
std::string mergeValueList(const std::string& value, const std::list<std::string>& names);
std::string joinWithSpaces(const std::list<std::string>& names);
bool isEmptyString(const std::string& text);

// ---- section writers (record, old file after the header, output, the
// driver's line, end flag); on return without end the line holds the next header.
void updateLibDefaultsSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                              bool& atEnd);
void updateDomainRealmSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                              bool& atEnd);
void updateRealmSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                        bool& atEnd);
void updatePluginSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                         bool& atEnd);
void writeServerLines(Krb5ConfEditor& editor, std::ostream& out, const std::string& host);
bool parseRealmRelation(Krb5ConfEditor& editor, const std::string& line, std::string& keyword, std::string& host,
                        std::string& port);
// Whether a configured KCM socket path may be used (root-owned, real,
// non-group/other-writable parent; the path no directory).
bool isKcmSocketPathValid(const std::string& path);

// ---- domain-to-realm sources
void updateDomainRealmFromReg(Krb5ConfEditor& editor);
void updateDomainRealmFromAltupn(Krb5ConfEditor& editor, const vorn::AltUpnMap* altUpn);
void updateDomainRealmEntries(Krb5ConfEditor& editor, const vorn::AltUpnMap* altUpn);
std::string fileSecurityErrorText(const std::string& path, int status);

// ---- custom merge
void updateKrb5ConfCustom(Krb5ConfEditor& editor, const std::string& confPath, const std::string& customValue);
// The merge with the custom lines given (customValue only names them in the
// warning for an empty list).
void updateKrb5ConfCustomLines(Krb5ConfEditor& editor, const std::string& confPath,
                               const std::list<std::string>& custom, const std::string& customValue);
void updateLibDefaultsOrDomainRealmSectionCustom(Krb5ConfEditor& editor, const std::list<std::string>& custom,
                                                 std::istream& in, std::ostream& out, std::string& line,
                                                 const std::string& header, bool& atEnd);
void updateRealmsSectionCustom(Krb5ConfEditor& editor, const std::list<std::string>& custom, std::istream& in,
                               std::ostream& out, std::string& line, const std::string& header, bool& atEnd);
void replaceSectionFromCustom(Krb5ConfEditor& editor, const std::list<std::string>& custom, std::istream& in,
                              std::ostream& out, std::string& line, const std::string& header, bool& atEnd);

// ---- seams
// The KDC host names of a domain (flags as the DC locator takes them); the
// default (null) asks the DC locator (NetworkState::getDCsForDomain for
// the KDC service). Tests install their own.
typedef std::function<std::list<std::string>(const std::string& domain, unsigned flags)> Krb5ConfKdcLookup;
void setKrb5ConfKdcLookup(Krb5ConfKdcLookup lookup);
// Test hook called with a step name ("tmp-written", "backup-made",
// "installed") during the install; null by default.
void setKrb5ConfStepHook(std::function<void(const char* step)> hook);

// ---- ticket encryption-type policy ----
// The encryption types of an unset "kelvard.krb5.tkt.encryption.types" or
// "kelvard.krb5.permitted.encryption.types", strongest first:
// "aes256-cts aes128-cts arcfour-hmac-md5 des-cbc-md5 des-cbc-crc".
extern const char* const KRB5_DEFAULT_ENCLIST;

// The configured ticket encryption types ("kelvard.krb5.tkt.encryption.types")
// as numbers into types (capacity at least 1, always 0-terminated, at most
// capacity - 1 stored); names the library does not know are logged and
// skipped; with fipsFilter, types FIPS mode forbids are skipped. Returns the
// count stored.
int readKrb5EncListFromConf(krb5_enctype* types, int capacity, bool fipsFilter);

// The configured list for domain, FIPS-filtered, without the AES-SHA1 types
// when domain or the joined domain is below Windows Server 2008 (asked of the
// agent; without one every domain counts as 2008 or later). Returns the
// count (at least 1); throws vorn::FipsNonCompliantException (rc 2) in FIPS
// mode or vorn::ConfFileException (rc 0) when nothing is left.
int getKrb5EncList(krb5_enctype* types, int capacity, const std::string& domain);

// The configured list allows no type but 17 and 18.
bool machineSupportAESOnly();

// Whether the reported OS version carries the Windows 7 prefix
// ("kelvard.os.version.use.win7prefix": 2 always, 1 in FIPS mode, else never).
bool useWin7OsVersionPrefix();

#endif  // JUVO_BASE_INCLUDE_KRB5CONF_H_
