#pragma once
// CNSSplitter: the horizontal bar between a view's pane and its list
// ("Splitter_NSClass"). A press takes the capture and starts a drag; the
// release reports the bar's new middle to the parent, in the parent's
// client coordinates, with WM_SV_SPLITTER_MOVED (wParam: that y). A
// splitter that is not resizable ignores the mouse and reports nothing.
// The drag line itself is drawn by the windowed layer at m_nLineY.
#include <cstdint>

#include "kvshx/shell/window/NSWindow.h"

namespace kvshx {

inline constexpr plat::MessageId WM_SV_SPLITTER_MOVED = 0x4400;
inline constexpr plat::MessageId WM_NS_CAPTURECHANGED = 0x0215;

class CNSSplitter : public CNSWindow {
 public:
  ~CNSSplitter() override { DestroyWindowNow(); }

  // Also the class's cursor: size north-south when resizable, else the arrow.
  void SetResizeCursor(bool resizable);

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::int32_t m_nLineY = 0;
  std::int32_t m_nGrabOffset = 0;
  bool m_bDragging = false;
  bool m_bResizable = true;
};

}  // namespace kvshx
