// The sound and video pane's window: its class, its window procedure (the
// playback core's messages, the hosts' private messages, the commands of
// the save menu), the controls it draws and their layout, the volume and
// mute following the PC's mixer, and the switch that disables every
// control at once.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/media/player/ZrqMixer.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/InterfaceArt.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

constexpr char kPaneClass[] = "Video_NSClass";
constexpr std::uint32_t kPaneStyle = plat::WS_CHILD | plat::WS_VISIBLE;

// The forty interface pictures, four a button (normal, pressed, disabled, hover).
constexpr std::array<const char16_t*, CVideos::kInterfaceImages> kVideoInterfaceFiles = {
    u"play_nor.png", u"play_dow.png", u"play_dis.png", u"play_ove.png", u"pause_no.png", u"pause_do.png",
    u"pause_di.png", u"pause_ov.png", u"stop_nor.png", u"stop_dow.png", u"stop_dis.png", u"stop_ove.png",
    u"muteofno.png", u"muteofdo.png", u"muteofdi.png", u"muteofov.png", u"muteonno.png", u"muteondo.png",
    u"muteondi.png", u"muteonov.png", u"save_nor.png", u"save_dow.png", u"save_dis.png", u"save_ove.png",
    u"saveasno.png", u"saveasdo.png", u"saveasdi.png", u"saveasov.png", u"cancelno.png", u"canceldo.png",
    u"canceldi.png", u"cancelov.png", u"btsuppno.png", u"btsuppdo.png", u"btsuppdi.png", u"btsuppov.png",
    u"btrestno.png", u"btrestdo.png", u"btrestdi.png", u"btrestov.png"};

// The layout's sizes where the pictures give none.
constexpr int kBandHeight = 24, kBottomHeight = 64, kButton = 28, kBarWidth = 250, kBarHeight = 14;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  [[nodiscard]] bool Holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  [[nodiscard]] plat::ui::RectF F() const { return {float(x), float(y), float(w), float(h)}; }
};

struct PaneLayout {
  Box band, bottom, play, stop, mute, volume, display, lengthLabel, lengthValue, positionLabel, positionValue, bar,
      hint, videoHost, save, cancel, remove, checkBox;
};

PaneLayout LayOut(int width, int height, bool folderView, bool player, bool video) {
  PaneLayout l;
  const int B = height;
  l.band = {0, 0, width, kBandHeight};
  l.bottom = {0, B - kBottomHeight, width, kBottomHeight};
  const int yb = B - kBottomHeight / 2 - kButton / 2;
  l.play = {75, yb, kButton, kButton};
  l.stop = {115, yb, kButton, kButton};
  l.mute = {395, yb, kButton - 4, kButton - 4};
  l.volume = {430, yb + 4, 110, 16};
  l.display = {160, B - 34, 225, 30};
  l.lengthLabel = {190 - 25, B - 33, 80, 12};
  l.lengthValue = {255, B - 33, 130, 12};
  l.positionLabel = {190 - 25, B - 19, 80, 12};
  l.positionValue = {255, B - 19, 130, 12};
  l.bar = {156, B - kBottomHeight - kBarHeight - 4, kBarWidth + 14, kBarHeight};
  // The video's host ends above the position bar, in the wizard above its
  // check box (both stay in sight and within reach while a video plays).
  l.checkBox = {5, B - kBottomHeight - 18 - kBarHeight - 8, 150, 18};
  l.videoHost = {10, kBandHeight, width - 20, std::max(50, (folderView ? l.bar.y : l.checkBox.y) - 2 - kBandHeight)};
  if (video) l.hint = {20, kBandHeight + 5, width - 40, B - kBottomHeight - kBandHeight - 20};
  else l.hint = {5, kBandHeight, width - 5, B - kBottomHeight - kBandHeight - kBarHeight - 8};
  if (folderView) {
    if (player) {
      const int y0 = B - kBottomHeight / 2 - kButton / 2 - 14;
      l.cancel = {5, y0, kButton - 4, kButton - 4};
      l.save = {5, y0 + kButton - 2, kButton - 4, kButton - 4};
      l.remove = {5 + kButton - 2, y0 + kButton - 2, kButton - 4, kButton - 4};
    } else {
      const int y0 = B - kBottomHeight / 2 - kButton / 2;
      l.cancel = {5, y0, kButton - 4, kButton - 4};
      l.save = {5 + kButton, y0, kButton - 4, kButton - 4};
      l.remove = {5 + 2 * kButton, y0, kButton - 4, kButton - 4};
    }
  }
  return l;
}

