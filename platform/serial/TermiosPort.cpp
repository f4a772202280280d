/*
 * Drives one terminal device through termios2 ioctls and a non-blocking descriptor. Open() claims
 * the device, puts it in raw mode and notes the driver's error counts before it hands the port
 * out. A hang-up or an error that means device loss sets gone_, from which later calls answer
 * without trying the device again. Line waits compare CaptureLines() snapshots, either blocking in
 * TIOCMIWAIT, where InterruptLineWait() signals the registered thread, or sampling at intervals.
 * Closing releases the descriptor before the ModemManager hold.
 */
#include "platform/serial/TermiosPort.h"

#include "platform/serial/ModemManagerHold.h"

// The kernel's termios2 (exact speeds by BOTHER) and the C library's
// termios cannot be included together; this file uses the kernel's alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/clock/IdleScope.h"
#include "platform/serial/TermiosSettings.h"

namespace plat {
namespace {

// Ends a thread's TIOCMIWAIT (EINTR) when its wait is to stop. SIGURG is
// ignored by default, so a stray one harms nobody; the handler is installed
// only when nobody else handles the signal.
constexpr int kWakeSignal = SIGURG;

// An ignored signal does not interrupt a system call, so some handler has to be there, even an
// empty one. call_once makes this one attempt per process, however many ports are opened.
void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (::sigaction(kWakeSignal, nullptr, &old) != 0) return;
    if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the ioctl must return
    (void)::sigaction(kWakeSignal, &action, nullptr);
  });
}

// A device without modem lines refuses the line calls this way.
bool NoModemLines(int e) { return e == ENOTTY || e == EINVAL; }

// Errors that Failed() takes as the loss of the device; any other error leaves gone_ as it was.
bool IsGoneErrno(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE; }

// Serves both open() and flock(): EWOULDBLOCK is what flock() gives when someone else holds the
// lock, hence "access denied".
ErrorCode OpenError(int e) {
  switch (e) {
    case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: return err::FileNotFound;
    case EBUSY: case EWOULDBLOCK: case EACCES: case EPERM: return err::AccessDenied;
    default: return ErrorFromErrno(e);
  }
}

std::uint32_t StatusFromLines(int lines) {
  std::uint32_t status = 0;
  if (lines & TIOCM_CTS) status |= modem::CtsOn;
  if (lines & TIOCM_DSR) status |= modem::DsrOn;
  if (lines & TIOCM_RNG) status |= modem::RingOn;
  if (lines & TIOCM_CAR) status |= modem::RlsdOn;
  return status;
}

// Builds the argument of TIOCMIWAIT; mask bits other than these four add nothing to it.
int LinesOfMask(std::uint32_t mask) {
  int lines = 0;
  if (mask & commev::Cts) lines |= TIOCM_CTS;
  if (mask & commev::Dsr) lines |= TIOCM_DSR;
  if (mask & commev::Rlsd) lines |= TIOCM_CAR;
  if (mask & commev::Ring) lines |= TIOCM_RNG;
  return lines;
}

}  // namespace

