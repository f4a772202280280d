#pragma once
// What a device object shows through the phone manager's main window: the
// program's standard message box (edition tokens replaced, the product name
// as caption, always on top). The main frame (CMainFrame) implements it.
#include <cstdint>

namespace dravinsel {

class IMainFrame {
 public:
  // Message-box types, with the values the main frame's callers pass.
  static constexpr std::uint32_t kOk = 0x00;
  static constexpr std::uint32_t kIconInformation = 0x40;

  virtual ~IMainFrame() = default;

  // Shows the string with that id; answers the button pressed.
  virtual int MessageBoxRes(std::uint32_t stringId, std::uint32_t type, int helpId) = 0;
};

}  // namespace dravinsel
