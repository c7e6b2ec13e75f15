// The directory binding interface through which every directory access of the
// system goes, and the exceptions of LDAP failures.
#ifndef JUVO_BASE_INCLUDE_LDAPBIND_H_
#define JUVO_BASE_INCLUDE_LDAPBIND_H_

#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"
#include "juvo/base/include/juvoexcept.h"

// An LDAP failure: the message, and the LDAP result code as rc unless the
// throw site says otherwise.
JUVO_DECLARE_EXCEPTION(LDAPException);

// The server answered with a referral; the message is the first referral URL.
class LDAPReferralException : public LDAPException {
 public:
  LDAPReferralException(const char* file, int line, const char* message, const char* className, int rc)
      : LDAPException(file, line, message, className, rc) {}
};

class LDAPNoSuchObjectException : public LDAPException {
 public:
  LDAPNoSuchObjectException(const char* file, int line, const char* message, const char* className,
                            int rc)
      : LDAPException(file, line, message, className, rc) {}
};

// The state of one paged search, served page by page by a binding.
class PagedObjectListImpl;

// A connection to a directory server.
//
// Arguments used throughout: dn, base, filter and newName are texts;
// attributes is a NULL-terminated array of attribute names, or NULL for all;
// scope is the LDAP scope number (0 base, 1 one level, 2 subtree); sizeLimit 0
// means no limit; with keepExtendedDN false, values in the extended DN form
// arrive as the plain DN. Failures of the LDAP exchange throw LDAPException.
class Binding {
 public:
  // The server name the binding talks to.
  virtual std::string getServer() = 0;
  // The one entry at dn in base scope that matches filter; a null object
  // unless exactly one entry matched.
  virtual vorn::ADObject fetch(const std::string& dn, const char** attributes,
                               const std::string& filter, bool keepExtendedDN) = 0;
  // One-shot search, objects in server order. An empty base is the binding's
  // default naming context (the whole forest on a global-catalog connection).
  virtual vorn::ADObjectList search(const std::string& filter, const std::string& base,
                                    const char** attributes, int scope, int sizeLimit,
                                    bool keepExtendedDN, bool firstPageOnly) = 0;
  // The objects one level below parent.
  virtual vorn::ADObjectList children(vorn::ADObject& parent, const char** attributes) = 0;
  // Creates the entry.
  virtual void add(vorn::ADObject& object) = 0;
  // Changes the entry's RDN.
  virtual void rename(vorn::ADObject& object, const std::string& newName) = 0;
  // Writes the object's dirty attributes; operation -1 chooses per attribute,
  // else the LDAP modify operation (0 add, 1 delete, 2 replace) for all.
  virtual void update(vorn::ADObject& object, int operation) = 0;
  // Deletes the entry, with treeDelete its whole subtree.
  virtual void remove(vorn::ADObject& object, bool treeDelete) = 0;
  // Fetches the next page of the list the pointer holds.
  virtual void doPagedSearch(boost::shared_ptr<PagedObjectListImpl> list, int pageSize) = 0;
  // Fetches the next page of list.
  virtual void doPagedSearch(PagedObjectListImpl& list, int pageSize) = 0;
  // Starts a subtree paged search without size limit.
  virtual boost::shared_ptr<PagedObjectListImpl> pagedSearch(int pageSize, const std::string& filter,
                                                             const std::string& base,
                                                             const char** attributes,
                                                             bool keepExtendedDN) = 0;
  // The connection is open and its last result is neither server down nor a
  // connect error.
  virtual bool isConnected() = 0;
  virtual ~Binding() {}
};

namespace vorn {

// The attribute lists of the object helpers that callers pass to directory
// reads. Both lists are built once, kept for the life of the process and end
// with a NULL entry. The object helpers define them.
class ObjectHelper {
 public:
  // {"1.1" (the DN alone), "objectCategory"}.
  static const char** dnOnlyAttrs();
};

class ADObjectHelper : public ObjectHelper {
 public:
  // The union of the attribute lists of all object categories.
  static const char** getAllAttributes();
};

}  // namespace vorn

#endif  // JUVO_BASE_INCLUDE_LDAPBIND_H_
