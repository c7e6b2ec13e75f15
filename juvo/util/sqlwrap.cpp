// The SQLite wrapper: connections, statements and their failures.
#include "juvo/util/include/sqlwrap.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "juvo/util/include/log.h"

namespace Sqlite {

namespace {

const vorn::LoggerPtr& logger() {
  static const vorn::KeptLogger* const kept = new vorn::KeptLogger("sql.wrap");
  return kept->get();
}

}  // namespace

// ---- DB -----------------------------------------------------------------------

DB::DB(const std::string& path, int flags) : m_db(nullptr) {
  int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
  if (rc == SQLITE_OK) return;
  if (m_db == nullptr) VORN_THROW(DBException, 0, "Failed to open database %s\n", path.c_str());
  std::string text = sqlite3_errmsg(m_db);
  sqlite3_close(m_db);
  m_db = nullptr;
  VORN_THROW(DBException, 0, "Failed to open database %s: %s\n", path.c_str(), text.c_str());
}

DB::~DB() {
  if (sqlite3_close(m_db) != SQLITE_OK) VORN_LOG(logger(), vorn::Logger::WARN, "failed to close DB\n");
  m_db = nullptr;
}

std::string DB::errorText() const { return sqlite3_errmsg(m_db); }

void DB::exec(const std::string& sql) {
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    VORN_THROW(DBException, 0, "Failed to execute statement: %s : %s\n", sql.c_str(), errorText().c_str());
}

boost::shared_ptr<Statement> DB::prepare(const std::string& sql) {
  return boost::shared_ptr<Statement>(new Statement(*this, sql));
}

void DB::createDatabase(const std::string& path, const std::string& sql, mode_t mode) {
  ::unlink(path.c_str());
  {
    DB db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(sql);
  }
  if (::chmod(path.c_str(), mode) != 0) VORN_THROW(vorn::IOException, errno, "failed to chmod db");
}

// ---- Statement ----------------------------------------------------------------

Statement::Statement(DB& db, const std::string& sql) : m_stmt(nullptr), m_db(&db) {
  if (sqlite3_prepare(db.handle(), sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
    // A failed prepare leaves no statement behind.
    m_stmt = nullptr;
    VORN_THROW(DBException, 0, "Failed to prepare statement: %s : %s\n", sql.c_str(), db.errorText().c_str());
  }
}

Statement::~Statement() {
  int rc = sqlite3_finalize(m_stmt);
  if (rc != SQLITE_OK) VORN_LOG(logger(), vorn::Logger::DEBUG, "Finalized statement with error code: %d\n", rc);
}

void Statement::checkBind(int rc) {
  if (rc != SQLITE_OK) VORN_THROW(DBException, 0, "Failed to bind: %s\n", m_db->errorText().c_str());
}

void Statement::bind(int index, const std::string& value) {
  checkBind(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, int64_t value) {
  checkBind(sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value)));
}

void Statement::bind(int index, int value) { checkBind(sqlite3_bind_int(m_stmt, index, value)); }

bool Statement::step() {
  if (m_stmt == nullptr) return false;
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  VORN_THROW(DBException, 0, "Failed to step: %s\n", m_db->errorText().c_str());
}

void Statement::execute() {
  int rc = m_stmt == nullptr ? SQLITE_DONE : sqlite3_step(m_stmt);
  std::string text;
  if (rc != SQLITE_DONE) text = m_db->errorText();
  try {
    clear();
  } catch (const DBException&) {
    // The step's own result is what the caller needs to hear about.
  }
  if (rc != SQLITE_DONE) VORN_THROW(DBException, 0, "Failed to step: %s\n", text.c_str());
}

void Statement::reset() {
  if (sqlite3_reset(m_stmt) != SQLITE_OK)
    VORN_LOG(logger(), vorn::Logger::DEBUG, "Reseted statement with last error: %s\n", m_db->errorText().c_str());
}

void Statement::clear() {
  reset();
  if (m_stmt != nullptr && sqlite3_clear_bindings(m_stmt) != SQLITE_OK)
    VORN_THROW(DBException, 0, "Failed to clear: %s\n", m_db->errorText().c_str());
}

int Statement::getColumnCount() { return sqlite3_column_count(m_stmt); }

std::string Statement::getColumnName(int column) {
  const char* name = sqlite3_column_name(m_stmt, column);
  return name ? name : "";
}

std::string Statement::getString(int column) {
  const void* bytes = sqlite3_column_blob(m_stmt, column);
  int n = sqlite3_column_bytes(m_stmt, column);
  if (bytes == nullptr || n <= 0) return std::string();
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(n));
}

int Statement::getInt(int column) { return sqlite3_column_int(m_stmt, column); }

int64_t Statement::getInt64(int column) { return sqlite3_column_int64(m_stmt, column); }

template <typename Read>
auto Statement::single(Read read) -> decltype(read()) {
  try {
    if (!step()) VORN_THROW(DBException, 0, "No result\n");
    auto value = read();
    clear();
    return value;
  } catch (const DBException&) {
    try {
      clear();
    } catch (const DBException&) {
      // The first failure is the one reported.
    }
    throw;
  }
}

int Statement::getSingleInt() {
  return single([this] { return getInt(0); });
}

int64_t Statement::getSingleInt64() {
  return single([this] { return getInt64(0); });
}

}  // namespace Sqlite
