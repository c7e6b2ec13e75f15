// The Kerberos configuration file writer: the update record, the driver that
// copies the file and hands each known section to its writer, the section
// writers, the domain-to-realm sources, the install with a rotating backup
// and the merge of the administrator's custom file.
#include "juvo/base/include/krb5conf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "juvo/base/include/findsrv.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/osutil.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/fdholder.h"
#include "juvo/util/include/file_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/plain_mutex.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/secure_ifstream.h"
#include "juvo/util/include/strutil.h"

using vorn::Logger;

namespace {

// The logger is looked up once, on first use, and held in a function-local static, so nothing here
// depends on the order in which static objects of different files are built. diagLogger follows
// the same pattern.
const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5conf");
  return l;
}

const vorn::LoggerPtr& diagLogger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.kerberos.krb5conf", true);
  return l;
}

const char* const BLANKS = " \t";
const char* const TRIM_SET = " \t\n\r\v\f";

// The update lock serialises whole updates of the file; it guards the file
// on disk, not a member here. The two hooks are installed by tests before
// any update runs and are read without the lock.
struct State {
  // Held by updateKrb5Conf for its whole run, custom merge included, because both passes write the
  // same ".tmp" path and rotate the same two backup names. The writer and merge functions below
  // don't take it themselves, so code that calls them directly must do its own serialising.
  vorn::PlainMutex updateMutex;
  Krb5ConfKdcLookup kdcLookup;
  std::function<void(const char*)> stepHook;
};

State& state() {
  static State s;
  return s;
}

// Reports a named point of the install to the hook; without a hook it does nothing. A full write
// passes "tmp-written", "backup-made" and "installed" in that order, while the custom merge
// reports just the last two.
void step(const char* name) {
  if (state().stepHook) state().stepHook(name);
}

std::string trimSet(const std::string& s) {
  std::string::size_type b = s.find_first_not_of(TRIM_SET);
  if (b == std::string::npos) return "";
  std::string::size_type e = s.find_last_not_of(TRIM_SET);
  return s.substr(b, e - b + 1);
}

// A name written into the file as a key or value must not add lines,
// sections or subsections.
bool unsafeText(const std::string& text, bool key) {
  // The loop variable is unsigned char on purpose: with a signed char, the bytes of UTF-8 text
  // from 0x80 up would be negative, compare below 0x20 and be refused. Newline, carriage return
  // and tab all fall under 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '[' || c == ']' || c == '{' || c == '}') return true;
    // An "=" in a key would move the point where the line splits into name and value, so it is
    // refused there and allowed in a value.
    if (key && c == '=') return true;
  }
  return false;
}

// Gate for names that go into the editor's maps. A refused pair is logged in escaped form, since
// it may hold control characters, and the caller then leaves its maps unchanged for that pair.
bool acceptName(const std::string& name, const std::string& realm) {
  if (unsafeText(name, true) || unsafeText(realm, false)) {
    VORN_LOG(logger(), Logger::WARN, "Skipping unsafe Kerberos configuration entry %s for realm %s",
             vorn::escapePrintable(name).c_str(), vorn::escapePrintable(realm).c_str());
    return false;
  }
  return true;
}

bool readLine(std::istream& in, std::string& line) { return static_cast<bool>(std::getline(in, line)); }

bool startsWithNoCase(const std::string& line, const char* header) {
  size_t n = std::strlen(header);
  return line.size() >= n && ::strncasecmp(line.c_str(), header, n) == 0;
}

bool firstColumnBracket(const std::string& line) { return !line.empty() && line[0] == '['; }

bool firstNonBlankBracket(const std::string& line) {
  std::string::size_type s = line.find_first_not_of(BLANKS);
  return s != std::string::npos && line[s] == '[';
}

// The text from the first non-blank up to a blank, tab or "="; empty when
// there is no such end or the name would be empty.
std::string lineName(const std::string& line, bool* hasEnd = nullptr) {
  std::string::size_type s = line.find_first_not_of(BLANKS);
  if (s == std::string::npos) {
    if (hasEnd) *hasEnd = false;
    return "";
  }
  // The find starts at the first non-blank, so leading indentation is not taken for the end. "
  // EX.COM = {" gives "EX.COM", while a bare "}" has no end character and gives an empty name,
  // which the section writers take as "no sub-section opens here".
  std::string::size_type e = line.find_first_of(" \t=", s);
  if (hasEnd) *hasEnd = e != std::string::npos;
  if (e == std::string::npos || e <= s) return "";
  return line.substr(s, e - s);
}

bool boolSetting(const std::string& key, bool def) { return vorn::Props()->getBool(key, def); }

std::string setting(const std::string& key) { return vorn::Props()->getProperty(key, ""); }

// Copies the list into a plain std::list, and turns a null result into an empty list so that
// callers can loop over it without a check.
std::list<std::string> valueList(const std::string& key, const std::string& def) {
  vorn::ValueListPtr list = vorn::Props()->getValueList(key, def);
  return list ? std::list<std::string>(list->begin(), list->end()) : std::list<std::string>();
}

// The custom lines: the value list of the custom setting.
std::list<std::string> customLines() { return valueList(vorn::PN::KRB5_CONFFILE_NAME_CUSTOM, ""); }

// Writes content to tmpPath with mode 0644 set on its own descriptor (the
// process umask is left alone), flushed to disk.
void writeTempFile(const std::string& tmpPath, const std::string& content, const char* createError) {
  // O_TRUNC reuses a temporary file left behind by an interrupted run, and O_NOFOLLOW makes the
  // open fail when the last part of the path is a symbolic link.
  int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) VORN_THROW(vorn::IOException, errno, "%s", createError);
  vorn::FdHolder holder(fd);
  // The mode given to open is reduced by the umask and has no effect on a file that already
  // exists, so it is set again on the descriptor. Kerberos programs of ordinary users have to read
  // the installed file.
  if (::fchmod(fd, 0644) != 0) VORN_THROW(vorn::IOException, errno, "cannot chmod %s", tmpPath.c_str());
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from the count already written; a
  // call interrupted by a signal is simply repeated.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      VORN_THROW(vorn::IOException, errno, "cannot write %s", tmpPath.c_str());
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename that follows in the caller; otherwise a crash
  // could leave the configuration path naming an empty or partial file.
  if (::fsync(fd) != 0) VORN_THROW(vorn::IOException, errno, "cannot write %s", tmpPath.c_str());
}

void addedLine(std::ostream& out, const char* keyword, const std::string& value) {
  out << " " << keyword << " = " << value << "\n";
}

}  // namespace

// ---- record ------------------------------------------------------------------

void Krb5ConfEditor::setDomainRealm(const std::string& name, const std::string& domain) {
  // Host and domain keys are kept in lower case and realms in upper case throughout the record.
  // The section writers look names up by exact comparison, so an entry stored in another case
  // would not be found.
  const std::string key = vorn::toLower(name);
  const std::string realm = vorn::toUpper(domain);
  if (!acceptName(key, realm)) return;
  // Each accepted call also replaces lastDomain and defaultRealm, so the last accepted call
  // decides the default realm. A refused name returns before this point and leaves the earlier
  // values standing.
  lastDomain = key;
  defaultRealm = realm;
  domainRealmMap[lastDomain] = defaultRealm;
}

void Krb5ConfEditor::addRealmHost(const std::string& domain, const std::string& host, bool atFront,
                                  bool addToKdcList) {
  const std::string realm = vorn::toUpper(domain);
  const std::string h = vorn::toLower(host);
  // An empty host is ignored, which lets updateKrb5Conf pass its preferred KDC without first
  // testing whether there is one.
  if (realm.empty() || h.empty()) return;
  if (!acceptName(h, realm)) return;
  // The mapping is stored even when the host is not wanted as a KDC. A later call for the same
  // host overwrites the realm, so the order in which the sources are read decides which of them
  // wins.
  domainRealmMap[h] = realm;
  if (!addToKdcList) return;
  // The list is created here and gets a host straight away. That matters because
  // updateRealmSection replaces a realm's block only when this list is present and not empty.
  std::list<std::string>& list = realmKdcMap[realm];
  // A host already listed keeps its place, even when atFront is set, so a preferred server has to
  // be added before the general list.
  for (const std::string& known : list)
    if (known == h) return;
  if (atFront)
    list.push_front(h);
  else
    list.push_back(h);
}

