// The application context's side of an import: the pending list, the
// wizard opened on it, and the hand-over of the accepted items to the
// phone's device repository when the wizard ends.
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kTextCacheWrite = 9015;
constexpr std::uint16_t kWaitTemplate = 577;
constexpr std::uint32_t kCloseReasonNothing = 2;

std::u16string ExtensionOf(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot));
}

// Copies one file into the phone's folder; an existing file is replaced and
// the copy made writable.
bool CopyInto(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error)) return false;
  ClearReadOnly(plat::Utf8ToWide(to.string()));
  return true;
}

}  // namespace

std::int32_t ImportCategoryOf(std::u16string_view screenName, std::u16string_view extension) {
  const std::u16string upper = plat::WideUpper(extension);
  const std::u16string name(screenName);
  CFormatAnswer format;
  const CDeviceCaps caps(name.c_str(), (name.size() + 1) * 2);
  if (caps.GetFormatByExtension(upper, format) && format.format.category != 0) return format.format.category;
  for (const char16_t* picture : {u".JPG", u".JPEG", u".GIF", u".PNG", u".BMP", u".WBMP", u".TIF", u".TIFF"})
    if (upper == picture) return kImportPicture;
  for (const char16_t* sound : {u".WAV", u".MID", u".MIDI", u".AMR", u".MP3", u".MMF", u".AAC"})
    if (upper == sound) return kImportSound;
  return kImportVideo;
}

bool CStandInImportWizard::Show(plat::WindowHandle parent) {
  if (m_pList == nullptr) return false;
  m_hParent = parent;
  std::size_t index = 0;
  for (const std::unique_ptr<CImportItem>& item : *m_pList) {
    if (!item || index++ >= kMaxImportItems) continue;
    item->m_nCategory = ImportCategoryOf(m_szPhone, item->m_szExtension);
    // The phone's file and its preview: the work file as it stands.
    const std::filesystem::path folder = ShellPath(item->m_szFolder);
    const std::u16string extension = ExtensionOf(item->m_szWorkName);
    const bool copied = CopyInto(folder / plat::WideToUtf8(item->m_szWorkName),
                                 folder / plat::WideToUtf8(u"T" + item->m_szKey + extension)) &&
                        CopyInto(folder / plat::WideToUtf8(item->m_szWorkName),
                                 folder / plat::WideToUtf8(u"M" + item->m_szKey + extension));
    item->m_bAccepted = copied ? 1 : 0;
    item->m_bPrepared = copied ? 1 : 0;
  }
  if (m_bCloseByItself) {
    QTimer::singleShot(0, [] {
      CAppDatas* context = CAppDatas::PeekInstance();
      if (context != nullptr && context->IsImportWizardOpen())
        (void)context->onCloseWizard(context->get_ShellViewWindow(), 1);
    });
  }
  return true;
}

