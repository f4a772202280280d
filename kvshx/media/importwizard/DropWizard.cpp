// The wizard object, its pass window and the classification of the files.
#include "kvshx/media/importwizard/DropWizard.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "kvshx/media/engine/AppMediaEngines.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/messages/Messages.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// Sorts the files of an import against the target phone and sets up the pass that follows.
// Initialise makes the phone's capabilities and has ClassifyItem judge each listed file, fill its
// row and raise the counters, from which the two button states are then derived. StartPreparation
// opens the wait dialog and posts item 0 to the hidden pass window, whose procedure hands the
// messages back to PrepareItem and EndWizard. The phone name must be set before Initialise: a name
// that matches no detected device gives no rows at all.
constexpr std::uint32_t kEncoderPcm = 8, kEncoderAdpcm = 16;


// "Title.ext" in lower case with its first character upper case.
std::u16string RowFileText(const CImportItem& item) {
  std::u16string text = plat::WideLower(item.m_szTitle + item.m_szExtension);
  // Title "SONG" with ".WAV" becomes "song.wav" and then "Song.wav". The test for empty text
  // protects the access to the first character.
  if (!text.empty()) text[0] = plat::WideUpper(std::u16string_view(text).substr(0, 1))[0];
  return text;
}

// Reads four bytes, lowest first, and gives 0 when the block ends before them, so a short format
// block yields zeros and no read past its end.
std::uint32_t Le32(std::span<const std::uint8_t> block, std::size_t at) {
  if (block.size() < at + 4) return 0;
  return std::uint32_t(block[at]) | std::uint32_t(block[at + 1]) << 8 | std::uint32_t(block[at + 2]) << 16 |
         std::uint32_t(block[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> block, std::size_t at) {
  if (block.size() < at + 2) return 0;
  return std::uint16_t(block[at] | block[at + 1] << 8);
}

// Copies a file of the folder to its new name and removes the old one;
// false (nothing removed) when the copy failed.
bool MoveByCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  // The error_code form reports failure without throwing. Copying a file onto itself is an error
  // for copy_file, so equal names return false here and the remove below does not delete the only
  // copy.
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec)) return false;
  // A failed removal does not change the answer: the file exists under its new name, and the old
  // one merely stays behind.
  std::filesystem::remove(from, ec);
  return true;
}

class ApplicationDropWizardUi final : public IDropWizardUi {
 public:
  void ShowMessage(std::u16string_view text, unsigned icon) override {
    (void)plat::ui::MessageBox(nullptr, plat::WideToUtf8(text), kMessageBoxCaption, icon | plat::ui::MB_TOPMOST);
  }
  bool ShowDirectXNote(std::u16string_view text) override {
    CConfirmDlg note(0);
    note.m_nIcon = 1;
    (void)note.DoModal(NSWindowHandle{}, IDD_NS_MESSAGE, text);
    return note.m_bDontAsk != 0;
  }
  void OpenWaitDialog(int range) override {
    wait_ = std::make_unique<CWaitDlg>(NSWindowHandle{}, IDD_NS_WAIT);
    wait_->SetRange(range);
  }
  void StepWaitDialog() override {
    if (wait_) (void)wait_->SetProgress(wait_->GetProgress() + 1);
  }
  void CloseWaitDialog() override {
    // Closing without an open dialog does nothing, so a second call is allowed.
    if (!wait_) return;
    (void)wait_->SetProgress(wait_->m_nRangeEnd);
    // Runs while the dialog still exists with its bar full; the reset below destroys it.
    WaitPumping(500, true);
    wait_.reset();
  }

 private:
  std::unique_ptr<CWaitDlg> wait_;
};

}  // namespace

// The pass and the end arrive on the wizard's own hidden window, never inside a handler of its dialog.
plat::LResult DropWizardPassProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                 plat::LParam) {
  auto* wizard = reinterpret_cast<CDropWizard*>(plat::GetWindowUserData(hWnd));
  // The pointer is stored after CreateWindow has returned, so a message that arrives during
  // creation finds none and is ignored.
  if (wizard == nullptr) return 0;
  if (message == WM_DW_PREPARE_ITEM) wizard->PrepareItem(std::size_t(wParam));
  if (message == CDropWizard::kMsgEnd) wizard->EndWizard(int(wParam));  // the wizard may be gone after it
  return 0;
}

std::unique_ptr<IDropWizardUi> MakeApplicationDropWizardUi() { return std::make_unique<ApplicationDropWizardUi>(); }

CResolution FitPictureInto(CResolution picture, CResolution limit) {
  // A picture inside both limits keeps its size, which is why nothing is ever enlarged.
  if (picture.width <= limit.width && picture.height <= limit.height) return picture;
  // Both picture sides are divisors below, so a side under 1 has to be turned away first.
  if (picture.width < 1 || picture.height < 1 || limit.width < 1 || limit.height < 1) return {1, 1};
  // The side that needs the stronger reduction sets it, so that both fit.
  const std::int64_t w = picture.width, h = picture.height;
  CResolution fitted;
  // Compares limit.height / h with limit.width / w, multiplied out in 64 bits to avoid rounding
  // and overflow. 480 × 640 into 128 × 160: 76800 <= 81920, so the height is set to 160 and the
  // width becomes 160 * 480 / 640 = 120. 640 × 480 into the same limit: 102400 > 61440, so the
  // width is 128 and the height 96.
  if (std::int64_t(limit.height) * w <= std::int64_t(limit.width) * h) {
    fitted.height = limit.height;
    fitted.width = std::int32_t(limit.height * w / h);
  } else {
    fitted.width = limit.width;
    fitted.height = std::int32_t(limit.width * h / w);
  }
  // The division truncates, so a very flat picture can lose a side: 1000 × 1 into 100 × 100 gives
  // a height of 0, which is raised to 1.
  fitted.width = std::max(fitted.width, 1);
  fitted.height = std::max(fitted.height, 1);
  return fitted;
}

void CDropWizard::CreatePassWindow() {
  plat::WindowClass windowClass;
  windowClass.name = kDropWizardPassClass;
  windowClass.proc = &DropWizardPassProc;
  (void)plat::RegisterClass(windowClass);  // another wizard may have registered it
  m_hPassWnd = plat::CreateWindow(kDropWizardPassClass);
  // Ties the window to this wizard. Without it the procedure finds no wizard and drops the
  // messages of the pass.
  if (m_hPassWnd) (void)plat::SetWindowUserData(m_hPassWnd, reinterpret_cast<plat::LParam>(this));
}

void CDropWizard::SetPhoneName(std::u16string_view screenName) {
  // Longer names are cut to 259 characters.
  m_szPhoneName = std::u16string(screenName.substr(0, std::min<std::size_t>(screenName.size(), 259)));
}

std::size_t CDropWizard::FileCount() const {
  // No list counts as no files. Initialise and the range of the wait dialog both use this capped
  // number, so they agree on how many items there are.
  return m_pImportList != nullptr ? std::min(m_pImportList->size(), kMaxImportItems) : 0;
}

std::u16string CDropWizard::Text(std::uint32_t id) const {
  const CAppDatas* app = CAppDatas::PeekInstance();
  return app != nullptr ? app->LoadString(id) : std::u16string();
}

void CDropWizard::Message(std::uint32_t id, std::u16string_view value, unsigned icon) {
  std::u16string text = Text(id);
  // Puts the value in place of the first "%ld" or, failing that, the first "%s", and then stops,
  // so one mark is filled at most. Plain replacement means that percent signs inside the value,
  // such as a file name, are not read as marks.
  for (std::u16string_view mark : {std::u16string_view(u"%ld"), std::u16string_view(u"%s")}) {
    if (const std::size_t at = text.find(mark); at != std::u16string::npos) {
      text.replace(at, mark.size(), value);
      break;
    }
  }
  if (m_pUi) m_pUi->ShowMessage(text, icon);
}

