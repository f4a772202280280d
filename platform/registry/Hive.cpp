/*
 * Keeps one registry hive, a tree of keys with typed values, in a SQLite database. Calls take
 * mutex_, let EnsureOpen open or reopen the database, then address keys by numeric id or by a path
 * of names walked down from an id. Changes run in a write transaction and last only if its Commit
 * is reached, so an early return gives up the whole call. Path, subkey-name and value-id caches
 * sit in front of the tables; commits made here drop what they touch, and RefreshCaches drops
 * everything once another connection has committed. The helpers without a lock of their own expect
 * the caller to hold mutex_ and to have opened the database.
 */
#include "platform/registry/Hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "platform/registry/KeyName.h"
#include "platform/registry/SqliteDb.h"

namespace plat {

namespace {

// Marks a database as one of ours ("NUVR"); a file without it is refused
// rather than filled with our tables.
constexpr std::int64_t kApplicationId = 0x4E555652;
// Compared for equality in CheckFile: a file marked with any other number is refused, as there is
// no upgrade step here. Raising it therefore shuts out existing files.
constexpr std::int64_t kSchemaVersion = 1;
// Serves both as SQLite's own wait for a lock and as the limit of the retry loop in UseWal.
constexpr int kBusyTimeoutMs = 10000;

// Key ids never come back after a deletion (AUTOINCREMENT), so a handle to
// a deleted key cannot reach a key created later.
constexpr const char* kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, name TEXT NOT NULL, folded TEXT NOT NULL);"
    "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, folded);"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX vals_by_key ON vals(key, folded);"
    "INSERT INTO keys(id, parent, name, folded) VALUES(1, NULL, '', '');";

std::string SchemaMarks() {
  return "PRAGMA application_id = " + std::to_string(kApplicationId) + "; PRAGMA user_version = " +
         std::to_string(kSchemaVersion) + ";";
}

constexpr const char* kFindChild = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
// The id stays, so subkeys and values, which refer to their key by id, follow a rename without
// being touched.
constexpr const char* kRenameKey = "UPDATE keys SET name = ?2, folded = ?3 WHERE id = ?1";
constexpr const char* kKeyExists = "SELECT 1 FROM keys WHERE id = ?1";
constexpr const char* kInsertKey = "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)";
constexpr const char* kHasChild = "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1";
constexpr const char* kDeleteKeyValues = "DELETE FROM vals WHERE key = ?1";
constexpr const char* kDeleteKeyRow = "DELETE FROM keys WHERE id = ?1";
// The recursion gathers the key and all its descendants by following parent links in keys, so it
// has to run before kDeleteTreeKeys removes those rows.
constexpr const char* kDeleteTreeValues =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
    "DELETE FROM vals WHERE key IN sub";
// ?2 is the one id to spare. 0 spares none, because ids start at 1.
constexpr const char* kDeleteTreeKeys =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
    "DELETE FROM keys WHERE id IN sub AND id <> ?2";
constexpr const char* kGetValue = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
// When the folded name is already there, only type and data change: the value keeps the spelling
// of its first write and its id, and with that its place in the enumeration.
constexpr const char* kSetValue =
    "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValue = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
constexpr const char* kSubKeyNames = "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded";
constexpr const char* kValueIds = "SELECT id FROM vals WHERE key = ?1 ORDER BY id";
constexpr const char* kValueById = "SELECT name, type, data FROM vals WHERE id = ?1";
// The cast to BLOB makes length count bytes, not characters: a UTF-8 "é" counts 2. max over no
// rows is NULL, which coalesce turns into 0.
constexpr const char* kSubKeyInfo =
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1";
// The last column is the tail of the data, at most two bytes. For 6 bytes it starts at max(5, 1) =
// 5 and gives bytes 5 and 6; for 1 byte it starts at max(0, 1) = 1 and gives that byte; empty data
// gives an empty tail.
constexpr const char* kValueInfo =
    "SELECT length(CAST(name AS BLOB)), type, length(data), substr(data, max(length(data) - 1, 1), 2) "
    "FROM vals WHERE key = ?1";
// Moves when another connection commits, not on this connection's own commits. The numbers can
// only be compared within one connection.
constexpr const char* kDataVersion = "PRAGMA data_version";

// Counts the forks this process came through; a child sees a new number
// and opens connections of its own. (Cheaper than asking for the pid on
// every call.)
std::atomic<std::uint64_t> g_forks{0};

// The first call registers a handler that runs in the child after each fork. EnsureOpen makes that
// call when it records the owner of a newly opened file, so later forks are counted.
std::uint64_t ForkGeneration() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); }); });
  return g_forks.load(std::memory_order_relaxed);
}

}  // namespace

