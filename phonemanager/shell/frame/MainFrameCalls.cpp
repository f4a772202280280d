// The call windows the device opens for a number (ICallWindows): the voice
// call window on a phone that follows its calls, the simple call dialog on
// the others. While one is open the poll thread keeps off the port.
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/DocumentRows.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/VoiceCallDlg.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Marks the frame's call window open for the window's life.
class CallWindowMark {
 public:
  explicit CallWindowMark(std::atomic<bool>& open) : open_(open) { open_ = true; }
  ~CallWindowMark() { open_ = false; }
  CallWindowMark(const CallWindowMark&) = delete;
  CallWindowMark& operator=(const CallWindowMark&) = delete;

 private:
  std::atomic<bool>& open_;
};

}  // namespace

void CMainFrame::RunVoiceCallWindow(CPhoneDevice& device, std::string_view number, std::string_view name,
                                    bool dialAtOnce) {
  RunVoiceWindow(device, number, name, false, dialAtOnce);
}

void CMainFrame::RunIncomingCallWindow(CPhoneDevice& device, std::string_view number, std::string_view name) {
  RunVoiceWindow(device, number, name, true);
}

void CMainFrame::RunVoiceWindow(CPhoneDevice& device, std::string_view number, std::string_view name, bool incoming,
                                bool dialAtOnce) {
  CSyncManager* manager = app_.GetSyncManager();
  CallWindowMark mark(callWindowOpen_);
  CVoiceCallDlg window(device.GetPollThread(), device.GetRingThread(), &device, incoming, this);
  VoiceCallContext context;
  context.frame = this;
  context.document = Document();
  context.profile = manager;
  context.journalChanged = [this, manager](int) {
    if (tabView_) tabView_->Refresh(DocumentPart::Calls);
    // The emergency-call mode opens no profile: there is none to save into.
    if (manager != nullptr && !emergency_) (void)manager->SaveProfileFile();
  };
  context.newMessages = [this](const std::vector<CMessageRecord*>& fresh, bool chooserOpen) {
    const auto count = static_cast<unsigned>(fresh.size());
    // The received messages come to the front, with their panel, each new
    // one shown in the preview in turn.
    (void)SendMessage(plat::WM_COMMAND, tabcmd::kReceived, 0);
    if (tabView_ && !tabView_->IsInfoPanelShown()) tabView_->ShowInfoPanel(true);
    ActivateFrame();
    if (tabView_) tabView_->Refresh(DocumentPart::Messages);
    if (auto* list = tabView_ ? dynamic_cast<CMessageList*>(tabView_->GetList(tabkind::kReceived)) : nullptr) {
      for (CMessageRecord* message : fresh) (void)list->SelectMessage(message, true);
      list->SetMessagesModified(true);
    }
    if (chooserOpen) {
      (void)MessageBoxStr(plat::Format(LoadText(frametext::kNewMessages), count), plat::ui::MB_ICONINFORMATION);
      return static_cast<int>(plat::ui::IDOK);
    }
    return MessageBoxStr(plat::Format(LoadText(frametext::kNewMessagesQuestion), count), plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
  };
  window.SetContext(std::move(context));
  window.m_number = std::string(number);
  window.m_name = std::string(name);
  window.m_dialAtOnce = dialAtOnce;
  (void)window.DoModal();
}

void CMainFrame::RunCallDialog(CBackGSMInfo* poll, CGSMInfo_Generic* model, std::string_view number,
                               std::string_view name) {
  CallWindowMark mark(callWindowOpen_);
  CCallDlg dialog(poll, model, this);
  dialog.SetDocument(Document());
  dialog.m_number = std::string(number);
  dialog.m_name = std::string(name);
  (void)dialog.DoModal();
}

}  // namespace dravinsel
