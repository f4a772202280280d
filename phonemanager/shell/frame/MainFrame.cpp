#include "phonemanager/shell/frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/shell/dialogs/IconMenu.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/info/CallAnswers.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/access/transport/PhoneWaitPump.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/MenuEditionAdapter.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/EventList.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/data/calendarui/TaskList.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/frame/CallListFrameHost.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/FrameExchange.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/MainMenus.h"
#include "phonemanager/shell/frame/MenuUtilities.h"
#include "phonemanager/shell/frame/MessageListHost.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "phonemanager/shell/frame/TrayIcon.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/shell/wizards/AddWizard.h"
#include "phonemanager/shell/wizards/ProfilePropSheet.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/ems/EMSLibrary.h"
#include "phonemanager/ui/ems/MidiOutput.h"
#include "platform/text/Format.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "phonemanager/ui/contacts/AddNumberDlg.h"
#include "platform/ui/CommandProbe.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/StandInTray.h"

namespace dravinsel {
namespace {

// The list commands the frame passes to the shown list's operations.
namespace framelistcmd {
constexpr unsigned kDelete = 32827;
constexpr unsigned kDeleteOther = 32917;
constexpr unsigned kRemoveFromPhone = 32828;
constexpr unsigned kProperties = 32829;
constexpr unsigned kPropertiesOther = 32916;
constexpr unsigned kPropertiesThird = 32918;
constexpr unsigned kCopy = 57634;
constexpr unsigned kSelectAll = 57642;
}  // namespace framelistcmd

constexpr char kPlacementSection[] = "MainFrame";
constexpr char kToolbarSection[] = "Toolbar";
constexpr char kPanelWidthValue[] = "PanelWidth";

// Reports the dock's width whenever it changes under a pressed mouse
// button: the user dragging the panel's edge.
class PanelWidthWatcher final : public QObject {
 public:
  PanelWidthWatcher(QWidget& dock, std::function<void(int)> chosen) : QObject(&dock), chosen_(std::move(chosen)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && QGuiApplication::mouseButtons() != Qt::NoButton) {
      chosen_(static_cast<QWidget*>(watched)->width());
    }
    return false;
  }

 private:
  std::function<void(int)> chosen_;
};
constexpr std::uint32_t kTrayIconResource = 170;
constexpr std::uint32_t kTrayIconId = 1;
constexpr unsigned kCmdAbout = 57664;
constexpr unsigned kCmdExit = 57665;
constexpr unsigned kCmdPrint = 57607;
constexpr unsigned kCmdOptions = 32832;
constexpr unsigned kCmdUndo = 57643;
constexpr unsigned kCmdUndoAll = 32813;
constexpr unsigned kCmdFileNew = 57600;
constexpr unsigned kCmdReadNow = 32839;
constexpr unsigned kCmdInfoPanel = 32812;
constexpr unsigned kCmdToolbar = 59392;
constexpr unsigned kCmdStatusBar = 59393;

// Memory information indexes of the synchronisation manager.
constexpr int kSimSize = 0, kSimUsed = 1, kPhoneSize = 2, kPhoneUsed = 3;
constexpr int kSimMsgSize = 4, kSimMsgUsed = 5, kPhoneMsgSize = 6, kPhoneMsgUsed = 7;
constexpr int kVCardSize = 16, kVCardUsed = 17;

int TabOfCommand(unsigned id) {
  switch (id) {
    case tabcmd::kAddressBook: return tabkind::kAddressBook;
    case tabcmd::kReceived: return tabkind::kReceived;
    case tabcmd::kSent: return tabkind::kSent;
    case tabcmd::kEvents: return tabkind::kEvents;
    case tabcmd::kTasks: return tabkind::kTasks;
    case tabcmd::kIncomingCalls: return tabkind::kIncomingCalls;
    case tabcmd::kOutgoingCalls: return tabkind::kOutgoingCalls;
    default: return -1;
  }
}

// Qt's text for a menu item: the mnemonic stays, the accelerator part
// after the tab is shown as Qt shows shortcuts.
QString ItemText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

// The frame's widget: the close box asks the frame, which may refuse.
class CMainFrame::FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(CMainFrame& frame) : frame_(frame) {}
  void AllowClose() { closing_ = true; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (closing_) {
      event->accept();
      return;
    }
    event->ignore();
    frame_.OnClose();
  }

 private:
  CMainFrame& frame_;
  bool closing_ = false;
};

CMainFrame::CMainFrame(FrameApp& app) : app_(app) {
  midiOut_ = InitEMSLibrary(emsPictures_, emsAnimations_, emsMelodies_, this);
  RegisterMainMenus();
  messageHost_ = std::make_unique<CFrameMessageHost>(*this, app_);
  exchange_ = std::make_unique<CFrameExchange>(*this, app_);
  BindCommands();
  // While this thread waits for the phone's answer the windows keep being
  // painted; inside an operation's progress window Cancel can be pressed
  // and ends the wait. Without one, no command may start under the wait:
  // only painting and timers are handled then.
  SetPhoneWaitPump([] {
    if (CSyncProgressDlg* progress = CSyncProgressDlg::Current()) return progress->Step();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
  });
}

void CMainFrame::HandEmsMediaTo(CGSMSyncDoc& document) const {
  CGSMSyncDoc::EmsMedia media;
  media.pictures = &emsPictures_.Codec();
  media.animations = &emsAnimations_.Codec();
  media.melodies = &emsMelodies_.Codec();
  media.elementText = [this](const EmsObject& element) {
    std::string text;
    bool noObject = true;
    std::size_t length = 0;
    FormatEMSElementsAsText({element}, emsAnimations_, emsPictures_, emsMelodies_, text, noObject, length);
    return text;
  };
  document.SetEmsMedia(std::move(media));
}

CMainFrame::~CMainFrame() {
  SetPhoneWaitPump({});
  accelerators_.Detach();
  exchange_.reset();
  // No tune may still be sending when the output goes.
  for (int i = 0; i < emsMelodies_.GetCount(); ++i) emsMelodies_.GetAt(i)->Stop();
  (void)CloseMidiOut(midiOut_, app_.GetLog());
  midiOut_ = nullptr;
  tray_.reset();
  if (tabView_) {
    if (CGSMSyncDoc* document = Document()) document->SetViews(nullptr);
  }
  SetCommandRoute(nullptr);
  tabView_.reset();
  if (hwnd_) {
    // The handle goes with the window (DestroyWindow of the base).
    hwnd_ = {};
  }
  DestroyWindow();
}

QMainWindow* CMainFrame::mainWindow() const { return qobject_cast<QMainWindow*>(widget()); }

