// This machine's site through the DC locator, the DCs of one site, the
// anonymous read of a DC's root object, and the SITEUP, ADSITE and GSITE
// checks.
#include <ostream>

#include "cli/tolvek/include/checkoptions.h"
#include "cli/tolvek/include/checktest.h"
#include "cli/tolvek/include/domainchecks.h"
#include "cli/tolvek/include/runframe.h"
#include "juvo/base/include/ldapbind.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/netstate.h"
#include "juvo/util/include/strutil.h"

namespace {

const int SITE_MARGIN_MS = 50;

const char* const FUNCTIONALITY_ATTRIBUTES[] = {"domainFunctionality", "forestFunctionality",
                                                "domainControllerFunctionality"};

std::string firstValue(vorn::ADObject& object, const char* name) {
  return object.getString(name, "");
}

// Copies the locator's sites of the DC into record; throws what the locator throws.
void locateSites(DCRecord& record) {
  vorn::DCInfoPtr info = NetworkState::getDCInfo(record.hostName, true);
  if (!info) return;
  record.dcSite = info->dcSite;
  record.clientSite = info->clientSite;
}

}  // namespace

void findOurSite() {
  CheckOptions& o = gCheckOptions;
  for (auto& entry : domainTable(o.domain)) {
    DCRecord& record = entry.second;
    if (record.status != DC_UNTESTED) continue;
    try {
      locateSites(record);
    } catch (const std::exception& e) {
      // One DC that cannot be asked does not end the search.
      detailStream() << indentString() << "site lookup of " << record.hostName << " failed: " << e.what()
                     << std::endl;
      continue;
    }
    if (!record.clientSite.empty()) {
      o.site = record.clientSite;
      return;
    }
  }
}

void siteDCList() {
  CheckOptions& o = gCheckOptions;
  vorn::SrvRecordList list;
  lookupSrvList("_ldap._tcp." + o.site + "._sites." + o.domain, list);
  domainTable(o.domain).clear();
  fillDcTable(list, o.domain);
  o.partialDcScan = true;
}

bool functionalityMissing(vorn::ADObject& root) {
  for (const char* name : FUNCTIONALITY_ATTRIBUTES)
    if (!firstValue(root, name).empty()) return false;
  return true;
}

std::string behaviorVersionText(vorn::ADObject& root, const std::string& attribute) {
  const int value = root.getInt(attribute, -1);
  if (value == 0) return "0 = (DS_BEHAVIOR_WIN2000)";
  if (value == 2) return "2 = (DS_BEHAVIOR_WIN2003)";
  return std::to_string(value);
}

void readRootDSE(DCRecord& record) {
  CheckOptions& o = gCheckOptions;
  std::ostream& out = detailStream();
  IndentGuard indent(4);
  spinnerTick();
  out << indentString() << "Anonymous LDAP bind to " << record.hostName << std::endl;
  try {
    LDAPBinding binding;
    binding.connectToServer(record.hostName + ":389");
    out << indentString() << "Retrieve DC root object" << std::endl;
    vorn::ADObject root = binding.fetch("", nullptr, "(objectclass=*)", false);
    if (root.isNull()) VORN_THROW(vorn::NotFoundException, 0, "no root object on %s", record.hostName.c_str());
    out << indentString() << "Domain Controller: " << record.hostName << std::endl;
    o.dcLacksFunctionality = functionalityMissing(root);
    if (o.forestDomain.empty()) o.forestDomain = vorn::DN::DNToDomain(firstValue(root, "rootDomainNamingContext"));
    record.domain = vorn::toLower(vorn::DN::DNToDomain(firstValue(root, "defaultNamingContext")));
    out << indentString() << "Domain Name:            " << record.domain << std::endl;
    out << indentString() << "isGlobalCatalogReady:   " << firstValue(root, "isGlobalCatalogReady") << std::endl;
    if (!o.dcLacksFunctionality) {
      out << indentString() << "domainFunctionality:           " << behaviorVersionText(root, "domainFunctionality")
          << std::endl;
      out << indentString() << "forestFunctionality:           " << behaviorVersionText(root, "forestFunctionality")
          << std::endl;
      out << indentString() << "domainControllerFunctionality: "
          << behaviorVersionText(root, "domainControllerFunctionality") << std::endl;
    }
    locateSites(record);
  } catch (const std::exception& e) {
    out << indentString() << "exception reading root dse " << e.what() << std::endl;
  }
}

std::string fastestDcSite() {
  if (gDcPerformance.empty()) return std::string();
  return gDcPerformance.begin()->second->dcSite;
}

void siteUpCheck(const std::string& domain) {
  CheckOptions& o = gCheckOptions;
  if (o.site.empty()) return;
  Test test("SITEUP", "Check DCs for " + domain + " in our site");
  int working = 0;
  for (const auto& entry : domainTable(domain))
    if (entry.second.dcSite == o.site && entry.second.status == DC_WORKING) ++working;
  if (working == 0) {
    test.setFatal();
    addComment(test, "No working domain controllers were found in this site.");
  }
}

void siteCheck() {
  CheckOptions& o = gCheckOptions;
  const std::string guess = fastestDcSite();
  const std::string ours = o.currentDc != nullptr ? o.currentDc->clientSite : std::string();
  IndentGuard indent(4);
  {
    Test test("ADSITE", "Check that this machine's subnet is in a site known by AD");
    detailStream() << indentString() << "Retrieving site information from "
                   << (o.currentDc != nullptr ? o.currentDc->hostName : std::string()) << std::endl;
    if (ours.empty()) {
      test.setFatal();
      addComment(test, "This machine's subnet is not known by AD.");
      if (!guess.empty()) addComment(test, "We guess you should be in the site %s.", guess.c_str());
      return;
    }
  }
  Test test("GSITE", "See if we think this is the correct site");
  if (guess.empty()) {
    test.setFatal();
    addComment(test, "Your Domain Controllers do not seem to know");
    addComment(test, "what site they are in.");
    return;
  }
  const int fastest = gDcPerformance.begin()->first;
  for (const auto& entry : gDcPerformance) {
    if (entry.second->dcSite != ours) continue;
    if (entry.first > fastest + SITE_MARGIN_MS) {
      test.setWarning();
      addComment(test, "You are in site %s but we think you", ours.c_str());
      addComment(test, "should be in %s.", guess.c_str());
    }
    break;
  }
}
