/*
 * Turns a message into the argument vector of the desktop's mail program and runs it to its end.
 * MAPISendMail checks the flags, files and recipients before it looks for the program, so a
 * refused request starts nothing. The words go in a fixed order: options first, plain recipients
 * last. The program's exit code is then mapped to a MAPI result, which MapiResultText can turn
 * into text. No state is kept between calls, and PATH is searched anew on each one.
 */
#include "platform/mapi/SimpleMail.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/files/ProgramRun.h"

namespace plat::mapi {
namespace {

constexpr char kMailProgram[] = "xdg-email";
// How long the user may keep the mail program's message open.
constexpr std::uint32_t kMailProgramBoundMs = 30 * 60 * 1000;

std::string MailAddressOf(const MapiRecipDesc& recipient) {
  std::string_view address = recipient.address.empty() ? recipient.name : recipient.address;
  constexpr std::string_view kSmtp = "SMTP:";
  if (address.size() >= kSmtp.size()) {
    bool smtp = true;
    for (std::size_t i = 0; i < kSmtp.size() && smtp; ++i) {
      smtp = std::toupper(static_cast<unsigned char>(address[i])) == kSmtp[i];
    }
    if (smtp) address.remove_prefix(kSmtp.size());
  }
  return std::string(address);
}

// The length 3 is given because the set holds a NUL, which would otherwise end the literal after
// "\r\n".
bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

std::string MailProgramPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty PATH entry, as in "/bin::/usr/bin", is skipped here rather than taken as the
    // current directory.
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / kMailProgram;
    // A folder can also pass the X_OK check, so folders are ruled out separately.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
  }
  return {};
}

bool IsSimpleMapiAvailable() { return !MailProgramPath().empty(); }

unsigned long MAPISendMail(const MapiMessage& message, unsigned long flags) {
  if ((flags & MAPI_DIALOG) == 0) return MAPI_E_NOT_SUPPORTED;
  std::vector<std::string> arguments{"--utf8"};
  if (!message.subject.empty()) arguments.insert(arguments.end(), {"--subject", message.subject});
  if (!message.noteText.empty()) arguments.insert(arguments.end(), {"--body", message.noteText});
  for (const MapiFileDesc& file : message.files) {
    std::error_code ec;
    // The error_code overload makes a failed lookup count as "not there" instead of throwing.
    if (file.pathName.empty() || !std::filesystem::is_regular_file(file.pathName, ec)) return MAPI_E_ATTACHMENT_NOT_FOUND;
    arguments.insert(arguments.end(), {"--attach", std::filesystem::absolute(file.pathName, ec).string()});
  }
  std::vector<std::string> to;
  for (const MapiRecipDesc& recipient : message.recips) {
    const std::string address = MailAddressOf(recipient);
    // A leading '-' would let the mail program read the address as an option, as these words
    // follow the options directly.
    if (address.empty() || HasLineBreakOrNul(address) || address.front() == '-') return MAPI_E_INVALID_RECIPS;
    switch (recipient.recipClass) {
      case MAPI_CC: arguments.insert(arguments.end(), {"--cc", address}); break;
      case MAPI_BCC: arguments.insert(arguments.end(), {"--bcc", address}); break;
      // The originator is checked like the others but adds no word.
      case MAPI_ORIG: break;
      default: to.push_back(address); break;
    }
  }
  arguments.insert(arguments.end(), to.begin(), to.end());
  const std::string program = MailProgramPath();
  if (program.empty()) return MAPI_E_FAILURE;
  // The mail program shows the message until the user sends or drops it,
  // as the modal send of Simple MAPI does.
  const ProgramRunResult run = RunProgramToEnd(program, arguments, {}, kMailProgramBoundMs);
  // A message still open after the bound (30 * 60 * 1000 ms, half an hour) counts as a failure.
  if (!run.started || run.timedOut) return MAPI_E_FAILURE;
  switch (run.exitCode) {
    case 0: return SUCCESS_SUCCESS;
    case 2: return MAPI_E_ATTACHMENT_NOT_FOUND;
    default: return MAPI_E_FAILURE;
  }
}

std::string MapiResultText(unsigned long result) {
  switch (result) {
    case SUCCESS_SUCCESS: return "The message was handed to the mail program.";
    case MAPI_USER_ABORT: return "The message was not sent.";
    case MAPI_E_ATTACHMENT_NOT_FOUND: return "A file to attach to the message was not found.";
    case MAPI_E_INVALID_RECIPS: return "A recipient of the message is not a valid address.";
    case MAPI_E_NOT_SUPPORTED: return "The mail program cannot do this.";
    default: return "The mail program could not be started (error " + std::to_string(result) + ").";
  }
}

}  // namespace plat::mapi
