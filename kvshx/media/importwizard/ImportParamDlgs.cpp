// The name and encoding dialogs of "Avancé...", and the wizard's side of them.
#include "kvshx/media/importwizard/ImportParamDlgs.h"

#include <cstring>

#include "kvshx/media/engine/AppMediaEngines.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

// Control ids compared in the WM_NS_CTLCOLORSTATIC answers. Both dialogs use kLabelFile; the other
// labels and the two group boxes matter only to the encoding dialog.
constexpr int kLabelFile = 1095, kLabelEncoder = 2042, kLabelAttributes = 2043, kLabelVideo = 2044;
constexpr int kGroupAudio = 1107, kGroupVideo = 1108;
// Kinds as the conversion catalogue is asked for them. The wizard's categories (kImportVideo,
// kImportSound) are separate constants, so OnInitDialog maps one to the other and does not pass
// m_nCategory on.
constexpr std::uint32_t kKindVideo = 1, kKindSound = 2;

// Gives an empty string while there is no CAppDatas instance, so ShowError can still put up its
// box, only without text.
std::u16string TextOf(std::uint32_t id) {
  const CAppDatas* app = CAppDatas::PeekInstance();
  return app != nullptr ? app->LoadString(id) : std::u16string();
}

}  // namespace

// Stores the starting name before the dialog runs; InitName puts it into the edit. A limit of 0 or
// less means 259, and a larger one is lowered to 259: 0 gives 259, 100 stays 100, 400 gives 259.
// The name itself is cut only at 259 here; the item's own limit is applied to it by TakeName.
void CImportParamDlgBase::SetName(std::u16string_view name, std::int32_t maxLength) {
  m_szName = std::u16string(name.substr(0, std::min<std::size_t>(name.size(), 259)));
  m_nMaxLength = maxLength > 0 ? std::min(maxLength, 259) : 259;
}

// Has to run after SetName, since both the text and the limit come from its fields. Control 1 is
// OK: its first state is set here, and later changes of the edit are followed by each WindowProc.
void CImportParamDlgBase::InitName(NSWindowHandle hDlg) {
  NSSetDlgItemText(hDlg, IDC_PARAM_NAME, m_szName);
  (void)NSSendDlgItemMessage(hDlg, IDC_PARAM_NAME, EM_LIMITTEXT, plat::WParam(m_nMaxLength), 0);
  NSEnableDlgItem(hDlg, 1, !m_szName.empty());
}

void CImportParamDlgBase::ShowError(std::uint32_t textId) {
  // Without a window the box simply has no owner, so this may be called before the dialog exists.
  plat::ui::Dialog* owner = m_hWnd ? NSDialogOf(m_hWnd) : nullptr;
  (void)plat::ui::MessageBox(owner, plat::WideToUtf8(TextOf(textId)), kMessageBoxCaption,
                             plat::ui::MB_ICONERROR | plat::ui::MB_TOPMOST);
}

// Reads the edit, cuts it to the limit, then drops the last dot and what follows, and only then
// tests it. m_szName changes only on success, so Name() keeps the former value after a refusal.
// "beach.old.jpg" gives "beach.old".
bool CImportParamDlgBase::TakeName(NSWindowHandle hDlg) {
  std::u16string name = NSGetDlgItemText(hDlg, IDC_PARAM_NAME);
  if (name.size() > std::size_t(m_nMaxLength)) name.resize(std::size_t(m_nMaxLength));
  // The item keeps its own extension: a typed one goes.
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
  // The test for an empty name is needed although OK is disabled on an empty edit: ".jpg" enables
  // OK, but nothing is left of it once the extension is cut off.
  if (name.empty() || !IsValidFileName(name, int(name.size()), true)) {
    ShowError(kTextBadFileName);
    NSSetFocusItem(hDlg, IDC_PARAM_NAME);
    return false;
  }
  m_szName = name;
  return true;
}

