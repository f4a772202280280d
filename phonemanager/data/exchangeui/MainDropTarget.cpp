/*
 * Decides what a drop on the main window or a paste does. Both end in Import, which a drop calls
 * with its point and a paste without one. Import first tries the private drag block, then refuses
 * while the program's own drag runs, and only then hands the data to the importer for the current
 * tab. The drag handlers before the drop only answer with an effect and change nothing.
 */
#include "phonemanager/data/exchangeui/MainDropTarget.h"

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/DataObjectSource.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "platform/ui/Clipboard.h"

namespace dravinsel {

using plat::ui::DropEffect;

// Asking for the formats here registers them before this target handles its first drag; the
// numbers themselves are not needed yet.
CMainDropTarget::CMainDropTarget(IMainDropFrame& frame, CMapiLoader* mapi) : frame_(frame), mapi_(mapi) {
  (void)ExchangeFormats();
}

// Without a sync manager there are no device capabilities to ask, so the answer is false.
bool CMainDropTarget::VCardEnabled(CGSMSyncDoc& document) const {
  const IDocumentSync* sync = document.GetSyncManager();
  return sync != nullptr && sync->GetDeviceCaps().vCardEnabled;
}

DropEffect CMainDropTarget::OnDragEnter(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t,
                                        plat::ui::Point) {
  return plat::ui::DROPEFFECT_MOVE;
}

// Scrolling is refused in the states where Import would take no ordinary data: no document, the
// program's own drag running, or the received-messages tab.
DropEffect CMainDropTarget::OnDragScroll(plat::ui::Window*, std::uint32_t, plat::ui::Point) {
  if (frame_.ActiveDocument() == nullptr || COwnDrag::Instance().IsActive() ||
      frame_.CurrentTab() == exchangetab::kReceived) {
    return plat::ui::DROPEFFECT_NONE;
  }
  return plat::ui::DROPEFFECT_SCROLL | plat::ui::DROPEFFECT_COPY;
}

DropEffect CMainDropTarget::OnDragOver(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t,
                                       plat::ui::Point point) {
  CGSMSyncDoc* document = frame_.ActiveDocument();
  // The document test must come first, because VCardEnabled takes a reference made from this
  // pointer.
  if (document == nullptr || frame_.CurrentTab() != exchangetab::kAddressBook || !VCardEnabled(*document)) {
    return plat::ui::DROPEFFECT_NONE;
  }
  return frame_.ContactAt(point) != nullptr ? plat::ui::DROPEFFECT_MOVE : plat::ui::DROPEFFECT_NONE;
}

DropEffect CMainDropTarget::OnDropEx(plat::ui::Window*, const plat::ui::DataObject& data, DropEffect, DropEffect,
                                     plat::ui::Point point) {
  return Import(data, point);
}

DropEffect CMainDropTarget::Paste() { return Import(plat::ui::GetClipboardData(), std::nullopt); }

bool CMainDropTarget::CanPaste() {
  CGSMSyncDoc* document = frame_.ActiveDocument();
  // Kept in a local because CDataObjectSource holds only a reference to it.
  const plat::ui::DataObject clipboard = plat::ui::GetClipboardData();
  return dravinsel::CanPaste(document != nullptr, frame_.CurrentTab(), CDataObjectSource(clipboard).Offer());
}

DropEffect CMainDropTarget::Import(const plat::ui::DataObject& data, std::optional<plat::ui::Point> point) {
  CGSMSyncDoc* document = frame_.ActiveDocument();
  const int tab = frame_.CurrentTab();
  if (frame_.IsBusy() || document == nullptr || tab == exchangetab::kReceived) return plat::ui::DROPEFFECT_NONE;

  // The program's own drag: only its running drag's block names entries.
  if (const auto block = data.GetData(ExchangeFormats().privateDrag)) {
    const std::vector<CContactNumber*> entries = COwnDrag::Instance().Resolve(*block);
    // A paste has no point, so it cannot hand entries to a contact even if the block resolves.
    if (point && !entries.empty() && tab == exchangetab::kAddressBook && VCardEnabled(*document)) {
      if (CContact* contact = frame_.ContactAt(*point)) return frame_.DropEntriesOnContact(entries, *contact);
    }
    // Not ours, or not over a contact: read on as any other offer.
  }
  // While the program's own drag runs, the document is busy: its own
  // entries are not imported again from their files.
  if (COwnDrag::Instance().IsActive()) return plat::ui::DROPEFFECT_NONE;

  const CDataObjectSource source(data);
  CExchangeImport import(*document, frame_.Host(), frame_.Settings(), mapi_);
  bool done = false;
  switch (tab) {
    case exchangetab::kAddressBook: done = import.ImportContacts(source); break;
    case exchangetab::kSent: done = import.ImportText(source); break;
    case exchangetab::kEvents:
    case exchangetab::kTasks: done = import.ImportCalendar(source, tab); break;
    default: break;
  }
  // A copy is reported only when the importer says it took something; a tab without a case leaves
  // done false.
  return done ? plat::ui::DROPEFFECT_COPY : plat::ui::DROPEFFECT_NONE;
}

}  // namespace dravinsel
