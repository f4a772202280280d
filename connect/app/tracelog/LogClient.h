#pragma once
// CLogClient: the trace channel of one component, bound to a log sink
// (LogSink.h), and the three functions that carry almost every trace of a
// program: LogTrace, LogTraceRes and LogTraceResError.
//
//   nuvgprs::CLogClient port(0x1003, sink);           // control lines 1 and 2
//   port.WriteControl(3, 0, "Serial(COM 3) Thread");  // names the channel
//   nuvgprs::LogTrace(&port, 'D', 2, "Port speed %lu", speed);
//   nuvgprs::LogTraceResError(&port, 'E', 2, 10000, error, "CSerialPort::Open", "open");
//   port.DumpText(answer, false, true);               // "I2 ... (   12) <- \"...\""
//
// A channel builds each line completely on the calling thread, in storage of
// the call's own (component id, level letter, sub-level, stamps, text; see
// LogLineFormat.h), and posts it to the sink; it never waits for the disk.
// Several channels may share one sink; a channel does not own its sink.
//
// Stamps: with the date flag a trace line carries the local date and time,
// with the tick flag the time since the channel's previous tick stamp (the
// first counts from the channel's construction); both flags are on after
// construction. Control lines always carry the date stamp alone.
//
// Texts: plain texts, printf-style formats with arguments (platform/text/
// Format.h: the conversions of the callers' platform, checked at run time),
// or ids of the program's string table. A missing string gives the text
// "Can't load resource string %u." and the level letter W, whatever the
// caller asked. SIM codes and passwords never reach the log: a text holding
// "+CPIN=", "+CPWD=" or "+CLCK=" is cut behind the "=" and followed by "***",
// and the dumps of each direction are masked in the same way across the
// chunks a port reads (SecretMasker.h).
//
// Control types: 1 (value 200) and 2 (value = the component id) written by
// the constructor; 3 names the channel (an empty text repeats the name
// remembered from the last non-empty one, even while the sink is off); 4
// carries the sink's statistics (WriteStatistics).
//
// Off: with no sink, or a sink whose flags are 0, every call returns at once
// and builds nothing; the trace functions test that before touching their
// arguments, so tracing everywhere costs next to nothing while the log is
// off. A channel must not outlive its sink (or be used once it is stopped:
// its lines are then ignored).
//
// Threads: any thread may write through any channel; the channel's lock
// guards its name, its last tick and its dump state.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogSink.h"
#include "connect/app/tracelog/SecretMasker.h"
#include "platform/text/Format.h"

namespace nuvgprs {

// Where a channel takes its resource texts from: the UTF-8 text of an id, or
// nothing when the id is missing. The default is the program's string table
// (platform/resources/ResourceTable.h); the Explorer extension gives its
// language module's.
using LogStringLoader = std::function<std::optional<std::string>(std::uint32_t id)>;

class CLogClient {
 public:
  static constexpr std::uint16_t kControlCreated = 1;
  static constexpr std::uint16_t kControlComponent = 2;
  static constexpr std::uint16_t kControlTitle = 3;
  static constexpr std::uint16_t kControlStatistics = 4;
  static constexpr std::uint32_t kCreatedValue = 200;

  CLogClient(std::uint32_t componentId, CLogSink* sink);
  CLogClient(const CLogClient&) = delete;
  CLogClient& operator=(const CLogClient&) = delete;

  [[nodiscard]] bool Active() const noexcept { return sink_ != nullptr && sink_->Enabled(); }
  [[nodiscard]] CLogSink* sink() const noexcept { return sink_; }
  [[nodiscard]] std::uint32_t componentId() const noexcept { return componentId_; }

  void SetDateFlag(bool on) noexcept { dateFlag_.store(on, std::memory_order_relaxed); }
  void SetTickFlag(bool on) noexcept { tickFlag_.store(on, std::memory_order_relaxed); }
  [[nodiscard]] bool dateFlag() const noexcept { return dateFlag_.load(std::memory_order_relaxed); }
  [[nodiscard]] bool tickFlag() const noexcept { return tickFlag_.load(std::memory_order_relaxed); }

