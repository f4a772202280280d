// The tab view's printing: the style dialog, the print set-up and the job
// over the shown list's rows.
#include <QWidget>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/DocumentSync.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/PrintStyleDlg.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/AddressListSort.h"
#include "phonemanager/ui/messages/MessageList.h"

namespace dravinsel {

// CollectPrintItems and OnFilePrint use GetCurrentList() without a null check of their own once
// this returns true, so the null test here has to stay.
bool CTabView::CanPrint() const {
  return (shownKind_ == tabkind::kAddressBook || shownKind_ == tabkind::kReceived || shownKind_ == tabkind::kSent) &&
         GetCurrentList() != nullptr;
}

// The entries and message records are pointers to objects the list and its contacts hold, so the
// result must be used up before those change. No value means that the shown list cannot be
// printed. A printable list with no row selected, and printAll false, still gives a value with no
// items.
std::optional<PrintItems> CTabView::CollectPrintItems(bool printAll) const {
  if (!CanPrint()) return std::nullopt;
  const plat::ui::ReportList* list = GetCurrentList();
  PrintItems items;
  items.kind = shownKind_;
  // The sync manager's profile name comes first and the document's title is the fallback; without
  // a document the name keeps its initial value.
  if (const CGSMSyncDoc* document = host_.Document(); document != nullptr && document->GetSyncManager() != nullptr) {
    items.profileName = document->GetSyncManager()->GetProfileName();
  } else if (document != nullptr) {
    items.profileName = document->GetTitle();
  }
  std::vector<int> rows;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    if (printAll || (list->GetItemState(row, plat::ui::LVIS_SELECTED) & plat::ui::LVIS_SELECTED) != 0) rows.push_back(row);
  }
  if (shownKind_ == tabkind::kAddressBook) {
    const auto* addresses = dynamic_cast<const CAddressList*>(list);
    if (addresses == nullptr) return std::nullopt;
    // In the contacts view a row stands for its contact: every number of a
    // contact of several prints.
    const bool contactsView = addresses->GetViewMode() == viewmode::kContacts;
    for (int row : rows) {
      const CContactNumber* entry = addresses->GetEntry(row);
      if (entry == nullptr) continue;
      const CContact* owner = entry->GetOwner();
      // A selected contact with three numbers gives three entries here. An unnamed group, or an
      // entry without an owner, prints only the row's own entry.
      if (contactsView && owner != nullptr && !owner->IsUnnamedGroup() && owner->GetNumberCount() > 1) {
        for (int i = 0; i < owner->GetNumberCount(); ++i) items.entries.push_back(&owner->GetNumber(i));
      } else {
        items.entries.push_back(entry);
      }
    }
    return items;
  }
  const auto* messages = dynamic_cast<const CMessageList*>(list);
  if (messages == nullptr) return std::nullopt;
  // A list with fewer columns than the array leaves the remaining widths at their initial values.
  for (std::size_t c = 0; c < items.messageColumns.size(); ++c) {
    if (static_cast<int>(c) < list->GetColumnCount()) items.messageColumns[c] = list->GetColumnWidth(static_cast<int>(c));
  }
  for (int row : rows) {
    if (const CMessageRecord* record = messages->GetMessage(row)) {
      items.messages.push_back({record, messages->CorrespondentText(*record)});
    }
  }
  return items;
}

// The job draws on the output's own device context, so the document is ended only after Print.
// m_notepad is set between construction and Print.
bool CTabView::PrintList(plat::ui::PrinterDocument& output, bool notepad, bool printAll) const {
  const std::optional<PrintItems> items = CollectPrintItems(printAll);
  if (!items) return false;
  plat::ui::PrinterDC& dc = output.dc();
  CPrintJob job(dc, *items, dc.PageRect());
  job.m_notepad = notepad;
  job.Print();
  return output.End();
}

// Cancelling either dialog returns false before any output is opened.
bool CTabView::OnFilePrint() {
  if (!CanPrint()) return false;
  CPrintStyleDlg style(nullptr, GetCurrentList()->GetSelectedCount() > 0);
  if (style.DoModal() != plat::ui::IDOK) return false;
  plat::ui::PrintSetup setup;
  const std::string title = CPrintJob::ListTitle(shownKind_);
  if (!plat::ui::RunPrintSetup(this, title, setup)) return false;
  auto output = plat::ui::OpenPrintSetup(setup, title);
  if (!output) return false;
  // The rows are collected only now, after both dialogs have closed, so the selection is read as
  // it stands at that moment.
  return PrintList(*output, style.m_notepad, style.m_printAll);
}

}  // namespace dravinsel
