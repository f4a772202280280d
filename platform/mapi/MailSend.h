#pragma once
// Handing a message to the user's mail program, as Simple MAPI's send with
// its dialog does: one recipient, a subject, an optional body and
// attachments; the mail program shows the message and the user sends it.
//
//   plat::mapi::MailSendRequest request{.recipient = "support@example.org", .subject = "NUVDIAG.ZIP",
//                                       .attachments = {archive}};
//   std::uint32_t r = plat::mapi::CurrentMailSender().Send(request);   // 0 handed over
//
// DesktopMailSender runs "xdg-email" (found on PATH, started with an
// argument vector: no shell) with --subject, --body, one --attach per file
// and the recipient; without it (no mail program set up) it writes the
// message as a MIME file (multipart/mixed, the attachments in base64) into
// the given outbox folder, created 0600 without following a link, and
// answers kSuccess: the user finds the message there.
//
// Results (Simple MAPI's numbers): 0 success, 1 the user cancelled, 2 a
// failure, 11 an attachment is missing, 15 a bad recipient, 26 a text that
// can't go into a mail header (line breaks, control characters).
//
// Threads: CurrentMailSender's choice is made at start or by a test.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat::mapi {

namespace mapierr {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kUserAbort = 1;
inline constexpr std::uint32_t kFailure = 2;
inline constexpr std::uint32_t kAttachmentNotFound = 11;
inline constexpr std::uint32_t kBadRecipient = 15;
inline constexpr std::uint32_t kBadText = 26;
}  // namespace mapierr

struct MailSendRequest {
  std::string recipient{};  // an address (the display name is the address)
  std::string subject{};
  std::string body{};
  std::vector<std::filesystem::path> attachments{};
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  // Whether a mail program can take a message.
  [[nodiscard]] virtual bool Available() = 0;
  [[nodiscard]] virtual std::uint32_t Send(const MailSendRequest& request) = 0;
};

// The request checked: recipient and subject fit a header, attachments exist.
[[nodiscard]] std::uint32_t CheckMailRequest(const MailSendRequest& request);

// The message as a MIME text (CR LF lines), with `boundary` between parts.
[[nodiscard]] std::string FormatMimeMessage(const MailSendRequest& request, const std::string& boundary);

class DesktopMailSender : public MailSender {
 public:
  explicit DesktopMailSender(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}
  // Always: without a mail program the message becomes a MIME file.
  [[nodiscard]] bool Available() override { return true; }
  // "xdg-email" on PATH.
  [[nodiscard]] static bool HasMailProgram();
  [[nodiscard]] std::uint32_t Send(const MailSendRequest& request) override;
  // The MIME file the last Send wrote (empty when it handed the message over).
  [[nodiscard]] const std::filesystem::path& lastMimeFile() const { return lastMime_; }

 private:
  std::filesystem::path outbox_;
  std::filesystem::path lastMime_;
};

// The sender in use: the one set last, or the desktop's (outbox: the
// private temporary folder's "outbox").
[[nodiscard]] MailSender& CurrentMailSender();
void SetMailSender(MailSender* sender);

}  // namespace plat::mapi