bool CMainFrame::Create() {
  auto* window = new FrameWidget(*this);
  window->setObjectName("mainFrame");
  window->resize(820, 560);
  Attach(window);
  SetOwnsWidget(true);
  plat::ui::SetWindowForWidget(window, this);
  if (!CreateHandleOfClass(kFrameClassName)) return false;
  hwnd_ = plat::ui::Window::GetSafeHwnd();

  // The frame's pop-up that had the focus last comes back with it.
  QObject::connect(qApp, &QApplication::focusChanged, window, [this, window](QWidget*, QWidget* now) {
    QWidget* top = now != nullptr ? now->window() : nullptr;
    if (top == nullptr || top == window) return;
    for (QWidget* owner = top->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
      if (owner == window) {
        lastPopup_ = top;
        return;
      }
    }
  });
  BuildMenuBar();
  BuildToolBar();
  LoadAccelerators();
  statusBar_.Create(window, [this] { return Document() != nullptr ? Document()->GetCurrentTab() : 0; },
                    [this] { return Caps(); });
  window->setStatusBar(statusBar_.bar());
  statusBar_.SetPaneText(0, LoadText(frametext::kReady));
  BuildPhonePanel();

  CAppProfile profile;
  tabView_ = std::make_unique<CTabView>(*this, profile);
  tabView_->Create(window);
  window->setCentralWidget(tabView_->widget());
  tabView_->CreateInfoView();
  // The first window is tall enough for the whole phone panel beside the
  // list (a placement the user saved replaces it); the panel is not held
  // to that height afterwards.
  if (phonePanel_ && phonePanel_->widget() != nullptr) {
    QWidget& panel = *phonePanel_->widget();
    panel.setMinimumHeight(phonePanel_->PreferredHeight());
    const int needed = window->minimumSizeHint().height();
    panel.setMinimumHeight(0);
    window->resize(window->width(), std::max(window->height(), needed));
  }
  // Commands the frame does not handle go to the view, and from there to
  // the shown tab's list.
  SetCommandRoute(tabView_.get());
  if (CGSMSyncDoc* document = Document()) document->SetViews(tabView_.get());
  // Data dropped on the window goes into the document by the tab shown.
  (void)exchange_->Register();

  const std::string title = LoadText(frametext::kAppTitle);
  window->setWindowTitle(QString::fromStdString(title));
  app_.GetAppEditionTexts();
  return true;
}

void CMainFrame::BuildMenuBar() {
  (void)menuBar_.LoadMenu(kMainMenu);
  // The messages-only edition keeps no backup, import or synchronisation
  // in the File menu, nor the separators that stood between them.
  if (plat::ui::Menu* file = IsMessagesOnly() ? menuBar_.GetSubMenu(0) : nullptr) {
    for (const unsigned id : {framecmd::kBackup, framecmd::kRestore, framecmd::kFileImport, framecmd::kSynchronizeNow}) {
      (void)file->DeleteMenu(id, plat::ui::MF_BYCOMMAND);
    }
    RemoveDuplicateSeparators(*file);
  }
  // Without its help file the program offers no help: the item and the
  // separator after it go.
  if (plat::ui::Menu* help = menuBar_.GetSubMenu(menuBar_.GetMenuItemCount() - 1); help != nullptr && !HelpFileReadable()) {
    for (int i = 0; i < help->GetMenuItemCount(); ++i) {
      if (help->GetMenuItemID(i) != framecmd::kHelp) continue;
      (void)help->DeleteMenu(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
      const unsigned next = help->GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
      if (next != plat::ui::kNoMenuItem && (next & plat::ui::MF_SEPARATOR) != 0) {
        (void)help->DeleteMenu(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
      }
      break;
    }
  }
  // The Tools menu (third from the end): one separator where several
  // follow each other, none at the end; then the edition's names.
  const int tools = menuBar_.GetMenuItemCount() - 3;
  if (plat::ui::Menu* menu = menuBar_.GetSubMenu(tools)) {
    RemoveDuplicateSeparators(*menu);
    MenuEditionAdapter adapter(*menu);
    EditionTexts().SubstituteMenu(adapter);
  }
  if (plat::ui::Menu* help = menuBar_.GetSubMenu(menuBar_.GetMenuItemCount() - 1)) {
    MenuEditionAdapter adapter(*help);
    EditionTexts().SubstituteMenu(adapter);
  }
  RefreshMenuBar();
}

void CMainFrame::RefreshMenuBar() {
  if (mainWindow() == nullptr) return;
  QMenuBar* bar = mainWindow()->menuBar();
  bar->clear();
  for (int i = 0; i < menuBar_.GetMenuItemCount(); ++i) {
    plat::ui::Menu* popup = menuBar_.GetSubMenu(i);
    if (popup == nullptr) continue;
    QMenu* menu = bar->addMenu(ItemText(menuBar_.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION)));
    menu->setObjectName(QString("menu%1").arg(i));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, popup] {
      UpdateMenuItems(*popup, true);
      FillMenu(*menu, *popup);
    });
    FillMenu(*menu, *popup);
  }
}

void CMainFrame::FillMenu(QMenu& menu, plat::ui::Menu& source) {
  menu.clear();
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const unsigned state = source.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    if ((state & plat::ui::MF_SEPARATOR) != 0) {
      menu.addSeparator();
      continue;
    }
    const QString text = ItemText(source.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION));
    if (plat::ui::Menu* sub = source.GetSubMenu(i)) {
      QMenu* child = menu.addMenu(text);
      QObject::connect(child, &QMenu::aboutToShow, child, [this, child, sub] {
        UpdateMenuItems(*sub, true);
        FillMenu(*child, *sub);
      });
      FillMenu(*child, *sub);
      continue;
    }
    const unsigned id = source.GetMenuItemID(i);
    // An item that draws itself (the number types' pictures) keeps its text
    // and picture in its menu's record: the bar's menus show them so.
    QString shown = text;
    QIcon picture;
    if (const auto* icons = dynamic_cast<const CIconMenu*>(&source); icons != nullptr && (state & plat::ui::MF_OWNERDRAW) != 0) {
      if (const CIconMenu::ItemRecord* record = icons->RecordOf(id)) {
        shown = ItemText(record->text);
        if (record->image >= 0) picture = QIcon(icons->GetImageList().Image(record->image));
      }
    }
    QAction* action = menu.addAction(picture, shown);
    action->setData(id);
    action->setEnabled((state & plat::ui::MF_GRAYED) == 0);
    if ((state & plat::ui::MF_CHECKED) != 0) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    QObject::connect(action, &QAction::triggered, action, [this, id] { OnCommand(id, 0); });
  }
}