  // Set it before the channel is handed to other threads.
  void SetStringLoader(LogStringLoader loader) { loader_ = std::move(loader); }

  void WriteControl(std::uint16_t type, std::uint32_t value, std::string_view text);
  void Write(char level, std::uint16_t subLevel, std::string_view text);
  void WriteResString(char level, std::uint16_t subLevel, std::uint32_t id);
  void WriteV(char level, std::uint16_t subLevel, std::string_view format, std::span<const plat::FormatArg> args);
  void WriteResV(char level, std::uint16_t subLevel, std::uint32_t id, std::span<const plat::FormatArg> args);
  void WriteResErrorV(char level, std::uint16_t subLevel, std::uint32_t id, std::uint32_t errorCode,
                      std::span<const plat::FormatArg> args);

  // Data exchanged with a device: "O" (sent) or "I" (received), sub-level 2.
  void DumpText(std::string_view text, bool sent, bool visibleBlanks);
  void DumpBytes(const void* bytes, std::size_t count, bool sent);

  void WriteStatistics();

  // The remembered name of the channel (control type 3), if any.
  [[nodiscard]] std::optional<std::string> title() const;

 private:
  [[nodiscard]] std::string Stamp();
  [[nodiscard]] std::optional<std::string> LoadText(std::uint32_t id) const;
  // The resource text as a format, or the missing-string text with level W.
  [[nodiscard]] std::string ResourceFormat(std::uint32_t id, char& level) const;
  [[nodiscard]] static std::string Expand(std::string_view format, std::span<const plat::FormatArg> args);
  // Where the code of a dump's data begins, following the direction's stream.
  [[nodiscard]] std::optional<std::size_t> DumpSecret(std::string_view data, bool sent);
  void PostTrace(char level, std::uint16_t subLevel, std::string_view text);

  CLogSink* const sink_;
  const std::uint32_t componentId_;
  std::atomic<bool> dateFlag_{true};
  std::atomic<bool> tickFlag_{true};
  LogStringLoader loader_;

  mutable std::mutex mutex_;  // guards the members below
  std::uint32_t lastTick_;
  std::optional<std::string> title_;
  tracelog::SecretMasker sentMasker_;
  tracelog::SecretMasker receivedMasker_;
};

namespace tracelog {
// Hands the arguments to `write` as a list, once the channel is known to be
// on: while it is off, not even the list is built.
template <class Write, class... Args>
inline void TraceWithArgs(CLogClient* client, const Write& write, const Args&... args) {
  if (client == nullptr || !client->Active()) return;
  const std::array<plat::FormatArg, sizeof...(Args)> list{plat::FormatArg(args)...};
  write(*client, std::span<const plat::FormatArg>(list));
}
}  // namespace tracelog

// printf-style trace line; nothing without a channel or while it is off.
template <class... Args>
inline void LogTrace(CLogClient* client, char level, std::uint16_t subLevel, std::string_view format,
                     const Args&... args) {
  tracelog::TraceWithArgs(
      client, [&](CLogClient& c, std::span<const plat::FormatArg> list) { c.WriteV(level, subLevel, format, list); },
      args...);
}

// The same with the format taken from the string table by id.
template <class... Args>
inline void LogTraceRes(CLogClient* client, char level, std::uint16_t subLevel, std::uint32_t id,
                        const Args&... args) {
  tracelog::TraceWithArgs(
      client, [&](CLogClient& c, std::span<const plat::FormatArg> list) { c.WriteResV(level, subLevel, id, list); },
      args...);
}

// The same, with the text of a platform error code (or an HRESULT) appended
// as " { <code> (0x<code>) : <text>}".
template <class... Args>
inline void LogTraceResError(CLogClient* client, char level, std::uint16_t subLevel, std::uint32_t id,
                             std::uint32_t errorCode, const Args&... args) {
  tracelog::TraceWithArgs(
      client,
      [&](CLogClient& c, std::span<const plat::FormatArg> list) {
        c.WriteResErrorV(level, subLevel, id, errorCode, list);
      },
      args...);
}

}  // namespace nuvgprs
