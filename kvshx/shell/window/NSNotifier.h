#pragma once
// The link between the shell view (or the import wizard) and the one pane
// that listens to it, and the view's window base that the panes call.
//
// CNSNotifier holds at most one listener (not owned): SetListener replaces
// the previous one, ClearListener forgets it, Notify hands the listener a
// copy of the notification. CNSViewBase adds what a pane asks of its host;
// the shell view and the import wizard each answer in their own way, and a
// pane never knows which of them it talks to.
#include <cstdint>
#include <string>

#include "kvshx/shell/ViewNotification.h"
#include "platform/messages/WindowHandle.h"

namespace kvshx {

class CEncoderSettings;
class CNSNotifier;

class CNSListener {
 public:
  virtual ~CNSListener() = default;
  virtual void OnNotify(CNSNotifier* sender, CViewNotification notification) = 0;
};

class CNSNotifier {
 public:
  virtual ~CNSNotifier() = default;
  virtual void SetListener(CNSListener* listener) { m_pListener = listener; }
  virtual void ClearListener(CNSListener* /*ignored*/) { m_pListener = nullptr; }
  virtual void Notify(CViewNotification notification) {
    if (m_pListener != nullptr) m_pListener->OnNotify(this, std::move(notification));
  }
  [[nodiscard]] CNSListener* Listener() const { return m_pListener; }

 private:
  CNSListener* m_pListener = nullptr;
};

// What the panes call on their host, in slot order. The first ten belong
// to the import wizard's current item (the picture editor's contract with
// it); the shell view answers them with nothing, 0 or -1. Operations
// without a shell-view meaning further down are the wizard's four combo
// boxes of settings (1096 type, 1097 audio encoder, 1098 attributes, 1099
// video encoder), answered the same way by the shell view.
//
// m_nKind tells the panes which host they are in: 32 the shell view, 64 the
// import wizard.
class CNSViewBase : public CNSNotifier {
 public:
  static constexpr std::int32_t kShellView = 32;
  static constexpr std::int32_t kImportWizard = 64;
  std::int32_t m_nKind = kShellView;

  // Current import item.
  // Non-zero: the edited picture is not to be stored when the wizard moves on.
  virtual int IsStoreSuppressed() = 0;
  // Non-zero when the current item needs no new files.
  virtual int IsItemStored() = 0;
  // Non-zero while the current item still has to be edited or converted.
  virtual int IsItemPending() = 0;
  // The current item must be stored again.
  virtual void OnPictureModified() = 0;
  // A new base name "%03X-%X" and the folder of the item at `index` (-1 the
  // current one); `*Bytes` are the buffers' sizes in bytes.
  virtual void GetNewFileNames(int index, std::u16string& baseName, std::size_t baseBytes, std::u16string& sourcePath,
                               std::size_t pathBytes) = 0;
  // The current item now uses these files: base name, work and source copy
  // names, the size, the extension, the zoom and six picture values.
  virtual void UpdateItemFiles(const char16_t* baseName, const char16_t* workName, const char16_t* sourceName,
                               std::int32_t size, const char16_t* extension, float zoom, std::int32_t v1,
                               std::int32_t v2, std::int32_t v3, std::int32_t v4, std::int32_t v5,
                               std::int32_t v6) = 0;
  virtual void SetSelection(std::int64_t start, std::int64_t end, std::int64_t length) = 0;
  virtual std::int64_t GetSelectionStart() = 0;
  virtual std::int64_t GetSelectionEnd() = 0;
  // The current item is not to be converted.
  virtual void OnItemNotStored() = 0;
  // The host's own.
  virtual plat::WindowHandle GetViewWindow() = 0;
  virtual void EnableToolbarButton2026(int enable) = 0;
  virtual void EnableToolbarButton2027(int enable) = 0;
  virtual void EnableExportButton(int enable) = 0;
  virtual int IsPhoneConnected() = 0;
  virtual int IsValidItemNumber(int number) = 0;
  // The largest file the phone takes for the item's format (0: no limit).
  virtual int GetMaxFileSize() = 0;
  // `bytes`: the buffer's size in bytes, terminator included.
  virtual void GetCurrentMobileName(std::u16string& name, std::size_t bytes) = 0;
  virtual void RefreshAfterChange() = 0;
  virtual void SetFocusToList() = 0;
  // Combo box 1096.
  virtual void ResetTypeCombo() = 0;
  virtual void TypeComboAddString(const char16_t* text) = 0;
  virtual int TypeComboFindExact(const char16_t* text) = 0;
  virtual void TypeComboSetSelection(int index) = 0;
  virtual int TypeComboGetSelection() = 0;
  virtual void TypeComboGetText(int index, std::u16string& text) = 0;
  virtual int TypeComboGetCount() = 0;
  virtual void TypeComboEnable(int enable) = 0;
  // Combo boxes 1097, 1098 and 1099, the same eight operations each.
  virtual void ResetAudioCombo() = 0;
  virtual void AudioComboAddString(const char16_t* text, std::uint32_t data) = 0;
  virtual void AudioComboSetSelection(int index) = 0;
  virtual int AudioComboGetSelection() = 0;
  virtual void AudioComboGetText(int index, std::u16string& text) = 0;
  virtual int AudioComboGetCount() = 0;
  virtual int AudioComboGetItemData(int index) = 0;
  virtual int AudioComboFindExact(const char16_t* text) = 0;
  virtual void AudioComboEnable(int enable) = 0;
  virtual void ResetAttributesCombo() = 0;
  virtual void AttributesComboAddString(const char16_t* text, std::uint32_t data) = 0;
  virtual void AttributesComboSetSelection(int index) = 0;
  virtual int AttributesComboGetSelection() = 0;
  virtual void AttributesComboGetText(int index, std::u16string& text) = 0;
  virtual int AttributesComboGetCount() = 0;
  virtual int AttributesComboGetItemData(int index) = 0;
  virtual int AttributesComboFindExact(const char16_t* text) = 0;
  virtual void AttributesComboEnable(int enable) = 0;
  virtual void ResetVideoCombo() = 0;
  virtual void VideoComboAddString(const char16_t* text, std::uint32_t data) = 0;
  virtual void VideoComboSetSelection(int index) = 0;
  virtual int VideoComboGetSelection() = 0;
  virtual void VideoComboGetText(int index, std::u16string& text) = 0;
  virtual int VideoComboGetCount() = 0;
  virtual int VideoComboGetItemData(int index) = 0;
  virtual int VideoComboFindExact(const char16_t* text) = 0;
  virtual void VideoComboEnable(int enable) = 0;
  virtual void ShowCacheWriteError() = 0;
  virtual int GetItemWidth() = 0;
  virtual int GetItemHeight() = 0;
  virtual CEncoderSettings GetEncoderSettings() = 0;
  virtual int GetItemAccepted() = 0;
  virtual void GetItemName(std::u16string& name) = 0;
  virtual void CancelAllChanges() = 0;
  // Marks the selected objects for deletion (restore 0) or takes the mark back (restore 1).
  virtual void DeleteSelection(int restore) = 0;
  virtual void SetItemAdded(int value) = 0;
  virtual int GetItemCount() = 0;
  virtual int IsItemExcluded() = 0;
  virtual void RefreshList() = 0;
};

}  // namespace kvshx
