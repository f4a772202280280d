/*
 * Ties a media pane to its host view and to the phone that view shows, and carries an edited
 * picture from the canvas to its files and then to its cache record. The constructor looks the
 * phone up once by the host's current name; the phone picture, the preview size and the placement
 * of the preview child all rest on that result. A save needs the adapter, the work path and the
 * object id set beforehand, then runs files, record and repository in that order and stops at the
 * first failure. Menu state flows from the pane's fields through PreviewSaveMenuItems, and the
 * chosen command comes back to the window as a posted message.
 */
#include "kvshx/media/picture/editor/PreviewBase.h"

#include <algorithm>

#include "kvshx/media/picture/editor/SelectionAdapter.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/files/FileContent.h"
#include "platform/image/Decoders.h"
#include "platform/image/Draw.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menu.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kPaneStyle = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr float kPreviewMaxDpi = 96.0f;
constexpr std::uint32_t kPreviewLargestPicture = 16384;

// Null stands for every failure alike: an unreadable file, an empty one, or data the decoder
// rejects, which includes a picture with a side above 16384 pixels.
std::unique_ptr<plat::Bitmap> LoadPictureFile(const std::filesystem::path& path) {
  std::string content;
  if (!plat::ReadWholeFile(path, content) || content.empty()) return nullptr;
  const std::vector<std::uint8_t> bytes(content.begin(), content.end());
  plat::DecodeLimits limits;
  limits.maxWidth = kPreviewLargestPicture;
  limits.maxHeight = kPreviewLargestPicture;
  plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
  if (decoded.status != plat::DecodeStatus::Ok) return nullptr;
  return std::move(decoded.bitmap);
}

std::u16string HostPhoneName(CNSViewBase* host) {
  std::u16string name;
  if (host != nullptr) host->GetCurrentMobileName(name, 520);
  return name;
}

}  // namespace

// Copies the name and the resolution pairs out of the device, so the result does not point into
// the detection list. The pairs keep the device's order because PhonePictureBox picks one by its
// index.
std::optional<PreviewPhone> CDetectedPreviewPhones::GetDeviceByScreenName(std::u16string_view screenName) const {
  const CDevice* device = FindDetectedDevice(screenName);
  if (device == nullptr) return std::nullopt;
  PreviewPhone phone;
  phone.screenName = std::u16string(device->GetScreenName());
  for (int i = 0; i < device->GetResolutionCount(); ++i) {
    const CResolution r = device->GetResolution(i);
    phone.resolutions.emplace_back(r.width, r.height);
  }
  return phone;
}

// A null device gives the zeroed limits with found clear. For a known phone found and the preview
// size are set before the resolutions are judged, so they hold in the default case too.
EditorPhoneLimits EditorLimitsOf(const CDevice* device) {
  EditorPhoneLimits limits;
  if (device == nullptr) return limits;
  limits.found = true;
  const CResolution area = device->GetScreenSize();
  limits.previewWidth = area.width;
  limits.previewHeight = area.height;
  const int count = device->GetResolutionCount();
  // A phone that lists no resolutions (or only empty ones) gets the one
  // default pair for its screen and its largest picture alike.
  const CResolution largest = device->GetResolution(count > 1 ? 1 : 0);
  // The largest picture comes from index 1 when the phone lists two or more resolutions, and from
  // index 0 otherwise. The wallpaper size is a separate value and only feeds the screen limits.
  const CResolution screen = device->GetWallpaperSize();
  if (count < 1 || largest.width < 1 || largest.height < 1) {
    LogError("ERROR Valeur par defaut : Max X=%d,   Max Y=%d", kDefaultPictureLimits.width,
             kDefaultPictureLimits.height);
    limits.screenWidth = limits.maxWidth = kDefaultPictureLimits.width;
    limits.screenHeight = limits.maxHeight = kDefaultPictureLimits.height;
    return limits;
  }
  LogVerbose("NB Resolution : %d    Max X=%d,   Max Y=%d", count, largest.width, largest.height);
  limits.maxWidth = largest.width;
  limits.maxHeight = largest.height;
  // Width and height fall back separately. With a largest picture of 240x320 and a wallpaper size
  // of 0x300, the screen limits become 240x300.
  limits.screenWidth = screen.width > 0 ? screen.width : largest.width;
  limits.screenHeight = screen.height > 0 ? screen.height : largest.height;
  return limits;
}

