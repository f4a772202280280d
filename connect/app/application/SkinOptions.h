#pragma once
// CSkinOptions: which face the connection manager shows - the classic main
// frame or the skinned main window - whether frame, dialogs and popup menus
// are drawn by the skin kit, and whether this display allows skins at all.
// One per program run, made after the settings were loaded.
//
// The choice at start (ChooseSkin): a display of 8 bits per pixel or less,
// or of exactly 32 on Windows 95, 98 and ME, cannot show skins - the classic
// frame is used, SkinInUse is saved as 1 and the skin commands are refused
// for the run. Otherwise the kit starts and loads the user's skin file
// (SkinInUse 2 with a SkinPath) or else the built-in skin (the resource
// DEFAULT_SKINFILE of type SKINFILE); when neither loads SkinInUse becomes 0
// and the classic frame is used (the skin commands stay allowed). A skin
// that does not load never stops the start.
//
// Invariant after every operation: exactly one of classic frame and skinned
// window is set, and skinned popups equals skinned window.
//
// Everything runs on the user-interface thread.
#include <cstdint>
#include <functional>

#include "platform/core/SystemVersion.h"

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CNUVGPRSApp;

class CSkinOptions {
 public:
  static constexpr const char* kResourceName = "DEFAULT_SKINFILE";
  static constexpr const char* kResourceType = "SKINFILE";

  // Flags from the setting SkinInUse (0: classic frame, else the skinned window).
  explicit CSkinOptions(CNUVGPRSApp& app);

  // The start-up choice on the current display's colour depth.
  void ChooseSkin();
  // The same for a display of `bitsPerPixel` on the system `version`.
  void ChooseSkin(int bitsPerPixel, const plat::SystemVersion& version);

  // The windows the flags apply to: the main frame and the skinned main
  // window (either may be missing).
  // `showSkinned` shows the skinned window at its placement (without it, a
  // plain show); `statisticsWindow` gives the connection statistics window
  // when it exists (it comes and goes with the connections).
  void SetWindows(plat::ui::Window* frame, plat::ui::Window* skinnedWindow, std::function<void()> showSkinned = {},
                  std::function<plat::ui::Window*()> statisticsWindow = {});
  // Puts the windows into the flags' mode - the frame and the statistics
  // window skinned or not; the classic mode posts WM_USER+3 to the frame so
  // that it shows itself. True.
  bool Apply();
  // Nothing when skins are unavailable in this run.
  void UseSkinnedWindow(bool applyNow);
  // SkinInUse := 0 (saved), the classic frame.
  void SetClassic(bool applyNow);
  // Ends the skin kit at exit; true.
  bool Shutdown();

  [[nodiscard]] bool IsClassicFrame() const { return classicFrame_ != 0; }
  [[nodiscard]] bool IsSkinnedWindow() const { return skinnedWindow_ != 0; }
  [[nodiscard]] bool IsSkinnedPopup() const { return skinnedPopups_ != 0; }
  [[nodiscard]] bool IsSkinModeUnavailable() const { return unavailable_ != 0; }

 private:
  void SetClassicFlags();
  void SetSkinnedFlags();
  void SaveSkinInUse(std::uint32_t value);

  CNUVGPRSApp& app_;
  std::uint32_t classicFrame_ = 1;
  std::uint32_t skinnedWindow_ = 0;
  std::uint32_t skinnedPopups_ = 0;
  std::uint32_t unavailable_ = 0;
  plat::ui::Window* frame_ = nullptr;
  plat::ui::Window* skinnedWindowObject_ = nullptr;
  std::function<void()> showSkinned_;
  std::function<plat::ui::Window*()> statisticsWindow_;
};

// Bits per pixel of the primary display (32 when there is none).
[[nodiscard]] int DisplayBitsPerPixel();

}  // namespace nuvgprs
