/*
 * Turns the host's byte stream into lines for a phone engine and hands the engine's output back to
 * the reader. Receive() takes bytes under mutex_, and either TakeData() consumes them in data mode
 * or Take() assembles them in line_ by the rules the engine gives for each byte. Answers, echo and
 * call results all meet in output_, which Read() drains without holding mutex_, so a waiting
 * reader does not block the host side. The private helpers expect mutex_ to be held already,
 * except TraceOut(), which takes it itself.
 */
#include "testing/phonesim/PhoneSim.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/clock/Clock.h"
#include "testing/phonesim/PppNetwork.h"

namespace nuvtest {

// output_ is declared before the engines in the class, so it exists when the phone receives it
// here. engine_ is a plain pointer into stateful_, which keeps ownership.
PhoneSim::PhoneSim(PhoneState state, PhoneSettings settings)
    : stateful_(std::make_unique<StatefulPhone>(std::move(state), std::move(settings), output_)),
      engine_(stateful_.get()),
      dataPeer_(std::make_shared<PppNetwork>()) {}

// dataPeer_ stays null here, so a data call started by a script has no far end unless
// SetDataCallPeer() gives it one.
PhoneSim::PhoneSim(DialogueScript script, ScriptedPhone::Reporter reporter)
    : scripted_(std::make_unique<ScriptedPhone>(std::move(script), std::move(reporter), output_)), engine_(scripted_.get()) {}

void PhoneSim::FailRunningTest(const std::string& report) { ADD_FAILURE() << "phone dialogue: " << report; }

// Takes no lock, because its callers already hold the non-recursive mutex_. When it throws, their
// lock_guard releases the mutex.
StatefulPhone& PhoneSim::Stateful() {
  if (!stateful_) throw std::logic_error("a scripted phone has no state");
  return *stateful_;
}

const ScriptedPhone& PhoneSim::Scripted() const {
  if (!scripted_) throw std::logic_error("a stateful phone has no script");
  return *scripted_;
}

// The trace runs with mutex_ held, so it must not call a member that locks.
void PhoneSim::SetTrace(Trace trace) {
  std::lock_guard lock(mutex_);
  trace_ = std::move(trace);
}

// Empty reads return before the lock, so a timed-out Read() leaves no entry in the trace.
void PhoneSim::TraceOut(std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  if (trace_) trace_('P', bytes);
}

void PhoneSim::Take(char c, std::string& echo) {
  // The rules are fetched anew for each byte, because a line completed earlier in the same write
  // may have changed echo or opened a text or raw entry.
  const LineRules rules = engine_->Rules();
  // Raw entry counts bytes and gives no byte a special meaning. With rawEntry 5, the fifth byte
  // hands over all five with '\0' as the end character, and none of them is echoed.
  if (rules.rawEntry > 0) {
    line_.push_back(c);
    if (line_.size() >= rules.rawEntry) {
      // Pending echo goes out before the engine runs, so the host sees its own bytes ahead of the
      // answer to them.
      if (!echo.empty()) output_.Push(std::exchange(echo, {}));
      const std::string data = std::exchange(line_, {});
      engine_->OnLine(data, '\0');
    }
    return;
  }
  if (rules.echo) echo.push_back(c);
  // In a text entry CR is part of the text, and just Ctrl-Z or ESC ends it. The end character is
  // passed on to OnLine(), which lets the engine tell the two apart.
  const bool ends = rules.textEntry ? (c == kCtrlZ || c == kEscape)
                                    : (c == rules.commandEnd || (rules.anyEndEndsLine && (c == '\r' || c == kCtrlZ || c == kEscape)));
  if (ends) {
    if (!echo.empty()) output_.Push(std::exchange(echo, {}));
    // line_ is emptied before the engine is called, so the next byte starts a fresh line.
    const std::string line = std::exchange(line_, {});
    engine_->OnLine(line, c);
    if (engine_->TakeDataModeRequest()) {
      dataMode_ = true;
      honoursEscape_ = true;
      plusRun_ = 0;
      // The call keeps its own reference to the peer, so SetDataCallPeer() during a call affects
      // the next one. The sender given to the peer pushes straight to output_ without taking
      // mutex_, which is already held during CallStarted().
      peerCall_ = dataPeer_;
      if (peerCall_) peerCall_->CallStarted([this](std::string data) { output_.Push(std::move(data)); });
    }
    return;
  }
  if (!rules.textEntry) {
    // "A/" repeats the previous line at once, without waiting for S3.
    if (c == '/' && !rules.anyEndEndsLine && (line_ == "A" || line_ == "a")) {
      if (!echo.empty()) output_.Push(std::exchange(echo, {}));
      line_.clear();
      engine_->OnLine("A/", rules.commandEnd);
      return;
    }
    // With CR as the command end, "AT\r\n" ends at the CR and leaves the LF to arrive on an empty
    // line, where it is dropped. It has already been added to the echo by then.
    if (c == '\n' && line_.empty()) return;
    if (c == rules.backspace) {
      if (!line_.empty()) line_.pop_back();
      return;
    }
  }
  // Bytes past the limit are dropped, but the line still ends normally and the engine gets its
  // first 4096 bytes.
  if (line_.size() < kMaxLine) line_.push_back(c);
}

void PhoneSim::Receive(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // Traced before the speed check, so bytes lost to a wrong rate still show up in the trace.
  if (trace_) trace_('H', bytes);
  const std::uint32_t required = engine_->RequiredLineSpeed();
  // A zero on either side turns the check off: the host's rate is unknown, or the phone takes any.
  if (hostSpeed_ != 0 && required != 0 && hostSpeed_ != required) return;  // garbage at the wrong rate
  if (dataMode_) return TakeData(bytes);
  if (bytes == "+++" && engine_->Rules().rawEntry > 0) {
    // Alone in a write, as the guard times around it show on a byte
    // stream: the escape out of a transfer whose host went away.
    line_.clear();
    engine_->OnTransferEscape();
    return;
  }
  // Echo is collected over the write and flushed at each line end. "AT\rAT\r" thus queues echo,
  // answer, echo, answer.
  std::string echo;
  for (char c : bytes) Take(c, echo);
  if (!echo.empty()) output_.Push(std::move(echo));
}

void PhoneSim::SetHostLineSpeed(std::uint32_t bitsPerSecond) {
  std::lock_guard lock(mutex_);
  hostSpeed_ = bitsPerSecond;
}

// peerCall_ is cleared before CallEnded(), and the local reference keeps the peer alive until that
// returns. Without a call this does nothing, so callers need not check first.
void PhoneSim::EndPeerCall() {
  if (const std::shared_ptr<DataCallPeer> peer = std::exchange(peerCall_, nullptr)) peer->CallEnded();
}

void PhoneSim::TakeData(std::string_view bytes) {
  if (peerCall_) {
    // With a far end "+++" escapes only when it comes alone: the guard
    // times around it, as far as a byte stream shows them. Inside the
    // far end's data the same bytes are data.
    if (bytes == "+++" && honoursEscape_) {
      dataMode_ = false;
      EndPeerCall();
      output_.Push("\r\nOK\r\n");
      return;
    }
    // False from the peer means that it ended the call itself, so peerCall_ is dropped without
    // CallEnded().
    if (!peerCall_->Received(bytes)) {
      peerCall_ = nullptr;
      dataMode_ = false;
      output_.Push("\r\nNO CARRIER\r\n");
    }
    return;
  }
  // Without a peer the run of '+' is counted across writes: "+" followed by "++" escapes, while
  // "++a+" does not, since the 'a' resets the count.
  for (char c : bytes) {
    plusRun_ = c == '+' ? plusRun_ + 1 : 0;
    if (plusRun_ == 3 && honoursEscape_) {
      dataMode_ = false;
      EndPeerCall();
      plusRun_ = 0;
      output_.Push("\r\nOK\r\n");
      return;
    }
  }
}

void PhoneSim::EnterDataMode(bool honoursEscape) {
  std::lock_guard lock(mutex_);
  // A peer call still in progress is ended first, because data mode entered this way has no far
  // end.
  EndPeerCall();
  dataMode_ = true;
  honoursEscape_ = honoursEscape;
  plusRun_ = 0;
  line_.clear();
}

bool PhoneSim::InDataMode() const {
  std::lock_guard lock(mutex_);
  return dataMode_;
}

// Leaves data mode whatever honoursEscape_ says. NO CARRIER is sent just when data mode was on,
// and the engine hears of the drop in both cases.
void PhoneSim::DropDtr() {
  std::lock_guard lock(mutex_);
  if (std::exchange(dataMode_, false)) output_.Push("\r\nNO CARRIER\r\n");
  EndPeerCall();
  line_.clear();
  engine_->OnDtrDrop();
}

std::size_t PhoneSim::Read(char* buffer, std::size_t max, std::uint32_t timeoutMs) {
  // The wait happens outside mutex_. Holding it here would stop Receive() from producing the very
  // answer being waited for.
  const std::size_t n = output_.Read(buffer, max, timeoutMs);
  TraceOut(std::string_view(buffer, n));
  return n;
}

std::string PhoneSim::ReadAvailable() {
  std::string bytes = output_.TakeArrived();
  TraceOut(bytes);
  return bytes;
}

std::string PhoneSim::ReadUntil(std::string_view marker, std::uint32_t timeoutMs) {
  const std::uint64_t start = plat::TickCount64();
  std::string got;
  char buffer[512];
  // The search covers everything read so far, so a marker split between two reads is found. Bytes
  // that arrived behind the marker in the same read are returned too.
  while (got.find(marker) == std::string::npos) {
    const std::uint64_t elapsed = plat::TickCount64() - start;
    if (elapsed >= timeoutMs) break;
    // Each read gets just the time that is left: with a 1000 ms time-out and 300 ms gone, it waits
    // at most 700 ms.
    got.append(buffer, Read(buffer, sizeof buffer, static_cast<std::uint32_t>(timeoutMs - elapsed)));
  }
  return got;
}

void PhoneSim::DiscardOutput() { output_.Clear(); }

void PhoneSim::SetDataCallPeer(std::shared_ptr<DataCallPeer> peer) {
  std::lock_guard lock(mutex_);
  dataPeer_ = std::move(peer);
}

std::shared_ptr<DataCallPeer> PhoneSim::dataCallPeer() const {
  std::lock_guard lock(mutex_);
  return dataPeer_;
}

// Goes past the engine and the data-mode check, so the bytes are queued in any mode.
void PhoneSim::SendRaw(std::string bytes) { output_.Push(std::move(bytes)); }

void PhoneSim::AddFamily(std::unique_ptr<CommandFamily> family) {
  std::lock_guard lock(mutex_);
  Stateful().AddFamily(std::move(family));
}

void PhoneSim::IncomingCall(const std::string& number) {
  std::lock_guard lock(mutex_);
  Stateful().IncomingCall(number);
}

void PhoneSim::Ring() {
  std::lock_guard lock(mutex_);
  Stateful().Ring();
}

void PhoneSim::RemoteHangUp() {
  std::lock_guard lock(mutex_);
  Stateful().RemoteHangUp();
}

std::optional<int> PhoneSim::IncomingMessage(const SmsMessage& message) {
  std::lock_guard lock(mutex_);
  return Stateful().IncomingMessage(message);
}

void PhoneSim::IncomingStatusReport(const SmsMessage& report) {
  std::lock_guard lock(mutex_);
  Stateful().IncomingStatusReport(report);
}

void PhoneSim::RegistrationChanged(int registration) {
  std::lock_guard lock(mutex_);
  Stateful().RegistrationChanged(registration);
}

void PhoneSim::Unsolicited(std::string_view result) {
  std::lock_guard lock(mutex_);
  Stateful().Unsolicited(result);
}

bool PhoneSim::ScriptFinished() const {
  std::lock_guard lock(mutex_);
  return Scripted().Finished();
}

std::string PhoneSim::ScriptReport() const {
  std::lock_guard lock(mutex_);
  return Scripted().Report();
}

}  // namespace nuvtest
