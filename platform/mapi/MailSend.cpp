/*
 * Checks an outgoing mail and passes it to the desktop's mail program, or writes it as a MIME file
 * into an outbox folder when xdg-email is not on the path. CheckMailRequest runs before either
 * route, and both the command line and the MIME headers depend on what it refuses. Callers reach a
 * sender through CurrentMailSender, which another implementation can take over with SetMailSender.
 */
#include "platform/mapi/MailSend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files/DesktopApplications.h"
#include "platform/files/Locations.h"
#include "platform/files/ProgramRun.h"

namespace plat::mapi {
namespace {

// Not owned; null means the built-in desktop sender.
MailSender* g_mailSender = nullptr;

// Refuses control characters, above all CR and LF, which would start a new header line. Bytes from
// 0x80 up pass, so UTF-8 text is accepted.
bool MailHeaderSafe(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Three bytes become four digits, with "=" for each missing byte: the single byte "A" (0x41) gives
// "QQ==".
std::string MailBase64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t a = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const std::uint32_t c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const std::uint32_t v = (a << 16) | (b << 8) | c;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kDigits[v & 63] : '=');
    // Breaks after 76 digits, which is 57 input bytes. Resetting the column keeps the final check
    // from adding a second line break.
    if ((column += 4) == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column != 0) out += "\r\n";
  return out;
}

}  // namespace

// The empty test must come first, as front() needs a character. Separators are refused so that the
// field stays one address, and a leading "-" because xdg-email would read it as an option.
std::uint32_t CheckMailRequest(const MailSendRequest& request) {
  if (request.recipient.empty() || !MailHeaderSafe(request.recipient) ||
      request.recipient.find_first_of(" ,;<>\"") != std::string::npos || request.recipient.front() == '-')
    return mapierr::kBadRecipient;
  if (!MailHeaderSafe(request.subject)) return mapierr::kBadText;
  for (const std::filesystem::path& file : request.attachments) {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is refused even when it points to a
    // regular file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return mapierr::kAttachmentNotFound;
    // The name is later written between double quotes in the MIME headers, where a quote would end
    // it early.
    if (!MailHeaderSafe(file.filename().string()) || file.filename().string().find('"') != std::string::npos)
      return mapierr::kBadText;
  }
  return mapierr::kSuccess;
}

// Writes the header fields as given, so the request must have passed CheckMailRequest. The
// boundary must not occur as a delimiter line in the body.
std::string FormatMimeMessage(const MailSendRequest& request, const std::string& boundary) {
  std::string m;
  m += "To: " + request.recipient + "\r\n";
  m += "Subject: " + request.subject + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  m += request.body + "\r\n";
  for (const std::filesystem::path& file : request.attachments) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = file.filename().string();
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    m += MailBase64(bytes);
  }
  // The two extra dashes mark the end of the last part.
  m += "--" + boundary + "--\r\n";
  return m;
}

bool DesktopMailSender::HasMailProgram() { return FindProgramOnPath("xdg-email").has_value(); }

std::uint32_t DesktopMailSender::Send(const MailSendRequest& request) {
  // Cleared first, so that after a refusal, a failure or a hand-over to xdg-email it does not name
  // an earlier message's file.
  lastMime_.clear();
  if (const std::uint32_t r = CheckMailRequest(request); r != mapierr::kSuccess) return r;
  if (const std::optional<std::filesystem::path> mailer = FindProgramOnPath("xdg-email")) {
    std::vector<std::string> arguments = {"--utf8", "--subject", request.subject};
    if (!request.body.empty()) arguments.insert(arguments.end(), {"--body", request.body});
    for (const std::filesystem::path& file : request.attachments) arguments.insert(arguments.end(), {"--attach", file.string()});
    arguments.push_back(request.recipient);
    const ProgramRunResult run = RunProgramToEnd(mailer->string(), arguments, {}, 60000);
    // A mailer that was found but fails ends the call; the outbox is not tried then.
    if (!run.started || run.timedOut) return mapierr::kFailure;
    // xdg-email: 0 handed over; 3 a needed tool is missing, 4 the action failed.
    return run.exitCode == 0 ? mapierr::kSuccess : mapierr::kFailure;
  }
  std::error_code ec;
  // The error is not looked at here: without the folder, the open below fails and reports it.
  std::filesystem::create_directories(outbox_, ec);
  ::chmod(outbox_.c_str(), 0700);
  const std::string boundary = "=_nuv_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand());
  const std::string text = FormatMimeMessage(request, boundary);
  // Tries message.eml, then message-1.eml up to message-99.eml, and fails when all are taken.
  for (int n = 0; n < 100; ++n) {
    const std::filesystem::path path = outbox_ / (n == 0 ? "message.eml" : "message-" + std::to_string(n) + ".eml");
    // O_EXCL turns an existing name into EEXIST, so an earlier message is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return mapierr::kFailure;
    }
    // A short write counts as a failure, and the partial file is removed.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
      (void)::unlink(path.c_str());
      return mapierr::kFailure;
    }
    lastMime_ = path;
    return mapierr::kSuccess;
  }
  return mapierr::kFailure;
}

// The desktop sender is built on the first call that needs it and then kept for the life of the
// program.
MailSender& CurrentMailSender() {
  if (g_mailSender != nullptr) return *g_mailSender;
  static DesktopMailSender desktop(LocationPath(Location::Temp) / "outbox");
  return desktop;
}

// The caller must keep the sender alive while it is set; null brings the desktop sender back.
void SetMailSender(MailSender* sender) { g_mailSender = sender; }

}  // namespace plat::mapi
