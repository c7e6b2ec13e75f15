// The role cache file: schema, pragmas, build time, commit and conversion.
#include "juvo/base/include/qzcache.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "juvo/util/include/log.h"

namespace sam {

const char* const QZ_CACHE_PATH = "/var/morvex/qz.cache";

const char* const QZCache::SCHEMA_VERSION = "1.0.3";

const char* const QZCache::SCHEMA =
    "CREATE TABLE [assignment] ([id] INTEGER PRIMARY KEY NOT NULL, [role] INTEGER NOT NULL, "
    "[principal_type] VARCHAR(1) NOT NULL, [principal] text NOT NULL, [start] integer NULL, [end] integer NULL, "
    "[computer_role] text NULL);"
    "CREATE TABLE [command] ([id] INTEGER NOT NULL PRIMARY KEY, [name] text not null, [description] text, "
    "[cmd] text, [form] integer, [qzdo_runas] text, [flags] int, [priority] int, [umask] int, [keep_env] text, "
    "[del_env] text, [add_env] text, [path] text, [operation] int, [qzsh_runas] text, [dn] text not null, "
    "[serole] text, [setype] text, [digest] text);"
    "CREATE TABLE [pam] ([id] INTEGER NOT NULL PRIMARY KEY, [name] text NULL, [description] text null, "
    "[application] text not null, [operation] int not null, [dn] text not null);"
    "CREATE TABLE [role] ([id] INTEGER PRIMARY KEY NOT NULL, [name] text NOT NULL, [timebox] blob, "
    "[sysrights] INTEGER NULL, [rsh] text null, [description] text null, [dn] not null, "
    "[allowlocaluser] INTEGER NULL, [visible] INTEGER NOT NULL);"
    "CREATE TABLE [role_pam] ([role] integer not null, [pam] integer not null);"
    "CREATE TABLE [role_cmd] ([role] integer not null, [cmd] integer not null);"
    "CREATE TABLE [member] ([user] not null, [group] not null);"
    "CREATE TABLE [user_info] ([user] not null, [uid] integer not null, [gid] integer not null);"
    "CREATE TABLE [olvanti_sam_stat1] ([id] INTEGER PRIMARY KEY NOT NULL, [key] text NOT NULL, "
    "[value] INTEGER NOT NULL);"
    "CREATE TABLE [olvanti_sam_db_data] ([key] text NOT NULL, [value] text NULL);"
    "INSERT INTO olvanti_sam_db_data(key, value) VALUES ('schema_version', '1.0.3');"
    "CREATE INDEX [idx0] ON [role] ([dn] ASC);"
    "CREATE UNIQUE INDEX [idx10] ON [member] ([user], [group]);"
    "CREATE UNIQUE INDEX [idx11] ON [user_info] ([uid] ASC);";

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("sam.qz.cache");
  return kept->get();
}

const char* const FLAG_ERROR =
    "QZCache flag incorrect: cannot set readonly flag when readwrite, truncate or convert flag is set.";

// The lookup indexes of a new file, built once after the loader's inserts.
const char* const INDEXES =
    "CREATE INDEX [idx1] ON [assignment] ([role] ASC);"
    "CREATE INDEX [idx2] ON [role_pam] ([role] ASC);"
    "CREATE INDEX [idx3] ON [role_pam] ([pam] ASC);"
    "CREATE INDEX [idx4] ON [role_cmd] ([role] ASC);"
    "CREATE INDEX [idx5] ON [role_cmd] ([cmd] ASC);"
    "CREATE INDEX [idx6] ON [assignment] ([principal_type] ASC);"
    "CREATE INDEX [idx7] ON [assignment] ([principal] ASC);"
    "CREATE INDEX [idx8] ON [assignment] ([start] ASC);"
    "CREATE INDEX [idx9] ON [assignment] ([end] ASC);";

const char* const GROUP_COUNTS =
    "insert or replace into olvanti_sam_stat1(key, value) select 'adgroup', count(distinct principal) from "
    "assignment where principal_type='g';"
    "insert or replace into olvanti_sam_stat1(key, value) select 'lgroup', count(distinct principal) from "
    "assignment where principal_type='%';";

const char* const VERSIONS[] = {"0.0.0", "0.9.0", "1.0.0", "1.0.1", "1.0.2", "1.0.3"};
const int VERSION_COUNT = sizeof(VERSIONS) / sizeof(VERSIONS[0]);

