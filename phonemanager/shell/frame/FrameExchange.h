#pragma once
// CFrameExchange: what the main window is to the data other programs hand
// the phone manager. It holds the window's drop target (CMainDropTarget),
// which is also the reader behind Edit > Paste, and is the frame around
// it: the document and the tab shown, the manager's busy flag, the address
// list's entry under the mouse and its editor for dragged numbers, the
// import settings (ConfImport, StoreFaxNum), and the windows an import
// opens (the new-numbers review, the contact editor, the event and task
// dialog, the progress window, message 154, a new message for dropped
// text on the sent messages).
//
// In the messages-only edition only the sent messages take anything (text
// for a new message): the address book and the calendar stay as they are.
//
// The EMS composer's editor takes the window's place as the drop target
// while its page lives (Revoke, then Register again).
#include <memory>

#include <filesystem>

#include "phonemanager/data/exchange/ImportDialogs.h"
#include "phonemanager/data/exchange/MapiLoader.h"
#include "phonemanager/data/exchangeui/MainDropTarget.h"

namespace dravinsel {

class CCalendarImportDialog;
class CImportContactEditor;
class CImportNewNumbers;
class CMainFrame;
class CSyncProgressDlg;
class FrameApp;

namespace exchangetext {
inline constexpr std::uint32_t kNoNumber = 154;
}  // namespace exchangetext

class CFrameExchange : public IMainDropFrame, public IImportHost {
 public:
  CFrameExchange(CMainFrame& frame, FrameApp& app);
  ~CFrameExchange() override;

  // The main window takes drops (again); false when it already does or
  // has no window.
  bool Register();
  void Revoke();
  [[nodiscard]] bool IsRegistered() const { return target_.RegisteredWindow() != nullptr; }
  // Edit > Paste and its update rule.
  plat::ui::DropEffect Paste() { return target_.Paste(); }
  [[nodiscard]] bool CanPaste() { return target_.CanPaste(); }
  // A file of another format than the program's own, taken as if it had
  // been dropped on the tab (the migration wizard's file): true when
  // something was taken.
  bool ImportFile(const std::filesystem::path& file, int tab);

  // IMainDropFrame
  CGSMSyncDoc* ActiveDocument() override;
  [[nodiscard]] int CurrentTab() const override;
  [[nodiscard]] bool IsBusy() const override;
  CContact* ContactAt(plat::ui::Point point) override;
  plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>& entries, CContact& contact) override;
  [[nodiscard]] ImportSettings Settings() const override;
  IImportHost& Host() override { return *this; }

  // IImportHost
  void BringMainWindowToFront() override;
  void PumpMessages() override;
  void BeginProgress(int titleId, int steps) override;
  [[nodiscard]] bool StepProgress() override;
  void EndProgress() override;
  void ShowNoNumberMessage() override;
  void OpenNewMessage(std::string_view text) override;
  void ClearSavedSelection() override;
  void RestoreSavedSelection() override;
  void RefreshAddressList() override;
  void RefreshCalendarList(int tab) override;
  [[nodiscard]] IImportContactEditor* ContactEditor() override;
  [[nodiscard]] IImportNewNumbers* NewNumbers() override;
  [[nodiscard]] IImportCalendarDialog* CalendarDialog() override;

 private:
  CMainFrame& frame_;
  FrameApp& app_;
  CMapiLoader mapi_;
  CMainDropTarget target_;
  // Made for the document of the import that asks for them.
  CGSMSyncDoc* dialogsDocument_ = nullptr;
  std::unique_ptr<CImportNewNumbers> review_;
  std::unique_ptr<CImportContactEditor> editor_;
  std::unique_ptr<CCalendarImportDialog> calendar_;
  std::unique_ptr<CSyncProgressDlg> progress_;
  // The dialogs made for the active document; false without one.
  bool MakeDialogs();
};

}  // namespace dravinsel
