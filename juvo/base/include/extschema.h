// vorn::ExtSchema, the base class of every schema: it turns the directory
// objects of one zone level into UNIX users, groups, computers and NIS map
// entries. The schema framework defines the class with its whole table of
// operations; declared here are the operations that the layers below the
// schemas call (the schema search iterators and what the object helpers
// ask of a zone's schema), in the order of that table, and the static
// attribute lists that the object helpers recognise by their address.
#ifndef JUVO_BASE_INCLUDE_EXTSCHEMA_H_
#define JUVO_BASE_INCLUDE_EXTSCHEMA_H_

#include <map>
#include <string>
#include <vector>

#include "juvo/lumo/adobject.h"
#include "juvo/lumo/dsobjecttype.h"

class Binding;
class VARedarBinding;

namespace vorn {

class SessionData;

// The null schema's name (a zone without UNIX data).
extern const char* const SCHEMA_NULL;

class ExtSchema {
 public:
  virtual ~ExtSchema() {}

  // The operations below answer as a schema that holds nothing (no object,
  // no attribute, "") until a schema overrides them.

  // The list read for zone objects: "_dn", "name", "uSNChanged",
  // "canonicalName", "objectCategory", "description", "displayName".
  static const char** zoneAttrs();
  // The characters that separate a domain from an account in a qualified
  // name: "kelvard.ntlm.separators", else "auto.schema.separator", else
  // plus, slash and backslash (never empty); and the first of them.
  static std::string getNameSeparators();
  static std::string getNameSeparator();

  // Appends to list the attributes the schema needs for a category.
  virtual void getCategoryAttributes(const std::string& category, std::vector<const char*>& list);
  // The zone extension object of an AD object; an empty object when none.
  virtual ADObject fetchExtension(ADObject& object, Binding* binding, int* cacheOps);
  // Creates, rewrites and deletes the extension object of an AD object.
  virtual ADObject addExtendedObject(ADObject& object, Binding* binding, bool overwrite);
  virtual ADObject updateExtendedObject(ADObject& object, Binding* binding, int mode);
  virtual void removeExtendedObject(ADObject& object, Binding* binding);

  // The caching binding of binding index index for enumerating objects of
  // type; not owned by the caller. vorn::DomainNotFoundException past the
  // last binding of the schema.
  virtual VARedarBinding* getEnumerationBind(int index, DSObjectType type) = 0;
  // The NULL-terminated attribute names to enumerate type with; kept by the
  // schema.
  virtual const char** getEnumerationAttrs(DSObjectType type) = 0;
  // The search base for enumerating type at binding index index;
  // vorn::DomainNotFoundException when the schema has no binding of that
  // index.
  virtual std::string getEnumerationBase(DSObjectType type, int index) = 0;
  // The object that one enumerated object of category stands for, or an
  // empty object; throws for orphaned or unusable objects. cacheOps points
  // to the caching binding's flag word.
  virtual ADObject getEnumerationObject(ADObject& object, const std::string& category, int* cacheOps) = 0;
  // Rewrites an NSS-style filter on the internal attribute into a search of
  // this zone level: outFilter, and for a range test of a numeric id idAttr,
  // id and op (otherwise idAttr empty, id 0, op "none"); type is the object
  // type of the filter, nis tells a NIS map or shadow search, iterate that
  // the caller may walk all objects of the type instead. searchData is
  // handed on untouched; attrs (may be NULL) are the requested attribute
  // names. True when outFilter can be searched at this level.
  virtual bool transformSchemaSearchFilter(const std::string& attribute, const std::string& searchData,
                                           const std::string& filter, const char** attrs, std::string& outFilter,
                                           std::string& idAttr, int& id, std::string& op, DSObjectType& type,
                                           bool& nis, bool& iterate) = 0;
  // The zone object of a category with that UNIX id or name; an empty
  // object when none; directory failures throw.
  virtual ADObject findByUnixID(int id, const std::string& category, int* cacheOps);
  virtual ADObject findByUnixName(const std::string& name, const std::string& category, int* cacheOps);
  // The NIS map lookups of category's map: one entry holding value in
  // attribute; every entry for key (empty: any) whose internal attributes
  // hold the wanted values. caseSensitive: keys and values compare with
  // letter case. An empty object or list when none.
  virtual ADObject findByNssValue(const std::string& attribute, const std::string& value,
                                  const std::string& category, int* cacheOps, bool caseSensitive);
  virtual ADObjectList findByNssKeyValue(const std::string& key, const std::map<std::string, std::string>& pairs,
                                         const std::string& category, int* cacheOps, bool caseSensitive);
  // One zone object of category whose attribute holds value (lower-cased
  // unless keepCase); an empty object when none.
  virtual ADObject findByAttributeValue(const std::string& attribute, const std::string& value,
                                        const std::string& category, int* cacheOps, bool keepCase);
  // The name of the AD object an extension object extends; "" when it
  // cannot be told.
  virtual std::string getTargetDN(ADObject& extension, int* cacheOps);
  // The DN of the container under which the objects of category are
  // searched in the zone; binding may be NULL, mapName names the map of an
  // automount category and is empty for every other.
  virtual std::string containerName(const std::string& category, Binding* binding, const std::string& mapName) = 0;
  // The binding to read zone extension objects with, offered one (may be
  // NULL); the offered one here.
  virtual Binding* getExtensionBinding(Binding* offered);
  // The value packed under name into the object's keyword data; "" when
  // absent.
  virtual std::string fetchCramValue(ADObject& object, const std::string& name);
  // Sets "_ExtensionsApplied" of an extension object from its kind when the
  // object has attributes and lacks it.
  virtual void classifyExtension(ADObject& object);
  // Loads the zone data of an object that carries its own (a zone object,
  // "_ExtensionsFilter" 26) and records its GUID in "_ObjectExtended".
  virtual void loadOwnExtension(ADObject& object, ADObject& target);

