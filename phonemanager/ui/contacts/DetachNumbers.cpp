/*
 * Moves the given numbers one by one to the document's unnamed entry, counting them and stopping
 * early if the user declines.
 */
#include "phonemanager/ui/contacts/DetachNumbers.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

DetachOutcome DetachNumbersFromUser(CGSMSyncDoc& document, const std::vector<CContactNumber*>& entries,
                                    plat::ui::Window* parent, const std::function<void()>& beforeChange) {
  DetachOutcome outcome;
  bool changing = false;
  CContact& unnamed = document.GetUnassignedNumbersEntry();
  bool asked = false;
  for (CContactNumber* entry : entries) {
    // Entries already in the unnamed group are skipped too, so they neither raise the question nor
    // trigger beforeChange.
    if (entry == nullptr || entry->IsPlaceholder() || entry->GetOwner() == nullptr || entry->GetOwner() == &unnamed)
      continue;
    // Once answered with Yes, the question is not repeated for later contact memory numbers of
    // this call.
    if (entry->GetStorage() == storage::kVCard && !asked) {
      asked = true;
      const int answer = StandardMessageBoxStr(parent, nuvedition::GetEditionTexts(), kDetachVCardNumbersQuestion,
                                               plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
      if (answer != plat::ui::IDYES) {
        outcome.stopped = true;
        // The outcome still carries the count of numbers moved before the question.
        return outcome;
      }
    }
    if (!changing) {
      changing = true;
      if (beforeChange) beforeChange();
    }
    outcome.detached += entry->SetOwner(unnamed, false);
  }
  return outcome;
}

}  // namespace dravinsel