// Nothing is opened here; a bad path shows up as the error of the first call that needs the
// database. An empty path selects the branch of EnsureOpen without file checks, WAL or fork
// handling.
Hive::Hive(std::filesystem::path file, mode_t fileMode) : file_(std::move(file)), fileMode_(fileMode) {}

Hive::~Hive() = default;

// ---- opening --------------------------------------------------------------

ErrorCode Hive::EnsureOpen() {
  // A hive without a file is left out: the child has its own copy of that memory, and reopening
  // would lose the contents.
  if (db_ && !file_.empty() && owner_ != ForkGeneration()) {
    // A child after fork: the parent's connection and its locks are not
    // ours to use or close (closing could remove the parent's log file).
    db_->Abandon();
    // Must follow Abandon, so that destroying the object no longer closes the parent's connection.
    db_.reset();
    ClearCaches();
  }
  if (db_) return err::Success;
  // The number belongs to the old connection. -1 matches no version SQLite reports, so the next
  // RefreshCaches takes over the new one.
  dataVersion_ = -1;
  ClearCaches();
  if (file_.empty()) {
    ErrorCode rc = SqliteDb::Open({}, kBusyTimeoutMs, db_);
    if (rc == err::Success) rc = db_->ExecScript(kSchema);
    if (rc == err::Success) rc = db_->ExecScript(SchemaMarks().c_str());
    // A half-built database must not stay in db_, since the next call would take a non-null db_ as
    // ready to use.
    if (rc != err::Success) db_.reset();
    return rc;
  }
  const ErrorCode rc = OpenFile();
  // OpenFile can fail after db_ is set, for example in CheckFile. Dropping it makes the next call
  // try the whole opening again.
  if (rc != err::Success) db_.reset();
  else owner_ = ForkGeneration();
  return rc;
}

