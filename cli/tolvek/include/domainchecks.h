// The ad family of the diagnostic program: the domain-name and DC-in-DNS
// checks and their driver, the site and DC root-object checks, the DC and
// global-catalog port probes, the reachability checks and the clock checks.
// All of them work on the DC tables of gCheckOptions.
#ifndef CLI_TOLVEK_INCLUDE_DOMAINCHECKS_H_
#define CLI_TOLVEK_INCLUDE_DOMAINCHECKS_H_

#include <netinet/in.h>

#include <list>
#include <map>
#include <string>

#include "cli/tolvek/include/dcrecord.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/dnsutil.h"

// DCs by whole milliseconds of their best LDAP UDP answer, ascending; a new
// entry goes after those with the same key. Filled by DCUP, never emptied.
typedef std::multimap<int, DCRecord*> DcPerformanceTable;
extern DcPerformanceTable gDcPerformance;

// ---- driver and DNS (domain diagnostics)
// The family for gCheckOptions.domain; registered with the domain-checks entry.
void runDomainDiagnostics();
// DOMNAME.
void domainNameCheck();
// ADDC "Find domain controllers in DNS"; false when no DC is in DNS.
bool findDomainControllers();
// SRV query of name through dnsUdpSocket (TCP on truncation), appended to
// list; failures only reach the detail stream.
void lookupSrvList(const std::string& name, vorn::SrvRecordList& list);
// The table of key (made when missing) gets a record per SRV target.
void fillDcTable(const vorn::SrvRecordList& list, const std::string& key);
// The table of the domain under test, made when missing.
DcTable& domainTable(const std::string& key);

// ---- sites and root objects
void findOurSite();
void siteDCList();
void readRootDSE(DCRecord& record);
bool functionalityMissing(vorn::ADObject& root);
std::string behaviorVersionText(vorn::ADObject& root, const std::string& attribute);
std::string fastestDcSite();
void siteUpCheck(const std::string& domain);
void siteCheck();

// ---- port probes
void dcPortScan(int count);
void gcPortScan(DCRecord& record);
void portProbeLine(std::list<PortResult>& list, int outcome, const std::string& label,
                   const std::string& address, bool& failed, double start);
int ldapUdpProbe(const std::string& address);
int ntpQuery(DCRecord& record);
int kerberosUdpProbe(const struct sockaddr_in& address);

// ---- reachability
void dcDnsLookup(DCRecord& record);
void gcCheck();
bool dcUpCheck();
void dnsSymmetryCheck();

// ---- clocks
void timeCheck();
void syncCheck();

#endif  // CLI_TOLVEK_INCLUDE_DOMAINCHECKS_H_
