// The address book's commands towards the phone: dialling the selection,
// and the message composers opened for it (an SMS, an EMS or an MMS to the
// selected numbers, or their numbers as the text of an SMS).
#include <exception>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

constexpr char kNoMobileWarning[] = "No \"Mobile\" type number has been found for the contact or number %s.";
constexpr char kMarkAsModemQuestion[] =
    "You have selected [%s] which is not registered as a modem number.\nDo you want to mark it as a modem number? ";
constexpr char kChangeTypesQuestion[] =
    "At least one selected number does not correspond to a cell phone number.\nDo you want to change the type of "
    "that(those) number(s) before using it(them) as message recipients?";
constexpr char kEmsFailureTrace[] = "An error occurs during EMS process : %s";
constexpr char kEmsFailureMessage[] =
    "An error has occurred in handling EMS.\nFor more information, please contact your distributor.";

bool IsMobileType(const CContactNumber* entry) { return entry->GetNumberType() == numtype::kMobile; }

}  // namespace

void CAddressList::Dial(CContactNumber& entry) {
  if (services_.dial) services_.dial(entry);
}

void CAddressList::OnCallNumber() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) {
    Beep();
    return;
  }
  for (CContactNumber* entry : entries) {
    CContact* owner = entry->GetOwner();
    // A named contact with two or more numbers gets a dialog that picks one of them; Cancel dials
    // nothing for this row and the loop goes on with the next. A contact with a single number
    // falls through to the plain case below, where the row's own entry is dialled unless it is a
    // placeholder.
    if (IsNamedContactRow(*entry) && !owner->HasOnlyPlaceholder() && owner->GetNumberCount() >= 2) {
      CSelectNumbersDlg dlg(doc, services_.profile, Owner());
      dlg.m_single = true;
      dlg.m_onlyContact = owner;
      if (dlg.DoModal() == plat::ui::IDOK && dlg.m_chosen != nullptr) Dial(*dlg.m_chosen);
      continue;
    }
    if (!entry->IsPlaceholder()) Dial(*entry);
  }
}

void CAddressList::OnSendNumbersInMessage() {
  if (GetDocument() == nullptr) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) {
    Beep();
    return;
  }
  std::string text;
  // Appends name and number on a line each, with an empty line between entries: A with 1 and B
  // with 2 give "A\r\n1\r\n\r\nB\r\n2\r\n". A skipped placeholder adds no separator, because the
  // check comes first.
  const auto add = [&text](const CContactNumber& e) {
    if (e.IsPlaceholder()) return;
    if (!text.empty()) text += "\r\n";
    text += e.GetName() + "\r\n" + e.GetDisplayNumber() + "\r\n";
  };
  for (CContactNumber* entry : entries) {
    if (IsNamedContactRow(*entry)) {
      const CContact& contact = *entry->GetOwner();
      for (int i = 0; i < contact.GetNumberCount(); ++i) add(contact.GetNumber(i));
    } else {
      add(*entry);
    }
  }
  (void)RunComposer(0, text, {});
}