std::u16string CDropWizard::MakeNewKey(const std::u16string& folder, const std::u16string& extension) {
  // The time is read once, so within the loop the counter alone makes a new key.
  const unsigned seconds = unsigned(std::time(nullptr));
  for (;;) {
    char text[32];
    // The counter is raised before use and padded to three hex digits: counter 0 at second
    // 1700000000 gives "001-6553F100".
    std::snprintf(text, sizeof text, "%03X-%X", unsigned(++m_nKeyCounter), seconds);
    const std::u16string key = plat::Utf8ToWide(text);
    std::error_code ec;
    bool taken = false;
    // One file under any of the four letters makes the key taken, because the wizard names all the
    // files of an item with the same key.
    for (char16_t letter : {u'W', u'O', u'T', u'M'})
      taken = taken || std::filesystem::exists(ShellPath(folder + letter + key + extension), ec);
    // The counter has more values than the folder can hold files.
    if (!taken || m_nKeyCounter >= 0xFFFFFu) return key;
  }
}

int CDropWizard::Initialise() {
  // Rows and counters start afresh, so a second run does not add to the first.
  m_Rows.clear();
  m_nAccepted = 0;
  m_nNotEditable = 0;
  m_pProbe = AppMediaProbe();
  const std::size_t n = FileCount();
  bool mustConvertSeen = false;
  if (FindDetectedDevice(m_szPhoneName) != nullptr) {
    // The size is in bytes and includes the terminator: a name of 10 characters passes 22.
    m_pCaps = std::make_unique<CDeviceCaps>(m_szPhoneName.c_str(), 2 * (m_szPhoneName.size() + 1));
    // Both flags live across the loop: the DirectX note appears at most once in a run, and a
    // single file to be converted is remembered for the button below.
    bool directXNoteShown = false;
    for (std::size_t i = 0; i < n; ++i) {
      CImportRow row;
      ClassifyItem(*(*m_pImportList)[i], row, mustConvertSeen, directXNoteShown);
      m_Rows.push_back(std::move(row));
    }
  }
  m_bInitialised = true;
  m_bAdvancedVisible = false;
  if (m_nAccepted == 0) {
    m_bAddAllEnabled = false;
    m_bModifyEnabled = false;
  } else {
    // One file that must be converted is enough to switch "add all" off.
    m_bAddAllEnabled = !mustConvertSeen;
    // Needs at least one accepted file that can be edited: 3 accepted with 3 not editable leaves
    // it off, 3 with 2 switches it on.
    m_bModifyEnabled = m_nAccepted != m_nNotEditable;
  }
  return 1;
}

void CDropWizard::CanonicalExtension(CImportItem& item) const {
  std::u16string extension;
  if (!m_pCaps->GetTargetExtension(item.m_szExtension, extension)) return;
  // Cuts as many characters as the old extension has and appends the new one: "photo.JPEG" becomes
  // "photo.JPG". The min keeps the subtraction from wrapping when a name is shorter than its
  // extension.
  const auto renamed = [&](const std::u16string& name) {
    return name.substr(0, name.size() - std::min(name.size(), item.m_szExtension.size())) + extension;
  };
  const std::u16string source = renamed(item.m_szSourceName), work = renamed(item.m_szWorkName);
  const bool sourceMoved = MoveByCopy(ShellPath(item.m_szFolder + item.m_szSourceName), ShellPath(item.m_szFolder + source));
  const bool workMoved = MoveByCopy(ShellPath(item.m_szFolder + item.m_szWorkName), ShellPath(item.m_szFolder + work));
  if (!sourceMoved || !workMoved) return;
  item.m_szExtension = extension;
  item.m_szSourceName = source;
  item.m_szWorkName = work;
}

void CDropWizard::ApplyDefaultSoundSettings(CImportItem& item) const {
  std::uint32_t encoder = kEncoderPcm, rate = 11025, bits = 8, channels = 1;
  const CAppDatas* app = CAppDatas::PeekInstance();
  // The user's defaults count only as a complete set; a single 0 among the four sends the choice
  // to the phone's best PCM format.
  if (app != nullptr && app->m_nAudioEncoderId != 0 && app->m_nAudioSamplesPerSec != 0 &&
      app->m_wAudioBitsPerSample != 0 && app->m_wAudioChannels != 0) {
    encoder = app->m_nAudioEncoderId;
    rate = app->m_nAudioSamplesPerSec;
    bits = app->m_wAudioBitsPerSample;
    channels = app->m_wAudioChannels;
  } else {
    // 11025 Hz, 8 bits, mono stay when the phone lists no PCM format.
    (void)m_pCaps->Get_Best_FormatSound(kEncoderPcm, rate, bits, channels);
  }
  CMediaConvert convert(MediaConvertContext::FromApplication());
  convert.deviceKey = m_szPhoneName;
  if (convert.Get_Encoder_Parameters(2, item.m_szTargetExtension, encoder, rate, 0, std::uint16_t(bits),
                                     std::uint16_t(channels))) {
    item.m_EncoderSettings = convert.selectedSettings;
    item.m_nFormatType = convert.formatType;
    item.m_nVideoFormatId = std::int32_t(convert.videoFormatId);
    item.m_nAudioFormatId = std::int32_t(convert.audioFormatId);
  } else {
    // Nothing matched, so all four results are cleared and the item keeps no settings from an
    // earlier choice.
    item.m_EncoderSettings.Clear();
    item.m_nFormatType = 0;
    item.m_nVideoFormatId = 0;
    item.m_nAudioFormatId = 0;
  }
}

