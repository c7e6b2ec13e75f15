// The TIME and ADSYNC checks: does this machine's clock agree with the
// current DC, and do the DCs' clocks agree with each other.
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <vector>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/base/include/adsettime.h"

namespace {

const int64_t ALLOWED_SKEW_SECONDS = 60;
const int64_t SYNC_WARNING_SECONDS = 5;

}  // namespace

void timeCheck() {
  CheckOptions& o = gCheckOptions;
  IndentGuard indent(4);
  Test test("TIME", "Check clock synchronization");
  if (o.skipNtp) {
    addComment(test, "NTP test is skipped.");
    return;
  }
  const std::string host = o.currentDc != nullptr ? o.currentDc->hostName : std::string();
  const time_t now = ::time(nullptr);
  int64_t dcTime = 0;
  try {
    dcTime = vorn::getNtpTime(host.c_str());
  } catch (const std::exception&) {
    dcTime = 0;
  }
  if (dcTime == 0) {
    test.setFatal();
    addComment(test, "We re-queried %s for the time, and it did not answer.", host.c_str());
    return;
  }
  if (std::llabs(dcTime - static_cast<int64_t>(now)) <= ALLOWED_SKEW_SECONDS) return;
  if (vorn::isLocalNtpdRunning()) {
    test.setFatal();
    addComment(test, "This system seems to be running NTP but its clock does not");
    addComment(test, "agree with AD.");
  } else {
    test.setNote();
    addComment(test, "This system's clock will be synchronized with AD when you join.");
  }
  addComment(test, "This system thinks the time is %s,", formatTime(now).c_str());
  addComment(test, "AD thinks the time is %s.", formatTime(static_cast<time_t>(dcTime)).c_str());
}

void syncCheck() {
  CheckOptions& o = gCheckOptions;
  DcTable& table = domainTable(o.domain);
  if (static_cast<int>(table.size()) >= o.bigDomain) return;
  std::ostream& out = detailStream();
  Test test("ADSYNC", "Check domains all synchronized");
  out << std::endl << indentString() << "compare the clocks on all domains to see if they are all synchronized."
      << std::endl;
  bool someFailed = false;
  std::vector<std::string> answering;
  int64_t fastest = 0, slowest = 0;
  std::string fastestName, slowestName;
  for (auto& entry : table) {
    const DCRecord& record = entry.second;
    IndentGuard recordIndent(4);
    const time_t now = ::time(nullptr);
    int64_t dcTime = 0;
    try {
      dcTime = vorn::getNtpTime(record.hostName.c_str());
    } catch (const std::exception& e) {
      out << "    couldnt get clock of domain " << record.hostName << ": " << e.what() << std::endl;
      someFailed = true;
      continue;
    }
    // No usable answer is a DC that failed to respond, as in TIME: its 0
    // is no clock reading.
    if (dcTime == 0) {
      out << "    couldnt get clock of domain " << record.hostName << ": no answer" << std::endl;
      someFailed = true;
      continue;
    }
    const int64_t offset = dcTime - static_cast<int64_t>(now);
    answering.push_back(record.hostName);
    if (answering.size() == 1) {
      fastest = slowest = offset;
      fastestName = slowestName = record.hostName;
      continue;
    }
    if (offset > fastest) {
      fastest = offset;
      fastestName = record.hostName;
    }
    if (offset < slowest) {
      slowest = offset;
      slowestName = record.hostName;
    }
  }
  const int64_t difference = fastest - slowest;
  if (difference > ALLOWED_SKEW_SECONDS) {
    test.setFatal();
    addComment(test, "The DCs are NOT all synchronized.");
    addComment(test, "The difference between DCs is more than one minute.");
  } else if (difference > SYNC_WARNING_SECONDS) {
    test.setWarning();
    addComment(test, "The difference between DCs is more than 5 seconds.");
  } else {
    if (someFailed) {
      test.setWarning();
      addComment(test, "One or more DCs failed to respond correctly. Either:");
      addComment(test, "  a) the DC is offline");
      addComment(test, "  b) a firewall is preventing access to a DC");
    }
    if (answering.size() > 1) {
      out << "    Domain" << std::endl;
      for (const std::string& name : answering) out << "          " << name << std::endl;
      out << "    are synchronized. (The difference between them is less than 5 seconds.)" << std::endl;
    }
    return;
  }
  out << "    The fastest domain is " << fastestName << ", the slowest domain is " << slowestName
      << " and the difference between them is " << difference << " seconds" << std::endl;
}
