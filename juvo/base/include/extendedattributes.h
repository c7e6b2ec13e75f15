// The AIX and HP-UX user attributes beyond the passwd fields (login
// restrictions, password rules, resource limits, audit settings, last-login
// records) that the system carries on user objects as internal attributes,
// fed from zone-profile keywords. Each table maps a keyword ("aix.maxage")
// to the attribute name ("_Maxage"), its value type, whether it is a list,
// whether it applies to zone-defined local users only, and its default.
//
// The tables are built on first use, never changed afterwards, and read
// without a lock. Keys compare byte by byte, so "aix.SYSTEM" comes first.
#ifndef JUVO_BASE_INCLUDE_EXTENDEDATTRIBUTES_H_
#define JUVO_BASE_INCLUDE_EXTENDEDATTRIBUTES_H_

#include <map>
#include <string>

namespace vorn {

// The default of an attribute that has none (an empty text is a real
// default).
extern const char* const NO_DEFAULT_VALUE;  // "zav_no_default"

struct ExtendedAttribute {
  enum Kind { Number = 0, Boolean = 1, Text = 2 };

  std::string name;      // the key
  std::string vornName;  // the attribute on the user object
  int kind = Text;
  bool multiValued = false;  // a list (joined with "," in local files)
  bool localOnly = false;    // for zone-defined local users only
  std::string defaultValue = NO_DEFAULT_VALUE;
};

// One table: keyword to entry.
class ExtendedAttributeTable {
 public:
  typedef std::map<std::string, ExtendedAttribute> Map;

  Map::const_iterator begin() const { return m_attributes.begin(); }
  Map::const_iterator end() const { return m_attributes.end(); }
  size_t size() const { return m_attributes.size(); }

  // The entry of key; an absent key gets a default entry first.
  ExtendedAttribute& getExtendedAttribute(const std::string& key);
  void addExtendedAttribute(const std::string& key, const std::string& vornName, int kind, bool multiValued,
                            bool localOnly, const std::string& defaultValue = NO_DEFAULT_VALUE);
  // The entry of key; vorn::NotFoundException "No such attribute '%s'"
  // (code 0) when the table has none.
  const ExtendedAttribute& lookupExtendedAttribute(const std::string& key) const;

 protected:
  ExtendedAttributeTable() {}

 private:
  Map m_attributes;
};

// The 88 AIX user attributes.
class AixUserExtendedAttributes : public ExtendedAttributeTable {
 public:
  static const AixUserExtendedAttributes& Instance();

 private:
  AixUserExtendedAttributes();
};

// The 27 HP-UX user attributes.
class HpuxUserExtendedAttributes : public ExtendedAttributeTable {
 public:
  static const HpuxUserExtendedAttributes& Instance();

 private:
  HpuxUserExtendedAttributes();
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTENDEDATTRIBUTES_H_
