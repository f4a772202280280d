/*
 * Keeps the flags that say which face is shown and moves the windows to match them. The
 * constructor derives the flags from SkinInUse, ChooseSkin may then drop them to classic, and
 * Apply carries them out on the windows handed over by SetWindows. Changing the flags moves no
 * window by itself: UseSkinnedWindow and SetClassic call Apply only when asked to.
 */
#include "connect/app/application/SkinOptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <exception>

#include "connect/app/application/NUVGPRSApp.h"
#include "platform/messages/MessageTypes.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {

int DisplayBitsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->depth() : 32;
}

CSkinOptions::CSkinOptions(CNUVGPRSApp& app) : app_(app) {
  if (app_.Settings().skinInUse == 0) {
    SetClassicFlags();
  } else {
    SetSkinnedFlags();
  }
}

void CSkinOptions::SetClassicFlags() {
  classicFrame_ = 1;
  skinnedWindow_ = 0;
  skinnedPopups_ = 0;
}

void CSkinOptions::SetSkinnedFlags() {
  classicFrame_ = 0;
  skinnedWindow_ = 1;
  skinnedPopups_ = 1;
}

void CSkinOptions::SaveSkinInUse(std::uint32_t value) {
  app_.Settings().skinInUse = value;
  app_.SetSettingsChanged();
  app_.SaveSettings();
}

void CSkinOptions::ChooseSkin() { ChooseSkin(DisplayBitsPerPixel(), plat::SystemVersion::Current()); }

void CSkinOptions::ChooseSkin(int bitsPerPixel, const plat::SystemVersion& version) {
  // The saved 1 is not 0, so the constructor of the next run starts from the skinned flags again;
  // the refusal itself lives in unavailable_ and ends with this run.
  const auto noSkins = [this] {
    SaveSkinInUse(1);
    unavailable_ = 1;
    SetClassicFlags();
  };
  // With ntPlatform false, 16 and 24 bits pass but 32 does not; with it true, 32 passes as well.
  if (bitsPerPixel <= 8 || (bitsPerPixel == 32 && !version.ntPlatform)) {
    noSkins();
    return;
  }
  // An exception from starting or loading ends in noSkins and refuses the skin commands, while a
  // load that merely reports failure falls through to SkinInUse 0 and leaves them allowed.
  try {
    (void)plat::SkinKitStart(nullptr);
    const CNUVGPRSSettings& s = app_.Settings();
    if (!s.skinPath.empty() && s.skinInUse == 2 && plat::SkinLoadFromFile(s.skinPath) != 0) return;
    // A successful load returns without touching the flags, so a user who saved SkinInUse 0 keeps
    // the classic frame.
    if (plat::SkinLoadFromResource(nullptr, kResourceName, kResourceType) == 1) return;
    SaveSkinInUse(0);
    SetClassicFlags();
  } catch (const std::exception&) {
    noSkins();
  }
}

void CSkinOptions::SetWindows(plat::ui::Window* frame, plat::ui::Window* skinnedWindow,
                              std::function<void()> showSkinned, std::function<plat::ui::Window*()> statisticsWindow) {
  frame_ = frame;
  skinnedWindowObject_ = skinnedWindow;
  showSkinned_ = std::move(showSkinned);
  statisticsWindow_ = std::move(statisticsWindow);
}

bool CSkinOptions::Apply() {
  if (skinnedWindow_ == 0) {
    if (skinnedWindowObject_ != nullptr) (void)skinnedWindowObject_->ShowWindow(plat::ui::SW_HIDE);
    if (frame_ != nullptr) (void)plat::SkinRemoveWindow(frame_);
    if (plat::ui::Window* stats = statisticsWindow_ ? statisticsWindow_() : nullptr) {
      (void)plat::SkinRemoveWindow(stats);
      stats->Invalidate(true);
    }
    (void)plat::SkinDialogsDefaultClear();
    if (frame_ != nullptr) (void)frame_->PostMessage(plat::WM_USER + 3, 0, 0);
    return true;
  }
  if (frame_ != nullptr) (void)frame_->ShowWindow(plat::ui::SW_HIDE);
  if (skinnedPopups_ != 0) {
    if (frame_ != nullptr) (void)plat::SkinFrameWindow(frame_, "MainFrame");
    if (plat::ui::Window* stats = statisticsWindow_ ? statisticsWindow_() : nullptr) {
      (void)plat::SkinFrameWindow(stats, "Dialog");
    }
    (void)plat::SkinDialogsDefault("Dialog");
  }
  if (skinnedWindowObject_ != nullptr) {
    if (showSkinned_) showSkinned_();
    else (void)skinnedWindowObject_->ShowWindow(plat::ui::SW_SHOW);
  }
  return true;
}

// SkinInUse is not written here, unlike in SetClassic, so this call alone does not make the choice
// last beyond the run.
void CSkinOptions::UseSkinnedWindow(bool applyNow) {
  if (unavailable_ != 0) return;
  SetSkinnedFlags();
  if (applyNow) (void)Apply();
}

void CSkinOptions::SetClassic(bool applyNow) {
  SaveSkinInUse(0);
  SetClassicFlags();
  if (applyNow) (void)Apply();
}

bool CSkinOptions::Shutdown() {
  try {
    (void)plat::SkinKitStop();
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace nuvgprs
