#pragma once
// One conversion state of the system's iconv, owned (closed on destruction).
//
// Used for the code pages that have no table of our own. An iconv state is
// not safe to share between threads, so each conversion opens its own.
// Failure modes: Open() returns nullptr when iconv knows neither name;
// Convert() stops at an invalid or incomplete sequence and says how far it
// got, so the caller decides whether to refuse or to replace and go on.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class IconvSession {
 public:
  enum class Outcome {
    Done,        // all of the input converted
    Invalid,     // a sequence the source encoding does not define, or the target lacks
    Incomplete,  // the input ends inside a sequence
  };

  [[nodiscard]] static std::unique_ptr<IconvSession> Open(const std::string& to, const std::string& from);
  ~IconvSession();
  IconvSession(const IconvSession&) = delete;
  IconvSession& operator=(const IconvSession&) = delete;

  // Converts `in`, appending to `out`; `consumed` receives the number of
  // input bytes taken (everything up to the sequence that stopped it).
  [[nodiscard]] Outcome Convert(std::string_view in, std::string& out, std::size_t& consumed);
  // Appends what brings a stateful target back to its initial state.
  void Flush(std::string& out);
  // Forgets any shift state, without output.
  void Reset();

 private:
  explicit IconvSession(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace plat