// Flags that only a read-write open may carry.
const int WRITE_FLAGS = QZCache::OPEN_READWRITE | QZCache::OPEN_CONVERT | QZCache::OPEN_TRUNCATE;

void checkOpenFlags(int flags) {
  if ((flags & QZCache::OPEN_READONLY) && (flags & WRITE_FLAGS)) VORN_THROW(Sqlite::DBException, 0, "%s", FLAG_ERROR);
}

void qzCacheDeleter(QZCache* cache) {
  cache->close();
  delete cache;
}

}  // namespace

boost::shared_ptr<QZCache> QZCache::Open(const std::string& path, int flags) {
  checkOpenFlags(flags);
  if (flags & OPEN_READONLY)
    return boost::shared_ptr<QZCache>(new QZCache(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_SHAREDCACHE, flags, false),
                                      qzCacheDeleter);
  if (flags & OPEN_TRUNCATE) ::unlink(path.c_str());
  bool created = false;
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "qz cache file %s not exist. create.", path.c_str());
    Sqlite::DB::createDatabase(path, SCHEMA, 0600);
    created = true;
  }
  return boost::shared_ptr<QZCache>(new QZCache(path, SQLITE_OPEN_READWRITE, flags, created), qzCacheDeleter);
}

QZCache::QZCache(const std::string& path, int sqliteFlags, int flags, bool created)
    : Sqlite::DB(path, sqliteFlags),
      m_path(path),
      m_readOnly(false),
      m_convert(false),
      m_created(created),
      m_open(true),
      m_dbTime(0) {
  checkOpenFlags(flags);
  if (flags & OPEN_READONLY)
    m_readOnly = true;
  else if (flags & OPEN_CONVERT)
    m_convert = true;
  begin(true);
}

QZCache::QZCache()
    : Sqlite::DB(QZ_CACHE_PATH, SQLITE_OPEN_READWRITE),
      m_path(QZ_CACHE_PATH),
      m_readOnly(false),
      m_convert(false),
      m_created(false),
      m_open(true),
      m_dbTime(0) {
  begin(false);
}

QZCache::~QZCache() {}

void QZCache::begin(bool writeTime) {
  m_dbTime = getDBTimeFromCache();
  if (m_readOnly) return;
  for (const char* sql : {"PRAGMA synchronous=OFF", "PRAGMA temp_store=MEMORY", "PRAGMA count_changes=OFF",
                          "PRAGMA default_synchronous=OFF", "PRAGMA default_temp_store=MEMORY",
                          "PRAGMA journal_mode=OFF", "begin transaction"})
    exec(sql);
  if (!writeTime || m_convert) return;
  try {
    if (!m_created) exec("delete from olvanti_sam_db_data where key='db_time';");
    exec("insert or replace into olvanti_sam_db_data(key, value) values ('db_time', strftime('%s', 'now'));");
  } catch (const Sqlite::DBException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception updating cache timestamp: %s", e.what());
  }
}

void QZCache::commit() {
  if (!m_open) return;
  // Whatever happens below, this cache is closed: a second call is a no-op.
  m_open = false;
  if (m_readOnly) return;
  if (m_created)
    exec(INDEXES);
  else
    exec("delete from olvanti_sam_stat1 where key='adgroup' or key='lgroup';");
  exec(GROUP_COUNTS);
  exec("end transaction");
}

void QZCache::close() {
  try {
    commit();
  } catch (const Sqlite::DBException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception closing cache: %s", e.what());
  }
}

int64_t QZCache::getDBTimeFromCache() {
  try {
    boost::shared_ptr<Sqlite::Statement> st = prepare("select value from olvanti_sam_db_data where key = 'db_time';");
    return st->step() ? st->getInt64(0) : 0;
  } catch (const Sqlite::DBException& e) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Exception reading QZ DB timestamp: %s", e.what());
    return 0;
  }
}

std::string QZCache::getSchemaVersion() {
  try {
    boost::shared_ptr<Sqlite::Statement> st =
        prepare("select value from olvanti_sam_db_data where key = 'schema_version';");
    if (st->step()) return st->getString(0);
    // A file without its version row counts as the oldest version.
  } catch (const Sqlite::DBException&) {
    // No data table: the oldest version too.
  }
  return VERSIONS[0];
}

