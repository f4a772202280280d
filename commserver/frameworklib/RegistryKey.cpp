/*
 * Reads keys, string values and name lists from the platform registry, turning UTF-16 names into
 * UTF-8 on the way in and results back into UTF-16 on the way out. An object owns one handle, and
 * opening a sub-key yields another object with its own. Work goes through m_Key, which Close sets
 * to null; opens, reads and lists then fail quietly. Both name lists share one routine that asks
 * for the count first and then reads entry by entry.
 */
#include "commserver/frameworklib/RegistryKey.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/registry/RegData.h"
#include "platform/text/Unicode.h"

namespace Microsoft::Win32 {
namespace {

std::string RegistryNameToUtf8(const char16_t* name) {
  return name == nullptr ? std::string() : plat::WideToUtf8(std::u16string_view(name));
}

// Copies `text` into a fixed buffer of `capacity` characters, cut to fit and
// terminated, the rest cleared.
void CopyRegistryText(std::u16string_view text, char16_t* buffer, std::size_t capacity) {
  std::fill(buffer, buffer + capacity, u'\0');
  // One place is kept for the terminator, so a capacity of 4 turns "HKEY" into "HKE". The capacity
  // must be at least 1, or the subtraction wraps.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
}

}  // namespace

RegistryKey::RegistryKey(plat::HKey key, const char16_t* name) : m_Key(key) {
  CopyRegistryText(name == nullptr ? std::u16string_view() : std::u16string_view(name), m_Name, kNameCapacity);
}

RegistryKey::~RegistryKey() {
  // Flushing needs the handle, so it comes before Close; after an explicit Close both do nothing.
  Flush();
  Close();
}

RegistryKey* RegistryKey::OpenSubKey(const char16_t* name) { return OpenSubKey(name, false); }

RegistryKey* RegistryKey::OpenSubKey(const char16_t* name, bool writable) {
  if (m_Key == nullptr || name == nullptr) return nullptr;
  const plat::RegAccess access = writable ? (plat::regaccess::Read | plat::regaccess::Write) : plat::regaccess::Read;
  plat::HKey opened = nullptr;
  if (plat::RegOpenKey(m_Key, RegistryNameToUtf8(name).c_str(), access, &opened) != plat::err::Success) return nullptr;
  auto* key = new (std::nothrow) RegistryKey(opened, name);
  // No object took the handle over, so it is closed here or it would leak.
  if (key == nullptr) (void)plat::RegCloseKey(opened);
  return key;
}

bool RegistryKey::GetValue(const char16_t* name, char16_t* buffer, std::uint32_t bufferBytes) {
  if (m_Key == nullptr || buffer == nullptr || bufferBytes < sizeof(char16_t)) return false;
  const std::string valueName = RegistryNameToUtf8(name);
  plat::RegValueType type = 0;
  std::uint32_t size = 0;
  if (plat::RegQueryValue(m_Key, valueName.c_str(), &type, nullptr, &size) != plat::err::Success) return false;
  if (type != plat::regtype::String) return false;
  // The extra byte keeps the buffer non-empty for a value of size 0. The value can change between
  // the two queries, hence the second type check and the smaller of the two sizes below.
  std::vector<char> bytes(size + 1, '\0');
  std::uint32_t got = size;
  if (plat::RegQueryValue(m_Key, valueName.c_str(), &type, bytes.data(), &got) != plat::err::Success ||
      type != plat::regtype::String) {
    return false;
  }
  // The text ends at its terminator or at the end of the stored data.
  std::string_view stored(bytes.data(), std::min<std::size_t>(got, size));
  if (const auto end = stored.find('\0'); end != std::string_view::npos) stored = stored.substr(0, end);
  const std::u16string text = plat::Utf8ToWide(stored);
  // The working buffer holds MAX_VALUE bytes of wide text with its terminator.
  if ((text.size() + 1) * sizeof(char16_t) > MAX_VALUE) return false;
  // An odd byte count is rounded down: 7 bytes hold two characters and the terminator.
  CopyRegistryText(text, buffer, bufferBytes / sizeof(char16_t));
  return true;
}

void RegistryKey::ListNames(bool subKeys, std::uint32_t capacity, char16_t**& names, int& count) {
  names = nullptr;
  count = 0;
  const int reported = subKeys ? get_SubKeyCount() : get_ValueCount();
  if (reported <= 0) return;
  names = new (std::nothrow) char16_t*[static_cast<std::size_t>(reported)]();
  if (names == nullptr) return;
  // The count stays at the reported number even if entries are skipped below; those keep the null
  // the array was created with.
  count = reported;
  for (int i = 0; i < reported; ++i) {
    // The platform gives UTF-8; a name is kept when its wide form fits the
    // buffer with its terminator.
    std::vector<char> utf8(static_cast<std::size_t>(capacity) * 3 + 1, '\0');
    // One UTF-16 unit needs at most 3 bytes of UTF-8, so a capacity of 255 gives 766 bytes. The
    // size is set anew for each entry because the call overwrites it with the name's length.
    std::uint32_t size = static_cast<std::uint32_t>(utf8.size());
    const plat::ErrorCode rc =
        subKeys ? plat::RegEnumKey(m_Key, static_cast<std::uint32_t>(i), utf8.data(), &size)
                : plat::RegEnumValue(m_Key, static_cast<std::uint32_t>(i), utf8.data(), &size, nullptr, nullptr, nullptr);
    if (rc != plat::err::Success) continue;
    const std::u16string wide = plat::Utf8ToWide(std::string_view(utf8.data(), size));
    if (wide.size() >= capacity) continue;
    char16_t* entry = new (std::nothrow) char16_t[capacity];
    if (entry == nullptr) continue;
    CopyRegistryText(wide, entry, capacity);
    names[i] = entry;
  }
}

void RegistryKey::GetSubKeyNames(char16_t**& names, int& count) { ListNames(true, MAX_KEY_LENGTH, names, count); }

void RegistryKey::GetValueNames(char16_t**& names, int& count) { ListNames(false, MAX_VALUE_NAME, names, count); }

int RegistryKey::get_SubKeyCount() {
  plat::RegKeyInfo info;
  // A closed key and a failed query both give 0, which ListNames takes as an empty list.
  if (m_Key == nullptr || plat::RegQueryInfoKey(m_Key, &info) != plat::err::Success) return 0;
  return static_cast<int>(info.subKeys);
}

int RegistryKey::get_ValueCount() {
  plat::RegKeyInfo info;
  if (m_Key == nullptr || plat::RegQueryInfoKey(m_Key, &info) != plat::err::Success) return 0;
  return static_cast<int>(info.values);
}

void RegistryKey::Flush() {
  if (m_Key != nullptr) (void)plat::RegFlushKey(m_Key);
}

void RegistryKey::Close() {
  if (m_Key == nullptr) return;
  (void)plat::RegCloseKey(m_Key);
  m_Key = nullptr;
}

}  // namespace Microsoft::Win32
