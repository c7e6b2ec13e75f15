// The agent's directory lookups: by SID, GUID, DN and attribute, the global
// catalog search with its fall-back to the DC, and the lookups by name and
// principal. All of them work through the agent's caching bindings, which
// answer from the object cache while its entries are fresh; a miss is an
// empty handle, never an exception.
#include <time.h>

#include <exception>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adobjecthelper.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/base/include/ldapdn.h"
#include "juvo/base/include/ldapsearch.h"
#include "juvo/base/include/markerobjecthelper.h"
#include "juvo/base/include/nocachemode.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/constants.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/dnsconfig.h"
#include "juvo/util/include/error_texts.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/sid.h"
#include "juvo/util/include/strutil.h"

namespace {

// The LDAP result code of a referral: the object lives in another naming
// context, which counts as "not here".
const int LDAP_REFERRAL_CODE = 10;
// Subtree scope of the LDAP searches.
const int SUBTREE_SCOPE = 2;
// Page size of searchGCorDC when "kelvard.paged.search.max" gives none.
const unsigned DEFAULT_PAGE_SIZE = 100;
// The cache bit of a GUID lookup that answers from the object cache alone.
const int CACHE_ONLY_BIT = 0x40;
// The cache bit that lets a lookup consult the object cache.
const int CACHE_CONSULT_BIT = 0x1;

vorn::ADObject none() { return vorn::ADObject(static_cast<vorn::ADObjectImpl*>(nullptr)); }

int opsValue(const int* cacheOps) { return cacheOps != nullptr ? *cacheOps : 0; }

vorn::LoggerPtr diagLogger() { return vorn::GetLogger(ADAgent::LOGGER, true); }

// The LDAP codes after which the global catalog counts as unreachable (the
// library's server-down and timeout codes, busy and unavailable).
bool isGCDownCode(int code) { return code == -1 || code == -5 || code == -11 || code == 51 || code == 52; }

// The GC's failure is one the joined domain's DC may answer instead of it.
bool gcUnreachable(const VORNException& e) {
  if (dynamic_cast<const vorn::DNSUnavailableException*>(&e) != nullptr) return true;
  const LDAPException* ldap = dynamic_cast<const LDAPException*>(&e);
  return ldap != nullptr && isGCDownCode(ldap->rc());
}

bool isRefusal(const VORNException& e) {
  return dynamic_cast<const BaseException*>(&e) != nullptr && e.rc() == vorn::BASE_NAME_BLOCKED;
}

}  // namespace

// ---- lookups by SID, GUID, DN and attribute

bool ADAgent::isBlockedObject(bool checkBlocked, const std::string& value, vorn::ADObject& object,
                              std::string& message) {
  if (!checkBlocked) return false;
  const std::string dn = object.dn();
  const std::string domain = vorn::DN::DNToDomain(dn);
  if (!NetworkState::isDomainBlocked(domain)) return false;
  message = value + " from domain " + domain + " is blocked by morvex.conf dn=" + dn;
  return true;
}

vorn::ADObject ADAgent::findbyAttr(VARedarBinding* dc, VARedarBinding* gc, const std::string& category,
                                   const std::string& attribute, const std::string& value, bool unixOnly,
                                   int* cacheOps, const char** attributes, bool checkBlocked) {
  const std::string domain = dc != nullptr ? dc->getDomain() : std::string("<not available>");
  VORN_LOG(logger(), vorn::Logger::TRACE, "ADAgent::findbyAttr: domain=%s. attr=%s val=%s", domain.c_str(),
           attribute.c_str(), value.c_str());

  vorn::ADObject result = none();
  if (dc != nullptr) {
    try {
      result = dc->fetchByName(category, attribute, value, unixOnly, cacheOps, attributes);
    } catch (const VORNException&) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "%s=%s not found in domain %s", attribute.c_str(), value.c_str(),
               domain.c_str());
    }
  }

  std::string refusal;
  if (result.isNull() && gc != nullptr) {
    vorn::ADObject stub = none();
    try {
      stub = gc->fetchByName(category, attribute, value, unixOnly, cacheOps, vorn::ObjectHelper::dnOnlyAttrs());
    } catch (const VORNException&) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "findbyAttr: %s=%s not found in GC", attribute.c_str(),
               value.c_str());
      return none();
    }
    if (!stub.isNull() && !isBlockedObject(checkBlocked, value, stub, refusal)) {
      // The GC holds a partial copy: the full object comes from the object's
      // own domain, read by its GUID so that a rename in between is harmless.
      VARedarBinding* own = getBinding(dnToDomain(stub.dn()));
      const char** wanted =
          attributes != nullptr ? attributes : vorn::ObjectHelper::getAttributesForCategory(stub.category());
      result = own->fetch(stub.guid().toDN(), wanted, AD_ALL_OBJECTS, cacheOps, false);
    }
  }

  if (!refusal.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findByAttr: %s", refusal.c_str());
    VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "%s", refusal.c_str());
  }
  if (result.isNull())
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findByAttr: Not Found:%s category:%s attr=%s", value.c_str(),
             category.c_str(), attribute.c_str());
  else
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findByAttr: Found:%s category:%s attr=%s", value.c_str(),
             category.c_str(), attribute.c_str());
  return result;
}