// Paints from back to front: texture over the whole client area, band across the top, header over
// the band. The order matters, as each layer covers part of the one before. The bitmaps are
// borrowed pointers, each of which may be null, so the caller must keep them alive while the
// dialog is open.
void CImportParamDlgBase::PaintImages(NSWindowHandle hDlg) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hDlg);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hDlg);
  plat::ui::Graphics g(dc->painter());
  const float w = float(client.width()), h = float(client.height());
  if (m_pTexture != nullptr && m_pTexture->Width() > 0) {
    g.FillTiled({0, 0, w, h}, *m_pTexture);
  } else {
    // Without a usable texture a vertical gradient fills the background, so the area is painted in
    // either case.
    g.FillVerticalGradient({0, 0, w, h}, 0xFF428EB6u, 0xFFC7DDE8u, NSPanelBlend());
  }
  // The header is scaled to the band's height, with 56 standing in when there is no band. A header
  // of 400 × 112 on a band of 56 gets the scale 0.5 and is drawn 200 × 56.
  const float band = m_pBand != nullptr ? float(m_pBand->Height()) : 56.0f;
  if (m_pBand != nullptr && m_pBand->Height() > 0) g.FillTiled({0, 0, w, band}, *m_pBand);
  if (m_pHeader != nullptr && m_pHeader->Height() > 0) {
    g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
    const float scale = band / float(m_pHeader->Height());
    g.DrawImage(*m_pHeader, {0, 0, float(m_pHeader->Width()) * scale, band});
  }
}

// Initialises the edit, follows its changes, and ends the dialog with 1 or 0. A name refused by
// TakeName leaves the dialog open, since NSEndDialog is then not reached.
plat::LResult CImportNameDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                         plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      InitName(hWnd);
      NSSetFocusItem(hWnd, IDC_PARAM_NAME);
      return 0;
    case WM_NS_COMMAND: {
      // The low word of wParam is the control's id, the high word the notification code.
      const unsigned id = unsigned(wParam & 0xFFFF), code = unsigned((wParam >> 16) & 0xFFFF);
      if (id == IDC_PARAM_NAME && code == plat::ui::EN_CHANGE)
        NSEnableDlgItem(hWnd, 1, !NSGetDlgItemText(hWnd, IDC_PARAM_NAME).empty());
      if (id == 1 && TakeName(hWnd)) (void)NSEndDialog(hWnd, 1);
      if (id == 2) (void)NSEndDialog(hWnd, 0);
      return 0;
    }
    case WM_NS_PAINT: PaintImages(hWnd); return 0;
    case WM_NS_CTLCOLORSTATIC:
      // Only the file label is made transparent; the hollow brush leaves the painted background
      // visible behind its text.
      if (NSCtlColorId(lParam) != kLabelFile) return 0;
      (void)NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(NSHollowBrush());
    default: return 0;
  }
}

// Keeps a reference to the conversion catalogue, which must outlive the dialog. The white brush is
// made once and handed out for each colour request of the group boxes, so it has to live as long
// as the window.
CImportEncodingDlg::CImportEncodingDlg(CMediaConvert& convert, std::int32_t category)
    : m_Convert(convert), m_nCategory(category), m_pWhite(NSCreateSolidBrush(0xFFFFFFFFu)) {}

// The window goes while this object is still whole: messages sent during its destruction can still
// reach this class's WindowProc, which uses m_Convert and m_pWhite. Left to the base destructor,
// they would no longer arrive here.
CImportEncodingDlg::~CImportEncodingDlg() { (void)DestroyWindowNow(); }

// Fills the lists from the outside in: format, then the encoders, then the attributes of the
// chosen audio encoder. Each step relies on the selection made before it, so the order must stay.
// The item's former choice is looked up last and replaces the defaults where it is found.
void CImportEncodingDlg::OnInitDialog(NSWindowHandle hDlg) {
  // Hidden, yet filled and given a selection below, because Acceptable still asks for the chosen
  // format.
  NSShowDlgItem(hDlg, kFormatListId, false);
  InitName(hDlg);
  // The catalogue must have its combo boxes before any of the Fill and Set calls below.
  if (plat::ui::Dialog* dialog = NSDialogOf(hDlg); dialog != nullptr) m_Convert.BindLists(*dialog);
  m_Convert.FillFormatList(m_nCategory == kImportVideo ? kKindVideo : kKindSound);
  // targetName is the item's own extension when RunEncodingDialog found it among the offered
  // formats. When it is not found, the first format is taken.
  int format = m_Convert.FindFormatText(m_Convert.targetName);
  if (format < 0) format = 0;
  m_Convert.SetFormat(format);
  m_Convert.storedSelection = format;
  // Also guards the empty list: format is then 0 and so is the size, and GetFilterAt is not
  // called.
  if (format < int(m_Convert.filters().size())) m_Convert.formatType = m_Convert.GetFilterAt(format).formatType;
  m_Convert.FillAudioEncoderList();
  m_Convert.FillVideoEncoderList();
  // The first encoder and its attributes are the fallback for an item whose wanted encoder is not
  // in the list.
  m_Convert.SetAudioEncoder(0);
  m_Convert.RefreshAudioAttributs();
  int encoder = -1;
  if (m_Convert.FindEncoderIndex(kKindSound, m_Convert.wantedAudioFormatId, encoder)) {
    m_Convert.SetAudioEncoder(encoder);
    // The attributes belong to the encoder just chosen, so they are refreshed before the wanted
    // ones are searched.
    m_Convert.RefreshAudioAttributs();
    int attribute = -1;
    if (m_Convert.FindAudioEncoderFromID(kKindSound, m_Convert.wantedAudioFormatId, m_Convert.wantedSettings,
                                         attribute)) {
      m_Convert.SetAttribute(attribute);
      m_Convert.UpdateSelectedSettings();
    }
  }
  m_Convert.ReadVideoFormatId();
  NSSetFocusItem(hDlg, IDC_PARAM_NAME);
}

