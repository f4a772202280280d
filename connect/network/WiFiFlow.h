#pragma once
// What the connection controller asks of the wireless LAN connection flow:
// the first chance at every connection request, the disconnection of a
// wireless profile, and the link supervision's tick. The flow implements
// it; the program hands it to the controller (CGPRSUI::SetWiFiFlow).
// Without a flow the controller treats every dial-up profile as "go on with
// dial-up" and every wireless profile as failed, and closes nothing.
#include <cstdint>
#include <functional>
#include <string_view>

namespace nuvgprs {

class IWiFiFlow {
 public:
  virtual ~IWiFiFlow() = default;
  // 1 connected, 2 already connected, 0 go on with dial-up (dial-up
  // profiles only), -1 failed, -2 failed with a fallback to offer, -4 the
  // network the user chose instead of the dial-up could not be joined (the
  // user was told; nothing else is to be started).
  virtual int Connect(int profileIndex) = 0;
  // Where the flow's status lines go while a request runs (the status
  // window's line); empty: nowhere but the flow's own hooks.
  virtual void SetStatusSink(std::function<void(std::uint32_t textId)> sink) { (void)sink; }
  // Ends the wireless link of the named profile; non-zero when it is down.
  virtual int Disconnect(std::string_view profileName) = 0;
  virtual void OnLinkTimer() = 0;
  // The link watch found the link gone and told the user so: its
  // disconnection asks and tells nothing more.
  [[nodiscard]] virtual bool LinkLost() const { return false; }
  // The link watch's timer id while a wireless link is watched, else 0.
  // Any thread.
  [[nodiscard]] virtual std::uint32_t SupervisionTimer() const { return 0; }
};

}  // namespace nuvgprs
