/*
 * Turns the extension's wide-text paths into paths of this system and answers small questions
 * about files, names and the system version. FileExists, GetFileSizeByName and ClearReadOnly send
 * their path through ShellPath first, so callers may pass either separator. The name checks share
 * one set of forbidden characters and one length limit, and WaitPumping can keep a thread's
 * messages moving during a wait. No state is kept between calls.
 */
#include "kvshx/shell/ShellFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/PathNames.h"
#include "platform/files/UniqueFd.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::u16string_view kForbiddenNameChars = u"<>|\\/:;*?\"";
constexpr std::size_t kMaxNameChars = 259;

}  // namespace

std::filesystem::path ShellPath(std::u16string_view path) {
  return std::filesystem::path(plat::ToSlashes(plat::WideToUtf8(path)));
}

// Opens the file and tries a shared lock without waiting: EWOULDBLOCK means another holder has an
// exclusive lock, while other shared holders do not count. A file that cannot be opened, for lack
// of permission too, gives false and unlocked.
bool FileExists(std::u16string_view path, bool* locked) {
  bool isLocked = false;
  bool found = false;
  plat::UniqueFd fd(::open(ShellPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() >= 0) {
    found = true;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
      isLocked = errno == EWOULDBLOCK;
    } else {
      ::flock(fd.get(), LOCK_UN);
    }
  }
  if (locked != nullptr) *locked = isLocked;
  return found;
}

void GetFileSizeByName(std::u16string_view path, std::uint32_t* size) {
  std::uint64_t bytes = 0;
  if (!plat::SizeOf(ShellPath(path), bytes)) bytes = 0;
  if (size != nullptr) *size = std::uint32_t(bytes);
}

void ClearReadOnly(std::u16string_view path) {
  const std::filesystem::path target = ShellPath(path);
  if (plat::PathExists(target) && (plat::AttributesOf(target) & plat::attr::ReadOnly) != 0) {
    (void)plat::SetReadOnly(target, false);
  }
}

void AddTrailingBackslash(std::u16string& text, std::size_t capacity) {
  // The 2 covers the separator and a terminator: four characters need a capacity of at least 6.
  if (text.empty() || text.size() + 2 > capacity) return;
  if (text.back() == u'\\' || text.back() == u'/') return;
  text.push_back(u'\\');
}

bool IsValidFileName(std::u16string_view name, int count, bool allowDots) {
  // Must come before the cast below, which would turn a negative count into a huge one.
  if (count < 1) return true;
  const std::size_t n = std::min({name.size(), std::size_t(count), kMaxNameChars});
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = name[i];
    if (c == 0) break;
    if (kForbiddenNameChars.find(c) != std::u16string_view::npos) return false;
    if (!allowDots && c == u'.') return false;
  }
  return true;
}

int CleanFileName(std::u16string_view name, std::u16string& out, std::size_t outChars) {
  std::u16string cleaned;
  const std::size_t n = std::min(name.size(), kMaxNameChars);
  for (std::size_t i = 0; i < n && name[i] != 0; ++i) {
    const char16_t c = name[i];
    if (c < 32 || kForbiddenNameChars.find(c) != std::u16string_view::npos) continue;
    cleaned.push_back(c);
  }
  // Handled apart because outChars - 1 would wrap round to the largest size.
  if (outChars == 0) {
    out.clear();
    return 1;
  }
  if (cleaned.size() > outChars - 1) cleaned.resize(outChars - 1);
  out = std::move(cleaned);
  return 1;
}

void WaitPumping(std::uint32_t milliseconds, bool pump) {
  if (milliseconds == 0) return;
  const std::uint32_t start = plat::TickCount();
  for (;;) {
    // Measured again on each pass, since dispatched messages take time of their own; the return
    // below keeps the remaining time from going under zero.
    const std::uint32_t passed = plat::TicksSince(start);
    if (passed >= milliseconds) return;
    if (!pump) {
      plat::Sleep(milliseconds - passed);
      continue;
    }
    // Sleep until a message arrives or the time is up, rather than spinning.
    if (plat::MsgWaitForMultipleObjects({}, milliseconds - passed) == plat::kWaitTimeout) continue;
    plat::Message message;
    while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(message);
  }
}

bool IsWindows98() { return plat::SystemVersion::Current() == plat::SystemVersion::Windows98(); }
bool IsWindowsME() { return plat::SystemVersion::Current().IsWindowsMe(); }
bool IsWindows2000() {
  const plat::SystemVersion version = plat::SystemVersion::Current();
  return version.ntPlatform && version.major == 5 && version.minor == 0;
}

}  // namespace kvshx