  // The zone object of category whose profile keywords hold "upn:" and
  // upn; a null handle when none.
  virtual ADObject findByZoneUpn(const std::string& upn, const std::string& category, int* cacheOps);
  // The computer object with the zone data packed for writing (the object
  // itself here); the computer attributes the zone adds to an object; the
  // security descriptor of an extension object written with binding.
  virtual ADObject packVORNData4Target(ADObject& computer);
  virtual void loadTargetAttributes(ADObject& object);
  virtual void updateSecDesc4Extension(Binding* binding, ADObject& first, ADObject& second);

  // The schema's name; "" here.
  virtual std::string getName();
  // The zone can hold UNIX users and groups: false only for the null schema
  // (named SCHEMA_NULL), of a zone without UNIX data.
  virtual bool supportsUnixObjects();
  // The schema's zone GUID text; "" while it has none.
  virtual std::string zoneGuid();
  // Sets the schema's zone GUID text; with clearDN also forgets the cached
  // zone DN.
  virtual void setZoneGuid(const std::string& guid, bool clearDN);
  // The NSS ignore list of users (type 0) or groups (type 1) names name;
  // false for other types and here.
  virtual bool ignoreUnixName(const std::string& name, int type);
  // Enumerates every object of type zone level by zone level and stores them
  // in the object cache (filter empty: all); nothing to store here.
  virtual void populateCache(DSObjectType type, const std::string& filter);
  // The next object of the schema's walk for session, keeping its position
  // in the session's cursor of type; an empty handle at its end (at once
  // here).
  virtual ADObject nextItem(SessionData* session, DSObjectType type);
  // The schema's current object of the walk; an empty handle here.
  virtual ADObject currentItem(SessionData* session, DSObjectType type);
  // The zone object of the schema's zone (with its zone data); an empty
  // handle when the schema has none.
  virtual ADObject getZoneObject();
  // The zone objects of kind (4: groups) that stand for the directory
  // objects of the SIDs (text form), read through binding; none here.
  virtual ADObjectList getExtensionObjects(const std::vector<std::string>& sids, Binding* binding, int* cacheOps,
                                           int kind);
  // The schema keeps the UNIX data of users and groups in zone objects of
  // its own (which name their directory object in "_ManagedBy"); false
  // here.
  virtual bool keepsUnixDataInZoneObjects();
  // Whether the schema admits the object of the type; true here.
  virtual bool acceptsObject(ADObject& object, int type);
  // True when the schema refreshed the group's members itself; false here.
  virtual bool refreshGroupMembers(ADObject& group);
  // Sets the schema end flag of the session's cursor of type; BaseException
  // "Illegal DSObjectType value in doEndList: %d" for a type above 26.
  virtual void doEndList(SessionData* session, DSObjectType type);
};

// The zone schemas, as far as the object helpers recognise their lists.
class ZAVSchema : public ExtSchema {
 public:
  // "keywords", "cn", "objectCategory", "displayName", "managedBy",
  // "uSNChanged".
  static const char** extensionAttrs();
};

class ZAVSchemaR2 : public ZAVSchema {
 public:
  // The RFC 2307 zone's extension attributes (fourteen names).
  static const char** extensionAttrs();
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_EXTSCHEMA_H_