void CDropWizard::ClassifyItem(CImportItem& item, CImportRow& row, bool& mustConvertSeen, bool& directXNoteShown) {
  CFormatAnswer answer;
  // Preset so that the row and remark code below reads a refusal even if the check fails without
  // filling in the answer.
  answer.status = kFormatRefused;
  answer.reason = kReasonNone;
  bool checked = false;
  item.m_nMaxTitleLength = 30;
  CanonicalExtension(item);

  // Built after CanonicalExtension, which may have renamed the work file.
  const std::u16string workPath = item.m_szFolder + item.m_szWorkName;
  if (m_pCaps->IsFormatSupported(workPath, answer) && answer.status != kFormatRefused) {
    item.m_nCategory = answer.format.category;
    item.m_nMaxSize = answer.format.maxFileSize;
    item.m_nFormatId = answer.format.formatCode;
    item.m_szTargetExtension = std::u16string(answer.format.targetExtension.data());
    switch (answer.status) {
      case kFormatAcceptedAsIs:
        item.m_bNotEditable = 1;
        item.m_bMustConvert = 0;
        // A file taken as it is raises both counters; Initialise compares the two to decide
        // whether anything is left to edit.
        ++m_nNotEditable;
        ++m_nAccepted;
        break;
      case kFormatConvert:
        item.m_bMustConvert = 1;
        item.m_bNotEditable = 0;
        if (item.m_nCategory == kImportSound) ApplyDefaultSoundSettings(item);
        ++m_nAccepted;
        mustConvertSeen = true;
        break;
      case kFormatAccepted: {
        item.m_bMustConvert = 0;
        item.m_bNotEditable = 0;
        if (item.m_nCategory == kImportSound) {
          CEncoderSettings info;
          if (m_pProbe != nullptr) m_pProbe->GetMediaInfo(info, workPath);
          const std::uint32_t codec = info.audioCodec;
          // The file's own format is used only for these two codecs and when a format block was
          // read; other sounds get the defaults.
          if ((codec == codec::kPcm || codec == codec::kPhoneAdpcm) && info.audioFormatSize != 0) {
            CMediaConvert convert(MediaConvertContext::FromApplication());
            convert.deviceKey = m_szPhoneName;
            // The block holds the sample rate at byte 0, the bits at 4 and the channels at 6,
            // lowest byte first: 22 56 00 00 10 00 01 00 in hex reads as 22050 Hz, 16 bits, mono.
            const auto block = info.audioFormatBytes();
            (void)convert.Get_Encoder_Parameters(2, item.m_szTargetExtension,
                                                 codec == codec::kPcm ? kEncoderPcm : kEncoderAdpcm, Le32(block, 0),
                                                 0, Le16(block, 4), Le16(block, 6));
            item.m_nFormatType = convert.formatType;
            item.m_nVideoFormatId = std::int32_t(convert.videoFormatId);
            item.m_nAudioFormatId = std::int32_t(convert.audioFormatId);
          } else {
            ApplyDefaultSoundSettings(item);
          }
          item.m_EncoderSettings = info;
        }
        ++m_nAccepted;
        break;
      }
      default: break;
    }
    checked = true;
  }

  // A phone record without a title limit (0) keeps the default one: a limit
  // of nothing would leave every file without a name.
  item.m_nMaxTitleLength = m_pCaps->DriverValue() > 0 ? m_pCaps->DriverValue() : 30;
  if (item.m_nMaxTitleLength >= 0 && item.m_szTitle.size() > std::size_t(item.m_nMaxTitleLength))
    item.m_szTitle.resize(std::size_t(item.m_nMaxTitleLength));

  // Taken after the title was cut, so the list shows the name as it will be kept.
  row.file = RowFileText(item);
  if (!checked) {
    row.state = Text(importtext::kForbidden);
  } else {
    CAppDatas* app = CAppDatas::PeekInstance();
    if (item.m_nCategory == kImportSound && !directXNoteShown && app != nullptr && app->m_bDirectXUsable == 0 &&
        app->m_bNoDirectXWarning == 0) {
      // Set before the dialog opens, so later sounds of this run do not ask again; the answer
      // itself is kept in the application's settings.
      directXNoteShown = true;
      if (m_pUi) app->m_bNoDirectXWarning = m_pUi->ShowDirectXNote(Text(importtext::kDirectXNote)) ? 1 : 0;
      (void)app->Write_Registry();
    }
    const bool allowed = answer.status == kFormatAccepted || answer.status == kFormatAcceptedAsIs;
    row.state = Text(allowed ? importtext::kAllowed
                             : (answer.status == kFormatConvert ? importtext::kMustConvert : importtext::kForbidden));
  }
  // The size is in whole units of 1024 bytes, rounded down but at least 1: 500 bytes show as 1 and
  // 5000 as 4.
  std::u16string size = Text(importtext::kSizeKo);
  if (const std::size_t at = size.find(u"%ld"); at != std::u16string::npos)
    size.replace(at, 3, plat::Utf8ToWide(std::to_string(std::max<std::int32_t>(1, item.m_nFileSize / 1024))));
  row.size = size;

  // The reason decides the remark first; the status is looked at only when the reason is none of
  // those listed. An accepted file without a reason keeps 0 and gets no remark.
  std::uint32_t remark = 0;
  switch (answer.reason) {
    case kReasonTooLarge: remark = importtext::kTooLarge; break;
    case kReasonTooWide: remark = importtext::kTooWide; break;
    case kReasonTooHigh: remark = importtext::kTooHigh; break;
    case kReasonTooWideAndHigh: remark = importtext::kTooWideAndHigh; break;
    case kReasonCannotOpen: {
      // "Not found" only for a file that is not there; one that is there and
      // cannot be read is not valid.
      bool locked = false;
      remark = FileExists(workPath, &locked) ? importtext::kNotValid : importtext::kNotFound;
      break;
    }
    case kReasonNotSupported: {
      // A sound or clip whose streams were read is a good file of a kind
      // the phone does not take; only one nothing could be read of is not valid.
      remark = importtext::kNotValid;
      const std::int32_t category = answer.format.category;
      // The probe is asked again because the phone's answer does not tell an unreadable file from
      // a readable one of a foreign kind; a kind other than 0 means streams were found.
      if ((category == kImportSound || category == kImportVideo) && m_pProbe != nullptr) {
        CEncoderSettings info;
        m_pProbe->GetMediaInfo(info, workPath);
        if (info.kind != 0) remark = importtext::kNotSupported;
      }
      break;
    }
    // Said why it must be converted: the phone does not take it as it is.
    case kReasonMustConvert: remark = importtext::kNotSupported; break;
    default:
      if (answer.status == kFormatRefused) remark = importtext::kNotSupported;
      if (answer.status == kFormatConvert) remark = importtext::kMustBeChanged;
      if (answer.status == kFormatAcceptedAsIs) remark = importtext::kNotEditable;
      break;
  }
  if (remark != 0) row.remark = Text(remark);
  item.m_bAccepted = checked ? 1 : 0;
  row.checked = checked;
}

// Posts the first item alone; PrepareItem posts each following one when it is done, so the message
// loop runs between items. The pass window must exist by then, as the message is addressed to it.
void CDropWizard::StartPreparation() {
  if (m_pUi) m_pUi->OpenWaitDialog(int(FileCount()));
  m_bWaitShown = true;
  m_bAddAllEnabled = false;
  (void)plat::PostMessage(m_hPassWnd, WM_DW_PREPARE_ITEM, 0, 0);
}

}  // namespace kvshx
