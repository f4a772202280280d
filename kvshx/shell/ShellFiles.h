#pragma once
// The extension's small file, path, name and system helpers.
//
// Paths are the extension's wide texts, with '\' or '/' between folders
// (ShellPath turns one into a path of this system). Names checked here come
// from users and phones: IsValidFileName and CleanFileName keep out every
// character that would make a name a path or a pattern.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvshx {

// The build number the version checks report with NT 5.1.
inline constexpr std::uint32_t kSystemBuildNumber = 2600;

[[nodiscard]] std::filesystem::path ShellPath(std::u16string_view path);

// True when the file can be opened for reading; *locked when another
// holder keeps it locked for itself (opened, but not shareable).
bool FileExists(std::u16string_view path, bool* locked);
// The low 32 bits of the size; 0 when there is no such file.
void GetFileSizeByName(std::u16string_view path, std::uint32_t* size);
// A read-only file becomes writable; nothing else changes.
void ClearReadOnly(std::u16string_view path);
// Appends '\' when the text is not empty, does not end with a separator and
// its length + 2 fits in `capacity`.
void AddTrailingBackslash(std::u16string& text, std::size_t capacity);
// The first `count` characters (at most 259) hold none of < > | \ / : ; * ? "
// and, unless `allowDots`, no '.'; true for a count below 1.
[[nodiscard]] bool IsValidFileName(std::u16string_view name, int count, bool allowDots);
// The name (at most 259 characters) without those ten characters and every
// control character below 32; at most `outChars` - 1 characters kept.
int CleanFileName(std::u16string_view name, std::u16string& out, std::size_t outChars);
// Handles the thread's messages (when `pump`) for `milliseconds` of the
// platform clock, sleeping between them.
void WaitPumping(std::uint32_t milliseconds, bool pump);

[[nodiscard]] bool IsWindows98();
[[nodiscard]] bool IsWindowsME();
[[nodiscard]] bool IsWindows2000();

}  // namespace kvshx