void Krb5ConfEditor::addTgsEnctype(const std::string& name) { tgsEnctypes.push_back(name); }
void Krb5ConfEditor::addTktEnctype(const std::string& name) { tktEnctypes.push_back(name); }
void Krb5ConfEditor::addPermittedEnctype(const std::string& name) { permittedEnctypes.push_back(name); }

// Records extra servers apart from realmKdcMap. updateRealmSection puts them ahead of the servers
// a realm block already has, whereas a list in realmKdcMap replaces the block's servers. The hosts
// also get a domain_realm mapping here, whichever of the two happens later.
void Krb5ConfEditor::addRealmExtraServers(const std::map<std::string, std::list<std::string>>& servers) {
  for (const auto& entry : servers) {
    const std::string realm = vorn::toUpper(entry.first);
    for (const std::string& host : entry.second) {
      const std::string h = vorn::toLower(host);
      if (!acceptName(h, realm)) continue;
      domainRealmMap[h] = realm;
      std::list<std::string>& list = realmExtraKdcMap[realm];
      bool known = false;
      for (const std::string& k : list) known = known || k == h;
      if (!known) list.push_back(h);
    }
  }
}

// ---- line functions -------------------------------------------------------------

bool isCommentOrBlank(const std::string& line) {
  // A "#" counts as a comment mark only in the first column; an indented "#" line is handled as a
  // relation. The section writers rely on this test to decide which lines are copied without being
  // parsed.
  if (!line.empty() && line[0] == '#') return true;
  return line.find_first_not_of(BLANKS) == std::string::npos;
}

// Splits a relation so that the caller can write a new value behind the old layout. For "  kdc =
// a:88" the keyword is "kdc", the prefix is "  kdc = " and the value is "a:88". The keyword is
// returned in lower case, but the prefix keeps the original spelling. It doesn't look for
// comments, so callers that care test the line first.
bool getKeywordValue(const std::string& line, std::string& keyword, std::string& value, std::string& prefix) {
  keyword.clear();
  value.clear();
  std::string::size_type s = line.find_first_not_of(BLANKS);
  if (s == std::string::npos) return false;
  std::string::size_type e = line.find_first_of(" \t=", s);
  if (e == std::string::npos || e <= s) return false;
  keyword = line.substr(s, e - s);
  std::string::size_type v = line.find_first_not_of(" \t=", e);
  // Nothing but blanks and "=" follows the name. The keyword is cleared so that a caller that goes
  // on after a failure, as updatePluginSection does for a closing line, can't match on it.
  if (v == std::string::npos) {
    keyword.clear();
    VORN_LOG(logger(), Logger::DEBUG, "Exception thrown in Parsing Keyword-Value for the line: %s", line.c_str());
    return false;
  }
  prefix = line.substr(0, v);
  value = line.substr(v);
  keyword = vorn::toLower(keyword);
  return true;
}

// Keeps the administrator's value and its order and appends the names it lacks: "aes256 rc4"
// merged with rc4 and aes128 gives "aes256 rc4 aes128". The comparison is exact, so another
// spelling of the same type counts as a different word.
std::string mergeValueList(const std::string& value, const std::list<std::string>& names) {
  // Words are separated by blanks and tabs only.
  std::set<std::string> words;
  std::string::size_type pos = 0;
  while (pos < value.size()) {
    std::string::size_type b = value.find_first_not_of(BLANKS, pos);
    if (b == std::string::npos) break;
    std::string::size_type e = value.find_first_of(BLANKS, b);
    words.insert(value.substr(b, e == std::string::npos ? std::string::npos : e - b));
    pos = e == std::string::npos ? value.size() : e;
  }
  std::string result = value;
  for (const std::string& name : names)
    if (!words.count(name)) result += " " + name;
  return result;
}

std::string joinWithSpaces(const std::list<std::string>& names) { return vorn::join(names, " "); }

bool isEmptyString(const std::string& text) { return text.empty(); }

// The value used when the auto-edit property is not set: editing is on unless it is switched off.
bool defaultKrb5AutoEdit() { return true; }

// ---- section walker -------------------------------------------------------------------

namespace {

// What ends a section: the next header, told by a "[" in the first column or
// by a "[" as the first non-blank of the line.
enum class SectionEnd { FIRST_COLUMN, FIRST_NON_BLANK };

// Walks the old file's lines of one section, from the line after its header,
// through the driver's line and end flag: at the next header the line holds
// it, at the end of the file the flag is set. A comment or blank line never
// ends a section, nor a braced sub-section (a realm's or a plug-in's).
class SectionWalker {
 public:
  // How a line of a sub-section was read: a line of it, or the end of the
  // file or a header, which end the section with the sub-section unclosed.
  enum BlockLine { IN_BLOCK, FILE_END, HEADER };

  // The walker owns nothing. It works on the driver's stream, line and end flag by reference, so
  // that when a section writer returns, the driver can go on from exactly the line where the
  // walker stopped.
  SectionWalker(std::istream& in, std::string& line, bool& atEnd, SectionEnd end)
      : m_in(in), m_line(line), m_atEnd(atEnd), m_end(end) {}

  // The section's next line, comment and blank lines included; false at the
  // end of the section.
  bool nextLine() {
    if (!readLine(m_in, m_line)) {
      m_atEnd = true;
      return false;
    }
    // The header that ends the section stays in the shared line. The driver writes it and picks
    // the next writer from it, so a section writer must not copy that line or read past it.
    return !isHeader(m_line);
  }

  // The section's next relation: comment and blank lines on the way are
  // copied to out as they are. False at the end of the section.
  bool nextRelation(std::ostream& out) {
    // Because comments and blanks go to the same buffer as the kept relations, they stay in their
    // old places among them.
    while (nextLine()) {
      if (!isCommentOrBlank(m_line)) return true;
      out << m_line << "\n";
    }
    return false;
  }

  // The next line of the sub-section the last relation opened.
  BlockLine nextBlockLine() {
    // The end flag is not set here. After a sub-section the caller has to go through closeBlock or
    // blockEndedSection, or set the flag itself; otherwise the driver would take the leftover line
    // for new input and write it again.
    if (!readLine(m_in, m_line)) return FILE_END;
    return isHeader(m_line) ? HEADER : IN_BLOCK;
  }

  // Whether the sub-section's last line ended the section too (the end flag
  // then set at the end of the file).
  bool blockEndedSection(BlockLine how) {
    if (how == FILE_END) m_atEnd = true;
    return how != IN_BLOCK;
  }

  // Closes the sub-section after its last line: its closing line is copied
  // to out (true), or "}" is written where the section ended inside it
  // (false: the section has ended).
  bool closeBlock(BlockLine how, std::ostream& out) {
    // When a header cut the sub-section short, the added "}" goes out before the driver writes
    // that header, so the next section doesn't end up inside an open brace.
    if (blockEndedSection(how)) {
      out << "}\n";
      return false;
    }
    out << m_line << "\n";
    return true;
  }

 private:
  bool isHeader(const std::string& line) const {
    // An indented "  [realms]" ends a section in the FIRST_NON_BLANK form but is an ordinary line
    // in the FIRST_COLUMN form.
    return m_end == SectionEnd::FIRST_COLUMN ? firstColumnBracket(line) : firstNonBlankBracket(line);
  }

  std::istream& m_in;
  std::string& m_line;
  bool& m_atEnd;
  const SectionEnd m_end;
};

}  // namespace

// ---- [libdefaults] ------------------------------------------------------------------

