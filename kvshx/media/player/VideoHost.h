#pragma once
// The host of the video window in the player pane (control 1053): a window
// of the explorer's own framework that the graph's video renderer takes as
// its owner (IVideoWindow::put_Owner). Such windows are painted in their
// window tree, not as widgets of their own, so the pane's code makes the
// renderer's surface itself: a provider installed before the platform's
// (and handing every other owner on to it) makes, for a host, a surface
// that keeps the newest picture and the placement and asks the host to
// repaint; the host paints black and the picture's chosen part in the
// video window's place.
//
// Threads: the renderer shows pictures from its streaming thread; the
// surface only stores them under its lock and posts one repaint message
// per burst; painting happens on the host's thread.
#include <memory>

#include "kvshx/shell/window/NSWindow.h"

namespace kvshx {

class CVideoHost : public CNSWindow {
 public:
  static constexpr plat::MessageId kMsgVideoChanged = plat::WM_APP + 0x61;
  static constexpr char kClassName[] = "Video_Host";

  CVideoHost();
  ~CVideoHost() override;
  CVideoHost(const CVideoHost&) = delete;
  CVideoHost& operator=(const CVideoHost&) = delete;

  // Creates the window (hidden) as child `id` of `parent` and makes it a
  // video owner the renderer can use.
  NSWindowHandle CreateHost(NSWindowHandle parent, std::uint32_t id, int x, int y, int width, int height);
  // Whether a picture has reached the host since it was created.
  [[nodiscard]] bool HasPicture() const;

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kvshx