int CAppDatas::OnImportListEvent(HWND parent, std::uint32_t code, std::unique_ptr<CImportItem> item) {
  // An open wizard works on the pending list: emptying or growing it under
  // the wizard would leave it with freed items.
  if (m_bImportWizardOpen != 0) {
    if (code == kImportListEnd && m_pImportWizard) {
      // The open wizard comes to the front instead.
      plat::ui::Window* window = plat::ui::WindowFromUiHandle(m_pImportWizard->GetWindow());
      if (window != nullptr && window->widget() != nullptr) window->widget()->raise();
    }
    return 0;
  }
  m_pEndedWizard.reset();
  switch (code) {
    case kImportListBegin:
    case kImportListClear:
      m_ImportList.clear();
      return 1;
    case kImportListAddItem:
      if (item) m_ImportList.push_back(std::move(item));
      return 1;
    case kImportListEnd: {
      if (m_ImportList.empty() || m_szImportTarget.empty()) return 0;
      if (m_ImportList.size() > kMaxImportItems) {
        const std::string text = plat::Format(plat::WideToUtf8(LoadString(IDS_IMPORT_TOO_MANY_FILES)), int(kMaxImportItems));
        (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(parent), text, kMessageBoxCaption,
                                   plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
      }
      // The wizard classifies every file as it opens: the wait cursor says so.
      struct WaitCursor {
        plat::ui::CursorShape previous = plat::ui::SetCursor(plat::ui::CursorShape::Wait);
        ~WaitCursor() { (void)plat::ui::SetCursor(previous); }
      } const waiting;
      std::unique_ptr<IImportWizard> wizard =
          m_ImportWizardMaker ? m_ImportWizardMaker() : std::make_unique<CStandInImportWizard>(true);
      if (!wizard) {
        LogWarning("CAppDatas::OnImportListEvent - no import wizard could be made.");
        return 0;
      }
      wizard->SetImportList(&m_ImportList);
      wizard->SetPictures(GetInterfaceImage(u"deg.png"), GetInterfaceImage(u"bandhaut.png"),
                          GetInterfaceImage(u"teskor.png"));
      wizard->SetPhoneName(m_szImportTarget);
      const HWND content = get_ContentWindow(), panel = get_PanelWindow();
      if (content) (void)plat::EnableWindow(content, false);
      if (panel) (void)plat::EnableWindow(panel, false);
      BroadcastToViews(WM_SV_IMPORT_STATE, 0, 1);
      m_pImportWizard = std::move(wizard);
      m_bImportWizardOpen = 1;
      if (!m_pImportWizard->Show(parent)) {
        LogWarning("CAppDatas::OnImportListEvent - the import wizard did not open.");
        m_bImportWizardOpen = 0;
        m_pEndedWizard = std::move(m_pImportWizard);
        if (content) (void)plat::EnableWindow(content, true);
        if (panel) (void)plat::EnableWindow(panel, true);
        BroadcastToViews(WM_SV_IMPORT_STATE, 1, 0);
        return 0;
      }
      return 1;
    }
    default:
      return 1;
  }
}

int CAppDatas::onCloseWizard(HWND, int reason) {
  if (m_bImportWizardOpen == 0 || !m_pImportWizard) return 0;
  int result = 0;
  if (reason != int(kCloseReasonNothing)) {
    const std::u16string phone = m_pImportWizard->GetPhoneName();
    if (!phone.empty()) m_szImportTarget = phone;
  }
  // Deleted once the wizard's own call (this one) has returned.
  m_pEndedWizard = std::move(m_pImportWizard);
  const std::string phoneName = plat::WideToUtf8(m_szImportTarget);
  const std::shared_ptr<IDeviceRepositoryLink> device =
      reason == int(kCloseReasonNothing) || m_pCache == nullptr ? nullptr
                                                                : m_pCache->KvcGetDevicePtr(m_nCacheRoot, phoneName.c_str());
  const std::size_t count = std::min(m_ImportList.size(), kMaxImportItems);
  if (device && count > 0) {
    const std::filesystem::path destination = ShellPath(device->RepositoryFullPath());
    const HWND owner = get_ShellViewWindow();
    bool failed = false;
    {
      CWaitDlg wait(owner, kWaitTemplate);
      wait.SetRange(int(count));
      for (std::size_t i = 0; i < count; ++i) {
        (void)wait.SetProgress(int(i) + 1);
        const CImportItem* item = m_ImportList[i].get();
        if (item == nullptr || item->m_bAccepted == 0) continue;
        const std::filesystem::path folder = ShellPath(item->m_szFolder);
        const std::u16string workExtension = plat::WideLower(ExtensionOf(item->m_szWorkName));
        const std::u16string originalExtension = plat::WideLower(ExtensionOf(item->m_szSourceName));
        // The names written are the names registered: letter, key, extension in lower case.
        CObjectFilePaths names{u"O" + item->m_szKey + originalExtension, u"W" + item->m_szKey + workExtension,
                               u"T" + item->m_szKey + workExtension, u"M" + item->m_szKey + workExtension};
        const std::u16string sources[] = {item->m_szSourceName, item->m_szWorkName,
                                          u"T" + item->m_szKey + ExtensionOf(item->m_szWorkName),
                                          u"M" + item->m_szKey + ExtensionOf(item->m_szWorkName)};
        const std::u16string* targets[] = {&names.original, &names.work, &names.transferred, &names.preview};
        // Every item carries its source copy, work and transfer files; only a
        // picture whose phone format is enabled has a preview beside them
        // (sounds and videos never do), so a missing preview is no failure.
        bool copied = true;
        for (int f = 0; f < 4 && copied; ++f) {
          const std::filesystem::path from = folder / plat::WideToUtf8(sources[f]);
          std::error_code missing;
          if (targets[f] == &names.preview && !std::filesystem::exists(from, missing)) continue;
          copied = CopyInto(from, destination / plat::WideToUtf8(*targets[f]));
        }
        if (!copied) {
          // A file that could not be copied leaves no object and no file behind.
          LogError("CAppDatas::onCloseWizard - the files of %s could not be copied", plat::WideToUtf8(item->m_szKey).c_str());
          std::error_code error;
          for (const std::u16string* target : targets) std::filesystem::remove(destination / plat::WideToUtf8(*target), error);
          failed = true;
          continue;
        }
        const std::shared_ptr<ICacheObjectLink> object = device->AddMultimediaObject(
            item->m_szKey, item->m_szTitle, workExtension, std::uint32_t(item->m_nCategory), std::uint32_t(item->m_nFileSize));
        if (!object) continue;
        (void)object->SetFileNames(names);
        (void)object->SetFileSize(std::uint32_t(item->m_nFileSize));
        if (item->m_nCategory == kImportSound) {
          if (const std::shared_ptr<IRangePropertiesLink> range = object->GetRangeProperties(false))
            // The range the user chose, without a track length: the work
            // file already holds only that range (converted), so the
            // player opens it whole when it is first shown instead of
            // taking a stored selection of the source for it.
            (void)range->SetSelection(item->m_llSelectionStart, item->m_llSelectionEnd, 0);
        } else if (item->m_nCategory == kImportPicture) {
          if (const std::shared_ptr<IImagePropertiesLink> picture = object->GetImageProperties()) {
            const auto& v = item->m_PictureValues;
            const bool edited = v[4] != 0 || v[5] != 0;
            (void)picture->SetZoomFactor(edited ? double(item->m_fZoom) : 0.25);
            (void)picture->SetImageOffset(v[0], v[1]);
            (void)picture->SetSelectionPos(v[2], v[3]);
            (void)picture->SetSelectionSize(std::uint32_t(v[4]), std::uint32_t(v[5]));
          }
        }
      }
    }
    if (!device->UpdateConfig() || failed) {
      if (!failed) LogError("CAppDatas::onCloseWizard - UpdateConfig FAIL");
      (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(owner), plat::WideToUtf8(LoadString(kTextCacheWrite)),
                                 kMessageBoxCaption, plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
    }
    result = 1;
  }
  m_bImportWizardOpen = 0;
  const HWND content = get_ContentWindow(), panel = get_PanelWindow();
  if (content) (void)plat::EnableWindow(content, true);
  if (panel) (void)plat::EnableWindow(panel, true);
  BroadcastToViews(WM_SV_IMPORT_STATE, 1, 0);
  CleanCacheTempFolder(false);
  if (m_hDisplayWindow) {
    NSInvalidateRect(m_hDisplayWindow, nullptr, true);
    NSUpdateWindow(m_hDisplayWindow);
  }
  WaitPumping(500, true);
  BroadcastToViews(WM_SV_REFRESH_LIST, 1, 0);
  return result;
}

}  // namespace kvshx
