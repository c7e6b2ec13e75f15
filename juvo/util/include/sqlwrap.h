// The object layer over the SQLite library through which the role cache is
// read and written: a connection, its prepared statements and the one
// exception class that carries SQLite's own error text.
#ifndef JUVO_UTIL_INCLUDE_SQLWRAP_H_
#define JUVO_UTIL_INCLUDE_SQLWRAP_H_

#include <cstdint>
#include <string>

#include <sys/types.h>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/error_util.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Sqlite {

// Every failure of the wrapper (and of the role cache's flag check). The
// message is cut at 511 characters, as every throw site formats it.
class DBException : public vorn::Base_Exception {
 public:
  DBException(const char* file, int line, const char* message, const char* className, int rc)
      : vorn::Base_Exception(file, line, message, className, rc) {}
};

class Statement;

// One open connection. Statements prepared on it hold a plain pointer to
// it: the connection must outlive them.
class DB {
 public:
  // Opens path with SQLite's open flags (SQLITE_OPEN_* bits); throws
  // DBException when the open fails.
  DB(const std::string& path, int flags);
  // Closes the connection; a failure is logged, never thrown.
  virtual ~DB();

  // Runs the SQL text, which may hold several statements separated by ";".
  void exec(const std::string& sql);
  // A new statement on this connection; the last holder finalizes it.
  boost::shared_ptr<Statement> prepare(const std::string& sql);
  // Replaces path by a new database holding what sql builds, with the file
  // mode mode. A failing chmod throws vorn::IOException and leaves the file.
  static void createDatabase(const std::string& path, const std::string& sql, mode_t mode);

  // The connection handle, for what the wrapper does not cover (SQL
  // functions); null after a failed open. Valid while this object lives.
  sqlite3* handle() const { return m_db; }
  // SQLite's text of the connection's last error.
  std::string errorText() const;

 private:
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  sqlite3* m_db;
};

// One prepared statement. Column readers take indexes from 0, bind takes
// parameter indexes from 1.
class Statement {
 public:
  // Prepares sql on db, which must outlive the statement; throws DBException.
  Statement(DB& db, const std::string& sql);
  // Finalizes; a failure is logged at DEBUG.
  ~Statement();

  // The bound text is copied: value need not outlive the call.
  void bind(int index, const std::string& value);
  void bind(int index, int64_t value);
  void bind(int index, int value);

  // Steps once: true for a row, false when done; any other result throws.
  // A statement of no SQL at all (an empty text) is done at once.
  bool step();
  // Steps a statement that returns no rows, then clears it on every way out:
  // a row, like any result but done, throws.
  void execute();
  // Resets for another run; never throws.
  void reset();
  // Resets and clears every binding.
  void clear();

  int getColumnCount();
  std::string getColumnName(int column);
  // Every byte of the column; "" for NULL.
  std::string getString(int column);
  int getInt(int column);
  int64_t getInt64(int column);
  // Column 0 of the first row of a one-value query, which is then cleared;
  // throws "No result\n" when there is no row.
  int getSingleInt();
  int64_t getSingleInt64();

 private:
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Steps to the first row and hands it to read, clearing on every way out.
  template <typename Read>
  auto single(Read read) -> decltype(read());
  void checkBind(int rc);

  sqlite3_stmt* m_stmt;
  DB* m_db;  // not owned
};

}  // namespace Sqlite

#endif  // JUVO_UTIL_INCLUDE_SQLWRAP_H_
