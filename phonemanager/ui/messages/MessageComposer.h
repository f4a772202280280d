#pragma once
// The one door of the message composers for the lists and the frame: the
// new-message, reply, forward, resend and send-to-number commands all come
// through RunMessageComposer, which opens the SMS composer (or the EMS
// composer) with the caption, recipients and text of the request, and gives
// back the message and its recipients' numbers when the user ends it with
// OK. The caller then queues and sends it:
//
//   ComposerRequest request;
//   request.caption = "Reply";
//   if (auto r = ComposerRecipientFor(document, sender)) request.recipients.push_back(*r);
//   request.text = received.text();
//   if (auto composed = RunMessageComposer(document, request, services, this)) {
//     if (document.AddSentMessage(composed->message, composed->recipients)) host.SynchronizeMessages();
//   }
//
// Services: what only the frame knows (free SMS slots, the phone's EMS
// ability, settings, phone profile) comes from the caller; the dialogs the
// composers open themselves - the insertion fields (219) and the
// correspondents' chooser (194) - are added by RunMessageComposer when the
// caller gives none (CompleteComposerServices).
//
// Failure modes: a cancelled composer gives nothing; a composer that fails
// throws (std::exception): the lists log and report EMS failures themselves.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/messages/MessageSendProp.h"

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CGSMSyncDoc;

namespace composerkind {
inline constexpr int kSms = 0;
inline constexpr int kEms = 1;
}  // namespace composerkind

// The composers' caption for a new message (string 235).
inline constexpr char kNewMessageCaption[] = "New message";

struct ComposerRequest {
  int kind = composerkind::kSms;
  std::string caption = kNewMessageCaption;
  // Copies of number entries (ComposerRecipientFor makes them from numbers);
  // a number given twice is listed once.
  std::vector<CContactNumber> recipients;
  // The preset text, as message records hold it (ANSI page, CR LF line ends).
  std::string text;
};

struct ComposerResult {
  CMessageRecord message;
  std::vector<std::string> recipients;  // numbers; empty: saved as a draft
};

// The recipient for a number: a copy of the document's first entry with
// that number, else a new entry with no name (storage 0, position -1);
// nothing for an empty number.
[[nodiscard]] std::optional<CContactNumber> ComposerRecipientFor(const CGSMSyncDoc& document, std::string_view number);

// Gives `services` the composers' own dialogs where it has none: the
// insertion fields dialog (219, previews from the document's values, the
// services' display flags) and the correspondents' chooser (194, on the
// document and the services' phone profile), both over `parent`.
void CompleteComposerServices(SmsComposerServices& services, const CGSMSyncDoc& document,
                              plat::ui::Window* parent = nullptr);

// Runs the composer of the request's kind (the EMS composer with the
// services' media), modally over `parent`; the message and numbers after
// OK, nothing after Cancel.
[[nodiscard]] std::optional<ComposerResult> RunMessageComposer(CGSMSyncDoc& document, const ComposerRequest& request,
                                                               SmsComposerServices services,
                                                               plat::ui::Window* parent = nullptr);

}  // namespace dravinsel
