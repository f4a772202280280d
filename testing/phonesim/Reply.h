#pragma once
// The answer of one AT command as a command family builds it: information
// lines and a final result, before the line settings (V, Q, echo, quirks)
// turn it into bytes (StatefulPhone.cpp).
//
// A command that takes a text from the host after a "> " prompt (+CMGS,
// +CMGW) leaves no final result and sets `textEntry`: the phone prompts, and
// the entry (ended by Ctrl-Z, or cancelled by ESC) completes the command
// with another Reply. A command that takes raw bytes after "CONNECT" (the
// maker's object transfers) sets `dataEntry` with the byte count: the phone
// takes exactly that many bytes, whatever they are, and the entry completes
// the command. `after` is sent as it stands behind the formatted answer (the
// object bytes of a transfer and what follows them).
//
// Error numbers are those of 3GPP TS 27.007 (+CME ERROR, 9.2) and TS 27.005
// (+CMS ERROR, 3.2.5); CmeText/CmsText give the verbose texts of +CMEE=2.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvtest {

struct CommandContext;

enum class FinalResult { Ok, Error, CmeError, CmsError, Text, None };

// 27.007 +CME ERROR numbers the simulator answers.
namespace cme {
inline constexpr int kNotAllowed = 3;
inline constexpr int kNotSupported = 4;
inline constexpr int kSimNotInserted = 10;
inline constexpr int kSimPinRequired = 11;
inline constexpr int kSimPukRequired = 12;
inline constexpr int kSimFailure = 13;
inline constexpr int kSimBusy = 14;
inline constexpr int kIncorrectPassword = 16;
inline constexpr int kMemoryFull = 20;
inline constexpr int kInvalidIndex = 21;
inline constexpr int kNotFound = 22;
inline constexpr int kTextTooLong = 24;
inline constexpr int kInvalidText = 25;
inline constexpr int kDialStringTooLong = 26;
inline constexpr int kInvalidDialString = 27;
inline constexpr int kNoNetwork = 30;
inline constexpr int kNetworkNotAllowed = 32;
inline constexpr int kIncorrectParameters = 50;
}  // namespace cme

// 27.005 +CMS ERROR numbers.
namespace cms {
inline constexpr int kPhoneFailure = 300;
inline constexpr int kNotAllowed = 302;
inline constexpr int kNotSupported = 303;
inline constexpr int kInvalidPduParameter = 304;
inline constexpr int kInvalidTextParameter = 305;
inline constexpr int kSimNotInserted = 310;
inline constexpr int kSimPinRequired = 311;
inline constexpr int kSimFailure = 313;
inline constexpr int kSimBusy = 314;
inline constexpr int kSimPukRequired = 316;
inline constexpr int kInvalidIndex = 321;
inline constexpr int kMemoryFull = 322;
inline constexpr int kSmscUnknown = 330;
inline constexpr int kNoNetwork = 331;
}  // namespace cms

[[nodiscard]] std::string_view CmeText(int code) noexcept;
[[nodiscard]] std::string_view CmsText(int code) noexcept;

struct Reply {
  using TextEntry = std::function<void(std::string_view entry, bool cancelled, CommandContext& context, Reply& done)>;

  std::vector<std::string> lines;  // information text; a line may hold "\r\n" (a +CMGL header and its PDU)
  FinalResult final = FinalResult::Ok;
  int code = 0;            // the +CME/+CMS number
  std::string finalText;   // FinalResult::Text: "NO CARRIER", "BUSY", ...
  TextEntry textEntry;
  TextEntry dataEntry;
  std::size_t dataSize = 0;
  std::string after;

  void Line(std::string text) { lines.push_back(std::move(text)); }
  void Ok() { final = FinalResult::Ok; }
  void Error() { final = FinalResult::Error; }
  void Cme(int n) {
    final = FinalResult::CmeError;
    code = n;
  }
  void Cms(int n) {
    final = FinalResult::CmsError;
    code = n;
  }
  void Result(std::string text) {
    final = FinalResult::Text;
    finalText = std::move(text);
  }
  void Prompt(TextEntry entry) {
    final = FinalResult::None;
    textEntry = std::move(entry);
  }
  // Answers "CONNECT" and takes `size` raw bytes for `entry`.
  void ReceiveData(std::size_t size, TextEntry entry) {
    Result("CONNECT");
    dataSize = size;
    dataEntry = std::move(entry);
  }
  [[nodiscard]] bool Failed() const {
    return final == FinalResult::Error || final == FinalResult::CmeError || final == FinalResult::CmsError;
  }
};

}  // namespace nuvtest
