#pragma once
// ISerialActivity: what the layer above a port (the channel's input buffer)
// hears from the port's threads, so that it can wait on events instead of
// polling: bytes were received, the output queue became empty, the writer
// stalled, the command writer finished, the port's device went away. Called on the port's threads while
// the port holds its listener lock: an implementation only sets events and
// never calls back into the port.
#include <cstdint>

namespace TransportLayer {

inline constexpr std::uint32_t SerialActivity_Received = 0x1;
inline constexpr std::uint32_t SerialActivity_OutputEmpty = 0x2;
inline constexpr std::uint32_t SerialActivity_WriteStalled = 0x4;
inline constexpr std::uint32_t SerialActivity_SendingDone = 0x8;
inline constexpr std::uint32_t SerialActivity_PortLost = 0x10;

class ISerialActivity {
 public:
  virtual ~ISerialActivity() = default;
  virtual void OnSerialActivity(std::uint32_t what) = 0;
};

}  // namespace TransportLayer
