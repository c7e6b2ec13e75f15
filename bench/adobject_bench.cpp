// Cost of the serialised object form for a directory object of 40 attributes:
// writing it, unpacking all of it, and reading one attribute lazily, each set
// beside a plain memcpy of the same number of bytes (same bytes/second scale).
//
//   build/bench/adobject_bench --benchmark_counters_tabular=true
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "juvo/lumo/adobject.h"

namespace {

// A user-like object of 40 attributes: dictionary names with dictionary and
// plain values, names outside the dictionary, a binary SID and descriptor,
// and a few multi-valued attributes.
vorn::ADObject makeObject() {
  vorn::ADObject o("<GUID=a2cfcf4ca78f064db096a0e9a41ddca5>;<SID=010500000000000515000000a86a9c0310d7e174c532e4494f040000>;"
                   "CN=Jane Doe,CN=Users,DC=samdom,DC=test");
  o["objectClass"] = std::list<std::string>{"top", "person", "organizationalPerson", "user"};
  o["cn"] = "Jane Doe";
  o["sAMAccountName"] = "jdoe";
  o["userPrincipalName"] = "jdoe@samdom.test";
  o["displayName"] = "Jane Doe";
  o["givenName"] = "Jane";
  o["sn"] = "Doe";
  o["mail"] = "jane.doe@samdom.test";
  o["description"] = "A user of the benchmark";
  o["uidNumber"] = 10001;
  o["gidNumber"] = 10000;
  o["loginShell"] = "/bin/bash";
  o["unixHomeDirectory"] = "/home/jdoe";
  o["gecos"] = "Jane Doe,,,";
  o["userAccountControl"] = 512;
  o["primaryGroupID"] = 513;
  o["sAMAccountType"] = 805306368;
  o["pwdLastSet"] = 133771234567890123LL;
  o["accountExpires"] = 9223372036854775807LL;
  o["lastLogon"] = 133771234567890000LL;
  o["logonCount"] = 42;
  o["badPwdCount"] = 0;
  o["whenCreated"] = "20261216223433.0Z";
  o["whenChanged"] = "20261216223433.0Z";
  o["uSNChanged"] = "4242";
  o["uSNCreated"] = "4100";
  o["objectCategory"] = "CN=Person,CN=Schema,CN=Configuration,DC=samdom,DC=test";
  o["keywords"] = std::list<std::string>{"unix_enabled:True", "shell:/bin/bash", "foreign:False"};
  o["memberOf"] = std::list<std::string>{"CN=Domain Users,CN=Users,DC=samdom,DC=test",
                                         "CN=Developers,OU=Groups,DC=samdom,DC=test",
                                         "CN=Unix Users,OU=Groups,DC=samdom,DC=test"};
  o["objectSid"] = std::string("\x01\x05\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00\xa8\x6a\x9c\x03"
                               "\x10\xd7\xe1\x74\xc5\x32\xe4\x49\x4f\x04\x00\x00",
                               28);
  o["nTSecurityDescriptor"] = std::string(1024, '\x5a');
  o["_server"] = "dc1.samdom.test";
  o["_ObjectExpireTime"] = 1797464073LL;
  o["_zone"] = "global";
  o["_UnixName"] = "jdoe";
  o["_Uid"] = 10001;
  o["_Gid"] = 10000;
  o["extensionAttribute1"] = "outside the dictionary";
  return o;
}

std::string serializedBytes() {
  vorn::ADObject o = makeObject();
  vorn::ADSerializer* s = o.getSerialized();
  return std::string(s->get(), s->len());
}

void reportBytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["bytes"] = static_cast<double>(n);
}

// The baseline: copying the serialised bytes once.
void BM_Memcpy(benchmark::State& state) {
  const std::string bytes = serializedBytes();
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  reportBytes(state, bytes.size());
}

// Writing the whole form: size computation, one allocation, the writer.
void BM_Serialize(benchmark::State& state) {
  vorn::ADObject o = makeObject();
  if (o.size() != 40) state.SkipWithError("the object does not hold 40 attributes");
  size_t n = 0;
  for (auto _ : state) {
    (*o.begin()).second.m_serialClean = false;  // one change forces a rewrite
    vorn::ADSerializer* s = o.getSerialized();
    n = s->len();
    benchmark::DoNotOptimize(s->get());
  }
  reportBytes(state, n);
}

// Unpacking every attribute of an object over stored bytes.
void BM_Deserialize(benchmark::State& state) {
  std::string bytes = serializedBytes();
  for (auto _ : state) {
    vorn::ADObject o(bytes.size(), &bytes[0], false, nullptr);
    o.deSerialize(false);
    benchmark::DoNotOptimize(o.size());
  }
  reportBytes(state, bytes.size());
}

// Reading one attribute of an object over stored bytes: binary search and one
// record, the rest stays packed.
void BM_LazyFind(benchmark::State& state) {
  std::string bytes = serializedBytes();
  for (auto _ : state) {
    vorn::ADObject o(bytes.size(), &bytes[0], false, nullptr);
    benchmark::DoNotOptimize(o["sAMAccountName"].m_values.size());
  }
  reportBytes(state, bytes.size());
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Serialize);
BENCHMARK(BM_Deserialize);
BENCHMARK(BM_LazyFind);

}  // namespace

BENCHMARK_MAIN();
