#pragma once
// What the shell's dialogs and menus need of the phone manager's main frame
// (CMainFrame): the window they are placed over, the edition texts, the
// standard message boxes (CMainFrame::MessageBoxRes and MessageBoxStr), the
// settings block, and the synchronisation manager of the active document.
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvedition {
class CEditionTexts;
}
namespace plat::ui {
class Window;
}

namespace dravinsel {

struct CAppSettings;
class SyncManagerServices;

class MainFrameServices {
 public:
  virtual ~MainFrameServices() = default;

  // Null before the frame has its window.
  [[nodiscard]] virtual plat::ui::Window* MainWindow() = 0;
  [[nodiscard]] virtual const nuvedition::CEditionTexts& EditionTexts() = 0;
  // The string through the edition texts, caption edition slot 4, MB_TOPMOST
  // added, over the frame (StandardMessageBox.h does exactly that).
  virtual int MessageBoxRes(std::uint32_t textId, unsigned type) = 0;
  virtual int MessageBoxStr(std::string_view text, unsigned type) = 0;
  // Null without an active document.
  [[nodiscard]] virtual SyncManagerServices* ActiveSyncManager() = 0;
  [[nodiscard]] virtual CAppSettings& Settings() = 0;
  virtual void SaveSettings() = 0;
  // The preset new PIN sent with a PUK (4 digits, see CodeKinds.h).
  [[nodiscard]] virtual std::string PresetNewPin() = 0;
  // What the frame's status line says while a progress window works over
  // it (the window's title), so that it never says "Ready" meanwhile;
  // empty: the operation ended, the idle text again.
  virtual void ShowBusyPrompt(std::string_view text) { (void)text; }
};

}  // namespace dravinsel