// Whether a process other than this one has the terminal open (a terminal
// program, a modem daemon, socat): such a program does not take our lock,
// and both would read the device's answers. Processes we may not look into
// are passed over.
bool OtherProcessHoldsTerminal(int fd) {
  struct stat own{};
  // The comparison below goes by device number, which has a meaning only for a device node;
  // anything else counts as not held.
  if (::fstat(fd, &own) != 0 || !S_ISCHR(own.st_mode)) return false;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool held = false;
  while (!held) {
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    // Only the numeric entries of /proc are processes. Our own is skipped because the descriptor
    // being checked would match itself.
    if (name[0] < '0' || name[0] > '9' || self == name) continue;
    const std::string fds = std::string("/proc/") + name + "/fd";
    DIR* list = ::opendir(fds.c_str());
    if (list == nullptr) continue;
    while (const dirent* item = ::readdir(list)) {
      if (item->d_name[0] == '.') continue;
      struct stat other{};
      const std::string link = fds + "/" + item->d_name;
      // stat() follows the link to the opened file, and st_rdev names the device behind the node,
      // so a program that opened the same device by another path is found too.
      if (::stat(link.c_str(), &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == own.st_rdev) {
        held = true;
        break;
      }
    }
    ::closedir(list);
  }
  ::closedir(proc);
  return held;
}

bool TermiosPort::NominalSpeedMajor(unsigned major) noexcept {
  // 136-143: the kernel's pty slaves (/dev/pts); 166: ttyACM; 216: rfcomm.
  constexpr unsigned kPtySlaveFirst = 136;
  constexpr unsigned kPtySlaveLast = 143;
  constexpr unsigned kAcm = 166;
  constexpr unsigned kRfcomm = 216;
  return (major >= kPtySlaveFirst && major <= kPtySlaveLast) || major == kAcm || major == kRfcomm;
}

// Defined here so that the header can do with a forward declaration and without linux/serial.h.
struct TermiosPort::Counters {
  serial_icounter_struct icount{};
};

std::unique_ptr<SerialPort> TermiosPort::Open(const std::string& path) {
  // A port ModemManager holds as a modem is asked back first; it stays ours
  // until the port closes.
  std::unique_ptr<ModemManagerHold> modemManager = ModemManagerHold::Take(path);
  // O_NONBLOCK keeps the open from waiting for carrier and makes idle reads return EAGAIN;
  // O_NOCTTY keeps the device from becoming our controlling terminal; O_CLOEXEC keeps the
  // descriptor, and the lock with it, out of programs we start. Being declared after modemManager,
  // fd is closed first on a failed return, the same order as in CloseDevice().
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    SetLastError(OpenError(errno));
    return nullptr;
  }
  if (!::isatty(fd.get())) {
    SetLastError(err::FileNotFound);
    return nullptr;
  }
  // The lock belongs to this one open of the device, not to the process, so a second Open() in the
  // same process is refused as well.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    SetLastError(OpenError(errno));
    return nullptr;
  }
  if (OtherProcessHoldsTerminal(fd.get())) {
    SetLastError(err::AccessDenied);
    return nullptr;
  }
  (void)::ioctl(fd.get(), TIOCEXCL);

  // The claims above come before the first change of settings, so a device found in use keeps the
  // speed and framing its user chose.
  termios2 tio{};
  if (::ioctl(fd.get(), TCGETS2, &tio) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // The device keeps its speed and framing; flow control starts off, as raw
  // mode has it (a fresh terminal comes with XON/XOFF of transmission on).
  Dcb initial;
  TermiosToDcb(tio, initial);
  if (initial.baudRate == 0) initial.baudRate = 9600;  // B0 ("hang up") is no speed to keep
  initial.outX = initial.inX = initial.outxCtsFlow = false;
  // TermiosToDcb() turns CRTSCTS into both outxCtsFlow and RtsHandshake, and either one alone
  // makes DcbToTermios() set CRTSCTS again, so both have to be reset.
  initial.rtsControl = Dcb::RtsEnable;
  DcbToTermios(initial, tio);
  if (::ioctl(fd.get(), TCSETS2, &tio) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  serial_icounter_struct icount{};
  const bool hasCounters = ::ioctl(fd.get(), TIOCGICOUNT, &icount) == 0;
  // Only a port with counters blocks in TIOCMIWAIT, so only such a port needs the signal handler.
  if (hasCounters) InstallWakeHandler();
  auto port = std::unique_ptr<TermiosPort>(new TermiosPort(path, std::move(fd), initial, hasCounters));
  port->modemManager_ = std::move(modemManager);
  struct stat node{};
  port->speedIsNominal_ = ::fstat(port->fd_.get(), &node) == 0 && S_ISCHR(node.st_mode) &&
                          NominalSpeedMajor(::major(node.st_rdev));
  if (hasCounters) {
    // The driver's totals may include errors from before this open. Taking them as seen keeps
    // those out of the first report: with frame at 3 here, TakeErrors() flags a framing error only
    // once the count differs from 3.
    port->seenFrame_ = icount.frame;
    port->seenOverrun_ = icount.overrun;
    port->seenParity_ = icount.parity;
    port->seenBreak_ = icount.brk;
    port->seenBufOverrun_ = icount.buf_overrun;
  }
  SetLastError(err::Success);
  return port;
}

// The two signals take their descriptor from fd_, not from the moved-out parameter, so fd_ has to
// stay declared before them in the class.
TermiosPort::TermiosPort(const std::string& path, UniqueFd fd, const Dcb& initial, bool hasCounters)
    : SerialPort(path, initial),
      fd_(std::move(fd)),
      readable_(fd_.get(), POLLIN),
      writable_(fd_.get(), POLLOUT),
      hasCounters_(hasCounters) {}

// Close() has to run here: once the base destructor runs, virtual calls no longer reach this class
// and its members are gone.
TermiosPort::~TermiosPort() { Close(); }

void TermiosPort::CloseDevice() {
  // A repeated call finds no descriptor and does nothing. Both ioctls need the device open, so
  // they come before the reset.
  if (!fd_) return;
  (void)::ioctl(fd_.get(), TCFLSH, TCIOFLUSH);
  (void)::ioctl(fd_.get(), TIOCNXCL);
  fd_.Reset();  // drops the flock too
  // ModemManager may have the device again once it is closed.
  modemManager_.reset();
}

// Nothing sets gone_ back to false, so a port that lost its device stays lost; a new Open() is
// needed.
ErrorCode TermiosPort::Gone() {
  gone_ = true;
  return err::DeviceNotConnected;
}

ErrorCode TermiosPort::Failed(int e) { return IsGoneErrno(e) ? Gone() : ErrorFromErrno(e); }

// Returns the number of bytes read, 0 when nothing has arrived yet, or -1 with *error set; *error
// is written only in that last case. The size must not be 0, since an empty read also returns 0
// and would be taken for a hang-up.
long TermiosPort::ReadSome(void* buffer, std::uint32_t size, ErrorCode* error) {
  if (gone_) {
    *error = err::DeviceNotConnected;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer, size);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {  // hang-up: the device or the pty's other side is gone
      *error = Gone();
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *error = Failed(errno);
    return -1;
  }
}

// May take fewer bytes than offered and returns how many; 0 means that the output queue is full
// for now and the caller has to wait for room.
long TermiosPort::WriteSome(const void* data, std::uint32_t size, ErrorCode* error) {
  if (gone_) {
    *error = err::DeviceNotConnected;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::write(fd_.get(), data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // poll() also wakes on hang-up; find out here rather than wait on it.
      pollfd p{fd_.get(), POLLOUT, 0};
      // A time-out of 0 only asks and does not wait. POLLHUP and POLLERR are reported although
      // only POLLOUT was requested.
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0) {
        *error = Gone();
        return -1;
      }
      return 0;
    }
    *error = Failed(errno);
    return -1;
  }
}