ErrorCode Hive::OpenFile() {
  // A file without any write permission bit is only read, whoever we are.
  struct stat info {};
  // Mode 0444 & 0222 is 0, so the file is read-only; 0640 & 0222 leaves 0200, so it is writable.
  // If stat fails, as for a file not there yet, the answer is false and the file is created below.
  readOnly_ = ::stat(file_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
  if (!readOnly_) {
    // Make the file ourselves so that it gets its mode; never truncate.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode_);
    if (fd >= 0) {
      ::close(fd);
    } else {
      // Saved at once, because the second open may overwrite errno and the message should give the
      // reason of the first.
      const int e = errno;
      // Another user's hive (the machine's, for a program not run by its
      // administrator) can still be read.
      const int reader = (e == EACCES || e == EROFS || e == EPERM) ? ::open(file_.c_str(), O_RDONLY | O_CLOEXEC) : -1;
      if (reader < 0) {
        SetRegistryErrorText("registry database " + file_.string() + ": cannot open: " + std::strerror(e) + " (" +
                             ErrorText(err::RegistryIoFailed) + ")");
        return err::RegistryIoFailed;
      }
      ::close(reader);
      readOnly_ = true;
    }
  }
  ErrorCode rc = SqliteDb::Open(file_.string(), kBusyTimeoutMs, db_, readOnly_);
  if (rc != err::Success) return rc;
  // Everything up to the schema check only reads: a file that is not ours
  // or is damaged is left exactly as it was found.
  rc = CheckFile();
  // Read-only files stop here: switching the journal mode and creating the schema both write.
  if (rc != err::Success || readOnly_) return rc;
  rc = UseWal();
  if (rc != err::Success) return rc;
  return CreateSchemaIfNew();
}

// Tells three cases apart: a database that is still blank, one of ours in the right version, and
// anything else, which gets BadDbFormat with a text naming the problem.
ErrorCode Hive::CheckFile() {
  {
    SqlStatement st = db_->Prepare("PRAGMA quick_check");
    int rc = st.Step();
    if (rc != SQLITE_ROW) return db_->Fail(rc, "check");
    // An intact database gives the single row "ok"; otherwise the first row describes the first
    // problem found, and that is what the message quotes.
    const std::string first = st.Text(0);
    if (first != "ok") {
      SetRegistryErrorText("registry database " + file_.string() + ": damaged: " + first + " (" +
                           ErrorText(err::BadDbFormat) + ")");
      return err::BadDbFormat;
    }
  }
  SqlStatement tables = db_->Prepare("SELECT count(*) FROM sqlite_master");
  int rc = tables.Step();
  if (rc != SQLITE_ROW) return db_->Fail(rc, "check");
  const bool empty = tables.Int(0) == 0;
  SqlStatement app = db_->Prepare("PRAGMA application_id");
  rc = app.Step();
  if (rc != SQLITE_ROW) return db_->Fail(rc, "check");
  const std::int64_t appId = app.Int(0);
  SqlStatement ver = db_->Prepare("PRAGMA user_version");
  rc = ver.Step();
  if (rc != SQLITE_ROW) return db_->Fail(rc, "check");
  const std::int64_t version = ver.Int(0);
  std::string problem;
  // A file OpenFile has just created has no tables and application id 0, so it passes and gets its
  // schema later. A database with tables but id 0 goes on to be refused as not a registry.
  if (empty && appId == 0) return err::Success;
  if (appId != kApplicationId) problem = "not a registry database";
  else if (version != kSchemaVersion) problem = "registry database of another version (" + std::to_string(version) + ")";
  if (problem.empty()) return err::Success;
  SetRegistryErrorText("registry database " + file_.string() + ": " + problem + " (" + ErrorText(err::BadDbFormat) + ")");
  return err::BadDbFormat;
}

ErrorCode Hive::UseWal() {
  // Switching a new file to WAL needs it to ourselves for a moment; another
  // program opening it at the same time makes us wait, as a writer would.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    SqlStatement st = db_->Prepare("PRAGMA journal_mode = WAL");
    const int rc = st.Step();
    if (rc == SQLITE_ROW && st.Text(0) == "wal") break;
    // The low byte is the primary result code: SQLITE_BUSY_RECOVERY, 261, & 0xFF gives 5,
    // SQLITE_BUSY. Busy, locked and a row with another mode are tried again; other codes fail at
    // once.
    if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED && rc != SQLITE_ROW) return db_->Fail(rc, "open");
    if (std::chrono::steady_clock::now() > deadline) return db_->Fail(SQLITE_BUSY, "switching to WAL");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // This setting belongs to the connection and is not stored in the file, so it is made at each
  // open. In WAL mode a power cut may then lose the latest commits but does not corrupt the
  // database.
  return db_->Exec("PRAGMA synchronous = NORMAL");
}

// The look for the keys table happens inside the write transaction. Of two programs opening a new
// file together, the second waits, then finds the table and creates nothing.
ErrorCode Hive::CreateSchemaIfNew() {
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  SqlStatement tables = db_->Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'keys'");
  const int rc = tables.Step();
  if (rc != SQLITE_ROW) return db_->Fail(rc, "open");
  if (tables.Int(0) != 0) return txn.Commit();
  ErrorCode made = db_->ExecScript(kSchema);
  if (made == err::Success) made = db_->ExecScript(SchemaMarks().c_str());
  if (made != err::Success) return made;
  return txn.Commit();
}

