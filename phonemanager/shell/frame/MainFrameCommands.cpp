// The main window's own commands: new items, backup and restore,
// synchronisation, user management and the contact view, profiles, the
// operator, calls and help; and the toolbar, whose buttons follow the view
// shown and take their states from the same update handlers as the menus.
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/MenuUtilities.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/shell/dialogs/ChangeCodeDlg.h"
#include "phonemanager/shell/dialogs/LockCodeDlg.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/calls/DialList.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/core/Errors.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

// The toolbar (resource 128) in its order; 0 is a separator.
struct FrameToolButton {
  unsigned id;
  // Index into the strip of 16-pixel images that BuildToolBar loads. Separators carry 0 as a
  // filler that is not read, while the hidden button really uses image 0.
  int icon;
  const char* text;
};
// The ids become the data of the toolbar actions, and later lookups go by id, so entries can
// change places without touching ShowToolbarButtonsFor or UpdateToolBar.
constexpr FrameToolButton kFrameToolButtons[] = {
    {framecmd::kNewButton, 33, "New"},
    {0, 0, nullptr},
    {framecmd::kSynchronizeNow, 34, "Synchronize"},
    {32839, 35, "Messages and modem status"},
    {0, 0, nullptr},
    {framecmd::kNumbersButton, 16, "Phone numbers"},
    {framecmd::kUsersButton, 17, "Users"},
    {framecmd::kMessagesButton, 23, "Messages"},
    {framecmd::kHiddenButton, 0, ""},
    {framecmd::kEventsButton, 31, "Events"},
    {framecmd::kTasksButton, 32, "Tasks"},
    {framecmd::kCallButton, 36, "Call"},
};

// Which buttons a view shows: numbers, users, messages, events, tasks;
// the call button always, synchronisation except in the messages-only
// edition, which synchronises nothing (on no view: a button that does
// nothing must not stand on the address book either).
struct FrameViewButtons {
  bool numbers = false;
  bool users = false;
  bool messages = false;
  bool events = false;
  bool tasks = false;
  // The one flag that starts as true: it depends on the edition, not on the view, so ViewButtonsOf
  // assigns it before looking at the view command.
  bool synchronize = true;
};

// Starts with the view buttons off and turns on those of the given view. For the address book,
// mode 1 gives users only; mode 2 gives numbers, plus users when grouping is on; 0 and -1 give
// numbers only.
FrameViewButtons ViewButtonsOf(unsigned viewCommand, int contactMode, bool grouping, bool messagesOnly) {
  FrameViewButtons shown;
  shown.synchronize = !messagesOnly;
  switch (viewCommand) {
    case tabcmd::kAddressBook:
      shown.numbers = contactMode != 1;
      shown.users = contactMode == 1 || (contactMode == 2 && grouping);
      break;
    case tabcmd::kReceived:
    case tabcmd::kSent: shown.messages = true; break;
    case tabcmd::kEvents: shown.events = true; break;
    case tabcmd::kTasks: shown.tasks = true; break;
    default: break;  // the call lists
  }
  return shown;
}

}  // namespace

bool CMainFrame::IsMessagesOnly() const { return app_.GetCommandLine().IsMessagesOnly(); }

// Without a manager the answer is false, so "not busy" does not mean that a manager or a phone
// exists. Commands that need one test the pointer as well.
bool CMainFrame::IsManagerBusy() const {
  const CSyncManager* manager = app_.GetSyncManager();
  return manager != nullptr && manager->IsBusy();
}

bool CMainFrame::IsVirtualProfile() const {
  const CSyncManager* manager = app_.GetSyncManager();
  return manager != nullptr && manager->IsVirtualProfile(-1);
}

// Null both when there is no manager and when the manager has no device; callers have to test the
// result before use.
CPhoneDevice* CMainFrame::Device() const {
  const CSyncManager* manager = app_.GetSyncManager();
  return manager != nullptr ? manager->GetDevice() : nullptr;
}

