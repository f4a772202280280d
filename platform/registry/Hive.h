#pragma once
// One registry hive: a tree of keys, each with named typed values, kept in
// one SQLite database. A file-backed hive is shared by every program of the
// suite: WAL mode, a busy time-out, and one transaction per change (a tree
// deletion is one transaction), so concurrent writers in several processes
// lose nothing and readers never see half a change. An in-memory hive has
// the same rules and lives as long as the object.
//
// Keys are addressed by id (the root is kRootKeyId); ids are never reused,
// so an id kept after its key was deleted (here or by another process)
// answers err::KeyDeleted, not another key's data. Paths arrive already cut
// into levels (KeyName.h) and compare without regard to case.
//
// Failures (besides the registry numbers of each call): the database file
// cannot be opened, read or written: err::RegistryIoFailed (1016); it is not
// a registry database or is damaged: err::BadDbFormat (1009). Both leave a
// text naming the file in RegistryErrorText(). A damaged file is never
// rewritten or replaced: every call fails the same way until it is mended.
//
// Thread-safe (one lock per hive). After fork, the child opens its own
// connection on first use and leaves the parent's alone; forking while
// another thread is inside a call is not supported.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/registry/RegData.h"
#include "platform/registry/RegValueBatch.h"

namespace plat {

class SqliteDb;

using RegKeyId = std::int64_t;

// One subkey renamed: both names are single levels below the same key.
struct SubKeyRename {
  std::string_view from;
  std::string_view to;
};
inline constexpr RegKeyId kRootKeyId = 1;

class Hive {
 public:
  using Levels = std::vector<std::string_view>;

  // Kept in `file` (created with `fileMode` when missing); an empty path
  // gives an in-memory hive. Nothing is opened before the first call.
  Hive(std::filesystem::path file, mode_t fileMode);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  // Empty levels name `from` itself. Missing: err::FileNotFound.
  [[nodiscard]] ErrorCode FindKey(RegKeyId from, const Levels& levels, RegKeyId* out);
  // Creates the missing levels; `created` tells whether the last one was
  // new. With mayCreate false a missing level is err::AccessDenied.
  [[nodiscard]] ErrorCode CreateKey(RegKeyId from, const Levels& levels, bool mayCreate, RegKeyId* out, bool* created);
  // Deletes one key and its values; a key with subkeys, or the root, is
  // refused with err::AccessDenied.
  [[nodiscard]] ErrorCode DeleteKey(RegKeyId from, const Levels& levels);
  // Deletes a key with everything below it; empty levels empty `from`
  // (its values and subkeys go, the key stays).
  [[nodiscard]] ErrorCode DeleteTree(RegKeyId from, const Levels& levels);
  // Renames subkeys of `key` one after the other in one transaction: all
  // are made, or none is and every key keeps its name. A name may be taken
  // again by a later rename of the same call (moving a run of keys down by
  // one). A missing subkey: err::FileNotFound; a new name already taken:
  // err::AlreadyExists. A renamed key keeps its id, values and subkeys, so
  // handles open on it follow it.
  [[nodiscard]] ErrorCode RenameSubKeys(RegKeyId key, std::span<const SubKeyRename> renames);

  [[nodiscard]] ErrorCode GetValue(RegKeyId key, std::string_view name, RegValueType* type, RegBytes* data);
  [[nodiscard]] ErrorCode SetValue(RegKeyId key, std::string_view name, RegValueType type, const std::uint8_t* data, std::size_t size);
  [[nodiscard]] ErrorCode DeleteValue(RegKeyId key, std::string_view name);
  // Every change in one transaction (RegValueBatch.h).
  [[nodiscard]] ErrorCode ApplyValueChanges(RegKeyId key, std::span<const RegValueChange> changes);

  // By index: subkeys in case-insensitive name order, values in the order
  // they were first written. Past the end: err::NoMoreItems. Each call sees
  // the hive as it is then, so deleting while enumerating shifts indices.
  [[nodiscard]] ErrorCode EnumKey(RegKeyId key, std::uint32_t index, std::string* name);
  [[nodiscard]] ErrorCode EnumValue(RegKeyId key, std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data);
  [[nodiscard]] ErrorCode QueryInfo(RegKeyId key, RegKeyInfo* info);

  // Moves committed changes from the write-ahead log into the file.
  [[nodiscard]] ErrorCode Flush();

  // Success when this program may change the hive; err::AccessDenied for a
  // hive file it may only read: one the system will not open for writing,
  // or one with no write permission bit at all (which holds even for the
  // superuser, so a machine hive can be frozen with chmod a-w). Such a hive
  // is read as usual and every change to it is refused with
  // err::AccessDenied.
  [[nodiscard]] ErrorCode CheckWritable();

 private:
  [[nodiscard]] ErrorCode EnsureOpen();
  [[nodiscard]] ErrorCode OpenFile();
  [[nodiscard]] ErrorCode CheckFile();
  [[nodiscard]] ErrorCode UseWal();
  [[nodiscard]] ErrorCode CreateSchemaIfNew();
  [[nodiscard]] ErrorCode RefreshCaches();
  void ClearCaches();
  [[nodiscard]] ErrorCode Walk(RegKeyId from, const Levels& levels, RegKeyId* out, bool* found);
  [[nodiscard]] ErrorCode KeyExists(RegKeyId key, bool* exists);
  // One value row written or deleted inside the caller's transaction; the
  // SQLite step result.
  [[nodiscard]] int WriteValueRow(RegKeyId key, std::string_view name, RegValueType type, const std::uint8_t* data,
                                  std::size_t size);
  [[nodiscard]] int DeleteValueRow(RegKeyId key, std::string_view name);
  // What "nothing found under `key`" means: `absent` when the key is still
  // there, err::KeyDeleted when the key itself went away.
  [[nodiscard]] ErrorCode Missing(RegKeyId key, ErrorCode absent);
  // The key at `levels` below `from`, which must exist (err::FileNotFound,
  // or err::KeyDeleted when `from` itself is gone).
  [[nodiscard]] ErrorCode Existing(RegKeyId from, const Levels& levels, RegKeyId* out);
  [[nodiscard]] ErrorCode FindLocked(RegKeyId from, const Levels& levels, RegKeyId* out);
  // The subkey names or value ids of a key, read once and kept until a
  // change; the lists enumeration walks by index.
  template <typename T>
  [[nodiscard]] ErrorCode CachedList(std::unordered_map<RegKeyId, std::vector<T>>& cache, const char* sql, RegKeyId key,
                                     const std::vector<T>** list);
  static std::string CacheKey(RegKeyId from, const Levels& levels);

  std::mutex mutex_;
  const std::filesystem::path file_;
  const mode_t fileMode_;
  std::unique_ptr<SqliteDb> db_;
  std::uint64_t owner_ = 0;  // fork generation that opened db_
  bool readOnly_ = false;
  std::int64_t dataVersion_ = -1;
  std::unordered_map<std::string, RegKeyId> paths_;
  std::unordered_map<RegKeyId, std::vector<std::string>> subKeyNames_;
  std::unordered_map<RegKeyId, std::vector<std::int64_t>> valueIds_;
};

}  // namespace plat
