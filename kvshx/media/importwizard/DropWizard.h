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
// One wizard per import, on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ImportItem.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"

namespace kvshx {

class CMediaProbe;

// Posted to the wizard's window: prepare the file of that index (wParam).
inline constexpr plat::MessageId WM_DW_PREPARE_ITEM = 0x4412;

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

class CDropWizard {
 public:
  CDropWizard();
  ~CDropWizard();
  CDropWizard(const CDropWizard&) = delete;
  CDropWizard& operator=(const CDropWizard&) = delete;

  // The application context's list (not owned) and the target phone's screen name.
  void SetImportList(CImportList* list) { m_pImportList = list; }
  void SetPhoneName(std::u16string_view screenName);
  void SetUi(std::unique_ptr<IDropWizardUi> ui) { m_pUi = std::move(ui); }
  // Called once with the close code when the wizard ends (1 after the pass).
  void SetCloseHandler(std::function<void(int code)> onClose) { m_OnClose = std::move(onClose); }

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

  [[nodiscard]] plat::WindowHandle GetWindow() const { return m_hWnd; }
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
  plat::WindowHandle m_hWnd;
};

}  // namespace kvshx
