#pragma once
// One SQLite connection with a cache of prepared statements, and the
// mapping of SQLite failures to registry error numbers.
//
// Failures: a file that is not a database, or whose pages are damaged, is
// err::BadDbFormat (1009); one that cannot be opened, read or written (also
// a lock held past the busy time-out, a full disk) is err::RegistryIoFailed
// (1016); running out of memory is err::OutOfMemory. Every failure leaves a
// text naming the file and SQLite's reason in RegistryErrorText().
//
// Every connection deletes securely: freed pages and cells are zeroed, so a
// deleted value cannot be read back from the file.
//
// Not thread-safe: the owner serialises use (Hive holds a lock). A
// connection must not be used, nor closed, in a child process after fork;
// Abandon() lets the child drop it without touching the files.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/Errors.h"
#include "platform/registry/SqlStatement.h"

namespace plat {

// The calling thread's text for its last registry failure.
[[nodiscard]] const std::string& RegistryErrorText();
void SetRegistryErrorText(std::string text);

class SqliteDb {
 public:
  // `path` empty opens a private in-memory database; the path names the
  // database in error texts. A read-only connection fails every change
  // with err::AccessDenied.
  [[nodiscard]] static ErrorCode Open(const std::string& path, int busyTimeoutMs, std::unique_ptr<SqliteDb>& out,
                                      bool readOnly = false);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // `sql` must be a string literal: the cache is keyed by its address.
  [[nodiscard]] SqlStatement Prepare(const char* sql);
  // One statement (a literal, cached like Prepare), run to its end.
  [[nodiscard]] ErrorCode Exec(const char* sql);
  // Any number of statements, not cached (schema set-up).
  [[nodiscard]] ErrorCode ExecScript(const char* sql);

  // Maps a failed result code, records the text, returns the error number.
  [[nodiscard]] ErrorCode Fail(int rc);
  [[nodiscard]] ErrorCode Fail(int rc, const std::string& what);
  [[nodiscard]] std::int64_t Changes() const { return sqlite3_changes64(db_); }
  [[nodiscard]] std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  [[nodiscard]] const std::string& path() const { return path_; }

  // Forgets the connection without closing it (after fork, in the child).
  void Abandon();

  // BEGIN (or BEGIN IMMEDIATE for a writer) ... COMMIT; rolled back when
  // destroyed without a successful Commit().
  class Transaction {
   public:
    Transaction(SqliteDb& db, bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    [[nodiscard]] ErrorCode status() const { return status_; }
    [[nodiscard]] ErrorCode Commit();

   private:
    SqliteDb& db_;
    ErrorCode status_;
    bool open_ = false;
  };

 private:
  SqliteDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_;
  std::string path_;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace plat
