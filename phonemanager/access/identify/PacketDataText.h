#pragma once
// Pure texts of the phone manager's packet-data commands (GPRSInfoGeneric.h):
// the PDP context, the quality-of-service requests, the bearer service and
// the dial strings, without "AT".
//
// The access point name and the two ratio texts of a 3G profile come from
// connection profiles, which users import from files and from the operator
// list: a quote, a ';' or a line end in them would close the command's
// string and append commands of the sender's choosing. So they are checked
// where the command is formatted, and a text that fails the check gives no
// command at all (nullopt: nothing is sent); they are never quoted or
// repaired:
//   APN     letters, digits, '-' and '.', at most 100 characters; empty is
//           the network's default name
//   ratios  a mantissa of 1 to 3 digits, 'E', an exponent of 1 or 2 digits
//           ("1E4", "5E3", "0E0", as 27.007 writes them), or empty
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel::gprstext {

inline constexpr std::size_t kMaxApn = 100;
// The command fields the name is cut to (never reached by a checked name).
inline constexpr std::size_t kApnCut = 191;

[[nodiscard]] bool IsValidApn(std::string_view apn);
[[nodiscard]] bool IsValidRatio(std::string_view ratio);

// The 3G (R99) quality of service, in the order of the command.
struct Qos3G {
  std::uint32_t trafficClass = 0;
  std::uint32_t maxBitRateUp = 0;
  std::uint32_t maxBitRateDown = 0;
  std::uint32_t guaranteedBitRateUp = 0;
  std::uint32_t guaranteedBitRateDown = 0;
  std::uint32_t deliveryOrder = 0;
  std::uint32_t maxSduSize = 0;
  std::string sduErrorRatio;
  std::string residualBitErrorRatio;
  std::uint32_t deliveryOfErroneousSdus = 0;
  std::uint32_t transferDelay = 0;
  std::uint32_t trafficHandlingPriority = 0;
};

// The GPRS (R97) quality of service.
struct QosProfile {
  std::uint32_t precedence = 0;
  std::uint32_t delay = 0;
  std::uint32_t reliability = 0;
  std::uint32_t peak = 0;
  std::uint32_t mean = 0;
};

// "+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\",0,0" (no data or header compression).
[[nodiscard]] std::optional<std::string> ContextWithAddress(std::uint16_t context, std::string_view apn,
                                                            const std::array<std::uint8_t, 4>& address);
// "+CGDCONT=%hu,\"IP\",\"%s\"".
[[nodiscard]] std::optional<std::string> Context(std::uint16_t context, std::string_view apn);
// "+CGEQREQ=..." or "+CGEQMIN=..." (name with '+', without '=').
[[nodiscard]] std::optional<std::string> Qos3GCommand(std::string_view name, std::uint16_t context, const Qos3G& qos);
// "+CGQREQ=%u,%u,%u,%u,%u,%u" or "+CGQMIN=...".
[[nodiscard]] std::string QosCommand(std::string_view name, std::uint16_t context, const QosProfile& qos);
// "+CBST=%d,%d,%d".
[[nodiscard]] std::string BearerService(int speed, int name, int connectionElement);
// "*99***%d#".
[[nodiscard]] std::string DialString(int context);

}  // namespace dravinsel::gprstext