// Opens the hive if needed, because readOnly_ means nothing before OpenFile has set it.
ErrorCode Hive::CheckWritable() {
  std::lock_guard lock(mutex_);
  const ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  return readOnly_ ? err::AccessDenied : err::Success;
}

// ---- caches ---------------------------------------------------------------

void Hive::ClearCaches() {
  paths_.clear();
  subKeyNames_.clear();
  valueIds_.clear();
}

ErrorCode Hive::RefreshCaches() {
  // Only other connections can change the hive behind our back; their
  // commits move data_version, ours clear what they touch directly.
  if (file_.empty()) return err::Success;
  SqlStatement st = db_->Prepare(kDataVersion);
  const int rc = st.Step();
  if (rc != SQLITE_ROW) return db_->Fail(rc);
  const std::int64_t version = st.Int(0);
  if (version != dataVersion_) {
    ClearCaches();
    dataVersion_ = version;
  }
  return err::Success;
}

// Names are folded, so spellings that name the same key share one entry. The backslash before each
// level keeps "ab" apart from "a" then "b", and id 1 with level "2" apart from id 12.
std::string Hive::CacheKey(RegKeyId from, const Levels& levels) {
  std::string key = std::to_string(from);
  for (const auto& level : levels) {
    key.push_back('\\');
    key += keyname::FoldName(level);
  }
  return key;
}

// ---- helpers (lock held, database open) ------------------------------------

ErrorCode Hive::KeyExists(RegKeyId key, bool* exists) {
  SqlStatement st = db_->Prepare(kKeyExists);
  const int rc = st.Bind(1, key).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db_->Fail(rc);
  *exists = rc == SQLITE_ROW;
  return err::Success;
}

// Chooses the error after a lookup found nothing: the caller's code if the key itself is still
// there, KeyDeleted if the handle has outlived its key. A database error wins over both.
ErrorCode Hive::Missing(RegKeyId key, ErrorCode absent) {
  bool exists = false;
  const ErrorCode rc = KeyExists(key, &exists);
  if (rc != err::Success) return rc;
  return exists ? absent : err::KeyDeleted;
}

// A missing level is no error: the result is Success with *found false and *out untouched. With no
// levels it reports the start id as found without asking the database, so the caller has to check
// that id. Callers hold a transaction, so that all levels are read from one state.
ErrorCode Hive::Walk(RegKeyId from, const Levels& levels, RegKeyId* out, bool* found) {
  RegKeyId id = from;
  *found = false;
  for (const auto& level : levels) {
    SqlStatement st = db_->Prepare(kFindChild);
    const int rc = st.Bind(1, id).Bind(2, keyname::FoldName(level)).Step();
    if (rc == SQLITE_DONE) return err::Success;
    if (rc != SQLITE_ROW) return db_->Fail(rc);
    id = st.Int(0);
  }
  *out = id;
  *found = true;
  return err::Success;
}

ErrorCode Hive::Existing(RegKeyId from, const Levels& levels, RegKeyId* out) {
  bool found = false;
  ErrorCode rc = Walk(from, levels, out, &found);
  if (rc != err::Success) return rc;
  // A missing child may also mean that the start key is gone, which Missing sorts out.
  if (!found) return Missing(from, err::FileNotFound);
  // A child was found below the start key, which proves the start key too: a key is deleted only
  // when it has no subkeys or together with them.
  if (!levels.empty()) return err::Success;
  bool exists = false;
  if ((rc = KeyExists(from, &exists)) != err::Success) return rc;
  return exists ? err::Success : err::KeyDeleted;
}

