#pragma once
// The connection manager's own texts (application/app.strings) and how they
// are shown: loaded from the program's string table with their edition
// tokens replaced by the connection manager's edition texts.
#include <cstdint>
#include <string>

namespace nuvgprs {

namespace apptext {
inline constexpr std::uint32_t kProgramIcon = 128;
inline constexpr std::uint32_t kTrayIconResource = 129;
inline constexpr std::uint32_t kFrameTitle = 140;
inline constexpr std::uint32_t kTrayTip = 1001;
inline constexpr std::uint32_t kSystemError = 1011;
inline constexpr std::uint32_t kModemName = 1056;
inline constexpr std::uint32_t kDialUpProviderFailed = 1535;
inline constexpr std::uint32_t kFaxName = 2001;
inline constexpr std::uint32_t kPhotoName = 2002;
inline constexpr std::uint32_t kPhoneSuiteName = 2003;
inline constexpr std::uint32_t kExplorerViewName = 2014;
inline constexpr std::uint32_t kErrorMethod = 10000;
inline constexpr std::uint32_t kMultipleInstances = 20001;
inline constexpr std::uint32_t kRunningAsIcon = 20010;
inline constexpr std::uint32_t kTerminated = 20011;
inline constexpr std::uint32_t kProductName = 57344;
inline constexpr std::uint32_t kAboutProduct = 62502;
inline constexpr std::uint32_t kAboutTitle = 62503;
}  // namespace apptext

// The string with its edition tokens replaced; empty for an unknown id.
[[nodiscard]] std::string LoadAppText(std::uint32_t id);
// The edition's product name (edition text 2).
[[nodiscard]] std::string ProductName();

}  // namespace nuvgprs
