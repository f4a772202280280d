#include "testing/phonesim/PhonePty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/clock/IdleScope.h"
#include "platform/sync/DescriptorReady.h"
#include "platform/sync/Wait.h"

namespace nuvtest {
namespace {

// How often (real milliseconds) the server looks whether a new client has
// opened the slave: the kernel has no event for it.
constexpr std::uint32_t kReopenPollMs = 10;

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

std::uint32_t BitRate(speed_t speed) {
  static constexpr std::pair<speed_t, std::uint32_t> kRates[] = {
      {B300, 300},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},   {B9600, 9600},
      {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
      {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& [code, rate] : kRates) {
    if (code == speed) return rate;
  }
  return 0;
}

}  // namespace

PhonePty::PhonePty(PhoneSim& phone) : phone_(&phone) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) throw std::system_error(errno, std::generic_category(), "posix_openpt");
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    const int error = errno;
    ::close(master_);
    throw std::system_error(error, std::generic_category(), "pty slave");
  }
  slavePath_ = name;
  MakeRaw();
  if (!thread_.Start([this](plat::StopToken stop) { Serve(stop); }, "phonesim pty")) {
    ::close(master_);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "phonesim pty thread");
  }
}

PhonePty::~PhonePty() {
  thread_.RequestStop();
  (void)thread_.Join();
  ::close(master_);
}

void PhonePty::Attach(PhoneSim& phone) {
  const std::lock_guard one(attachMutex_);
  next_.store(&phone);
  attachAsked_.Set();
  (void)plat::WaitOne(attachDone_, plat::kInfinite);
}

void PhonePty::TakeNextPhone(std::string& pending) {
  PhoneSim* next = next_.exchange(nullptr);
  if (next == nullptr) return;
  // The cable leaves the phone before: what it still had to say is lost.
  pending.clear();
  phone_->DiscardOutput();
  phone_ = next;
  attachDone_.Set();
}

void PhonePty::MakeRaw() const {
  // Termios calls on the master act on the slave's settings.
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return;
  ::cfmakeraw(&t);
  (void)::tcsetattr(master_, TCSANOW, &t);
}

std::uint32_t PhonePty::ClientBitRate() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return 0;
  return BitRate(::cfgetispeed(&t));
}

void PhonePty::Serve(const plat::StopToken& stop) {
  std::string pending;  // phone to client, not written yet
  bool hungUp = false;
  char buffer[4096];
  while (!stop.StopRequested()) {
    TakeNextPhone(pending);
    if (HungUp(master_)) {
      // No client: drop what it did not read and wait for the next one.
      pending.clear();
      phone_->DiscardOutput();  // nobody listens: what the phone says now is lost
      if (!hungUp) {
        (void)::tcflush(master_, TCIOFLUSH);  // on a master: both directions of the pty's buffers
        MakeRaw();
        hungUp = true;
        ++hangUps_;
      }
      {
        // A real pause, not a platform wait: under a virtual clock a timed
        // wait would fall due at once and spin, pushing virtual time on.
        plat::IdleScope idle;
        (void)::poll(nullptr, 0, static_cast<int>(kReopenPollMs));
      }
      continue;
    }
    hungUp = false;
    pending += phone_->ReadAvailable();
    while (!pending.empty()) {
      const ssize_t n = ::write(master_, pending.data(), pending.size());
      if (n <= 0) break;  // full (EAGAIN) or gone (the hang-up check above sees it)
      pending.erase(0, static_cast<std::size_t>(n));
    }
    plat::DescriptorReady ready(master_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)));
    const std::uint32_t due = phone_->output().MsUntilArrival();
    (void)plat::WaitAny({&stop.StopEvent(), &ready, &phone_->output().QueuedEvent(), &attachAsked_}, due);
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      phone_->SetHostLineSpeed(ClientBitRate());
      phone_->Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
}

}  // namespace nuvtest