// Only paths that were found are cached. A miss is looked up again each time, so creating a key
// never has to remove a stale "not there" entry.
ErrorCode Hive::FindLocked(RegKeyId from, const Levels& levels, RegKeyId* out) {
  ErrorCode rc = RefreshCaches();
  if (rc != err::Success) return rc;
  const std::string cacheKey = CacheKey(from, levels);
  if (auto it = paths_.find(cacheKey); it != paths_.end()) {
    *out = it->second;
    return err::Success;
  }
  SqliteDb::Transaction txn(*db_, false);
  if (txn.status() != err::Success) return txn.status();
  if ((rc = Existing(from, levels, out)) != err::Success) return rc;
  rc = txn.Commit();
  if (rc != err::Success) return rc;
  paths_.emplace(cacheKey, *out);
  return err::Success;
}

// ---- keys -----------------------------------------------------------------

ErrorCode Hive::FindKey(RegKeyId from, const Levels& levels, RegKeyId* out) {
  std::lock_guard lock(mutex_);
  const ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  return FindLocked(from, levels, out);
}

ErrorCode Hive::CreateKey(RegKeyId from, const Levels& levels, bool mayCreate, RegKeyId* out, bool* created) {
  std::lock_guard lock(mutex_);
  *created = false;
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  // Most calls open a key that is already there: look first, so that they
  // do not queue for the write lock.
  rc = FindLocked(from, levels, out);
  // Anything but FileNotFound is final: the key was found, the start key is deleted or the
  // database failed. In all these cases *created stays false.
  if (rc != err::FileNotFound) return rc;

  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  bool exists = false;
  // Another program may have deleted the start key since the lookup above. Without this check the
  // inserts would hang new keys below an id that no longer exists.
  rc = KeyExists(from, &exists);
  if (rc != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  RegKeyId id = from;
  bool madeLast = false;
  for (const auto& level : levels) {
    const std::string folded = keyname::FoldName(level);
    SqlStatement find = db_->Prepare(kFindChild);
    int step = find.Bind(1, id).Bind(2, folded).Step();
    // Only the last level decides what *created says. If "a" exists and "b" is inserted below it,
    // the result is true; if another program has made both in the meantime, it is false.
    madeLast = false;
    if (step == SQLITE_ROW) {
      id = find.Int(0);
      continue;
    }
    if (step != SQLITE_DONE) return db_->Fail(step);
    // Reached only when a level is really missing, so a caller without the right to create can
    // still open existing keys.
    if (!mayCreate) return err::AccessDenied;
    SqlStatement insert = db_->Prepare(kInsertKey);
    step = insert.Bind(1, id).Bind(2, level).Bind(3, folded).Step();
    if (step != SQLITE_DONE) return db_->Fail(step);
    id = db_->LastInsertId();
    madeLast = true;
  }
  rc = txn.Commit();
  if (rc != err::Success) return rc;
  // Several parents may have gained a subkey, so all name lists go. Cached paths stay good, since
  // an insert changes no existing id.
  subKeyNames_.clear();
  paths_.emplace(CacheKey(from, levels), id);
  *out = id;
  *created = madeLast;
  return err::Success;
}

ErrorCode Hive::DeleteKey(RegKeyId from, const Levels& levels) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  RegKeyId id = 0;
  if ((rc = Existing(from, levels, &id)) != err::Success) return rc;
  // The root row is inserted once with the schema; without it no path could be walked.
  if (id == kRootKeyId) return err::AccessDenied;
  SqlStatement child = db_->Prepare(kHasChild);
  int step = child.Bind(1, id).Step();
  // A key with subkeys is refused, not emptied; DeleteTree is the call for that.
  if (step == SQLITE_ROW) return err::AccessDenied;
  if (step != SQLITE_DONE) return db_->Fail(step);
  // The schema declares no foreign key, so nothing removes the values along with the key row; both
  // deletes share one transaction.
  SqlStatement values = db_->Prepare(kDeleteKeyValues);
  if ((step = values.Bind(1, id).Step()) != SQLITE_DONE) return db_->Fail(step);
  SqlStatement row = db_->Prepare(kDeleteKeyRow);
  if ((step = row.Bind(1, id).Step()) != SQLITE_DONE) return db_->Fail(step);
  rc = txn.Commit();
  ClearCaches();
  return rc;
}