constexpr std::uint32_t kValueColour = 0xFF05FBCA, kDisplayColour = 0xFF0C3D59, kBandColour = 0xFF5E9FC1,
                        kLineColour = 0xFF578EA9, kSoundHintBack = 0xFF8AB9D2;

// The groups of the forty pictures (four looks each).
enum PictureGroup { kPlayGroup, kPauseGroup, kStopGroup, kSoundOnGroup, kSoundOffGroup, kSaveGroup, kSaveAsGroup,
                    kCancelGroup, kDeleteGroup, kRestoreGroup };

void DrawButton(plat::ui::Graphics& g, const Box& box, bool enabled, std::u16string_view glyph,
                const plat::Bitmap* picture = nullptr) {
  if (box.w == 0) return;
  if (picture != nullptr) {
    g.DrawImage(*picture, box.F());
    return;
  }
  g.FillRectangle(enabled ? 0xFF2B6F94 : 0xFF7C97A6, box.F());
  plat::ui::StringFormat centred{plat::ui::StringAlignment::Center, plat::ui::StringAlignment::Center, true, false};
  g.DrawString(glyph, u"Verdana", 9.0f, plat::ui::kFontStyleBold, enabled ? 0xFFFFFFFF : 0xFFB8C6CE, box.F(), centred);
}

}  // namespace

void CVideos::CreatePaneWindow() {
  CNSViewBase* host = GetHost();
  CAppDatas* app = CAppDatas::GetInstance();
  // A picture the installation lacks is drawn as the installation's own is.
  for (int i = 0; i < kInterfaceImages; ++i) {
    images_[std::size_t(i)] = app->LoadInterfaceImage(kVideoInterfaceFiles[std::size_t(i)]);
    if (!images_[std::size_t(i)]) images_[std::size_t(i)] = DrawInterfacePicture(kVideoInterfaceFiles[std::size_t(i)]);
  }
  const NSWindowHandle parent = host != nullptr ? host->GetViewWindow() : NSWindowHandle{};
  if (!parent) return;
  (void)RegisterOwnWindowClass(kPaneClass, &NSWindowProc, kCursorArrow, 0, 0);
  const bool small = m_nPreviewHeight == 180 || !InFolderView();
  m_hPane = CreateAt(kPaneClass, 0, 0, kPaneWidth, small ? kPaneHeight : 320, kPaneChildId, parent, kPaneStyle);
  if (!m_hPane) return;
  if (mode_ == kModeVideo && playerAvailable_) {
    // Hidden until a video is open; the graph's video window is shown in it.
    const plat::WindowRect client = NSClientRect(m_hPane);
    const Box box = LayOut(client.width(), client.height(), InFolderView(), true, true).videoHost;
    videoHost_ = std::make_unique<CVideoHost>();
    (void)videoHost_->CreateHost(m_hPane, kVideoHostId, box.x, box.y, box.w, box.h);
  }
  // The volume follows the PC's mixer; its notices come to this window.
  mixer_ = std::make_unique<CZrqMixer>(m_hPane, app->GetLogClient());
  if (mixer_->GetMixerCount() != 0) {
    std::int32_t muted = 0, volume = 0;
    (void)mixer_->GetMasterMute(&muted);
    controls_.muted = muted != 0;
    controls_.muteEnabled = true;
    controls_.volumeMin = mixer_->GetMasterVolumeMin();
    controls_.volumeMax = mixer_->GetMasterVolumeMax();
    controls_.volume = mixer_->GetMasterVolume(&volume) != 0 ? volume : 0;
    controls_.volumeEnabled = true;
  }
  if (InImportWizard() && host->GetItemCount() > 1) controls_.checkBoxShown = true;
  controls_.hintText = IDS_HINT_SELECT_PART;
  controls_.barMode = 1;
}