bool isKcmSocketPathValid(const std::string& path) {
  // Checks whether the path can be used for the socket by looking mainly at its parent directory,
  // since whoever can write there can replace the socket. Each refusal is logged at debug level;
  // the caller adds the warning and drops the setting.
  if (path.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "The kcm socket path is not set or is empty");
    return false;
  }
  if (path.back() == '/') {
    VORN_LOG(logger(), Logger::DEBUG, "The configured kcm socket path %s is invalid.", path.c_str());
    return false;
  }
  // For "/run/kcm/sock" the last slash is at 8 and the parent is "/run/kcm". For "/sock" the slash
  // is at 0, where cutting would give an empty string, so "/" is used instead.
  std::string::size_type slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? path : slash == 0 ? "/" : path.substr(0, slash);
  VORN_LOG(logger(), Logger::DEBUG, "The configured kcm socket path is %s, its parent directory is %s",
           path.c_str(), parent.c_str());
  struct stat st;
  // lstat looks at the entry itself and not at what it points to, so a parent that is a symbolic
  // link fails the directory test below even if its target is a directory.
  if (::lstat(parent.c_str(), &st) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid socket path: the parent directory %s does not exist", parent.c_str());
    return false;
  }
  VORN_LOG(logger(), Logger::DEBUG, "The parent directory's mode is %04o", static_cast<unsigned>(st.st_mode));
  if (st.st_uid != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid socket path: the parent directory %s is not root owned",
             parent.c_str());
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid socket path: the parent directory %s is not a real directory",
             parent.c_str());
    return false;
  }
  // The mask 022 picks the write bits of group and others: 0755 & 022 is 0 and passes, while 0775
  // & 022 is 020 and is refused.
  if (st.st_mode & 022) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid socket path: the parent directory %s is writable by group or others",
             parent.c_str());
    return false;
  }
  // A path that doesn't exist yet is accepted, as the socket may be created later; an existing
  // directory is refused.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    VORN_LOG(logger(), Logger::DEBUG, "Invalid socket path: the socket path %s is a directory", path.c_str());
    return false;
  }
  return true;
}

namespace {

// The owned relations of [libdefaults], in the order missing ones are added.
enum LibKey {
  LK_DEFAULT_REALM,
  LK_TGS,
  LK_TKT,
  LK_PERMITTED,
  LK_DNS_REALM,
  LK_DNS_KDC,
  LK_CHECK_ADDR,
  LK_NOADDRESSES,
  LK_EXTRA,
  LK_UDP,
  LK_CCACHE_TYPE,
  LK_TIMESYNC,
  LK_CCNAME,
  LK_WEAK,
  LK_K5LOGIN,
  LK_KCM,
  LK_COUNT
};

// Indexed by LibKey, so the two lists must keep the same order and length. A keyword put in the
// wrong place would be written with another relation's value. The words are in lower case because
// getKeywordValue returns lower-case keywords.
const char* const LIB_KEYWORDS[LK_COUNT] = {
    "default_realm",   "default_tgs_enctypes", "default_tkt_enctypes",   "permitted_enctypes",
    "dns_lookup_realm", "dns_lookup_kdc",      "passwd_check_s_address", "noaddresses",
    "extra_addresses", "udp_preference_limit", "ccache_type",            "kdc_timesync",
    "default_ccache_name", "allow_weak_crypto", "k5login_directory",     "kcm_socket"};

struct LibSettings {
  bool checkSourceAddress;
  bool useAddresses;
  std::list<std::string> extraAddresses;
  std::string udpLimit;
  std::string ccacheType;
  bool dnsLookupKdc;
  bool dnsLookupRealm;
  bool kdcTimesync;
  bool allowWeak;
  std::string k5loginDir;
  std::string kcmSocket;
  std::string ccacheName;  // default_ccache_name value; empty: none
  bool tktStrict;
  bool permittedStrict;
  std::string confDomainRealm;
};

std::string decimalSetting(const std::string& key, int def) {
  return std::to_string(vorn::Props()->getInt(key, def));
}

// Reads the settings once for the whole section, so that the values for rewritten lines and for
// added lines come from the same reading. The two path settings are checked here too, and libValue
// then has just an empty string to test for "not configured or refused".
LibSettings readLibSettings() {
  LibSettings s;
  s.checkSourceAddress = boolSetting(vorn::PN::KRB5_PASSWD_CHECK_S_ADDRESS, false);
  s.useAddresses = boolSetting(vorn::PN::KRB5_USE_ADDRESSES, false);
  s.extraAddresses = valueList(vorn::PN::KRB5_EXTRA_ADDRESSES, "");
  const bool forceTcp = boolSetting(vorn::PN::KRB5_FORCE_TCP, true);
  const bool kcm = getConfiguredCCacheType() == 1;
  // With a limit of 1 the Kerberos library tries TCP first for practically every request, which is
  // how forced TCP is expressed; the configured limit is read only when TCP is not forced.
  s.udpLimit = forceTcp ? "1" : decimalSetting(vorn::PN::KRB5_UDP_PREF_LIMIT, 1465);
  s.ccacheType = decimalSetting(vorn::PN::KRB5_CCACHE_TYPE, 3);
  s.dnsLookupKdc = boolSetting(vorn::PN::KRB5_DNSLOOKUPKDC, true);
  s.dnsLookupRealm = boolSetting(vorn::PN::KRB5_DNSLOOKUPREALM, true);
  s.kdcTimesync = boolSetting(vorn::PN::KRB5_KDCTIMESYNC, false);
  s.allowWeak = boolSetting(vorn::PN::KRB5_ALLOW_WEAK_CRYPTO, true);
  s.k5loginDir = setting(vorn::PN::KRB5_CONF_K5LOGIN_DIR);
  s.kcmSocket = setting(vorn::PN::KRB5_CONF_KCM_SOCKET_PATH);
  // With the KCM cache type the directory is not read at all: its check below is then skipped and
  // no FILE cache name can come out of it.
  std::string ccacheDir = kcm ? "" : setting(vorn::PN::KELVARD_KRB5_CCACHE_DIR);
  s.tktStrict = boolSetting(vorn::PN::KRB5_TKT_ENCLIST_STRICT, false);
  s.permittedStrict = boolSetting(vorn::PN::KRB5_PERMITTED_ENCLIST_STRICT, false);
  s.confDomainRealm = setting(vorn::PN::KRB5_CONF_DOMAINREALM);

  if (!s.kcmSocket.empty()) {
    if (boolSetting(vorn::PN::KRB5_CONF_KCM_SOCKET_PATH_SECURE_USABLE_CHECK, false)) {
      if (!isKcmSocketPathValid(s.kcmSocket)) {
        VORN_LOG(logger(), Logger::WARN,
                 "The configured kcm socket path %s is invalid, fall back to use default socket path",
                 s.kcmSocket.c_str());
        // Clearing the string makes libValue write no kcm_socket line, which leaves the library
        // with its built-in path. The cache directory below is handled in the same way.
        s.kcmSocket.clear();
      }
    } else {
      VORN_LOG(diagLogger(), Logger::DIAG,
               "It is configured not to do the secure and usable check for configured kcm socket path %s",
               s.kcmSocket.c_str());
    }
  }
  if (!ccacheDir.empty()) {
    if (boolSetting(vorn::PN::KELVARD_KRB5_CCACHE_DIR_SECURE_USABLE_CHECK, false)) {
      if (!IsKrb5CCacheDirValid(ccacheDir)) {
        VORN_LOG(logger(), Logger::WARN,
                 "Configured kerberos ccache directory %s does not meet security requirements. Fall back to use "
                 "system default ccache directory",
                 ccacheDir.c_str());
        ccacheDir.clear();
      }
    } else {
      VORN_LOG(diagLogger(), Logger::DIAG,
               "It is configured not to do the secure and usable check for configured kerberos ccache directory %s",
               ccacheDir.c_str());
    }
  }
  // The "%{uid}" part is written literally; the Kerberos library expands it for each user when it
  // reads the file. With neither KCM nor a directory the name stays empty and no
  // default_ccache_name is written.
  if (kcm)
    s.ccacheName = "KCM:%{uid}";
  else if (!ccacheDir.empty())
    s.ccacheName = "FILE:" + vorn::withTrailingSlash(ccacheDir) + "krb5cc_%{uid}";
  return s;
}

const char* tf(bool v) { return v ? "true" : "false"; }

// The value for an owned relation; false when no line is to be written.
bool libValue(LibKey key, const Krb5ConfEditor& ed, const LibSettings& s, const std::string* existing,
              std::string& v) {
  // existing is the value found in the file, or null when the relation is missing and may be
  // added. A false result therefore means two things for updateLibDefaultsSection: an existing
  // line is dropped, and a missing one is not added.
  switch (key) {
    case LK_DEFAULT_REALM:
      // The configured realm takes effect just for a default_realm line that is already in the
      // file; an added line gets the joined domain's realm from the editor.
      if (existing && !s.confDomainRealm.empty()) {
        VORN_LOG(logger(), Logger::DEBUG,
                 "Adding value %s to domain_realm in [libdefaults] due to configuration file setting.",
                 s.confDomainRealm.c_str());
        v = s.confDomainRealm;
      } else {
        v = ed.defaultRealm;
      }
      return true;
    case LK_TGS:
    case LK_TKT:
    case LK_PERMITTED: {
      const std::list<std::string>& names =
          key == LK_TGS ? ed.tgsEnctypes : key == LK_TKT ? ed.tktEnctypes : ed.permittedEnctypes;
      // The tgs and tkt lists share one strict setting, and permitted_enctypes has its own. Strict
      // replaces the file's list with ours; otherwise ours is merged into it and the
      // administrator's entries stay.
      const bool strict = key == LK_PERMITTED ? s.permittedStrict : s.tktStrict;
      v = (strict || !existing) ? joinWithSpaces(names) : mergeValueList(*existing, names);
      return true;
    }
    case LK_DNS_REALM: v = tf(s.dnsLookupRealm); return true;
    case LK_DNS_KDC: v = tf(s.dnsLookupKdc); return true;
    case LK_CHECK_ADDR: v = tf(s.checkSourceAddress); return true;
    case LK_NOADDRESSES: v = s.useAddresses ? "false" : "true"; return true;
    case LK_EXTRA:
      // Without configured addresses an existing line keeps its value, unlike the cache name,
      // login directory and socket below, whose existing lines are dropped when nothing is
      // configured.
      if (s.extraAddresses.empty()) {
        if (!existing) return false;
        v = *existing;
        return true;
      }
      v = vorn::join(s.extraAddresses, ",");
      return true;
    case LK_UDP: v = s.udpLimit; return true;
    case LK_CCACHE_TYPE: v = s.ccacheType; return true;
    case LK_TIMESYNC: v = s.kdcTimesync ? "1" : "0"; return true;
    case LK_CCNAME: v = s.ccacheName; return !v.empty();
    case LK_WEAK: v = tf(s.allowWeak); return true;
    case LK_K5LOGIN: v = s.k5loginDir; return !v.empty();
    case LK_KCM:
      if (s.kcmSocket.empty()) return false;
      // The path is put in double quotes, so the profile parser takes it as one string even if it
      // holds blanks.
      v = "\"" + s.kcmSocket + "\"";
      return true;
    case LK_COUNT: break;
  }
  return false;
}

}  // namespace

void updateLibDefaultsSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                              bool& atEnd) {
  // Rewrites the relations listed in LIB_KEYWORDS and copies everything else. The old lines are
  // collected in buf, because which relations are missing is known only once the section has been
  // read to its end; the missing ones are then written first, directly under the header.
  const LibSettings s = readLibSettings();
  bool seen[LK_COUNT] = {};
  std::ostringstream buf;
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_COLUMN);
  while (section.nextRelation(buf)) {
    std::string keyword, value, prefix;
    if (!getKeywordValue(line, keyword, value, prefix)) {
      // A line that can't be split into name and value is kept as it stands, so editing doesn't
      // lose text it doesn't understand.
      buf << line << "\n";
      continue;
    }
    // The old relation is left out altogether; udp_preference_limit, which is always written,
    // takes its place.
    if (keyword == "use_tcp_only") {
      VORN_LOG(logger(), Logger::DEBUG, "Replacing deprecated 'use_tcp_only' with 'udp_preference_limit'");
      continue;
    }
    int key = -1;
    for (int k = 0; k < LK_COUNT; ++k)
      if (keyword == LIB_KEYWORDS[k]) key = k;
    if (key < 0) {
      buf << line << "\n";
      continue;
    }
    // Marked before the value is worked out, so a relation that was dropped on purpose is not seen
    // as missing and handed to the loop below.
    seen[key] = true;
    std::string v;
    // Writing the old prefix keeps the line's indentation, spelling and spacing around "=". Just
    // the value changes.
    if (libValue(static_cast<LibKey>(key), editor, s, &value, v)) buf << prefix << v << "\n";
  }
  for (int k = 0; k < LK_COUNT; ++k) {
    std::string v;
    if (!seen[k] && libValue(static_cast<LibKey>(k), editor, s, nullptr, v)) addedLine(out, LIB_KEYWORDS[k], v);
  }
  out << buf.str();
}

// ---- [domain_realm] ------------------------------------------------------------------

void updateDomainRealmSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                              bool& atEnd) {
  // The keys found in the file. Whatever the editor knows beyond these is written ahead of the
  // kept lines at the end, so a host is not mapped twice.
  std::set<std::string> met;
  std::ostringstream buf;
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_NON_BLANK);
  while (section.nextRelation(buf)) {
    std::string::size_type s = line.find_first_not_of(BLANKS);
    std::string::size_type e = line.find_first_of(" \t=", s);
    // A line with neither a blank nor "=" after its first word is no mapping and is copied
    // unchanged.
    if (e == std::string::npos) {
      buf << line << "\n";
      continue;
    }
    const std::string key = line.substr(s, e - s);
    met.insert(key);
    auto found = editor.domainRealmMap.find(key);
    // The editor's realm wins over the one in the file, and the line is rewritten in the standard
    // form: for a known host "web.ex.com=OLD" becomes " web.ex.com = EX.COM". The lookup is exact
    // and the map's keys are in lower case.
    if (found != editor.domainRealmMap.end()) {
      buf << " " << key << " = " << found->second << "\n";
      continue;
    }
    // In strict mode, a mapping to our own realm that the editor doesn't know is treated as left
    // over and removed. Mappings to other realms stay. With the default realm EX.COM, "old.ex.com
    // = ex.com" is dropped, as the comparison ignores case.
    if (boolSetting(vorn::PN::KRB5_CONF_DOMAINREALM_STRICT, false)) {
      std::string::size_type eq = line.find('=');
      std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
      std::string::size_type b = value.find_first_not_of(BLANKS);
      value = b == std::string::npos ? "" : value.substr(b, value.find_last_not_of(BLANKS) - b + 1);
      if (::strcasecmp(value.c_str(), editor.defaultRealm.c_str()) == 0) continue;
    }
    buf << line << "\n";
  }
  for (const auto& entry : editor.domainRealmMap)
    if (!met.count(entry.first)) out << " " << entry.first << " = " << entry.second << "\n";
  out << buf.str();
}

// ---- [realms] ----------------------------------------------------------------------------

void writeServerLines(Krb5ConfEditor& /*editor*/, std::ostream& out, const std::string& host) {
  // The lines for one server, always with the fixed ports and without braces, so that
  // updateRealmSection can use them in new and in existing blocks. An empty host writes nothing,
  // since " kdc = :88" would name no server.
  if (host.empty()) return;
  out << " kdc = " << host << ":88\n";
  out << " master_kdc = " << host << ":88\n";
  out << " kpasswd = " << host << ":464\n";
  out << " kpasswd_server = " << host << ":464\n";
  if (boolSetting(vorn::PN::KRB5_CONF_REALM_ADMIN_SERVER, false)) out << " admin_server = " << host << ":749\n";
}

// Recognises the server relations that writeServerLines produces, so that updateRealmSection can
// tell when an old line names a server it has just written. Other relations return false, though
// keyword may be filled in by then.
bool parseRealmRelation(Krb5ConfEditor& /*editor*/, const std::string& line, std::string& keyword,
                        std::string& host, std::string& port) {
  std::string value, prefix;
  if (!getKeywordValue(line, keyword, value, prefix)) return false;
  if (keyword != "kdc" && keyword != "master_kdc" && keyword != "kpasswd" && keyword != "kpasswd_server" &&
      keyword != "admin_server")
    return false;
  // "a.ex.com:88" gives host "a.ex.com" and port "88". Without a colon the whole value is the host
  // and port is left as the caller passed it.
  std::string::size_type colon = value.find(':');
  host = value.substr(0, colon);
  if (colon != std::string::npos) port = value.substr(colon + 1);
  return true;
}

