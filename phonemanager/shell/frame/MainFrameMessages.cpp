// The main window's message commands: the lists' commands go to the list
// of the current message tab (a new message first shows the sent
// messages), File > Export runs the export dialog on the document.
#include <QApplication>
#include <QMainWindow>
#include <system_error>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/shell/frame/AppEventSound.h"
#include "phonemanager/shell/frame/DocumentRows.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "platform/files/Locations.h"
#include "platform/sound/WaveFile.h"
#include "platform/text/Format.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/MenuUtilities.h"
#include "phonemanager/shell/frame/MessageListHost.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/ExportDlg.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/messages/MessageSendList.h"

namespace dravinsel {
namespace {

// File > Export: the menu's command and the framework's own.
constexpr unsigned kFrameExportCommands[] = {32784, 57604};
// Commands of the message tabs' lists (the frame's Edit commands reach the
// list when no handler of the frame takes them).
constexpr unsigned kFrameMessageListCommands[] = {
    msgcmd::kReply,          msgcmd::kForward,       msgcmd::kDelete,   msgcmd::kRemoveFromPhone,
    msgcmd::kNewSmsForSelection, msgcmd::kResend,    msgcmd::kStoreInPhone, msgcmd::kSaveNumbers,
    msgcmd::kCallCorrespondent, msgcmd::kNewEmsForSelection};

// The new-message sound: the default scheme's "MailBeep", and the suite's
// own sound beside the program where the desktop names none.
constexpr std::string_view kNewMessageEvent = "MailBeep";
constexpr std::string_view kNewMessageScheme = ".Default";
constexpr std::string_view kNewMessageSoundFile = "newmail.wav";

}  // namespace

IMessageListHost* CMainFrame::MessageListHost() { return messageHost_.get(); }

// --- new messages found by the background reading -------------------------------

void CMainFrame::PlayNewMessageSound() {
  try {
    (void)ProvideAppEventSound(kNewMessageEvent, kNewMessageScheme,
                               plat::LocationPath(plat::Location::Install) / kNewMessageSoundFile);
  } catch (const std::system_error&) {
    // No install folder: only a sound the user named can play.
  }
  const bool played = PlayAppEventSound(kNewMessageEvent, kNewMessageScheme, plat::kSoundAsync);
  nuvgprs::LogTrace(app_.GetLog(), played ? 'D' : 'W', 1, "New messages : event sound %s %s", kNewMessageEvent,
                    played ? "played" : "not played (no sound file for the event, or it does not play)");
}

void CMainFrame::ShowNewMessage(CMessageRecord* message) {
  if (tabView_) tabView_->Refresh(DocumentPart::Messages);
  ActivateFrame();
  (void)SendMessage(plat::WM_COMMAND, tabcmd::kReceived, 0);
  if (tabView_ && !tabView_->IsInfoPanelShown()) tabView_->ShowInfoPanel(true);
  auto* list = tabView_ ? dynamic_cast<CMessageList*>(tabView_->GetList(tabkind::kReceived)) : nullptr;
  if (list == nullptr || message == nullptr) return;
  // Focusing the row shows the message in the preview below the list.
  if (list->SelectMessage(message, true) >= 0 && message->status == 0) list->SetMessagesModified(true);
}

void CMainFrame::ReactToNewMessages(unsigned count, CMessageRecord* first, bool firstPoll) {
  const int reaction = app_.GetSettings().onNewMsg;
  const std::string note = plat::Format(LoadText(frametext::kNewMessages), count);
  switch (reaction) {
    case 1: PlayNewMessageSound(); break;
    case 2: {
      CBackGSMInfo* poll = PollObject();
      if (poll != nullptr) poll->Suspend();
      auto* list = tabView_ ? dynamic_cast<CMessageList*>(tabView_->GetList(tabkind::kReceived)) : nullptr;
      if (list != nullptr) list->Refresh();
      QMainWindow* window = mainWindow();
      const bool watching = window != nullptr && !window->isMinimized() && QApplication::activeWindow() == window;
      PlayNewMessageSound();
      if (watching && list != nullptr && !firstPoll) {
        const std::string question = plat::Format(LoadText(frametext::kNewMessagesQuestion), count);
        if (MessageBoxStr(question, plat::ui::MB_YESNO | plat::ui::MB_ICONINFORMATION | plat::ui::MB_DEFBUTTON2 |
                                        plat::ui::MB_SYSTEMMODAL) == plat::ui::IDYES) {
          ShowNewMessage(first);
        }
      } else {
        (void)MessageBoxStr(note, plat::ui::MB_ICONINFORMATION | plat::ui::MB_SYSTEMMODAL | plat::ui::MB_SETFOREGROUND);
      }
      if (poll != nullptr) poll->Release();
      break;
    }
    case 3:
      PlayNewMessageSound();
      ShowTrayIcon(note);
      break;
    case 4:
      PlayNewMessageSound();
      ActivateFrame();
      PostMessage(plat::WM_COMMAND, tabcmd::kReceived, 0);
      break;
    default: break;
  }
}

// EMS ability 1 and 2: the phone takes standard subdivision only.
bool CMainFrame::PhoneTakesEms() const {
  CPhoneDevice* device = Device();
  const int ems = device != nullptr ? device->GetEMSAbility() : 0;
  return ems != 1 && ems != 2;
}

// Removing from the phone needs a selected message the phone holds.
bool CMainFrame::AnySelectedInPhone(const CMessageList& list) {
  for (const CMessageRecord* message : list.GetSelectedMessages()) {
    if (message->memory == msgmemory::kSim || message->memory == msgmemory::kPhone) return true;
  }
  return false;
}

// Storing takes messages kept only on the computer, and, on a phone that
// takes EMS, only those whose text fits their parts.
bool CMainFrame::CanStoreSelected(const CMessageList& list) {
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  const bool ems = device != nullptr && device->GetEMSAbility() != 0;
  const std::vector<CMessageRecord*> selected = list.GetSelectedMessages();
  if (selected.empty()) return false;
  for (const CMessageRecord* message : selected) {
    if (message->memory == msgmemory::kSim || message->memory == msgmemory::kPhone) return false;
    if (ems && message->GetPartLimit() < message->GetMeasuredLength()) return false;
  }
  return true;
}

bool CMainFrame::RouteToMessageList(unsigned id) {
  if (!tabView_) return false;
  auto* list = dynamic_cast<CMessageList*>(tabView_->GetCurrentList());
  if (list == nullptr) return false;
  switch (id) {
    case msgcmd::kEditDelete:
    case msgcmd::kEditRemoveFromPhone:
    case msgcmd::kCopy: return list->RunCommand(id);
    case 32829:
    case 32916:
    case 32918: list->OnProperties(); return true;
    default: return false;
  }
}

void CMainFrame::BindMessageCommands() {
  plat::ui::MessageMap& map = messageMap();
  for (const unsigned id : kFrameMessageListCommands) {
    map.OnCommand(id, [this, id] {
      if (!tabView_) return;
      // The address book has commands of the same ids (send, dial), and so
      // have the call lists.
      if (auto* list = dynamic_cast<CMessageList*>(tabView_->GetCurrentList())) (void)list->RunCommand(id);
      else if (auto* book = dynamic_cast<CAddressList*>(tabView_->GetCurrentList())) (void)book->RunCommand(id);
      else (void)RouteToShownList(id, 0);
    });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      // The numbers would go into the address book, which the messages-only
      // edition keeps read-only.
      if (id == msgcmd::kSaveNumbers && IsMessagesOnly()) return RemoveUpdatedItem(ui);
      if (auto* book = tabView_ ? dynamic_cast<CAddressList*>(tabView_->GetCurrentList()) : nullptr) {
        if (!book->UpdateCommand(ui)) ui.Enable(false);
        return;
      }
      // No EMS to a phone that takes none, from whichever list.
      if (id == msgcmd::kNewEmsForSelection && !PhoneTakesEms()) {
        ui.Enable(false);
        return;
      }
      auto* list = tabView_ ? dynamic_cast<CMessageList*>(tabView_->GetCurrentList()) : nullptr;
      auto* other = tabView_ ? dynamic_cast<CReportList*>(tabView_->GetCurrentList()) : nullptr;
      if (list == nullptr && other != nullptr) return other->OnUpdateSelectionCommand(ui);
      // Saving and dialling the numbers ask the list (a selected message
      // with a number); dialling also needs the phone.
      if (list != nullptr && (id == msgcmd::kSaveNumbers || id == msgcmd::kCallCorrespondent)) {
        const CSyncManager* manager = app_.GetSyncManager();
        if (id == msgcmd::kCallCorrespondent && (manager == nullptr || !manager->IsPhoneDataAvailable())) {
          ui.Enable(false);
          return;
        }
        list->OnUpdateNumberCommand(ui);
        return;
      }
      bool enable = list != nullptr && list->GetSelectedCount() > 0;
      if (enable && (id == msgcmd::kRemoveFromPhone || id == msgcmd::kStoreInPhone)) {
        enable = id == msgcmd::kRemoveFromPhone ? AnySelectedInPhone(*list) : CanStoreSelected(*list);
      }
      if (id == msgcmd::kReply || id == msgcmd::kForward) enable = enable && list->IsReceivedList();
      if (id == msgcmd::kResend || id == msgcmd::kNewSmsForSelection || id == msgcmd::kNewEmsForSelection) {
        enable = enable && !list->IsReceivedList();
      }
      ui.Enable(enable);
    });
  }
  // A new message is written on the sent messages' tab.
  for (const unsigned id : {msgcmd::kNewSms, msgcmd::kNewEms}) {
    map.OnCommand(id, [this, id] {
      if (!tabView_ || Document() == nullptr) return;
      SendCommand(tabcmd::kSent);
      if (auto* list = dynamic_cast<CMessageSendList*>(tabView_->GetList(tabkind::kSent))) {
        (void)list->NewMessage({}, id == msgcmd::kNewEms);
      }
    });
    // An EMS is not offered to a phone that takes none.
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      ui.Enable(Document() != nullptr && (id != msgcmd::kNewEms || PhoneTakesEms()));
    });
  }
  for (const unsigned id : kFrameExportCommands) {
    map.OnCommand(id, [this] {
      CGSMSyncDoc* document = Document();
      if (document == nullptr) return;
      CSyncManager* manager = app_.GetSyncManager();
      CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
      const bool calendar = device != nullptr && device->IsVEventEnabled() != 0 && device->IsVTodoEnabled() != 0;
      (void)OnFileExport(*document, calendar, this);
    });
    map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) { ui.Enable(Document() != nullptr); });
  }
}

}  // namespace dravinsel
