/*
 * Keeps dial-up entries in the current user's registry, each as one binary value in a key named
 * after the entry. Public calls check their arguments first, then StoredName maps the caller's
 * spelling to the stored one, and that spelling is used to open, overwrite or delete the key.
 * Reads and writes meet in ReadEntry and SetEntry, which handle the record in its largest form and
 * cut or extend it for callers with a smaller one. Nothing is cached, so each call sees the
 * registry as it is then.
 */
#include "platform/ras/RasPhoneBook.h"

#include <cstring>

#include "platform/registry/RegKey.h"
#include "platform/text/CaseMapping.h"

namespace plat::ras {
namespace {

// The name becomes one path component, so it must have passed IsValidEntryName: a backslash in it
// would address a deeper key.
std::string EntryKeyPath(std::string_view name) { return std::string(kPhoneBookKey) + "\\" + std::string(name); }

// Looks only as far as the terminator, or `size` when there is none. The cast matters where char
// is signed: a byte such as 0xE9 would otherwise be negative, count as below 0x20 and be refused.
bool HasControl(const char* field, std::size_t size) {
  for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(field[i]) < 0x20 || field[i] == 0x7F) return true;
  }
  return false;
}

// N is deduced from the array, so the search cannot run past the field.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// The stored name of an entry whose name equals `name` without regard to case.
std::optional<std::string> StoredName(std::string_view name) {
  const RegKey book = RegKey::Open(HKeyCurrentUser, kPhoneBookKey);
  if (!book) return std::nullopt;
  for (const std::string& stored : book.SubKeyNames()) {
    if (plat::AnsiCompareNoCase(stored, name) == 0) return stored;
  }
  return std::nullopt;
}

}  // namespace

// The length is counted in bytes: 256 pass, 257 do not. A dot is refused only in front, so
// "my.isp" is valid and ".isp" is not.
bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntryName || name.front() == '.') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool IsEntrySize(std::uint32_t size) { return size == kEntrySize9x || size == kEntrySize2000 || size == kEntrySizeXp; }

std::uint32_t ValidateEntryName(std::string_view name) {
  if (!IsValidEntryName(name)) return raserr::InvalidName;
  return StoredName(name) ? raserr::AlreadyExists : 0;
}

// A value that is not exactly sizeof(RASENTRYA) bytes, or is absent, counts as no entry.
// ValidateEntryName looks only at the key, so it still reports such a name as taken.
std::optional<RASENTRYA> ReadEntry(std::string_view name) {
  if (!IsValidEntryName(name)) return std::nullopt;
  const std::optional<std::string> stored = StoredName(name);
  if (!stored) return std::nullopt;
  const RegKey key = RegKey::Open(HKeyCurrentUser, EntryKeyPath(*stored));
  const RegBytes bytes = key.GetBinary("Entry");
  if (bytes.size() != sizeof(RASENTRYA)) return std::nullopt;
  RASENTRYA entry{};
  std::memcpy(&entry, bytes.data(), sizeof entry);
  return entry;
}

// entry.dwSize is an input here: it selects the form the caller wants. The size is checked before
// the name, so a caller can learn the size needed without a valid name: form 2088 with *size 1000
// gives 603 and sets *size to 2088.
std::uint32_t GetEntry(std::string_view name, RASENTRYA& entry, std::uint32_t* size) {
  if (size == nullptr || !IsEntrySize(entry.dwSize)) return raserr::InvalidSize;
  const std::uint32_t form = entry.dwSize;
  if (*size < form) {
    *size = form;
    return raserr::BufferTooSmall;
  }
  if (!IsValidEntryName(name)) return raserr::InvalidName;
  const std::optional<RASENTRYA> stored = ReadEntry(name);
  if (!stored) return raserr::CannotFindEntry;
  // Each smaller form is a prefix of the largest, so copying `form` bytes is enough. The copy also
  // brings in the stored dwSize of 2884, which is why the caller's was saved and is put back next.
  std::memcpy(&entry, &*stored, form);
  entry.dwSize = form;
  *size = form;
  return 0;
}

// The caller's memory may hold only entry.dwSize bytes, so nothing beyond that may be read. The
// three text fields checked here lie within the first 1768 bytes, which every form has.
std::uint32_t SetEntry(std::string_view name, const RASENTRYA& entry, std::uint32_t size) {
  if (!IsEntrySize(entry.dwSize) || size < entry.dwSize) return raserr::InvalidSize;
  if (!IsValidEntryName(name)) return raserr::InvalidName;
  if (!Terminated(entry.szLocalPhoneNumber) || !Terminated(entry.szDeviceType) || !Terminated(entry.szDeviceName) ||
      HasControl(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber) ||
      HasControl(entry.szDeviceType, sizeof entry.szDeviceType) ||
      HasControl(entry.szDeviceName, sizeof entry.szDeviceName)) {
    return raserr::BufferInvalid;
  }
  // A smaller form keeps the stored fields beyond its size.
  RASENTRYA full = ReadEntry(name).value_or(RASENTRYA{});
  // With dwSize 1768, everything from dwSubEntries on stays as stored, or zero for a new entry.
  // The copy overwrites dwSize too, so it is set to the full size afterwards.
  std::memcpy(&full, &entry, entry.dwSize);
  full.dwSize = kEntrySizeXp;
  // Writing "OFFICE" over a stored "Office" updates the key "Office" and keeps its spelling,
  // rather than creating another.
  const std::string keyName = StoredName(name).value_or(std::string(name));
  RegKey key = RegKey::Create(HKeyCurrentUser, EntryKeyPath(keyName));
  if (!key) return key.error();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&full);
  return key.SetBinary("Entry", RegBytes(bytes, bytes + sizeof full));
}

std::uint32_t DeleteEntry(std::string_view name) {
  if (!IsValidEntryName(name)) return raserr::InvalidName;
  const std::optional<std::string> stored = StoredName(name);
  if (!stored) return raserr::CannotFindEntry;
  RegKey book = RegKey::Open(HKeyCurrentUser, kPhoneBookKey, regaccess::AllAccess);
  return book.DeleteSubTree(*stored);
}

// Copies the entry under the new name, then deletes the old one. If that deletion fails, its error
// is returned and both entries exist.
std::uint32_t RenameEntry(std::string_view oldName, std::string_view newName) {
  if (!IsValidEntryName(oldName) || !IsValidEntryName(newName)) return raserr::InvalidName;
  const std::optional<RASENTRYA> entry = ReadEntry(oldName);
  if (!entry) return raserr::CannotFindEntry;
  const std::optional<std::string> target = StoredName(newName);
  // A new name that differs only in case finds the old entry itself. It returns 0 with nothing
  // written, since going on would write that key and then delete it.
  if (target) return plat::AnsiCompareNoCase(*target, oldName) == 0 ? 0 : raserr::AlreadyExists;
  // The new entry first: a failed write leaves the old one as it was.
  if (const std::uint32_t rc = SetEntry(newName, *entry, sizeof *entry); rc != 0) return rc;
  return DeleteEntry(oldName);
}

std::vector<std::string> EntryNames() {
  const RegKey book = RegKey::Open(HKeyCurrentUser, kPhoneBookKey);
  return book ? book.SubKeyNames() : std::vector<std::string>{};
}

}  // namespace plat::ras
