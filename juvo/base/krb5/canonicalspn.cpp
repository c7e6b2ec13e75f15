// Service principal names: parsing, the owners of an SPN in the directory,
// and the canonical principal of its one owner.
#include "juvo/base/include/canonicalspn.h"

#include <strings.h>

#include <algorithm>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/userobjecthelper.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/strutil.h"

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::LoggerPtr l = vorn::GetLogger("base.krb5spn");
  return l;
}

const char* const DEFAULT_SPN_MAPPINGS =
    "alerter,appmgmt,cisvc,clipsrv,browser,dhcp,dnscache,replicator,eventlog,eventsystem,policyagent,oakley,"
    "dmserver,dns,mcsvc,fax,msiserver,ias,messenger,netlogon,netman,netdde,netddedsm,nmagent,plugplay,"
    "protectedstorage,rasman,rpclocator,rpc,rpcss,remoteaccess,rsvp,samss,scardsvr,scesrv,seclogon,scm,dcom,"
    "cifs,spooler,snmp,schedule,tapisrv,trksvr,trkwks,ups,time,wins,www,http,w3svc,iisadmin,msdtc";

const int SUBTREE = 2;

// What makes two results one object: the objectGUID, or for a result that
// carries none (a DN-only answer) its DN in upper case.
std::string identity(vorn::ADObject& object) {
  if (object.guid() != vorn::NULL_GUID) return "G" + object.guid().toString();
  return "D" + vorn::toUpper(object.getString(AD_DN, ""));
}

// Sorts the list by identity and keeps the first of each.
void uniqueObjects(std::list<vorn::ADObject>& objects) {
  objects.sort([](vorn::ADObject& a, vorn::ADObject& b) { return identity(a) < identity(b); });
  objects.unique([](vorn::ADObject& a, vorn::ADObject& b) { return identity(a) == identity(b); });
}

std::string bindingDomain(Binding* binding) {
  ADBind* ad = dynamic_cast<ADBind*>(binding);
  return ad ? vorn::toUpper(ad->getDomain()) : std::string();
}

// The objects of the candidate in both bindings; a failed search adds
// nothing.
std::list<vorn::ADObject> searchCandidate(const std::string& candidate, Binding* domainBinding,
                                          Binding* secondBinding, const std::string& category) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Searching for SPN %s for object category %s", candidate.c_str(),
           category.c_str());
  const std::string filter = "(&(objectcategory=" + category + ")(servicePrincipalName=" +
                             vorn::DN::escape(candidate, vorn::DN::ldap_bs_escaped_chars, "", false) + "))";
  std::list<vorn::ADObject> found;
  struct Search {
    Binding* binding;
    const char** attributes;
  };
  const Search searches[] = {{domainBinding, vorn::ObjectHelper::getAttributesForCategory(category)},
                             {secondBinding, vorn::ObjectHelper::dnOnlyAttrs()}};
  for (const Search& s : searches) {
    if (s.binding == nullptr) continue;
    try {
      vorn::ADObjectList list = s.binding->search(filter, "", s.attributes, SUBTREE, 0, false, false);
      if (!list.isNull())
        for (vorn::ADObject& o : list)
          if (!o.isNull()) found.push_back(o);
    } catch (const JUVOException&) {
      // This binding adds nothing.
    }
  }
  return found;
}

// Reads DN-only results again, in full, through the binding of their
// domain; drops the ones that cannot be read.
class Reader {
 public:
  Reader(Binding* domainBinding, const SpnBindingLookup& lookup) : m_domainBinding(domainBinding), m_lookup(lookup) {}
  ~Reader() { releaseLookedUp(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The object read in full, or a null object.
  vorn::ADObject read(vorn::ADObject& stub, const std::string& category) {
    std::string dn = stub.getString(AD_DN, "");
    try {
      Binding* binding = bindingFor(vorn::DN::DNToDomain(dn));
      if (!dn.empty() && dn[0] == '<' && dn.find(';') != std::string::npos) dn = ADAgent::extendedDNGuidPart(dn);
      vorn::ADObject full =
          binding->fetch(dn, vorn::ObjectHelper::getAttributesForCategory(category), "(objectclass=*)", false);
      if (full.isNull() || full.size() == 0) return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
      return full;
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to fetch object '%s':%s", dn.c_str(), e.what());
      return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr));
    }
  }

 private:
  Binding* bindingFor(const std::string& domain) {
    if (m_current != nullptr && domain == m_currentDomain) return m_current;
    if (domain == bindingDomain(m_domainBinding)) {
      m_current = m_domainBinding;
      m_currentDomain = domain;
      return m_current;
    }
    releaseLookedUp();
    m_current = nullptr;
    m_lookedUp = m_lookup ? m_lookup(domain, m_domainBinding) : SpnLookedUpBinding();
    if (m_lookedUp.binding == nullptr)
      VORN_THROW(KerberosException, KRB5_REALM_UNKNOWN, "No such domain: %s", domain.c_str());
    m_current = m_lookedUp.binding;
    m_currentDomain = domain;
    return m_current;
  }
  void releaseLookedUp() {
    if (m_lookedUp.binding != nullptr && m_lookedUp.release) m_lookedUp.release(m_lookedUp.binding);
    m_lookedUp = SpnLookedUpBinding();
  }

