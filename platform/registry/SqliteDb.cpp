/*
 * Owns one SQLite connection with its cached statements, and turns SQLite results into registry
 * error codes plus a text kept per thread. Exec() runs through the cache, ExecScript() goes
 * straight to SQLite, and both report through Fail(). A Transaction brackets several calls and
 * rolls back unless Commit() succeeded. The connection is opened without SQLite's own mutex, so
 * callers must keep two threads from using it at once.
 */
#include "platform/registry/SqliteDb.h"

namespace plat {

namespace {

thread_local std::string t_errorText;

ErrorCode ErrorFromSqlite(int rc) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_READ, 266 (0x10A), becomes
  // 10, SQLITE_IOERR, and so RegistryIoFailed.
  switch (rc & 0xFF) {
    case SQLITE_OK: case SQLITE_ROW: case SQLITE_DONE: return err::Success;
    case SQLITE_CORRUPT: case SQLITE_NOTADB: case SQLITE_FORMAT: return err::BadDbFormat;
    case SQLITE_NOMEM: return err::OutOfMemory;
    // A database this program may read but not change: the caller lacks the right.
    case SQLITE_READONLY: case SQLITE_PERM: case SQLITE_AUTH: return err::AccessDenied;
    default: return err::RegistryIoFailed;
  }
}

}  // namespace

const std::string& RegistryErrorText() { return t_errorText; }
void SetRegistryErrorText(std::string text) { t_errorText = std::move(text); }

ErrorCode SqliteDb::Open(const std::string& path, int busyTimeoutMs, std::unique_ptr<SqliteDb>& out, bool readOnly) {
  out.reset();
  sqlite3* raw = nullptr;
  const int flags =
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &raw, flags, nullptr);
  // Wrapped before rc is tested, because SQLite usually returns a connection even when opening
  // fails; Fail() reads its message and the destructor closes it.
  auto db = std::unique_ptr<SqliteDb>(new SqliteDb(raw, path.empty() ? std::string("(memory)") : path));
  if (rc != SQLITE_OK) return db->Fail(rc, "cannot open");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busyTimeoutMs);
  // A value deleted from a hive (a code moved to the secret store) must not
  // stay readable in the file's free pages, whatever default the installed
  // SQLite was built with.
  char* message = nullptr;
  const int secure = sqlite3_exec(raw, "PRAGMA secure_delete = ON", nullptr, nullptr, &message);
  sqlite3_free(message);
  if (secure != SQLITE_OK) return db->Fail(secure, "cannot open");
  out = std::move(db);
  return err::Success;
}

SqliteDb::~SqliteDb() {
  if (!db_) return;
  // Statements go first: sqlite3_close() refuses a connection that still has some.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// Forgets the connection without finalizing or closing, so the destructor does nothing. A
// connection carried across a fork must not be touched in the child, not even to close it.
void SqliteDb::Abandon() {
  cache_.clear();
  db_ = nullptr;
}

// Two live uses of the same cached statement would share its position and bindings, so one must
// end before the next begins.
SqlStatement SqliteDb::Prepare(const char* sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) return SqlStatement(it->second, SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    // A failed statement is not cached; the next call prepares it anew.
    return SqlStatement(nullptr, rc);
  }
  cache_.emplace(sql, stmt);
  return SqlStatement(stmt, SQLITE_OK);
}

ErrorCode SqliteDb::Exec(const char* sql) {
  SqlStatement stmt = Prepare(sql);
  const int rc = stmt.Step();
  // Takes a single step, so a row counts as success and is dropped.
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? err::Success : Fail(rc);
}

ErrorCode SqliteDb::ExecScript(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? err::Success : Fail(rc);
}

ErrorCode SqliteDb::Fail(int rc) { return Fail(rc, {}); }

ErrorCode SqliteDb::Fail(int rc, const std::string& what) {
  const ErrorCode code = ErrorFromSqlite(rc);
  std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  // The connection's message describes its last call, which may have succeeded; the general text
  // for rc is used then.
  if (reason == "not an error" || reason.empty()) reason = sqlite3_errstr(rc);
  std::string text = "registry database " + path_ + ": ";
  if (!what.empty()) text += what + ": ";
  text += reason + " (" + ErrorText(code) + ")";
  SetRegistryErrorText(std::move(text));
  return code;
}

SqliteDb::Transaction::Transaction(SqliteDb& db, bool write) : db_(db) {
  // IMMEDIATE takes the write lock at once, so no other writer can slip in between this
  // transaction's reads and its writes.
  status_ = db_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
  open_ = status_ == err::Success;
}

SqliteDb::Transaction::~Transaction() {
  if (open_) (void)db_.Exec("ROLLBACK");
}

ErrorCode SqliteDb::Transaction::Commit() {
  // After a failed BEGIN this returns that error, so testing Commit() alone still reveals it.
  if (!open_) return status_;
  status_ = db_.Exec("COMMIT");
  // A failed COMMIT leaves the transaction open; the destructor rolls it back.
  if (status_ == err::Success) open_ = false;
  return status_;
}

}  // namespace plat

