#pragma once
// A probe's port (CSerialChannel or CIRChannel) that stops talking once its
// probe is told to end: every write and read after the stop event is set
// fails at once, so an AT exchange under way ends at its read time-out and
// every later one straight away. Nothing is cancelled by force; the probe
// thread returns by itself and is joined.
//
//   CStoppableChannel<CSerialChannel> port(log, 5);
//   port.SetStopEvent(&terminate);
#include <cstdint>
#include <string_view>

#include "platform/sync/Event.h"

namespace dravinsel {

template <class Channel>
class CStoppableChannel : public Channel {
 public:
  using Channel::Channel;

  void SetStopEvent(const plat::Event* stop) noexcept { stop_ = stop; }

  int WriteString(std::string_view text) override { return Stopped() ? 0 : Channel::WriteString(text); }
  int WriteBytes(const void* bytes, std::uint32_t length) override {
    return Stopped() ? 0 : Channel::WriteBytes(bytes, length);
  }
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    if (Stopped()) {
      if (count != nullptr) *count = 0;
      if (buffer != nullptr && size > 0) buffer[0] = '\0';
      return 0;
    }
    return Channel::Read(buffer, size, count);
  }

 private:
  [[nodiscard]] bool Stopped() const { return stop_ != nullptr && stop_->IsSet(); }

  const plat::Event* stop_ = nullptr;
};

}  // namespace dravinsel
