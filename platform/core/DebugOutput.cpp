/*
 * Passes debug text to an installed hook and, while a tracer is attached, to standard error as
 * well. The tracer is looked up again for each non-empty text, so attaching midway takes effect at
 * once.
 */
#include "platform/core/DebugOutput.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
DebugOutputHook g_hook = nullptr;
void* g_hookUser = nullptr;

}  // namespace

bool IsDebuggerPresent() noexcept {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return false;
  buffer[got] = '\0';
  const char* tracer = std::strstr(buffer, "TracerPid:");
  if (tracer == nullptr) return false;
  // The 10 skips "TracerPid:" itself and strtol skips the tab after it; 0 means no tracer.
  return std::strtol(tracer + 10, nullptr, 10) != 0;
}

void OutputDebugText(std::string_view text) noexcept {
  {
    // Held while the hook runs, so a hook that calls OutputDebugText or SetDebugOutputHook would
    // lock this non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(HookMutex());
    if (g_hook != nullptr) g_hook(g_hookUser, text);
  }
  if (text.empty() || !IsDebuggerPresent()) return;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = ::write(STDERR_FILENO, p, left);
    if (put <= 0) return;
    p += put;
    left -= static_cast<std::size_t>(put);
  }
}

void BreakIntoDebugger() noexcept {
  if (IsDebuggerPresent()) ::raise(SIGTRAP);
}

void SetDebugOutputHook(DebugOutputHook hook, void* user) noexcept {
  std::lock_guard<std::mutex> lock(HookMutex());
  g_hook = hook;
  g_hookUser = user;
}

}  // namespace plat