// Each step runs only while the earlier ones succeeded, and nothing is rolled back: after a false
// result the record may hold part of the update. Callers therefore save the repository only after
// true.
bool ApplyPictureCacheUpdate(ICacheObjectLink& object, const PictureCacheUpdate& update) {
  bool ok = true;
  std::uint32_t sync = 0;
  if (update.archivedBecomesNew) {
    ok = object.SetSyncState(kSyncStateToSync) && object.SetCacheState(kCacheStateNew);
  } else {
    std::uint32_t state = 0;
    ok = object.SetModified(state);
  }
  (void)sync;
  if (ok && update.fileSizeKnown) ok = object.SetFileSize(update.fileSize);
  if (ok && !update.newScreenName.empty()) ok = object.ChangeScreenName(update.newScreenName);
  if (ok && update.viewKnown) {
    // An object without image properties skips the view part and still counts as a success. Where
    // properties exist, the calls are chained, so EnableExtraInfos is reached only once the zoom,
    // position, offset and size have all been accepted.
    if (const std::shared_ptr<IImagePropertiesLink> properties = object.GetImageProperties()) {
      ok = properties->SetZoomFactor(update.zoom) && properties->SetSelectionPos(0, 0) &&
           properties->SetImageOffset(update.offsetX, update.offsetY) &&
           properties->SetSelectionSize(update.frameWidth, update.frameHeight) && properties->EnableExtraInfos();
    }
  }
  return ok;
}

// The device is looked up anew under the cache root by its UTF-8 name. A missing client, an
// unknown device and a failed UpdateConfig all give false.
bool SavePhoneRepository(std::u16string_view phoneScreenName) {
  CAppDatas* context = CAppDatas::GetInstance();
  ICacheClient* client = context->GetCacheClient();
  if (client == nullptr) return false;
  const std::string name = plat::WideToUtf8(phoneScreenName);
  const std::shared_ptr<IDeviceRepositoryLink> device = client->KvcGetDevicePtr(context->get_CacheRoot(), name.c_str());
  return device != nullptr && device->UpdateConfig();
}

// Encodes everything into memory first and touches the disk only in Commit, so an encoding failure
// returns before any file is written. The preview belongs to the transferred file: with an empty
// transferred path no preview is made, even if its own path is set.
bool WriteEditedPicture(CSelectionAdapter& canvas, const EditedPictureFiles& files,
                        const CPictureFileSet::FileWriter& writer, std::uint32_t& transferredSize,
                        bool* overLimit) {
  transferredSize = 0;
  if (overLimit != nullptr) *overLimit = false;
  const plat::Bitmap* whole = canvas.GetPicture().GetBitmap();
  const plat::Bitmap* crop = canvas.GetFrame().GetCropBuffer();
  const float dpiX = canvas.GetResolutionX(), dpiY = canvas.GetResolutionY();
  // Only the buffer chosen here has to exist at this point. The crop is checked again below, since
  // a save of the whole picture can still ask for a transferred file.
  const plat::Bitmap* workPicture = files.workIsCrop ? crop : whole;
  if (workPicture == nullptr) return false;
  CPictureFileSet set(writer);
  std::vector<std::uint8_t> bytes;
  if (!EncodePictureFile(*workPicture, files.work, dpiX, dpiY, files.maxBytes, bytes, overLimit)) return false;
  set.Add(files.work, std::move(bytes));
  if (!files.transferred.empty()) {
    if (crop == nullptr) return false;
    std::vector<std::uint8_t> cropBytes;
    if (!EncodePictureFile(*crop, files.transferred, dpiX, dpiY, files.maxBytes, cropBytes, overLimit)) return false;
    // Set before the preview is encoded and before Commit, so the size means something only when
    // the function returns true.
    transferredSize = static_cast<std::uint32_t>(cropBytes.size());
    set.Add(files.transferred, std::move(cropBytes));
    if (!files.preview.empty() && files.writePreview) {
      std::unique_ptr<plat::Bitmap> screen;
      // When the canvas yields no screen image, the preview is left out and the other files are
      // still committed.
      canvas.MakeScreenImage(screen);
      if (screen) {
        std::vector<std::uint8_t> previewBytes;
        // Each axis is capped by itself: 300 dpi becomes 96, while 72 dpi stays 72. The pixels are
        // not changed by this, only the resolution handed to the encoder.
        if (!EncodePreviewFile(*screen, files.preview, std::min(dpiX, kPreviewMaxDpi), std::min(dpiY, kPreviewMaxDpi),
                               previewBytes))
          return false;
        set.Add(files.preview, std::move(previewBytes));
      }
    }
  }
  return set.Commit();
}

