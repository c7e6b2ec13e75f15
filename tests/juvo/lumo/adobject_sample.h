// The object of the serialised-form benchmark and of the test that keeps its
// bytes: a user-like object of 40 attributes (about 2.3 KB serialised).
#ifndef TESTS_JUVO_LUMO_ADOBJECT_SAMPLE_H_
#define TESTS_JUVO_LUMO_ADOBJECT_SAMPLE_H_

#include <list>
#include <string>

#include "juvo/lumo/adobject.h"

namespace adobject_sample {

// A user-like object of 40 attributes: dictionary names with dictionary and
// plain values, names outside the dictionary, a binary SID and descriptor,
// and a few multi-valued attributes.
inline vorn::ADObject fortyAttributes() {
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

}  // namespace adobject_sample

#endif  // TESTS_JUVO_LUMO_ADOBJECT_SAMPLE_H_
