#pragma once
// The far end of a packet-data call, behind the simulated phone: once the
// phone has answered CONNECT the host's bytes go here, and what this end
// sends goes to the host. PppNetwork.h is the network's PPP end.
//
// Called under the phone's lock: must not call back into the PhoneSim
// (`send` goes to the phone's output queue, which is safe from any thread).
#include <functional>
#include <string>
#include <string_view>

namespace nuvtest {

class DataCallPeer {
 public:
  using Send = std::function<void(std::string bytes)>;
  virtual ~DataCallPeer() = default;

  // A call connected; `send` puts bytes on the line to the host until
  // CallEnded().
  virtual void CallStarted(Send send) = 0;
  // The host's bytes. false: the far end ended the call (the phone then
  // leaves data mode with NO CARRIER).
  [[nodiscard]] virtual bool Received(std::string_view bytes) = 0;
  // The call ended on the phone's side (DTR dropped, escape, hang-up).
  virtual void CallEnded() = 0;
};

}  // namespace nuvtest