  Binding* const m_domainBinding;
  const SpnBindingLookup& m_lookup;
  Binding* m_current = nullptr;  // the binding of the previous read
  std::string m_currentDomain;
  SpnLookedUpBinding m_lookedUp;  // the binding the lookup gave, held until the next or the end
};

}  // namespace

CanonicalSpn::CanonicalSpn(const std::string& spn) : name(spn) { parseName(); }

bool CanonicalSpn::parseName() {
  realm.clear();
  domain.clear();
  service.clear();
  shortprincname.clear();
  valid = false;
  const std::string::size_type slash = name.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  service = name.substr(0, slash);
  shortprincname = name.substr(slash + 1);
  const std::string::size_type at = shortprincname.find('@');
  if (at != std::string::npos && at != 0) {
    realm = shortprincname.substr(at + 1);
    shortprincname.resize(at);
  }
  const std::string::size_type dot = shortprincname.find('.');
  if (dot != std::string::npos && dot != 0) {
    domain = shortprincname.substr(dot + 1);
    shortprincname.resize(dot);
  }
  valid = true;
  VORN_LOG(logger(), vorn::Logger::TRACE,
           "CanonicalSpn::parseName: name=%s service=%s shortprincname=%s domain=%s realm=%s", name.c_str(),
           service.c_str(), shortprincname.c_str(), domain.c_str(), realm.c_str());
  return valid;
}

SpnObjectList CanonicalSpn::findObjsWithSpn(CanonicalSpn& spn, Binding* domainBinding, Binding* secondBinding,
                                            const SpnBindingLookup& lookup, const std::string& category) {
  SpnObjectList result(new std::list<vorn::ADObject>());
  if (!spn.valid) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Invalid service principal name format: %s", spn.name.c_str());
    return result;
  }
  std::vector<std::string> candidates{spn.name};
  if (::strcasecmp(spn.service.c_str(), "host") != 0) {
    vorn::ValueListPtr mappings = vorn::Props()->getValueList(vorn::PN::KELVARD_KRB5_SPN_MAPPINGS, DEFAULT_SPN_MAPPINGS);
    std::string joined;
    if (mappings)
      for (const std::string& m : *mappings) joined += (joined.empty() ? "" : ",") + m;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "SPNMappings for host: %s", joined.c_str());
    if (mappings && vorn::isStringInList(*mappings, spn.service, false)) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "service '%s' is in SPNMappings of host", spn.service.c_str());
      candidates.push_back("host" + spn.name.substr(spn.service.size()));
    }
  }
  // The host form stands in only for a name that nothing holds: an SPN's
  // own holder is never displaced by the computer behind its host form.
  std::list<vorn::ADObject> working;
  for (const std::string& candidate : candidates) {
    working = searchCandidate(candidate, domainBinding, secondBinding, category);
    if (!working.empty()) break;
  }
  uniqueObjects(working);
  Reader reader(domainBinding, lookup);
  std::list<vorn::ADObject> kept;
  for (vorn::ADObject& object : working) {
    vorn::ADObject current = object;
    if (!object.attributeExists(AD_USER_ACCNT_CONTROL, true)) {
      current = reader.read(object, category);
      if (current.isNull()) continue;
    }
    kept.push_back(current);
  }
  // A DN-only result read again may be an object the domain binding found.
  uniqueObjects(kept);
  for (vorn::ADObject& object : kept) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Object '%s' found!", object.getString(AD_DN, "").c_str());
    result->push_back(object);
  }
  return result;
}

std::string CanonicalSpn::canonicalize(CanonicalSpn& spn, Binding* domainBinding, Binding* secondBinding,
                                       const SpnBindingLookup& lookup) {
  try {
    std::list<vorn::ADObject> all;
    for (const char* category : {"Computer", "Person"}) {
      SpnObjectList found = findObjsWithSpn(spn, domainBinding, secondBinding, lookup, category);
      all.splice(all.end(), *found);
    }
    uniqueObjects(all);
    if (all.empty()) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "No such service principal: %s", spn.name.c_str());
      return std::string();
    }
    if (all.size() > 1) {
      std::string dns;
      for (vorn::ADObject& o : all) dns += o.getString(AD_DN, "") + "; ";
      VORN_LOG(logger(), vorn::Logger::ERROR, "Found %d computers/service accounts [%s] with service principal name %s",
               static_cast<int>(all.size()), dns.c_str(), spn.name.c_str());
      return std::string();
    }
    vorn::ADObject& owner = all.front();
    if (spn.name.find('.') == std::string::npos) {
      const std::string prefix = spn.name + ".";
      for (const std::string& value : owner[AD_SERVER_PRINCIPAL_NAME].getValues())
        if (value.find(prefix) != std::string::npos) {
          spn.name = value;
          break;
        }
    }
    const std::string canonical = spn.name + "@" + vorn::DN::DNToDomain(owner.getString(AD_DN, ""));
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Canonical for SPN %s is %s", spn.name.c_str(), canonical.c_str());
    return canonical;
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Failed to canonicalize the SPN '%s': %s", spn.name.c_str(), e.what());
    return std::string();
  }
}
