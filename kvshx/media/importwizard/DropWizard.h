#pragma once
// CDropWizard: the import wizard's work on the pending import list, without
// its window — the classification of every file against the target phone
// (the rows of its file list and the state of its buttons) and the
// preparation pass that turns each accepted file into the files the cache
// stores for a phone object.
//
// Classification (Initialise): at most the first 100 items; each file gets
// its phone-side extension (".JPEG" → ".JPG" on both of its copies), is
// judged by the phone's capability snapshot and becomes one row: "Autorisé",
// "Doit être converti" or "Interdit", its size in Ko (at least 1) and a
// remark. Sounds get their encoder settings: the file's own when the phone
// takes its PCM or ADPCM as it is, else the user's defaults or the phone's
// best PCM format.
//
// Preparation (StartPreparation, then one posted 0x4412 per item): sounds
// are converted (or copied) under a new key, pictures are fitted into the
// phone's limits with their aspect kept and never enlarged, written in the
// phone's format with a preview at the phone's second size, videos copied.
// Every failure stays with its item: it is dropped (accepted 0) with its
// message or left unprepared; the pass goes on. Every file it writes lies in
// the item's folder (the cache's temporary folder) and is named by the
// wizard: "W", "O", "T" or "M", the key, the extension. At the end the close
// handler gets code 1 (the application context's end of wizard).
//
// The window (Show): the modeless, topmost dialog 525 "Assistant
// d'importation" over those rows — check boxes the user may clear (a row
// "Interdit" never stays checked), "Ajouter tout" (1), "Annuler" (2),
// "Modifier..." (1093) for the edit mode, where each checked, editable file
// gets a tab and is shown in the picture editor or the player, and
// "Avancé..." (1106) for the shown file's name or encoding dialog. The
// wizard is the panes' host there (CNSViewBase, kind 64): its operations
// work on the shown edit copy and the import item it stands for. At least
// 400 × 400 pixels. It ends by its close handler: 1 after the pass, 2 for
// "Annuler", the close box, or nothing to edit; the handler may delete the
// wizard.
//
// One wizard per import, on the user-interface thread.
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ImportItem.h"
#include "kvshx/shell/window/NSNotifier.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"
#include "platform/ui/Cursor.h"

class QWidget;

namespace kvshx {

class CMediaProbe;
class CPreviewBase;
struct CNSBrush;

// Posted to the wizard's window: prepare the file of that index (wParam).
inline constexpr plat::MessageId WM_DW_PREPARE_ITEM = 0x4412;
// The wizard's own messages: show the edit copy wParam; open it in the new
// panel; the panel's answer (wParam 1 or a close code); create the panel.
inline constexpr plat::MessageId WM_DW_SHOW_ITEM = 0x4408, WM_DW_OPEN_IN_PANEL = 0x4409, WM_DW_PANEL_ANSWER = 0x440A,
                                 WM_DW_CREATE_PANEL = 0x440B;

// The dialog and its controls.
inline constexpr std::uint16_t IDD_DROP_WIZARD = 525, IDD_IMPORT_ENCODING = 582, IDD_IMPORT_NAME = 588;
inline constexpr int IDC_DW_ADD_ALL = 1, IDC_DW_CANCEL = 2, IDC_DW_EXPLANATION = 1046, IDC_DW_LIST = 1048,
                     IDC_DW_LABEL = 1049, IDC_DW_MODIFY = 1093, IDC_DW_TABS = 1095, IDC_DW_FORMAT = 1096,
                     IDC_DW_AUDIO_ENCODER = 1097, IDC_DW_ATTRIBUTES = 1098, IDC_DW_VIDEO_ENCODER = 1099,
                     IDC_DW_ADVANCED = 1106;
// The wizard's hidden window, on which the pass and the end arrive.
inline constexpr char kDropWizardPassClass[] = "DropWizardPass_NSClass";
// The smallest the dialog gets.
inline constexpr std::int32_t kDropWizardMinSize = 400;
// Registers the templates 525, 582 and 588 with the framework (once is enough; again changes nothing).
void RegisterImportWizardTemplates();
// Takes away the window classes whose procedures are the wizard's (the
// module's detach, once no wizard is open); the next wizard registers them again.
void UnregisterImportWizardClasses();

// Language texts of the wizard.
namespace importtext {
inline constexpr std::uint32_t kColumnFile = 5270, kColumnState = 5271, kColumnSize = 5273, kColumnRemarks = 5277;
inline constexpr std::uint32_t kAllowed = 5301, kForbidden = 5302, kMustConvert = 5303, kSizeKo = 5115;
inline constexpr std::uint32_t kDirectXNote = 9016, kTooLargeForPhone = 9017, kConversionError = 9032;
inline constexpr std::uint32_t kNotFound = 9035, kTooLarge = 9036, kTooHigh = 9037, kNotValid = 9038,
                               kTooWide = 9039, kTooWideAndHigh = 9040, kNotSupported = 9041, kNotEditable = 9042,
                               kMustBeChanged = 9043;
}  // namespace importtext

// One row of the file list; `checked` is its check box.
struct CImportRow {
  std::u16string file;
  std::u16string state;
  std::u16string size;
  std::u16string remark;
  bool checked = false;
};

// What the wizard shows beyond its list.
class IDropWizardUi {
 public:
  virtual ~IDropWizardUi() = default;
  // A box captioned "Dravinsel Multimedia", topmost, with the icon given (MB_ICON...).
  virtual void ShowMessage(std::u16string_view text, unsigned icon) = 0;
  // The DirectX note (template 581, "Ne plus afficher ce message"): the check box state.
  virtual bool ShowDirectXNote(std::u16string_view text) = 0;
  // The pass's wait dialog (template 577): opened with a range, one step per item, then full and closed.
  virtual void OpenWaitDialog(int range) = 0;
  virtual void StepWaitDialog() = 0;
  virtual void CloseWaitDialog() = 0;
};
// The extension's own boxes and dialogs.
[[nodiscard]] std::unique_ptr<IDropWizardUi> MakeApplicationDropWizardUi();

// Fits a picture of w × h into a limit: the size kept when it fits, else
// reduced in proportion until both sides fit (never enlarged, at least 1).
[[nodiscard]] CResolution FitPictureInto(CResolution picture, CResolution limit);

class CDropWizard : public CNSWindow, public CNSViewBase {
 public:
  CDropWizard();
  ~CDropWizard() override;
  CDropWizard(const CDropWizard&) = delete;
  CDropWizard& operator=(const CDropWizard&) = delete;