void updateRealmSection(Krb5ConfEditor& editor, std::istream& in, std::ostream& out, std::string& line,
                        bool& atEnd) {
  // Goes through the realm blocks and treats each in one of three ways: servers replaced, extra
  // servers put in front, or text copied. Blocks for realms that the file lacks are written before
  // all of these, which is why the old text is collected in buf.
  std::ostringstream buf;
  std::set<std::string> written;
  // A realm block ends at its closing line, or unclosed at the end of the
  // file or at a section header (it never swallows the next section).
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_NON_BLANK);
  while (section.nextRelation(buf)) {
    buf << line << "\n";
    const std::string name = lineName(line);
    if (name.empty()) continue;
    auto full = editor.realmKdcMap.find(name);
    // A full KDC list takes precedence: if the realm has one, its extra servers are not used.
    // Names are compared exactly, against upper-case keys.
    const bool doReplace = full != editor.realmKdcMap.end() && !full->second.empty();
    auto extra = editor.realmExtraKdcMap.find(name);
    const bool doPartial = extra != editor.realmExtraKdcMap.end();
    VORN_LOG(logger(), Logger::DEBUG, "domain=%s doReplace=%d doPartialUpdate=%d", name.c_str(), doReplace ? 1 : 0,
             doPartial ? 1 : 0);
    SectionWalker::BlockLine how;
    if (doReplace) {
      // The old relations are passed over and comments and blank lines kept. On leaving at a "}"
      // how is still IN_BLOCK, which tells closeBlock that line holds the closing line to copy.
      while ((how = section.nextBlockLine()) == SectionWalker::IN_BLOCK) {
        if (line.find('}') != std::string::npos) break;
        if (isCommentOrBlank(line)) buf << line << "\n";
      }
      for (const std::string& host : full->second) writeServerLines(editor, buf, host);
      written.insert(name);
    } else if (doPartial) {
      // The extra servers come first in the block because the Kerberos library tries KDCs in the
      // order they are listed.
      for (const std::string& host : extra->second) {
        VORN_LOG(logger(), Logger::DEBUG, "adding additional server %s in realm %s", host.c_str(), name.c_str());
        writeServerLines(editor, buf, host);
      }
      while ((how = section.nextBlockLine()) == SectionWalker::IN_BLOCK) {
        if (isCommentOrBlank(line)) continue;
        std::string keyword, host, port;
        if (parseRealmRelation(editor, line, keyword, host, port)) {
          bool isExtra = false;
          // Drops the old line of a server that was written at the top already. With extra server
          // b and an old block listing a and then b, the result lists b and then a.
          for (const std::string& h : extra->second) isExtra = isExtra || h == host;
          if (isExtra) {
            VORN_LOG(logger(), Logger::DEBUG, "%s server %s already listed in realm %s, move to front",
                     keyword.c_str(), host.c_str(), name.c_str());
            continue;
          }
        }
        if (line.find('}') != std::string::npos) break;
        buf << line << "\n";
      }
      // Recorded so that the final loop doesn't add a second block for a realm whose block has
      // been updated.
      written.insert(name);
    } else {
      while ((how = section.nextBlockLine()) == SectionWalker::IN_BLOCK) {
        if (line.find('}') != std::string::npos) break;
        buf << line << "\n";
      }
      // A copied block keeps its own text to the end of the file.
      if (how == SectionWalker::FILE_END) {
        // Leaves without closeBlock, so no "}" is added to a block that was merely copied; the end
        // flag therefore has to be set by hand to stop the driver.
        atEnd = true;
        break;
      }
    }
    if (!section.closeBlock(how, buf)) break;
  }
  // Just realms with a full KDC list get a new block. Extra servers for a realm the file doesn't
  // have add no block here.
  for (const auto& entry : editor.realmKdcMap) {
    if (written.count(entry.first)) continue;
    out << entry.first << " = {\n";
    for (const std::string& host : entry.second) writeServerLines(editor, out, host);
    out << "}\n";
  }
  out << buf.str();
}

// ---- [plugins] --------------------------------------------------------------------------

void updatePluginSection(Krb5ConfEditor& /*editor*/, std::istream& in, std::ostream& out, std::string& line,
                         bool& atEnd) {
  // The setting decides whether the two disable lines are present, not whether the section is
  // edited: with the setting off, old copies of these lines are still removed, which turns the
  // modules on again.
  const bool disable = boolSetting(vorn::PN::KRB5_CONF_DISABLE_PLUGIN_CCSELECT, true);
  VORN_LOG(logger(), Logger::DEBUG, disable ? "disable ccselect built-in plugins" : "enable ccselect built-in plugins");
  std::ostringstream buf;
  bool seenCcselect = false;
  const char* const DISABLE_K5 = " disable = k5identity\n";
  const char* const DISABLE_REALM = " disable = realm\n";
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_COLUMN);
  while (section.nextRelation(buf)) {
    buf << line << "\n";
    const std::string name = lineName(line);
    if (name.empty()) continue;
    SectionWalker::BlockLine how;
    // Other plug-in subsections are copied to their closing line, so a disable relation in one of
    // them is not mistaken for one of ccselect.
    if (name != "ccselect") {
      while ((how = section.nextBlockLine()) == SectionWalker::IN_BLOCK && line.find('}') == std::string::npos)
        buf << line << "\n";
      // An unclosed subsection is closed before the next section.
      if (section.closeBlock(how, buf)) continue;
      break;
    }
    // The closing text; "}" when the file or the section ends inside the
    // subsection, so that the block stays well-formed.
    std::string closing = "}";
    while ((how = section.nextBlockLine()) == SectionWalker::IN_BLOCK) {
      const bool isClosing = line.find('}') != std::string::npos;
      std::string keyword, value, prefix;
      // A bare "}" has no keyword and fails here too, but it must reach the closing code below;
      // other lines that can't be parsed are copied.
      if (!getKeywordValue(line, keyword, value, prefix)) {
        if (!isClosing) {
          buf << line << "\n";
          continue;
        }
      }
      value = trimSet(value);
      if (isClosing) {
        // A relation may share its line with the closing brace: "disable = realm }" has the value
        // "realm }", and cutting at the last "}" leaves "realm".
        std::string::size_type brace = value.rfind('}');
        if (brace != std::string::npos) value = trimSet(value.substr(0, brace));
      }
      // Just these two values are managed here. A disable line naming another module is the
      // administrator's and is kept.
      const bool isDisable = keyword == "disable" && (value == "k5identity" || value == "realm");
      VORN_LOG(logger(), Logger::TRACE,
               "editing ccselect plugin line[%s] key [%s] value [%s] isSubSecEndLine: %s isDisableLine: %s",
               line.c_str(), keyword.c_str(), value.c_str(), tf(isClosing), tf(isDisable));
      if (isClosing) {
        // If the closing line carries a managed relation, just the brace survives; otherwise the
        // whole line is kept, along with any other relation on it.
        closing = isDisable ? "}" : line;
        break;
      }
      if (!isDisable) buf << line << "\n";
    }
    // Asked before the closing text is written because it also sets the end flag; how still says
    // whether the loop left at a brace, at a header or at the end of the file.
    const bool sectionEnded = section.blockEndedSection(how);
    // The pair is written fresh after the old copies were taken out, so repeated updates don't
    // pile up disable lines.
    if (disable) buf << DISABLE_K5 << DISABLE_REALM;
    buf << closing << "\n";
    seenCcselect = true;
    if (sectionEnded) break;
  }
  // The new block goes after the section's other lines, unlike the additions of the other section
  // writers, which come first.
  if (!seenCcselect && disable) buf << "ccselect = {\n" << DISABLE_K5 << DISABLE_REALM << "}\n";
  out << buf.str();
}

// ---- domain-to-realm sources ------------------------------------------------------------

std::string fileSecurityErrorText(const std::string& path, int status) {
  return path + vorn::FileSecurityException::codeText(status);
}