unsigned CVideos::ControlAt(int x, int y) const {
  if (!m_hPane) return 0;
  const plat::WindowRect client = NSClientRect(m_hPane);
  const PaneLayout l = LayOut(client.width(), client.height(), InFolderView(), playerAvailable_ != 0, mode_ == kModeVideo);
  const std::pair<unsigned, Box> boxes[] = {
      {kPlayButton, l.play},     {kStopButton, l.stop},     {kMuteButton, l.mute},      {kSaveButton, l.save},
      {kCancelButton, l.cancel}, {kDeleteButton, l.remove}, {kVolumeSlider, l.volume}, {kPositionBar, l.bar},
      {kCheckBox, controls_.checkBoxShown ? l.checkBox : Box{}}};
  for (const auto& [id, box] : boxes) {
    if (box.w == 0) continue;
    if (!playerAvailable_ && id != kSaveButton && id != kCancelButton && id != kDeleteButton) continue;
    if (box.Holds(x, y)) return id;
  }
  return 0;
}

void CVideos::LayoutPane() {
  if (!m_hPane) return;
  if (videoHost_ && videoHost_->m_hWnd) {
    const plat::WindowRect client = NSClientRect(m_hPane);
    const Box box = LayOut(client.width(), client.height(), InFolderView(), true, true).videoHost;
    (void)plat::MoveWindow(videoHost_->m_hWnd, box.x, box.y, box.w, box.h, false);
    // The video window takes the host's new size.
    if (controls_.videoHostShown && context_.probe != nullptr) (void)context_.probe->SetVideoWindow(videoHost_->m_hWnd);
  }
  NSInvalidateRect(m_hPane, nullptr, false);
}

NSWindowHandle CVideos::VideoHostWindow() const { return videoHost_ ? videoHost_->m_hWnd : NSWindowHandle{}; }

void CVideos::ShowVideoHost(bool shown) {
  controls_.videoHostShown = shown;
  if (!videoHost_ || !videoHost_->m_hWnd) return;
  if (!shown && context_.probe != nullptr) (void)context_.probe->ShowVideoWindow(false);
  (void)plat::ShowWindow(videoHost_->m_hWnd, shown);
}

void CVideos::AttachVideo(bool hasVideo) {
  if (hasVideo && playerAvailable_ && videoHost_ && videoHost_->m_hWnd && context_.probe != nullptr &&
      context_.probe->SetVideoWindow(videoHost_->m_hWnd) == plat::S_OK) {
    (void)context_.probe->ShowVideoWindow(true);
    ShowVideoHost(true);
    return;
  }
  ShowVideoHost(false);
}

const plat::Bitmap* CVideos::ButtonPicture(int group, bool enabled) const {
  return images_[std::size_t(group * 4 + (enabled ? 0 : 2))].get();
}

const plat::Bitmap* CVideos::SharedPicture(std::u16string_view file) {
  if (const plat::Bitmap* installed = CAppDatas::GetInstance()->GetInterfaceImage(file)) return installed;
  std::unique_ptr<plat::Bitmap>& drawn = drawnPictures_[std::u16string(file)];
  if (!drawn) drawn = DrawInterfacePicture(file);
  return drawn.get();
}

void CVideos::ApplyControls() {
  if (m_hPane) NSInvalidateRect(m_hPane, nullptr, false);
}

