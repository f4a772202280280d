/*
 * Keeps one suffix per number type in a table that starts with the built-in values and is shared
 * by all threads. Its reads and writes hold g_mutex, and the getter returns a copy made under the
 * lock, so a later change cannot alter the text a caller holds.
 */
#include "phonemanager/data/contacts/NumberTypeSuffixes.h"

#include <mutex>

namespace dravinsel {
namespace {

constexpr std::array<std::string_view, kNumberTypeCount> kBuiltIn = {"", ":M", ":F", ":A", ":S", ":P", ":FP"};

std::array<std::string, kNumberTypeCount> BuiltInSuffixes() {
  std::array<std::string, kNumberTypeCount> all;
  for (int t = 0; t < kNumberTypeCount; ++t) all[t] = std::string(kBuiltIn[t]);
  return all;
}

std::mutex g_mutex;
std::array<std::string, kNumberTypeCount> g_suffixes = BuiltInSuffixes();

bool IsType(int type) { return type >= 0 && type < kNumberTypeCount; }

}  // namespace

std::string_view BuiltInNumberTypeSuffix(int type) { return IsType(type) ? kBuiltIn[type] : std::string_view(); }

std::string GetNumberTypeSuffix(int type) {
  if (!IsType(type)) return {};
  std::lock_guard lock(g_mutex);
  return g_suffixes[type];
}

void SetNumberTypeSuffix(int type, std::optional<std::string_view> stored) {
  if (!IsType(type)) return;
  const bool builtIn = !stored || *stored == kSuffixPlaceholder;
  std::lock_guard lock(g_mutex);
  g_suffixes[type] = std::string(builtIn ? kBuiltIn[type] : *stored);
}

void SetNumberTypeSuffixes(const std::array<std::optional<std::string>, kNumberTypeCount>& stored) {
  for (int t = 0; t < kNumberTypeCount; ++t) {
    // No lock is held here, because SetNumberTypeSuffix takes g_mutex itself and a std::mutex must
    // not be locked twice by one thread.
    SetNumberTypeSuffix(t, stored[t] ? std::optional<std::string_view>(*stored[t]) : std::nullopt);
  }
}

void ResetNumberTypeSuffixes() {
  std::lock_guard lock(g_mutex);
  g_suffixes = BuiltInSuffixes();
}

}  // namespace dravinsel