// Also 0 for a lost device or a failing call, so 0 alone does not prove that the output went out.
std::uint32_t TermiosPort::Unsent() {
  int queued = 0;
  if (gone_ || ::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::uint32_t>(queued);
}

// TIOCMBIS and TIOCMBIC touch only the named lines, so the others need not be read and written
// back. A device without modem lines counts as success, or settings could not be applied to a pty.
ErrorCode TermiosPort::SetLines(std::uint32_t set, std::uint32_t clear) {
  int bits = static_cast<int>(set);
  if (bits != 0 && ::ioctl(fd_.get(), TIOCMBIS, &bits) != 0 && !NoModemLines(errno)) return Failed(errno);
  bits = static_cast<int>(clear);
  if (bits != 0 && ::ioctl(fd_.get(), TIOCMBIC, &bits) != 0 && !NoModemLines(errno)) return Failed(errno);
  return err::Success;
}

ErrorCode TermiosPort::ApplyDcb(const Dcb& dcb) {
  if (gone_) return err::DeviceNotConnected;
  termios2 tio{};
  // Starting from the current settings keeps the flags and control characters that DcbToTermios()
  // does not touch.
  if (::ioctl(fd_.get(), TCGETS2, &tio) != 0) return Failed(errno);
  DcbToTermios(dcb, tio);
  if (::ioctl(fd_.get(), TCSETS2, &tio) != 0) return Failed(errno);
  // DTR and RTS levels are not part of termios and need calls of their own. DtrDisable with
  // RtsEnable, for example, gives clear = TIOCM_DTR and set = TIOCM_RTS.
  std::uint32_t set = 0;
  std::uint32_t clear = 0;
  (dcb.dtrControl == Dcb::DtrDisable ? clear : set) |= TIOCM_DTR;
  // Under handshake the driver moves RTS itself, so it goes into neither set.
  if (dcb.rtsControl != Dcb::RtsHandshake) (dcb.rtsControl == Dcb::RtsDisable ? clear : set) |= TIOCM_RTS;
  return SetLines(set, clear);
}

ErrorCode TermiosPort::Escape(std::uint32_t function) {
  if (gone_) return err::DeviceNotConnected;
  int rc = 0;
  switch (function) {
    case escape::SetDtr: return SetLines(TIOCM_DTR, 0);
    case escape::ClrDtr: return SetLines(0, TIOCM_DTR);
    case escape::SetRts: return SetLines(TIOCM_RTS, 0);
    case escape::ClrRts: return SetLines(0, TIOCM_RTS);
    // TCOOFF holds back our own output as if an XOFF had come in, and TCOON lets it go on; neither
    // sends a character to the device.
    case escape::SetXoff: rc = ::ioctl(fd_.get(), TCXONC, TCOOFF); break;
    case escape::SetXon: rc = ::ioctl(fd_.get(), TCXONC, TCOON); break;
    // The break lasts until ClrBreak ends it; no time limit is set here.
    case escape::SetBreak: rc = ::ioctl(fd_.get(), TIOCSBRK); break;
    case escape::ClrBreak: rc = ::ioctl(fd_.get(), TIOCCBRK); break;
    default: return err::Success;  // ResetDev: a printer function, nothing to do here
  }
  return rc == 0 ? err::Success : Failed(errno);
}

ErrorCode TermiosPort::ModemStatus(std::uint32_t* status) {
  if (gone_) return err::DeviceNotConnected;
  int lines = 0;
  if (::ioctl(fd_.get(), TIOCMGET, &lines) != 0) {
    // *status is left as it was, so the caller has to start it at 0 for "no lines" to read as 0.
    if (NoModemLines(errno)) return err::Success;
    return Failed(errno);
  }
  *status = StatusFromLines(lines);
  return err::Success;
}

ErrorCode TermiosPort::Discard(std::uint32_t flags) {
  if (gone_) return err::DeviceNotConnected;
  const bool rx = (flags & purge::RxClear) != 0;
  const bool tx = (flags & purge::TxClear) != 0;
  // Expects at least one of the two flags; with neither, the choice would fall on the output
  // queue.
  const int which = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
  return ::ioctl(fd_.get(), TCFLSH, which) == 0 ? err::Success : Failed(errno);
}

bool TermiosPort::ReadCounters(Counters& out) const {
  return hasCounters_ && ::ioctl(fd_.get(), TIOCGICOUNT, &out.icount) == 0;
}

ErrorCode TermiosPort::TakeErrors(std::uint32_t* errors, ComStat* stat) {
  *errors = 0;
  *stat = ComStat{};
  if (gone_) {
    // exchange() lets exactly one caller see false, so the loss is reported once even when threads
    // ask at the same time.
    if (!goneReported_.exchange(true)) *errors |= commerr::Ioe;
    return err::Success;
  }
  Counters c;
  if (ReadCounters(c)) {
    std::lock_guard lock(errorMutex_);
    // Only a difference counts, not its size or sign: going from 2 to 5 framing errors gives one
    // Frame flag, and a counter that wraps around still shows. The lock keeps the comparison and
    // the update below in one piece.
    if (c.icount.frame != seenFrame_) *errors |= commerr::Frame;
    if (c.icount.overrun != seenOverrun_) *errors |= commerr::Overrun;
    if (c.icount.parity != seenParity_) *errors |= commerr::RxParity;
    if (c.icount.brk != seenBreak_) *errors |= commerr::Break;
    if (c.icount.buf_overrun != seenBufOverrun_) *errors |= commerr::RxOver;
    seenFrame_ = c.icount.frame;
    seenOverrun_ = c.icount.overrun;
    seenParity_ = c.icount.parity;
    seenBreak_ = c.icount.brk;
    seenBufOverrun_ = c.icount.buf_overrun;
  }
  int queued = 0;
  if (::ioctl(fd_.get(), FIONREAD, &queued) == 0 && queued > 0) stat->inQueue = static_cast<std::uint32_t>(queued);
  queued = 0;
  if (::ioctl(fd_.get(), TIOCOUTQ, &queued) == 0 && queued > 0) stat->outQueue = static_cast<std::uint32_t>(queued);
  // Only a device that has modem lines can hold output for CTS.
  int lines = 0;
  if (CurrentDcb().outxCtsFlow && ::ioctl(fd_.get(), TIOCMGET, &lines) == 0) stat->ctsHold = (lines & TIOCM_CTS) == 0;
  return err::Success;
}

TermiosPort::LineState TermiosPort::CaptureLines() {
  LineState state;
  if (const ErrorCode e = ModemStatus(&state.status)) {
    state.error = e;
    return state;
  }
  Counters c;
  // Without counters the snapshot carries the line states alone and "counted" is not set here,
  // which is what sends WaitLineEvents() to polling.
  if (ReadCounters(c)) {
    state.counted = true;
    state.cts = static_cast<std::uint32_t>(c.icount.cts);
    state.dsr = static_cast<std::uint32_t>(c.icount.dsr);
    state.rlsd = static_cast<std::uint32_t>(c.icount.dcd);
    state.ring = static_cast<std::uint32_t>(c.icount.rng);
  }
  return state;
}

TermiosPort::LineWait TermiosPort::WaitLineEvents(std::uint32_t mask, const LineState& since, const StopToken& stop) {
  if (gone_) return {0, err::DeviceNotConnected};
  // No event can match an empty mask, so only a stop ends this wait, with no events and no error.
  if (mask == 0) {
    (void)stop.WaitForStop(kInfinite);
    return {};
  }
  return since.counted ? WaitWithCounters(mask, since, stop) : WaitByPolling(mask, since, stop);
}

TermiosPort::LineWait TermiosPort::WaitWithCounters(std::uint32_t mask, const LineState& since, const StopToken& stop) {
  {
    // The thread registers before it first looks at the stop request, so that InterruptLineWait()
    // has a thread to signal from then on.
    std::lock_guard lock(waiterMutex_);
    waiterThread_ = ::pthread_self();
    waiterBlocked_ = true;
  }
  LineWait result;
  while (!stop.StopRequested()) {
    // Changes since the wait was armed count too, not only those TIOCMIWAIT sees.
    const LineState now = CaptureLines();
    // A snapshot without counts cannot be compared with the counted "since", so it ends the wait
    // as an error.
    if (now.error || !now.counted) {
      result.error = now.error ? now.error : Failed(errno);
      break;
    }
    // "since" stays fixed over all rounds; a change outside the mask gives no events here and the
    // loop blocks again.
    if (const std::uint32_t events = LineEventsBetween(since, now) & mask) {
      result.events = events;
      break;
    }
    int rc;
    {
      IdleScope idle;  // blocked in the driver, not in a platform wait
      rc = ::ioctl(fd_.get(), TIOCMIWAIT, LinesOfMask(mask));
    }
    // After a signal, as after a line change, the loop goes round: the stop request is checked
    // first, then a new snapshot shows what changed.
    if (rc != 0 && errno != EINTR) {
      result.error = Failed(errno);
      break;
    }
  }
  std::lock_guard lock(waiterMutex_);
  waiterBlocked_ = false;
  return result;
}

void TermiosPort::InterruptLineWait() {
  // Holding the mutex across pthread_kill() keeps the waiter from clearing waiterBlocked_ and
  // leaving in between, so the signal cannot go to a thread that has already ended its wait.
  std::lock_guard lock(waiterMutex_);
  if (waiterBlocked_) (void)::pthread_kill(waiterThread_, kWakeSignal);
}

TermiosPort::LineWait TermiosPort::WaitByPolling(std::uint32_t mask, const LineState& since, const StopToken& stop) {
  LineState previous = since;
  // The wait for a stop doubles as the pause between samples, so a stop need not sit out the 50
  // ms.
  while (!stop.WaitForStop(kLinePollMs)) {
    const LineState now = CaptureLines();
    if (now.error) return {0, now.error};
    const std::uint32_t events = LineEventsBetween(previous, now) & mask;
    // Each sample is compared with the one before it, unlike in WaitWithCounters(). A line that
    // rises and falls again between two samples leaves both alike.
    previous = now;
    if (events != 0) return {events, err::Success};
  }
  return {};
}

}  // namespace plat