void CVideos::Paint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  PaintBackground(hWnd, dc);
  const plat::WindowRect client = NSClientRect(hWnd);
  const bool player = playerAvailable_ != 0;
  const PaneLayout l = LayOut(client.width(), client.height(), InFolderView(), player, mode_ == kModeVideo);
  plat::ui::Graphics g(dc->painter());
  plat::ui::StringFormat left{plat::ui::StringAlignment::Near, plat::ui::StringAlignment::Center, true, true};
  plat::ui::StringFormat centred{plat::ui::StringAlignment::Center, plat::ui::StringAlignment::Center, false, false};
  // The title band with "phone - folder" (the folder view only) and the logo.
  g.FillRectangle(kBandColour, l.band.F());
  if (const plat::Bitmap* band = GetBand()) g.FillTiled(l.band.F(), *band);
  const plat::Bitmap* logo = SharedPicture(u"oem.png");
  const int logoWidth = logo != nullptr ? int(logo->Width()) : 0;
  if (logo != nullptr)
    g.DrawImageAt(*logo, float(l.band.w - logoWidth - 5), float(std::max(0, (l.band.h - int(logo->Height())) / 2)));
  if (InFolderView()) {
    std::u16string phone;
    if (GetHost() != nullptr) GetHost()->GetCurrentMobileName(phone, 520);
    const std::u16string title = phone + u" - " + CAppDatas::GetInstance()->GetCurrentFolderName();
    g.DrawString(title, u"Verdana", title.size() > 30 ? 9.0f : 14.0f, plat::ui::kFontStyleBold, 0xFFFFFFFF,
                 {5, 0, float(std::max(0, l.band.w - logoWidth - 15)), float(l.band.h)}, left);
  }
  // The video host: black while no file is open; the video window covers it while one plays.
  if (mode_ == kModeVideo && player && !core_->Opened()) g.FillRectangle(0xFF000000, l.videoHost.F());
  // The video window, when shown, stands where a video's hint would.
  if (controls_.hintShown && controls_.hintText != 0 && !controls_.videoHostShown) {
    const bool video = mode_ == kModeVideo;
    g.FillRectangle(video ? 0xFF000000 : kSoundHintBack, l.hint.F());
    g.DrawString(PlayerPaneText(context_, controls_.hintText), u"Verdana", 9.0f, 0, video ? 0xFFFFFFFF : 0xFF000000,
                 l.hint.F(), centred);
  }
  // The bottom band and its line.
  g.FillRectangle(0xFF1F5877, l.bottom.F());
  if (const plat::Bitmap* bottom = SharedPicture(u"bandbas.png")) g.DrawImage(*bottom, l.bottom.F());
  g.FillRectangle(kLineColour, {0, float(l.bottom.y - 2), float(l.bottom.w), 2});
  if (player) {
    // The position bar with its thumb and, when shown, the two markers.
    const plat::Bitmap* bar = SharedPicture(controls_.barEnabled ? u"barlect2.png" : u"barlct2d.png");
    if (bar != nullptr) g.DrawImage(*bar, {float(l.bar.x + 3), float(l.bar.y + 2), float(l.bar.w - 6), float(l.bar.h - 4)});
    else g.FillRectangle(controls_.barEnabled ? 0xFF0C3D59 : 0xFF6D8A99, l.bar.F());
    const auto at = [&](int value) {
      const int range = std::max(1, controls_.barHigh - controls_.barLow);
      return float(l.bar.x + 7) + float(kBarWidth) * float(value - controls_.barLow) / float(range);
    };
    if (controls_.markersShown && controls_.markersActive) {
      g.FillRectangle(0x8005FBCA, {at(controls_.startMarker), float(l.bar.y + 3),
                                   std::max(1.0f, at(controls_.endMarker) - at(controls_.startMarker)), float(kBarHeight - 6)});
      const plat::Bitmap* marker = SharedPicture(u"cur_sele.png");
      for (const int value : {controls_.startMarker, controls_.endMarker}) {
        const plat::ui::RectF place{at(value) - 4.5f, float(l.bar.y - 8), 9, 14};
        if (marker != nullptr) g.DrawImage(*marker, place);
        else g.FillRectangle(0xFFFFD000, {at(value) - 2, float(l.bar.y - 3), 4, float(kBarHeight + 6)});
      }
    }
    const plat::Bitmap* thumb = SharedPicture(controls_.barEnabled ? u"cur_lect.png" : u"cur_lctd.png");
    const plat::ui::RectF thumbPlace{at(controls_.thumb) - 4, float(l.bar.y), 8, float(kBarHeight)};
    if (thumb != nullptr) g.DrawImage(*thumb, thumbPlace);
    else g.FillRectangle(controls_.barEnabled ? 0xFFFFFFFF : 0xFFB8C6CE, thumbPlace);
    DrawButton(g, l.play, controls_.playEnabled, controls_.playImages ? u"\u25B6" : u"II",
               ButtonPicture(controls_.playImages ? kPlayGroup : kPauseGroup, controls_.playEnabled));
    DrawButton(g, l.stop, controls_.stopEnabled, u"\u25A0", ButtonPicture(kStopGroup, controls_.stopEnabled));
    DrawButton(g, l.mute, controls_.muteEnabled, controls_.muted ? u"x" : u"\u266A",
               ButtonPicture(controls_.muted ? kSoundOffGroup : kSoundOnGroup, controls_.muteEnabled));
    // The volume: its groove, the part up to the value, its thumb, the loudspeaker after it.
    const plat::Bitmap* groove = SharedPicture(controls_.volumeEnabled ? u"fdvolume.png" : u"fdvolumd.png");
    const plat::ui::RectF grooveBox{float(l.volume.x + 4), float(l.volume.y + 5), float(l.volume.w - 8), 6};
    if (groove != nullptr) g.DrawImage(*groove, grooveBox);
    else g.FillRectangle(controls_.volumeEnabled ? 0xFF0C3D59 : 0xFF6D8A99, l.volume.F());
    if (controls_.volumeMax > controls_.volumeMin) {
      const float share = float(controls_.volume - controls_.volumeMin) / float(controls_.volumeMax - controls_.volumeMin);
      g.FillRectangle(controls_.volumeEnabled ? kValueColour : 0xFFB8C6CE,
                      {grooveBox.x + 1, grooveBox.y + 2, (grooveBox.width - 2) * share, 2});
      const plat::Bitmap* knob = SharedPicture(controls_.volumeEnabled ? u"cur_volu.png" : u"cur_vold.png");
      if (knob != nullptr) g.DrawImage(*knob, {grooveBox.x + (grooveBox.width - 8) * share, float(l.volume.y), 8, 16});
    }
    if (const plat::Bitmap* speaker = SharedPicture(u"speaker.png"))
      g.DrawImageAt(*speaker, float(l.volume.x + l.volume.w + 4), float(l.volume.y));
    if (const plat::Bitmap* display = SharedPicture(u"fdaffich.png")) g.DrawImage(*display, l.display.F());
    else g.FillRectangle(kDisplayColour, l.display.F());
    g.DrawString(PlayerPaneText(context_, 5032), u"Verdana", 7.0f, 0, kValueColour, l.lengthLabel.F(), left);
    g.DrawString(plat::Utf8ToWide(controls_.length), u"Verdana", 7.0f, 0, kValueColour, l.lengthValue.F(), left);
    g.DrawString(PlayerPaneText(context_, 5036), u"Verdana", 7.0f, 0, kValueColour, l.positionLabel.F(), left);
    g.DrawString(plat::Utf8ToWide(controls_.position), u"Verdana", 7.0f, 0, kValueColour, l.positionValue.F(), left);
  }
  if (InFolderView()) {
    DrawButton(g, l.cancel, controls_.cancelEnabled, u"\u21B6", ButtonPicture(kCancelGroup, controls_.cancelEnabled));
    DrawButton(g, l.save, controls_.saveEnabled, u"\u2193", ButtonPicture(kSaveGroup, controls_.saveEnabled));
    DrawButton(g, l.remove, controls_.deleteEnabled, controls_.restoreLook ? u"\u21BB" : u"\u2715",
               ButtonPicture(controls_.restoreLook ? kRestoreGroup : kDeleteGroup, controls_.deleteEnabled));
  }
  if (controls_.checkBoxShown) {
    // Its background is what the pane answers for it, as for a static control.
    NSStaticDC look;
    const auto* brush = reinterpret_cast<const CNSBrush*>(plat::SendMessage(
        hWnd, plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&look), plat::LParam(kCheckBox)));
    if (brush != nullptr && !brush->hollow)
      g.FillRectangle(0xFF000000u | plat::ui::GetRValue(brush->color) << 16 | plat::ui::GetGValue(brush->color) << 8 |
                          plat::ui::GetBValue(brush->color),
                      l.checkBox.F());
    g.FillRectangle(0xFFFFFFFF, {float(l.checkBox.x + 2), float(l.checkBox.y + 3), 12, 12});
    if (controls_.checkBoxTicked) g.FillRectangle(0xFF000000, {float(l.checkBox.x + 5), float(l.checkBox.y + 6), 6, 6});
    g.DrawString(PlayerPaneText(context_, 9923), u"Verdana", 8.0f, 0, 0xFF000000,
                 {float(l.checkBox.x + 18), float(l.checkBox.y), float(l.checkBox.w - 18), float(l.checkBox.h)}, left);
  }
  repaintFlag_ = 1;
}