  // The application context's list (not owned) and the target phone's screen name.
  void SetImportList(CImportList* list) { m_pImportList = list; }
  void SetPhoneName(std::u16string_view screenName);
  void SetUi(std::unique_ptr<IDropWizardUi> ui) { m_pUi = std::move(ui); }
  // Called once with the close code when the wizard ends (1 after the pass).
  void SetCloseHandler(std::function<void(int code)> onClose) { m_OnClose = std::move(onClose); }

  // The modeless dialog 525 on `parent`, topmost, classified and filled
  // (Initialise runs at its WM_INITDIALOG); null when it could not be made.
  NSWindowHandle Show(NSWindowHandle parent);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;
  // The images of the application context the dialog paints with: two for
  // the dialog (band, texture) and the parameter dialogs' header.
  void SetImages(const plat::Bitmap* band, const plat::Bitmap* texture, const plat::Bitmap* header) {
    m_pBand = band;
    m_pTexture = texture;
    m_pHeader = header;
  }

  // The classification; always handled.
  int Initialise();
  // "Ajouter tout" without its window: the wait dialog and the first posted item.
  void StartPreparation();
  // One item of the pass, then the next posted, or the end.
  void PrepareItem(std::size_t index);

  // A new key "%03X-%X" (the wizard's counter raised first, the time in
  // seconds). The drop target numbers its copies the same way, so within
  // one second a key may already name files of the folder: the counter is
  // raised on until no "W", "O", "T" or "M" file of the extension has it.
  [[nodiscard]] std::u16string MakeNewKey(const std::u16string& folder, const std::u16string& extension);

  // The dialog (null before Show and after its end).
  [[nodiscard]] NSWindowHandle GetDialog() const { return m_hWnd; }
  [[nodiscard]] bool IsEditMode() const { return m_bEditMode; }
  [[nodiscard]] const std::vector<std::unique_ptr<CImportItem>>& EditList() const { return m_EditList; }
  [[nodiscard]] int ShownIndex() const { return m_nShownIndex; }
  [[nodiscard]] CPreviewBase* Panel() const { return m_pPanel.get(); }
  [[nodiscard]] std::int32_t PanelCategory() const { return m_nPanelCategory; }