vorn::ADObject ADAgent::find(const vorn::SID& sid, const char** attributes, int* cacheOps) {
  const std::string text = sid.toString();
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Find SID: %s (%x)", text.c_str(), opsValue(cacheOps));
  // Placeholder SIDs of revision 99 name nothing in any directory.
  if (text.find(vorn::WELL_KNOWN_SID::FAKE_SID_REVISION) == 2) return none();

  try {
    const std::string sidDN = sid.toDN();
    if (!isConnected() && dcBinding != nullptr) {
      // Offline the cache (and whatever the DC binding still reaches) is all
      // there is; any entry it has, a negative one too, is the answer.
      int offlineOps = vorn::CACHE_OPS_83;
      vorn::ADObject cached = dcBinding->fetch(sidDN, attributes, AD_ALL_OBJECTS, &offlineOps, false);
      if (!cached.isNull()) return cached;
    }

    const std::string domain = domainFromSID(sid);
    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "SID: %s maps to domain %s", text.c_str(), domain.c_str());

    vorn::ADObject result = none();
    if (!domain.empty() && !isOutBoundTrustSid(sid, 1)) {
      try {
        VARedarBinding* binding = getBinding(domain);
        result = binding->fetch(sidDN, attributes, AD_ALL_OBJECTS, cacheOps, false);
        // A synthesised object left from a time the domain could not be
        // reached is replaced by the real one while both bindings are online.
        if (!result.isNull() && result.isFake() && binding->isConnectedMode() && dcBinding != nullptr &&
            dcBinding->isConnectedMode()) {
          removeForeignObject(sid);
          int storeOps = vorn::CACHE_OPS_2;
          result = binding->fetch(sidDN, attributes, AD_ALL_OBJECTS, &storeOps, false);
        }
      } catch (const VORNException&) {
        // The domain's DC cannot answer: the sIDHistory search below may.
      }
    }
    if (!result.isNull()) return result;

    VORN_LOG(diagLogger(), vorn::Logger::DIAG, "searching for %s in sidHistory", text.c_str());
    vorn::ADObject migrated = findbyAttr(dcBinding, gcBinding, AD_ANY, AD_SID_HISTORY, sid.toEscapedString(), false,
                                         cacheOps, attributes, false);
    if (!migrated.isNull()) return migrated;

    if (isOutBoundTrustSid(sid, 1)) {
      VORN_LOG(diagLogger(), vorn::Logger::DIAG, "%s is from a one-way trust.  Creating fake object", text.c_str());
      return getForeignObject(sid, attributes, cacheOps);
    }
    return result;
  } catch (const LDAPException& e) {
    if (e.rc() == LDAP_REFERRAL_CODE) return none();
    throw;
  }
}

vorn::ADObject ADAgent::findSpecialDN(const std::string& dn, const char** attributes, int* cacheOps) {
  try {
    if (dcBinding != nullptr) return dcBinding->fetch(dn, attributes, AD_ALL_OBJECTS, cacheOps, false);
  } catch (const LDAPException&) {
    // The joined domain's DC does not hold it (a referral, typically): the
    // GC tells which domain does.
  }
  if (gcBinding == nullptr) return none();

  vorn::ADObject stub = gcBinding->fetch(dn, vorn::ObjectHelper::dnOnlyAttrs(), AD_ALL_OBJECTS, cacheOps, false);
  if (stub.isNull()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Unexpected missing or deleted object %s", dn.c_str());
    return stub;
  }
  VARedarBinding* own = getBinding(vorn::DN::DNToDomain(stub.dn()));
  try {
    return own->fetch(dn, attributes, AD_ALL_OBJECTS, cacheOps, false);
  } catch (const LDAPException& e) {
    if (e.rc() != LDAP_REFERRAL_CODE) throw;
    VORN_LOG(logger(), vorn::Logger::DEBUG, "object %s in GC but not DC", dn.c_str());
    return none();
  }
}

