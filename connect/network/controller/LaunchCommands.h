#pragma once
// What the controller's launcher builds for the programs it starts: the
// phone manager's view arguments from a view code, the emergency-call
// arguments, the words of a command line, and the texts it traces and shows.
//
// View code (32 bits): with bit 0x1000 the phone manager on a view:
//   View        1, 2 or 3 when (code & 0x100F) is 0x1001, 0x1002, 0x1003; else 0
//   SMSEMSOnly  1 when (code & 0x4F00) is 0x4100
//   NewMsg      1 / 2 when (code & 0x3000) is 0x3000 and (code & 0x30F0) is
//               0x3010 / 0x3020; otherwise Dial 1 when (code & 0x3040) is 0x3040
// without it, a row of the companion table and all four values 0.
//
// The arguments are those of the command line
//   /ProfileType GPRS /SMSEMSOnly s /View v /NewMsg n /RegLine "HKEY_CURRENT_USER\<key>" /Dial d
// as separate words (the quotes only group the key's name there).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvgprs {

inline constexpr std::string_view kLineKeyPath = "SOFTWARE\\NUV\\NUVGPRS\\Line";

namespace launchtext {
inline constexpr std::uint32_t kLaunchError = 1010;
inline constexpr std::uint32_t kNotSetUp = 1053;
inline constexpr std::uint32_t kNotCompliant = 1067;
inline constexpr std::uint32_t kRunningApplication = 20003;
inline constexpr std::uint32_t kAlreadyRunning = 20004;
inline constexpr std::uint32_t kRunningModule = 20007;
}  // namespace launchtext

struct PhoneManagerView {
  bool phoneManager = false;
  int view = 0;
  int smsEmsOnly = 0;
  int newMessage = 0;
  int dial = 0;
};

[[nodiscard]] PhoneManagerView DecodeViewCode(std::uint32_t code);
[[nodiscard]] std::vector<std::string> PhoneManagerArguments(const PhoneManagerView& view);
// /ProfileType GPRS /View 10 /RegLine "HKEY_CURRENT_USER\<key>"
[[nodiscard]] std::vector<std::string> EmergencyCallArguments();
// The words as one command line, a word with blanks in double quotes.
[[nodiscard]] std::string ArgumentsText(const std::vector<std::string>& words);
// A command line's words, the command line's way: blanks separate, double
// quotes group (and go), a backslash before a quote makes it literal.
// False for an empty line or an unclosed quote.
[[nodiscard]] bool SplitWords(std::string_view line, std::vector<std::string>& words);
// The program (the first word) and the rest.
[[nodiscard]] bool SplitProgramAndWords(std::string_view line, std::string& program, std::vector<std::string>& words);

}  // namespace nuvgprs