// Reads lines of the form REALM=name;name and adds each name as a mapping, without listing it as a
// KDC. A file that is refused or can't be opened is logged, except for code 1, and skipped, so the
// rest of the update goes on without it.
void updateDomainRealmFromReg(Krb5ConfEditor& editor) {
  const std::string path = vorn::Props()->getProperty(vorn::PN::GP_MAPPERS_DOMAINREALM_FILE, "/etc/morvex/domain_realm");
  std::unique_ptr<vorn::secure_ifstream> in;
  try {
    in.reset(new vorn::secure_ifstream(path));
  } catch (const vorn::FileSecurityException& e) {
    const char* p = path.c_str();
    switch (e.code()) {
      case 1: break;
      case 2:
        VORN_LOG(logger(), Logger::WARN,
                 "domain_realm file [%s] is not owned by root. Skip reading. Please change its owner to root to "
                 "enhance security.",
                 p);
        break;
      case 3:
        VORN_LOG(logger(), Logger::WARN,
                 "domain_realm file [%s] is world writable. Skip reading. Please ensure the file is not world "
                 "writable to enhance security.",
                 p);
        break;
      case 4:
        VORN_LOG(logger(), Logger::WARN,
                 "No permission to access domain_realm file [%s]. Skip reading. Please ensure the file is "
                 "accessible.",
                 p);
        break;
      case 5:
        VORN_LOG(logger(), Logger::INFO,
                 "domain_realm file [%s] is symlink. Skip reading. Please ensure the file is not symlink", p);
        break;
      case 6:
        VORN_LOG(logger(), Logger::INFO,
                 "domain_realm [%s] has more than one hardlinks. Skip reading. Please ensure the file has only one "
                 "hardlink",
                 p);
        break;
      case 9:
        VORN_LOG(logger(), Logger::INFO,
                 "domain_realm [%s] is not a regular file. Skip reading. Please ensure the file is a regular file.",
                 p);
        break;
      default:
        VORN_LOG(logger(), Logger::DEBUG,
                 "Cannot open domain_realm file [%s] due to unknown error. Skip reading. (status=%d).", p, e.code());
        break;
    }
    return;
  }
  if (!*in) {
    VORN_LOG(logger(), Logger::INFO, "Could not open domain_realm:%s for reading.", path.c_str());
    return;
  }
  std::string line;
  while (std::getline(*in, line)) {
    if (line.empty()) continue;
    std::string::size_type eq = line.find('=');
    // Skips lines without "=" and lines with nothing after it, so substr(eq + 1) has at least one
    // character to split.
    if (eq == std::string::npos || eq + 1 >= line.size()) continue;
    const std::string realm = line.substr(0, eq);
    std::vector<std::string> pieces;
    // "EX.COM=a.com; b.com;" is split into "a.com", " b.com" and an empty piece; trimming and the
    // test for empty leave two mappings to EX.COM.
    vorn::splitKeepEmpty(";", line.substr(eq + 1), pieces);
    for (const std::string& raw : pieces) {
      const std::string piece = trimSet(raw);
      VORN_LOG(logger(), Logger::DEBUG, "realm name %s=%s\n", realm.c_str(), piece.c_str());
      if (!piece.empty()) editor.addRealmHost(realm, piece, false, false);
    }
  }
}

// Each suffix in the map is mapped to its forest's realm. As in the file source the suffixes are
// names and not servers, so they stay out of the KDC lists. A null map means there is nothing to
// add.
void updateDomainRealmFromAltupn(Krb5ConfEditor& editor, const vorn::AltUpnMap* altUpn) {
  if (!altUpn) return;
  VORN_LOG(logger(), Logger::DEBUG, "Adding to krb5.conf [domain_realm] section with info from ALTUPN...");
  for (const auto& forest : *altUpn) {
    for (const std::string& suffix : forest.second) {
      VORN_LOG(logger(), Logger::DEBUG, "Now adding: realm name %s=%s\n", forest.first.c_str(), suffix.c_str());
      editor.addRealmHost(forest.first, suffix, false, false);
    }
  }
}

void updateDomainRealmEntries(Krb5ConfEditor& editor, const vorn::AltUpnMap* altUpn) {
  // The file is read first, so where both sources name the same suffix, the alternative UPN entry
  // overwrites the file's realm.
  updateDomainRealmFromReg(editor);
  updateDomainRealmFromAltupn(editor, altUpn);
}

// ---- install ------------------------------------------------------------------------------

void replaceKrb5ConfWithBackup(const std::string& confPath, const std::string& tmpPath) {
  char one[4096], two[4096];
  std::snprintf(one, sizeof one, "%s.1", confPath.c_str());
  std::snprintf(two, sizeof two, "%s.2", confPath.c_str());
  struct stat st1, st2;
  // Picks the backup slot: the free one if there is one, ".1" before ".2", otherwise the one with
  // the older change time; a tie goes to ".1". The update time of a slot matters here, not its
  // content's modification time, which a hard link shares with the old file.
  const bool has1 = ::stat(one, &st1) == 0;
  const bool has2 = ::stat(two, &st2) == 0;
  const char* target = one;
  if (has1 && has2)
    target = st2.st_ctime < st1.st_ctime ? two : one;
  else if (has1)
    target = two;
  // The backup is made beside the file (a hard link, or a copy where links
  // are refused), so that the path names a complete file at every moment.
  if (::unlink(target) != 0 && errno != ENOENT)
    VORN_THROW(vorn::IOException, errno, "cannot rename old Krb5 configuration file");
  // link doesn't overwrite an existing name, which is why the old backup was removed first.
  if (::link(confPath.c_str(), target) != 0) {
    // errno is saved because the copy attempt may change it, and the exception should report why
    // the link failed. With ENOENT there is no source to copy, so the copy is not tried.
    const int err = errno;
    if (err == ENOENT || !vorn::copyFile(confPath, target))
      VORN_THROW(vorn::IOException, err, "cannot rename old Krb5 configuration file");
  }
  step("backup-made");
  // The rename replaces the path in one step, and readers see either the old file or the new one.
  // If it fails, the old file is still in place, now with a backup beside it.
  if (renameFile(tmpPath, confPath) < 0) VORN_THROW(vorn::IOException, errno, "cannot rename Krb5 configuration file");
  step("installed");
}

bool krb5ConfExists() {
  const std::string path = vorn::Props()->getProperty(vorn::PN::KRB5_CONFFILE_NAME, "/etc/krb5.conf");
  const bool exists = ::access(path.c_str(), F_OK) == 0;
  VORN_LOG(logger(), Logger::DEBUG, "%s %s.", path.c_str(), exists ? "exists" : "does NOT exists");
  return exists;
}

// ---- driver ----------------------------------------------------------------------------------

void Krb5ConfEditor::writeKrb5ConfFile(const std::string& path) {
  confPath = path;
  const std::string tmpPath = path + ".tmp";
  struct stat st;
  // A missing file is created empty, so that the read below succeeds and the install has something
  // to back up. The open carries no O_TRUNC: if stat failed for some other reason, existing
  // content is not lost.
  if (::stat(path.c_str(), &st) != 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) VORN_THROW(vorn::IOException, errno, "cannot create %s", path.c_str());
    if (::close(fd) != 0) VORN_THROW(vorn::IOException, errno, "cannot close %s", path.c_str());
    // Creation is subject to the umask, so the mode is set again to keep the file readable for
    // everyone.
    if (::chmod(path.c_str(), 0644) != 0) VORN_THROW(vorn::IOException, errno, "cannot chmod %s", path.c_str());
  }
  std::ifstream in(path);
  if (!in) VORN_THROW(vorn::IOException, errno, "Kerberos config file not available");
  std::ostringstream out;
  std::string line;
  bool atEnd = !readLine(in, line);
  bool seenLib = false, seenDomain = false, seenRealms = false, seenPlugins = false;
  while (!atEnd) {
    // Writes the header before handing over, so the section writers produce bodies only. A writer
    // returns with line holding the next header or with atEnd set; either way the loop must not
    // read another line itself.
    out << line << "\n";
    if (startsWithNoCase(line, "[libdefaults]")) {
      updateLibDefaultsSection(*this, in, out, line, atEnd);
      seenLib = true;
    } else if (startsWithNoCase(line, "[domain_realm]")) {
      updateDomainRealmSection(*this, in, out, line, atEnd);
      seenDomain = true;
    } else if (startsWithNoCase(line, "[realms]")) {
      updateRealmSection(*this, in, out, line, atEnd);
      seenRealms = true;
    } else if (startsWithNoCase(line, "[plugins]")) {
      updatePluginSection(*this, in, out, line, atEnd);
      seenPlugins = true;
    } else {
      // Lines before the first section and the bodies of sections not handled here pass through
      // unchanged, one per turn.
      atEnd = !readLine(in, line);
    }
  }
  // Sections the file lacks are made by the same writers, fed from an empty stream: each sees the
  // end at once and writes what it would have added. The local line and end flag keep this apart
  // from the driver's own.
  std::istringstream empty;
  auto append = [&](const char* header, void (*writer)(Krb5ConfEditor&, std::istream&, std::ostream&,
                                                       std::string&, bool&)) {
    out << header << "\n";
    std::string l;
    bool end = false;
    writer(*this, empty, out, l, end);
  };
  if (!seenLib) append("[libdefaults]", updateLibDefaultsSection);
  if (!seenDomain) append("[domain_realm]", updateDomainRealmSection);
  if (!seenRealms) append("[realms]", updateRealmSection);
  // Without the disable setting the plug-in writer would add nothing, and the file would get an
  // empty [plugins] header.
  if (!seenPlugins && boolSetting(vorn::PN::KRB5_CONF_DISABLE_PLUGIN_CCSELECT, true))
    append("[plugins]", updatePluginSection);
  // The temporary file lies in the same directory as the target, as rename can't move a file
  // between file systems.
  writeTempFile(tmpPath, out.str(), "cannot create temporary conf file for update");
  step("tmp-written");
  replaceKrb5ConfWithBackup(path, tmpPath);
}

