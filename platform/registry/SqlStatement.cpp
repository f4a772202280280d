/*
 * Binds, steps and reads one use of a cached statement. The first failed bind stays in rc_, skips
 * the later binds and comes out of Step(), so a chain of binds needs no tests of its own. Columns
 * can be read only after Step() gave SQLITE_ROW.
 */
#include "platform/registry/SqlStatement.h"

namespace plat {

// Does not finalize, as SqliteDb's cache owns the statement. Without the reset, a query left at a
// row would keep its read lock.
SqlStatement::~SqlStatement() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t value) {
  if (stmt_ && rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::string_view text) {
  if (stmt_ && rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, const void* data, std::size_t size) {
  // A zero-length blob must still be a blob, not NULL: pass a valid pointer.
  static const std::uint8_t kEmpty = 0;
  if (stmt_ && rc_ == SQLITE_OK) {
    rc_ = sqlite3_bind_blob64(stmt_, index, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
  }
  return *this;
}

int SqlStatement::Step() {
  if (!stmt_ || rc_ != SQLITE_OK) return rc_ == SQLITE_OK ? SQLITE_MISUSE : rc_;
  const int rc = sqlite3_step(stmt_);
  return rc;
}

std::int64_t SqlStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqlStatement::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after the text call, so it counts the UTF-8 bytes; a NUL inside the text is kept.
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

RegBytes SqlStatement::Blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length blob, so that and NULL both read as empty.
  return p ? RegBytes(p, p + n) : RegBytes();
}

}  // namespace plat