ErrorCode Hive::DeleteTree(RegKeyId from, const Levels& levels) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  RegKeyId id = 0;
  if ((rc = Existing(from, levels, &id)) != err::Success) return rc;
  // Emptying a key keeps the key itself; so does any request on the root.
  const RegKeyId keep = (levels.empty() || id == kRootKeyId) ? id : 0;
  // Values go from the whole subtree, the spared key included. With no levels on id 5, keep is 5
  // and the key remains, empty; for a path leading to id 7, keep is 0 and row 7 goes as well.
  SqlStatement values = db_->Prepare(kDeleteTreeValues);
  int step = values.Bind(1, id).Step();
  if (step != SQLITE_DONE) return db_->Fail(step);
  SqlStatement keys = db_->Prepare(kDeleteTreeKeys);
  step = keys.Bind(1, id).Bind(2, keep).Step();
  if (step != SQLITE_DONE) return db_->Fail(step);
  rc = txn.Commit();
  ClearCaches();
  return rc;
}

// The renames run in order and each sees the ones before it, all or none being kept. To swap A and
// B, pass A to T, B to A, T to B; A to B first would stop with AlreadyExists.
ErrorCode Hive::RenameSubKeys(RegKeyId key, std::span<const SubKeyRename> renames) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  bool exists = false;
  if ((rc = KeyExists(key, &exists)) != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  for (const SubKeyRename& rename : renames) {
    RegKeyId id = 0;
    {
      SqlStatement find = db_->Prepare(kFindChild);
      const int step = find.Bind(1, key).Bind(2, keyname::FoldName(rename.from)).Step();
      if (step == SQLITE_DONE) return err::FileNotFound;
      if (step != SQLITE_ROW) return db_->Fail(step);
      id = find.Int(0);
    }
    const std::string folded = keyname::FoldName(rename.to);
    {
      SqlStatement taken = db_->Prepare(kFindChild);
      const int step = taken.Bind(1, key).Bind(2, folded).Step();
      // Finding the key itself is allowed: that is a change of spelling that folds to the same
      // name.
      if (step == SQLITE_ROW && taken.Int(0) != id) return err::AlreadyExists;
      if (step != SQLITE_ROW && step != SQLITE_DONE) return db_->Fail(step);
    }
    SqlStatement update = db_->Prepare(kRenameKey);
    const int step = update.Bind(1, id).Bind(2, rename.to).Bind(3, folded).Step();
    if (step != SQLITE_DONE) return db_->Fail(step);
  }
  rc = txn.Commit();
  ClearCaches();
  return rc;
}

// ---- values ---------------------------------------------------------------

ErrorCode Hive::GetValue(RegKeyId key, std::string_view name, RegValueType* type, RegBytes* data) {
  std::lock_guard lock(mutex_);
  const ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqlStatement st = db_->Prepare(kGetValue);
  const int step = st.Bind(1, key).Bind(2, keyname::FoldName(name)).Step();
  if (step == SQLITE_DONE) return Missing(key, err::FileNotFound);
  if (step != SQLITE_ROW) return db_->Fail(step);
  if (type) *type = static_cast<RegValueType>(st.Int(0));
  if (data) *data = st.Blob(1);
  return err::Success;
}

// Returns the raw SQLite step code, SQLITE_DONE being success. The caller provides the transaction
// and must have checked the key, as no constraint ties a value to an existing key.
int Hive::WriteValueRow(RegKeyId key, std::string_view name, RegValueType type, const std::uint8_t* data,
                        std::size_t size) {
  SqlStatement st = db_->Prepare(kSetValue);
  st.Bind(1, key).Bind(2, name).Bind(3, keyname::FoldName(name)).Bind(4, static_cast<std::int64_t>(type));
  return st.BindBlob(5, data, size).Step();
}

