#pragma once
// The string-table ids of the device layer's trace lines (their texts
// are in device.strings, compiled into the library).
#include <cstdint>

#include "connect/device/IPortChannel.h"

namespace nuvgprs::device_strings {

inline constexpr std::uint32_t kErrorMethod = 10000;      // "Error method %s / Function %s"
inline constexpr std::uint32_t kDtrSignal = 10010;        // "DTR Signal = %u"
inline constexpr std::uint32_t kSerialErrors = 10011;     // "Serial Input/Output errors : %s"
inline constexpr std::uint32_t kSpeedChange = 10020;      // "Changing DTE speed : %u bps -> %u bps"
inline constexpr std::uint32_t kSerialPortRange = 10021;  // "%u serial ports COM%hu -> COM%hu"
inline constexpr std::uint32_t kNoSerialPort = 10022;     // "No serial ports"
inline constexpr std::uint32_t kPurge = 10023;            // "Flushing serial I/O buffers (%04x)"
inline constexpr std::uint32_t kTimeoutsWritten = 10026;  // "Writting serial port settings"
inline constexpr std::uint32_t kTimeoutsRead = 10027;     // "Reading serial port settings"
inline constexpr std::uint32_t kEventsSet = 10028;        // "Activated serial events  : %08x"
inline constexpr std::uint32_t kEventsRead = 10029;       // "Reading serial event mask"
inline constexpr std::uint32_t kFlowControl = 10030;      // "Setting serial flow control : %s (E : %u / S : %u)"
inline constexpr std::uint32_t kOpening = 10031;          // "Opening port %s"
inline constexpr std::uint32_t kClosing = 10032;          // "Closing port %hu"
inline constexpr std::uint32_t kInstantiating = 10034;    // "Instantiating GSM functions : %s"

}  // namespace nuvgprs::device_strings

namespace nuvgprs {

// The line every part of a driver writes when it is built (10034, sub-level
// 1) through the transport's trace channel; nothing without a transport.
inline void TraceInstantiation(IPortChannel* transport, char level, const char* name) {
  LogTraceRes(transport != nullptr ? transport->GetLogger() : nullptr, level, 1, device_strings::kInstantiating, name);
}

}  // namespace nuvgprs
