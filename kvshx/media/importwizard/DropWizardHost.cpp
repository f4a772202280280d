// What the editor panels ask of the wizard, their host: the shown edit
// copy, the import item it stands for, and the dialog's four hidden combo
// boxes of settings.
#include <QComboBox>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Dialog.h"

namespace kvshx {
namespace {

// Answers what an editor panel asks about the shown file and takes its edits back. Two objects
// stand for that file: the edit copy in m_EditList, picked by m_nShownIndex, and the item in
// m_pImportList that the copy's m_nSourceIndex points to. Current() finds the first and ItemOf()
// the second; either gives null when its index or list does not fit, and the callers then answer
// 0, an empty value or do nothing. UpdateItemFiles, SetSelection and SetItemAdded write to both,
// so the two stay in step. The combo box methods look their control up by id on each call and
// share helpers that accept a missing one.
QComboBox* ComboOf(NSWindowHandle hDlg, int id) {
  plat::ui::Dialog* dialog = hDlg ? NSDialogOf(hDlg) : nullptr;
  return dialog != nullptr ? qobject_cast<QComboBox*>(dialog->FindControl(id)) : nullptr;
}

QString QText(const char16_t* text) { return text != nullptr ? QString::fromUtf16(text) : QString(); }

void ComboReset(QComboBox* combo, bool disable) {
  if (combo == nullptr) return;
  combo->clear();
  if (disable) combo->setEnabled(false);
}
void ComboAdd(QComboBox* combo, const char16_t* text, std::uint32_t data, bool withData) {
  if (combo == nullptr) return;
  if (withData) {
    // Stored as qulonglong because ComboData reads it back with toULongLong.
    combo->addItem(QText(text), QVariant::fromValue<qulonglong>(data));
    combo->setEnabled(true);
  } else {
    combo->addItem(QText(text));
  }
}
void ComboSelect(QComboBox* combo, int index) {
  // An index out of range clears the selection instead of being ignored: with 3 entries, both 3
  // and -5 end up as -1, nothing selected.
  if (combo != nullptr) combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}
int ComboSelection(QComboBox* combo) { return combo != nullptr ? combo->currentIndex() : -1; }
void ComboText(QComboBox* combo, int index, std::u16string& text) {
  // On a bad index the caller's text keeps its old content, so it must not be read as an answer.
  if (combo == nullptr || index < 0 || index >= combo->count()) return;
  text = combo->itemText(index).left(260).toStdU16String();
}
// -1 tells a missing control from an empty box, which gives 0.
int ComboCount(QComboBox* combo) { return combo != nullptr ? combo->count() : -1; }
int ComboData(QComboBox* combo, int index) {
  if (combo == nullptr || index < 0 || index >= combo->count()) return -1;
  // An entry added without data reads as 0 here; -1 is the answer for no box or an index out of
  // range.
  return int(combo->itemData(index).toULongLong());
}
int ComboFind(QComboBox* combo, const char16_t* text) {
  if (combo == nullptr) return -1;
  return combo->findText(QText(text), Qt::MatchFixedString);  // exact, without regard to case, as CB_FINDSTRINGEXACT
}
void ComboEnable(QComboBox* combo, int enable) {
  if (combo != nullptr) combo->setEnabled(enable != 0);
}

}  // namespace

// m_nShownIndex moves only when CreatePanel takes up a new tab. While a tab change is under way
// this is still the copy whose panel is being left. The pointer belongs to m_EditList and dies
// when OnModify clears that list.
CImportItem* CDropWizard::Current() const {
  if (m_nShownIndex < 0 || std::size_t(m_nShownIndex) >= m_EditList.size()) return nullptr;
  return m_EditList[std::size_t(m_nShownIndex)].get();
}

// Tab and file numbers differ as soon as a file is left out of editing: of files 0 to 3 with file
// 1 unchecked, the copy at tab 1 has m_nSourceIndex 2.
CImportItem* CDropWizard::ItemOf(const CImportItem* copy) const {
  if (copy == nullptr || m_pImportList == nullptr || copy->m_nSourceIndex < 0 ||
      std::size_t(copy->m_nSourceIndex) >= FileCount())
    return nullptr;
  return (*m_pImportList)[std::size_t(copy->m_nSourceIndex)].get();
}

// index counts the import list, not the tabs, and -1 means the shown file. Other negative or too
// large values give null.
CImportItem* CDropWizard::ItemAt(int index) const {
  if (index == -1) return ItemOf(Current());
  if (m_pImportList == nullptr || index < 0 || std::size_t(index) >= FileCount()) return nullptr;
  return (*m_pImportList)[std::size_t(index)].get();
}

// OnCancel sets the flag before it tells the panel to finish, so a panel that asks while finishing
// already gets 1.
int CDropWizard::IsStoreSuppressed() { return m_bCancelRequested ? 1 : 0; }

int CDropWizard::IsItemStored() {
  const CImportItem* copy = Current();
  if (copy == nullptr) return 0;
  // A copy that is not accepted counts as stored whatever its m_bPrepared says, as nothing of it
  // remains to be saved.
  return copy->m_bAccepted == 0 ? 1 : copy->m_bPrepared;
}

int CDropWizard::IsItemPending() {
  const CImportItem* copy = Current();
  return copy != nullptr ? copy->m_bMustConvert : 0;
}

// Drops the copy's flag alone, so IsItemStored answers 0 for an accepted copy until
// UpdateItemFiles or OnItemNotStored sets it again. The item keeps its own m_bPrepared.
void CDropWizard::OnPictureModified() {
  if (CImportItem* copy = Current()) copy->m_bPrepared = 0;
}

// Hands out a fresh key and the item's folder. The sizes are in bytes: half of them are char16_t
// units and one unit is kept back, so 64 bytes allow 31 units and anything below 4 bytes gives an
// empty text.
void CDropWizard::GetNewFileNames(int index, std::u16string& baseName, std::size_t baseBytes,
                                  std::u16string& sourcePath, std::size_t pathBytes) {
  const CImportItem* item = ItemAt(index);
  // A key no file of the folder has yet (the pass and the drop target number theirs in the same second).
  const std::u16string key = item != nullptr ? MakeNewKey(item->m_szFolder, item->m_szExtension) : [this] {
    char text[32];
    // Without an item there is no folder to compare with, so the key is a counter and the time in
    // hexadecimal. The counter, raised first, keeps two keys of the same second apart: after 4 the
    // key starts with 005.
    std::snprintf(text, sizeof text, "%03X-%X", unsigned(++m_nKeyCounter), unsigned(std::time(nullptr)));
    return plat::Utf8ToWide(text);
  }();
  baseName = key.substr(0, baseBytes / 2 > 0 ? baseBytes / 2 - 1 : 0);
  sourcePath = item != nullptr ? item->m_szFolder.substr(0, pathBytes / 2 > 0 ? pathBytes / 2 - 1 : 0) : u"";
}

void CDropWizard::UpdateItemFiles(const char16_t* baseName, const char16_t* workName, const char16_t* sourceName,
                                  std::int32_t size, const char16_t* extension, float zoom, std::int32_t v1,
                                  std::int32_t v2, std::int32_t v3, std::int32_t v4, std::int32_t v5,
                                  std::int32_t v6) {
  CImportItem* copy = Current();
  CImportItem* item = ItemOf(copy);
  // Both must exist here, unlike in SetSelection, or nothing is written.
  if (copy == nullptr || item == nullptr) return;
  for (CImportItem* target : {copy, item}) {
    // A null name means unchanged. Size, zoom and the six values have no such mark and are
    // overwritten each time, so the caller must pass the current ones.
    if (baseName != nullptr) target->m_szKey = baseName;
    if (workName != nullptr) target->m_szWorkName = workName;
    if (sourceName != nullptr) target->m_szSourceName = sourceName;
    // The editor's files carry the format it wrote (a converted picture's
    // differs from the dropped file's): the item must name them by it.
    if (extension != nullptr && *extension != u'\0') target->m_szExtension = extension;
    target->m_nFileSize = size;
    target->m_fZoom = zoom;
    target->m_PictureValues = {v1, v2, v3, v4, v5, v6};
    // The pass keeps the editor's files.
    target->m_bEdited = 1;
    target->m_bPrepared = 1;
  }
  // The title is not an argument, so the copy takes the item's. The extension is equal already if
  // one was passed; after a null or empty one this brings the copy into line.
  copy->m_szTitle = item->m_szTitle;
  copy->m_szExtension = item->m_szExtension;
}

void CDropWizard::SetSelection(std::int64_t start, std::int64_t end, std::int64_t length) {
  CImportItem* copy = Current();
  CImportItem* item = ItemOf(copy);
  for (CImportItem* target : {copy, item}) {
    // Skipped one by one, so the copy still takes the selection when no item belongs to it.
    if (target == nullptr) continue;
    target->m_llSelectionStart = start;
    target->m_llSelectionEnd = end;
    target->m_llLength = length;
    // Set even if it was 0 before; IsItemPending reports it from the copy.
    target->m_bMustConvert = 1;
  }
}

std::int64_t CDropWizard::GetSelectionStart() {
  const CImportItem* copy = Current();
  return copy != nullptr ? copy->m_llSelectionStart : 0;
}

std::int64_t CDropWizard::GetSelectionEnd() {
  const CImportItem* copy = Current();
  return copy != nullptr ? copy->m_llSelectionEnd : 0;
}

// The two get opposite m_bPrepared values: 1 in the copy, so IsItemStored would still answer 1 if
// SetItemAdded accepted it again, and 0 in the item. Both lose m_bAccepted, which turns
// IsItemExcluded to 1.
void CDropWizard::OnItemNotStored() {
  CImportItem* copy = Current();
  CImportItem* item = ItemOf(copy);
  if (copy != nullptr) {
    copy->m_bPrepared = 1;
    copy->m_bAccepted = 0;
  }
  if (item != nullptr) {
    item->m_bPrepared = 0;
    item->m_bAccepted = 0;
  }
}

// With a limit of 1000, sizes 1 and 1000 pass while 0 and 1001 do not. Without a shown item the
// limit is 0 and no size passes.
int CDropWizard::IsValidItemNumber(int size) {
  // The file size the phone takes: at least one byte, at most its limit.
  return size >= 1 && size <= GetMaxFileSize() ? 1 : 0;
}

int CDropWizard::GetMaxFileSize() {
  const CImportItem* item = ItemOf(Current());
  if (item == nullptr) return 0;
  // The editor stores a picture to convert in the phone's own picture
  // format: the limit is that format's, not the dropped file's (a WBMP's
  // few kilobytes would refuse every picture made from it, silently).
  if (CFormatAnswer format; item->m_nCategory == kImportPicture && item->m_bMustConvert != 0 && m_pCaps &&
                            m_pCaps->GetFormatByCode(kImportPicture, format))
    return format.format.maxFileSize;
  // Also the answer for a picture to convert when m_pCaps is null or knows no picture format.
  return item->m_nMaxSize;
}

// Cuts the name by the same byte rule as GetNewFileNames: 20 bytes allow 9 units.
void CDropWizard::GetCurrentMobileName(std::u16string& name, std::size_t bytes) {
  name = m_szPhoneName.substr(0, bytes / 2 > 0 ? bytes / 2 - 1 : 0);
}

// Combo box 1096: reset only, texts without item data.
void CDropWizard::ResetTypeCombo() { ComboReset(ComboOf(m_hWnd, IDC_DW_FORMAT), false); }
// The 0 is not stored, and adding a text does not enable this box; TypeComboEnable does that. A
// change of its selection reaches the panel as notification 3.
void CDropWizard::TypeComboAddString(const char16_t* text) { ComboAdd(ComboOf(m_hWnd, IDC_DW_FORMAT), text, 0, false); }
int CDropWizard::TypeComboFindExact(const char16_t* text) { return ComboFind(ComboOf(m_hWnd, IDC_DW_FORMAT), text); }
void CDropWizard::TypeComboSetSelection(int index) { ComboSelect(ComboOf(m_hWnd, IDC_DW_FORMAT), index); }
int CDropWizard::TypeComboGetSelection() { return ComboSelection(ComboOf(m_hWnd, IDC_DW_FORMAT)); }
void CDropWizard::TypeComboGetText(int index, std::u16string& text) { ComboText(ComboOf(m_hWnd, IDC_DW_FORMAT), index, text); }
int CDropWizard::TypeComboGetCount() { return ComboCount(ComboOf(m_hWnd, IDC_DW_FORMAT)); }
void CDropWizard::TypeComboEnable(int enable) { ComboEnable(ComboOf(m_hWnd, IDC_DW_FORMAT), enable); }

// 1097 to 1099: a reset also disables, an added text enables.
void CDropWizard::ResetAudioCombo() { ComboReset(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), true); }
// A selection change in this box is passed to the panel by OnCommand as notification 4.
void CDropWizard::AudioComboAddString(const char16_t* text, std::uint32_t data) {
  ComboAdd(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), text, data, true);
}
void CDropWizard::AudioComboSetSelection(int index) { ComboSelect(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), index); }
int CDropWizard::AudioComboGetSelection() { return ComboSelection(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER)); }
void CDropWizard::AudioComboGetText(int index, std::u16string& text) {
  ComboText(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), index, text);
}
int CDropWizard::AudioComboGetCount() { return ComboCount(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER)); }
int CDropWizard::AudioComboGetItemData(int index) { return ComboData(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), index); }
int CDropWizard::AudioComboFindExact(const char16_t* text) { return ComboFind(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), text); }
void CDropWizard::AudioComboEnable(int enable) { ComboEnable(ComboOf(m_hWnd, IDC_DW_AUDIO_ENCODER), enable); }