// Type 1 opens the EMS composer and type 2 starts the multimedia program; another value ends in
// the SMS composer. The selection is first flattened into single numbers, then the user is asked
// about those that are not mobile, and only then is the recipient list built. Cancel at a question
// leaves before anything is opened.
void CAddressList::DisplayEMSDialog(int type) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  // 1. The candidates and how many of them are mobile numbers.
  std::vector<CContactNumber*> candidates;
  std::size_t mobiles = 0;
  for (CContactNumber* entry : SelectedEntries()) {
    if (IsNamedContactRow(*entry)) {
      const CContact& contact = *entry->GetOwner();
      bool anyMobile = false;
      for (int i = 0; i < contact.GetNumberCount(); ++i) {
        CContactNumber& n = const_cast<CContact&>(contact).GetNumber(i);
        if (n.IsPlaceholder()) continue;
        candidates.push_back(&n);
        if (IsMobileType(&n)) anyMobile = true, ++mobiles;
      }
      // The warning does not drop the contact: its numbers are already candidates and stay so. A
      // contact with nothing but placeholders is warned about too, and if no other row gives a
      // number the command then ends with a beep.
      if (!anyMobile) Tell(plat::Format(kNoMobileWarning, contact.GetFullName()), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      continue;
    }
    if (entry->IsPlaceholder()) continue;
    candidates.push_back(entry);
    if (IsMobileType(entry)) {
      ++mobiles;
    } else if (ContactsView()) {
      Tell(plat::Format(kNoMobileWarning, entry->GetName()), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  // 2.
  if (candidates.empty()) {
    Beep();
    return;
  }
  // 3. Outside contacts view the numbers that are no mobile numbers.
  if (!ContactsView() && mobiles != candidates.size()) {
    if (candidates.size() == 1) {
      // A lone number that is not mobile is first exchanged for a mobile number of the same named
      // contact, without a question and without changing a type. The user is asked only when there
      // is no such number; on No the number is used as it is.
      CContact* owner = candidates[0]->GetOwner();
      CContactNumber* mobile =
          owner != nullptr && !owner->IsUnnamedGroup() ? owner->FindMobileEntry() : nullptr;
      if (mobile != nullptr) {
        candidates[0] = mobile;
      } else {
        const std::string& shown = candidates[0]->GetName().empty() ? candidates[0]->GetNumber() : candidates[0]->GetName();
        const int answer = Ask(plat::Format(kMarkAsModemQuestion, shown), plat::ui::MB_YESNOCANCEL | plat::ui::MB_ICONQUESTION);
        if (answer == plat::ui::IDCANCEL) return;
        if (answer == plat::ui::IDYES) OnSetNumberType(numtype::kMobile);
      }
    } else {
      const int answer = Ask(kChangeTypesQuestion, plat::ui::MB_YESNOCANCEL | plat::ui::MB_ICONQUESTION);
      if (answer == plat::ui::IDCANCEL) return;
      if (answer == plat::ui::IDYES) OnSetNumberType(numtype::kMobile);
    }
  }
  // 4. The recipients.
  std::vector<CContactNumber*> recipients;
  if (ContactsView() || candidates.size() == 1) {
    recipients = candidates;
  } else {
    for (CContactNumber* c : candidates) {
      // The type is read again here, so a number that became mobile after the question passes.
      // After No, a mobile and a landline leave just the mobile, and two landlines leave an empty
      // list.
      if (!IsMobileType(c)) continue;
      // Equality is decided by CompareNumber, so a number held by two entries is addressed once,
      // through the entry that was selected first. Contacts view and a single candidate take the
      // branch above and are neither filtered nor checked for duplicates.
      const bool listed = std::any_of(recipients.begin(), recipients.end(),
                                      [c](const CContactNumber* r) { return r->CompareNumber(c->GetNumber()) == 0; });
      if (!listed) recipients.push_back(c);
    }
  }
  // 5. Several numbers none of which is a mobile number, kept as they
  // are: the composer opens for recipients the user still gives.
  if (type == 2) {
    std::vector<std::string> numbers;
    for (const CContactNumber* r : recipients) numbers.push_back(r->GetNumber());
    if (services_.startMms) (void)services_.startMms(numbers);
    return;
  }
  // The composer path works on copies of the entries, owned by this list and handed over to
  // RunComposer, so the document's own entries are not passed on.
  std::vector<std::unique_ptr<CContactNumber>> copies;
  for (const CContactNumber* r : recipients) copies.push_back(std::make_unique<CContactNumber>(*r));
  (void)RunComposer(type, {}, std::move(copies));
}

bool CAddressList::RunComposer(int type, const std::string& text,
                               std::vector<std::unique_ptr<CContactNumber>> recipients) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return false;
  ComposerRequest request;
  // Every type but 1 counts as SMS here; type 2 does not arrive from DisplayEMSDialog, which
  // returns before this call.
  request.kind = type == 1 ? composerkind::kEms : composerkind::kSms;
  request.caption = kNewMessageCaption;
  request.text = text;
  for (const auto& r : recipients) request.recipients.push_back(*r);
  std::optional<ComposerResult> composed;
  try {
    composed = services_.compose ? services_.compose(request)
                                 : RunMessageComposer(*doc, request, services_.composerServices, Owner());
  } catch (const std::exception& failure) {
    // Only an EMS failure is turned into a trace line and a message box. For an SMS the same
    // exception goes on to the caller, so callers passing type 0 must expect it.
    if (type != 1) throw;
    if (services_.trace) {
      services_.trace(plat::Format(kEmsFailureTrace, std::string("CAddressList::DisplayEMSDialog: ") + failure.what()));
    }
    Tell(kEmsFailureMessage, plat::ui::MB_OK | plat::ui::MB_ICONERROR);
    return false;
  }
  if (!composed) return false;
  // The message has to be in the document before the synchronisation starts, and a refused message
  // starts none. True therefore means that the message was added, even when no synchronisation
  // service is set.
  if (!doc->AddSentMessage(composed->message, composed->recipients)) return false;
  if (services_.synchronizeMessages) services_.synchronizeMessages();
  return true;
}

}  // namespace dravinsel