// A new format brings new encoder lists, so these are refilled before the attributes and the video
// format are read again. Unlike OnInitDialog, this does not look for the item's former encoder.
void CImportEncodingDlg::OnFormatChanged() {
  const int format = m_Convert.GetFormat();
  m_Convert.storedSelection = format;
  if (format >= 0 && format < int(m_Convert.filters().size()))
    m_Convert.formatType = m_Convert.GetFilterAt(format).formatType;
  m_Convert.FillAudioEncoderList();
  m_Convert.FillVideoEncoderList();
  m_Convert.RefreshAudioAttributs();
  m_Convert.ReadVideoFormatId();
}

// The last test before OK closes the dialog. A format counts if either the list or storedSelection
// has one. A category other than sound or video is refused.
bool CImportEncodingDlg::Acceptable() const {
  if (m_Convert.GetFormat() < 0 && m_Convert.storedSelection < 0) return false;
  if (m_nCategory == kImportSound) return m_Convert.GetAttribute() >= 0 && m_Convert.GetAudioEncoder() >= 0;
  if (m_nCategory == kImportVideo) return m_Convert.GetVideoEncoder() >= 0;
  return false;
}

// Each list's change refreshes only what depends on it: the format everything, the audio encoder
// its attributes, the attributes the selected settings, the video encoder the video format id.
plat::LResult CImportEncodingDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                             plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG: OnInitDialog(hWnd); return 0;
    case WM_NS_COMMAND: {
      const unsigned id = unsigned(wParam & 0xFFFF), code = unsigned((wParam >> 16) & 0xFFFF);
      if (id == IDC_PARAM_NAME && code == plat::ui::EN_CHANGE) {
        NSEnableDlgItem(hWnd, 1, !NSGetDlgItemText(hWnd, IDC_PARAM_NAME).empty());
      } else if (code == NS_CBN_SELCHANGE && id == unsigned(kFormatListId)) {
        OnFormatChanged();
      } else if (code == NS_CBN_SELCHANGE && id == unsigned(kAudioEncoderListId)) {
        m_Convert.RefreshAudioAttributs();
      } else if (code == NS_CBN_SELCHANGE && id == unsigned(kAttributesListId)) {
        m_Convert.UpdateSelectedSettings();
      } else if (code == NS_CBN_SELCHANGE && id == unsigned(kVideoEncoderListId)) {
        m_Convert.ReadVideoFormatId();
      } else if (id == 1) {
        // The name is tested before the encoding, so a user with both wrong sees the name's
        // message first. Either refusal returns before NSEndDialog.
        if (!TakeName(hWnd)) return 0;
        if (!Acceptable()) {
          ShowError(kTextBadEncoding);
          return 0;
        }
        (void)NSEndDialog(hWnd, 1);
      } else if (id == 2) {
        (void)NSEndDialog(hWnd, 0);
      }
      return 0;
    }
    case WM_NS_PAINT: PaintImages(hWnd); return 0;
    case WM_NS_CTLCOLORSTATIC: {
      const int id = NSCtlColorId(lParam);
      if (id == kLabelFile || id == kLabelEncoder || id == kLabelAttributes || id == kLabelVideo) {
        (void)NSSetBkMode(wParam, plat::ui::TRANSPARENT);
        return NSBrushResult(NSHollowBrush());
      }
      // The group boxes get a white ground, while the labels above let the painting through.
      if (id == kGroupAudio || id == kGroupVideo) return NSBrushResult(m_pWhite.get());
      return 0;
    }
    default: return 0;
  }
}

