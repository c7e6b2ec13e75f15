// The process-wide configuration store: "/etc/morvex/morvex.conf" read once
// into a case-insensitive map, with typed getters, value lists (also from
// "file:" list files) and dollar expansion of host variables.
#ifndef JUVO_UTIL_INCLUDE_PROPERTIES_H_
#define JUVO_UTIL_INCLUDE_PROPERTIES_H_

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <strings.h>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

// Byte-wise case-insensitive order of keys (strcasecmp).
struct StringCaseLessThan {
  bool operator()(const std::string& a, const std::string& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

typedef std::map<std::string, std::string, StringCaseLessThan> PropertyMap;
typedef std::list<std::string> ValueList;
typedef boost::shared_ptr<const ValueList> ValueListPtr;
typedef std::string (*PropGetDefaultValue)();

// The path of the configuration file under the system's environment; the
// store reads morvex.conf in the environment's configuration root.
extern const char* const PROPERTIES_FILE;  // "/etc/morvex/morvex.conf"

class Properties : public PropertyMap {
 public:
  explicit Properties(bool dumpDebug = false);

  // Lookups hand out copies, so that a concurrent reload never leaves a
  // caller with a reference into an emptied map.
  std::string getProperty(const std::string& key) const;
  std::string operator[](const std::string& key) const;
  std::string getProperty(const std::string& key, const std::string& def) const;
  std::string getProperty(const std::string& key, PropGetDefaultValue def) const;
  // The switch words, in any letter case and untrimmed: "true", "yes" and
  // "1" are true, "false", "no" and "0" false; an absent, empty or other
  // value is def.
  bool getBool(const std::string& key, bool def) const;
  int getInt(const std::string& key, int def) const;
  unsigned getUInt(const std::string& key, unsigned def) const;
  uint64_t getUInt64(const std::string& key, uint64_t def) const;
  // Seconds; see the unit letters s m h d w M y.
  int64_t getTime(const std::string& key, char defaultUnit, unsigned defaultValue) const;
  ValueListPtr getValueList(const std::string& key, const std::string& defaultText = "");
  bool keyExists(const std::string& key) const;
  std::string getPropertyInterValue(const std::string& key) const;
  // Copy of every entry whose key begins with prefix (case-insensitive); null when none.
  std::unique_ptr<PropertyMap> getMap(const std::string& prefix) const;
  // First entry (in map order) whose key begins with prefix, compared with
  // case; false when none.
  bool findPrefix(const std::string& prefix, std::string* key = nullptr, std::string* value = nullptr) const;

  bool isLoaded() const;
  bool operator!() const { return !isLoaded(); }
  bool isChanged() const;
  void setChanged(bool changed);

  void setProperty(const std::string& key, const std::string& value);
  void setPropertyIfNotSet(const std::string& key, const std::string& value);
  // setPropertyIfNotSet by the name the schema code calls it.
  void setIfEmpty(const std::string& key, const std::string& value) { setPropertyIfNotSet(key, value); }
  void setValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  bool addValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  bool delValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  // Removes the key (true when it was there); a save then comments it out.
  bool deleteProperty(const std::string& key);
  // Removes every key that begins with text, compared without regard to case;
  // true when any was removed. An empty text removes nothing.
  bool delPropertySet(const std::string& text);

  // Loading (the file syntax, with dollar expansion of the values); later lines
  // win. Never throws for bad content; a file that cannot be read is logged.
  void load(std::istream& in, bool expand = true);
  void load(const std::string& path, bool expand = true);
  // Empties the store and reads PROPERTIES_FILE again; the load's completion.
  bool reload();

  void store(std::ostream& out, const std::string& header) const;
  void dump() const;

  // Writes the store back into the configuration file at path, keeping the
  // file as its administrator wrote it: comments, blank lines, line order and
  // the text of unchanged properties stay; changed ones are rewritten in
  // place, removed ones commented out, commented-out defaults of set ones
  // brought back, unknown ones appended. Writers of other processes are kept
  // out by the lock file path + ".lock"; the new text goes to path + ".new",
  // which is renamed over path. Changes that another writer saved to the
  // file after this store was loaded from it are kept, so that writers
  // changing different keys never undo each other. A store that did not
  // complete a load is never saved (that would comment out the whole file).
  // 0 when the file was replaced, -1 on every failure (the file then keeps
  // its old content). Holds the store mutex throughout.
  int saveProperty(const std::string& path);
  // Creates the lock file exclusively (mode 0200); waits about one second for
  // another holder and takes over one older than 60 seconds. The descriptor,
  // or -1.
  static int createLockFile(const std::string& lockPath);
  // Closes the descriptor, then removes the lock file: 0, or -1 when either fails.
  static int releaseLockFile(const std::string& lockPath, int fd);
  // line = written key + ": " + written value (or the written items joined by
  // one blank). Always true.
  static bool putPropertyToLine(std::string& line, const std::string& key, const std::string& value,
                                bool escapeDollar);
  static bool putPropertyToLine(std::string& line, const std::string& key, const ValueList& list,
                                bool escapeDollar);

  // The store mutex (recursive); held by the logger's reconfiguration callers.
  Mutex& mutex() const { return m_propProtect; }

  // The file syntax. Pure functions over strings and streams: no lock, no
  // store state.

  // Reads one logical line: a line ending in an unescaped backslash continues
  // on the next physical line (the backslash becomes one blank). With
  // skipComments a comment line ("#" or "!" in column 1) is returned at once;
  // without it a comment continues too and each continuation line loses its
  // leading run of "#" and "!". At the end of the stream nothing is read and
  // both strings are left as they are; otherwise both are cleared first.
  static std::istream& getLine(std::istream& in, std::string& line, std::string& scratch,
                               bool skipComments);
  static std::istream& getLine(std::istream& in, std::string& line);
  // Splits a logical line into key (escapes and enclosing quotes removed) and
  // raw value (white space normalised, control sequences replaced). False for
  // a comment, an empty or blank line, or an empty key.
  static bool getPropertyFromLine(const std::string& line, std::string& key, std::string& value);
  // Outside quotes: leading white space dropped, each run of white space made
  // one blank, one unescaped trailing blank dropped.
  static std::string removeWhitespaces(const std::string& value);
  // Unescaped backslash + f, n, r, t, v becomes the control character.
  static std::string replaceSpecials(const std::string& value);
  // Backslash escapes outside quotes: \xHH, \f \n \r \t \v, \c for c.
  static std::string removeEscapes(const std::string& value);
  // When the whole value is one quoted stretch: unescapeValue of it; else the
  // value. A load judges this on the value before its escapes are removed.
  static std::string removeQuotes(const std::string& value, bool unused = false);
  // Drops the quote characters, interprets escapes inside double quotes and
  // takes single-quoted text literally.
  static std::string unescapeValue(const std::string& value, bool unused = false);
  // The text ends with an odd number of backslashes.
  static bool isEscaped(const std::string& text);
  // The text ends inside an open single or double quote.
  static bool isQuoted(const std::string& text);
  // The written form of a value: a load reads it back as that value.
  static std::string escapeValue(const std::string& value, bool escapeDollar, bool unused = false);
  // The items joined with separator (each in its written form with escape).
  static std::string valueListToString(const ValueList& list, bool escape, bool escapeDollar,
                                       char separator);
  // "file:" + path (judged after escapes are removed), at least five characters.
  static bool isFileReference(const std::string& value);
  // The path of a file reference; empty for any other value.
  static std::string getFileNameFromFileReference(const std::string& value);
  // The items of a list file: one per line, trimmed, comment and empty lines
  // skipped, enclosing quotes removed.
  static ValueListPtr getValueList(std::istream& in);
  // prefix + "." + name ("kelvard." + name without prefix), then "." + suffix.
  static std::string makeKey(const std::string& prefix, const std::string& name,
                             const std::string& suffix = "");

 private:
  friend Properties* Props(bool dumpDebug, bool reload);

  Properties(const Properties&);
  Properties& operator=(const Properties&);

  // Fills m_voru with the host variables. Store mutex held.
  void loadVariable() REQUIRES(m_propProtect);
  // Replaces the dollar references of a raw value. Store mutex held.
  std::string expandEnvVariables(const std::string& value) REQUIRES(m_propProtect);
  // In a line whose comment characters were stripped: the raw key (as
  // getPropertyFromLine reads it) is followed, after blanks and tabs, by ":"
  // or "=". Tells a commented-out property from an ordinary comment.
  static bool keyFollowedBySeparator(const std::string& line);
  // Seconds per unit letter; 0 (with a warning) for an unknown letter.
  static unsigned timeFactor(char unit);

  // The process-wide store and the mutex that guards its creation. The store
  // is never destroyed: code that runs in exit-time destructors (log lines
  // among it) still reads it.
  static Properties* gVornProperties;
  static Mutex gPropMtx;

  mutable Mutex m_propProtect;
  PropertyMap m_stringInterValues GUARDED_BY(m_propProtect);
  PropertyMap m_lastDefaults GUARDED_BY(m_propProtect);
  std::map<std::string, ValueListPtr, StringCaseLessThan> m_stringListCache GUARDED_BY(m_propProtect);
  std::map<std::string, std::string> m_voru GUARDED_BY(m_propProtect);
  bool m_loaded;
  bool m_changed;
  bool m_expand;
  bool m_dumpDebug;
  const std::string m_empty;
  // The file of the last completed file load, and the values and
  // intermediate values as that load left them: a save tells this store's
  // own changes from those another writer made to the file since.
  std::string m_loadedPath;
  PropertyMap m_loadedValues;
  PropertyMap m_loadedInterValues;
};

// The process-wide store, created and loaded from PROPERTIES_FILE on the first
// call; reload re-reads the file first.
Properties* Props(bool dumpDebug = false, bool reload = false);

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_PROPERTIES_H_