void CMainFrame::BindCommands() {
  plat::ui::MessageMap& map = messageMap();
  map.OnMessage(framemsg::kGSMInfo, [this](plat::WParam w, plat::LParam l) { return OnGSMInfo(w, l); });
  map.OnMessage(framemsg::kTrayNotify, [this](plat::WParam w, plat::LParam l) { return OnTrayNotify(w, l); });
  // A tray that starts after the program, or restarts, gets the icon again.
  map.OnMessage(plat::ui::TaskbarCreatedMessage(), [this](plat::WParam, plat::LParam) -> plat::LResult {
    if (tray_) (void)tray_->OnTaskbarCreated();
    return 0;
  });
  map.OnMessage(framemsg::kRing, [this](plat::WParam w, plat::LParam l) { return OnRing(w, l); });
  map.OnMessage(plat::WM_SYSCOMMAND, [this](plat::WParam w, plat::LParam) -> plat::LResult {
    if ((w & 0xFFF0) == kSysCommandRestore) ActivateFrame();
    return 0;
  });
  for (unsigned id : {tabcmd::kAddressBook, tabcmd::kReceived, tabcmd::kSent, tabcmd::kEvents, tabcmd::kTasks,
                      tabcmd::kIncomingCalls, tabcmd::kOutgoingCalls}) {
    map.OnCommand(id, [this, id] {
      SetTab(TabOfCommand(id));
      if (Document() != nullptr) ShowToolbarButtonsFor(id);
    });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      const int tab = TabOfCommand(id);
      CGSMSyncDoc* document = Document();
      ui.Enable(document != nullptr && tabView_ && tabView_->HasTab(tab));
      ui.SetCheck(document != nullptr && document->GetCurrentTab() == tab ? 1 : 0);
    });
  }
  map.OnCommand(kCmdInfoPanel, [this] {
    if (tabView_) tabView_->ShowInfoPanel(!tabView_->IsInfoPanelShown());
    UpdateToolBar();
  });
  map.OnUpdateCommand(kCmdInfoPanel, [this](plat::ui::CmdUI& ui) {
    ui.Enable(Document() != nullptr);
    ui.SetCheck(tabView_ && tabView_->IsInfoPanelShown() ? 1 : 0);
  });
  map.OnCommand(kCmdStatusBar, [this] { statusBar_.ShowWindow(statusBar_.IsWindowVisible() ? plat::ui::SW_HIDE : plat::ui::SW_SHOW); });
  map.OnUpdateCommand(kCmdStatusBar, [this](plat::ui::CmdUI& ui) { ui.SetCheck(statusBar_.IsWindowVisible() ? 1 : 0); });
  map.OnCommand(kCmdToolbar, [this] {
    if (toolBar_ != nullptr) toolBar_->setVisible(!toolBar_->isVisible());
  });
  map.OnUpdateCommand(kCmdToolbar, [this](plat::ui::CmdUI& ui) { ui.SetCheck(toolBar_ != nullptr && toolBar_->isVisible() ? 1 : 0); });
  map.OnCommand(kCmdAbout, [this] { app_.OnAppAbout(); });
  map.OnCommand(kCmdInsertionFields, [this] { ManageInsertionFields(); });
  // New event and new task go through their lists, on their tabs.
  map.OnCommand(calendarcmd::kNewEvent, [this] {
    if (!tabView_ || !tabView_->HasTab(tabkind::kEvents)) return;
    SendCommand(tabcmd::kEvents);
    if (auto* list = dynamic_cast<CEventList*>(tabView_->GetList(tabkind::kEvents))) list->NewEvent();
  });
  map.OnCommand(calendarcmd::kNewTask, [this] {
    if (!tabView_ || !tabView_->HasTab(tabkind::kTasks)) return;
    SendCommand(tabcmd::kTasks);
    if (auto* list = dynamic_cast<CTaskList*>(tabView_->GetList(tabkind::kTasks))) list->NewTask();
  });
  for (const unsigned id : {calendarcmd::kNewEvent, calendarcmd::kNewTask}) {
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      const int kind = id == calendarcmd::kNewEvent ? tabkind::kEvents : tabkind::kTasks;
      if (IsMessagesOnly()) return RemoveUpdatedItem(ui);
      ui.Enable(tabView_ && tabView_->HasTab(kind));
    });
  }
  map.OnCommand(kCmdExit, [this] { OnClose(); });
  map.OnCommand(kCmdPrint, [this] {
    if (tabView_) (void)tabView_->OnFilePrint();
  });
  map.OnCommand(kCmdOptions, [this] { OnOptions(); });
  // Undo and Undo all act on the address book and the calendar, the parts
  // the document keeps an undo copy of.
  const auto undoable = [this] {
    const int kind = tabView_ ? tabView_->GetShownKind() : -1;
    return Document() != nullptr && Document()->HasUndoSnapshot() &&
           (kind == tabkind::kAddressBook || kind == tabkind::kEvents || kind == tabkind::kTasks);
  };
  map.OnCommand(kCmdUndo, [this, undoable] {
    if (undoable()) (void)Document()->Undo(true);
  });
  map.OnUpdateCommand(kCmdUndo, [undoable](plat::ui::CmdUI& ui) { ui.Enable(undoable()); });
  map.OnCommand(kCmdUndoAll, [this, undoable] {
    if (undoable()) (void)Document()->OnUndoAll();
  });
  map.OnUpdateCommand(kCmdUndoAll, [undoable](plat::ui::CmdUI& ui) { ui.Enable(undoable()); });
  // Edit > Copy takes the shown list's selection; Select all is always
  // offered.
  map.OnUpdateCommand(framelistcmd::kCopy, [this](plat::ui::CmdUI& ui) {
    auto* list = tabView_ ? dynamic_cast<CReportList*>(tabView_->GetCurrentList()) : nullptr;
    if (list == nullptr) return ui.Enable(false);
    list->OnUpdateSelectionCommand(ui);
  });
  map.OnUpdateCommand(framelistcmd::kSelectAll, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  // An empty list has nothing to print.
  map.OnUpdateCommand(kCmdPrint, [this](plat::ui::CmdUI& ui) {
    ui.Enable(tabView_ != nullptr && tabView_->CanPrint() && tabView_->GetCurrentList()->GetItemCount() > 0);
  });
  map.OnCommand(kCmdFileNew, [this] { app_.OnFileNew(); });
  map.OnCommand(kCmdReadNow, [this] {
    CBackGSMInfo* poll = PollObject();
    if (Document() == nullptr || poll == nullptr) return;
    const plat::ui::CursorShape cursor = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
    statusBar_.SetPaneText(0, LoadText(frametext::kBackgroundReading));
    (void)poll->ReadNow();
    statusBar_.SetPaneText(0, LoadText(frametext::kReady));
    (void)plat::ui::SetCursor(cursor);
  });
  map.OnUpdateCommand(kCmdReadNow, [this](plat::ui::CmdUI& ui) { ui.Enable(PollObject() != nullptr && !IsManagerBusy()); });
  map.OnCommand(kCmdPhonePanel, [this] {
    if (panelDock_ != nullptr) panelDock_->setVisible(!panelDock_->isVisible());
  });
  map.OnUpdateCommand(kCmdPhonePanel, [this](plat::ui::CmdUI& ui) { ui.SetCheck(IsPhonePanelShown() ? 1 : 0); });
  // A context menu asked of the frame (the keyboard's menu key, a click
  // beside the list) is the shown list's.
  map.OnMessage(plat::ui::WM_CONTEXTMENU, [this](plat::WParam, plat::LParam l) -> plat::LResult {
    plat::ui::ReportList* shown = tabView_ ? tabView_->GetCurrentList() : nullptr;
    if (shown == nullptr) return 0;
    const auto x = static_cast<std::int16_t>(static_cast<std::uint32_t>(l) & 0xFFFF);
    const auto y = static_cast<std::int16_t>((static_cast<std::uint32_t>(l) >> 16) & 0xFFFF);
    shown->OnContextMenu(plat::ui::Point{x, y});
    return 0;
  });
  BindMessageCommands();
  BindCalendarCommands();
  BindImportCommands();
  BindFrameCommands();
}

