#include "testing/phonesim/PhonePty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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

PhonePty::PhonePty(PhoneSim& phone, std::uint32_t hostBytesPerSecond)
    : phone_(&phone), hostBytesPerSecond_(hostBytesPerSecond) {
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

std::size_t PhonePty::HostChunk() const {
  // About a millisecond of the line a read, at least a byte: the phone gets
  // the host's bytes as they come off the wire, not a buffer at a time.
  return hostBytesPerSecond_ == 0 ? 4096 : std::clamp<std::size_t>(hostBytesPerSecond_ / 1000, 1, 4096);
}

void PhonePty::Serve(const plat::StopToken& stop) {
  std::string pending;  // phone to client, not written yet
  // Client to phone on a throttled line: the bytes on the wire, the moment
  // (microseconds of the platform clock) their last byte reaches the phone,
  // and whether the line has been busy without a break since.
  std::string onWire;
  std::uint64_t arrivalUs = 0;
  std::uint64_t runStartUs = 0;  // the busy run: its start and the bytes it carried
  std::uint64_t runBytes = 0;
  bool lineBusy = false;
  // No client yet counts as hung up already: the pty reports a hang-up until
  // the slave is first opened, and that is no client's close (counting it
  // let a test take it for its client's and open the next client before the
  // server had dropped what was left).
  bool hungUp = true;
  char buffer[4096];
  const std::size_t chunk = HostChunk();
  while (!stop.StopRequested()) {
    TakeNextPhone(pending);
    if (HungUp(master_)) {
      // No client: drop what it did not read and wait for the next one.
      pending.clear();
      onWire.clear();
      lineBusy = false;
      phone_->DiscardOutput();  // nobody listens: what the phone says now is lost
      if (!hungUp) {
        // What the phone said that the client did not read waits in the
        // slave's input, which outlives the slave's close and goes to the
        // next client; a flush on the master does not reach it, one on the
        // slave does.
        const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0) {
          (void)::tcflush(slave, TCIFLUSH);
          ::close(slave);
        }
        (void)::tcflush(master_, TCIOFLUSH);  // the client's unread bytes, and the rest on the master's side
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
    const std::uint64_t nowUs = plat::TickCount64() * 1000;
    if (!onWire.empty() && nowUs >= arrivalUs) {
      phone_->SetHostLineSpeed(ClientBitRate());
      phone_->Receive(std::exchange(onWire, {}));
    }
    if (onWire.empty()) {
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, chunk));
      if (n > 0 && hostBytesPerSecond_ == 0) {
        phone_->SetHostLineSpeed(ClientBitRate());
        phone_->Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n > 0) {
        // A line kept busy goes on from the last byte's arrival, so a late
        // wake-up loses no line time (what would have arrived meanwhile
        // arrives at once); an idle line starts now. Counted from the start
        // of the run, so that no rounding adds up over a long one.
        if (!lineBusy) {
          runStartUs = nowUs;
          runBytes = 0;
        }
        runBytes += static_cast<std::uint64_t>(n);
        arrivalUs = runStartUs + runBytes * 1'000'000 / hostBytesPerSecond_;
        onWire.assign(buffer, static_cast<std::size_t>(n));
        lineBusy = true;
        continue;  // it may have arrived already
      } else {
        lineBusy = false;
      }
    }
    std::uint32_t due = phone_->output().MsUntilArrival();
    if (!onWire.empty()) {
      const std::uint64_t wireMs = arrivalUs > nowUs ? (arrivalUs - nowUs + 999) / 1000 : 0;
      due = static_cast<std::uint32_t>(std::min<std::uint64_t>(due, wireMs));
    }
    // The client's bytes are looked at only while the line can take them.
    const short events = static_cast<short>((onWire.empty() ? POLLIN : 0) | (pending.empty() ? 0 : POLLOUT));
    plat::DescriptorReady ready(master_, events);
    if (events != 0) {
      (void)plat::WaitAny({&stop.StopEvent(), &ready, &phone_->output().QueuedEvent(), &attachAsked_}, due);
    } else {
      (void)plat::WaitAny({&stop.StopEvent(), &phone_->output().QueuedEvent(), &attachAsked_}, due);
    }
  }
}

}  // namespace nuvtest