vorn::ADObject ADAgent::find(const vorn::Guid& guid, const char** attributes, int* cacheOps) {
  const std::string hex = guid.toString();
  const int ops = opsValue(cacheOps);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Find GUID: %s (%x)", hex.c_str(), ops);
  if (dcCache == nullptr || (ops & CACHE_CONSULT_BIT) == 0) return findSpecialDN(guid.toDN(), attributes, cacheOps);

  vorn::ADObject cached = dcCache->fetch(guid);
  const bool noCache = vorn::gNoCacheMode.isSet();
  if (!noCache && (ops & CACHE_ONLY_BIT) != 0) return cached;
  if (cached.isNull()) return findSpecialDN(guid.toDN(), attributes, cacheOps);
  if (!vorn::ADObjectHelper::getInstance()->expired(cached, cacheOps)) return cached;

  if (cached.attributeExists(VORN_NONEXIST)) {
    dcCache->flush(cached);
    return none();
  }
  if (cached.attributeExists(VORN_IS_FAKEOBJECT)) {
    // A stale synthesised group would keep its old members; other fake
    // objects stay for the foreign-object code to renew.
    if (cached.category() == AD_GROUP_CATEGORY) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "Flushing fake group object ' %s' from cache.", cached.dn().c_str());
      dcCache->flush(cached);
    }
    return none();
  }

  try {
    VARedarBinding* binding = getBinding(dnToDomain(cached.dn()));
    vorn::ADObject fresh = binding->fetch(guid.toDN(), attributes, AD_ALL_OBJECTS, cacheOps, false);
    if (fresh.isNull() || fresh.guid() == guid) return fresh;
    const std::string got = fresh.guid().toString();
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Find GUID %s: got %s", hex.c_str(), got.c_str());
    if (!cached.attributeExists(VORN_ALT_KEY))
      VORN_LOG(logger(), vorn::Logger::INFO, "Find GUID %s: got %s: not secondary user", hex.c_str(), got.c_str());
    return none();
  } catch (const KerberosException& e) {
    if (e.rc() == KRB5_REALM_UNKNOWN) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "caught KRB5_REALM_UNKNOWN: return cached object");
      return cached;
    }
    VORN_LOG(logger(), vorn::Logger::DEBUG, "rethrow kerberos expection %d", e.rc());
    throw;
  } catch (const LDAPException& e) {
    if (e.rc() == LDAP_REFERRAL_CODE) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "object %s not found due to replication delay or deletion",
               vorn::guidToString(guid.data()).c_str());
      return none();
    }
    VORN_LOG(logger(), vorn::Logger::DEBUG, "rethrow ldap expection %d", e.rc());
    throw;
  } catch (...) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "caught unknown exception");
    throw;
  }
}

std::string ADAgent::extendedDNGuidPart(const std::string& dn) {
  if (dn.empty() || dn[0] != '<' || dn.find(';') == std::string::npos) return dn;
  vorn::Guid guid;
  vorn::guidFromExtendedDN(dn, guid.data());
  return vorn::guidToExtendedDN(guid.data());
}

vorn::ADObject ADAgent::find(const std::string& dn, const char** attributes, int* cacheOps) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Find DN: %s (%x)", dn.c_str(), opsValue(cacheOps));
  if (dn.compare(0, 5, "<SID=") == 0) return find(vorn::SID(dn), attributes, cacheOps);
  if (dn.compare(0, 6, "<GUID=") == 0 && dn.find(';') == std::string::npos) {
    vorn::Guid guid;
    vorn::guidFromExtendedDN(dn, guid.data());
    return find(guid, attributes, cacheOps);
  }

  std::string domain;
  try {
    domain = vorn::DN::DNToDomain(dn);
  } catch (const VORNException&) {
    VORN_LOG(logger(), vorn::Logger::WARN, "malformed DN %s passed to find", dn.c_str());
    throw;
  }
  try {
    VARedarBinding* binding = getBinding(domain);
    // A marker DN ("<GUID=...>;DN") is read by its GUID alone: the string
    // DN after it may be stale after a rename.
    const std::string target = extendedDNGuidPart(dn);
    return binding->fetch(target, attributes, AD_ALL_OBJECTS, cacheOps, false);
  } catch (const KerberosException& e) {
    if (e.rc() != KRB5_REALM_UNKNOWN) throw;
    return none();
  }
}