void CVideos::OnClick(unsigned id) {
  CNSViewBase* host = GetHost();
  switch (id) {
    case kPlayButton:
      if (!controls_.playEnabled) return;
      core_->TogglePlayPause();
      FocusHost();
      break;
    case kStopButton:
      if (controls_.stopEnabled) core_->OnStopButton();
      break;
    case kMuteButton:
      if (controls_.muteEnabled) OnMuteButton();
      break;
    case kSaveButton:
      if (controls_.saveEnabled || m_bSaveAsAllowed) (void)ShowSaveMenuAtPointer(m_hPane);
      break;
    case kCancelButton:
      if (controls_.cancelEnabled && host != nullptr) host->CancelAllChanges();
      break;
    case kDeleteButton:
      // The restore look takes the deletion mark back.
      if (controls_.deleteEnabled && host != nullptr) host->DeleteSelection(deleted_ != 0 ? 1 : 0);
      break;
    case kCheckBox:
      controls_.checkBoxTicked = !controls_.checkBoxTicked;
      OnCommand(kCheckBox);
      break;
    default: break;
  }
  ApplyControls();
}

int CVideos::BarValueAt(int x) const {
  const plat::WindowRect client = NSClientRect(m_hPane);
  const PaneLayout l = LayOut(client.width(), client.height(), InFolderView(), true, mode_ == kModeVideo);
  const int range = std::max(1, controls_.barHigh - controls_.barLow);
  const int value = controls_.barLow + (x - (l.bar.x + 7)) * range / kBarWidth;
  return std::clamp(value, controls_.barLow, controls_.barHigh);
}