// Stays empty when the program folder is unknown, rather than becoming a bare relative file name.
// HelpFileReadable takes the empty path as no help.
std::filesystem::path CMainFrame::HelpFilePath() {
  const std::filesystem::path folder = CGSMSync::GetProgramFolder();
  return folder.empty() ? std::filesystem::path() : folder / "Dravinsel.chm";
}

// Asks the menu update handlers about a single command: a temporary popup menu with just this item
// goes through the normal update pass, and the outcome is read back from the item. Toolbar and
// menus therefore share one set of rules. For kNewMms the handler deletes the item, so the result
// is neither present nor enabled.
FrameCommandState CMainFrame::CommandState(unsigned id) {
  plat::ui::Menu menu;
  (void)menu.CreatePopupMenu();
  (void)menu.AppendMenu(plat::ui::MF_STRING, id, "");
  UpdateMenuItems(menu, true);
  FrameCommandState state;
  const unsigned flags = menu.GetMenuState(id, plat::ui::MF_BYCOMMAND);
  // Must come before the flag tests: the value for a missing item is not a set of flags, and
  // masking it would give a meaningless state.
  if (flags == plat::ui::kNoMenuItem) {
    state.present = false;
    state.enabled = false;
    return state;
  }
  state.enabled = (flags & plat::ui::MF_GRAYED) == 0;
  state.checked = (flags & plat::ui::MF_CHECKED) != 0;
  // Read back after the pass because a handler may have replaced the empty text, as the one for
  // kRestore does with the backup's date.
  state.text = menu.GetMenuString(id, plat::ui::MF_BYCOMMAND);
  return state;
}

