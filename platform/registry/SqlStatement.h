#pragma once
// One use of a prepared SQLite statement that SqliteDb keeps cached: bind,
// step, read columns; the destructor resets the statement and clears its
// bindings so the next use starts clean. A statement that failed to prepare
// answers every Step() with the preparation's result code.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/RegData.h"

namespace plat {

class SqlStatement {
 public:
  SqlStatement(sqlite3_stmt* stmt, int prepareResult) : stmt_(stmt), rc_(prepareResult) {}
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  SqlStatement& Bind(int index, std::int64_t value);
  SqlStatement& Bind(int index, std::string_view text);
  SqlStatement& BindBlob(int index, const void* data, std::size_t size);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  [[nodiscard]] int Step();

  [[nodiscard]] std::int64_t Int(int column) const;
  [[nodiscard]] std::string Text(int column) const;
  [[nodiscard]] RegBytes Blob(int column) const;

 private:
  sqlite3_stmt* stmt_;
  int rc_;
};

}  // namespace plat