  // --- the panes' host (CNSViewBase), on the shown edit copy ---
  int IsStoreSuppressed() override;
  int IsItemStored() override;
  int IsItemPending() override;
  void OnPictureModified() override;
  void GetNewFileNames(int index, std::u16string& baseName, std::size_t baseBytes, std::u16string& sourcePath,
                       std::size_t pathBytes) override;
  void UpdateItemFiles(const char16_t* baseName, const char16_t* workName, const char16_t* sourceName,
                       std::int32_t size, const char16_t* extension, float zoom, std::int32_t v1, std::int32_t v2,
                       std::int32_t v3, std::int32_t v4, std::int32_t v5, std::int32_t v6) override;
  void SetSelection(std::int64_t start, std::int64_t end, std::int64_t length) override;
  std::int64_t GetSelectionStart() override;
  std::int64_t GetSelectionEnd() override;
  void OnItemNotStored() override;
  plat::WindowHandle GetViewWindow() override;
  void EnableToolbarButton2026(int) override {}
  void EnableToolbarButton2027(int) override {}
  void EnableExportButton(int) override {}
  int IsPhoneConnected() override { return 0; }
  int IsValidItemNumber(int size) override;
  int GetMaxFileSize() override;
  void GetCurrentMobileName(std::u16string& name, std::size_t bytes) override;
  void RefreshAfterChange() override {}
  void SetFocusToList() override {}
  void ResetTypeCombo() override;
  void TypeComboAddString(const char16_t* text) override;
  int TypeComboFindExact(const char16_t* text) override;
  void TypeComboSetSelection(int index) override;
  int TypeComboGetSelection() override;
  void TypeComboGetText(int index, std::u16string& text) override;
  int TypeComboGetCount() override;
  void TypeComboEnable(int enable) override;
  void ResetAudioCombo() override;
  void AudioComboAddString(const char16_t* text, std::uint32_t data) override;
  void AudioComboSetSelection(int index) override;
  int AudioComboGetSelection() override;
  void AudioComboGetText(int index, std::u16string& text) override;
  int AudioComboGetCount() override;
  int AudioComboGetItemData(int index) override;
  int AudioComboFindExact(const char16_t* text) override;
  void AudioComboEnable(int enable) override;
  void ResetAttributesCombo() override;
  void AttributesComboAddString(const char16_t* text, std::uint32_t data) override;
  void AttributesComboSetSelection(int index) override;
  int AttributesComboGetSelection() override;
  void AttributesComboGetText(int index, std::u16string& text) override;
  int AttributesComboGetCount() override;
  int AttributesComboGetItemData(int index) override;
  int AttributesComboFindExact(const char16_t* text) override;
  void AttributesComboEnable(int enable) override;
  void ResetVideoCombo() override;
  void VideoComboAddString(const char16_t* text, std::uint32_t data) override;
  void VideoComboSetSelection(int index) override;
  int VideoComboGetSelection() override;
  void VideoComboGetText(int index, std::u16string& text) override;
  int VideoComboGetCount() override;
  int VideoComboGetItemData(int index) override;
  int VideoComboFindExact(const char16_t* text) override;
  void VideoComboEnable(int enable) override;
  void ShowCacheWriteError() override {}
  int GetItemWidth() override;
  int GetItemHeight() override;
  CEncoderSettings GetEncoderSettings() override;
  int GetItemAccepted() override;
  void GetItemName(std::u16string& name) override;
  void CancelAllChanges() override {}
  void DeleteSelection(int) override {}
  void SetItemAdded(int value) override;
  int GetItemCount() override;
  int IsItemExcluded() override;
  void RefreshList() override {}
  [[nodiscard]] const std::vector<CImportRow>& Rows() const { return m_Rows; }
  [[nodiscard]] std::size_t FileCount() const;
  [[nodiscard]] int AcceptedCount() const { return m_nAccepted; }
  [[nodiscard]] int NotEditableCount() const { return m_nNotEditable; }
  [[nodiscard]] bool IsInitialised() const { return m_bInitialised; }
  [[nodiscard]] bool IsAddAllEnabled() const { return m_bAddAllEnabled; }
  [[nodiscard]] bool IsModifyEnabled() const { return m_bModifyEnabled; }
  [[nodiscard]] bool IsAdvancedVisible() const { return m_bAdvancedVisible; }
  [[nodiscard]] bool IsClosed() const { return m_bClosed; }
  [[nodiscard]] const std::u16string& PhoneName() const { return m_szPhoneName; }