// Ties command ids to their actions and to the handlers that set item states. The lambdas capture
// only the frame and, where needed, the id. They fetch document, manager and device anew at each
// call, so no pointer outlives a change of profile. Several actions repeat checks of their update
// handler, since keys and other callers send the same commands.
void CMainFrame::BindFrameCommands() {
  plat::ui::MessageMap& map = messageMap();
  const auto removedWhenMessagesOnly = [this](plat::ui::CmdUI& ui) {
    // Returns straight after the removal: the item is gone, and enabling it would act on something
    // no longer in the menu.
    if (IsMessagesOnly()) return RemoveUpdatedItem(ui);
    ui.Enable(true);
  };

  // New number and new contact, on the address book.
  map.OnCommand(framecmd::kNewNumber, [this] {
    if (Document() == nullptr || !tabView_) return;
    // The address book is brought up first, so that the new number is entered in the list the user
    // is looking at.
    SendCommand(tabcmd::kAddressBook);
    if (CAddressList* list = tabView_->GetAddressList()) list->OnNewNumber();
  });
  map.OnUpdateCommand(framecmd::kNewNumber, removedWhenMessagesOnly);
  map.OnCommand(framecmd::kNewContact, [this] { OnNewContact(); });
  map.OnUpdateCommand(framecmd::kNewContact, removedWhenMessagesOnly);
  // The multimedia program is not offered from the frame's menus; its key
  // (Ctrl+U) still starts it, without a recipient.
  map.OnCommand(framecmd::kNewMms, [this] {
    if (CGSMSyncDoc* document = Document()) (void)document->StartMMSApp({}, CGSMSync::GetProgramFolder());
  });
  // kSendMms gets only an update handler here; the loop keeps both multimedia items out of the
  // menus in the same way.
  for (const unsigned id : {framecmd::kNewMms, framecmd::kSendMms}) {
    map.OnUpdateCommand(id, [](plat::ui::CmdUI& ui) {
      // An update pass may run for something other than a menu; then there is no item to delete.
      if (ui.m_pMenu == nullptr) return;
      (void)ui.m_pMenu->DeleteMenu(static_cast<unsigned>(ui.m_nIndex), plat::ui::MF_BYPOSITION);
      // Deleting an item that stood between two separators leaves them side by side, so the menu
      // is tidied after the deletion.
      RemoveDuplicateSeparators(*ui.m_pMenu);
    });
  }

  map.OnCommand(framecmd::kBackup, [this] { OnBackup(); });
  map.OnUpdateCommand(framecmd::kBackup, [this](plat::ui::CmdUI& ui) { ui.Enable(true); });
  map.OnCommand(framecmd::kRestore, [this] { OnRestoreBackup(); });
  map.OnUpdateCommand(framecmd::kRestore, [this](plat::ui::CmdUI& ui) {
    // Taken as missing when no document is open, so the one test below covers both cases and the
    // item is disabled.
    const CSyncManager* manager = Document() != nullptr ? app_.GetSyncManager() : nullptr;
    const bool exists = manager != nullptr && manager->BackupExists(-1);
    ui.Enable(exists);
    // The date is asked for only when a backup exists. An empty date, from either cause, gives the
    // plain label instead of a "backup of" text that ends in nothing.
    const std::string date = exists ? manager->GetBackupDateText(-1, false) : std::string();
    ui.SetText(date.empty() ? LoadText(frametext::kRestorePlain) : LoadText(frametext::kRestoreBackupOf) + date);
  });

  map.OnCommand(framecmd::kSynchronizeNow, [this] {
    CGSMSyncDoc* document = Document();
    // The edition is tested here because the update handler looks only at the busy state, and F5
    // sends this command even where the toolbar button is hidden.
    if (document != nullptr && !IsMessagesOnly()) (void)document->OnSynchronizeNow();
  });
  // Commands that work with the phone wait while the manager does (a call
  // window, a synchronisation): they are disabled meanwhile.
  map.OnUpdateCommand(framecmd::kSynchronizeNow, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsManagerBusy()); });

  // User grouping of the address book: only without a vCard memory, where
  // the phone's own contacts group the numbers.
  map.OnCommand(framecmd::kUserManagement, [this] {
    CGSMSyncDoc* document = Document();
    if (document == nullptr || !tabView_ || tabView_->GetShownKind() != tabkind::kAddressBook) return;
    (void)document->ToggleManageUsers();
    // Runs after the toggle, as does the address book command that follows, so both work with the
    // new grouping setting.
    UpdateViewMenus(tabkind::kAddressBook);
    SendCommand(tabcmd::kAddressBook);
  });
  map.OnUpdateCommand(framecmd::kUserManagement, [this](plat::ui::CmdUI& ui) {
    CGSMSyncDoc* document = Document();
    CPhoneDevice* device = Device();
    // A missing device counts as having no vCard memory, so grouping can still be switched while
    // no phone is there.
    const bool vCard = device != nullptr && device->IsVCardEnabled() != 0;
    ui.Enable(document != nullptr && !vCard && document->GetCurrentTab() == tabkind::kAddressBook);
    // The check mark follows the setting alone: the item can be checked and disabled at once, for
    // example on another tab.
    ui.SetCheck(document != nullptr && document->IsManageUsers() ? 1 : 0);
  });
  for (const unsigned id : {framecmd::kViewNumbers, framecmd::kViewContacts, framecmd::kViewMixed}) {
    // The view mode is the distance from kViewNumbers, so the three ids must stay consecutive and
    // in this order: numbers 0, contacts 1, mixed 2. ViewButtonsOf relies on the same values.
    map.OnCommand(id, [this, id] { OnContactViewMode(static_cast<int>(id - framecmd::kViewNumbers)); });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      CGSMSyncDoc* document = Document();
      ui.Enable(document != nullptr);
      // At most one of the three items is checked. With mode -1, which OnContactViewMode sets for
      // a phone without a vCard memory, none is.
      ui.SetCheck(document != nullptr && document->GetVCardView() == static_cast<int>(id - framecmd::kViewNumbers) ? 1 : 0);
    });
  }

  map.OnCommand(framecmd::kProfiles, [this] {
    CGSMSyncDoc* document = Document();
    CSyncManager* manager = app_.GetSyncManager();
    if (document == nullptr || manager == nullptr) return;
    if (manager->ManageProfiles()) {
      // The frame prepares for the change before the document reopens; the order must stay so.
      OnProfileOpening();
      (void)document->ReopenProfile();
    } else {
      // The open profile stays, perhaps under a new name.
      document->RefreshTitle();
    }
    // Done on both paths, since the document title may differ after a reopening as well as after a
    // renaming.
    if (mainWindow() != nullptr) {
      mainWindow()->setWindowTitle(QString::fromStdString(document->GetTitle() + " - " + LoadText(frametext::kAppTitle)));
    }
  });
  map.OnUpdateCommand(framecmd::kProfiles, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsManagerBusy()); });
  map.OnCommand(framecmd::kOperator, [this] {
    CSyncManager* manager = app_.GetSyncManager();
    if (Document() != nullptr && manager != nullptr) manager->OnOperatorSelection();
  });
  map.OnUpdateCommand(framecmd::kOperator, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsManagerBusy()); });

  for (const unsigned id : {framecmd::kCallNumber, framecmd::kCallButton}) {
    map.OnCommand(id, [this] { OnCallCommand(); });
    map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) {
      CGSMSyncDoc* document = Document();
      // Without a document the tab counts as the address book, so the tab test does not disable
      // the command; OnCallCommand returns by itself in that case.
      const int tab = document != nullptr ? document->GetCurrentTab() : tabkind::kAddressBook;
      ui.Enable(tab != tabkind::kEvents && tab != tabkind::kTasks && !IsVirtualProfile() && !IsManagerBusy());
    });
  }
  // The call window offers the telephony options itself.
  map.OnCommand(framecmd::kTelephonyOptions, [] {});

  map.OnCommand(framecmd::kDiagnostic, [this] { OnDiagnostic(); });
  map.OnCommand(framecmd::kEmergencyCall, [this] { OnEmergencyCall(); });
  map.OnUpdateCommand(framecmd::kDiagnostic, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsVirtualProfile()); });
  map.OnUpdateCommand(framecmd::kEmergencyCall,
                      [this](plat::ui::CmdUI& ui) { ui.Enable(!IsVirtualProfile() && !IsManagerBusy()); });

  // The code menus: an item per code to change (40000 + the code's kind) or
  // to lock (45000 + kind); the bare 40000 and 45000 stand for a phone
  // without codes and stay disabled.
  map.OnCommandRange(framecmd::kChangeCodeBase + 1, framecmd::kLockCodeBase - 1, [this](unsigned id) {
    // The kind of code is the offset from the base: 40003 opens the dialog for kind 3. The range
    // ends just below the lock base, so the two dialogs cannot receive each other's ids.
    CChangeCodeDlg dialog(static_cast<int>(id - framecmd::kChangeCodeBase), *this);
    (void)dialog.DoModal();
    // The states are shown again whatever the dialog returned. The manager is fetched after the
    // dialog has closed, not held across it.
    if (CSyncManager* manager = app_.GetSyncManager()) manager->ShowCodeStates();
  });
  map.OnCommandRange(framecmd::kLockCodeBase + 1, framecmd::kLockCodeLast, [this](unsigned id) {
    CLockCodeDlg dialog(static_cast<int>(id - framecmd::kLockCodeBase), *this);
    (void)dialog.DoModal();
    // Same refresh as after a change of code, again independent of how the dialog ended.
    if (CSyncManager* manager = app_.GetSyncManager()) manager->ShowCodeStates();
  });
  for (const unsigned base : {framecmd::kChangeCodeBase, framecmd::kLockCodeBase}) {
    map.OnUpdateCommand(base, [](plat::ui::CmdUI& ui) { ui.Enable(false); });
    // Covers kinds 1 to 10 of each base, that is 40001 to 40010 and 45001 to 45010. The command
    // ranges above are wider, so a kind beyond 10 would also need this limit raised.
    for (unsigned id = base + 1; id <= base + 10; ++id) {
      map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsManagerBusy()); });
    }
  }

  map.OnCommand(framecmd::kHelp, [this] { OnHelp(); });
  map.OnUpdateCommand(framecmd::kHelp, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
}

