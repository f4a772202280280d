// The sound and video pane's window: its class, its window procedure (the
// playback core's messages, the sliders' reports, the hosts' private
// messages, the commands of the save menu), its child controls (picture
// buttons, the volume slider, the position bar) with their layout and
// tooltips, what it paints itself (bands, hint, displays), the volume and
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
#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSCursor.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

// Builds the player pane, lays out and paints it, and turns window messages into playback, volume,
// save and export actions. The shared state is controls_: handlers change it, and ApplyControls
// pushes the differences to the child controls and asks for a repaint. LayOut supplies the
// rectangles for creation, resizing, painting and hit testing, so what is drawn and what is
// clicked agree. CreatePaneWindow needs the window first, then the mixer's values, then the
// children that show them. WindowProc offers each message to the playback core before handling it
// itself.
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
constexpr int kBandHeight = 24, kBottomHeight = 64, kButton = 28, kBarWidth = 264, kBarHeight = 14, kVolumeWidth = 100,
              kVolumeThumbWidth = 8, kVolumeThumbHeight = 16;

// A rectangle in pane coordinates whose right and bottom edges lie outside it: with x 5 and w 150,
// Holds accepts 5 to 154. A default Box is empty, which marks a control that has no place in the
// current layout.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  [[nodiscard]] bool Holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  [[nodiscard]] bool Empty() const { return w <= 0 || h <= 0; }
  [[nodiscard]] plat::ui::RectF F() const { return {float(x), float(y), float(w), float(h)}; }
};

struct PaneLayout {
  Box band, bottom, play, stop, mute, volume, display, lengthLabel, lengthValue, positionLabel, positionValue, bar,
      hint, videoHost, save, cancel, remove, checkBox;
};