// Works without a host too: the name is then empty, no listener is registered and no splitter is
// made. When no phone is found, the phone picture stays null and the preview size stays 0x0.
CPreviewBase::CPreviewBase(CNSViewBase* host) : m_pHost(host) {
  if (m_pHost != nullptr) m_pHost->SetListener(this);
  CAppDatas* context = CAppDatas::GetInstance();
  for (int i = 0; i < kPreviewSharedImages; ++i) m_pImages[std::size_t(i)] = context->GetInterfaceImageAt(i);
  if (const plat::Bitmap* header = context->GetInterfaceImage(u"bandhaut.png"); header != nullptr && header->Height() > 0) {
    m_pBand = plat::Bitmap::Create(kPreviewBandWidth, header->Height(), plat::PixelFormat::Argb32);
    if (m_pBand) {
      // Repeats the header picture across the band. A header 500 wide is drawn at 0, 500 and 1000,
      // the last copy reaching past the 1300 edge. The step is at least 1, because a width of 0
      // would keep the loop from ever ending.
      for (std::uint32_t x = 0; x < kPreviewBandWidth; x += std::max<std::uint32_t>(header->Width(), 1))
        (void)plat::DrawImage(*m_pBand, {int(x), 0, int(header->Width()), int(header->Height())}, *header,
                              {0, 0, float(header->Width()), float(header->Height())}, {});
    }
  }
  m_szPhoneName = HostPhoneName(m_pHost);
  LogVerbose("CPreviewBase() updater->GetDeviceByScreenName( %s )", plat::WideToUtf8(m_szPhoneName));
  m_pDevice = FindDetectedDevice(m_szPhoneName);
  if (m_pDevice != nullptr) {
    const std::u16string path = context->GetResourceFolder() + std::u16string(m_pDevice->GetPictureFile());
    // A device without a picture file is caught here, since the joined path would then name only
    // the resource folder. A picture that fails to load also leaves null, and CreatePreviewChild
    // then centres on the pane instead.
    m_pPhoneImage = m_pDevice->GetPictureFile().empty() ? nullptr : LoadPictureFile(ShellPath(path));
    LogVerbose("CPreviewBase() LoadMobileImage( %s )=%d", plat::WideToUtf8(path), m_pPhoneImage ? 1 : 0);
    const CResolution area = m_pDevice->GetScreenSize();
    m_nPreviewWidth = area.width;
    m_nPreviewHeight = area.height;
  }
  if (InFolderView()) {
    // The splitter lies between the pane and the list, both children of the
    // view window, and reports its drags to that window.
    const NSWindowHandle view = m_pHost->GetViewWindow();
    if (view) (void)m_Splitter.Create("Splitter_NSClass", kPreviewSplitterId, view, kPaneStyle);
  }
}

// The preview child goes first because its creation record carries a pointer to this pane. The
// listener is cleared before the splitter and the pane's own window go, so the host no longer
// holds this object as its listener while they are torn down.
CPreviewBase::~CPreviewBase() {
  if (m_hPreview) plat::DestroyWindow(m_hPreview);
  m_hPreview = {};
  if (m_pHost != nullptr) m_pHost->ClearListener(this);
  m_Splitter.DestroyWindowNow();
  DestroyWindowNow();
}

NSWindowHandle CPreviewBase::CreatePaneDialog(NSWindowHandle parent, std::uint16_t templateId) {
  m_hPane = CreateModeless(parent, templateId, false);
  return m_hPane;
}

// A left of 0 asks for automatic centring, so a caller cannot place the child at exactly 0 through
// this parameter. The size comes from the phone found in the constructor.
NSWindowHandle CPreviewBase::CreatePreviewChild(NSWindowHandle parent, int left, int topOffset) {
  int x = left;
  if (x == 0) {
    // Under the phone's picture, centred on it; without a picture, centred on the pane.
    if (m_pPhoneImage) {
      // With a phone picture 200 wide and a preview 120 wide this gives (200 + 10) / 2 - 60 = 45.
      x = int((m_pPhoneImage->Width() + 10) / 2) - m_nPreviewWidth / 2;
    } else {
      const plat::WindowRect pane = NSClientRect(parent);
      x = (pane.width() - m_nPreviewWidth) / 2;
    }
  }
  // Both band pictures push the child down when they are present. With an offset of 0 and bands 40
  // and 20 high, the top is 15 + 40 + 20 = 75.
  int top = topOffset + 15;
  CAppDatas* context = CAppDatas::GetInstance();
  if (const plat::Bitmap* header = context->GetInterfaceImage(u"bandhaut.png")) top += int(header->Height());
  if (const plat::Bitmap* second = context->GetInterfaceImage(u"bandbas.png")) top += int(second->Height());
  // The child's class and procedure belong to the pane that registered it;
  // its creation record carries the pane.
  plat::CreateStruct create;
  // The cast to CNSWindow comes before the conversion to an integer because the pane has two
  // bases, whose addresses can differ. Code that reads the value back has to cast it to CNSWindow
  // as well, not to CPreviewBase or CNSListener.
  create.createParam = reinterpret_cast<plat::LParam>(static_cast<CNSWindow*>(this));
  create.parent = parent;
  create.x = x;
  create.y = top;
  create.width = m_nPreviewWidth;
  create.height = m_nPreviewHeight;
  create.style = kPaneStyle;
  create.className = kPreviewChildClass;
  m_hPreview = plat::CreateWindowEx(create);
  return m_hPreview;
}

