#pragma once
// CGSMSyncCommandLineInfo: the command line of the phone manager. The user
// starts it without arguments; the connection manager starts it with the
// selected device line, the profile type and what to show:
//
//   /ProfileType <type> /SMSEMSOnly <0|1> /View <n> /NewMsg <n> /RegLine "<root>\<key>" [/Dial <n>]
//
// The values are read by start-up, the main frame, the synchronisation
// manager and the profile code; the object lives as long as the program.
//
// Parsing: ParseCommandLine hands each argument to ParseParam in order, an
// argument starting with '/' or '-' as a switch (without that character).
// Switch names are compared without regard to case. A switch makes itself
// pending; the next argument that is not a switch is its value. A switch
// without a value keeps its reset value ("/View /NewMsg 1" leaves view 0).
// Values that name nothing known give the defaults the table in the .cpp
// gives (view 0, new message 0, messages-only 0). An argument that is no
// switch's value is a document file name (the first one is kept; the
// document opens no file of its own through it) and makes the shell
// command "open"; otherwise it stays "new".
//
// Arguments are kept as they came (UTF-8 on this system), which is also
// the form the registry takes key paths in.
//
// Bad input: an unknown switch, a /RegLine value too long to be a key path
// (260 characters or more) or a /Dial value that is not a number are noted
// in Problems() for the trace log; an over-long /RegLine value opens no key
// rather than a shortened one. Nothing here fails otherwise.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegKey.h"

namespace dravinsel {

class CGSMSyncCommandLineInfo {
 public:
  // Which switch the next value belongs to.
  enum Pending : int {
    kPendingProfileType = 0,
    kPendingRegLine = 1,
    kPendingView = 2,
    kPendingNewMessage = 3,
    kPendingDial = 4,
    kPendingMessagesOnly = 5,
    kPendingNone = 6,
  };
  enum class ShellCommand { FileNew, FileOpen };

  // Values of /View.
  static constexpr int kViewAddressBook = 1;
  static constexpr int kViewReceived = 2;
  static constexpr int kViewSent = 3;
  static constexpr int kViewEmergencyCall = 10;
  // Values are cut to this many characters, as the fixed buffers they
  // were read into held (a key path that long is refused instead).
  static constexpr std::size_t kMaxValueLength = 259;

  CGSMSyncCommandLineInfo() = default;

  // The arguments after the program name.
  void ParseCommandLine(std::span<const std::string> arguments);
  void ParseCommandLine(int argc, const char* const* argv);
  // One argument; `isSwitch` with the leading '/' or '-' removed.
  void ParseParam(std::string_view param, bool isSwitch, bool isLast);

  // Opens the device line key for reading values; an invalid RegKey when no
  // root was set, the key path is empty, or the key cannot be opened (its
  // error() tells why). The key closes itself.
  [[nodiscard]] plat::RegKey OpenRegLineKey() const;

  [[nodiscard]] const std::string& GetProfileType() const { return profileType_; }
  [[nodiscard]] const std::string& GetLineKeyPath() const { return lineKeyPath_; }
  // HKLM, HKCU, HKCR or HKCC; null when /RegLine gave none.
  [[nodiscard]] plat::HKey GetLineKeyRoot() const { return lineKeyRoot_; }
  [[nodiscard]] int GetView() const { return view_; }
  [[nodiscard]] bool IsEmergencyCallMode() const { return view_ == kViewEmergencyCall; }
  [[nodiscard]] int GetPending() const { return pending_; }
  [[nodiscard]] int GetNewMessage() const { return newMessage_; }
  [[nodiscard]] int GetDial() const { return dial_; }
  [[nodiscard]] bool IsMessagesOnly() const { return messagesOnly_ != 0; }
  [[nodiscard]] ShellCommand GetShellCommand() const { return shellCommand_; }
  [[nodiscard]] const std::string& GetFileName() const { return fileName_; }
  [[nodiscard]] const std::vector<std::string>& Problems() const { return problems_; }

 private:
  void ParseSwitch(std::string_view name);
  void ParseValue(std::string_view value);
  void ParseRegLine(std::string_view value);
  void ParseDial(std::string_view value);
  void ParseStandardParam(std::string_view param, bool isSwitch);

  std::string profileType_;
  std::string lineKeyPath_;
  plat::HKey lineKeyRoot_ = nullptr;
  int view_ = 0;
  int pending_ = kPendingNone;
  int newMessage_ = 0;
  int dial_ = 0;
  int messagesOnly_ = 0;
  ShellCommand shellCommand_ = ShellCommand::FileNew;
  std::string fileName_;
  std::vector<std::string> problems_;
};

}  // namespace dravinsel