 private:
  void ClassifyItem(CImportItem& item, CImportRow& row, bool& mustConvertSeen, bool& directXNoteShown);
  void ApplyDefaultSoundSettings(CImportItem& item) const;
  void CanonicalExtension(CImportItem& item) const;
  void PrepareVideo(CImportItem& item);
  void PrepareSound(CImportItem& item);
  void PreparePicture(CImportItem& item);
  void EndPass();
  [[nodiscard]] std::u16string Text(std::uint32_t id) const;
  void Message(std::uint32_t id, std::u16string_view value, unsigned icon);
  void CreatePassWindow();
  // The window side.
  void OnInitDialog(NSWindowHandle hDlg);
  void OnCommand(NSWindowHandle hDlg, unsigned id, unsigned code);
  void OnListNotify(NSWindowHandle hDlg, const struct NSListNotify& notify);
  void OnSize(NSWindowHandle hDlg, std::int32_t width, std::int32_t height);
  void OnPaint(NSWindowHandle hDlg);
  void LayOutControls(NSWindowHandle hDlg);
  void LayOutPanel(NSWindowHandle hDlg);
  void ApplyButtonStates(NSWindowHandle hDlg);
  void OnAddAll(NSWindowHandle hDlg);
  void OnCancel(NSWindowHandle hDlg);
  void OnModify(NSWindowHandle hDlg);
  void OnAdvanced(NSWindowHandle hDlg);
  void ShowEditItem(int index);
  void CreatePanel();
  void OpenInPanel(int index);
  void OnPanelAnswer(int code);
  void DeletePanel();
  void Close(int code);
  // Notification 50 to the panel: finish (1 add all, 2 cancel, 99 leave this file) and answer.
  void SendFinish(std::uint32_t value);
  void EndWizard(int code);
  // The wait cursor and the mouse capture of the pass: taken once by "Ajouter
  // tout", given back however the wizard ends (pass done, panel's cancel,
  // destruction).
  void BeginWait(NSWindowHandle hDlg);
 public:
  // Owner-drawn rows for the list (its template's owner-drawn fixed style):
  // set before Show. Each cell's text at 2 pixels from the column's left
  // and 1 from the row's top, cut with "..." to the column's width less 4
  // pixels; highlight colours for a selected row, a focus rectangle round
  // the focused one; rows as high as the font plus its descent, leading and 1.
  void SetOwnerDrawnRows(bool ownerDrawn) { m_bOwnerDrawnRows = ownerDrawn; }
  // A cell's text as an owner-drawn row shows it in `width` pixels.
  [[nodiscard]] static QString FitCellText(const QString& text, const QFontMetrics& metrics, int width);
  [[nodiscard]] static int OwnerDrawnRowHeight(const QFontMetrics& metrics);

 private:
  void EndWait();
  void RunEncodingDialog(NSWindowHandle hDlg, CImportItem& copy, CImportItem& item);
  // Posted to the pass window: the wizard ends with the code (wParam).
  static constexpr plat::MessageId kMsgEnd = 0x4430;
  friend plat::LResult DropWizardPassProc(plat::WindowHandle, plat::MessageId, plat::WParam, plat::LParam);
  void SetTabText(int index, const CImportItem& copy);
  [[nodiscard]] CImportItem* Current() const;
  [[nodiscard]] CImportItem* ItemOf(const CImportItem* copy) const;
  [[nodiscard]] CImportItem* ItemAt(int index) const;
  // The panels' window: a window of the framework's table inside the
  // dialog, shown through a surface widget; what the panes post to their
  // host's window arrives there and is handed to the dialog's procedure.
  class CPanelHost;
  friend class CPanelHost;

  CImportList* m_pImportList = nullptr;
  std::u16string m_szPhoneName;
  std::unique_ptr<CDeviceCaps> m_pCaps;
  CMediaProbe* m_pProbe = nullptr;
  std::unique_ptr<IDropWizardUi> m_pUi;
  std::function<void(int)> m_OnClose;
  std::vector<CImportRow> m_Rows;
  int m_nAccepted = 0;
  int m_nNotEditable = 0;
  bool m_bInitialised = false;
  bool m_bAddAllEnabled = false;
  bool m_bModifyEnabled = false;
  bool m_bAdvancedVisible = true;
  bool m_bClosed = false;
  std::uint32_t m_nKeyCounter = 0;
  plat::WindowHandle m_hPassWnd;

  const plat::Bitmap* m_pBand = nullptr;
  const plat::Bitmap* m_pTexture = nullptr;
  const plat::Bitmap* m_pHeader = nullptr;
  std::unique_ptr<CNSBrush> m_pBrush;
  bool m_bCancelRequested = false;
  bool m_bEditMode = false;
  bool m_bWaitShown = false;
  bool m_bWaitCursor = false;
  bool m_bOwnerDrawnRows = false;
  plat::ui::CursorShape m_nRestoreCursor = plat::ui::CursorShape::Arrow;
  bool m_bInAdvanced = false;
  bool m_bFilling = false;
  std::int32_t m_nComboBottom[4] = {};
  int m_nInitialAccepted = 0;
  int m_nShownIndex = -1;
  int m_nSelectedIndex = -1;
  std::int32_t m_nPanelCategory = 0;
  std::unique_ptr<CPreviewBase> m_pPanel;
  std::unique_ptr<CPanelHost> m_pPanelHost;
  QWidget* m_pPanelSurface = nullptr;
  std::vector<std::unique_ptr<CImportItem>> m_EditList;
};

}  // namespace kvshx
