#pragma once
// Serves a PhoneSim behind a pseudo-terminal, so that a client talks to the
// simulated phone through the real termios path: it opens slavePath(), sets
// its own line settings, writes commands and reads answers.
//
// The server owns the pty master and one thread. The thread waits on the
// platform clock for bytes from the client, for answers that fall due, or
// for its stop (so it never holds virtual time still), hands the client's
// bytes to the phone together with the bit rate the client set on its side,
// and writes what the phone sends. The slave starts in raw mode, so that the
// line discipline neither echoes nor edits before the client sets its own
// mode. When the client closes the slave, what the phone still had to say
// is dropped (also what the pty still buffered for the client) and the
// server waits for the next client; settings the phone
// keeps (its state, its line settings) stay, as a real phone's do when a
// cable is pulled and plugged again.
//
// Attach puts another phone on the line while a client keeps the slave
// open (one phone unplugged, another plugged into the same cable): what the
// phone before had not yet sent is dropped, and the call returns once the
// server talks to the new phone only, so the one before may go.
//
// Failure modes: the constructor throws std::system_error when no pty can be
// made. Write errors other than "try again" end the current client as a
// hang-up does. The destructor stops and joins the thread and closes the
// master.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvtest {

class PhonePty {
 public:
  // `hostBytesPerSecond` paces the client's bytes to the phone as a serial
  // line at that rate would (0: handed over as soon as they are written).
  // The server then reads the pty only as fast as the line carries, so a
  // client writing more than the pty holds is held back as by a real port.
  explicit PhonePty(PhoneSim& phone, std::uint32_t hostBytesPerSecond = 0);
  ~PhonePty();
  PhonePty(const PhonePty&) = delete;
  PhonePty& operator=(const PhonePty&) = delete;

  [[nodiscard]] const std::string& slavePath() const noexcept { return slavePath_; }
  // How many clients have closed the slave so far (each one counted once
  // the server has dropped what was left for it).
  [[nodiscard]] int HangUps() const noexcept { return hangUps_.load(); }
  // The phone behind the line from now on (the one given stays the caller's).
  void Attach(PhoneSim& phone);

 private:
  void Serve(const plat::StopToken& stop);
  void MakeRaw() const;
  [[nodiscard]] std::uint32_t ClientBitRate() const;
  [[nodiscard]] std::size_t HostChunk() const;

  // Takes the phone Attach asked for, on the server's thread.
  void TakeNextPhone(std::string& pending);

  PhoneSim* phone_;  // the server thread's
  const std::uint32_t hostBytesPerSecond_;
  std::mutex attachMutex_;  // one Attach at a time
  std::atomic<PhoneSim*> next_{nullptr};
  plat::Event attachAsked_{plat::EventReset::Auto};
  plat::Event attachDone_{plat::EventReset::Auto};
  int master_ = -1;
  std::string slavePath_;
  std::atomic<int> hangUps_{0};
  plat::Thread thread_;
};

}  // namespace nuvtest
