#pragma once
// What answers the lines the host sends to a simulated phone: the stateful
// phone (StatefulPhone.h) or a replayed dialogue (ScriptedPhone.h). The
// endpoint (PhoneSim.h) assembles the bytes into lines by the engine's
// rules, echoes them when the engine says so, and hands each complete line
// over; the engine queues its answer on the endpoint's OutputQueue.
//
// Engines are not thread-safe; the endpoint serialises every call.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuvtest {

struct LineRules {
  char commandEnd = '\r';     // S3
  char backspace = '\b';      // S5
  bool echo = true;           // echo every byte as it arrives
  bool textEntry = false;     // after a "> " prompt: Ctrl-Z or ESC end the line, S3 is text
  bool anyEndEndsLine = false;  // S3, Ctrl-Z and ESC all end a line (replayed dialogues)
  std::size_t rawEntry = 0;   // after "CONNECT": this many bytes, unechoed, are one line (ended by '\0')
};

inline constexpr char kCtrlZ = '\x1A';
inline constexpr char kEscape = '\x1B';

class PhoneEngine {
 public:
  virtual ~PhoneEngine() = default;

  [[nodiscard]] virtual LineRules Rules() const = 0;
  // A complete line without the byte that ended it (`end`: S3, Ctrl-Z or ESC).
  virtual void OnLine(std::string_view line, char end) = 0;
  // The bit rate the phone listens at now, 0 when it detects any. Bytes the
  // host sends at another rate are lost, as on a real line.
  [[nodiscard]] virtual std::uint32_t RequiredLineSpeed() const { return 0; }
  // The host dropped DTR.
  virtual void OnDtrDrop() {}
  // The escape "+++" came alone while the phone took the raw bytes of a
  // transfer: the transfer ends unfinished, nothing of it is kept.
  virtual void OnTransferEscape() {}
  // Whether the line just handled connected a data call: the endpoint then
  // takes the host's bytes as data (asked once per line).
  [[nodiscard]] virtual bool TakeDataModeRequest() { return false; }
};

}  // namespace nuvtest
