/*
 * Runs the sheet in which a message is written and returns the message with its recipients.
 * RunMessageComposer has CompleteComposerServices fill in missing choosers, builds the sheet for
 * the request's kind, adds recipients and text, and reads the outcome once Run has ended.
 * ComposerRecipientFor turns a bare number into a recipient entry.
 */
#include "phonemanager/ui/messages/MessageComposer.h"

#include <memory>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "phonemanager/ui/messages/EMSSendProp.h"
#include "phonemanager/ui/messages/InsertionFieldsDlg.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

// A known number gives a copy of the document's entry; an unknown one gives an entry without a
// name.
std::optional<CContactNumber> ComposerRecipientFor(const CGSMSyncDoc& document, std::string_view number) {
  if (number.empty()) return std::nullopt;
  if (const CContactNumber* known = document.FindNumber(number)) return CContactNumber(*known);
  return CContactNumber("", number, storage::kComputer, -1, numtype::kMobile);
}

void CompleteComposerServices(SmsComposerServices& services, const CGSMSyncDoc& document, plat::ui::Window* parent) {
  if (!services.chooseInsertionField) {
    // Copied out because RunMessageComposer moves services into the sheet, so the lambda must not
    // refer to it. The document is captured by reference and must outlive the lambda.
    InsertionFieldFlags* flags = services.fieldFlags;
    services.chooseInsertionField = [&document, flags, parent](const std::string& number, std::string& text, int& kind) {
      std::string chosen;
      int chosenKind = kFieldKindText;
      CInsertionFieldsDlg dlg(&chosen, &chosenKind, parent);
      dlg.SetRecipientNumber(number);
      dlg.SetDocument(&document);
      dlg.SetDisplayFlags(flags);
      // The dialog also answers IDOK with no row selected, hence the test for an empty text. On
      // false, text and kind stay untouched.
      if (dlg.DoModal() != plat::ui::IDOK || chosen.empty()) return false;
      text = std::move(chosen);
      kind = chosenKind;
      return true;
    };
  }
  if (!services.chooseCorrespondents) {
    CPhoneProfile* profile = services.profile;
    services.chooseCorrespondents = [profile, parent](CGSMSyncDoc& doc) {
      CSelectNumbersDlg dlg(&doc, profile, parent);
      return dlg.DoModal() == plat::ui::IDOK;
    };
  }
}

std::optional<ComposerResult> RunMessageComposer(CGSMSyncDoc& document, const ComposerRequest& request,
                                                 SmsComposerServices services, plat::ui::Window* parent) {
  CompleteComposerServices(services, document, parent);
  std::unique_ptr<CMessageSendProp> sheet;
  if (request.kind == composerkind::kEms) {
    sheet = std::make_unique<CEMSSendProp>(request.caption, std::move(services), parent);
  } else {
    sheet = std::make_unique<CMessageSendProp>(request.caption, std::move(services), parent);
  }
  for (const CContactNumber& recipient : request.recipients) {
    // Recipients 123, an empty number and 123 again leave one entry on the sheet.
    if (recipient.GetNumber().empty() || sheet->FindRecipient(recipient.GetNumber()) != nullptr) continue;
    (void)sheet->AddRecipient(std::make_unique<CContactNumber>(recipient));
  }
  sheet->mainPage().m_text = request.text;
  // An answer other than 1 gives no result.
  if (sheet->Run(&document) != 1) return std::nullopt;
  return ComposerResult{sheet->message(), sheet->RecipientNumbers()};
}

}  // namespace dravinsel