void CDropWizard::ResetAttributesCombo() { ComboReset(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), true); }
// Its selection changes reach the panel as notification 5.
void CDropWizard::AttributesComboAddString(const char16_t* text, std::uint32_t data) {
  ComboAdd(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), text, data, true);
}
void CDropWizard::AttributesComboSetSelection(int index) { ComboSelect(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), index); }
int CDropWizard::AttributesComboGetSelection() { return ComboSelection(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES)); }
void CDropWizard::AttributesComboGetText(int index, std::u16string& text) {
  ComboText(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), index, text);
}
int CDropWizard::AttributesComboGetCount() { return ComboCount(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES)); }
int CDropWizard::AttributesComboGetItemData(int index) { return ComboData(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), index); }
int CDropWizard::AttributesComboFindExact(const char16_t* text) { return ComboFind(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), text); }
void CDropWizard::AttributesComboEnable(int enable) { ComboEnable(ComboOf(m_hWnd, IDC_DW_ATTRIBUTES), enable); }

void CDropWizard::ResetVideoCombo() { ComboReset(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), true); }
// Its selection changes reach the panel as notification 6.
void CDropWizard::VideoComboAddString(const char16_t* text, std::uint32_t data) {
  ComboAdd(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), text, data, true);
}
void CDropWizard::VideoComboSetSelection(int index) { ComboSelect(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), index); }
int CDropWizard::VideoComboGetSelection() { return ComboSelection(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER)); }
void CDropWizard::VideoComboGetText(int index, std::u16string& text) {
  ComboText(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), index, text);
}
int CDropWizard::VideoComboGetCount() { return ComboCount(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER)); }
int CDropWizard::VideoComboGetItemData(int index) { return ComboData(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), index); }
int CDropWizard::VideoComboFindExact(const char16_t* text) { return ComboFind(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), text); }
void CDropWizard::VideoComboEnable(int enable) { ComboEnable(ComboOf(m_hWnd, IDC_DW_VIDEO_ENCODER), enable); }

