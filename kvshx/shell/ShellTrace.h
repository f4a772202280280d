#pragma once
// The Explorer extension's traces and its framework log file.
//
// LogError, LogWarning, LogInfo and LogVerbose format a printf-style text
// (the platform's conversions, checked at run time) into at most 1023 bytes,
// cut at a whole UTF-8 character, and put it to the framework log as
// component "APP", file "-", category bit 40, severity 0 to 3. A trace the
// log's filter would drop is not even formatted. Each answers 0. Any thread
// may trace.
//
// StartFrameworkLog (called by the application context's constructor)
// starts the framework, applies the machine setting LogMask and opens the
// file "Velmoran/Log/kv_dvm.rlg" in the user's temporary folder, which is
// private to the user (0700, the files 0600), then writes the start banner;
// StopFrameworkLog writes the stop banner, closes the file and stops the
// framework. Both do nothing the second time. A file that cannot be made
// makes the traces go nowhere, silently.
//
// Phones' serial numbers are personal data and these logs travel to
// support: MaskImei keeps the last four characters and stars the rest, and
// every trace that names an IMEI goes through it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text/Format.h"

namespace kvshx {

inline constexpr std::uint64_t kAppLogCategory = std::uint64_t(1) << 40;
inline constexpr std::size_t kTraceBytes = 1024;

namespace trace_detail {
[[nodiscard]] bool TraceEnabled(std::uint32_t severity);
void PutTrace(std::uint32_t severity, std::string_view format, std::span<const plat::FormatArg> args);
template <class... Args>
int Trace(std::uint32_t severity, std::string_view format, const Args&... args) {
  if (!TraceEnabled(severity)) return 0;
  const std::array<plat::FormatArg, sizeof...(Args)> list{plat::FormatArg(args)...};
  PutTrace(severity, format, list);
  return 0;
}
}  // namespace trace_detail

template <class... Args>
int LogError(std::string_view format, const Args&... args) {
  return trace_detail::Trace(0, format, args...);
}
template <class... Args>
int LogWarning(std::string_view format, const Args&... args) {
  return trace_detail::Trace(1, format, args...);
}
template <class... Args>
int LogInfo(std::string_view format, const Args&... args) {
  return trace_detail::Trace(2, format, args...);
}
template <class... Args>
int LogVerbose(std::string_view format, const Args&... args) {
  return trace_detail::Trace(3, format, args...);
}

// The text cut to fit `bytes` with its terminator, at a character boundary.
[[nodiscard]] std::string CutTraceText(std::string text, std::size_t bytes = kTraceBytes);

void StartFrameworkLog();
void StopFrameworkLog();
[[nodiscard]] bool FrameworkLogStarted();
// Where StartFrameworkLog writes (without the ".rlg" the writer adds).
[[nodiscard]] std::filesystem::path FrameworkLogPath();

[[nodiscard]] std::string MaskImei(std::string_view imei);

}  // namespace kvshx