plat::LResult CPreviewBase::AnswerPaneLook(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                           plat::LParam lParam, unsigned checkBoxId) {
  // The 0 returned here is the same value as for a message that is not handled, so a caller cannot
  // tell the two apart by the result.
  if (message == plat::WM_SYNCPAINT) {
    NSInvalidateRect(hWnd, nullptr, true);
    NSUpdateWindow(hWnd);
    return 0;
  }
  if (message != plat::WM_CTLCOLORSTATIC || NSCtlColorId(lParam) != int(checkBoxId)) return 0;
  (void)NSSetBkMode(wParam, plat::ui::TRANSPARENT);
  // Created on first use and kept in the member, because the returned result refers to the brush
  // after this call has ended. It has to live as long as the pane can be asked for it.
  if (!m_pPaneBrush) m_pPaneBrush = NSCreateSolidBrush(plat::ui::RGB(138, 185, 210));
  return NSBrushResult(m_pPaneBrush.get());
}

void CPreviewBase::PaintBackground(NSWindowHandle hWnd, plat::ui::DeviceContext* dc) {
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(hWnd);
  plat::ui::Graphics g(dc->painter());
  const plat::ui::RectF all{0, 0, float(client.width()), float(client.height())};
  if (m_nPaneMode == kModeVideo) {
    g.FillVerticalGradient(all, 0xFF428EB6u, 0xFFC7DDE8u, NSPanelBlend());
  } else {
    // 0xFF8AB9D2 is opaque 138, 185, 210, the same colour as the brush in AnswerPaneLook, so the
    // check box blends into the solid background. A change to one needs the same change to the
    // other.
    g.FillRectangle(0xFF8AB9D2u, all);
  }
}

// Takes a snapshot of the fields on each call. The rules that enable or add items all lie in
// PreviewSaveMenuItems, which sees nothing of the pane itself.
std::vector<PreviewMenuItem> CPreviewBase::SaveMenuItems() const {
  PreviewMenuInput input;
  input.objectScreenName = m_szScreenName;
  input.paneMode = m_nPaneMode;
  input.rangeEditing = CAppDatas::GetInstance()->m_bDirectXUsable != 0;
  input.saveAllowed = m_bSaveAllowed != 0;
  input.saveAsAllowed = m_bSaveAsAllowed != 0;
  input.exportAllowed = m_bExportAllowed != 0;
  input.busy = m_bBusy != 0;
  input.storeFlag = m_bStoreFlag != 0;
  std::copy(std::begin(m_ItemState), std::end(m_ItemState), std::begin(input.itemState));
  return PreviewSaveMenuItems(input);
}

unsigned CPreviewBase::ShowSaveMenu(NSWindowHandle hWnd, int x, int y) {
  plat::ui::Menu menu;
  if (!menu.CreatePopupMenu()) return 0;
  CAppDatas* context = CAppDatas::GetInstance();
  // The list is built anew for each opening, so the greyed items follow the flags as they are at
  // that moment.
  for (const PreviewMenuItem& item : SaveMenuItems()) {
    // A separator before export and before storing in the phone.
    if (item.command == 2053 || item.command == 2054) (void)menu.AppendMenu(plat::ui::MF_SEPARATOR);
    (void)menu.AppendMenu(plat::ui::MF_STRING | (item.enabled ? 0u : plat::ui::MF_GRAYED), item.command,
                          plat::WideToUtf8(context->LoadString(item.textId)));
  }
  // TPM_RETURNCMD makes the menu hand back the command instead of sending it to a window, which is
  // why it is posted below. Posting lets the handler run after this function has returned and the
  // menu object is gone.
  const int chosen = menu.TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RETURNCMD, x, y, nullptr);
  if (chosen > 0) {
    (void)plat::PostMessage(hWnd, plat::WM_COMMAND, plat::WParam(chosen), 0);
    return unsigned(chosen);
  }
  // Reached when the menu was closed without a choice; the window is then marked for a full
  // repaint.
  NSInvalidateRect(hWnd, nullptr, true);
  return 0;
}

