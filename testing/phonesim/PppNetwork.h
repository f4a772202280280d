#pragma once
// The mobile network's end of a packet-data call: PPP as a phone speaks it
// after "ATD*99#" and CONNECT (LCP, PAP or CHAP when asked for, IPCP giving the
// dialling end its address and name servers), then IP packets.
//
// Without an interface the packets the host sends are kept for the test
// (the last 1000; ReceivedPackets()) and SendPacket() puts packets on the
// line to the host. With an interface (AttachInterface: a TUN device of the
// network's side, usually in a network namespace of its own) the packets
// go into the kernel there and what the kernel routes to the interface goes
// to the host, so real IP crosses the simulated call.
//
// When the host terminates LCP the call ends (the phone says NO CARRIER).
// speaksPpp = false is a phone that connects and then says nothing.
//
// Thread safety: any thread; the interface's packets are read on a thread
// of this object, which also runs PPP's timers.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ras/PppEndpoint.h"
#include "platform/ras/TunInterface.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/NetNamespace.h"
#include "testing/phonesim/DataCallPeer.h"

namespace nuvtest {

struct PppNetworkSettings {
  std::uint32_t networkAddress = 0x0A400001;  // 10.64.0.1
  std::uint32_t phoneAddress = 0x0A400002;    // 10.64.0.2, given to the host
  std::uint32_t primaryDns = 0x0A400035;      // 10.64.0.53
  std::uint32_t secondaryDns = 0;
  bool requirePap = false;
  bool requireChap = false;  // CHAP with MD5
  bool requireMsChapV2 = false;
  std::string chapChallenge;  // a fixed challenge (16 bytes; empty: random ones)
  std::string user;      // the accepted name and password (both empty: any)
  std::string password;
  bool speaksPpp = true;
  std::uint32_t restartMs = 3000;
};

class PppNetwork : public DataCallPeer {
 public:
  explicit PppNetwork(PppNetworkSettings settings = {});
  ~PppNetwork() override;
  PppNetwork(const PppNetwork&) = delete;
  PppNetwork& operator=(const PppNetwork&) = delete;

  void CallStarted(Send send) override;
  [[nodiscard]] bool Received(std::string_view bytes) override;
  void CallEnded() override;

  void AttachInterface(std::unique_ptr<plat::ras::TunInterface> tun);
  // The same with an interface made inside `ns` with the network's and the
  // phone's addresses; false (and why) when it cannot be made.
  bool AttachInterfaceIn(const NetNamespace& ns, std::string* why);
  // The network ends the call: LCP terminate request to the host (the
  // phone leaves data mode once the host has answered).
  void Terminate();
  // The network goes silent: the host's bytes are dropped unanswered from
  // now on, as a network whose far side went away (the call stays up).
  void StopAnswering();
  // To the host; false unless IPCP is open.
  bool SendPacket(std::string_view packet);
  [[nodiscard]] std::vector<std::string> ReceivedPackets() const;
  [[nodiscard]] bool Opened() const;
  [[nodiscard]] std::string AuthenticatedUser() const;
  [[nodiscard]] int Calls() const;

 private:
  void Serve(const plat::StopToken& stop);

  const PppNetworkSettings settings_;
  mutable std::mutex mutex_;
  Send send_;
  std::unique_ptr<plat::ras::ppp::PppEndpoint> ppp_;
  std::vector<std::string> received_;
  std::string lastUser_;
  bool silent_ = false;
  int calls_ = 0;
  std::unique_ptr<plat::ras::TunInterface> tun_;
  plat::Event timerChanged_{plat::EventReset::Auto};
  plat::Thread thread_;
};

}  // namespace nuvtest