bool CMainFrame::OnCommand(unsigned id, unsigned code) {
  // A menu item, a key or a button (codes 0 and 1) runs only what the
  // update pass leaves enabled: a key must not do what the menu shows
  // greyed. The command counts as handled.
  if (code <= 1 && !IsCommandEnabled(id)) return true;
  if (plat::ui::Window::OnCommand(id, code)) return true;
  if (RouteToMessageList(id)) return true;
  return RouteToShownList(id, code);
}

bool CMainFrame::IsCommandEnabled(unsigned id) {
  // The update handlers of the frame, the tab view and the shown list, as
  // for a menu item; a command nobody updates stays enabled.
  plat::ui::CommandProbe probe(id);
  (void)UpdateOneItem(probe);
  return probe.enabled();
}

bool CMainFrame::RouteToShownList(unsigned id, unsigned code) {
  plat::ui::ReportList* shown = tabView_ ? tabView_->GetCurrentList() : nullptr;
  if (shown == nullptr) return false;
  if (auto* list = dynamic_cast<CReportList*>(shown)) {
    switch (id) {
      case framelistcmd::kDelete:
      case framelistcmd::kDeleteOther: list->OnDelete(); return true;
      case framelistcmd::kRemoveFromPhone: list->OnRemoveFromPhone(); return true;
      case framelistcmd::kProperties:
      case framelistcmd::kPropertiesOther:
      case framelistcmd::kPropertiesThird: list->OnProperties(); return true;
      case framelistcmd::kCopy: list->OnCopy(); return true;
      case framelistcmd::kSelectAll: list->SelectAll(); return true;
      default: break;
    }
  }
  return shown->OnCommand(id, code);
}

ICallListHost* CMainFrame::CallListHost() {
  if (!callListHost_) callListHost_ = std::make_unique<CCallListFrameHost>(app_, *this);
  return callListHost_.get();
}

void CMainFrame::SendCommand(unsigned id) { (void)OnCommand(id, 0); }

AddressListServices CMainFrame::AddressServices() {
  AddressListServices services;
  services.mainWindow = this;
  services.frame = this;
  services.messagesOnly = app_.GetCommandLine().IsMessagesOnly();
  services.numberFormatForced = Settings().autoNumberConv != 0;
  services.compose = [this](const ComposerRequest& request) { return ComposeMessage(request); };
  // The phone's EMS ability decides whether EMS is offered.
  services.composerServices = ComposerServices(nullptr);
  services.dial = [this](CContactNumber& entry) {
    if (CSyncManager* manager = app_.GetSyncManager()) manager->Dial(&entry);
  };
  services.synchronizeMessages = [this] {
    if (CSyncManager* manager = app_.GetSyncManager()) (void)manager->Synchronize(false, synccat::kMessages);
  };
  services.startMms = [this](const std::vector<std::string>& numbers) {
    CGSMSyncDoc* document = Document();
    return document != nullptr && document->StartMMSApp(numbers, CGSMSync::GetProgramFolder());
  };
  services.trace = [this](const std::string& line) {
    if (nuvgprs::CLogClient* log = app_.GetLog()) log->Write('E', 0, line);
  };
  return services;
}

void CMainFrame::SetTab(int tab) {
  CGSMSyncDoc* document = Document();
  if (document == nullptr || tab < 0) return;
  document->SetCurrentTab(tab);
  if (tabView_) tabView_->ShowCurrentTab();
  // After the tab's list exists: its menus are registered with it.
  UpdateViewMenus(tab);
  // The log tells support which list the user (or the program that started
  // this one on a view) had in front.
  if (nuvgprs::CLogClient* log = app_.GetLog()) {
    log->Write('I', 0, plat::Format("Tab %d shown%s", tab, IsMessagesOnly() ? " (SMS/EMS only)" : ""));
  }
}

void CMainFrame::ShowCallCounts(int completed, int missed, int total) {
  statusBar_.SetCallCount(completed, total);
  statusBar_.SetMissedCallCount(missed, total);
}

void CMainFrame::ShowCalendarCounts(bool tasks, MemoryCounter phone, int computerOnly) {
  if (tasks) {
    statusBar_.SetTaskCount(phone.used, phone.capacity);
    statusBar_.SetTaskPCOnlyCount(computerOnly);
  } else {
    statusBar_.SetEventCount(phone.used, phone.capacity);
    statusBar_.SetEventPCOnlyCount(computerOnly);
  }
}

void CMainFrame::OnTabShown(int tab) {
  UpdateCounters(tab);
  statusBar_.RepaintPanes();
  UpdateToolBar();
}


// The document's messages kept in the SIM and in the phone memory.
static std::pair<int, int> MessagesInMemories(const CGSMSyncDoc& document) {
  int sim = 0;
  int phone = 0;
  for (const auto& message : document.messages()) {
    sim += message->memory == 1 ? 1 : 0;
    phone += message->memory == 2 ? 1 : 0;
  }
  return {sim, phone};
}

// The counters of the tab, from the memory sizes of the last connection
// (the poll results keep the message counters current).
void CMainFrame::UpdateCounters(int tab) {
  CSyncManager* manager = app_.GetSyncManager();
  CGSMSyncDoc* document = Document();
  if (manager == nullptr || document == nullptr) return;
  // A used count the phone did not give is what the document holds there.
  const auto used = [&](int index, int counted) {
    const int value = manager->GetMemoryInfo(index);
    return value >= 0 ? value : counted;
  };
  if (tab == tabkind::kAddressBook) {
    ShowAddressBookCounters({}, {}, {});
  } else if (tab == tabkind::kReceived || tab == tabkind::kSent) {
    const auto [sim, phone] = MessagesInMemories(*document);
    statusBar_.SetSIMCount(used(kSimMsgUsed, sim), manager->GetMemoryInfo(kSimMsgSize));
    statusBar_.SetPhoneCount(used(kPhoneMsgUsed, phone), manager->GetMemoryInfo(kPhoneMsgSize));
  }
}