// ---- custom merge ------------------------------------------------------------------------------

namespace {

// Sections taken over whole from the custom file, without a merge. This includes [plugins], so a
// custom [plugins] section also replaces the ccselect lines written just before by
// updatePluginSection.
const char* const REPLACED_SECTIONS[] = {"[capaths]", "[appdefaults]", "[plugins]", "[login]",
                                         "[logging]", "[dbdefaults]", "[dbmodules]", "[kdcdefaults]",
                                         "[kdc]", "[kadmin]", "[password_quality]", "[otp]"};
const size_t REPLACED_COUNT = sizeof REPLACED_SECTIONS / sizeof REPLACED_SECTIONS[0];

// The custom section's lines after the line equal to header; found tells
// whether the header is there.
std::list<std::string> customSection(const std::list<std::string>& custom, const std::string& header,
                                     bool* found = nullptr) {
  // Collects the first matching section up to the next line with "[" in the first column. The
  // header must match exactly, case included, though the headers of the installed file are matched
  // without regard to case.
  std::list<std::string> body;
  bool in = false, seen = false;
  for (const std::string& l : custom) {
    if (in) {
      if (!l.empty() && l[0] == '[') break;
      body.push_back(l);
    } else if (l == header) {
      in = seen = true;
    }
  }
  if (found) *found = seen;
  return body;
}

}  // namespace

void replaceSectionFromCustom(Krb5ConfEditor& /*editor*/, const std::list<std::string>& custom, std::istream& in,
                              std::ostream& out, std::string& line, const std::string& header, bool& atEnd) {
  bool found = false;
  // found is kept apart from an empty body: a custom section with a header and no lines empties
  // the file's section, while one that is not named leaves it alone.
  const std::list<std::string> body = customSection(custom, header, &found);
  std::ostringstream buf;
  for (const std::string& l : body) buf << l << "\n";
  // A section the custom file does not name keeps its own body.
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_COLUMN);
  // The old lines are read even when they are being replaced, because the walk has to bring the
  // shared line to the next header.
  while (section.nextLine())
    if (!found) buf << line << "\n";
  out << buf.str();
}

void updateLibDefaultsOrDomainRealmSectionCustom(Krb5ConfEditor& /*editor*/, const std::list<std::string>& custom,
                                                 std::istream& in, std::ostream& out, std::string& line,
                                                 const std::string& header, bool& atEnd) {
  // Appends custom relations after the section's own. The file wins on a conflict, and since the
  // driver has just written its relations there, a custom "dns_lookup_kdc = false" is skipped with
  // a warning.
  std::ostringstream buf;
  std::set<std::string> keywords;
  SectionWalker section(in, line, atEnd, SectionEnd::FIRST_COLUMN);
  while (section.nextLine()) {
    buf << line << "\n";
    std::string k, v, p;
    // Keywords come back in lower case from both sides, so relations that differ just in case
    // count as conflicting.
    if (!isCommentOrBlank(line) && getKeywordValue(line, k, v, p)) keywords.insert(k);
  }
  for (const std::string& l : customSection(custom, header)) {
    std::string k, v, p;
    if (!getKeywordValue(l, k, v, p)) {
      VORN_LOG(logger(), Logger::WARN, "Malformed line detected in custom krb5.conf: %s", l.c_str());
      continue;
    }
    if (keywords.count(k)) {
      VORN_LOG(logger(), Logger::WARN, "Skip conflicting keyword %s in %s in custom krb5.conf.", l.c_str(),
               header.c_str());
      continue;
    }
    buf << " " << l << "\n";
  }
  out << buf.str();
}

void updateRealmsSectionCustom(Krb5ConfEditor& /*editor*/, const std::list<std::string>& custom, std::istream& in,
                               std::ostream& out, std::string& line, const std::string& header, bool& atEnd) {
  // Merges realm blocks by their opening lines. A block present in both gets the custom relations
  // it lacks, a block only in the file is kept, and custom blocks the file doesn't have are added
  // at the end.
  const std::list<std::string> section = customSection(custom, header);
  std::set<std::string> customOpeners;
  for (const std::string& l : section)
    if (!l.empty() && l.back() == '{') customOpeners.insert(l);
  std::set<std::string> fileOpeners;
  std::ostringstream buf;
  SectionWalker fileSection(in, line, atEnd, SectionEnd::FIRST_COLUMN);
  while (fileSection.nextRelation(buf)) {
    const std::string name = lineName(line);
    buf << line << "\n";
    if (name.empty()) continue;
    // Saved because the loop below overwrites line. Openers are compared as whole lines, so
    // "EX.COM = {", the form updateRealmSection writes, doesn't match "EX.COM={".
    const std::string opener = line;
    fileOpeners.insert(opener);
    auto match = section.end();
    for (auto it = section.begin(); it != section.end(); ++it)
      if (*it == opener) {
        match = it;
        break;
      }
    std::set<std::string> keywords;
    bool closed = false;
    while (readLine(in, line)) {
      // Just a "}" in the first column closes the realm, so the indented brace of a nested
      // sub-section stays part of the block.
      if (!line.empty() && line[0] == '}') {
        closed = true;
        break;
      }
      buf << line << "\n";
      std::string k, v, p;
      // Keywords are needed only where a custom block will be merged in; without a match they are
      // not collected.
      if (!isCommentOrBlank(line) && match != section.end() && getKeywordValue(line, k, v, p)) keywords.insert(k);
    }
    if (match != section.end()) {
      // Starts after the custom opener and stops at its first-column "}". The added lines go in
      // before the file's closing line, which is still held in line and written below.
      for (auto it = std::next(match); it != section.end() && !(it->size() && (*it)[0] == '}'); ++it) {
        std::string k, v, p;
        if (!getKeywordValue(*it, k, v, p)) {
          VORN_LOG(logger(), Logger::WARN, "Malformed line detected in custom krb5.conf: %s", it->c_str());
          continue;
        }
        if (keywords.count(k)) {
          VORN_LOG(logger(), Logger::WARN, "Skip conflicting keyword %s in realm %s in %s in custom krb5.conf.",
                   it->c_str(), name.c_str(), header.c_str());
          continue;
        }
        buf << " " << *it << "\n";
      }
    }
    if (closed) {
      buf << line << "\n";
    } else {
      // The file ended inside the block, so the brace is added after the merged lines and the
      // driver is told to stop.
      buf << "}\n";
      atEnd = true;
      break;
    }
  }
  for (const std::string& opener : customOpeners) {
    // Blocks the file has were merged above; adding them here would repeat the realm.
    if (fileOpeners.count(opener)) continue;
    buf << opener << "\n";
    auto it = section.begin();
    while (it != section.end() && *it != opener) ++it;
    // A nested opener and a blank line stay as they are; any other line is
    // indented by one blank.
    for (++it; it != section.end() && !(it->size() && (*it)[0] == '}'); ++it)
      buf << (it->empty() || it->back() == '{' ? "" : " ") << *it << "\n";
    // The copy stops before the custom block's closing line, or at the end of the section, so the
    // brace is always written here.
    buf << "}\n";
  }
  out << buf.str();
}

void updateKrb5ConfCustom(Krb5ConfEditor& editor, const std::string& confPath, const std::string& customValue) {
  struct stat st;
  if (::stat(confPath.c_str(), &st) != 0) {
    VORN_LOG(logger(), Logger::DEBUG, "krb5.conf does not exist. Unable to merge the custom file into krb5.conf");
    return;
  }
  updateKrb5ConfCustomLines(editor, confPath, customLines(), customValue);
}

