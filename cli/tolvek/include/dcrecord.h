// The domain controller records of the domain checks: one record per DC with
// its addresses, clock, port-probe results and state in this run, and the
// per-domain table of those records.
#ifndef CLI_TOLVEK_INCLUDE_DCRECORD_H_
#define CLI_TOLVEK_INCLUDE_DCRECORD_H_

#include <ctime>
#include <list>
#include <map>
#include <string>
#include <vector>

// The state of a DC in this run.
enum DcStatus {
  DC_WORKING = 0,   // every port probe of one of its addresses answered
  DC_UNTESTED = 2,  // not scanned yet
  DC_FAILED = 3,    // name not resolved, a probe failed, root object unreadable, or not a DC of the domain
};

// The outcome of one port probe.
enum ProbeOutcome {
  PROBE_OK = 0,
  PROBE_TIMEOUT = 1,
  PROBE_REFUSED = 2,
};

// The result of one port probe.
struct PortResult {
  std::string label;               // such as "ldap(389)/udp"
  int outcome = PROBE_OK;          // a ProbeOutcome
  double elapsed = 0.0;            // seconds from the start of the probe to its result
};

// One domain controller; copied deeply.
struct DCRecord {
  std::string domain;                     // its own domain (DNS form, lower case); empty until read
  std::vector<std::string> addresses;     // its IPv4 addresses as dotted text
  std::string hostName;                   // the SRV target, or the server named with -s
  time_t dcTime = 0;                      // its clock as the NTP probe read it
  bool isGlobalCatalog = false;           // a record of the global-catalog table
  std::map<std::string, std::list<PortResult>> portResults;  // last scan per address
  int status = DC_UNTESTED;               // a DcStatus
  std::string dcSite;                     // its own site as the DC locator reports it
  std::string clientSite;                 // the site in which it places this machine
};

// The DCs of one domain by host name (byte-wise order). operator[] finds or
// creates a record with the defaults above.
typedef std::map<std::string, DCRecord> DcTable;

#endif  // CLI_TOLVEK_INCLUDE_DCRECORD_H_