// Works out the places from the client size alone and touches no window, so it can be called at
// any time. Apart from the top band and the tops of the hint and video areas, positions are
// measured from the bottom edge and follow it when the height changes.
PaneLayout LayOut(int width, int height, bool folderView, bool player, bool video) {
  PaneLayout l;
  const int B = height;
  l.band = {0, 0, width, kBandHeight};
  l.bottom = {0, B - kBottomHeight, width, kBottomHeight};
  // Centres a 28-high button in the 64-high bottom band: at height 320 the band starts at 256 and
  // the button at 320 - 32 - 14 = 274, leaving 18 above and below.
  const int yb = B - kBottomHeight / 2 - kButton / 2;
  l.play = {75, yb, kButton, kButton};
  l.stop = {115, yb, kButton, kButton};
  l.mute = {395, yb, kButton - 4, kButton - 4};
  // The volume slider: its groove and half a thumb wide, a thumb high.
  l.volume = {430, yb + 4, kVolumeWidth + kVolumeThumbWidth / 2, kVolumeThumbHeight};
  l.display = {160, B - 34, 225, 30};
  l.lengthLabel = {190 - 25, B - 33, 80, 12};
  l.lengthValue = {255, B - 33, 130, 12};
  l.positionLabel = {190 - 25, B - 19, 80, 12};
  l.positionValue = {255, B - 19, 130, 12};
  // The position bar: bar and one thumb wide, a volume thumb high (the
  // markers stand under the bar, their feet on the control's bottom), just
  // above the bottom band's line.
  l.bar = {156, B - kBottomHeight - 4 - kVolumeThumbHeight, kBarWidth + kVolumeThumbWidth, kVolumeThumbHeight};
  // The video's host ends above the position bar, in the wizard above its
  // check box (both stay in sight and within reach while a video plays).
  l.checkBox = {5, B - kBottomHeight - 18 - kBarHeight - 8, 150, 18};
  // At height 320 the position bar starts at 236, so in the folder view the host is 236 - 2 - 24 =
  // 210 high. In the wizard the check box at 216 limits it to 190. The floor of 50 keeps the
  // height positive in a very low pane.
  l.videoHost = {10, kBandHeight, width - 20, std::max(50, (folderView ? l.bar.y : l.checkBox.y) - 2 - kBandHeight)};
  if (video) l.hint = {20, kBandHeight + 5, width - 40, B - kBottomHeight - kBandHeight - 20};
  else l.hint = {5, kBandHeight, width - 5, B - kBottomHeight - kBandHeight - kBarHeight - 8};
  // Outside the folder view these three boxes stay empty, and LayoutChildControls passes over
  // them.
  if (folderView) {
    if (player) {
      // Beside a player there is room for two rows only: at height 320 cancel stands at 260, with
      // save and delete side by side at 286. Without a player the three stand in one row at 274.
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

// Colours are written as alpha, red, green, blue, with FF for fully opaque. Paint puts the check
// box's background together in the same order.
constexpr std::uint32_t kValueColour = 0xFF05FBCA, kDisplayColour = 0xFF0C3D59, kBandColour = 0xFF5E9FC1,
                        kLineColour = 0xFF578EA9, kSoundHintBack = 0xFF8AB9D2;

// The groups of the forty pictures (four looks each).
enum PictureGroup { kPlayGroup, kPauseGroup, kStopGroup, kSoundOnGroup, kSoundOffGroup, kSaveGroup, kSaveAsGroup,
                    kCancelGroup, kDeleteGroup, kRestoreGroup };

}  // namespace

// Creates the window and what lives in it, in an order that matters: pictures, pane, video host,
// mixer values, child controls. It gives up quietly when the host has no window or the pane cannot
// be created, leaving m_hPane empty, which the other methods test for.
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
  // The low pane serves the import wizard and a preview height of 180; otherwise the pane is 320
  // high.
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
  // Without a mixer the mute button and the volume slider keep the state controls_ already had.
  // With one, its range and current values must be read before CreateChildControls, which passes
  // them on to the slider.
  if (mixer_->GetMixerCount() != 0) {
    std::int32_t muted = 0, volume = 0;
    (void)mixer_->GetMasterMute(&muted);
    controls_.muted = muted != 0;
    controls_.muteEnabled = true;
    controls_.volumeMin = mixer_->GetMasterVolumeMin();
    controls_.volumeMax = mixer_->GetMasterVolumeMax();
    // A zero return means the volume could not be read, and the slider then starts from 0.
    controls_.volume = mixer_->GetMasterVolume(&volume) != 0 ? volume : 0;
    controls_.volumeEnabled = true;
  }
  // The host needs no null test here: the parent window came from it, and without one the method
  // has already returned.
  if (InImportWizard() && host->GetItemCount() > 1) controls_.checkBoxShown = true;
  controls_.hintText = IDS_HINT_SELECT_PART;
  controls_.barMode = 1;
  if (!context_.rangeEditing) {
    // Without the range editing no part can be cut: no markers, and the user
    // is told why until they ask not to be told again.
    controls_.markersShown = false;
    controls_.barMode = 0;
  }
  // Comes after the settings above because its first sync copies the whole of controls_ into the
  // new children.
  CreateChildControls();
  // The note is modal, so it waits until the pane is complete. The user's choice is written to the
  // registry at once, whether or not the box was ticked.
  if (!context_.rangeEditing && app->m_bNoDirectXWarning == 0) {
    CConfirmDlg note(0);
    note.m_nIcon = 1;
    (void)note.DoModal(parent, IDD_NS_MESSAGE, PlayerPaneText(context_, IDS_HINT_OLD_DIRECTX));
    app->m_bNoDirectXWarning = note.m_bDontAsk != 0 ? 1 : 0;
    (void)app->Write_Registry();
  }
}

// The pane's child controls and what they were last told.
struct CVideos::PaneChildren {
  // Holds the buttons that were really created, by control id. Code that looks one up must expect
  // it to be missing, for instance the player's buttons when no player is available.
  std::map<unsigned, std::unique_ptr<CNSButton>> buttons;
  CNSCursor volume;
  CNSPlaybackCursor bar;
  CNSToolTip tooltips;
  // A copy of controls_ as of the last sync. SyncChildControls compares against it and touches
  // just the controls whose values differ.
  PlayerControls shown;
  // These are worked out from several values, some outside PlayerControls, so the copy in shown
  // cannot tell when they change.
  bool saveShown = false, saveAsLook = false, tipRestore = false;
  // False until the first sync, which then updates the buttons and sliders even where the new
  // values equal the defaults in shown.
  bool synced = false;
};

// Placed after the full definition of PaneChildren, since delete needs the complete type to run
// the members' destructors.
void CVideos::PaneChildrenDeleter::operator()(PaneChildren* children) const noexcept { delete children; }

namespace {

// The buttons of the pane: the player's (with a player only) and the folder view's.
struct PaneButton {
  unsigned id;
  // A player button is made only when playback is available, a folderOnly one only in the folder
  // view. The table holds no button that needs both.
  bool player, folderOnly;
};
constexpr PaneButton kPaneButtons[] = {
    {CVideos::kPlayButton, true, false},    {CVideos::kStopButton, true, false},
    {CVideos::kMuteButton, true, false},    {CVideos::kCancelButton, false, true},
    {CVideos::kSaveButton, false, true},    {CVideos::kDeleteButton, false, true}};

// The controls that have a tooltip, in the order they are given one.
constexpr unsigned kToolTipControls[] = {CVideos::kMuteButton,   CVideos::kPlayButton,    CVideos::kStopButton,
                                         CVideos::kVolumeSlider, CVideos::kPositionBar,   CVideos::kSaveButton,
                                         CVideos::kCancelButton, CVideos::kDeleteButton};

constexpr std::uint32_t kChildStyle = plat::WS_CHILD | plat::WS_VISIBLE;

}  // namespace

void CVideos::CreateChildControls() {
  if (!m_hPane) return;
  // Replaces any earlier set of children, and with it the record of what they were last told.
  children_.reset(new PaneChildren);
  PaneChildren& c = *children_;
  (void)RegisterNSClass("Button_NSClass", kCursorHand, 5, 0);
  (void)RegisterNSClass("Cursor_NSClass", kCursorArrow, 5, 0);
  for (const PaneButton& row : kPaneButtons) {
    if (row.player && playerAvailable_ == 0) continue;
    if (row.folderOnly && !InFolderView()) continue;
    auto button = std::make_unique<CNSButton>();
    // A button whose window fails is dropped and the others go on. The size given here is
    // provisional, as LayoutChildControls places the buttons below.
    if (!button->CreateAt("Button_NSClass", 0, 0, kButton, kButton, row.id, m_hPane, kChildStyle)) continue;
    // Every button reports to the same method, which finds the id again from the control's
    // address.
    button->Click().Bind(this, &CVideos::OnButtonClick);
    c.buttons[row.id] = std::move(button);
  }
  if (playerAvailable_ != 0) {
    // The volume and the position bar: their enabled faces for now; the
    // markers' pictures stay, the bar's and thumbs' follow the state.
    c.volume.m_pBarImage = SharedPicture(u"fdvolume.png");
    c.volume.m_pThumbImage = SharedPicture(u"cur_volu.png");
    (void)c.volume.CreateAt("Cursor_NSClass", 0, 0, 1, 1, kVolumeSlider, m_hPane, kChildStyle);
    c.bar.m_pBarImage = SharedPicture(u"barlect2.png");
    c.bar.m_pThumbImage = SharedPicture(u"cur_lect.png");
    c.bar.m_pMarkerImage = SharedPicture(u"cur_sele.png");
    (void)c.bar.CreateAt("Cursor_NSClass", 0, 0, 1, 1, kPositionBar, m_hPane, kChildStyle);
  }
  const plat::WindowRect client = NSClientRect(m_hPane);
  LayoutChildControls(client.width(), client.height());
  // Set here because SyncChildControls sets the range only when it differs from the shown copy,
  // even on its first run. A range equal to the defaults would otherwise never reach the bar.
  if (c.bar.m_hWnd) c.bar.SetRange(std::uint32_t(controls_.barLow), std::uint32_t(controls_.barHigh));
  SyncChildControls();
  ReloadToolTips();
}

// Moves the existing children to the places LayOut gives for this size. It creates nothing, so it
// can run on every resize, and it does nothing before the children exist.
void CVideos::LayoutChildControls(int width, int height) {
  if (!children_) return;
  PaneChildren& c = *children_;
  const PaneLayout l = LayOut(width, height, InFolderView(), playerAvailable_ != 0, mode_ == kModeVideo);
  const int bandTop = height - kBottomHeight;
  const std::pair<unsigned, Box> places[] = {{kPlayButton, l.play},     {kStopButton, l.stop},
                                             {kMuteButton, l.mute},     {kSaveButton, l.save},
                                             {kCancelButton, l.cancel}, {kDeleteButton, l.remove}};
  for (const auto& [id, box] : places) {
    const auto found = c.buttons.find(id);
    if (found == c.buttons.end() || box.Empty()) continue;
    (void)plat::MoveWindow(found->second->m_hWnd, box.x, box.y, box.w, box.h, true);
  }
  // The sliders take their pictures' sizes where the pictures exist.
  const auto sized = [](Box box, const plat::Bitmap* bar, const plat::Bitmap* thumb, int thumbShare) {
    // Both pictures are needed, otherwise the size from LayOut stands. A groove 100 wide with a
    // thumb of 8 gives 104 for the volume, where thumbShare is 2; a bar of 264 with the same thumb
    // gives 272, where it is 1.
    if (bar != nullptr && thumb != nullptr) {
      box.w = int(bar->Width()) + int(thumb->Width()) / thumbShare;
      box.h = std::max(box.h, int(thumb->Height()));
    }
    return box;
  };
  if (c.volume.m_hWnd) {
    const Box box = sized(l.volume, c.volume.m_pBarImage, c.volume.m_pThumbImage, 2);
    // The last argument is the slider's top measured from the bottom band's top. At height 320 it
    // is 278 - 256 = 22 here and 236 - 256 = -20 for the position bar; both stay the same at any
    // height.
    c.volume.Move(box.x, box.y, box.w, box.h, box.y - bandTop);
  }
  if (c.bar.m_hWnd) {
    // The volume thumb's picture sets this size, not the bar's own thumb, in keeping with the
    // fallback size in LayOut.
    const Box box = sized(l.bar, c.bar.m_pBarImage, SharedPicture(u"cur_volu.png"), 1);
    c.bar.Move(box.x, box.y, box.w, box.h, box.y - bandTop);
  }
}

// Brings the child controls in line with controls_ by comparing it with the copy of the last sync.
// Untouched values cause no call, so it can run after every message. A setter that changes a child
// directly must update the copy too, as WindowProc does for the markers.
void CVideos::SyncChildControls() {
  if (!children_) return;
  PaneChildren& c = *children_;
  PlayerControls& shown = c.shown;
  const bool first = !c.synced;
  c.synced = true;
  // Picks the four looks of one group: group 2, the stop button, takes images 8 to 11. The
  // PictureGroup values and the file list must therefore keep the same order.
  const auto group = [&](int g) {
    std::array<const plat::Bitmap*, 4> looks{};
    for (int i = 0; i < 4; ++i) looks[std::size_t(i)] = images_[std::size_t(g * 4 + i)].get();
    return looks;
  };
  // The save button offers "Enregistrer sous..." alone in its save-as look.
  const bool saveOpen = !allDisabled_ && (controls_.saveEnabled || m_bSaveAsAllowed != 0);
  // EnableAllControls clears saveEnabled but leaves m_bSaveAsAllowed alone. That is why saveOpen
  // also tests allDisabled_: without it the button would stay open in its save-as look.
  const bool saveAsLook = !controls_.saveEnabled && m_bSaveAsAllowed != 0;
  struct ButtonState {
    unsigned id;
    int group;
    // "enabled" is the state to show, while "changed" says whether anything about the button
    // differs from the last sync. Unchanged buttons are left alone.
    bool enabled, changed;
  };
  const ButtonState states[] = {
      {kPlayButton, controls_.playImages ? kPlayGroup : kPauseGroup, controls_.playEnabled,
       first || shown.playImages != controls_.playImages || shown.playEnabled != controls_.playEnabled},
      {kStopButton, kStopGroup, controls_.stopEnabled, first || shown.stopEnabled != controls_.stopEnabled},
      {kMuteButton, controls_.muted ? kSoundOffGroup : kSoundOnGroup, controls_.muteEnabled,
       first || shown.muted != controls_.muted || shown.muteEnabled != controls_.muteEnabled},
      {kSaveButton, saveAsLook ? kSaveAsGroup : kSaveGroup, saveOpen,
       first || c.saveShown != saveOpen || c.saveAsLook != saveAsLook},
      {kCancelButton, kCancelGroup, controls_.cancelEnabled, first || shown.cancelEnabled != controls_.cancelEnabled},
      {kDeleteButton, controls_.restoreLook ? kRestoreGroup : kDeleteGroup, controls_.deleteEnabled,
       first || shown.restoreLook != controls_.restoreLook || shown.deleteEnabled != controls_.deleteEnabled}};
  for (const ButtonState& state : states) {
    const auto found = c.buttons.find(state.id);
    if (found == c.buttons.end() || !state.changed) continue;
    found->second->m_pImages = group(state.group);
    found->second->Enable(state.enabled);
  }
  c.saveShown = saveOpen;
  c.saveAsLook = saveAsLook;
  if (c.volume.m_hWnd) {
    if (first || shown.volumeEnabled != controls_.volumeEnabled) {
      c.volume.m_pBarImage = SharedPicture(controls_.volumeEnabled ? u"fdvolume.png" : u"fdvolumd.png");
      c.volume.m_pThumbImage = SharedPicture(controls_.volumeEnabled ? u"cur_volu.png" : u"cur_vold.png");
      c.volume.Enable(controls_.volumeEnabled);
    }
    if (first || shown.volumeMin != controls_.volumeMin || shown.volumeMax != controls_.volumeMax ||
        shown.volume != controls_.volume) {
      // The slider takes unsigned values, so a negative minimum or volume is raised to 0 before
      // the cast; -1 would otherwise become 4294967295.
      c.volume.m_nMin = std::uint32_t(std::max(controls_.volumeMin, 0));
      c.volume.m_nMax = std::uint32_t(std::max(controls_.volumeMax, controls_.volumeMin));
      c.volume.SetPosition(std::uint32_t(std::max(controls_.volume, 0)));
    }
  }
  if (c.bar.m_hWnd) {
    // Set when the range, the mode or the selection switch was given to the bar again. The markers
    // and the thumb are then put back even if their own values did not change.
    bool markersPut = false;
    if (first || shown.barEnabled != controls_.barEnabled) {
      c.bar.m_pBarImage = SharedPicture(controls_.barEnabled ? u"barlect2.png" : u"barlct2d.png");
      c.bar.m_pThumbImage = SharedPicture(controls_.barEnabled ? u"cur_lect.png" : u"cur_lctd.png");
      c.bar.Enable(controls_.barEnabled);
    }
    if (first || shown.barShown != controls_.barShown) c.bar.Show(controls_.barShown);
    if (shown.barLow != controls_.barLow || shown.barHigh != controls_.barHigh) {
      c.bar.SetRange(std::uint32_t(std::max(controls_.barLow, 0)), std::uint32_t(std::max(controls_.barHigh, 0)));
      markersPut = true;
    }
    // The markers are shown and can be dragged while the range can be edited.
    const bool markers = controls_.markersShown && controls_.markersActive;
    // Two flags decide together whether markers are active, so the comparison is between the
    // combined results: swapping which of them is false changes nothing for the bar.
    if (first || markers != (shown.markersShown && shown.markersActive) || shown.barMode != controls_.barMode) {
      c.bar.EnableSelection(markers);
      c.bar.SetMode(controls_.barMode);
      markersPut = true;
    }
    if (markersPut || shown.startMarker != controls_.startMarker)
      c.bar.SetSelectionStart(std::uint32_t(std::max(controls_.startMarker, 0)));
    if (markersPut || shown.endMarker != controls_.endMarker)
      c.bar.SetSelectionEnd(std::uint32_t(std::max(controls_.endMarker, 0)));
    if (first || markersPut || shown.thumb != controls_.thumb) c.bar.SetPosition(std::uint32_t(std::max(controls_.thumb, 0)));
    if (markersPut) c.bar.RedrawThumb(true);
  }
  const bool tipRestore = controls_.restoreLook;
  if (tipRestore != c.tipRestore && c.tooltips.HasWindow()) {
    // The delete button's text follows its look.
    if (const NSWindowHandle window = GetControlWindow(kDeleteButton)) {
      c.tooltips.DelTool(window);
      c.tooltips.AddTool(window, PlayerPaneText(context_, ToolTipOf(kDeleteButton)), ToolTipOf(kDeleteButton));
    }
  }
  // Recorded even when no tooltip window exists yet. ReloadToolTips reads the current look for
  // itself when it adds the texts.
  c.tipRestore = tipRestore;
  // Must stay last: the comparisons above need the old values.
  shown = controls_;
}

// Gives the text id of a control's tooltip, or 0 for an unknown id. The delete button is the only
// one whose text depends on state, which is why SyncChildControls watches restoreLook.
std::uint32_t CVideos::ToolTipOf(unsigned id) const {
  switch (id) {
    case kMuteButton: return kTipMute;
    case kPlayButton: return kTipPlay;
    case kStopButton: return kTipStop;
    case kVolumeSlider: return kTipVolume;
    case kPositionBar: return kTipPositionBar;
    case kSaveButton: return kTipSave;
    case kCancelButton: return kTipCancel;
    case kDeleteButton: return controls_.restoreLook ? kTipRestore : kTipDelete;
    default: return 0;
  }
}

void CVideos::RemoveToolTips() {
  if (!children_) return;
  for (const unsigned id : kToolTipControls) {
    if (const NSWindowHandle window = GetControlWindow(id)) children_->tooltips.DelTool(window);
  }
}

// Does its work once each time reloadToolTips_ is set and otherwise returns at once, so LayoutPane
// can call it on every resize. The flag is cleared only after the children and the pane are known
// to exist; an early call leaves the request standing.
void CVideos::ReloadToolTips() {
  if (!reloadToolTips_ || !children_ || !m_hPane) return;
  reloadToolTips_ = false;
  CNSToolTip& tips = children_->tooltips;
  if (!tips.HasWindow()) tips.Create(m_hPane);
  // Old entries go first, so that no control ends up with two tooltips.
  RemoveToolTips();
  for (const unsigned id : kToolTipControls) {
    const NSWindowHandle window = GetControlWindow(id);
    if (!window) continue;
    const std::uint32_t text = ToolTipOf(id);
    tips.AddTool(window, PlayerPaneText(context_, text), text);
  }
  // Tells SyncChildControls that the delete button's text already fits its look.
  children_->tipRestore = controls_.restoreLook;
}

// Returns an empty handle for a control that was not created or an unknown id. The tooltip methods
// rely on this to skip absent controls.
NSWindowHandle CVideos::GetControlWindow(unsigned id) const {
  if (!children_) return {};
  if (id == kVolumeSlider) return children_->volume.m_hWnd;
  if (id == kPositionBar) return children_->bar.m_hWnd;
  const auto found = children_->buttons.find(id);
  return found != children_->buttons.end() ? found->second->m_hWnd : NSWindowHandle{};
}

std::u16string CVideos::GetToolTipText(unsigned id) const {
  const NSWindowHandle window = GetControlWindow(id);
  return window && children_ ? children_->tooltips.ToolText(window) : std::u16string();
}

// Finds the id by comparing addresses, since the click passes on just the control. It returns 1
// when the control is one of the pane's buttons and 0 otherwise.
int CVideos::OnButtonClick(CNSWindow* control) {
  if (!children_) return 0;
  for (const auto& [id, button] : children_->buttons) {
    if (button.get() != control) continue;
    OnClick(id);
    return 1;
  }
  return 0;
}

// Answers a size change: the video host is moved first, then the child controls, and the pane is
// repainted. It returns at once while m_hPane is still empty.
void CVideos::LayoutPane() {
  if (!m_hPane) return;
  if (videoHost_ && videoHost_->m_hWnd) {
    const plat::WindowRect client = NSClientRect(m_hPane);
    const Box box = LayOut(client.width(), client.height(), InFolderView(), true, true).videoHost;
    (void)plat::MoveWindow(videoHost_->m_hWnd, box.x, box.y, box.w, box.h, false);
    // The video window takes the host's new size.
    if (controls_.videoHostShown && context_.probe != nullptr) (void)context_.probe->SetVideoWindow(videoHost_->m_hWnd);
  }
  const plat::WindowRect client = NSClientRect(m_hPane);
  LayoutChildControls(client.width(), client.height());
  ReloadToolTips();
  NSInvalidateRect(m_hPane, nullptr, false);
}

NSWindowHandle CVideos::VideoHostWindow() const { return videoHost_ ? videoHost_->m_hWnd : NSWindowHandle{}; }

// The flag is stored even without a host window, because Paint uses it to decide whether the hint
// may be drawn. When hiding, the graph's video window goes before the host that contains it.
void CVideos::ShowVideoHost(bool shown) {
  controls_.videoHostShown = shown;
  if (!videoHost_ || !videoHost_->m_hWnd) return;
  if (!shown && context_.probe != nullptr) (void)context_.probe->ShowVideoWindow(false);
  (void)plat::ShowWindow(videoHost_->m_hWnd, shown);
}

// Shows the video only if there is a picture, a player and a host window, and the probe accepts
// that window. Any failure hides the host, which lets Paint draw the hint in its place.
void CVideos::AttachVideo(bool hasVideo) {
  if (hasVideo && playerAvailable_ && videoHost_ && videoHost_->m_hWnd && context_.probe != nullptr &&
      context_.probe->SetVideoWindow(videoHost_->m_hWnd) == plat::S_OK) {
    (void)context_.probe->ShowVideoWindow(true);
    ShowVideoHost(true);
    return;
  }
  ShowVideoHost(false);
}

// Returns the installed picture, or one drawn on first need and kept in drawnPictures_ under its
// file name. The caller gets a borrowed pointer and must not delete it; it can be null when
// drawing fails.
const plat::Bitmap* CVideos::SharedPicture(std::u16string_view file) {
  if (const plat::Bitmap* installed = CAppDatas::GetInstance()->GetInterfaceImage(file)) return installed;
  std::unique_ptr<plat::Bitmap>& drawn = drawnPictures_[std::u16string(file)];
  if (!drawn) drawn = DrawInterfacePicture(file);
  return drawn.get();
}

// The usual end of a state change: the children are updated first, then the parts the pane paints
// itself are marked for redrawing.
void CVideos::ApplyControls() {
  SyncChildControls();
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
    // The size depends on the length of the whole title, separator included: 30 characters are
    // drawn at 14, 31 at 9. The width stops short of the logo, with 15 to spare.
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
  // The plain fill beneath remains as the band when no picture is available.
  if (const plat::Bitmap* bottom = SharedPicture(u"bandbas.png")) g.DrawImage(*bottom, l.bottom.F());
  g.FillRectangle(kLineColour, {0, float(l.bottom.y - 2), float(l.bottom.w), 2});
  if (player) {
    // The loudspeaker after the volume slider, the displays of length and position.
    if (const plat::Bitmap* speaker = SharedPicture(u"speaker.png"))
      g.DrawImageAt(*speaker, float(l.volume.x + l.volume.w + 4), float(l.volume.y));
    if (const plat::Bitmap* display = SharedPicture(u"fdaffich.png")) g.DrawImage(*display, l.display.F());
    else g.FillRectangle(kDisplayColour, l.display.F());
    g.DrawString(PlayerPaneText(context_, 5032), u"Verdana", 7.0f, 0, kValueColour, l.lengthLabel.F(), left);
    g.DrawString(plat::Utf8ToWide(controls_.length), u"Verdana", 7.0f, 0, kValueColour, l.lengthValue.F(), left);
    g.DrawString(PlayerPaneText(context_, 5036), u"Verdana", 7.0f, 0, kValueColour, l.positionLabel.F(), left);
    g.DrawString(plat::Utf8ToWide(controls_.position), u"Verdana", 7.0f, 0, kValueColour, l.positionValue.F(), left);
  }
  if (controls_.checkBoxShown) {
    // Its background is what the pane answers for it, as for a static control.
    NSStaticDC look;
    // The pane asks itself: the message goes through WindowProc to AnswerPaneLook, whose result is
    // read as a brush pointer. A null or hollow brush leaves the background as already painted.
    const auto* brush = reinterpret_cast<const CNSBrush*>(plat::SendMessage(
        hWnd, plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&look), plat::LParam(kCheckBox)));
    if (brush != nullptr && !brush->hollow)
      g.FillRectangle(0xFF000000u | plat::ui::GetRValue(brush->color) << 16 | plat::ui::GetGValue(brush->color) << 8 |
                          plat::ui::GetBValue(brush->color),
                      l.checkBox.F());
    g.FillRectangle(0xFFFFFFFF, {float(l.checkBox.x + 2), float(l.checkBox.y + 3), 12, 12});
    // The tick is a 6 by 6 square in the middle of the 12 by 12 box, with 3 free on each side.
    if (controls_.checkBoxTicked) g.FillRectangle(0xFF000000, {float(l.checkBox.x + 5), float(l.checkBox.y + 6), 6, 6});
    g.DrawString(PlayerPaneText(context_, 9923), u"Verdana", 8.0f, 0, 0xFF000000,
                 {float(l.checkBox.x + 18), float(l.checkBox.y), float(l.checkBox.w - 18), float(l.checkBox.h)}, left);
  }
  repaintFlag_ = 1;
}

