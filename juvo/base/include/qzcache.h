// The role cache file: its schema and version, its conversion from older
// versions, and how it is created, opened and committed.
#ifndef JUVO_BASE_INCLUDE_QZCACHE_H_
#define JUVO_BASE_INCLUDE_QZCACHE_H_

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/sqlwrap.h"

namespace sam {

// The live role cache.
extern const char* const QZ_CACHE_PATH;  // "/var/morvex/qz.cache"

// One connection to a role cache file. A cache opened for writing lives in
// one transaction from construction to close (or commit).
class QZCache : public Sqlite::DB {
 public:
  // Flags of Open.
  enum OpenFlag {
    OPEN_READONLY = 1,   // shared-cache read-only; combines with nothing
    OPEN_READWRITE = 2,  // a missing file is created with the schema
    OPEN_CONVERT = 4,    // read-write; the build time is left as it is
    OPEN_TRUNCATE = 8,   // read-write on a fresh file with the schema
  };

  // Opens (and where the flags say, first deletes or creates) the file. The
  // pointer's deleter runs close, so the last holder commits the cache.
  // Throws Sqlite::DBException on flag misuse (before any file is touched)
  // and on open, pragma or transaction failures; vorn::IOException when a
  // new file's mode cannot be set.
  static boost::shared_ptr<QZCache> Open(const std::string& path, int flags);

  // The constructor Open uses: sqliteFlags are SQLite's open flags, flags
  // the OpenFlag bits, created whether the schema was just written.
  QZCache(const std::string& path, int sqliteFlags, int flags, bool created);
  // The live cache read-write without any flag: the pragmas and the
  // transaction, but no build time written.
  QZCache();
  ~QZCache() override;

  // Commits a written cache (the indexes of a new file, the group counts,
  // "end transaction"); a failure is logged at DEBUG only. Safe to call more
  // than once: only the first call does anything.
  void close();
  // As close, but a failure of the index build, the counts or the end of the
  // transaction is thrown (Sqlite::DBException) to the caller, who must not
  // put the file in use then. Whoever finishes a load calls this.
  void commit();

  // The build time in the file (UNIX seconds), 0 when absent or unreadable.
  int64_t getDBTimeFromCache();
  // The schema version text of the file; "0.0.0" when it has none.
  std::string getSchemaVersion();
  // The version's place in "0.0.0", "0.9.0", "1.0.0", "1.0.1", "1.0.2",
  // "1.0.3" (0 to 5); -1 for a version not in the list. Never throws.
  int getVersionIndex();

  const std::string& path() const { return m_path; }
  bool readOnly() const { return m_readOnly; }
  bool created() const { return m_created; }
  // The build time read at construction.
  int64_t dbTime() const { return m_dbTime; }

  // The script a new file is made of, and the version it gives.
  static const char* const SCHEMA;
  static const char* const SCHEMA_VERSION;  // "1.0.3"

 private:
  QZCache(const QZCache&) = delete;
  QZCache& operator=(const QZCache&) = delete;

  // Reads the build time; unless read-only, the pragmas, the transaction
  // and (with writeTime, unless converting) the new build time.
  void begin(bool writeTime);

  const std::string m_path;
  bool m_readOnly;
  bool m_convert;
  bool m_created;
  bool m_open;  // a transaction may be pending and close has not run
  int64_t m_dbTime;
};

// Brings the file at path from an older schema to the current one. Each
// step records the version it reached only after its own changes, so a
// conversion that fails part way leaves the file at the last version it
// fully reached, and a later call resumes there. False when the file cannot
// be opened, has an unknown version, or a step fails.
bool ConvertQZCache(const std::string& path);

}  // namespace sam

#endif  // JUVO_BASE_INCLUDE_QZCACHE_H_
