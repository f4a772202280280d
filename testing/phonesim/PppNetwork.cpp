/*
 * Runs one PPP endpoint per call and moves bytes between it, the phone's line and either a packet
 * list or a TUN device. CallStarted builds the endpoint, Received feeds it the host's bytes, and
 * it is dropped on CallEnded or once its phase is Ended. One mutex guards the state shared with
 * the Serve thread, and the endpoint is only called with it held. PPP timers are ticked in
 * Received and in Serve, which runs only after an interface is attached.
 */
#include "testing/phonesim/PppNetwork.h"

#include <poll.h>

#include <cstring>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/sync/DescriptorReady.h"
#include "platform/sync/Wait.h"

namespace nuvtest {
namespace {

constexpr std::size_t kKeptPackets = 1000;

}  // namespace

PppNetwork::PppNetwork(PppNetworkSettings settings) : settings_(std::move(settings)) {}

PppNetwork::~PppNetwork() {
  // Serve may be waiting with no time limit, so the stop request, whose event is in its wait set,
  // has to precede the join.
  thread_.RequestStop();
  (void)thread_.Join();
}

void PppNetwork::CallStarted(Send send) {
  const std::lock_guard lock(mutex_);
  ++calls_;
  send_ = std::move(send);
  // The call is counted and its sender kept, but with no endpoint Received swallows the bytes and
  // returns true.
  if (!settings_.speaksPpp) return;
  plat::ras::ppp::PppConfig config;
  config.network = true;
  config.localAddress = settings_.networkAddress;
  config.peerAddress = settings_.phoneAddress;
  config.primaryDns = settings_.primaryDns;
  config.secondaryDns = settings_.secondaryDns;
  config.requirePap = settings_.requirePap;
  config.requireChap = settings_.requireChap;
  config.requireMsChapV2 = settings_.requireMsChapV2;
  config.chapChallenge = settings_.chapChallenge;
  config.user = settings_.user;
  config.password = settings_.password;
  config.restartMs = settings_.restartMs;
  // The callbacks take no lock because mutex_ is already held around calls into the endpoint, and
  // a std::mutex must not be locked twice by one thread.
  ppp_ = std::make_unique<plat::ras::ppp::PppEndpoint>(
      std::move(config), [this](std::string bytes) { if (send_) send_(std::move(bytes)); },
      [this](std::string_view packet) {
        if (tun_) {
          (void)tun_->Write(packet);
          return;
        }
        if (received_.size() >= kKeptPackets) received_.erase(received_.begin());
        received_.emplace_back(packet);
      });
  ppp_->Start(plat::TickCount64());
  // Serve may have worked out its wait before this endpoint existed; the event makes it ask for
  // the next timer again.
  timerChanged_.Set();
}

bool PppNetwork::Received(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (!ppp_ || silent_) return true;
  ppp_->Receive(bytes, plat::TickCount64());
  ppp_->Tick(plat::TickCount64());
  if (ppp_->phase() == plat::ras::ppp::PppPhase::Ended) {
    // The name is copied before the endpoint goes, so AuthenticatedUser can still answer after the
    // call.
    lastUser_ = ppp_->authenticatedUser();
    ppp_.reset();
    send_ = nullptr;
    return false;
  }
  lastUser_ = ppp_->authenticatedUser();
  timerChanged_.Set();
  return true;
}

void PppNetwork::CallEnded() {
  const std::lock_guard lock(mutex_);
  ppp_.reset();
  send_ = nullptr;
}

void PppNetwork::AttachInterface(std::unique_ptr<plat::ras::TunInterface> tun) {
  {
    const std::lock_guard lock(mutex_);
    tun_ = std::move(tun);
  }
  // The device is stored before the thread starts because Serve takes its descriptor first thing.
  if (!thread_.Started()) (void)thread_.Start([this](plat::StopToken stop) { Serve(stop); }, "phonesim ppp");
}

bool PppNetwork::AttachInterfaceIn(const NetNamespace& ns, std::string* why) {
  std::unique_ptr<plat::ras::TunInterface> tun;
  int error = 0;
  ns.Run([&] { tun = plat::ras::TunInterface::Create("nuvnet%d", settings_.networkAddress, settings_.phoneAddress, 1500, &error); });
  if (!tun) {
    if (why != nullptr) *why = std::string("no interface for the network: ") + std::strerror(error);
    return false;
  }
  AttachInterface(std::move(tun));
  return true;
}

void PppNetwork::Serve(const plat::StopToken& stop) {
  plat::DescriptorReady ready(tun_->fd(), POLLIN);
  // One byte more than the largest IPv4 packet, 65535 bytes.
  std::string packet(65536, '\0');
  while (!stop.StopRequested()) {
    std::uint32_t waitMs = plat::kInfinite;
    {
      const std::lock_guard lock(mutex_);
      if (ppp_) {
        if (const std::optional<std::uint64_t> next = ppp_->NextTimerMs()) {
          const std::uint64_t now = plat::TickCount64();
          // With the timer due at 5000 and the clock at 4200 this waits 800 ms; an overdue timer
          // gives 0, which avoids unsigned wraparound.
          waitMs = *next > now ? static_cast<std::uint32_t>(*next - now) : 0;
        }
      }
    }
    (void)plat::WaitAny({&stop.StopEvent(), &timerChanged_, &ready}, waitMs);
    const std::lock_guard lock(mutex_);
    if (ppp_) ppp_->Tick(plat::TickCount64());
    while (true) {
      const long n = tun_->Read(packet.data(), packet.size());
      if (n <= 0) break;
      // Without an open link the network drops what it cannot deliver.
      if (ppp_) (void)ppp_->SendIp(std::string_view(packet.data(), static_cast<std::size_t>(n)));
    }
  }
}

void PppNetwork::StopAnswering() {
  const std::lock_guard lock(mutex_);
  silent_ = true;
}

void PppNetwork::Terminate() {
  const std::lock_guard lock(mutex_);
  // Only begins the closing: the endpoint stays until Received sees the Ended phase.
  if (ppp_) ppp_->Close(plat::TickCount64());
}

bool PppNetwork::SendPacket(std::string_view packet) {
  const std::lock_guard lock(mutex_);
  return ppp_ && ppp_->SendIp(packet);
}

std::vector<std::string> PppNetwork::ReceivedPackets() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

bool PppNetwork::Opened() const {
  const std::lock_guard lock(mutex_);
  return ppp_ && ppp_->phase() == plat::ras::ppp::PppPhase::Opened;
}

std::string PppNetwork::AuthenticatedUser() const {
  const std::lock_guard lock(mutex_);
  return lastUser_;
}

int PppNetwork::Calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace nuvtest