// SQLITE_DONE also comes back when no row matched; a caller that cares has to ask Changes().
int Hive::DeleteValueRow(RegKeyId key, std::string_view name) {
  SqlStatement st = db_->Prepare(kDeleteValue);
  return st.Bind(1, key).Bind(2, keyname::FoldName(name)).Step();
}

ErrorCode Hive::SetValue(RegKeyId key, std::string_view name, RegValueType type, const std::uint8_t* data,
                         std::size_t size) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  bool exists = false;
  if ((rc = KeyExists(key, &exists)) != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  const int step = WriteValueRow(key, name, type, data, size);
  if (step != SQLITE_DONE) return db_->Fail(step);
  rc = txn.Commit();
  // A new value adds an id to this key's list. The other caches hold only keys, so they stay.
  valueIds_.erase(key);
  return rc;
}

ErrorCode Hive::DeleteValue(RegKeyId key, std::string_view name) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  const int step = DeleteValueRow(key, name);
  if (step != SQLITE_DONE) return db_->Fail(step);
  // Must be asked right after the delete, before another change replaces the count.
  if (db_->Changes() == 0) return Missing(key, err::FileNotFound);
  rc = txn.Commit();
  valueIds_.erase(key);
  return rc;
}

// Applies the changes in order, so the last one for a name wins, and commits them together.
// Removing a value that is not there is no error here, unlike in DeleteValue.
ErrorCode Hive::ApplyValueChanges(RegKeyId key, std::span<const RegValueChange> changes) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, true);
  if (txn.status() != err::Success) return txn.status();
  bool exists = false;
  if ((rc = KeyExists(key, &exists)) != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  for (const RegValueChange& change : changes) {
    const int step = change.remove ? DeleteValueRow(key, change.name)
                                   : WriteValueRow(key, change.name, change.type, change.data.data(), change.data.size());
    if (step != SQLITE_DONE) return db_->Fail(step);
  }
  rc = txn.Commit();
  valueIds_.erase(key);
  return rc;
}

// ---- enumeration ----------------------------------------------------------

template <typename T>
ErrorCode Hive::CachedList(std::unordered_map<RegKeyId, std::vector<T>>& cache, const char* sql, RegKeyId key,
                           const std::vector<T>** list) {
  // The pointer handed out leads into the cache and holds until this entry is erased or the cache
  // is cleared; adding other keys does not move it.
  if (auto it = cache.find(key); it != cache.end()) {
    *list = &it->second;
    return err::Success;
  }
  // Runs inside the caller's read transaction.
  bool exists = false;
  const ErrorCode rc = KeyExists(key, &exists);
  if (rc != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  std::vector<T> rows;
  SqlStatement st = db_->Prepare(sql);
  st.Bind(1, key);
  int step;
  while ((step = st.Step()) == SQLITE_ROW) {
    if constexpr (std::is_same_v<T, std::string>) rows.push_back(st.Text(0));
    else rows.push_back(st.Int(0));
  }
  // A list cut short by an error is not cached, or later calls would take it for complete.
  if (step != SQLITE_DONE) return db_->Fail(step);
  *list = &cache.insert_or_assign(key, std::move(rows)).first->second;
  return err::Success;
}

ErrorCode Hive::EnumKey(RegKeyId key, std::uint32_t index, std::string* name) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  // One read transaction for the freshness check and the read: the file
  // locks are taken once.
  SqliteDb::Transaction txn(*db_, false);
  if ((rc = txn.status()) == err::Success) rc = RefreshCaches();
  if (rc != err::Success) return rc;
  const std::vector<std::string>* names = nullptr;
  if ((rc = CachedList(subKeyNames_, kSubKeyNames, key, &names)) != err::Success) return rc;
  // With three subkeys, indexes 0 to 2 give names and 3 gives NoMoreItems. Indexes follow the
  // folded order, so a key created or deleted between two calls can shift them.
  if (index >= names->size()) return err::NoMoreItems;
  *name = (*names)[index];
  return err::Success;
}

