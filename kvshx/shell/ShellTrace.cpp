/*
 * Puts the extension's trace lines into the framework's log and runs that log from start to stop.
 * One owned output object holds the state: while it exists the log counts as started, so a second
 * start, or a stop without a start, does nothing. PutTrace formats and cuts a message before
 * logging it. Start brings up the framework, then the output; stop takes them down in reverse.
 */
#include "kvshx/shell/ShellTrace.h"

#include <memory>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/NuvCompLog.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/ShellFiles.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileOperations.h"
#include "platform/files/Locations.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

std::unique_ptr<System::Diagnostics::FNuvCompLog>& FrameworkLogOutput() {
  static std::unique_ptr<System::Diagnostics::FNuvCompLog> output;
  return output;
}

constexpr std::string_view kBannerLine =
    "---------------------------------------------------------------------------------";

// A folder of the log path, made if missing and never left read-only.
// The logs go to support: their folders are the user's alone.
void PrepareLogFolder(const std::filesystem::path& folder) {
  (void)plat::MakeFolder(folder);
  (void)plat::SetReadOnly(folder, false);
  // Replaces the whole mode, so group and others lose any access they had; the error code overload
  // reports a failure without throwing.
  std::error_code ec;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
}

}  // namespace

namespace trace_detail {

bool TraceEnabled(std::uint32_t severity) { return System::Diagnostics::FLog::Enabled(severity, kAppLogCategory); }

void PutTrace(std::uint32_t severity, std::string_view format, std::span<const plat::FormatArg> args) {
  std::string text;
  // When formatting fails with nothing written, the raw format string is logged instead; a partial
  // text is kept.
  if (!plat::FormatInto(text, format, args) && text.empty()) text.assign(format);
  text = CutTraceText(std::move(text));
  System::Diagnostics::FLog::Put(severity, kAppLogCategory, "APP", "-", text.c_str());
}

}  // namespace trace_detail

std::string CutTraceText(std::string text, std::size_t bytes) {
  if (bytes == 0) return {};
  if (text.size() < bytes) return text;
  // One byte is left for a terminator. With bytes = 6, "abcdé" has 6 bytes: end starts at 5, on
  // the second byte of é, steps back to 4, and "abcd" is kept.
  std::size_t end = bytes - 1;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::filesystem::path FrameworkLogPath() {
  return plat::LocationPath(plat::Location::Temp) / "Velmoran" / "Log" / "kv_dvm";
}

bool FrameworkLogStarted() { return FrameworkLogOutput() != nullptr; }

void StartFrameworkLog() {
  auto& output = FrameworkLogOutput();
  if (output) return;
  std::u16string mask;
  (void)RegReadString(plat::HKeyLocalMachine, kMachineAppKey, "LogMask", mask);
  InitFramework();
  System::Diagnostics::FLog::SetSeverityLevel(mask.c_str());

  const std::filesystem::path path = FrameworkLogPath();
  // Outer folder first, since the inner one is made in it; the last part of the path is not made a
  // folder.
  PrepareLogFolder(path.parent_path().parent_path());
  PrepareLogFolder(path.parent_path());
  const std::u16string widePath = plat::Utf8ToWide(path.string());
  output = std::make_unique<System::Diagnostics::FNuvCompLog>(widePath.c_str(), std::uint32_t(widePath.size()));

  const plat::SystemVersion version = plat::SystemVersion::Current();
  LogInfo(kBannerLine);
  LogInfo(">>> Dravinsel Multimedia Started.");
  LogInfo("System platform:%02hu version:%02hu.%02hu build:%02hu", std::uint16_t(version.ntPlatform ? 2 : 1),
          std::uint16_t(version.major), std::uint16_t(version.minor), std::uint16_t(kSystemBuildNumber));
}

void StopFrameworkLog() {
  auto& output = FrameworkLogOutput();
  if (!output) return;
  // Has to be logged while the output still exists.
  LogInfo(">>> Dravinsel Multimedia Stopped.");
  LogInfo(kBannerLine);
  output.reset();
  ExitFramework();
}

// Keeps the length: 15 digits become 11 stars and the last four digits, while four or fewer are
// all starred.
std::string MaskImei(std::string_view imei) {
  constexpr std::size_t kShown = 4;
  if (imei.size() <= kShown) return std::string(imei.size(), '*');
  return std::string(imei.size() - kShown, '*') + std::string(imei.substr(imei.size() - kShown));
}

}  // namespace kvshx