unsigned CPreviewBase::ShowSaveMenuAtPointer(NSWindowHandle hWnd) {
  std::int32_t x = 0, y = 0;
  NSPointerPosition(x, y);
  return ShowSaveMenu(hWnd, x, y);
}

// Returns 0 before touching any file unless an adapter, picture mode and a work path are all
// present. The cache object is fetched before the files are written, so a missing record leaves
// the old files in place.
int CPreviewBase::SavePictureToCache(int flag) {
  if (m_pAdapter == nullptr || m_nPaneMode != kModePicture || m_szWorkPath.empty()) return 0;
  std::shared_ptr<ICacheObjectLink> object;
  if (!GetCacheObjectByOID(m_szPhoneName, 2 * 260, m_szObjectId, object)) return 0;
  if (!object) {
    LogError("CPictures::Save_Picture( GetObjectPtr( mulObj=NULL ) )");
    return 0;
  }
  const std::filesystem::path work = ShellPath(m_szWorkPath);
  EditedPictureFiles files;
  files.work = work;
  // Only the file name of the transfer path is used; the file itself is put into the work file's
  // folder.
  if (!m_szTransferPath.empty()) files.transferred = work.parent_path() / ShellPath(m_szTransferPath).filename();
  if (!m_szPreviewPath.empty()) files.preview = ShellPath(m_szPreviewPath);
  std::uint32_t size = 0;
  // No byte limit is set in files, so the maximum of 0 applies, and the default type choices hold:
  // the whole picture as work file and the crop as transferred file.
  if (!WriteEditedPicture(*m_pAdapter, files, m_FileWriter, size)) return 0;
  // With a clear flag the save ends with the files; neither the record nor the repository is
  // touched.
  if (flag == 0) return 1;
  PictureCacheUpdate update;
  // The size is recorded only when a transferred file was written, since size is still 0
  // otherwise. The new name and the archived flag keep their defaults, so the update marks the
  // object modified and leaves its name alone.
  update.fileSizeKnown = !files.transferred.empty();
  update.fileSize = size;
  update.viewKnown = true;
  update.zoom = m_pAdapter->GetPicture().GetZoom();
  update.offsetX = std::int32_t(m_pAdapter->GetPicture().GetOffsetX());
  update.offsetY = std::int32_t(m_pAdapter->GetPicture().GetOffsetY());
  // A negative float has no defined conversion to an unsigned type, so it is raised to 0 first.
  // Fractions are cut off: 239.6 is stored as 239.
  update.frameWidth = std::uint32_t(std::max(0.0f, m_pAdapter->GetFrame().GetWidth()));
  update.frameHeight = std::uint32_t(std::max(0.0f, m_pAdapter->GetFrame().GetHeight()));
  // The record has to be changed before the repository is saved, as the second call writes out
  // what the first one set. The files are already in place here, so the host's message concerns
  // the cache alone.
  if (!ApplyPictureCacheUpdate(*object, update) || !SavePhoneRepository(m_szPhoneName)) {
    LogError("CPictures::Save_Picture - UpdateConfig FAIL");
    if (m_pHost != nullptr) m_pHost->ShowCacheWriteError();
    return 0;
  }
  return 1;
}

// The copy is named after the pane's current object, not after the source file. The kvshx:: prefix
// is needed because the member hides the free function of the same name.
CopyOpenResult CPreviewBase::CopyAndOpen(const std::filesystem::path& source, const std::filesystem::path& targetFolder,
                                         const DocumentOpener& opener) {
  return kvshx::CopyAndOpen(m_szScreenName, source, targetFolder, opener);
}

int CPreviewBase::MakePhonePicture(std::u16string_view screenName, const std::filesystem::path& source,
                                   const std::filesystem::path& target) {
  return kvshx::MakePhonePicture(CDetectedPreviewPhones(), screenName, source, target);
}

// The handles are only remembered for the pane's use; the destructor does not destroy these
// windows.
void CPreviewBase::SetViewHandles(NSWindowHandle list, NSWindowHandle panel, NSWindowHandle view) {
  m_hListWindow = list;
  m_hPanelWindow = panel;
  m_hViewWindow = view;
}

// The array reference makes the compiler insist on exactly seven values, which are the ones
// PreviewSaveMenuItems reads by index.
void CPreviewBase::SetItemState(const std::int32_t (&state)[7]) { std::copy(std::begin(state), std::end(state), m_ItemState); }

}  // namespace kvshx