// Tests the enabled flags again rather than relying on the control's own state. Most cases end in
// ApplyControls, so the buttons show at once what the action changed.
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
      // The tick is flipped before OnCommand runs, because OnCommand reads the new state to tell
      // the host.
      controls_.checkBoxTicked = !controls_.checkBoxTicked;
      OnCommand(kCheckBox);
      break;
    default: break;
  }
  ApplyControls();
}

void CVideos::OnMuteButton() {
  controls_.muted = !controls_.muted;
  if (mixer_) (void)mixer_->SetMasterMute(controls_.muted ? 1 : 0);
  FocusHost();
  ApplyControls();
}

// Records the slider's value and passes it to the mixer. It does not refresh the controls;
// WindowProc does so after the call.
void CVideos::OnVolumeMoved(int value) {
  controls_.volume = value;
  if (mixer_) (void)mixer_->SetMasterVolume(value);
}

// Takes the notice only as a sign of which control changed and reads the value back from the
// mixer. If that read fails, the last known value stays.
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

void CVideos::ShowSavedObject() {
  // The saved file is the selection itself: shown afresh, the pane plays
  // what was kept, its length between the bar's ends.
  CViewNotification again;
  again.m_Texts = {m_szWorkPath, m_szTransferPath, m_szPreviewPath, m_szObjectId, m_szPhoneName, m_szScreenName};
  again.m_nCode = kNotifySelectAgain;
  again.m_nValue3 = 1;
  ShowObject(again, false);
}