vorn::ADObjectList ADAgent::searchGCorDC(const std::string& filter, const std::string& base,
                                         const char** gcAttributes, const char** dcAttributes, int* cacheOps) {
  vorn::ADObjectList result(true);
  const std::string sizeText = vorn::Props()->getProperty(vorn::PN::VORND_PAGED_SEARCH_MAX);
  unsigned pageSize = sizeText.empty() ? DEFAULT_PAGE_SIZE : ::atoui(sizeText.c_str());
  // A page of no entries would never end the search.
  if (pageSize == 0) pageSize = DEFAULT_PAGE_SIZE;

  VARedarBinding* binding = gcBinding;
  PagedObjectList state;
  auto searchDC = [&]() {
    binding = dcBinding;
    state = binding->pagedSearch(static_cast<int>(pageSize), filter, base, dcAttributes, SUBTREE_SCOPE, 0, cacheOps,
                                 true, false);
  };
  if (binding == nullptr) {
    // An agent without a GC binding has only its DC to ask.
    VORN_LOG(logger(), vorn::Logger::INFO, "GC down, try DC for %s", filter.c_str());
    if (dcBinding == nullptr) return result;
    searchDC();
  } else {
    try {
      state = binding->pagedSearch(static_cast<int>(pageSize), filter, base, gcAttributes, SUBTREE_SCOPE, 0,
                                   cacheOps, true, false);
    } catch (const VORNException& e) {
      VORN_LOG(logger(), vorn::Logger::INFO, "GC down, try DC for %s", filter.c_str());
      if (!gcUnreachable(e) || dcBinding == nullptr) throw;
      searchDC();
    }
  }

  for (;;) {
    for (const vorn::ADObject& object : state->objects) result.insert(result.end(), object);
    if (state->lastPage) break;
    binding->nextPage(state, cacheOps);
  }

  // The answer is remembered in the GC cache under the key of the binding
  // that gave it, so that a later search through the same binding finds it.
  const std::string key = binding->searchMarkerKey(filter, "", SUBTREE_SCOPE, 0);
  vorn::Guid markerGuid = vorn::MarkerObjectHelper::getInstance()->getMarkerGuid(key, true);
  vorn::ADObject marker = gcCache != nullptr ? gcCache->fetch(markerGuid) : none();
  if (!marker.isNull()) {
    marker.setAcquired(::time(nullptr));
    marker[VORN_SEARCH_LIST].clear();
  } else {
    marker = binding->markerObject(markerGuid, VORN_SEARCH_MARKER, key);
  }
  if (!result.empty()) {
    marker.erase(VORN_NONEXIST);
    vorn::ADAttribute& guids = marker[VORN_SEARCH_LIST];
    for (const vorn::ADObject& object : result) guids.addVal(object.guid().toString(), true, false);
  } else {
    marker[VORN_NONEXIST] = "TRUE";
  }
  if (gcCache != nullptr) gcCache->store(marker);
  return result;
}

// ---- lookups by name and principal

vorn::ADObject ADAgent::findObject(const std::string& name, const std::string& category, bool unixOnly,
                                   int* cacheOps) {
  VORN_LOG(logger(), vorn::Logger::TRACE, "ADAgent::findObject: name=%s category=%s unixOnly=%d, cacheOps=0x%x",
           name.c_str(), category.c_str(), unixOnly ? 1 : 0, opsValue(cacheOps));
  vorn::ADNames names(this, name);
  return findObject(names, category, unixOnly, cacheOps);
}