// A memory the document's maps do not know keeps the counters of the last
// connection.
// The address book's counters on the status bar: a memory `known` (its
// capacity set) shows that, another the last connection's sizes with the
// numbers the document keeps there. Each counter is set once, and the
// contacts are counted only for a memory that needs them.
void CMainFrame::ShowAddressBookCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) {
  const bool simKnown = sim.capacity >= 0;
  const bool phoneKnown = phone.capacity >= 0;
  CSyncManager* manager = app_.GetSyncManager();
  CGSMSyncDoc* document = Document();
  if (manager != nullptr && document != nullptr) {
    const auto used = [&](int index, int counted) {
      const int value = manager->GetMemoryInfo(index);
      return value >= 0 ? value : counted;
    };
    int simNumbers = 0;
    int phoneNumbers = 0;
    if (!simKnown || !phoneKnown) {
      for (const auto& contact : document->contacts()) {
        for (int i = 0; i < contact->GetNumberCount(); ++i) {
          const int code = contact->GetNumber(i).GetStorage();
          simNumbers += code == storage::kSim ? 1 : 0;
          phoneNumbers += code == storage::kPhone ? 1 : 0;
        }
      }
    }
    if (!simKnown) statusBar_.SetSIMCount(used(kSimUsed, simNumbers), manager->GetMemoryInfo(kSimSize));
    if (!phoneKnown) statusBar_.SetPhoneCount(used(kPhoneUsed, phoneNumbers), manager->GetMemoryInfo(kPhoneSize));
    if (vCard.capacity < 0) statusBar_.SetVCardCount(manager->GetMemoryInfo(kVCardUsed), manager->GetMemoryInfo(kVCardSize));
  }
  if (simKnown) statusBar_.SetSIMCount(sim.used, sim.capacity);
  if (phoneKnown) statusBar_.SetPhoneCount(phone.used, phone.capacity);
  if (vCard.capacity >= 0) statusBar_.SetVCardCount(vCard.used, vCard.capacity);
}

void CMainFrame::ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) {
  ShowAddressBookCounters(sim, phone, vCard);
  // The phone panel counts the same, so that it follows the user's moves
  // between the memories and not only the last connection.
  if (!phonePanel_) return;
  if (sim.capacity >= 0 && phone.capacity >= 0) {
    phonePanel_->SetContactCounts(sim.used, sim.capacity, phone.used, phone.capacity);
  }
  if (vCard.capacity >= 0) phonePanel_->SetVCardContactCount(vCard.used, vCard.capacity);
  // The message counters beside them: what the phone last said, else what
  // the document holds (a phone without a poll, the demonstration phone,
  // never says it).
  CSyncManager* manager = app_.GetSyncManager();
  CGSMSyncDoc* document = Document();
  if (manager == nullptr || document == nullptr) return;
  const auto [simMessages, phoneMessages] = MessagesInMemories(*document);
  const auto used = [&](int index, int counted) {
    const int value = manager->GetMemoryInfo(index);
    return value >= 0 ? value : counted;
  };
  phonePanel_->SetMessageCounts(used(kSimMsgUsed, simMessages), manager->GetMemoryInfo(kSimMsgSize),
                                used(kPhoneMsgUsed, phoneMessages), manager->GetMemoryInfo(kPhoneMsgSize));
}

// The messages in the SIM and the phone memory: the panel always, the
// status bar while a message tab shows.
void CMainFrame::ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) {
  if (onStatusBar) {
    statusBar_.SetSIMCount(sim.used, sim.capacity);
    statusBar_.SetPhoneCount(phone.used, phone.capacity);
  }
  if (!phonePanel_) return;
  phonePanel_->SetMessageCounts(sim.used, sim.capacity, phone.used, phone.capacity);
}

StatusCaps CMainFrame::Caps() const {
  StatusCaps caps;
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  if (device == nullptr) return caps;
  caps.events = device->IsVEventEnabled() != 0;
  caps.tasks = device->IsVTodoEnabled() != 0;
  caps.incomingCalls = device->IsIncomingCallEnabled() != 0;
  return caps;
}

CBackGSMInfo* CMainFrame::PollObject() const {
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  return device != nullptr ? device->GetPollThread() : nullptr;
}

void CMainFrame::OnProfileOpening() {
  memoryWarningArmed_ = true;
  firstPollDone_ = false;
}

// --- phone panel ----------------------------------------------------------------

void CMainFrame::BuildPhonePanel() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  phonePanel_ = std::make_unique<CPhonePanel>();
  if (!phonePanel_->Create(this)) {
    phonePanel_.reset();
    return;
  }
  phonePanel_->m_onProfileCommand = [this] { SendCommand(framecmd::kProfiles); };
  panelDock_ = new QDockWidget(window);
  panelDock_->setObjectName("phonePanel");
  panelDock_->setProperty(plat::ui::kControlIdProperty, static_cast<int>(kCmdPhonePanel));
  panelDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  panelDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // The panel's window becomes a plain child of the dock.
  phonePanel_->widget()->setWindowFlags(Qt::Widget);
  panelDock_->setWidget(phonePanel_->widget());
  window->addDockWidget(Qt::RightDockWidgetArea, panelDock_);
  CAppProfile profile;
  panelDock_->setVisible(profile.GetProfileInt(kToolbarSection, "Panel", 1) != 0);
  panelUserWidth_ = std::max(profile.GetProfileInt(kToolbarSection, kPanelWidthValue, 0), 0);
  // A width the user gives by dragging the panel's edge is kept; the
  // program's own fitting happens with no mouse button down.
  panelDock_->installEventFilter(new PanelWidthWatcher(*panelDock_, [this](int width) { panelUserWidth_ = width; }));
  FitPhonePanel();
}

void CMainFrame::FitPhonePanel() {
  QMainWindow* window = mainWindow();
  if (window == nullptr || panelDock_ == nullptr || !phonePanel_ || panelDock_->isFloating()) return;
  const int frame = std::max(panelDock_->width() - phonePanel_->widget()->width(), 0);
  int wanted = panelUserWidth_;
  if (wanted <= 0) {
    wanted = phonePanel_->PreferredWidth() + frame;
    if (wanted <= panelDock_->width()) return;
  }
  window->resizeDocks({panelDock_}, {wanted}, Qt::Horizontal);
}

bool CMainFrame::IsPhonePanelShown() const { return panelDock_ != nullptr && !panelDock_->isHidden(); }

