// The role cache's tables as the file format gives them, typed out here
// (not the code's own), and the switch that sends the role questions to the
// cache file: for the role-cache fixtures of the tests and the benchmarks.
#ifndef TESTS_SUPPORT_QZ_CACHE_SCHEMA_H_
#define TESTS_SUPPORT_QZ_CACHE_SCHEMA_H_

#include "juvo/base/include/samreader.h"
#include "tests/support/env_testing.h"

namespace qz_cache_testing {

// While it lives the role feature is on whatever the zone and the settings
// say, and every role question reads the cache file.
class RolesFromCacheFile : public sam::SamReader {
 public:
  explicit RolesFromCacheFile(env_testing::TestEnv& env) : m_env(env) { env.put(sam::SAM_READER, this); }
  ~RolesFromCacheFile() override {
    if (sam::SAM_READER.get() == this) m_env.put(sam::SAM_READER, nullptr);
  }

 protected:
  bool enabled() override { return true; }

 private:
  env_testing::TestEnv& m_env;
};

// The role cache's tables as the file format gives them.
const char* const SCHEMA =
    "create table assignment (id INTEGER PRIMARY KEY NOT NULL, role INTEGER NOT NULL, principal_type VARCHAR(1) NOT "
    "NULL, principal text NOT NULL, start integer NULL, end integer NULL, computer_role text NULL);\n"
    "create table command (id INTEGER NOT NULL PRIMARY KEY, name text not null, description text, cmd text, form "
    "integer, qzdo_runas text, flags int, priority int, umask int, keep_env text, del_env text, add_env text, path "
    "text, operation int, qzsh_runas text, dn text not null, serole text, setype text, digest text);\n"
    "create table pam (id INTEGER NOT NULL PRIMARY KEY, name text NULL, description text null, application text not "
    "null, operation int not null, dn text not null);\n"
    "create table role (id INTEGER PRIMARY KEY NOT NULL, name text NOT NULL, timebox blob, sysrights INTEGER NULL, "
    "rsh text null, description text null, dn not null, allowlocaluser INTEGER NULL, visible INTEGER NOT NULL);\n"
    "create table role_pam (role integer not null, pam integer not null);\n"
    "create table role_cmd (role integer not null, cmd integer not null);\n"
    "create table member ([user] not null, [group] not null);\n"
    "create table user_info ([user] not null, uid integer not null, gid integer not null);\n"
    "create table olvanti_sam_stat1 ([id] INTEGER PRIMARY KEY NOT NULL, [key] text NOT NULL, [value] INTEGER NOT "
    "NULL);\n"
    "create table olvanti_sam_db_data ([key] text NOT NULL, [value] text NULL);\n"
    "insert into olvanti_sam_db_data(key, value) values ('schema_version', '1.0.3');\n"
    "create index idx0 on role(dn asc);\n"
    "create unique index idx10 on member([user], [group]);\n"
    "create unique index idx11 on user_info(uid asc);\n";

}  // namespace qz_cache_testing

#endif  // TESTS_SUPPORT_QZ_CACHE_SCHEMA_H_