// A new contact needs user grouping. If it is off, the user is asked to turn it on; in either case
// the address book is shown before its list is told to start the new user.
void CMainFrame::OnNewContact() {
  CGSMSyncDoc* document = Document();
  if (document == nullptr || !tabView_) return;
  if (!document->IsManageUsers()) {
    // Any answer but Yes leaves here, before the view or the setting has been touched.
    if (MessageBoxRes(frametext::kEnableUserManagement, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
        plat::ui::IDYES) {
      return;
    }
    SendCommand(tabcmd::kAddressBook);
    (void)document->ToggleManageUsers();
  } else {
    SendCommand(tabcmd::kAddressBook);
  }
  // The list's new user: the contact editor with a vCard memory, else a
  // user made of numbers.
  if (CAddressList* list = tabView_->GetAddressList()) list->NewUser(false);
}

// The backup of the current profile: everything the document holds, in the
// program's own file. The old backup stays whole until the new one is
// complete, and the outcome is the writer's own.
void CMainFrame::OnBackup() {
  CGSMSyncDoc* document = Document();
  CSyncManager* manager = app_.GetSyncManager();
  if (document == nullptr || manager == nullptr) return;
  if (manager->BackupExists(-1)) {
    // In the messages-only edition an existing backup is never replaced: the command ends here
    // without a question or a message. A first backup is still written.
    if (IsMessagesOnly()) return;
    const std::string question = LoadText(frametext::kOverwriteBackupOf) + manager->GetBackupDateText(-1, true);
    if (MessageBoxStr(question, plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION) != plat::ui::IDOK) return;
  }
  const std::filesystem::path path = manager->GetBackupFilePath(-1);
  bool written = false;
  // The reason reported when the backup path is empty and no write is attempted; after an attempt
  // the real error takes its place.
  plat::ErrorCode failure = plat::err::PathNotFound;
  if (!path.empty()) {
    // Notices are held while the export runs, and the list is emptied before and after it. What
    // was collected is dropped, and the user gets the single result message below.
    holdDocumentNotices_ = true;
    heldNotices_.clear();
    written = document->WriteExportFile(path, exportmode::kAll, false);
    // Read directly after the write, before another call can replace the last error.
    failure = plat::LastError();
    holdDocumentNotices_ = false;
    heldNotices_.clear();
  }
  if (written) {
    (void)MessageBoxRes(frametext::kSaveDone, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    return;
  }
  // A write can fail without leaving an error code. Success is then swapped for a general failure,
  // so that the message does not report a failed save together with a success text.
  if (failure == plat::err::Success) failure = plat::err::GenFailure;
  (void)MessageBoxStr(LoadText(frametext::kSaveFailed) + "\n" + plat::ErrorText(failure),
                      plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

void CMainFrame::OnRestoreBackup() {
  CGSMSyncDoc* document = Document();
  CSyncManager* manager = app_.GetSyncManager();
  // The backup is looked for again because it may have vanished since the menu item was last
  // updated.
  if (document == nullptr || manager == nullptr || !manager->BackupExists(-1)) return;
  (void)document->OnRestore(manager->GetBackupFilePath(-1));
}

// A call from the selection of the shown list, or the call window without
// a number.
void CMainFrame::OnCallCommand() {
  CGSMSyncDoc* document = Document();
  if (document == nullptr || !tabView_) return;
  plat::ui::ReportList* shown = tabView_->GetCurrentList();
  // An empty selection, or no list at all, skips the list handlers and leads to the call window
  // without a number.
  const bool selection = shown != nullptr && shown->GetSelectedCount() > 0;
  if (selection) {
    // The type of the shown list decides who places the call, and each branch leaves the method. A
    // list of some other type falls through to the call without a number, even with rows selected.
    if (auto* book = dynamic_cast<CAddressList*>(shown)) return book->OnCallNumber();
    if (auto* messages = dynamic_cast<CMessageList*>(shown)) {
      (void)messages->RunCommand(msgcmd::kCallCorrespondent);
      return;
    }
    if (auto* calls = dynamic_cast<CDialList*>(shown)) return calls->OnCallNumber();
  }
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = Device();
  // A phone command waits while the manager works with the phone.
  if (manager == nullptr || device == nullptr || manager->IsBusy()) return;
  device->CallNumber({});
}

void CMainFrame::OnEmergencyCall() {
  if (Document() == nullptr) return;
  app_.LoadSettings();
  app_.SaveSettings();
  // Emergency mode opens no profile, so the application makes the call itself. This has to come
  // before the manager and device tests, which belong to the normal mode.
  if (emergency_) {
    app_.RunEmergencyCall();
    return;
  }
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = Device();
  // Nothing without a connected phone, or while the manager works with it.
  if (manager == nullptr || device == nullptr || manager->IsBusy() || !manager->IsPhoneDataAvailable()) return;
  // In the call window, which keeps the poll thread off the line while it is
  // open: the user follows the call and ends it there.
  device->PlaceVoiceCall(Settings().emergencyCall, false);
}

// Stores the chosen view of the address book and brings list, menus and toolbar into line with it,
// in that order.
void CMainFrame::OnContactViewMode(int mode) {
  CGSMSyncDoc* document = Document();
  if (document == nullptr) return;
  CPhoneDevice* device = Device();
  // A phone without a vCard memory has no contact views, so the choice is replaced by -1: picking
  // contacts (1) there still shows the numbers button and not the users button. With no device the
  // choice is kept.
  if (device != nullptr && device->IsVCardEnabled() == 0) mode = -1;
  // Must precede ShowToolbarButtonsFor, which reads the mode back from the document.
  document->SetVCardView(mode);
  document->ApplyAddressListOption();
  UpdateViewMenus(tabkind::kAddressBook);
  ShowToolbarButtonsFor(tabcmd::kAddressBook);
}

bool CMainFrame::HelpFileReadable() {
  const std::filesystem::path path = HelpFilePath();
  if (path.empty()) return false;
  // Opening the file tests more than its existence: a file that is there but cannot be read also
  // counts as no help.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void CMainFrame::OnHelp() {
  // Missing help is passed over in silence; the message below is for a readable file that could
  // not be opened for display.
  if (!HelpFileReadable()) return;
  if (!plat::OpenDocument(HelpFilePath().string())) {
    (void)MessageBoxRes(frametext::kHelpFailed, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  }
}

// Accelerator table 128.
void CMainFrame::LoadAccelerators() {
  using plat::ui::FALT;
  using plat::ui::FCONTROL;
  using plat::ui::FSHIFT;
  using plat::ui::FVIRTKEY;
  // Adds FVIRTKEY to each entry, so the second value is a virtual key code and letters must be
  // given as capitals.
  const auto key = [](unsigned flags, int vk, unsigned command) { return plat::ui::Accelerator{FVIRTKEY | flags, vk, command}; };
  // Two keys may share a command: Ctrl+C and Ctrl+Insert both send 57634. An entry with flags 0,
  // such as Delete, is the key without modifiers.
  accelerators_.Attach(*this, {
                                  key(FCONTROL, 'A', 57642),
                                  key(FCONTROL, 'C', 57634),
                                  key(FCONTROL, plat::ui::VK_INSERT, 57634),
                                  key(FCONTROL, 'V', 57637),
                                  key(FSHIFT, plat::ui::VK_INSERT, 57637),
                                  key(FCONTROL, 'X', 57635),
                                  key(FSHIFT, plat::ui::VK_DELETE, 57635),
                                  key(FCONTROL, 'Z', 57643),
                                  key(FALT, plat::ui::VK_BACK, 57643),
                                  key(FCONTROL | FSHIFT, 'Z', 32813),
                                  key(FALT | FSHIFT, plat::ui::VK_BACK, 32813),
                                  key(FCONTROL, 'D', framecmd::kCallNumber),
                                  key(FCONTROL, 'E', 57604),
                                  key(FCONTROL, 'I', 57601),
                                  key(FCONTROL, 'M', 32897),
                                  key(FCONTROL, 'N', 32822),
                                  key(FCONTROL, 'O', 57600),
                                  key(FCONTROL, 'P', 57607),
                                  key(FCONTROL, 'R', 32839),
                                  key(FCONTROL, 'S', framecmd::kBackup),
                                  key(FCONTROL, 'U', framecmd::kNewMms),
                                  key(0, plat::ui::VK_DELETE, 32827),
                                  key(FALT, plat::ui::VK_DELETE, 32828),
                                  key(FALT, plat::ui::VK_INSERT, 32814),
                                  key(0, plat::ui::VK_RETURN, 32829),
                                  key(0, plat::ui::VK_F1, framecmd::kHelp),
                                  key(0, plat::ui::VK_F5, framecmd::kSynchronizeNow),
                              });
}

// --- toolbar ------------------------------------------------------------------

void CMainFrame::BuildToolBar() {
  toolBar_ = mainWindow()->addToolBar(QString::fromStdString(LoadText(frametext::kToolbar)));
  // Qt recognises a toolbar by its object name when it saves or restores a window's layout, so the
  // name should stay the same.
  toolBar_->setObjectName("toolbar");
  toolBar_->setProperty(plat::ui::kControlIdProperty, 0xE800);
  toolBar_->setMovable(true);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar_->setIconSize(QSize(16, 16));
  // One strip supplies the images, 16 pixels wide each, with magenta as the mask colour; the table
  // picks them by index.
  plat::ui::ImageList icons;
  (void)icons.Create(172, 16, 1, plat::ui::RGB(255, 0, 255));
  for (const FrameToolButton& button : kFrameToolButtons) {
    if (button.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = toolBar_->addAction(QIcon(icons.Image(button.icon)), QString::fromUtf8(button.text));
    // The id stored here is how the methods below find a button again. Separators get none and
    // read as 0.
    action->setData(button.id);
    action->setObjectName(QString("button%1").arg(button.id));
    // The action is also the context object, so the connection ends with it. A click takes the
    // same OnCommand route as other commands.
    QObject::connect(action, &QAction::triggered, action, [this, id = button.id] { OnCommand(id, 0); });
    if (button.id == framecmd::kNewButton) {
      // The New menu of the File menu, with its own update pass.
      auto* popup = new QMenu(toolBar_);
      // The popup is filled each time it is about to open, so its items show the states of that
      // moment.
      QObject::connect(popup, &QMenu::aboutToShow, popup, [this, popup] {
        // Both lookups go by position: File must remain the first menu of the bar and New its
        // first entry.
        plat::ui::Menu* file = menuBar_.GetSubMenu(0);
        plat::ui::Menu* items = file != nullptr ? file->GetSubMenu(0) : nullptr;
        if (items == nullptr) return;
        UpdateMenuItems(*items, true);
        FillMenu(*popup, *items);
      });
      action->setMenu(popup);
      // The popup mode belongs to the button widget, not to the action, so the widget Qt made for
      // the action is looked up first.
      if (auto* tool = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action))) {
        // A click anywhere on the button opens the menu, so New has no separate action of its own.
        tool->setPopupMode(QToolButton::InstantPopup);
      }
    }
    if (button.id == framecmd::kNumbersButton || button.id == framecmd::kUsersButton ||
        button.id == framecmd::kMessagesButton || button.id == framecmd::kEventsButton ||
        button.id == framecmd::kTasksButton) {
      // The view menu of the button, as the bar holds it now; the main part
      // of the button does nothing.
      auto* popup = new QMenu(toolBar_);
      popup->setObjectName(QString("buttonMenu%1").arg(button.id));
      QObject::connect(popup, &QMenu::aboutToShow, popup, [this, popup, id = button.id] {
        // Cleared before the lookup, so that a view without a menu gives an empty popup instead of
        // the entries of the last opening.
        popup->clear();
        plat::ui::Menu* items = ToolbarButtonMenu(id);
        if (items == nullptr) return;
        UpdateMenuItems(*items, true);
        FillMenu(*popup, *items);
      });
      action->setMenu(popup);
      if (auto* tool = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action))) {
        tool->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
    // ShowToolbarButtonsFor has no case for this id, so the button stays hidden once this is set.
    if (button.id == framecmd::kHiddenButton) action->setVisible(false);
  }
  // The bar starts in the state for the address book. If no document exists yet, mode -1 without
  // grouping applies and numbers is the only view button shown.
  ShowToolbarButtonsFor(tabcmd::kAddressBook);
  CAppProfile profile;
  // A missing setting counts as 1, so the toolbar is visible until 0 has been stored.
  toolBar_->setVisible(profile.GetProfileInt("Toolbar", "Visible", 1) != 0);
}

// Takes the command of a view, not of a button, and applies the choice of ViewButtonsOf to the
// actions.
void CMainFrame::ShowToolbarButtonsFor(unsigned id) {
  if (toolBar_ == nullptr) return;
  CGSMSyncDoc* document = Document();
  const int mode = document != nullptr ? document->GetVCardView() : -1;
  const bool grouping = document != nullptr && document->IsManageUsers();
  const FrameViewButtons shown = ViewButtonsOf(id, mode, grouping, IsMessagesOnly());
  for (QAction* action : toolBar_->actions()) {
    // Actions without a case here, such as New, Call and the separators, keep the visibility they
    // have.
    switch (action->data().toUInt()) {
      case framecmd::kNumbersButton: action->setVisible(shown.numbers); break;
      case framecmd::kUsersButton: action->setVisible(shown.users); break;
      case framecmd::kMessagesButton: action->setVisible(shown.messages); break;
      case framecmd::kEventsButton: action->setVisible(shown.events); break;
      case framecmd::kTasksButton: action->setVisible(shown.tasks); break;
      case framecmd::kSynchronizeNow: action->setVisible(shown.synchronize); break;
      default: break;
    }
  }
  UpdateToolBar();
}

bool CMainFrame::IsToolbarButtonShown(unsigned id) const {
  if (toolBar_ == nullptr) return false;
  for (QAction* action : toolBar_->actions()) {
    // This is the action's own flag: it can be true while the whole toolbar is hidden. An id that
    // is not on the bar gives false.
    if (action->data().toUInt() == id) return action->isVisible();
  }
  return false;
}

// The buttons' states come from the commands' update handlers.
void CMainFrame::UpdateToolBar() {
  if (toolBar_ == nullptr) return;
  for (QAction* action : toolBar_->actions()) {
    const unsigned id = action->data().toUInt();
    // Separators have no command to ask about.
    if (id == 0) continue;
    // A button with a menu stays usable, because the items inside get their own states when the
    // popup opens.
    if (action->menu() != nullptr) {
      action->setEnabled(true);
      continue;
    }
    // Runs the update handler of the button's command through a temporary menu. If the handler
    // removes its item, enabled comes back false and the button is greyed.
    action->setEnabled(CommandState(id).enabled);
  }
}

}  // namespace dravinsel