ErrorCode Hive::EnumValue(RegKeyId key, std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, false);
  if ((rc = txn.status()) == err::Success) rc = RefreshCaches();
  if (rc != err::Success) return rc;
  // The list of ids may be older than the rows when another process changed
  // the key in between: then read the list again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::vector<std::int64_t>* ids = nullptr;
    if ((rc = CachedList(valueIds_, kValueIds, key, &ids)) != err::Success) return rc;
    if (index >= ids->size()) return err::NoMoreItems;
    // The cache holds ids only, so name, type and data come from the database at each call.
    SqlStatement st = db_->Prepare(kValueById);
    const int step = st.Bind(1, (*ids)[index]).Step();
    if (step == SQLITE_ROW) {
      if (name) *name = st.Text(0);
      if (type) *type = static_cast<RegValueType>(st.Int(1));
      if (data) *data = st.Blob(2);
      return err::Success;
    }
    if (step != SQLITE_DONE) return db_->Fail(step);
    // Makes the second pass load the ids again instead of meeting the same missing row.
    valueIds_.erase(key);
  }
  return Missing(key, err::NoMoreItems);
}

ErrorCode Hive::QueryInfo(RegKeyId key, RegKeyInfo* info) {
  std::lock_guard lock(mutex_);
  ErrorCode rc = EnsureOpen();
  if (rc != err::Success) return rc;
  SqliteDb::Transaction txn(*db_, false);
  if (txn.status() != err::Success) return txn.status();
  bool exists = false;
  if ((rc = KeyExists(key, &exists)) != err::Success) return rc;
  if (!exists) return err::KeyDeleted;
  // Filled locally and copied out after the commit, so *info is untouched on failure.
  RegKeyInfo result;
  {
    SqlStatement st = db_->Prepare(kSubKeyInfo);
    const int step = st.Bind(1, key).Step();
    if (step != SQLITE_ROW) return db_->Fail(step);
    result.subKeys = static_cast<std::uint32_t>(st.Int(0));
    result.maxSubKeyNameLength = static_cast<std::uint32_t>(st.Int(1));
  }
  SqlStatement st = db_->Prepare(kValueInfo);
  st.Bind(1, key);
  int step;
  while ((step = st.Step()) == SQLITE_ROW) {
    ++result.values;
    result.maxValueNameLength = std::max(result.maxValueNameLength, static_cast<std::uint32_t>(st.Int(0)));
    // The last two bytes decide the terminators a read adds.
    const RegBytes tail = st.Blob(3);
    const std::size_t size = static_cast<std::size_t>(st.Int(2)) +
                             regdata::ReadPadding(static_cast<RegValueType>(st.Int(1)), tail.data(), tail.size());
    // The largest size is taken after padding: a short value that gains terminators can exceed a
    // longer one that gains none.
    result.maxValueDataSize = std::max(result.maxValueDataSize, static_cast<std::uint32_t>(size));
  }
  if (step != SQLITE_DONE) return db_->Fail(step);
  if ((rc = txn.Commit()) != err::Success) return rc;
  *info = result;
  return err::Success;
}

// A passive checkpoint moves what it can from the log into the database file without waiting for
// other readers or writers, so Success does not promise an empty log. Without a file there is
// nothing to move.
ErrorCode Hive::Flush() {
  std::lock_guard lock(mutex_);
  const ErrorCode rc = EnsureOpen();
  if (rc != err::Success || file_.empty()) return rc;
  SqlStatement st = db_->Prepare("PRAGMA wal_checkpoint(PASSIVE)");
  const int step = st.Step();
  return step == SQLITE_ROW || step == SQLITE_DONE ? err::Success : db_->Fail(step);
}

}  // namespace plat