void updateKrb5ConfCustomLines(Krb5ConfEditor& editor, const std::string& confPath,
                               const std::list<std::string>& custom, const std::string& customValue) {
  // Runs on the file that writeKrb5ConfFile has just installed and installs a second time. That
  // rotates the backups again: the slot filled now holds the file as it was before the merge, so
  // an update with a custom file makes two backups.
  std::ifstream in(confPath);
  if (!in) {
    VORN_LOG(logger(), Logger::DEBUG,
             "Could not open krb5.conf for reading. Unable to merge the custom file into krb5.conf");
    return;
  }
  const std::string tmpPath = confPath + ".tmp";
  // No lines at all is taken as a custom file that couldn't be read, not as a wish for empty
  // sections, and the installed file stays as it is.
  if (custom.empty()) {
    VORN_LOG(logger(), Logger::WARN,
             "Cannot read the specified custom krb5.conf: %s. Please check if the file exists, is not empty and is "
             "root-owned.",
             customValue.c_str());
    return;
  }
  std::ostringstream out;
  bool seen[REPLACED_COUNT] = {};
  std::string line;
  bool atEnd = !readLine(in, line);
  // The same contract as in writeKrb5ConfFile: the header is written here, and the section
  // function leaves the next header in line or sets atEnd, hence the continue without reading.
  while (!atEnd) {
    out << line << "\n";
    if (startsWithNoCase(line, "[libdefaults]")) {
      updateLibDefaultsOrDomainRealmSectionCustom(editor, custom, in, out, line, "[libdefaults]", atEnd);
      continue;
    }
    if (startsWithNoCase(line, "[domain_realm]")) {
      updateLibDefaultsOrDomainRealmSectionCustom(editor, custom, in, out, line, "[domain_realm]", atEnd);
      continue;
    }
    if (startsWithNoCase(line, "[realms]")) {
      updateRealmsSectionCustom(editor, custom, in, out, line, "[realms]", atEnd);
      continue;
    }
    bool handled = false;
    for (size_t i = 0; i < REPLACED_COUNT && !handled; ++i) {
      // The closing bracket is part of the compared text, so "[kdc]" doesn't match a
      // "[kdcdefaults]" line.
      if (startsWithNoCase(line, REPLACED_SECTIONS[i])) {
        replaceSectionFromCustom(editor, custom, in, out, line, REPLACED_SECTIONS[i], atEnd);
        seen[i] = handled = true;
      }
    }
    if (!handled) atEnd = !readLine(in, line);
  }
  // Custom sections the file lacks are added whole at the end. The three merged sections have no
  // such pass; writeKrb5ConfFile puts their headers into each file it writes.
  for (size_t i = 0; i < REPLACED_COUNT; ++i) {
    if (seen[i]) continue;
    bool found = false;
    const std::list<std::string> body = customSection(custom, REPLACED_SECTIONS[i], &found);
    if (!found) continue;
    out << REPLACED_SECTIONS[i] << "\n";
    for (const std::string& l : body) out << l << "\n";
  }
  in.close();
  // Failing to write the temporary file gives up the merge quietly, as the configuration already
  // installed is complete without it. An exception from the install below does reach the caller.
  try {
    writeTempFile(tmpPath, out.str(), "cannot create temporary conf file for update");
  } catch (const vorn::IOException&) {
    VORN_LOG(logger(), Logger::DEBUG,
             "Could not create a temporary krb5.conf for updating. Unable to merge the custom file into krb5.conf");
    return;
  }
  replaceKrb5ConfWithBackup(confPath, tmpPath);
}

// ---- entry point ------------------------------------------------------------------------------

void setKrb5ConfKdcLookup(Krb5ConfKdcLookup lookup) { state().kdcLookup = std::move(lookup); }

// Takes no lock, so it belongs before the first update; an empty function removes the hook again.
void setKrb5ConfStepHook(std::function<void(const char*)> hook) { state().stepHook = std::move(hook); }

namespace {

std::list<std::string> locatorKdcs(const std::string& domain, unsigned flags) {
  // An installed lookup replaces the real search entirely. Just the host names are used from the
  // search result, since writeServerLines puts in its own ports.
  if (state().kdcLookup) return state().kdcLookup(domain, flags);
  std::list<HostPort> dcs;
  NetworkState::getDCsForDomain(domain, ServiceType::KDC, dcs, flags, false);
  std::list<std::string> hosts;
  for (const HostPort& dc : dcs) hosts.push_back(dc.host);
  return hosts;
}

}  // namespace

void updateKrb5Conf(const std::string& hostName, const std::string& domain, const std::string& preferredKdc,
                    const std::list<std::pair<std::string, std::string>>& domainSites,
                    const vorn::AltUpnMap* altUpn,
                    const std::map<std::string, std::list<std::string>>* switchedServers) {
  // Taken before the settings are read, so a second caller waits and then works on the finished
  // file of the first.
  vorn::PlainLock guard(state().updateMutex);
  if (!vorn::Props()->getBool(vorn::PN::KRB5_VORND_AUTOEDIT, defaultKrb5AutoEdit())) {
    VORN_LOG(logger(), Logger::DEBUG, "krb5.conf file is not being edited because %s is set to false.",
             vorn::PN::KRB5_VORND_AUTOEDIT.c_str());
    return;
  }
  Krb5ConfEditor editor;
  // The host, the domain and the domain with a leading dot are all mapped to the realm; in
  // [domain_realm] the dotted form covers the hosts below the domain.
  editor.setDomainRealm(hostName, domain);
  editor.setDomainRealm(domain, domain);
  editor.setDomainRealm("." + domain, domain);
  const std::string longName = longHostName();
  std::string::size_type dot = longName.find('.');
  // "web1.corp.ex.com" gives "corp.ex.com"; a name without a dot is used whole. When the host's
  // DNS domain differs from the joined domain, it is mapped to the realm as well, so that the
  // host's neighbours resolve to it.
  const std::string hostDomain = dot == std::string::npos ? longName : longName.substr(dot + 1);
  if (hostDomain != domain) {
    editor.setDomainRealm(hostDomain, domain);
    editor.setDomainRealm("." + hostDomain, domain);
  }
  for (const auto& pair : domainSites) {
    const std::string& d = pair.first;
    // The try is inside the loop so that a failed lookup costs one domain and not the update.
    try {
      const bool anySite = boolSetting(vorn::PN::KRB5_CONF_DOMAINREALM_ANYSITE, false);
      const std::list<std::string> kdcs = locatorKdcs(d, 0x1u | (anySite ? 0x80u : 0u));
      // Without KDCs the domain gets no list, not even the preferred one, and updateRealmSection
      // then doesn't replace its servers; those already in the file stay usable.
      if (kdcs.empty()) {
        VORN_LOG(logger(), Logger::WARN, "Can not get KDC for the domain '%s'", d.c_str());
        continue;
      }
      // Added before the found servers so that it heads the list. With dc2 preferred and dc1, dc2
      // found, the list is dc2, dc1, because the second dc2 is recognised as known.
      if (d == domain) editor.addRealmHost(d, preferredKdc, true, true);
      for (const std::string& host : kdcs) editor.addRealmHost(d, host, false, true);
    } catch (const std::exception& e) {
      VORN_LOG(logger(), Logger::WARN,
               "Problem updating krb5.conf file with information about domain '%s' in site '%s': %s (continuing "
               "with other domain/sites)",
               d.c_str(), pair.second.c_str(), e.what());
    }
  }
  // Comes after the KDC loop, so an entry from these sources overrides the realm that a KDC host
  // of the same name was given.
  updateDomainRealmEntries(editor, altUpn);
  // One setting feeds both ticket lists; the permitted list has a setting of its own, with the
  // same default.
  for (const std::string& name : valueList(vorn::PN::KRB5_TKT_ENCLIST, KRB5_DEFAULT_ENCLIST)) {
    editor.addTgsEnctype(name);
    editor.addTktEnctype(name);
  }
  for (const std::string& name : valueList(vorn::PN::KRB5_PERMITTED_ENCLIST, KRB5_DEFAULT_ENCLIST))
    editor.addPermittedEnctype(name);
  // Last of the sources, so the realm given for a switched server wins over an earlier mapping of
  // that host.
  if (switchedServers) editor.addRealmExtraServers(*switchedServers);
  const std::string path = vorn::Props()->getProperty(vorn::PN::KRB5_CONFFILE_NAME, "/etc/krb5.conf");
  editor.writeKrb5ConfFile(path);
  const std::string customValue = vorn::Props()->getProperty(vorn::PN::KRB5_CONFFILE_NAME_CUSTOM, "");
  // The merge has to follow the write: it reads the installed file and treats the relations found
  // there as taken.
  if (!customValue.empty()) {
    VORN_LOG(logger(), Logger::DEBUG, "Updating krb5.conf with the specified custom Conf File %s.",
             customValue.c_str());
    updateKrb5ConfCustom(editor, path, customValue);
  }
  VORN_LOG(logger(), Logger::INFO, "Wrote %s", path.c_str());
}
