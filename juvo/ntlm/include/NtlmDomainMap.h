// Translation between NTLM (NetBIOS) domain names and DNS domain names, from
// the configuration and from directory objects. Names are kept and returned
// in upper case.
#ifndef JUVO_NTLM_INCLUDE_NTLMDOMAINMAP_H_
#define JUVO_NTLM_INCLUDE_NTLMDOMAINMAP_H_

#include <list>
#include <map>
#include <ostream>
#include <string>

#include "juvo/base/include/adagent.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

namespace vorn {

class NtlmDomainMap {
 public:
  // Empty maps; every message goes to logger.
  explicit NtlmDomainMap(const LoggerPtr& logger);
  NtlmDomainMap(const NtlmDomainMap&) = delete;
  NtlmDomainMap& operator=(const NtlmDomainMap&) = delete;

  // Maps the pair both ways (a later pair replaces an earlier one for the
  // same key); a pair with an empty name is skipped.
  void addMap(const std::string& adName, const std::string& ntlmName);
  // Adds the pairs of "kelvard.ntlm.domains" (entries DNS name ":" NTLM name);
  // a malformed entry is logged and skipped.
  void loadDomainsFile();
  // One pair per object: the DNS name from "cn" (byCn) or from "nCName" or
  // the object's DN, the NTLM name from "nETBIOSName" or "flatName".
  void addDomainObjects(std::list<ADObject>& objects, bool byCn);
  // The DNS domain of an NTLM domain name; empty when not mapped.
  std::string getADName(const std::string& ntlmName);
  // The NTLM domain name of a DNS domain; empty when not mapped.
  std::string getNtlmName(const std::string& adName);
  // Both maps as text.
  void dump(std::ostream& out);

  // getNtlmName of the map the agent owns; empty without an agent.
  static std::string lookupViaAgent(ADAgent* agent, const std::string& adName) {
    NtlmDomainMap* map = agent ? agent->getNtlmDomainMap() : nullptr;
    return map ? map->getNtlmName(adName) : std::string();
  }

 private:
  typedef std::map<std::string, std::string> NameMap;
  NameMap m_ntlmToAD GUARDED_BY(m_mutex);
  NameMap m_adToNtlm GUARDED_BY(m_mutex);
  // Consulted before the two above and emptied by each load; the configured
  // pairs themselves go through addMap into the maps above, so a pair
  // learnt later from the directory replaces a configured one.
  NameMap m_configNtlmToAD GUARDED_BY(m_mutex);
  NameMap m_configADToNtlm GUARDED_BY(m_mutex);
  Mutex m_mutex;
  LoggerPtr m_logger;
};

}  // namespace vorn

#endif  // JUVO_NTLM_INCLUDE_NTLMDOMAINMAP_H_