void CMainFrame::FeedPhonePanel() {
  CSyncManager* manager = app_.GetSyncManager();
  if (!phonePanel_ || manager == nullptr) return;
  const std::string name = manager->GetProfileName(-1);
  const std::string phone = manager->GetPhoneText(-1);
  const std::string sim = manager->GetSIMText(-1);
  const std::string comment = manager->GetProfileComment(-1);
  phonePanel_->SetProfileInfo(name, phone, sim, comment);
  // The identity the connection read (the profile keeps it), and the
  // device of the profile's line.
  const std::string manufacturer = manager->GetProfileManufacturer(-1);
  const std::string model = manager->GetProfileModel(-1);
  const std::string version = manager->GetProfileString(profilekey::kProfileRevision, -1);
  const std::string serial = manager->GetProfileString(profilekey::kProfileSerial, -1);
  const std::string subscriber = manager->GetProfileString(profilekey::kProfileSubscriber, -1);
  const std::string device = manager->GetProfileString("DevName", -1);
  phonePanel_->SetDeviceInfo(device, manufacturer, model, version, std::nullopt, serial, subscriber);
  phonePanel_->SetContactCounts(manager->GetMemoryInfo(kSimUsed), manager->GetMemoryInfo(kSimSize),
                                manager->GetMemoryInfo(kPhoneUsed), manager->GetMemoryInfo(kPhoneSize));
  phonePanel_->SetMessageCounts(manager->GetMemoryInfo(kSimMsgUsed), manager->GetMemoryInfo(kSimMsgSize),
                                manager->GetMemoryInfo(kPhoneMsgUsed), manager->GetMemoryInfo(kPhoneMsgSize));
  phonePanel_->SetVCardContactCount(manager->GetMemoryInfo(kVCardUsed), manager->GetMemoryInfo(kVCardSize));
  phonePanel_->RedrawIndicators();
  FitPhonePanel();
}

// --- placement ------------------------------------------------------------------

void CMainFrame::RestoreWindowPlacement(int showCommand, int view) {
  CAppProfile profile;
  const auto value = [&](const char* name, int fallback) { return profile.GetProfileInt(kPlacementSection, name, fallback); };
  int show = showCommand;
  if (show == plat::ui::SW_SHOWNORMAL) show = value("showCmd", plat::ui::SW_SHOW);
  const int left = value("NormalLeft", -1);
  const int top = value("NormalTop", -1);
  const int right = value("NormalRight", 0);
  const int bottom = value("NormalBottom", 0);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen != nullptr ? screen->size() : QSize(1024, 768);
  const bool usable = left >= 0 && left < screenSize.width() && top >= 0 && top < screenSize.height() &&
                      right > left && bottom > top;
  if (usable) MoveWindow(left, top, right - left, bottom - top, false);
  if (view == 10) {
    ShowWindow(plat::ui::SW_SHOWMINIMIZED);
    return;
  }
  ShowWindow(show == plat::ui::SW_SHOWNORMAL ? plat::ui::SW_SHOW : show);
  CGSMSyncDoc* document = Document();
  if (view != 0 && document != nullptr) document->SetCurrentTab(view - 1);
  unsigned command = tabcmd::kAddressBook;
  switch (view) {
    case 2: command = tabcmd::kReceived; break;
    case 3: command = tabcmd::kSent; break;
    case 4: command = !tabView_ || tabView_->HasTab(tabkind::kEvents) ? tabcmd::kEvents : tabcmd::kAddressBook; break;
    case 5: command = !tabView_ || tabView_->HasTab(tabkind::kTasks) ? tabcmd::kTasks : tabcmd::kAddressBook; break;
    default: break;
  }
  PostMessage(plat::WM_COMMAND, command, 0);
}

void CMainFrame::SaveWindowPlacement() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  CAppProfile profile;
  const auto write = [&](const char* name, int v) { (void)profile.WriteProfileInt(kPlacementSection, name, v); };
  const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
  int show = plat::ui::SW_SHOWNORMAL;
  if (window->isMinimized()) show = plat::ui::SW_SHOWMINIMIZED;
  if (window->isMaximized()) show = plat::ui::SW_SHOWMAXIMIZED;
  write("flags", 0);
  write("showCmd", show);
  write("MinX", 0);
  write("MinY", 0);
  write("MaxX", 0);
  write("MaxY", 0);
  write("NormalLeft", normal.left());
  int right = normal.left() + normal.width();
  // The window comes back at least as wide as its narrower docked bar (the
  // phone panel beside the list, or the toolbar's row of buttons), so that
  // a docked bar is never cut off; a width the user chose above that stays.
  int limit = 0;
  if (panelDock_ != nullptr && !panelDock_->isHidden() && !panelDock_->isFloating()) limit = panelDock_->width();
  if (toolBar_ != nullptr && !toolBar_->isHidden() && !toolBar_->isFloating()) {
    const int toolbar = toolBar_->sizeHint().width();
    limit = limit > 0 ? std::min(limit, toolbar) : toolbar;
  }
  if (limit > 0 && normal.width() < limit) right = normal.left() + limit + 10;
  write("NormalRight", right);
  write("NormalTop", normal.top());
  write("NormalBottom", normal.top() + normal.height());
  (void)profile.WriteProfileInt(kToolbarSection, "Visible", toolBar_ != nullptr && toolBar_->isVisible() ? 1 : 0);
  (void)profile.WriteProfileInt(kToolbarSection, "Panel", IsPhonePanelShown() ? 1 : 0);
  (void)profile.WriteProfileInt(kToolbarSection, kPanelWidthValue, panelUserWidth_);
}

void CMainFrame::ActivateFrame() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  QWidget* popup = QApplication::activeModalWidget();
  if (popup == nullptr && lastPopup_ != nullptr && lastPopup_->isVisible()) popup = lastPopup_.data();
  if (popup != nullptr && popup != window) {
    popup->raise();
    popup->activateWindow();
  }
}

void CMainFrame::OnClose() {
  if (!IsWindowEnabled()) return;
  if (QApplication::activeModalWidget() != nullptr) return;
  if (!emergency_) SaveWindowPlacement();
  if (CGSMSyncDoc* document = Document()) {
    // The document's close check: its question about the changes, and the
    // tab view's lists destroyed once the program may go.
    if (!document->CanCloseFrame()) return;
    document->SaveSettings();
  }
  tray_.reset();
  closed_ = true;
  if (auto* window = dynamic_cast<FrameWidget*>(mainWindow())) {
    window->AllowClose();
    window->close();
  }
  QApplication::quit();
}

// --- services -------------------------------------------------------------------

std::string CMainFrame::LoadText(std::uint32_t id) const { return app_.GetAppEditionTexts().LoadString(id); }

const nuvedition::CEditionTexts& CMainFrame::EditionTexts() { return app_.GetAppEditionTexts(); }

int CMainFrame::MessageBoxRes(std::uint32_t textId, unsigned type) {
  return StandardMessageBoxRes(this, app_.GetAppEditionTexts(), textId, type);
}

int CMainFrame::MessageBoxStr(std::string_view text, unsigned type) {
  return StandardMessageBoxStr(this, app_.GetAppEditionTexts(), text, type);
}

int CMainFrame::MessageBoxRes(std::uint32_t stringId, std::uint32_t type, int) {
  return MessageBoxRes(stringId, static_cast<unsigned>(type));
}

SyncManagerServices* CMainFrame::ActiveSyncManager() {
  return Document() != nullptr ? app_.GetSyncManager() : nullptr;
}

CAppSettings& CMainFrame::Settings() { return app_.GetSettings(); }

void CMainFrame::SaveSettings() { app_.SaveSettings(); }

