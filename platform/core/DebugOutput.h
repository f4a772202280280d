#pragma once
// Debugger output: text meant for a developer's debugger, never for users.
//
// OutputDebugText writes to standard error only while a debugger is attached
// to the process (a tracer, as /proc/self/status reports it), so a program
// run normally prints nothing. A debug-output hook (tests, a developer's
// viewer) receives every text whether a debugger is attached or not.
// BreakIntoDebugger stops in the attached debugger and does nothing without
// one.
//
// None of these calls fails; a text that cannot be written is dropped.
#include <string_view>

namespace plat {

[[nodiscard]] bool IsDebuggerPresent() noexcept;
void OutputDebugText(std::string_view text) noexcept;
void BreakIntoDebugger() noexcept;

// One hook per process; null removes it. The hook runs on the caller's
// thread, one call at a time.
using DebugOutputHook = void (*)(void* user, std::string_view text);
void SetDebugOutputHook(DebugOutputHook hook, void* user) noexcept;

}  // namespace plat
