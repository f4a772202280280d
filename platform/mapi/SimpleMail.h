#pragma once
// Simple MAPI's send side (MAPISendMail): a message with recipients, a
// subject, a text and attached files handed to the desktop's mail program,
// which shows it to the user to edit and send (MAPI_DIALOG). The mail
// program is the desktop's "xdg-email", found on PATH: it opens the user's
// mail client with the message filled in. Nothing is sent without the user.
//
//   plat::mapi::MapiMessage message;
//   message.subject = "Log file";
//   message.recips.push_back({plat::mapi::MAPI_TO, "support@example.org", "SMTP:support@example.org"});
//   message.files.push_back({"/tmp/app.rlg", "/tmp/app.rlg"});
//   const unsigned long result = plat::mapi::MAPISendMail(message, plat::mapi::MAPI_DIALOG);
//
// Failure modes (the result): MAPI_E_NOT_SUPPORTED without MAPI_DIALOG
// (only the user sends here); MAPI_E_ATTACHMENT_NOT_FOUND for a file that
// is not there; MAPI_E_FAILURE when there is no mail program or it cannot be
// started; MAPI_E_INVALID_RECIPS for an address holding a line break or a
// NUL. The mail program is started with an argument vector (no shell reads
// the words) and waited for, as Simple MAPI's send with its dialog is modal
// (bounded at 30 minutes); its exit status 2 (a file missing) gives
// MAPI_E_ATTACHMENT_NOT_FOUND, any other failure MAPI_E_FAILURE.
#include <string>
#include <vector>

namespace plat::mapi {

inline constexpr unsigned long SUCCESS_SUCCESS = 0;
inline constexpr unsigned long MAPI_USER_ABORT = 1;
inline constexpr unsigned long MAPI_E_FAILURE = 2;
inline constexpr unsigned long MAPI_E_INVALID_RECIPS = 25;
inline constexpr unsigned long MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr unsigned long MAPI_E_NOT_SUPPORTED = 26;

inline constexpr unsigned long MAPI_LOGON_UI = 0x1;
inline constexpr unsigned long MAPI_DIALOG = 0x8;

inline constexpr unsigned long MAPI_ORIG = 0;
inline constexpr unsigned long MAPI_TO = 1;
inline constexpr unsigned long MAPI_CC = 2;
inline constexpr unsigned long MAPI_BCC = 3;

struct MapiRecipDesc {
  unsigned long recipClass = MAPI_TO;
  std::string name;
  std::string address;  // "SMTP:" and the mail address, or the address alone
};

struct MapiFileDesc {
  std::string pathName;  // the file
  std::string fileName;  // the name the mail gives it (empty: the file's)
  long position = -1;
};

struct MapiMessage {
  std::string subject;
  std::string noteText;
  std::vector<MapiRecipDesc> recips;
  std::vector<MapiFileDesc> files;
};

// The mail program, or empty when the desktop has none.
[[nodiscard]] std::string MailProgramPath();
// Whether a send can show a message to the user (a mail program exists).
[[nodiscard]] bool IsSimpleMapiAvailable();
[[nodiscard]] unsigned long MAPISendMail(const MapiMessage& message, unsigned long flags);
// A short English text for a result number.
[[nodiscard]] std::string MapiResultText(unsigned long result);

}  // namespace plat::mapi
