// What the LDAP library additions know of the joined domain: the agent's
// per-value setting files under /var/morvex, read directly, and a domain's
// ordered server list from DNS SRV records, preferring the controller the
// agent last used and the machine's site.
#ifndef LDAP_EXT_SETTINGS_H_
#define LDAP_EXT_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The directory of the setting files ("voru.<name>").
#define LDAPEXT_SETTINGS_DIR "/var/morvex"

// Selectors of ldap_load_setting.
enum LdapSetting {
  LDAP_SETTING_DOMAIN = 0,
  LDAP_SETTING_SITE = 1,
  LDAP_SETTING_DOMAINCONTROLLER = 2,
  LDAP_SETTING_HOST = 3,
  LDAP_SETTING_PREW2K_HOST = 4,
  LDAP_SETTING_GLOBALCATALOG = 5,
  LDAP_SETTING_FOREST = 6,
};

// Transports of ldap_site_domain2hostlist.
enum LdapSrvTransport {
  LDAP_SRV_TCP = 1,
  LDAP_SRV_UDP = 2,
};

extern "C" {

// The whole content of the setting file "voru.<name>", byte for byte, as a
// new NUL-terminated text in *value (free() it). 0 with *value untouched for
// an empty file; LDAP_LOCAL_ERROR when the file cannot be opened or read;
// LDAP_NO_MEMORY; LDAP_PARAM_ERROR without value.
int loading_setting(const char* name, char** value);

// loading_setting of a selector's name; LDAP_PARAM_ERROR for an unknown one.
int ldap_load_setting(int selector, char** value);

// The controller the agent last used for domain (its "dc.<domain>" list,
// looked up in lower case), reduced to the list's LDAP entry. The reader's
// code; LDAP_PARAM_ERROR for a null argument or a domain holding "/" (no
// file is opened for it).
int ldap_load_domain_dc(const char* domain, char** value);

// Replaces *value by the text between its first "LDAP:" and the next ","
// (at most 255 characters) when both are there; otherwise leaves it.
void get_dc_from_dcpairlist(char** value);

// The SRV records of the whole query name as "host:port" entries joined by
// blanks, lowest priority first, weighted within a priority: a new text in
// *list (free() it). LDAP_PARAM_ERROR for an empty or missing name or no
// list; LDAP_UNAVAILABLE when the query fails, the answer is malformed or
// holds no usable record; LDAP_NO_MEMORY.
int ldap_int_domain2hostlist(const char* query, char** list);

// The server list of domain: its persisted controller (port 3268 when gc,
// else 389), else the SRV records of the LDAP or GC service over transport
// (LDAP_SRV_TCP or LDAP_SRV_UDP) in site, or anywhere when site is null.
// LDAP_PARAM_ERROR for a null domain or another transport; else the codes
// of ldap_int_domain2hostlist.
int ldap_site_domain2hostlist(const char* domain, const char* site, int gc, int transport, char** list);

// The LDAP library's ldap_domain2hostlist with the persisted controller
// first: "<dc>:389", else the records of "_ldap._tcp.<domain>".
int ldapext_domain2hostlist(const char* domain, char** list);

}  // extern "C"

namespace ldapext {

// One SRV record kept for ordering.
struct SrvRecord {
  uint16_t priority = 0;
  uint16_t weight = 0;
  uint16_t port = 0;
  std::string target;
};

// Results of parseSrvAnswer.
enum SrvAnswerResult {
  SRV_ANSWER_OK = 0,         // every record read (out may still be empty)
  SRV_ANSWER_MALFORMED = 1,  // a read ran past the answer or a name did not expand
};

// The SRV records of a DNS answer of size bytes in answer order, without
// those of port 0 or an empty target. Every read is bounded by the answer
// and by each record's data length.
SrvAnswerResult parseSrvAnswer(const unsigned char* answer, size_t size, std::vector<SrvRecord>* out);

// Orders records: priority first, then weighted (or, all weights 0,
// shuffled) within each priority, drawing from the process's ordering
// sequence.
void orderSrvRecords(std::vector<SrvRecord>* records);

}  // namespace ldapext

#endif  // LDAP_EXT_SETTINGS_H_
