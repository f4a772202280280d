#pragma once
// A window's accelerator table (the framework's LoadAccelerators and
// TranslateAccelerator): key combinations that run commands of the window
// wherever the focus is inside it. A key pressed in one of the window's
// child widgets is looked up before the widget sees it; a match is sent to
// the window as WM_COMMAND (Window::OnCommand with code 1) and the key
// goes no further.
//
// Keys typed into a text field of the window (an in-place label editor, a
// search field) stay the field's: there Delete deletes a character and
// Ctrl+C copies the text. Dialogs and other top-level windows have their
// own keys: the table acts only within its window, and not while a modal
// window is up.
//
// Keys are virtual-key codes: 'A'..'Z', '0'..'9' and the VK_ constants
// below; the modifiers FSHIFT, FCONTROL and FALT must match exactly.
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::ui {

class Window;

inline constexpr unsigned FVIRTKEY = 0x01;
inline constexpr unsigned FSHIFT = 0x04;
inline constexpr unsigned FCONTROL = 0x08;
inline constexpr unsigned FALT = 0x10;

inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F5 = 0x74;

struct Accelerator {
  unsigned flags = FVIRTKEY;  // FVIRTKEY with FSHIFT, FCONTROL, FALT
  int key = 0;
  unsigned command = 0;
};

class AcceleratorTable {
 public:
  AcceleratorTable();
  ~AcceleratorTable();
  AcceleratorTable(const AcceleratorTable&) = delete;
  AcceleratorTable& operator=(const AcceleratorTable&) = delete;

  // Starts translating `window`'s keys with `entries` (replacing an
  // earlier table); the window must outlive the attachment or Detach.
  void Attach(Window& window, std::vector<Accelerator> entries);
  void Detach();
  // The command of a key with its modifiers (FSHIFT | FCONTROL | FALT);
  // 0 when the table has none.
  [[nodiscard]] unsigned Lookup(int key, unsigned modifiers) const;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace plat::ui
