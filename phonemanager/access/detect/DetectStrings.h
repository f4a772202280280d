#pragma once
// The string-table ids of the device detection (texts in detect.strings,
// compiled into the library).
#include <cstdint>

namespace dravinsel::detect_strings {

inline constexpr std::uint32_t kSearching = 169;          // "Searching for devices ... "
inline constexpr std::uint32_t kSearchingKind = 170;      // "Searching ..."
inline constexpr std::uint32_t kUnknownLine = 171;        // "Unknown"
inline constexpr std::uint32_t kTapiCount = 172;          // "%u GSM TAPI devices detected."
inline constexpr std::uint32_t kIrdaCount = 173;          // "%u GSM IrCOMM devices detected."
inline constexpr std::uint32_t kComCount = 175;           // "%u GSM devices."
inline constexpr std::uint32_t kModemLabel = 186;         // "Modem"
inline constexpr std::uint32_t kIgnored = 188;            // "Detection ignored."
inline constexpr std::uint32_t kPortsInUse = 451;         // "No peripheral has been detected but there are %d port(s) ..."
inline constexpr std::uint32_t kPortsNotPermitted = 452;  // "... %d port(s) may not be opened by your user account. Add it to the group ..."
inline constexpr std::uint32_t kPortsNotPermittedNoGroup = 453;  // "... Ask your administrator for access ..."
inline constexpr std::uint32_t kPortsGroupNeedsLogin = 454;  // "... in the group \"%s\" ... log out and back in ..."
inline constexpr std::uint32_t kPortsHeldBy = 455;        // "In use by: %s."
inline constexpr std::uint32_t kMobileLine = 1056;        // "Mobile %lu"
inline constexpr std::uint32_t kDetectionStart = 10012;   // "Start of device detection"
inline constexpr std::uint32_t kDetectionEnd = 10013;     // "End of device detection"
inline constexpr std::uint32_t kTapiLineFailed = 10041;   // "An exception occurred during access to the TAPI resource n° %lu"
inline constexpr std::uint32_t kPassedOverNoPermission = 10090;  // "COM%u (%s) passed over: this user may not open it (group %s)"
inline constexpr std::uint32_t kPassedOverInUse = 10091;  // "COM%u (%s) passed over: in use by %s"
inline constexpr std::uint32_t kSerialThread = 10080;     // "Serial(COM %hu) Thread"
inline constexpr std::uint32_t kTapiThread = 10081;       // "TAPI (id %x) Thread"
inline constexpr std::uint32_t kIrdaThread = 10082;       // "IRDA (id %x) Thread"
inline constexpr std::uint32_t kNoTapi = 20000;           // "Initialization of TAPI functions failed."
inline constexpr std::uint32_t kNoTapiModem = 20001;      // "No suitable communication device has been found among the TAPI devices. ..."
inline constexpr std::uint32_t kNoTapiLine = 20002;       // "No TAPI device detected on the machine. ..."
inline constexpr std::uint32_t kNoIrda = 20005;           // "The infrared drivers are not installed on this system, ..."
inline constexpr std::uint32_t kNoIrdaDevice = 20006;     // "No device has been detected on the infrared port. ..."
inline constexpr std::uint32_t kNoComPorts = 20007;     // "No serial ports detected on this machine. "

}  // namespace dravinsel::detect_strings
