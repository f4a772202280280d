#pragma once
// A simulated GSM phone as a byte stream: the host side writes command bytes
// with Receive() and reads answer bytes with Read(), which waits on the
// platform clock (virtual time in tests). This is the in-process end a fake
// serial port attaches to; PhonePty.h serves the same object behind a real
// pty.
//
//   nuvtest::PhoneSim phone;                       // a well-behaved phone
//   phone.Receive("AT+CGMI\r");
//   std::string answer = phone.ReadUntil("OK\r\n", 1000);
//
// Two kinds of phone:
//   stateful   PhoneState + PhoneSettings (StatefulPhone.h): every command
//              family, the model quirks as settings, state a test inspects
//              and changes with WithState(), and the network's side
//              (IncomingCall(), IncomingMessage(), ...);
//   scripted   a DialogueScript replayed exactly (ScriptedPhone.h); a line
//              that is not the next expected one fails the running
//              GoogleTest test (or calls the given reporter).
//
// The endpoint turns bytes into lines as V.250 does (S3 ends a line, S5
// deletes, LF after CR is dropped, "A/" repeats at once, after a "> " prompt Ctrl-Z ends and ESC
// cancels the entry), echoes bytes as they arrive when echo is on, and loses
// the bytes the host sends at another bit rate than the phone listens at
// (SetHostLineSpeed, +IPR). A line longer than 4096 bytes is cut there.
//
// Thread safety: every member may be called from any thread; calls are
// serialised, with one reader at a time. WithState() runs its callable under
// the phone's lock: it must not call back into the PhoneSim.
// Failure modes: the stateful-only members throw std::logic_error on a
// scripted phone.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testing/phonesim/DataCallPeer.h"
#include "testing/phonesim/DialogueScript.h"
#include "testing/phonesim/OutputQueue.h"
#include "testing/phonesim/ScriptedPhone.h"
#include "testing/phonesim/StatefulPhone.h"

namespace nuvtest {

class PhoneSim {
 public:
  using Trace = std::function<void(char direction, std::string_view bytes)>;  // 'H' host to phone, 'P' phone to host

  explicit PhoneSim(PhoneState state = {}, PhoneSettings settings = {});
  explicit PhoneSim(DialogueScript script, ScriptedPhone::Reporter reporter = FailRunningTest);
  PhoneSim(const PhoneSim&) = delete;
  PhoneSim& operator=(const PhoneSim&) = delete;

  // Host to phone.
  void Receive(std::string_view bytes);
  // The host's bit rate (0: unknown, never checked).
  void SetHostLineSpeed(std::uint32_t bitsPerSecond);
  // A DTR drop also ends data mode.
  void DropDtr();
  // Data mode (a data call in progress): the host's bytes are data, nothing
  // is echoed or answered. Three '+' in a row return to commands with OK,
  // unless the phone ignores the escape; a DTR drop always does, with NO
  // CARRIER.
  void EnterDataMode(bool honoursEscape = true);
  [[nodiscard]] bool InDataMode() const;
  // The far end of the packet-data calls the phone connects (a stateful
  // phone starts with the network's PPP end, PppNetwork.h; null: the call's
  // data goes nowhere and nothing answers). EnterDataMode() calls have none.
  // While it carries a call, three '+' escape only when they come alone.
  void SetDataCallPeer(std::shared_ptr<DataCallPeer> peer);
  [[nodiscard]] std::shared_ptr<DataCallPeer> dataCallPeer() const;

  // Phone to host.
  [[nodiscard]] std::size_t Read(char* buffer, std::size_t max, std::uint32_t timeoutMs);
  [[nodiscard]] std::string ReadAvailable();
  // Reads until `marker` arrived (everything read so far is returned, the
  // marker included) or the time-out passed (what came, without it).
  [[nodiscard]] std::string ReadUntil(std::string_view marker, std::uint32_t timeoutMs);
  [[nodiscard]] OutputQueue& output() noexcept { return output_; }
  void DiscardOutput();
  // Bytes the phone sends as they are, in either kind of phone.
  void SendRaw(std::string bytes);
  void SetTrace(Trace trace);

  // Stateful phone only.
  template <class F>
  decltype(auto) WithState(F&& f) {
    std::lock_guard lock(mutex_);
    StatefulPhone& phone = Stateful();
    phone.Advance();
    return std::forward<F>(f)(phone.state());
  }
  void AddFamily(std::unique_ptr<CommandFamily> family);
  void IncomingCall(const std::string& number);
  void Ring();
  void RemoteHangUp();
  std::optional<int> IncomingMessage(const SmsMessage& message);
  void IncomingStatusReport(const SmsMessage& report);
  void RegistrationChanged(int registration);
  void Unsolicited(std::string_view result);

  // Scripted phone only.
  [[nodiscard]] bool ScriptFinished() const;
  [[nodiscard]] std::string ScriptReport() const;

  // The default reporter: a non-fatal failure of the running test.
  static void FailRunningTest(const std::string& report);

 private:
  static constexpr std::size_t kMaxLine = 4096;

  [[nodiscard]] StatefulPhone& Stateful();
  [[nodiscard]] const ScriptedPhone& Scripted() const;
  void Take(char c, std::string& echo);
  void TakeData(std::string_view bytes);
  void EndPeerCall();
  void TraceOut(std::string_view bytes);

  mutable std::mutex mutex_;
  OutputQueue output_;
  std::unique_ptr<StatefulPhone> stateful_;
  std::unique_ptr<ScriptedPhone> scripted_;
  PhoneEngine* engine_ = nullptr;
  std::string line_;
  std::uint32_t hostSpeed_ = 0;
  bool dataMode_ = false;
  bool honoursEscape_ = true;
  std::shared_ptr<DataCallPeer> dataPeer_;
  std::shared_ptr<DataCallPeer> peerCall_;  // the peer carrying the call in progress
  int plusRun_ = 0;
  Trace trace_;
};

}  // namespace nuvtest
