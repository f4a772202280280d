#pragma once
// The string-table ids of the transport's trace lines (their texts are in
// transport.strings, compiled into the library).
#include <cstdint>

namespace dravinsel::transport_strings {

inline constexpr std::uint32_t kErrorMethod = 10000;         // "Error Method %s / Function %s"
inline constexpr std::uint32_t kTapiInit = 10001;            // "TAPI initialisation"
inline constexpr std::uint32_t kTapiError = 10002;           // "TAPI error method %s API %s $%lx : %s"
inline constexpr std::uint32_t kTapiShutdown = 10003;        // "TAPI shutdown"
inline constexpr std::uint32_t kThreadStart = 10004;         // "Start of thread for function %s (ID = %lX)"
inline constexpr std::uint32_t kThreadEnd = 10005;           // "End of thread for function %s (ID = %lX)"
inline constexpr std::uint32_t kTapiMessage = 10006;         // "TAPI message: %s"
inline constexpr std::uint32_t kCallAbort = 10007;           // "Call abort"
inline constexpr std::uint32_t kTapiDevices = 10008;         // "%lu devices detected"
inline constexpr std::uint32_t kTapiVersion = 10009;         // "Negotiable TAPI version: %08x"
inline constexpr std::uint32_t kDtrSignal = 10010;           // "DTR signal = %u"
inline constexpr std::uint32_t kSerialErrors = 10011;        // "Serial input/output errors: %s"
inline constexpr std::uint32_t kSpeedChange = 10020;         // "DTE speed change %u bps -> %u bps."
inline constexpr std::uint32_t kSerialPortRange = 10021;     // "%u serial ports COM%hu -> COM%hu"
inline constexpr std::uint32_t kNoSerialPort = 10022;        // "No serial port"
inline constexpr std::uint32_t kPurge = 10023;               // "Purge of serial I/O buffers (%04x)"
inline constexpr std::uint32_t kTimeoutsWritten = 10026;     // "Writing of serial port time parameters"
inline constexpr std::uint32_t kTimeoutsRead = 10027;        // "Reading of serial port time parameters"
inline constexpr std::uint32_t kEventsSet = 10028;           // "Activation of serial events: %08x"
inline constexpr std::uint32_t kEventsRead = 10029;          // "Reading of serial events:"
inline constexpr std::uint32_t kFlowControl = 10030;         // "Setting of serial flow control: %s (I: %u / O: %u)"
inline constexpr std::uint32_t kOpening = 10031;             // "Opening of port %s"
inline constexpr std::uint32_t kClosure = 10032;             // "Closure of port %hu"

inline constexpr std::uint32_t kTapiMessageFailed = 10040;   // "An exception occurred during processing of a TAPI message for the line object 0x%x"
inline constexpr std::uint32_t kLineCreated = 10042;         // "Instantiation of the line object $%x"
inline constexpr std::uint32_t kLineDestroyed = 10043;       // "Destruction of the line object $%x"
inline constexpr std::uint32_t kLineGone = 10044;            // "TAPI message for the invalid line object $%x ignored"
inline constexpr std::uint32_t kLineOpening = 10045;         // "Opening TAPI Line %hu"
inline constexpr std::uint32_t kLineClosing = 10046;         // "Closing TAPI Line %hu"

}  // namespace dravinsel::transport_strings