void CMainFrame::ShowBusyPrompt(std::string_view text) {
  statusBar_.SetPaneText(0, text.empty() ? LoadText(frametext::kReady) : std::string(text));
}

std::string CMainFrame::PresetNewPin() {
  CAppProfile profile;
  return ValidPresetNewPin(profile.GetProfileString(kSettingsSection, kPresetNewPinValue, kDefaultPresetNewPin));
}

void CMainFrame::ShowCallOptions(CGSMInfo_Generic* model) {
  CCallOptionSheet sheet(callsheet::kCaption, model, CallOptionContext{this, Document(), nullptr}, this);
  (void)sheet.DoModal();
}

CGSMSyncDoc* CMainFrame::Document() { return app_.GetDocument(); }

CalendarUiEnvironment CMainFrame::CalendarEnvironment() {
  CalendarUiEnvironment environment;
  environment.mainWindow = this;
  environment.messagesOnly = app_.GetCommandLine().IsMessagesOnly();
  environment.acceptsCategory = [this](int kind, int category) {
    const CSyncManager* manager = app_.GetSyncManager();
    if (manager == nullptr) return true;
    const auto accepted = [&](int value) {
      return kind == CCalendarItem::kTask ? manager->IsSupportedTaskValue(value) : manager->IsSupportedEventValue(value);
    };
    bool named = false;
    for (int value = 0; value < CCalendarItem::kCategoryCount && !named; ++value) named = accepted(value);
    return !named || accepted(category);
  };
  return environment;
}

// --- ISyncShell -------------------------------------------------------------------

ProfileWizardChoice CMainFrame::RunProfileWizard(CSyncManager& manager, bool firstOpening) {
  CProfilePropSheet sheet(LoadText(frametext::kAppTitle), this, MainWindow());
  (void)sheet.RunWizard(&manager, firstOpening);
  return sheet.Choice();
}

bool CMainFrame::RunAddDeviceWizard(CNUVLine& line) {
  constexpr std::uint32_t kSearchingCaption = 169;
  CAddWizard wizard(kSearchingCaption, MainWindow(), 0, app_.GetLog());
  wizard.m_frame = this;
  if (wizard.DoModal() != plat::ui::ID_WIZFINISH) return false;
  line = wizard.m_device;
  return true;
}

void CMainFrame::OnProfileOpened(bool isVirtual) {
  OnProfileOpening();
  // Nothing the previous phone's poll said holds for this one.
  snapshot_ = GSMInfoSnapshot{};
  snapshotValid_ = false;
  statusBar_.SetPhoneState(0, 0, -1, -1);
  if (phonePanel_) {
    phonePanel_->ForgetPhoneStatus();
    phonePanel_->m_connected = true;
    phonePanel_->m_phoneDataValid = !isVirtual;
  }
  FeedPhonePanel();
  statusBar_.SetConnected(true);
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  if (tabView_ && device != nullptr) {
    tabView_->ShowCalendarTabs(device->IsVEventEnabled() != 0 && device->IsVTodoEnabled() != 0);
    // The phone's call lists give both call tabs.
    const bool calls = device->IsIncomingCallEnabled() != 0;
    tabView_->ShowReceivedCallsTab(calls);
    tabView_->ShowDialledCallsTab(calls);
  }
  if (device != nullptr && device->GetPollThread() == nullptr) {
    // A phone without a poll thread (the demonstration phone) tells its
    // connection, network, battery and charge states once.
    const int connected = device->GetExtendedInfo(0);
    if (connected >= 0) {
      const int battery = device->GetExtendedInfo(2);
      const int signal = device->GetExtendedInfo(1);
      statusBar_.SetPhoneState(connected != 0 ? 1 : 0, std::max(device->GetExtendedInfo(3), 0), battery, signal);
      // The panel shows the same levels as the status bar.
      if (phonePanel_) phonePanel_->ShowLevels(battery, signal, phonePanel_->m_phoneDataValid);
    }
  }
}


// --- IDocumentPrompts ---------------------------------------------------------------

PromptAnswer CMainFrame::Ask(int stringId, std::string_view text) {
  (void)stringId;
  const bool okCancel = stringId == prompt::kUseComputerData;
  const unsigned type = okCancel ? plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION
                                 : plat::ui::MB_YESNOCANCEL | plat::ui::MB_ICONQUESTION;
  const int answer = MessageBoxStr(text, type);
  switch (answer) {
    case plat::ui::IDOK: return PromptAnswer::Ok;
    case plat::ui::IDYES: return PromptAnswer::Yes;
    case plat::ui::IDNO: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
  }
}