int CVideos::VolumeAt(int x) const {
  const plat::WindowRect client = NSClientRect(m_hPane);
  const PaneLayout l = LayOut(client.width(), client.height(), InFolderView(), true, mode_ == kModeVideo);
  const int groove = std::max(1, l.volume.w - 16);
  const int share = std::clamp(x - (l.volume.x + 8), 0, groove);
  return controls_.volumeMin + int(std::int64_t(controls_.volumeMax - controls_.volumeMin) * share / groove);
}

bool CVideos::OnPress(int x, int y) {
  if (!m_hPane || playerAvailable_ == 0 || allDisabled_) return false;
  const plat::WindowRect client = NSClientRect(m_hPane);
  const PaneLayout l = LayOut(client.width(), client.height(), InFolderView(), true, mode_ == kModeVideo);
  // The markers stand over the bar, their heads above it.
  const bool onBar = x >= l.bar.x && x < l.bar.x + l.bar.w && y >= l.bar.y - 8 && y < l.bar.y + l.bar.h;
  if (onBar && controls_.barEnabled && controls_.barShown) {
    const auto at = [&](int value) {
      const int range = std::max(1, controls_.barHigh - controls_.barLow);
      return l.bar.x + 7 + kBarWidth * (value - controls_.barLow) / range;
    };
    const bool markers = controls_.markersShown && controls_.markersActive;
    // The end marker first: both at the start of a range, only the end one can move.
    if (markers && std::abs(x - at(controls_.endMarker)) <= 5) {
      dragged_ = Dragged::kEndMarker;
    } else if (markers && std::abs(x - at(controls_.startMarker)) <= 5) {
      dragged_ = Dragged::kStartMarker;
    } else {
      dragged_ = Dragged::kThumb;
    }
  } else if (l.volume.Holds(x, y) && controls_.volumeEnabled) {
    dragged_ = Dragged::kVolume;
  } else {
    return false;
  }
  (void)plat::SetCapture(m_hPane);
  OnDrag(x);
  return true;
}