vorn::ADObject ADAgent::findObject(vorn::ADNames& names, const std::string& category, bool unixOnly,
                                   int* cacheOps) {
  std::string refusal;
  const bool pending = names.getBlockedReason(refusal);
  VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject %s blocked = %s", names.toString().c_str(),
           pending ? "yes" : "no");
  const bool preferredOnly = vorn::Props()->getBool(vorn::PN::VORND_LOOKUP_PREFERRED_LOGIN_DOMAINS_ONLY, false);

  vorn::ADObject result = none();
  for (const vorn::ADNameFormPtr& form : names.forms) {
    refusal = form->blockedReason;
    if (!refusal.empty()) continue;

    VARedarBinding* gc = gcBinding;
    VARedarBinding* dc = nullptr;
    if (!form->domain.empty()) {
      // A foreign domain's objects are not in this forest's GC.
      if (isForeignDomain(form->domain) == 1) gc = nullptr;
      try {
        dc = getBinding(form->domain);
      } catch (const VORNException&) {
        if (gc != nullptr)
          VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject cannot get DC binding for %s. Searching the GC",
                   form->domain.c_str());
        dc = nullptr;
      }
    }
    if (dc == nullptr && gc == nullptr) {
      VORN_LOG(logger(), vorn::Logger::DEBUG, "No DC Binding or GC Binding available.");
      continue;
    }

    const std::string& formName = form->name;
    switch (form->type) {
      case vorn::NTLM_NAME:
      case vorn::SAMDOM_NAME:
        // sAMAccountName is unique only within its domain: never the GC.
        result = findbyAttr(dc, nullptr, category, AD_USERNAME, formName, unixOnly, cacheOps, nullptr, false);
        break;
      case vorn::UPN_NAME:
      case vorn::ALTUPN_NAME:
        result = findbyAttr(dc, gc, category, AD_USER_PRINCIPAL_NAME, formName, unixOnly, cacheOps, nullptr, false);
        break;
      case vorn::SPN_NAME:
        result = findbyAttr(dc, gc, category, AD_SERVER_PRINCIPAL_NAME, formName, unixOnly, cacheOps, nullptr, false);
        break;
      case vorn::SHORT_SPN_NAME:
        result = findbyAttr(dc, gc, category, AD_SERVER_PRINCIPAL_NAME, formName, unixOnly, cacheOps, nullptr, true);
        break;
      case vorn::MIT_NAME:
        if (vorn::Props()->getBool(vorn::PN::KRB5_SUPPORT_ALT_IDENTITIES, true))
          result = findbyAttr(dc, gc, category, AD_ALT_PWSYNC_PWHASH, AD_MIT_USER + formName, unixOnly, cacheOps,
                              nullptr, false);
        else
          VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: Alt Kerberos identity support is disabled %s.",
                   formName.c_str());
        break;
      case vorn::CANONICAL_NAME:
        break;
      case vorn::FQDN_NAME:
      case vorn::GUID_NAME:
      case vorn::SID_NAME:
        result = findByName(category, formName, unixOnly, cacheOps);
        break;
      case vorn::SAM_NAME: {
        VARedarBinding* current = dc;
        const vorn::ValueListPtr preferred = vorn::Props()->getValueList(vorn::PN::VORND_PREFERRED_LOGIN_DOMAINS);
        if (preferred) {
          for (const std::string& entry : *preferred) {
            if (!entry.empty()) {
              const int kind = isKnownUPNSuffix(entry);
              if ((kind & 1) != 0) {
                VORN_LOG(logger(), vorn::Logger::DEBUG,
                         "findObject: The specified preferred domain %s is an alternate UPN. Binding to the GC if "
                         "available, else binding to the joined domain %s.",
                         entry.c_str(), joinedDomain.c_str());
                current = gc != nullptr ? nullptr : getBinding(joinedDomain);
              } else if ((kind & 2) != 0) {
                VORN_LOG(logger(), vorn::Logger::DEBUG,
                         "findObject: The specified preferred domain %s is an Alternate UPN in a foreign forest.",
                         entry.c_str());
              } else {
                VORN_LOG(logger(), vorn::Logger::DEBUG,
                         "findObject: Getting binding to the DC of the preferred login domain %s, if available.",
                         entry.c_str());
                try {
                  current = getBinding(entry);
                } catch (const VORNException&) {
                  if (gc != nullptr)
                    VORN_LOG(logger(), vorn::Logger::DEBUG,
                             "findObject: Cannot get DC binding for the preferred domain %s. Searching the GC",
                             entry.c_str());
                }
              }
            }
            if (current == nullptr && gc == nullptr) {
              VORN_LOG(logger(), vorn::Logger::DEBUG,
                       "findObject: No DC Binding or GC Binding available for the preferred domain: %s. Trying the "
                       "next one in the list",
                       entry.c_str());
              continue;
            }
            const std::string upn = formName + "@" + entry;
            VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: Looking up preferred domain generated UPN: %s.",
                     upn.c_str());
            result = findbyAttr(current, gc, category, AD_USER_PRINCIPAL_NAME, upn, unixOnly, cacheOps, nullptr,
                                false);
            if (!result.isNull()) break;
          }
        }
        if (!preferredOnly && result.isNull()) {
          VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: Looking up the object by samAccountName: %s.",
                   formName.c_str());
          result = findbyAttr(current, gc, category, AD_USERNAME, formName, unixOnly, cacheOps, nullptr, true);
        }
        break;
      }
      default:
        VORN_LOG(logger(), vorn::Logger::WARN, "findObject unhandled name form %d:%s\n", static_cast<int>(form->type),
                 formName.c_str());
        break;
    }
    if (!result.isNull()) break;
  }

  if (result.isNull() && !preferredOnly) {
    const bool byDisplay = vorn::Props()->getBool(vorn::PN::KELVARD_LOOKUP_BY_DISPLAY, true);
    const bool byCn = vorn::Props()->getBool(vorn::PN::KELVARD_LOOKUP_BY_CN, true);
    if (byDisplay || byCn) {
      std::string user;
      std::string domain;
      // A name with a domain of its own is looked for in that domain only.
      VARedarBinding* gc = crackName(names.name, user, domain) ? nullptr : gcBinding;
      VARedarBinding* dc = nullptr;
      if (!domain.empty()) {
        try {
          dc = getBinding(domain);
        } catch (const VORNException&) {
          if (gc != nullptr)
            VORN_LOG(logger(), vorn::Logger::DEBUG,
                     "findObject (legacy) cannot get DC binding for %s. Searching the GC", domain.c_str());
        }
      }
      if (byDisplay) result = findbyAttr(dc, gc, category, AD_DISPLAY_NAME, user, unixOnly, cacheOps, nullptr, true);
      if (result.isNull() && byCn)
        result = findbyAttr(dc, gc, category, AD_CN, user, unixOnly, cacheOps, nullptr, true);
    }
  }

  if (!result.isNull()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: Found:%s Category:%s", names.name.c_str(), category.c_str());
    return result;
  }
  if (!refusal.empty()) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: Blocked:%s Category:%s", names.name.c_str(),
             category.c_str());
    VORN_THROW(BaseException, vorn::BASE_NAME_BLOCKED, "%s", refusal.c_str());
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "findObject: NotFound:%s Category:%s", names.name.c_str(), category.c_str());
  return result;
}