// The item's conversion values: format type, audio format id, encoder
// settings, video format id, and its name with its extension.
int CDropWizard::GetItemWidth() {
  const CImportItem* item = ItemOf(Current());
  return item != nullptr ? item->m_nFormatType : 0;
}
int CDropWizard::GetItemHeight() {
  const CImportItem* item = ItemOf(Current());
  return item != nullptr ? item->m_nAudioFormatId : 0;
}
// Returned by value, so changing the result does not change the item. Without an item the settings
// are default ones.
CEncoderSettings CDropWizard::GetEncoderSettings() {
  const CImportItem* item = ItemOf(Current());
  return item != nullptr ? item->m_EncoderSettings : CEncoderSettings{};
}
// Gives m_nVideoFormatId; whether the file is accepted is asked through IsItemExcluded.
int CDropWizard::GetItemAccepted() {
  const CImportItem* item = ItemOf(Current());
  return item != nullptr ? item->m_nVideoFormatId : 0;
}
void CDropWizard::GetItemName(std::u16string& name) {
  const CImportItem* item = ItemOf(Current());
  name = item != nullptr ? item->m_szTitle + item->m_szExtension : std::u16string();
}

// Written to both, because IsItemExcluded reads the copy while OnModify reads the item. The check
// box in the list is not touched.
void CDropWizard::SetItemAdded(int value) {
  CImportItem* copy = Current();
  CImportItem* item = ItemOf(copy);
  if (copy != nullptr) copy->m_bAccepted = value;
  if (item != nullptr) item->m_bAccepted = value;
}

// Counts the edit copies, not the import list: 5 files of which 2 got no copy give 3.
int CDropWizard::GetItemCount() { return int(m_EditList.size()); }

int CDropWizard::IsItemExcluded() {
  const CImportItem* copy = Current();
  // Without a shown copy the answer is 0, while IsItemStored gives 1 for a copy that is not
  // accepted.
  return copy != nullptr && copy->m_bAccepted == 0 ? 1 : 0;
}

}  // namespace kvshx