void CMainFrame::Tell(std::string_view text) {
  if (holdDocumentNotices_) {
    heldNotices_.emplace_back(text);
    return;
  }
  (void)MessageBoxStr(text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

std::optional<NumberDialogResult> CMainFrame::EditNumber(const NumberDialogRequest& request) {
  CGSMSyncDoc* document = Document();
  if (document == nullptr) return std::nullopt;
  CAddNumberDlg dlg(document, ContactPhoneFormatOf(*document), this);
  dlg.m_entry = request.entry;
  if (request.entry != nullptr) dlg.m_captionId = request.page;
  dlg.m_number = request.number;
  dlg.m_name = request.name;
  dlg.m_numberGiven = true;
  if (dlg.DoModal() != plat::ui::IDOK) return std::nullopt;
  // Moving the occupant of the wanted position took the document's undo
  // snapshot first: the document keeps it, so Undo puts the occupant back.
  NumberDialogResult result{dlg.m_location, dlg.m_position, dlg.m_type, dlg.m_name, dlg.m_number, dlg.m_user};
  result.undoTaken = dlg.m_occupantMoved;
  return result;
}

void CMainFrame::RevokeMainDropTarget() { exchange_->Revoke(); }

bool CMainFrame::RegisterMainDropTarget() { return exchange_->IsRegistered() || exchange_->Register(); }

// --- poll, ring, tray ------------------------------------------------------------

plat::LResult CMainFrame::OnGSMInfo(plat::WParam, plat::LParam lParam) {
  const std::string ready = LoadText(frametext::kReady);
  const std::string reading = LoadText(frametext::kBackgroundReading);
  if (lParam == 0) {
    if (statusBar_.GetPaneText(0) == ready) statusBar_.SetPaneText(0, reading);
    return 0;
  }
  CGSMSyncDoc* document = Document();
  if (document == nullptr) return 0;
  CBackGSMInfo* poll = PollObject();
  const bool own = poll != nullptr && poll->Cookie() == lParam;
  if (own) {
    GSMInfoSnapshot fresh;
    // A reading that reached no phone shows unknown, never the last
    // phone's values as if they were read now.
    const int valid = poll->GetGSMInfo(&fresh);
    snapshotValid_ = valid != 0;
    if (!snapshotValid_) {
      fresh.manufacturer = snapshot_.manufacturer;
      fresh.model = snapshot_.model;
    }
    snapshot_ = std::move(fresh);
  }
  ApplySnapshot(snapshot_, snapshotValid_, own);
  if (own) {
    unsigned count = 0;
    const bool firstPoll = !firstPollDone_;
    CMessageRecord* firstNew = nullptr;
    if (firstPoll) {
      firstPollDone_ = true;
      // The reading lists the unread messages once (the phone marks them
      // read): one that came between the profile's reading and this one
      // would otherwise be missing until the next full reading. Those the
      // document holds already are not added again.
      if (snapshotValid_ && !snapshot_.entries.empty() && !document->AddPolledMessages(snapshot_.entries).empty() &&
          tabView_) {
        tabView_->Refresh(DocumentPart::Messages);
      }
      for (const auto& message : document->messages()) {
        if (message->status == 0) ++count;  // received unread
      }
    } else if (snapshotValid_ && !snapshot_.entries.empty()) {
      // The parts of a long message are one new message, as the list shows it.
      const std::vector<CMessageRecord*> fresh = document->AddPolledMessages(snapshot_.entries);
      count = static_cast<unsigned>(fresh.size());
      if (!fresh.empty()) firstNew = fresh.front();
      if (count != 0 && tabView_) tabView_->Refresh(DocumentPart::Messages);
    }
    if (count != 0) ReactToNewMessages(count, firstNew, firstPoll);
    // Memory full: both memories known and used up. An unknown count
    // (-1) is never "full".
    CSyncManager* manager = app_.GetSyncManager();
    const int simTotal = manager != nullptr ? manager->GetMemoryInfo(kSimMsgSize) : -1;
    const int phoneTotal = manager != nullptr ? manager->GetMemoryInfo(kPhoneMsgSize) : -1;
    const bool simFull = snapshot_.simCount >= 0 && simTotal >= 0 && snapshot_.simCount >= simTotal;
    const bool phoneFull = snapshot_.phoneCount >= 0 && phoneTotal >= 0 && snapshot_.phoneCount >= phoneTotal;
    if (snapshotValid_ && simFull && phoneFull && (simTotal > 0 || phoneTotal > 0) && !snapshot_.entries.empty() &&
        memoryWarningArmed_) {
      memoryWarningArmed_ = false;
      (void)MessageBoxRes(frametext::kMemoryExhausted, plat::ui::MB_OK);
    }
    CBackGSMInfo::FreeGSMInfo(snapshot_);
    poll->ClearList(-1);
    // A task that fell due since the list was drawn shows as overdue now,
    // not only after the next edit or start.
    for (const auto& item : document->calendar()) {
      if (item->kind == CCalendarItem::kTask) item->UpdateOverdue();
    }
    if (auto* tasks = tabView_ ? dynamic_cast<CTaskList*>(tabView_->GetList(tabkind::kTasks)) : nullptr) {
      tasks->Invalidate(false);
    }
  }
  if (statusBar_.GetPaneText(0) == reading) statusBar_.SetPaneText(0, ready);
  if (toolBar_ != nullptr) toolBar_->update();
  return 0;
}

void CMainFrame::ApplySnapshot(const GSMInfoSnapshot& info, bool valid, bool own) {
  (void)own;
  if (valid && (info.simCount >= 0 || info.phoneCount >= 0)) {
    CGSMSyncDoc* document = Document();
    const int tab = document != nullptr ? document->GetCurrentTab() : 0;
    CSyncManager* manager = app_.GetSyncManager();
    // The counts the phone gave are the used counts from now on: the status
    // bar and the panel show them, not those of the connection.
    if (manager != nullptr) {
      if (info.simCount >= 0) manager->SetMemoryUsed(kSimMsgUsed, info.simCount);
      if (info.phoneCount >= 0) manager->SetMemoryUsed(kPhoneMsgUsed, info.phoneCount);
    }
    if ((tab == tabkind::kReceived || tab == tabkind::kSent) && manager != nullptr) {
      if (info.simCount >= 0) statusBar_.SetSIMCount(info.simCount, manager->GetMemoryInfo(kSimMsgSize));
      if (info.phoneCount >= 0) statusBar_.SetPhoneCount(info.phoneCount, manager->GetMemoryInfo(kPhoneMsgSize));
    }
    if (phonePanel_ && manager != nullptr) {
      phonePanel_->SetMessageCounts(info.simCount, manager->GetMemoryInfo(kSimMsgSize), info.phoneCount,
                                    manager->GetMemoryInfo(kPhoneMsgSize));
    }
  }
  const bool registered = valid && info.service != 0 && info.signal >= 0;
  statusBar_.SetPhoneState(valid ? (registered || info.signal >= 0 ? 1 : 0) : 0, 0, info.battery, info.signal);
  if (phonePanel_) phonePanel_->UpdateStatus(info, valid);
  // A phone without a vCard memory (or none at all) has no count there:
  // the pane keeps no figure of an earlier phone.
  CPhoneDevice* device = Device();
  if (device == nullptr || device->IsVCardEnabled() == 0) statusBar_.SetVCardCount(-1, -1);
}

void CMainFrame::ShowTrayIcon(std::string_view tip) {
  const std::string text(tip);
  if (tray_) {
    tray_->SetTip(text.c_str());
    return;
  }
  tray_ = std::make_unique<CTrayIcon>(*this, kTrayIconId, kTrayIconResource, text.c_str(), framemsg::kTrayNotify);
}

plat::LResult CMainFrame::OnTrayNotify(plat::WParam wParam, plat::LParam lParam) {
  if (!tray_ || !tray_->IsMyNotification(this, wParam, lParam)) return 0;
  if (lParam != plat::WM_LBUTTONDBLCLK) return 0;
  ActivateFrame();
  PostMessage(plat::WM_COMMAND, tabcmd::kReceived, 0);
  tray_.reset();
  return 0;
}

plat::LResult CMainFrame::OnRing(plat::WParam, plat::LParam lParam) {
  if (emergency_ || lParam == 0 || Document() == nullptr || callWindowOpen_) return 0;
  CPhoneDevice* device = Device();
  if (device == nullptr || device->GetRingThread() == nullptr) return 0;
  // The poll thread keeps off the port while the calls are read; the
  // window opens for the first incoming voice call the phone lists.
  const bool paused = device->SuspendPolling() != 0;
  std::vector<CallEntry> calls;
  int count = 0;
  (void)device->ListCalls(calls, count);
  const auto ringing = std::find_if(calls.begin(), calls.end(), [](const CallEntry& call) {
    return call.incoming == 1 && call.mode == 0 && (call.state == 4 || call.state == 5);
  });
  if (ringing != calls.end()) {
    const CContactNumber* known = Document()->FindNumber(ringing->number);
    if (IsWindowEnabled()) ActivateFrame();
    RunIncomingCallWindow(*device, ringing->number, known != nullptr ? known->GetName() : std::string());
  }
  if (paused) device->ResumePolling();
  return 0;
}

}  // namespace dravinsel