// Without a CAppDatas instance nothing is kept. For other codecs, or a block under 8 bytes, only
// the encoder id changes and the former rate, bits and channels stay.
void RememberAudioChoice(std::uint32_t audioFormatId, const CEncoderSettings& settings) {
  CAppDatas* app = CAppDatas::PeekInstance();
  if (app == nullptr) return;
  app->m_nAudioEncoderId = audioFormatId;
  const auto block = settings.audioFormatBytes();
  if ((settings.audioCodec == codec::kPcm || settings.audioCodec == codec::kPhoneAdpcm) && block.size() >= 8) {
    // The block is read as rate in bytes 0 to 3, bits in 4 and 5, channels in 6 and 7. memcpy is
    // used because a byte block promises no alignment for wider reads.
    std::uint32_t rate = 0;
    std::uint16_t bits = 0, channels = 0;
    std::memcpy(&rate, block.data(), 4);
    std::memcpy(&bits, block.data() + 4, 2);
    std::memcpy(&channels, block.data() + 6, 2);
    app->m_nAudioSamplesPerSec = rate;
    app->m_wAudioBitsPerSample = bits;
    app->m_wAudioChannels = channels;
  }
  (void)app->Write_Registry();
}

// Builds a catalogue of the formats this file can be converted into, runs the encoding dialog on
// it, and writes the choice back to the item on OK only. `copy` receives nothing but the new
// title; all other results go to `item`.
void CDropWizard::RunEncodingDialog(NSWindowHandle hDlg, CImportItem& copy, CImportItem& item) {
  CMediaProbe* probe = AppMediaProbe();
  CMediaConverter* converter = AppMediaConverter();
  // Tested before the button is disabled, so this early return cannot leave it disabled.
  if (probe == nullptr || converter == nullptr) return;
  auto convert = std::make_unique<CMediaConvert>(MediaConvertContext::FromApplication());
  NSEnableDlgItem(hDlg, IDC_DW_ADVANCED, false);
  const std::u16string extension = plat::WideUpper(item.m_szExtension);
  convert->skip8kHz = extension == u".MP3" ? 1 : 0;
  convert->checkPhone = 1;
  const std::u16string work = item.m_szFolder + item.m_szWorkName;
  convert->sourcePath = work;
  // The formats the file can be converted into.
  bool offered = false;
  // A type is offered if it has a descriptor, the converter can decode the work file for it, and
  // AddFilter takes it. A type that fails one of these is passed over.
  for (std::int32_t type = 1; type <= 16; ++type) {
    MediaTypeDescriptor descriptor;
    probe->GetTypeDescriptor(descriptor, type, true);
    if (descriptor.type == 0 || !converter->IsDecodable(work, type)) continue;
    const std::u16string text = u"." + plat::WideUpper(std::u16string_view(descriptor.extension));
    if (!convert->AddFilter(text, type)) continue;
    offered = true;
    if (text == extension) {
      convert->formatType = type;
      convert->targetName = text;
    }
  }
  if (offered) {
    convert->deviceKey = m_szPhoneName;
    // The item's stored type replaces the one found in the loop; targetName keeps the extension
    // match for the dialog's first selection.
    convert->formatType = item.m_nFormatType;
    convert->callerValues[0] = std::uint32_t(item.m_nFormatType);
    convert->audioFormatId = std::uint32_t(item.m_nAudioFormatId);
    convert->wantedAudioFormatId = std::uint32_t(item.m_nAudioFormatId);
    convert->videoFormatId = std::uint32_t(item.m_nVideoFormatId);
    convert->callerValues[1] = std::uint32_t(item.m_nVideoFormatId);
    convert->SetWantedSettings(item.m_EncoderSettings);
    CImportEncodingDlg dialog(*convert, item.m_nCategory);
    dialog.SetName(item.m_szTitle, item.m_nMaxTitleLength);
    dialog.SetImages(m_pBand, m_pTexture, m_pHeader);
    if (dialog.DoModal(hDlg, IDD_IMPORT_ENCODING) == 1) {
      item.m_nFormatType = convert->formatType;
      item.m_nAudioFormatId = std::int32_t(convert->audioFormatId);
      item.m_nVideoFormatId = std::int32_t(convert->videoFormatId);
      // Without a valid selection the item keeps its former encoder settings, and
      // RememberAudioChoice below then works from those.
      if (convert->selectedValid != 0) item.m_EncoderSettings = convert->selectedSettings;
      copy.m_szTitle = dialog.Name();
      item.m_szTitle = dialog.Name();
      SetTabText(m_nShownIndex, item);
      RememberAudioChoice(convert->audioFormatId, item.m_EncoderSettings);
    }
  } else {
    LogWarning("CDropWizard::OnAdvanced - no format for this file");
  }
  // The modal dialog handles messages while it is open, so the wizard's window is tested again
  // before its button is touched.
  if (m_hWnd) NSEnableDlgItem(m_hWnd, IDC_DW_ADVANCED, true);
}

}  // namespace kvshx