vorn::ADObject ADAgent::findByName(const std::string& category, const std::string& dn, bool unixOnly,
                                   int* cacheOps) {
  vorn::ADObject object = find(dn, vorn::ObjectHelper::getAttributesForCategory(category), cacheOps);
  if (object.isNull()) return none();
  if (unixOnly && !object.attributeExists(VORN_UNIXNAME, true)) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findByName: Not a Unix user: %s", dn.c_str());
    return none();
  }
  VORN_LOG(logger(), vorn::Logger::DEBUG, "findByName: Found: %s:", dn.c_str());
  const std::string found = object.category();
  const bool matches =
      found == category || (category == DS_USER_OBJ && (found == AD_USER_CATEGORY || found == AD_COMPUTER_CATEGORY));
  if (!matches) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "findByName: Category unmatch: %s Expected:%s Got:%s", dn.c_str(),
             category.c_str(), found.c_str());
    return none();
  }
  return object;
}

vorn::ADObject ADAgent::findPrincipal(const std::string& name, bool unixOnly, int* cacheOps) {
  vorn::ADObject answer;
  const std::string category =
      vorn::Props()->getBool(vorn::PN::KELVARD_ALLOW_COMPUTER_USERS, true) ? DS_USER_OBJ : AD_USER_CATEGORY;
  try {
    answer = findObject(name, category, unixOnly, cacheOps);
  } catch (const VORNException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Find Security Principal user/computer (%s) failed: ", e.what());
    if (isRefusal(e)) throw;
  }
  return answer;
}
