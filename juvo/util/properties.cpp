// The process-wide configuration store and the syntax of its file.
#include "juvo/util/include/properties.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <vector>

#include <boost/make_shared.hpp>

#include "juvo/util/include/env.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/secure_ifstream.h"
#include "juvo/util/include/secure_open.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/strutil.h"

namespace vorn {

const char* const PROPERTIES_FILE = "/etc/morvex/morvex.conf";

Properties* Properties::gVornProperties = nullptr;
Mutex Properties::gPropMtx;

namespace {

const char* const LOGGER_NAME = "util.properties";
const char* const WHITESPACE = " \t\n\r\v\f";
const char* const LIST_SEPARATORS = " \t\n\r\v\f,";
const char* const UNKNOWN_VALUE = "<unknown>";
// The configuration file: morvex.conf in the environment's configuration
// root, which is PROPERTIES_FILE under the system's environment.
const char* const CONFIGURATION_FILE_NAME = "morvex.conf";

std::string configurationFile() { return Env::current().configRoot() + CONFIGURATION_FILE_NAME; }

// The published store, so that lookups after creation take no lock.
std::atomic<Properties*> gPublished(nullptr);

// Looked up once: the typed getters log through it on every read.
const LoggerPtr& logger() {
  static const KeptLogger* const kept = new KeptLogger(LOGGER_NAME);
  return kept->get();
}

bool isWhite(char c) { return c != '\0' && std::strchr(WHITESPACE, c) != nullptr; }
bool isListSeparator(char c) { return c != '\0' && std::strchr(LIST_SEPARATORS, c) != nullptr; }

// The control character of an escape letter f, n, r, t, v; 0 for any other.
char controlFor(char letter) {
  switch (letter) {
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return 0;
  }
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Quote state while scanning a text left to right: an unescaped double quote
// opens or closes double-quoted text outside single quotes, an unescaped
// single quote single-quoted text outside double quotes. A character is
// escaped when an odd run of backslashes precedes it.
class QuoteState {
 public:
  // The quote that is open before the next character: 0, '"' or '\''.
  char open() const { return m_open; }
  // The next character is escaped.
  bool escaped() const { return m_oddBackslashes; }
  void feed(char c) {
    if (!m_oddBackslashes) {
      if (c == '"' && m_open != '\'') m_open = m_open == '"' ? 0 : '"';
      else if (c == '\'' && m_open != '"') m_open = m_open == '\'' ? 0 : '\'';
    }
    m_oddBackslashes = c == '\\' ? !m_oddBackslashes : false;
  }

 private:
  char m_open = 0;
  bool m_oddBackslashes = false;
};

// Interprets the escape that starts with the backslash at v[i]; appends its
// result to out and returns the number of characters it covers. A lone
// backslash at the end, and "\x" with fewer than two characters after it,
// stay as they are.
size_t appendEscape(const std::string& v, size_t i, std::string& out) {
  if (i + 1 >= v.size()) {
    out += '\\';
    return 1;
  }
  char d = v[i + 1];
  if (d == 'x') {
    if (i + 3 >= v.size()) {
      out += "\\x";
      return 2;
    }
    char digits[3] = {v[i + 2], v[i + 3], 0};
    out += static_cast<char>(std::strtol(digits, nullptr, 16));
    return 4;
  }
  char control = controlFor(d);
  out += control ? control : d;
  return 2;
}

// Where the raw key that begins at start ends: at the first unescaped white
// space, ":" or "=", or at the end of the line.
size_t rawKeyEnd(const std::string& line, size_t start) {
  size_t end = start;
  bool escaped = false;
  for (; end < line.size(); ++end) {
    char c = line[end];
    if (!escaped && (isWhite(c) || c == ':' || c == '=')) break;
    escaped = c == '\\' ? !escaped : false;
  }
  return end;
}

// The whole value is one quoted stretch: at least two characters, a quote
// first, and the first unescaped occurrence of that quote after it last.
bool isOneQuotedStretch(const std::string& value) {
  if (value.size() < 2) return false;
  const char quote = value[0];
  if (quote != '"' && quote != '\'') return false;
  bool escaped = false;
  for (size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    if (c == quote && !escaped) return i == value.size() - 1;
    escaped = c == '\\' ? !escaped : false;
  }
  return false;
}

// Escapes outside quotes, then enclosing quotes. Whether the value is one
// quoted stretch is judged on the value as written, so that an escaped quote
// at its start (the written form of a value that begins with a quote) never
// becomes an enclosing quote. Otherwise the same as removeEscapes followed by
// removeQuotes: escapes leave a quoted stretch untouched.
std::string finalValue(const std::string& value) {
  if (isOneQuotedStretch(value)) return Properties::unescapeValue(value);
  return Properties::removeEscapes(value);
}

}  // namespace

Properties::Properties(bool dumpDebug)
    : m_loaded(false), m_changed(false), m_expand(true), m_dumpDebug(dumpDebug) {}

// ---- Lookups --------------------------------------------------------------

std::string Properties::getProperty(const std::string& key) const {
  Lock lock(m_propProtect);
  auto it = find(key);
  return it == end() ? m_empty : it->second;
}

std::string Properties::operator[](const std::string& key) const { return getProperty(key); }

std::string Properties::getProperty(const std::string& key, const std::string& def) const {
  Lock lock(m_propProtect);
  auto it = find(key);
  return it == end() ? def : it->second;
}

std::string Properties::getProperty(const std::string& key, PropGetDefaultValue def) const {
  {
    Lock lock(m_propProtect);
    auto it = find(key);
    if (it != end()) return it->second;
  }
  // The default is computed outside the lock: it may read the store itself.
  return def ? def() : m_empty;
}

bool Properties::getBool(const std::string& key, bool def) const {
  const std::string raw = getProperty(key);
  if (raw.empty()) return def;  // absent, the common case: none of the words
  const std::string value = toLower(raw);
  if (value == "true" || value == "yes" || value == "1") return true;
  if (value == "false" || value == "no" || value == "0") return false;
  return def;
}

int Properties::getInt(const std::string& key, int def) const {
  std::string value = getProperty(key);
  if (value.empty()) return def;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

unsigned Properties::getUInt(const std::string& key, unsigned def) const {
  std::string value = getProperty(key);
  if (value.empty()) return def;
  return static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
}

uint64_t Properties::getUInt64(const std::string& key, uint64_t def) const {
  std::string value = getProperty(key);
  if (value.empty()) return def;
  return static_cast<uint64_t>(std::strtoull(value.c_str(), nullptr, 10));
}

unsigned Properties::timeFactor(char unit) {
  switch (unit) {
    case 's': return 1;
    case 'm': return 60;
    case 'h': return 3600;
    case 'd': return 86400;
    case 'w': return 604800;
    case 'M': return 2628000;
    case 'y': return 31536000;
    default: break;
  }
  VORN_LOG(logger(), Logger::WARN, "Bad unit specification in property file: %c", unit);
  return 0;
}

int64_t Properties::getTime(const std::string& key, char defaultUnit, unsigned defaultValue) const {
  // Products wrap: results beyond 32 bits are not supported.
  const uint32_t defaultResult = defaultValue * timeFactor(defaultUnit);
  std::string value = getProperty(key);
  int64_t result = defaultResult;
  if (!value.empty()) {
    int number = static_cast<int>(defaultValue);
    char unit = defaultUnit;
    int fields = std::sscanf(value.c_str(), "%d%c", &number, &unit);
    if (fields == 2 && number >= 0) {
      unsigned factor = timeFactor(unit);
      if (factor != 0)
        result = static_cast<int32_t>(static_cast<uint32_t>(number) * factor);
    } else if (number == -1) {
      result = -1;  // "never"
    } else if (number < 0) {
      VORN_LOG(logger(), Logger::WARN,
               "Negative time specification in property file for %s is ignored.  Using default.",
               key.c_str());
    } else if (fields == 1) {
      result = static_cast<int32_t>(static_cast<uint32_t>(number) * timeFactor(defaultUnit));
    }
  }
  VORN_LOG(logger(), Logger::TRACE, "%s: %ld seconds", key.c_str(), static_cast<long>(result));
  return result;
}

bool Properties::keyExists(const std::string& key) const {
  Lock lock(m_propProtect);
  return find(key) != end();
}

std::string Properties::getPropertyInterValue(const std::string& key) const {
  Lock lock(m_propProtect);
  auto it = m_stringInterValues.find(key);
  return it == m_stringInterValues.end() ? m_empty : it->second;
}

std::unique_ptr<PropertyMap> Properties::getMap(const std::string& prefix) const {
  std::unique_ptr<PropertyMap> result;
  Lock lock(m_propProtect);
  for (const auto& entry : *this) {
    if (::strncasecmp(entry.first.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    if (!result) result.reset(new PropertyMap);
    result->insert(entry);
  }
  return result;
}

bool Properties::findPrefix(const std::string& prefix, std::string* key, std::string* value) const {
  Lock lock(m_propProtect);
  for (const auto& entry : *this) {
    if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
    if (key) *key = entry.first;
    if (value) *value = entry.second;
    return true;
  }
  return false;
}

bool Properties::isLoaded() const {
  Lock lock(m_propProtect);
  return m_loaded;
}

bool Properties::isChanged() const {
  Lock lock(m_propProtect);
  return m_changed;
}

void Properties::setChanged(bool changed) {
  Lock lock(m_propProtect);
  m_changed = changed;
}

// ---- Value lists ----------------------------------------------------------

ValueListPtr Properties::getValueList(const std::string& key, const std::string& defaultText) {
  Lock lock(m_propProtect);
  LoggerPtr log = logger();

  bool useOwnValue = true;
  auto cached = m_stringListCache.find(key);
  if (cached != m_stringListCache.end()) {
    auto lastDefault = m_lastDefaults.find(key);
    if (lastDefault == m_lastDefaults.end() || lastDefault->second == defaultText)
      return cached->second;
    // The cached list came from another default: the own value gave nothing.
    m_lastDefaults.erase(lastDefault);
    m_stringListCache.erase(cached);
    useOwnValue = false;
  }

  // The own value is the intermediate text of the line; a value set in memory
  // with setProperty has none and is split as it stands, so that it is a list
  // source like a value read from the file.
  std::string ownValue;
  if (useOwnValue) {
    auto inter = m_stringInterValues.find(key);
    if (inter != m_stringInterValues.end()) {
      ownValue = inter->second;
    } else {
      const PropertyMap& base = *this;
      auto value = base.find(key);
      if (value != base.end()) ownValue = value->second;
    }
  }
  const std::string* sources[2] = {&ownValue, &defaultText};
  for (int s = 0; s < 2; ++s) {
    const std::string& source = *sources[s];
    if (source.empty()) continue;
    const bool fromDefault = s == 1;
    boost::shared_ptr<ValueList> items;

    if (isFileReference(source)) {
      std::string path = getFileNameFromFileReference(source);
      try {
        secure_ifstream in(path.c_str());
        if (!in) {
          VORN_LOG(log, fromDefault ? Logger::DEBUG : Logger::WARN,
                   "Unable to open property values file: %s", path.c_str());
          continue;
        }
        items = boost::const_pointer_cast<ValueList>(getValueList(in));
      } catch (const FileSecurityException& e) {
        const char* p = e.path().c_str();
        const char* k = key.c_str();
        switch (e.code()) {
          case SECURE_OPEN_MISSING:
            VORN_LOG(log, Logger::DEBUG, "Config file [%s] does not exist.", p);
            break;
          case SECURE_OPEN_NOT_ROOT:
            VORN_LOG(log, Logger::WARN,
                     "Config file [%s] is not owned by root. Skip reading config file for property "
                     "%s. Please change its owner to root to enhance security.",
                     p, k);
            break;
          case SECURE_OPEN_WORLD:
            VORN_LOG(log, Logger::WARN,
                     "Config file [%s] is world writable. Skip reading config file for property "
                     "%s. Please ensure the file is not world writable to enhance security.",
                     p, k);
            break;
          case SECURE_OPEN_DENIED:
            VORN_LOG(log, Logger::WARN,
                     "No permission to access config file [%s]. Skip reading config file for "
                     "property %s. Please ensure the file is accessible.",
                     p, k);
            break;
          case SECURE_OPEN_SYMLINK:
            VORN_LOG(log, Logger::WARN,
                     "Config file [%s] is symlink. Skip reading config file for property %s. "
                     "Please ensure the file is not symlink",
                     p, k);
            break;
          case SECURE_OPEN_HARDLINKS:
            VORN_LOG(log, Logger::WARN,
                     "Config file [%s] has more than one hardlinks. Skip reading config file for "
                     "property %s. Please ensure the file has only one hardlink",
                     p, k);
            break;
          case SECURE_OPEN_NOT_REGULAR:
            VORN_LOG(log, Logger::WARN,
                     "Config file [%s] is not a regular file. Skip reading config file for "
                     "property %s. Please ensure the file is a regular file.",
                     p, k);
            break;
          default:
            VORN_LOG(log, Logger::DEBUG,
                     "Cannot open config file [%s] due to unknown error. Skip reading config "
                     "file for property %s (status=%d).",
                     p, k, e.code());
            break;
        }
        continue;
      }
    } else {
      // Items are separated by runs of separators; an escaped separator or
      // one inside quotes belongs to the item.
      items = boost::make_shared<ValueList>();
      std::string item;
      for (char c : source) {
        if (isListSeparator(c) && !isEscaped(item) && !isQuoted(item)) {
          if (!item.empty()) items->push_back(finalValue(item));
          item.clear();
        } else {
          item += c;
        }
      }
      if (!item.empty()) items->push_back(finalValue(item));
    }

    if (log && log->isEnabled(Logger::TRACE)) {
      std::string text = key + ": ";
      for (const auto& i : *items) text += "(" + i + "), ";
      VORN_LOG(log, Logger::DEBUG, "Property list %s", text.c_str());
    }
    if (fromDefault) m_lastDefaults[key] = defaultText;
    // No named local of the result type here: GCC 12 may destroy such a
    // return-slot variable on the exception path of a later loop iteration.
    return m_stringListCache[key] = items;
  }

  m_lastDefaults[key] = defaultText;
  return m_stringListCache[key] = boost::make_shared<ValueList>();
}

// ---- Changes in memory ----------------------------------------------------

void Properties::setProperty(const std::string& key, const std::string& value) {
  Lock lock(m_propProtect);
  PropertyMap& base = *this;
  base[key] = value;
  m_stringInterValues.erase(key);
  m_lastDefaults.erase(key);
  m_stringListCache.erase(key);
  m_changed = true;
}

void Properties::setPropertyIfNotSet(const std::string& key, const std::string& value) {
  Lock lock(m_propProtect);
  if (getProperty(key).empty()) setProperty(key, value);
}

void Properties::setValueList(const std::string& key, const ValueList& list, bool escapeDollar) {
  Lock lock(m_propProtect);
  PropertyMap& base = *this;
  base[key] = valueListToString(list, false, escapeDollar, ' ');
  m_stringInterValues[key] = valueListToString(list, true, escapeDollar, ' ');
  m_lastDefaults.erase(key);
  m_stringListCache.erase(key);
  m_changed = true;
}

bool Properties::addValueList(const std::string& key, const ValueList& list, bool escapeDollar) {
  Lock lock(m_propProtect);
  ValueListPtr current = getValueList(key, "");
  std::vector<std::string> have(current->begin(), current->end());
  std::vector<std::string> add(list.begin(), list.end());
  std::sort(have.begin(), have.end());
  std::sort(add.begin(), add.end());
  ValueList merged;
  std::merge(have.begin(), have.end(), add.begin(), add.end(), std::back_inserter(merged));
  merged.unique();
  if (valueListToString(merged, false, false, ' ') == getProperty(key)) return false;
  setValueList(key, merged, escapeDollar);
  return true;
}

bool Properties::delValueList(const std::string& key, const ValueList& list, bool escapeDollar) {
  Lock lock(m_propProtect);
  ValueListPtr current = getValueList(key, "");
  ValueList rest(current->begin(), current->end());
  bool removed = false;
  for (const auto& item : list) {
    auto it = std::find(rest.begin(), rest.end(), item);
    if (it == rest.end()) continue;
    rest.erase(it);
    removed = true;
  }
  if (removed) setValueList(key, rest, escapeDollar);
  return removed;
}

bool Properties::deleteProperty(const std::string& key) {
  Lock lock(m_propProtect);
  bool removed = erase(key) > 0;
  m_stringInterValues.erase(key);
  m_lastDefaults.erase(key);
  m_stringListCache.erase(key);
  if (removed) m_changed = true;
  return removed;
}

bool Properties::delPropertySet(const std::string& text) {
  if (text.empty()) return false;
  Lock lock(m_propProtect);
  std::vector<std::string> keys;
  for (const auto& entry : *this)
    if (::strncasecmp(entry.first.c_str(), text.c_str(), text.size()) == 0) keys.push_back(entry.first);
  for (const auto& key : keys) deleteProperty(key);
  return !keys.empty();
}

// ---- Loading ----------------------------------------------------------------

void Properties::loadVariable() {
  static const struct {
    const char* name;
    const char* setting;
  } variables[] = {{"JOINNAME", SETTING_HOST_NAME},
                   {"PREW2KNAME", SETTING_PREW2K_HOST_NAME},
                   {"SITE", SETTING_MACHINE_SITE},
                   {"DOMAIN", SETTING_DOMAIN_NAME},
                   {"ZONE", SETTING_ZONE_REALNAME}};
  for (const auto& v : variables) {
    std::string value;
    try {
      // From the setting's file only: a "voru." property does not override
      // a host variable. A failure gives the variable the text "<unknown>".
      value = loadSettingFromFile(v.setting);
    } catch (const VORNException&) {
      value = UNKNOWN_VALUE;
    }
    if (std::string(v.name) == "ZONE") {
      // A zone held as a DN gives the name of its first CN= or OU= part.
      size_t marker = value.find("CN=");
      if (marker == std::string::npos) marker = value.find("OU=");
      if (marker != std::string::npos) {
        size_t start = marker + 3;
        size_t comma = value.find(',');
        if (comma != std::string::npos && comma > marker)
          value = value.substr(start, comma - start);
        else
          value = value.substr(start);
      }
    }
    m_voru[v.name] = value;
  }
}

std::string Properties::expandEnvVariables(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  QuoteState quotes;
  size_t i = 0;
  while (i < value.size()) {
    char c = value[i];
    if (c != '$' || quotes.open() == '\'' || quotes.escaped()) {
      out += c;
      quotes.feed(c);
      ++i;
      continue;
    }
    quotes.feed(c);
    size_t end = i + 1;
    if (end < value.size() && value[end] >= '0' && value[end] <= '9') {
      ++end;  // $1abc names "1"
    } else {
      while (end < value.size() && isNameChar(value[end])) ++end;
    }
    std::string name = value.substr(i + 1, end - i - 1);
    i = end;

    std::string replacement = m_voru[name];
    if (replacement.empty()) {
      const char* env = std::getenv(name.c_str());
      if (env) {
        replacement = env;
      } else {
        auto earlier = m_stringInterValues.find(name);
        if (earlier != m_stringInterValues.end()) replacement = earlier->second;
      }
    }
    if (!replacement.empty()) out += removeQuotes(replacement);
  }
  return out;
}

void Properties::load(std::istream& in, bool expand) {
  Lock lock(m_propProtect);
  LoggerPtr log = logger();
  m_loaded = false;
  m_changed = false;
  m_expand = expand;
  m_stringInterValues.clear();
  m_lastDefaults.clear();
  m_stringListCache.clear();
  m_loadedPath.clear();
  m_loadedValues.clear();
  m_loadedInterValues.clear();

  if (in.fail()) {
    VORN_LOG(log, Logger::ERROR, "No property stream available");
    return;
  }
  loadVariable();

  PropertyMap& base = *this;
  std::string line;
  std::string scratch;
  line.reserve(1024);
  scratch.reserve(1024);
  std::string key;
  std::string value;
  while (getLine(in, line, scratch, true)) {
    if (!getPropertyFromLine(line, key, value)) continue;
    if (m_expand) value = expandEnvVariables(value);
    m_stringInterValues[key] = value;
    base[key] = finalValue(value);
  }
  if (in.bad()) return;

  m_loaded = true;
  m_changed = false;
  // The logging keys are the process's: only its own store applies them. A
  // store a caller loads for itself must not move the process's log (nor
  // create the file its destination names).
  if (gPublished.load(std::memory_order_acquire) == this) ReconfigureLevels(*this);

  if (log && log->isEnabled(Logger::DEBUG)) {
    for (const auto& entry : base)
      VORN_LOG(log, m_dumpDebug ? Logger::DEBUG : Logger::TRACE, "property: %s=%s",
               entry.first.c_str(), entry.second.c_str());
  }
}

void Properties::load(const std::string& path, bool expand) {
  Lock lock(m_propProtect);
  m_loaded = false;
  std::ifstream in(path.c_str());
  if (in.is_open()) load(in, expand);
  if (!m_loaded) {
    VORN_LOG(logger(), Logger::ERROR, "Unable to load property file: %s", path.c_str());
    return;
  }
  // What the file held, for a later save to tell this store's changes apart.
  m_loadedPath = path;
  m_loadedValues = *this;
  m_loadedInterValues = m_stringInterValues;
}

bool Properties::reload() {
  Lock lock(m_propProtect);
  clear();
  m_stringInterValues.clear();
  m_lastDefaults.clear();
  m_stringListCache.clear();
  m_voru.clear();
  m_loaded = false;
  load(configurationFile(), true);
  return m_loaded;
}

// ---- Output -------------------------------------------------------------------

void Properties::store(std::ostream& out, const std::string& header) const {
  Lock lock(m_propProtect);
  if (!header.empty()) out << "#" << header << "\n";
  for (const auto& entry : *this) out << entry.first << "=" << entry.second << "\n";
}

void Properties::dump() const {
  std::ofstream out("/dev/stderr");
  store(out, "Properties dump");
}

// ---- File syntax --------------------------------------------------------------

std::istream& Properties::getLine(std::istream& in, std::string& line, std::string& scratch,
                                  bool skipComments) {
  // Checked before anything is read, so that at the end both strings stay.
  if (!in.good() || in.peek() == std::char_traits<char>::eof()) {
    in.setstate(std::ios::failbit);
    return in;
  }
  line.clear();
  scratch.clear();
  std::getline(in, scratch);
  line = scratch;
  const bool comment = !line.empty() && (line[0] == '#' || line[0] == '!');
  if (comment && skipComments) return in;
  while (isEscaped(line)) {
    line[line.size() - 1] = ' ';
    // A final line without a line feed has already set the end of the stream.
    if (!in.good()) break;
    if (!std::getline(in, scratch)) {
      // Nothing followed: the line ends here, and the stream stays usable for
      // this last line.
      in.clear(in.rdstate() & ~std::ios::failbit);
      break;
    }
    if (comment) scratch.erase(0, scratch.find_first_not_of("#!"));
    line += scratch;
  }
  return in;
}

std::istream& Properties::getLine(std::istream& in, std::string& line) {
  std::string scratch;
  scratch.reserve(1024);
  return getLine(in, line, scratch, true);
}

bool Properties::getPropertyFromLine(const std::string& line, std::string& key, std::string& value) {
  if (line.empty() || line[0] == '#' || line[0] == '!') return false;
  size_t start = line.find_first_not_of(WHITESPACE);
  if (start == std::string::npos) return false;

  const size_t end = rawKeyEnd(line, start);
  std::string parsedKey = finalValue(line.substr(start, end - start));
  if (parsedKey.empty()) return false;

  std::string raw;
  if (end < line.size()) {
    char separator = line[end];
    size_t valueStart = end + 1;
    if ((isWhite(separator) || separator == ':') && valueStart < line.size() &&
        line[valueStart] == '=')
      ++valueStart;
    raw = line.substr(valueStart);
  }
  key = parsedKey;
  value = replaceSpecials(removeWhitespaces(raw));
  return true;
}

bool Properties::keyFollowedBySeparator(const std::string& line) {
  size_t i = line.find_first_not_of(WHITESPACE);
  if (i == std::string::npos) return false;
  i = rawKeyEnd(line, i);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && (line[i] == ':' || line[i] == '=');
}

std::string Properties::removeWhitespaces(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  QuoteState quotes;
  bool pendingBlank = false;
  for (char c : value) {
    if (quotes.open() == 0 && isWhite(c)) {
      if (!out.empty()) pendingBlank = true;
    } else {
      if (pendingBlank) out += ' ';
      pendingBlank = false;
      out += c;
    }
    quotes.feed(c);
  }
  // The trailing blank stays only when it is escaped.
  if (pendingBlank && isEscaped(out)) out += ' ';
  return out;
}

std::string Properties::replaceSpecials(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '\\') {
      out += value[i++];
      continue;
    }
    // Only the last backslash of a run can be unescaped.
    size_t runEnd = i;
    while (runEnd < value.size() && value[runEnd] == '\\') ++runEnd;
    size_t run = runEnd - i;
    char control = runEnd < value.size() ? controlFor(value[runEnd]) : 0;
    if (run % 2 == 1 && control) {
      out.append(run - 1, '\\');
      out += control;
      i = runEnd + 1;
    } else {
      out.append(run, '\\');
      i = runEnd;
    }
  }
  return out;
}

std::string Properties::removeEscapes(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  QuoteState quotes;  // judged on the value as given
  size_t i = 0;
  while (i < value.size()) {
    char c = value[i];
    if (c == '\\' && quotes.open() == 0) {
      size_t n = appendEscape(value, i, out);
      for (size_t k = 0; k < n; ++k) quotes.feed(value[i + k]);
      i += n;
    } else {
      out += c;
      quotes.feed(c);
      ++i;
    }
  }
  return out;
}

std::string Properties::removeQuotes(const std::string& value, bool unused) {
  (void)unused;
  return isOneQuotedStretch(value) ? unescapeValue(value) : value;
}

std::string Properties::unescapeValue(const std::string& value, bool unused) {
  (void)unused;
  std::string out;
  out.reserve(value.size());
  char open = 0;
  bool escaped = false;  // inside single quotes only
  size_t i = 0;
  while (i < value.size()) {
    char c = value[i];
    if (open == '\'') {
      // Literal text; only an unescaped single quote ends it.
      if (c == '\'' && !escaped) {
        open = 0;
      } else {
        out += c;
        escaped = c == '\\' ? !escaped : false;
      }
      ++i;
      continue;
    }
    if (c == '\\') {
      i += appendEscape(value, i, out);
    } else if (c == '"') {
      open = open == '"' ? 0 : '"';
      ++i;
    } else if (c == '\'' && open == 0) {
      open = '\'';
      escaped = false;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool Properties::isEscaped(const std::string& text) {
  size_t last = text.find_last_not_of('\\');
  size_t run = last == std::string::npos ? text.size() : text.size() - last - 1;
  return run % 2 == 1;
}

bool Properties::isQuoted(const std::string& text) {
  QuoteState quotes;
  for (char c : text) quotes.feed(c);
  return quotes.open() != 0;
}

std::string Properties::escapeValue(const std::string& value, bool escapeDollar, bool unused) {
  (void)unused;
  const bool hasBlank = value.find(' ') != std::string::npos;
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"':
      case '\'':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '$':
        if (escapeDollar) out += '\\';
        out += c;
        break;
      case ',':
        if (!hasBlank) out += '\\';
        out += c;
        break;
      default:
        out += c;
        break;
    }
  }
  if (hasBlank) out = "\"" + out + "\"";
  return out;
}

std::string Properties::valueListToString(const ValueList& list, bool escape, bool escapeDollar,
                                          char separator) {
  std::string out;
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += separator;
    first = false;
    out += escape ? escapeValue(item, escapeDollar, false) : item;
  }
  return out;
}

bool Properties::isFileReference(const std::string& value) {
  std::string text = removeEscapes(value);
  return text.size() >= 5 && text.compare(0, 5, "file:") == 0;
}

std::string Properties::getFileNameFromFileReference(const std::string& value) {
  if (!isFileReference(value)) return std::string();
  return removeEscapes(value).substr(5);
}

ValueListPtr Properties::getValueList(std::istream& in) {
  boost::shared_ptr<ValueList> items = boost::make_shared<ValueList>();
  std::string line;
  while (std::getline(in, line)) {
    std::string item = trim(line);
    if (item.empty() || item[0] == '#' || item[0] == '!') continue;
    items->push_back(removeQuotes(item));
  }
  return items;
}

std::string Properties::makeKey(const std::string& prefix, const std::string& name,
                                const std::string& suffix) {
  std::string key = prefix.empty() ? "kelvard." + name : prefix + "." + name;
  if (!suffix.empty()) key += "." + suffix;
  return key;
}

// ---- The process-wide store ---------------------------------------------------

Properties* Props(bool dumpDebug, bool reload) {
  Properties* props = gPublished.load(std::memory_order_acquire);
  if (props == nullptr) {
    Lock lock(Properties::gPropMtx);
    props = gPublished.load(std::memory_order_acquire);
    if (props == nullptr) {
      // Published before the load: code reached from the load itself gets the
      // (still empty) store without waiting for its creation.
      props = Properties::gVornProperties = new Properties(dumpDebug);
      gPublished.store(props, std::memory_order_release);
      props->load(configurationFile(), true);
      return props;
    }
  }
  if (reload) props->reload();
  return props;
}

}  // namespace vorn
