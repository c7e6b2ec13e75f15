// Feeds arbitrary DNS answers to the SRV answer walk of the LDAP additions
// and orders what it keeps: no read leaves the answer, no kept record has
// port 0 or an empty target.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ldap-ext/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ldapext::SrvRecord> records;
  if (ldapext::parseSrvAnswer(data, size, &records) != ldapext::SRV_ANSWER_OK) return 0;
  for (const ldapext::SrvRecord& r : records)
    if (r.port == 0 || r.target.empty() || r.target.size() > 253) std::abort();
  const size_t count = records.size();
  ldapext::orderSrvRecords(&records);
  if (records.size() != count) std::abort();
  for (size_t i = 1; i < records.size(); ++i)
    if (records[i - 1].priority > records[i].priority) std::abort();
  return 0;
}