int QZCache::getVersionIndex() {
  std::string version = getSchemaVersion();
  if (version == VERSIONS[0]) {
    try {
      prepare("select count(*) from olvanti_sam_stat1;");
      version = VERSIONS[1];
    } catch (const Sqlite::DBException&) {
      // No statistics table either.
    }
  }
  for (int i = 0; i < VERSION_COUNT; ++i)
    if (version == VERSIONS[i]) return i;
  return -1;
}

// ---- Conversion -----------------------------------------------------------------

namespace {

// A column a conversion step adds. Added only when missing, so that a step
// that failed part way can run again.
struct NewColumn {
  const char* table;
  const char* column;
  const char* declaration;
};

// Step i brings version i to version i + 1: its columns first, then its
// script, then (where the data table exists) the version it reached.
struct ConversionStep {
  std::vector<NewColumn> columns;
  const char* script;
  bool recordsVersion;
};

const std::vector<ConversionStep>& conversionSteps() {
  static const std::vector<ConversionStep>* const steps = new std::vector<ConversionStep>{
      {{{"assignment", "computer_role", "text null"}, {"role", "allowlocaluser", "integer null"}},
       "CREATE TABLE IF NOT EXISTS [olvanti_sam_stat1] ([id] INTEGER PRIMARY KEY NOT NULL, [key] text NOT NULL, "
       "[value] INTEGER NOT NULL);"
       "delete from olvanti_sam_stat1 where key='adgroup' or key='lgroup';",
       false},
      {{},
       "CREATE TABLE IF NOT EXISTS [user_info] ([user] not null, [uid] integer not null, [gid] integer not null);"
       "CREATE TABLE IF NOT EXISTS [olvanti_sam_db_data] ([key] text NOT NULL, [value] text NULL);",
       true},
      {{{"role", "visible", "INTEGER NOT NULL DEFAULT 1"}}, "", true},
      {{{"command", "serole", "text"}, {"command", "setype", "text"}}, "", true},
      {{{"command", "digest", "text"}}, "", true},
  };
  return *steps;
}

bool hasColumn(QZCache& cache, const std::string& table, const std::string& column) {
  boost::shared_ptr<Sqlite::Statement> st = cache.prepare("select count(*) from pragma_table_info(?) where name = ?");
  st->bind(1, table);
  st->bind(2, column);
  return st->getSingleInt() != 0;
}

void recordVersion(QZCache& cache, const char* version) {
  cache.exec("delete from olvanti_sam_db_data where key='schema_version';");
  cache.exec(std::string("insert or replace into olvanti_sam_db_data(key, value) VALUES ('schema_version','") +
             version + "');");
}

void runStep(QZCache& cache, int i) {
  const ConversionStep& step = conversionSteps()[static_cast<size_t>(i)];
  for (const NewColumn& c : step.columns)
    if (!hasColumn(cache, c.table, c.column))
      cache.exec(std::string("alter table [") + c.table + "] add column [" + c.column + "] " + c.declaration + ";");
  cache.exec(step.script);
  if (i == 0) cache.exec(GROUP_COUNTS);
  if (step.recordsVersion) recordVersion(cache, VERSIONS[i + 1]);
}

}  // namespace

bool ConvertQZCache(const std::string& path) {
  VORN_LOG(logger(), vorn::Logger::DEBUG, "Converting qz cache file: %s", path.c_str());
  boost::shared_ptr<QZCache> cache;
  try {
    cache = QZCache::Open(path, QZCache::OPEN_CONVERT);
  } catch (const Sqlite::DBException&) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Fail to open qz cache file %s", path.c_str());
    return false;
  }
  int i = cache->getVersionIndex();
  if (i < 0) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Error: Unknown version of qz cache file %s", path.c_str());
    return false;
  }
  if (i == VERSION_COUNT - 1) {
    VORN_LOG(logger(), vorn::Logger::DEBUG, "qz cache is the current version. No need to convert.");
    return true;
  }
  try {
    for (; i < VERSION_COUNT - 1; ++i) runStep(*cache, i);
    recordVersion(*cache, QZCache::SCHEMA_VERSION);
    cache->close();
  } catch (const Sqlite::DBException&) {
    // The steps that ran are committed when the last reference goes.
    VORN_LOG(logger(), vorn::Logger::DEBUG, "fail to convert qz.cache");
    return false;
  }
  return true;
}

}  // namespace sam
