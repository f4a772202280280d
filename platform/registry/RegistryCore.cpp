/*
 * Carries out registry operations on handles: a handle and a name go in, and one call on the right
 * hive comes out. The key and value operations run as a chain in which Resolve() checks the handle
 * and fetches its hive, the names are tested or split into levels, and the hive does the work; a
 * step runs only while rc is still Success, so the first failure is the one returned. Note() ends
 * the chain by leaving the error text. Open handles sit in one process-wide table behind a mutex,
 * and hold a key id, not a pointer into the hive.
 */
#include "platform/registry/RegistryCore.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/registry/Hive.h"
#include "platform/registry/KeyName.h"
#include "platform/registry/SqliteDb.h"

namespace plat {

// What a handle stands for. Roots are these static objects; every other
// handle is one of the table's objects below.
struct RegKeyObject {
  int hive;  // a HiveIndex, or -1 for a root that is not kept
  RegKeyId id;
  // The rights asked for at opening; Resolve() tests them on each use, not against the parent's
  // rights.
  RegAccess access;
  // The hive selection the handle was made under. Roots carry 0 and are exempt from the comparison
  // in Resolve().
  std::uint64_t generation;
  bool root;
};

namespace detail {
RegKeyObject g_hkeyClassesRoot{static_cast<int>(HiveIndex::ClassesRoot), kRootKeyId, regaccess::AllAccess, 0, true};
RegKeyObject g_hkeyCurrentUser{static_cast<int>(HiveIndex::CurrentUser), kRootKeyId, regaccess::AllAccess, 0, true};
RegKeyObject g_hkeyLocalMachine{static_cast<int>(HiveIndex::LocalMachine), kRootKeyId, regaccess::AllAccess, 0, true};
// The access of 0 is never reached: Resolve() refuses a hive of -1 before it looks at rights.
RegKeyObject g_hkeyUsers{-1, kRootKeyId, 0, 0, true};
RegKeyObject g_hkeyCurrentConfig{-1, kRootKeyId, 0, 0, true};
}  // namespace detail

namespace regcore {

namespace {

// Compares addresses and reads nothing through the pointer, so a closed or made-up handle can be
// passed in.
bool IsRoot(HKey key) {
  return key == HKeyClassesRoot || key == HKeyCurrentUser || key == HKeyLocalMachine || key == HKeyUsers ||
         key == HKeyCurrentConfig;
}

// Open handles, so that a closed or made-up handle is refused instead of
// being followed.
class HandleTable {
 public:
  // The object's own address serves as the handle, and the map owns the object until Remove().
  HKey Add(const RegKeyObject& object) {
    auto owned = std::make_unique<RegKeyObject>(object);
    HKey key = owned.get();
    std::lock_guard lock(mutex_);
    handles_.emplace(key, std::move(owned));
    return key;
  }
  // Copies the object out under the lock, so the caller can go on with its copy when another
  // thread closes the handle.
  bool Find(HKey key, RegKeyObject* copy) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(key);
    if (it == handles_.end()) return false;
    *copy = *it->second;
    return true;
  }
  bool Remove(HKey key) {
    std::lock_guard lock(mutex_);
    return handles_.erase(key) != 0;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HKey, std::unique_ptr<RegKeyObject>> handles_;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// What Resolve() yields. The shared pointer keeps the hive alive for the whole call even if
// another backend is selected meanwhile.
struct Target {
  std::shared_ptr<Hive> hive;
  RegKeyObject object;
};

// Codes for which SqliteDb::Fail() has already left a text naming the file. AccessDenied is not
// among them: Resolve() gives it too, without a text, so Note() writes the plain one.
bool IsDatabaseError(ErrorCode code) {
  return code == err::BadDbFormat || code == err::RegistryIoFailed || code == err::OutOfMemory;
}

// Every result leaves its text for RegLastErrorText(); database failures
// have left a fuller one already.
ErrorCode Note(ErrorCode code) {
  if (code != err::Success && !IsDatabaseError(code)) SetRegistryErrorText(ErrorText(code));
  return code;
}

// The order of the tests decides the error: a handle that is both outdated and short of rights
// gives InvalidHandle, not AccessDenied. A `needed` of 0 asks for no right.
ErrorCode Resolve(HKey key, RegAccess needed, Target* target) {
  if (!key) return err::InvalidHandle;
  if (IsRoot(key)) target->object = *key;
  else if (!Handles().Find(key, &target->object)) return err::InvalidHandle;
  if (target->object.hive < 0) return err::InvalidHandle;
  std::uint64_t generation = 0;
  const ErrorCode rc = RegistryHives::Instance().Get(static_cast<HiveIndex>(target->object.hive), &target->hive, &generation);
  if (rc != err::Success) return rc;
  // Key ids mean something only within one selection. A handle made under generation 1 is refused
  // once the counter is 2, as its id could name a different key in the new hive.
  if (!target->object.root && target->object.generation != generation) return err::InvalidHandle;
  // All needed bits must be present. A handle opened with Read (0x20019) passes for QueryValue
  // (0x1), but masks to 0 for SetValue (0x2) and is refused.
  if ((target->object.access & needed) != needed) return err::AccessDenied;
  return err::Success;
}

ErrorCode Levels(std::string_view path, Hive::Levels* levels) { return keyname::SplitKeyPath(path, *levels); }

// A handle that may change a key is refused on a hive this program may
// only read, as the system refuses it to a user without the right.
ErrorCode CheckRights(const Target& t, RegAccess access) {
  // The mask is 0x26. Write (0x20006) leaves 0x6, so the hive is asked whether it can be written;
  // Read (0x20019) leaves 0 and passes without asking.
  constexpr RegAccess kChanging = regaccess::SetValue | regaccess::CreateSubKey | regaccess::CreateLink;
  return (access & kChanging) != 0 ? t.hive->CheckWritable() : err::Success;
}

HKey NewHandle(const Target& parent, RegKeyId id, RegAccess access) {
  return Handles().Add(RegKeyObject{parent.object.hive, id, access, RegistryHives::Instance().generation(), false});
}

}  // namespace

ErrorCode Open(HKey key, std::string_view subKey, RegAccess access, HKey* result) {
  if (!result) return Note(err::InvalidParameter);
  *result = nullptr;
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  Hive::Levels levels;
  if (rc == err::Success) rc = Levels(subKey, &levels);
  RegKeyId id = 0;
  if (rc == err::Success) rc = t.hive->FindKey(t.object.id, levels, &id);
  // Tested after the lookup, so a missing key in a read-only hive is reported as missing, not as
  // access denied.
  if (rc == err::Success) rc = CheckRights(t, access);
  // Made last, so a failure leaves *result null and adds nothing to the handle table.
  if (rc == err::Success) *result = NewHandle(t, id, access);
  return Note(rc);
}

ErrorCode Create(HKey key, std::string_view subKey, RegAccess access, HKey* result, bool* created) {
  if (!result) return Note(err::InvalidParameter);
  *result = nullptr;
  bool made = false;
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  Hive::Levels levels;
  if (rc == err::Success) rc = Levels(subKey, &levels);
  RegKeyId id = 0;
  const bool mayCreate = (t.object.access & regaccess::CreateSubKey) != 0;
  // Tested before CreateKey(), unlike in Open(), so that a refused access does not leave a new key
  // behind.
  if (rc == err::Success) rc = CheckRights(t, access);
  // mayCreate is handed on instead of being tested here, because only the hive's lookup shows
  // whether a key has to be made at all.
  if (rc == err::Success) rc = t.hive->CreateKey(t.object.id, levels, mayCreate, &id, &made);
  if (rc == err::Success) *result = NewHandle(t, id, access);
  if (created) *created = made;
  return Note(rc);
}

ErrorCode Close(HKey key) {
  if (!key) return Note(err::InvalidHandle);
  // Roots are static objects outside the table; closing one succeeds and changes nothing, and it
  // stays usable.
  if (IsRoot(key)) return err::Success;
  // The generation is not compared, so a handle from an earlier selection can still be closed and
  // its memory freed.
  return Note(Handles().Remove(key) ? err::Success : err::InvalidHandle);
}

ErrorCode Query(HKey key, std::string_view name, RegValueType* type, RegBytes* data) {
  Target t;
  ErrorCode rc = Resolve(key, regaccess::QueryValue, &t);
  if (rc == err::Success) rc = keyname::CheckValueName(name);
  if (rc == err::Success) rc = t.hive->GetValue(t.object.id, name, type, data);
  return Note(rc);
}

ErrorCode Set(HKey key, std::string_view name, RegValueType type, const void* data, std::size_t size) {
  // Null data with size 0 is allowed and stores an empty value, except for Dword and Qword, which
  // the next test refuses.
  if (!data && size != 0) return Note(err::InvalidParameter);
  if ((type == regtype::Dword && size != 4) || (type == regtype::Qword && size != 8)) return Note(err::InvalidParameter);
  Target t;
  ErrorCode rc = Resolve(key, regaccess::SetValue, &t);
  if (rc == err::Success) rc = keyname::CheckValueName(name);
  if (rc == err::Success) rc = t.hive->SetValue(t.object.id, name, type, static_cast<const std::uint8_t*>(data), size);
  return Note(rc);
}

// Tests the whole batch before the hive sees it: a 3-byte Dword in the last entry refuses the
// earlier entries too, with nothing changed.
ErrorCode ApplyValueChanges(HKey key, std::span<const RegValueChange> changes) {
  for (const RegValueChange& change : changes) {
    // A removal has no data to store, so its type and size are not tested; its name still is,
    // below.
    if (change.remove) continue;
    const std::size_t size = change.data.size();
    if ((change.type == regtype::Dword && size != 4) || (change.type == regtype::Qword && size != 8)) {
      return Note(err::InvalidParameter);
    }
  }
  Target t;
  ErrorCode rc = Resolve(key, regaccess::SetValue, &t);
  for (const RegValueChange& change : changes) {
    if (rc == err::Success) rc = keyname::CheckValueName(change.name);
  }
  if (rc == err::Success) rc = t.hive->ApplyValueChanges(t.object.id, changes);
  return Note(rc);
}

ErrorCode DeleteValue(HKey key, std::string_view name) {
  Target t;
  ErrorCode rc = Resolve(key, regaccess::SetValue, &t);
  if (rc == err::Success) rc = keyname::CheckValueName(name);
  if (rc == err::Success) rc = t.hive->DeleteValue(t.object.id, name);
  return Note(rc);
}

ErrorCode DeleteKey(HKey key, std::string_view subKey) {
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  Hive::Levels levels;
  if (rc == err::Success) rc = Levels(subKey, &levels);
  // No levels would mean the handle's own key. DeleteTree() passes that case on to the hive; this
  // call refuses it.
  if (rc == err::Success && levels.empty()) rc = err::InvalidParameter;
  if (rc == err::Success) rc = t.hive->DeleteKey(t.object.id, levels);
  return Note(rc);
}

ErrorCode DeleteTree(HKey key, std::string_view subKey) {
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  Hive::Levels levels;
  if (rc == err::Success) rc = Levels(subKey, &levels);
  if (rc == err::Success) rc = t.hive->DeleteTree(t.object.id, levels);
  return Note(rc);
}

ErrorCode RenameSubKeys(HKey key, std::span<const SubKeyRename> renames) {
  for (const SubKeyRename& rename : renames) {
    for (const std::string_view name : {rename.from, rename.to}) {
      // Tested directly and not through Levels(), which would split a name at its backslash
      // instead of refusing it.
      if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return Note(err::InvalidParameter);
      }
    }
  }
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  // No right is asked of the handle, so a hive that cannot be written has to be caught here.
  if (rc == err::Success) rc = t.hive->CheckWritable();
  if (rc == err::Success) rc = t.hive->RenameSubKeys(t.object.id, renames);
  return Note(rc);
}

ErrorCode EnumKey(HKey key, std::uint32_t index, std::string* name) {
  Target t;
  ErrorCode rc = Resolve(key, regaccess::EnumerateSubKeys, &t);
  if (rc == err::Success) rc = t.hive->EnumKey(t.object.id, index, name);
  return Note(rc);
}

ErrorCode EnumValue(HKey key, std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data) {
  Target t;
  // Needs QueryValue, not EnumerateSubKeys, since it hands out the values' data along with their
  // names.
  ErrorCode rc = Resolve(key, regaccess::QueryValue, &t);
  if (rc == err::Success) rc = t.hive->EnumValue(t.object.id, index, name, type, data);
  return Note(rc);
}

ErrorCode QueryInfo(HKey key, RegKeyInfo* info) {
  if (!info) return Note(err::InvalidParameter);
  Target t;
  ErrorCode rc = Resolve(key, regaccess::QueryValue, &t);
  if (rc == err::Success) rc = t.hive->QueryInfo(t.object.id, info);
  return Note(rc);
}

ErrorCode Flush(HKey key) {
  Target t;
  ErrorCode rc = Resolve(key, 0, &t);
  if (rc == err::Success) rc = t.hive->Flush();
  return Note(rc);
}

bool HiveOfRoot(HKey root, HiveIndex* hive) {
  // The address test comes first, so `hive` is read only from the static root objects. On false,
  // *hive is left as it was.
  if (!IsRoot(root) || root->hive < 0) return false;
  *hive = static_cast<HiveIndex>(root->hive);
  return true;
}

}  // namespace regcore
}  // namespace plat
