/*
 * Connects the drop target and the import code with the main frame: it answers what is shown,
 * where a drop lands and whether a phone operation runs, and supplies the windows an import needs.
 * A dropped file goes through ImportFile to a CExchangeImport, which gets this object to call back
 * for dialogs, progress and list updates. Document, tab view and lists are fetched on every call
 * and tested, since each may be missing. Kept between calls are the import dialogs, tied to one
 * document, and the progress window of the current run.
 */
#include "phonemanager/shell/frame/FrameExchange.h"

#include <QAbstractScrollArea>
#include <QMainWindow>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/calendarui/CalendarImportDialog.h"
#include "phonemanager/data/calendarui/CalendarList.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/contacts/ImportReviews.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageSendList.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

CFrameExchange::CFrameExchange(CMainFrame& frame, FrameApp& app) : frame_(frame), app_(app), target_(*this, &mapi_) {}

CFrameExchange::~CFrameExchange() {
  // The progress window has the frame as its parent and is closed first. The drop target was given
  // this object, so it is withdrawn before the members are destroyed.
  progress_.reset();
  target_.Revoke();
}

bool CFrameExchange::Register() { return target_.Register(frame_); }

void CFrameExchange::Revoke() { target_.Revoke(); }

// --- the frame around the drop target ------------------------------------------------

CGSMSyncDoc* CFrameExchange::ActiveDocument() { return app_.GetDocument(); }

int CFrameExchange::CurrentTab() const {
  CGSMSyncDoc* document = app_.GetDocument();
  // No document gives -1, which is none of the tab values.
  if (document == nullptr) return -1;
  const int tab = document->GetCurrentTab();
  // The messages-only edition keeps the address book and the calendar as
  // they are: there nothing is taken in, as on the received messages.
  if (app_.GetCommandLine().IsMessagesOnly() && tab != tabkind::kSent) return exchangetab::kReceived;
  return tab;
}

// A phone operation runs (the synchronisation manager's flag): nothing is
// taken in meanwhile.
bool CFrameExchange::IsBusy() const {
  const CSyncManager* manager = app_.GetSyncManager();
  return manager != nullptr && manager->IsBusy();
}

// The point is in the coordinates of the main window. It is mapped to the list's rows, then to a
// row, to the number shown there and to the contact that owns the number. Null means that the drop
// hits no contact, which includes each case where the address book is not the tab shown.
CContact* CFrameExchange::ContactAt(plat::ui::Point point) {
  CTabView* view = frame_.GetTabView();
  CAddressList* list = view != nullptr && view->GetShownKind() == tabkind::kAddressBook ? view->GetAddressList() : nullptr;
  QMainWindow* window = frame_.mainWindow();
  if (list == nullptr || window == nullptr || list->widget() == nullptr) return nullptr;
  // The list's client area is its scrolling part.
  QWidget* rows = list->widget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(rows)) rows = area->viewport();
  // If the rows begin at (200, 80) in the window, the point (250, 100) becomes (50, 20).
  const QPoint at = rows->mapFrom(window, QPoint(point.x, point.y));
  // Mapping also works for points outside the list and then gives coordinates beyond its edges, so
  // those are turned away before the hit test.
  if (!rows->rect().contains(at)) return nullptr;
  plat::ui::ListHitTestInfo hit;
  hit.pt = {at.x(), at.y()};
  const int row = list->SubItemHitTest(hit);
  CContactNumber* entry = row >= 0 ? list->GetEntry(row) : nullptr;
  // A row below the last entry or an unassigned number has no contact to drop on.
  if (entry == nullptr || entry->IsUnassigned()) return nullptr;
  return entry->GetOwner();
}

plat::ui::DropEffect CFrameExchange::DropEntriesOnContact(const std::vector<CContactNumber*>& entries,
                                                          CContact& contact) {
  CTabView* view = frame_.GetTabView();
  CAddressList* list = view != nullptr ? view->GetAddressList() : nullptr;
  return list != nullptr ? list->DropEntriesOnContact(entries, contact) : plat::ui::DROPEFFECT_NONE;
}

bool CFrameExchange::ImportFile(const std::filesystem::path& file, int tab) {
  CGSMSyncDoc* document = app_.GetDocument();
  if (document == nullptr) return false;
  // A new import is made for each file and reads the settings at that moment, so a change in the
  // options counts from the next file on.
  CExchangeImport import(*document, *this, Settings(), &mapi_);
  return import.ImportDroppedFile(file, tab);
}

