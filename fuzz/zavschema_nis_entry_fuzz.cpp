// Feeds the zone schema's NIS map entry parsers a map word, a key and a
// value line, NUL-separated; the word picks the parser (the words of the
// maps' messages, and "netgroup"). No parser throws; an entry left unmarked
// holds what its map needs, a second parse never clears a mark, and a
// netgroup's triples and member names are sorted, unique, and each triple
// reads again.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "juvo/base/include/groupobjecthelper.h"
#include "juvo/base/include/zavschema.h"
#include "juvo/lumo/names.h"

namespace {

using vorn::ADObject;
using vorn::ZAVSchema;

typedef void (ZAVSchema::*Parser)(ADObject&);

// A parser, the attribute its key is copied into and the attribute an
// unmarked entry must hold afterwards (null: none is required).
struct Map {
  Parser parse;
  const std::string* key;
  const std::string* needed;
};

const std::map<std::string, Map>& maps() {
  static const std::map<std::string, Map>* all = new std::map<std::string, Map>{
      {"service", {&ZAVSchema::parseService, &VORN_SERVICE_NAME, &VORN_SERVICE_PROTO}},
      {"protocol", {&ZAVSchema::parseProtocol, &VORN_PROTOCOL_NAME, &VORN_PROTOCOL_NUMBER}},
      {"rpc", {&ZAVSchema::parseRpc, &VORN_RPC_NAME, &VORN_RPC_NUMBER}},
      {"net", {&ZAVSchema::parseNet, &VORN_NET_NAME, &VORN_NET_NET}},
      {"host", {&ZAVSchema::parseHost, &VORN_HOST_IPADDR, &VORN_HOST_NAME}},
      {"ether", {&ZAVSchema::parseEther, &VORN_ETHER_NAME, &VORN_ETHER_ADDR}},
      {"alias", {&ZAVSchema::parseAlias, &VORN_ALIAS_NAME, &VORN_ALIAS_MEMBERS}},
      {"bootparams", {&ZAVSchema::parseBootparams, &VORN_BOOTPARAMS_NAME, nullptr}},
      {"netmask", {&ZAVSchema::parseNetmask, &VORN_NETMASK_NAME, &VORN_NETMASK_MASK}},
      {"printer", {&ZAVSchema::parsePrinter, &VORN_PRINTER_NAME, &VORN_PRINTER_DESC}},
      {"project", {&ZAVSchema::parseProject, &VORN_PROJECT_NAME, &VORN_PROJECT_PROJID}},
      {"userAttr", {&ZAVSchema::parseUserAttr, &VORN_USER_ATTR_NAME, nullptr}},
      {"authAttr", {&ZAVSchema::parseAuthAttr, &VORN_AUTH_ATTR_NAME, nullptr}},
      {"execAttr", {&ZAVSchema::parseExecAttr, &VORN_EXEC_ATTR_NAME, nullptr}},
      {"profAttr", {&ZAVSchema::parseProfAttr, &VORN_PROF_ATTR_NAME, nullptr}},
      {"auUser", {&ZAVSchema::parseAuUser, &VORN_AUUSER_NAME, nullptr}},
  };
  return *all;
}

bool marked(ADObject& entry) { return entry.getString(VORN_NSSENTRY_INVALID, "") == "TRUE"; }

// Sorted without repeats.
void checkSortedUnique(ADObject& entry, const std::string& name) {
  if (!entry.attributeExists(name)) return;
  const std::string* before = nullptr;
  for (const std::string& v : entry[name]) {
    fuzz_support::check(before == nullptr || *before < v);
    before = &v;
  }
}

void parseNetgroup(ZAVSchema& schema, const std::string& key, const std::string& value) {
  ADObject entry;
  entry[AD_DN] = "CN=ng,CN=netgroup,CN=NisMaps,CN=Zone,CN=Zones,DC=example,DC=com";
  entry[VORN_NETGROUP_NAME] = key;
  entry[AD_ADM_DESCRIPTION] = value;
  schema.parseNetgroup(entry);
  checkSortedUnique(entry, VORN_NETGROUP_TRIPLES);
  checkSortedUnique(entry, VORN_NETGROUP_MEMBER_GROUPS);
  if (entry.attributeExists(VORN_NETGROUP_TRIPLES)) {
    for (const std::string& triple : entry[VORN_NETGROUP_TRIPLES]) {
      std::string host, user, domain;
      fuzz_support::check(vorn::NetgroupObjectHelper::parseTriple(triple, host, user, domain));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZAVSchema* schema = new ZAVSchema(6, "Dynamic_Schema_2_0", "CN=Zone,CN=Zones,DC=example,DC=com", 1);
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const std::string word = fuzz_support::takeText(p, end);
  const std::string key = fuzz_support::takeText(p, end);
  const std::string value = fuzz_support::takeText(p, end);
  if (word == "netgroup") {
    parseNetgroup(*schema, key, value);
    return 0;
  }
  const auto found = maps().find(word);
  if (found == maps().end()) return 0;
  const Map& map = found->second;
  ADObject entry;
  entry[AD_DN] = "CN=e,CN=map,CN=NisMaps,CN=Zone,CN=Zones,DC=example,DC=com";
  entry[*map.key] = key;
  if (!value.empty()) entry[AD_ADM_DESCRIPTION] = value;
  (schema->*map.parse)(entry);
  if (!marked(entry) && map.needed != nullptr) fuzz_support::check(entry.attributeExists(*map.needed, true));
  // A line that holds nothing before its comment is never a usable entry
  // of a split map.
  if (!marked(entry) && (word == "service" || word == "protocol" || word == "rpc" || word == "host"))
    fuzz_support::check(value.find_first_not_of(" \t") < value.find('#'));
  const bool first = marked(entry);
  (schema->*map.parse)(entry);
  fuzz_support::check(!first || marked(entry));
  return 0;
}
