#pragma once
// The string-table ids of the device layer's trace lines (their texts
// are in device.strings, compiled into the library).
#include <cstdint>

#include "connect/device/IPortChannel.h"

namespace nuvgprs::device_strings {

inline constexpr std::uint32_t kErrorMethod = 10000;      // "Error method %s / Function %s"
inline constexpr std::uint32_t kTapiInit = 10001;         // "TAPI initialization"
inline constexpr std::uint32_t kTapiError = 10002;        // "TAPI Error method %s API %s $%lx : %s"
inline constexpr std::uint32_t kTapiShutdown = 10003;     // "TAPI shutdown"
inline constexpr std::uint32_t kThreadStart = 10004;      // "Starting threadfor function %s (ID = %lX)"
inline constexpr std::uint32_t kThreadEnd = 10005;        // "Ending thread for function %s (ID = %lX)"
inline constexpr std::uint32_t kTapiMessage = 10006;      // "TAPI Message : %s"
inline constexpr std::uint32_t kCallDropped = 10007;      // "Call dropped"
inline constexpr std::uint32_t kTapiDevices = 10008;      // "TAPI line devices : %lu"
inline constexpr std::uint32_t kTapiVersion = 10009;      // "TAPI version : %08lx"
inline constexpr std::uint32_t kDtrSignal = 10010;        // "DTR Signal = %u"
inline constexpr std::uint32_t kSerialErrors = 10011;     // "Serial Input/Output errors : %s"
inline constexpr std::uint32_t kDetectionStart = 10012;   // "Starting peripheral detection"
inline constexpr std::uint32_t kDetectionEnd = 10013;     // "Peripheral detection ended"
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
inline constexpr std::uint32_t kTapiHandlerFailed = 10040;  // an exception of a handler, or a message for no line
inline constexpr std::uint32_t kTapiResourceFailed = 10041;  // "An exception occured while accessing TAPI resource n?%lu"
inline constexpr std::uint32_t kLineCreated = 10042;      // "Creating TAPI line object $%lx"
inline constexpr std::uint32_t kLineDeleted = 10043;      // "Deleting TAPI line object $%lx"
inline constexpr std::uint32_t kLineUnknown = 10044;      // "TAPI message for the unknown line object $%lx ignored"
inline constexpr std::uint32_t kLineOpening = 10045;      // "Opening TAPI line %lu"
inline constexpr std::uint32_t kLineClosing = 10046;      // "Closing TAPI line %lu"
inline constexpr std::uint32_t kSerialThread = 10080;     // "Serial(COM %hu) Thread"
inline constexpr std::uint32_t kTapiThread = 10081;       // "TAPI (id %x) Thread"
inline constexpr std::uint32_t kIrdaThread = 10082;       // "IRDA (id %x) Thread"
inline constexpr std::uint32_t kWiFiThread = 10083;       // "WiFi (id %x) Thread"

}  // namespace nuvgprs::device_strings

namespace nuvgprs {

// The line every part of a driver writes when it is built (10034, sub-level
// 1) through the transport's trace channel; nothing without a transport.
inline void TraceInstantiation(IPortChannel* transport, char level, const char* name) {
  LogTraceRes(transport != nullptr ? transport->GetLogger() : nullptr, level, 1, device_strings::kInstantiating, name);
}

}  // namespace nuvgprs