ImportSettings CFrameExchange::Settings() const {
  // The stored settings are integers, and any value but 0 switches the option on.
  const CAppSettings& settings = app_.GetSettings();
  ImportSettings import;
  import.confirmEach = settings.confImport != 0;
  import.faxEnabled = settings.storeFaxNum != 0;
  return import;
}

// --- the windows of an import ----------------------------------------------------------

bool CFrameExchange::MakeDialogs() {
  CGSMSyncDoc* document = app_.GetDocument();
  if (document == nullptr) return false;
  // The three dialogs are built together on first use and kept for later imports into the same
  // document. Another document replaces all of them, because each holds on to the document it was
  // built with. Pointers handed out earlier by ContactEditor, NewNumbers and CalendarDialog are
  // invalid from then on.
  if (document != dialogsDocument_ || !review_) {
    review_ = std::make_unique<CImportNewNumbers>(*document, &frame_);
    editor_ = std::make_unique<CImportContactEditor>(*document, &frame_);
    calendar_ = std::make_unique<CCalendarImportDialog>(*document, frame_.CalendarEnvironment(), &frame_);
    dialogsDocument_ = document;
  }
  return true;
}

IImportContactEditor* CFrameExchange::ContactEditor() { return MakeDialogs() ? editor_.get() : nullptr; }

IImportNewNumbers* CFrameExchange::NewNumbers() { return MakeDialogs() ? review_.get() : nullptr; }

IImportCalendarDialog* CFrameExchange::CalendarDialog() { return MakeDialogs() ? calendar_.get() : nullptr; }

void CFrameExchange::BringMainWindowToFront() { frame_.ActivateFrame(); }

void CFrameExchange::PumpMessages() { plat::ui::PumpWaitingMessages(); }

// Only the mail client's items count steps; a run without them shows no
// progress window.
void CFrameExchange::BeginProgress(int titleId, int steps) {
  // A window left over from an earlier run is closed first, even when the new run shows none.
  progress_.reset();
  if (steps <= 0) return;
  progress_ = std::make_unique<CSyncProgressDlg>(&frame_, false);
  progress_->m_strTitle = frame_.EditionTexts().LoadString(static_cast<std::uint32_t>(titleId));
  progress_->m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
  // A window that cannot be created does not stop the import. It is dropped, and the run goes on
  // as one without progress.
  if (!progress_->Create(true)) {
    progress_.reset();
    return;
  }
  progress_->EnableCancel(true);
  progress_->SetRange(0, steps);
}

// Without a window the answer is true, so the import goes on; otherwise the window's own answer
// decides.
bool CFrameExchange::StepProgress() { return !progress_ || progress_->Step(); }

void CFrameExchange::EndProgress() {
  // May be called without a window, as after a run with no steps.
  if (!progress_) return;
  (void)progress_->Close();
  progress_.reset();
}

void CFrameExchange::ShowNoNumberMessage() {
  (void)frame_.MessageBoxRes(exchangetext::kNoNumber, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

void CFrameExchange::OpenNewMessage(std::string_view text) {
  CTabView* view = frame_.GetTabView();
  // The cast gives null when the sent tab has no list or one of another type, and the text is then
  // not used.
  auto* sent = view != nullptr ? dynamic_cast<CMessageSendList*>(view->GetList(tabkind::kSent)) : nullptr;
  if (sent != nullptr) (void)sent->NewMessage(text, false);
}

// The saved selection marks of the numbers: an import selects what it
// brought in, and the list shows that selection afterwards.
void CFrameExchange::ClearSavedSelection() {
  CGSMSyncDoc* document = app_.GetDocument();
  if (document == nullptr) return;
  // Goes through every number of the document, not just the rows in view, so that no old mark
  // mixes with those the import sets.
  for (const auto& contact : document->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      contact->GetNumber(i).SetSelected(false);
      contact->GetNumber(i).SetFocusMark(false);
    }
  }
}

void CFrameExchange::RestoreSavedSelection() {
  CTabView* view = frame_.GetTabView();
  // The list reads the marks back from the numbers, so this belongs after the import has set them.
  if (CAddressList* list = view != nullptr ? view->GetAddressList() : nullptr) list->ApplySavedSelection();
}

void CFrameExchange::RefreshAddressList() {
  CTabView* view = frame_.GetTabView();
  if (CAddressList* list = view != nullptr ? view->GetAddressList() : nullptr) list->Refresh();
}

void CFrameExchange::RefreshCalendarList(int tab) {
  CTabView* view = frame_.GetTabView();
  if (view == nullptr) return;
  // The tab number can name a list that is no calendar; the cast leaves such a list alone.
  if (auto* list = dynamic_cast<CCalendarList*>(view->GetList(tab))) list->Refresh();
}

}  // namespace dravinsel