void CVideos::OnDrag(int x) {
  switch (dragged_) {
    case Dragged::kThumb:
      (void)plat::SendMessage(m_hPane, WM_NS_POSITION_DRAGGED, plat::WParam(BarValueAt(x)), 0);
      break;
    case Dragged::kStartMarker:
      controls_.startMarker = std::min(BarValueAt(x), controls_.endMarker);
      (void)plat::SendMessage(m_hPane, WM_NS_START_MARKER_MOVING, plat::WParam(controls_.startMarker), 0);
      break;
    case Dragged::kEndMarker:
      controls_.endMarker = std::max(BarValueAt(x), controls_.startMarker);
      (void)plat::SendMessage(m_hPane, WM_NS_END_MARKER_MOVING, plat::WParam(controls_.endMarker), 0);
      break;
    case Dragged::kVolume:
      (void)plat::SendMessage(m_hPane, kMsgVolumeMoved, plat::WParam(VolumeAt(x)), 0);
      break;
    case Dragged::kNothing: return;
  }
  ApplyControls();
}

void CVideos::OnRelease() {
  const Dragged released = std::exchange(dragged_, Dragged::kNothing);
  (void)plat::ReleaseCapture();
  if (released == Dragged::kStartMarker)
    (void)plat::SendMessage(m_hPane, WM_NS_START_MARKER_SET, plat::WParam(controls_.startMarker), 0);
  if (released == Dragged::kEndMarker)
    (void)plat::SendMessage(m_hPane, WM_NS_END_MARKER_SET, plat::WParam(controls_.endMarker), 0);
  ApplyControls();
}

void CVideos::OnMuteButton() {
  controls_.muted = !controls_.muted;
  if (mixer_) (void)mixer_->SetMasterMute(controls_.muted ? 1 : 0);
  FocusHost();
  ApplyControls();
}

void CVideos::OnVolumeMoved(int value) {
  controls_.volume = value;
  if (mixer_) (void)mixer_->SetMasterVolume(value);
}

void CVideos::OnMixerChange(std::uint32_t controlId) {
  if (!mixer_) return;
  if (std::int32_t(controlId) == mixer_->GetMasterMuteControlId()) {
    std::int32_t muted = 0;
    if (mixer_->GetMasterMute(&muted) != 0) controls_.muted = muted != 0;
  }
  if (std::int32_t(controlId) == mixer_->GetMasterVolumeControlId()) {
    std::int32_t volume = 0;
    if (mixer_->GetMasterVolume(&volume) != 0) controls_.volume = volume;
  }
  ApplyControls();
}

void CVideos::EnableAllControls(bool enable) {
  if (!enable) {
    if (allDisabled_) return;
    savedControls_ = controls_;
    controls_.playEnabled = controls_.stopEnabled = controls_.muteEnabled = controls_.saveEnabled =
        controls_.cancelEnabled = controls_.deleteEnabled = controls_.volumeEnabled = false;
    controls_.markersShown = false;
    controls_.barEnabled = false;
    allDisabled_ = true;
  } else {
    if (!allDisabled_) return;
    controls_.playEnabled = savedControls_.playEnabled;
    controls_.stopEnabled = savedControls_.stopEnabled;
    controls_.muteEnabled = savedControls_.muteEnabled;
    controls_.saveEnabled = savedControls_.saveEnabled;
    controls_.cancelEnabled = savedControls_.cancelEnabled;
    controls_.deleteEnabled = savedControls_.deleteEnabled;
    controls_.volumeEnabled = savedControls_.volumeEnabled;
    controls_.barEnabled = savedControls_.barEnabled;
    controls_.markersShown = savedControls_.barEnabled && savedControls_.markersShown;
    allDisabled_ = false;
  }
  ApplyControls();
}

