// The process-wide configuration store: "/etc/morvex/morvex.conf" read once
// into a case-insensitive map, with typed getters, value lists (also from
// "file:" list files) and dollar expansion of host variables.
#ifndef JUVO_UTIL_PROPERTIES_H
#define JUVO_UTIL_PROPERTIES_H

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <strings.h>

#include <boost/shared_ptr.hpp>

#include "mutex.h"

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

// The path of the configuration file.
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
  // First key (in map order) that begins with prefix, compared with case; empty when none.
  bool findPrefix(const std::string& prefix, std::string* key = nullptr, std::string* value = nullptr) const;

  bool isLoaded() const;
  bool operator!() const { return !isLoaded(); }
  bool isChanged() const;
  void setChanged(bool changed);

  void setProperty(const std::string& key, const std::string& value);
  void setPropertyIfNotSet(const std::string& key, const std::string& value);
  void setValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  bool addValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  bool delValueList(const std::string& key, const ValueList& list, bool escapeDollar = false);
  bool deleteProperty(const std::string& key);
  bool delPropertySet(const std::string& text);

  // Loading (rules of the file syntax, then dollar expansion).
  void load(std::istream& in, bool expand = true);
  void load(const std::string& path, bool expand = true);
  bool reload();

  void store(std::ostream& out, const std::string& header) const;
  void dump() const;

  // The store mutex (recursive); held by the logger's reconfiguration callers.
  Mutex& mutex() const { return m_propProtect; }

 private:
  Properties(const Properties&);
  Properties& operator=(const Properties&);

  mutable Mutex m_propProtect;
  PropertyMap m_stringInterValues;
  PropertyMap m_lastDefaults;
  std::map<std::string, ValueListPtr, StringCaseLessThan> m_stringListCache;
  std::map<std::string, std::string> m_voru;
  bool m_loaded;
  bool m_changed;
  bool m_expand;
  bool m_dumpDebug;
  const std::string m_empty;
};

// The process-wide store, created and loaded from PROPERTIES_FILE on the first
// call; reload re-reads the file first.
Properties* Props(bool dumpDebug = false, bool reload = false);

}  // namespace vorn

#endif  // JUVO_UTIL_PROPERTIES_H