// Locks the controls and later gives them back their former state. Repeated calls the same way are
// ignored: a second lock would otherwise save the locked state, and nothing could be enabled
// again.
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
    // The flags are restored one by one instead of copying the whole structure back, so a volume,
    // position or text that changed during the lock is kept.
    controls_.playEnabled = savedControls_.playEnabled;
    controls_.stopEnabled = savedControls_.stopEnabled;
    controls_.muteEnabled = savedControls_.muteEnabled;
    controls_.saveEnabled = savedControls_.saveEnabled;
    controls_.cancelEnabled = savedControls_.cancelEnabled;
    controls_.deleteEnabled = savedControls_.deleteEnabled;
    controls_.volumeEnabled = savedControls_.volumeEnabled;
    controls_.barEnabled = savedControls_.barEnabled;
    // Markers return only if the bar itself was enabled: with the bar disabled and markersShown
    // true before the lock, they stay hidden afterwards.
    controls_.markersShown = savedControls_.barEnabled && savedControls_.markersShown;
    allDisabled_ = false;
  }
  ApplyControls();
}

void CVideos::OnCommand(unsigned id) {
  // The view window stored in the pane is preferred, and the host's is used when it is empty. It
  // may still be empty afterwards, so the posts below test it.
  const NSWindowHandle target = m_hViewWindow ? m_hViewWindow : (GetHost() ? GetHost()->GetViewWindow() : NSWindowHandle{});
  switch (id) {
    case kCmdVolumeUp:
    case kCmdVolumeDown: {
      // The slider steps by a hundredth of its range and reports it (0x4401).
      if (children_ && children_->volume.m_hWnd) {
        id == kCmdVolumeUp ? children_->volume.StepUp() : children_->volume.StepDown();
        return;
      }
      // Used only when there is no slider: a range of 0 to 65535 gives a step of 655. The result
      // is held within the range and posted as if the slider had moved, so both ways end in
      // OnVolumeMoved.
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
      // The argument runs opposite to the tick: a ticked box sends 0, an unticked one 1.
      if (GetHost() != nullptr) GetHost()->SetItemAdded(controls_.checkBoxTicked ? 0 : 1);
      return;
    case kCmdSave:
      if (modified_ != 0) {
        // The result is kept because the host's refresh and the change of state come before the
        // saved file is shown, and that last step is taken only after a successful save.
        const bool saved = Save_AudioVideo(true, false, false) != 0;
        if (GetHost() != nullptr) GetHost()->RefreshAfterChange();
        SetModifiedState(false, false, true);
        if (saved) ShowSavedObject();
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

// Handles a message in three stages: marker positions are recorded, the core gets its chance, and
// the rest goes through the switch. A message the core accepts never reaches the switch, so a case
// added there works only for messages the core leaves alone.
plat::LResult CVideos::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam) {
  // A marker the user moves or lets go stands where the bar has it; the
  // core then works out the range from it.
  if (message == WM_NS_SELSTART_DRAG || message == WM_NS_SELSTART) {
    controls_.startMarker = int(wParam);
    // The copy is updated as well, so the next sync sees no difference and does not send the
    // marker back to the bar while the user is dragging it.
    if (children_) children_->shown.startMarker = controls_.startMarker;
  } else if (message == WM_NS_SELEND_DRAG || message == WM_NS_SELEND) {
    controls_.endMarker = int(wParam);
    if (children_) children_->shown.endMarker = controls_.endMarker;
  }
  if (core_) {
    plat::LResult result = 0;
    if (core_->HandleMessage(message, wParam, lParam, result)) {
      ApplyControls();
      return result;
    }
  }
  switch (message) {
    case plat::WM_COMMAND:
      // The low 16 bits carry the command id; the notification code above them is dropped.
      OnCommand(unsigned(wParam & 0xFFFF));
      ApplyControls();
      return 0;
    case plat::WM_LBUTTONUP: {
      // The wizard's check box is the pane's own drawing.
      if (!controls_.checkBoxShown || !m_hPane) return 0;
      const plat::WindowRect client = NSClientRect(m_hPane);
      // Uses the same layout as Paint, so the clickable area matches what is drawn. It spans the
      // full 150 by 18 box, and a click on the text toggles the tick too.
      const Box box = LayOut(client.width(), client.height(), InFolderView(), playerAvailable_ != 0, mode_ == kModeVideo).checkBox;
      if (box.Holds(plat::ui::PointXOf(lParam), plat::ui::PointYOf(lParam))) OnClick(kCheckBox);
      return 0;
    }
    case kMsgLanguageChanged:
      RemoveToolTips();
      // Needed because ReloadToolTips does nothing while the flag is false, and the tooltips just
      // removed would not come back in the new language.
      reloadToolTips_ = true;
      ReloadToolTips();
      ApplyControls();
      return 0;
    // A window gets this message before its children are destroyed, so their handles can still be
    // used to remove the tooltips.
    case plat::WM_DESTROY: RemoveToolTips(); return 0;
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
      // Sent whether or not anything had to be saved. The command is posted, so the host acts on
      // it after this message has been dealt with.
      if (GetHost() != nullptr && GetHost()->GetViewWindow())
        (void)plat::PostMessage(GetHost()->GetViewWindow(), plat::WM_COMMAND, kCmdClosePane, 0);
      return 0;
    case kMsgSaveAs: (void)OnSaveAs(); return 0;
    case kMsgEnableAll: EnableAllControls(wParam != 0); return 0;
    case plat::WM_SIZE: LayoutPane(); return 0;
    case plat::WM_PAINT: Paint(hWnd); return 0;
    case plat::WM_SYNCPAINT:
    // Paint depends on this answer for the background of the check box it draws.
    case plat::WM_CTLCOLORSTATIC: return AnswerPaneLook(hWnd, message, wParam, lParam, kCheckBox);
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