void CVideos::OnCommand(unsigned id) {
  const NSWindowHandle target = m_hViewWindow ? m_hViewWindow : (GetHost() ? GetHost()->GetViewWindow() : NSWindowHandle{});
  switch (id) {
    case kCmdVolumeUp:
    case kCmdVolumeDown: {
      const int step = (controls_.volumeMax - controls_.volumeMin) / 100;
      const int value = id == kCmdVolumeUp ? std::min(controls_.volume + step, controls_.volumeMax)
                                           : std::max(controls_.volume - step, controls_.volumeMin);
      if (m_hPane) (void)plat::PostMessage(m_hPane, kMsgVolumeMoved, plat::WParam(value), 0);
      return;
    }
    case kCmdPlayStop: core_->TogglePlayStop(); return;
    case kCmdSaveAs: (void)OnSaveAs(); return;
    case kCmdExport:
    case kCmdExportButton: (void)OnExport(); return;
    case kCheckBox:
      if (GetHost() != nullptr) GetHost()->SetItemAdded(controls_.checkBoxTicked ? 0 : 1);
      return;
    case kCmdSave:
      if (modified_ != 0) {
        (void)Save_AudioVideo(true, false, false);
        if (GetHost() != nullptr) GetHost()->RefreshAfterChange();
        SetModifiedState(false, false, true);
      }
      return;
    case kCmdRename:
      if (target) (void)plat::PostMessage(target, kMsgRename, 0, 0);
      return;
    case kCmdStore:
      if (target) (void)plat::PostMessage(target, plat::WM_COMMAND, kCmdStore, 0);
      return;
    default: return;
  }
}

plat::LResult CVideos::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam) {
  if (core_) {
    plat::LResult result = 0;
    if (core_->HandleMessage(message, wParam, lParam, result)) {
      ApplyControls();
      return result;
    }
  }
  switch (message) {
    case plat::WM_COMMAND:
      OnCommand(unsigned(wParam & 0xFFFF));
      ApplyControls();
      return 0;
    case plat::WM_LBUTTONDOWN:
      (void)OnPress(plat::ui::PointXOf(lParam), plat::ui::PointYOf(lParam));
      return 0;
    case plat::WM_MOUSEMOVE:
      OnDrag(plat::ui::PointXOf(lParam));
      return 0;
    case plat::WM_LBUTTONUP:
      if (dragged_ != Dragged::kNothing) {
        OnRelease();
        return 0;
      }
      OnClick(ControlAt(plat::ui::PointXOf(lParam), plat::ui::PointYOf(lParam)));
      return 0;
    case kMsgVolumeMoved: OnVolumeMoved(int(wParam)); ApplyControls(); return 0;
    case kMixerControlChange: OnMixerChange(std::uint32_t(lParam)); return 0;
    case kMsgRepaintFlag: repaintFlag_ = int(wParam); return 0;
    case kMsgSaveBeforeChange:
      if (modified_ != 0) {
        (void)Save_AudioVideo(true, wParam != 0, true);
        SetModifiedState(false, true, true);
      }
      return 0;
    case kMsgClose:
      if (InFolderView() && modified_ != 0) {
        SetModifiedState(false, true, true);
        (void)Save_AudioVideo(true, true, false);
        if (GetHost() != nullptr) GetHost()->RefreshAfterChange();
      }
      if (GetHost() != nullptr && GetHost()->GetViewWindow())
        (void)plat::PostMessage(GetHost()->GetViewWindow(), plat::WM_COMMAND, kCmdClosePane, 0);
      return 0;
    case kMsgSaveAs: (void)OnSaveAs(); return 0;
    case kMsgEnableAll: EnableAllControls(wParam != 0); return 0;
    case plat::WM_SIZE: LayoutPane(); return 0;
    case plat::WM_PAINT: Paint(hWnd); return 0;
    case plat::WM_SYNCPAINT:
    case plat::WM_CTLCOLORSTATIC: return AnswerPaneLook(hWnd, message, wParam, lParam, kCheckBox);
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
