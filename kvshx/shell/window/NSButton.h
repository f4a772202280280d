#pragma once
// CNSButton: the picture button of the panels ("Button_NSClass"), and
// CNSClickHandler, the bound call through which a control tells its owner
// it was clicked.
//
// States: 0 normal, 1 pressed (or hovered without a hover picture),
// 2 disabled, 3 hovered. The first mouse move over the button takes the
// capture and shows the hover state; leaving the client rectangle shrunk
// by 2 pixels on each side lets it go (after 100 ms of handled messages)
// and shows the normal state again; a move with the left button alone
// down changes nothing. A press takes the capture and shows the pressed
// state; every release of a press the button received clicks, wherever
// the pointer is. A new button is disabled until its owner enables it.
//
// Painting: the state's picture over the piece of the owner's background
// cut at Move (the crop), or, without one, over a vertical gradient between
// two colours — sampled from what the parent painted at the button's top
// and bottom left corners (mode 1) or fixed by SetBackgroundColour (mode 2).
// A button whose state has no picture paints nothing but still clicks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"

namespace kvshx {

class CNSClickHandler {
 public:
  virtual ~CNSClickHandler() = default;
  virtual int Invoke() = 0;
};

// The owner's member function bound to the control that clicks.
class CNSMemberClick : public CNSClickHandler {
 public:
  explicit CNSMemberClick(CNSWindow* control) : m_pArgument(control) {}
  template <class Owner>
  void Bind(Owner* target, int (Owner::*method)(CNSWindow*)) {
    if (target == nullptr || method == nullptr) {
      m_Call = nullptr;
      return;
    }
    m_Call = [target, method](CNSWindow* control) { return (target->*method)(control); };
  }
  [[nodiscard]] bool IsBound() const { return static_cast<bool>(m_Call); }
  int Invoke() override { return m_Call ? m_Call(m_pArgument) : 0; }

 private:
  CNSWindow* m_pArgument;
  std::function<int(CNSWindow*)> m_Call;
};

class CNSButton : public CNSWindow {
 public:
  static constexpr std::int32_t kNormal = 0, kPressed = 1, kDisabled = 2, kHover = 3;

  CNSButton() : m_Click(this) {}
  ~CNSButton() override { DestroyWindowNow(); }

  void Enable(bool enable);
  void Redraw();
  // Both gradient colours, and the fixed-colour background mode (2).
  void SetBackgroundColour(std::uint32_t argb);
  void SetBottomColour(std::uint32_t argb);
  // Moves the window and, when the state's picture exists, cuts the piece of
  // the owner's background picture under the button (from (0, backOffset)).
  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t backOffset);
  [[nodiscard]] CNSMemberClick& Click() { return m_Click; }

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::array<const plat::Bitmap*, 4> m_pImages{};
  std::int32_t m_nState = kDisabled;
  bool m_bCaptured = false;
  const plat::Bitmap* m_pBackImage = nullptr;
  std::int32_t m_nBackOffsetY = 0;
  std::int32_t m_nBackMode = 1;
  std::uint32_t m_clrTop = 0xFF000000u;
  std::uint32_t m_clrBottom = 0xFF000000u;
  std::unique_ptr<plat::Bitmap> m_pBackCrop;

 private:
  void Repaint();
  void Paint(NSWindowHandle hWnd);
  CNSMemberClick m_Click;
};

}  // namespace kvshx
