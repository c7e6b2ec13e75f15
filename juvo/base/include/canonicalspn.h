// Service principal names taken apart (service class, host, host domain and
// realm), as the agent's name classifier reads them, and the one directory
// object (a computer or a service account) that owns an SPN with its
// canonical Kerberos principal: the SPN with a fully qualified host, "@",
// and the owner's domain in upper case.
#ifndef JUVO_BASE_INCLUDE_CANONICALSPN_H_
#define JUVO_BASE_INCLUDE_CANONICALSPN_H_

#include <functional>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/lumo/adobject.h"

class Binding;

// A binding for one domain and the function that gives it back when the
// caller is done with it; binding null: the domain is unknown.
struct SpnLookedUpBinding {
  Binding* binding = nullptr;
  std::function<void(Binding*)> release;
};

// Given an upper-case domain name and the caller's domain binding, a binding
// for that domain (or none).
typedef std::function<SpnLookedUpBinding(const std::string& domain, Binding* domainBinding)> SpnBindingLookup;

typedef boost::shared_ptr<std::list<vorn::ADObject>> SpnObjectList;

// One SPN: service "/" host ["@" realm], with the host cut at its first "."
// into shortprincname and domain. Used by one thread at a time. Logs on
// "base.krb5spn".
class CanonicalSpn {
 public:
  // Stores name and parses it at once.
  explicit CanonicalSpn(const std::string& name);

  // Fills the parts from name; valid (returned) when name holds a "/" at a
  // position other than the first. Never throws.
  bool parseName();

  // The objects of category ("Computer", "Person") holding the SPN, or its
  // "host" form when the service is one of "kelvard.krb5.spn.mappings" and
  // the name itself found nothing; each object once (by objectGUID), read
  // in full. Searched through domainBinding, then secondBinding (DN-only
  // results, as a global catalog gives them, read again through the binding
  // of their domain that lookup gives). Search and read failures cost only
  // their own objects; never throws a VORNException.
  static SpnObjectList findObjsWithSpn(CanonicalSpn& spn, Binding* domainBinding, Binding* secondBinding,
                                       const SpnBindingLookup& lookup, const std::string& category);

  // The canonical principal of the SPN's one owner among computers and
  // persons; "" when none, or more than one (an error line names them). A
  // short host becomes the owner's fully qualified value (a case-sensitive
  // match). Never throws a VORNException.
  static std::string canonicalize(CanonicalSpn& spn, Binding* domainBinding, Binding* secondBinding,
                                  const SpnBindingLookup& lookup);

  std::string name;
  std::string realm;           // after the first "@" of the part after "/"
  std::string domain;          // after the first "." of the host part
  std::string service;         // before the first "/"
  std::string shortprincname;  // the host part without realm and domain
  bool valid = false;          // the name held a "/" after its first character
};

#endif  // JUVO_BASE_INCLUDE_CANONICALSPN_H_
