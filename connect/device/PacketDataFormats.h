#pragma once
// Pure texts of the packet-data part (GPRSInfoGeneric.h): the +CGDCONT,
// QoS, +CBST and dial-string texts the connection controller joins into the
// modem's init string, and the checks on the outside texts they carry.
//
// The access point name and the SDU and bit-error ratio texts come from
// connection profiles, which are imported from files: an APN with a quote,
// a ';' or a line end would end its command and add others to the init
// string. So they are checked where they are formatted and refused (an
// empty result, nothing sent), never quoted:
//   APN     letters, digits, '-' and '.', at most 100 characters (empty: the
//           network's default)
//   ratios  mantissa 'E' exponent, as 27.007 writes them ("1E4", "5E3",
//           "0E0"), or empty
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvgprs::packetdata {

inline constexpr std::size_t kMaxApn = 100;
inline constexpr std::size_t kApnCut = 191;  // the field the name is cut to (after the check, never reached)

[[nodiscard]] bool IsSafeApn(std::string_view apn);
[[nodiscard]] bool IsSafeRatio(std::string_view ratio);

// The values of an R99 QoS command, in their order.
struct QosR99 {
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

// The values of an R97 QoS command: precedence, delay, reliability, peak, mean.
struct QosR97 {
  std::uint32_t precedence = 0;
  std::uint32_t delay = 0;
  std::uint32_t reliability = 0;
  std::uint32_t peak = 0;
  std::uint32_t mean = 0;
};

// "+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\",0,0" (the compression values
// are not the caller's to choose); nullopt for an unsafe APN.
[[nodiscard]] std::optional<std::string> PdpContext(std::uint16_t contextId, std::string_view apn,
                                                    const std::array<std::uint8_t, 4>& address);
// "+CGDCONT=%hu,\"IP\",\"%s\""; nullopt for an unsafe APN.
[[nodiscard]] std::optional<std::string> PdpContextApn(std::uint16_t contextId, std::string_view apn);
// The per-model context forms, all refusing an unsafe APN (nullopt):
//   without the address: "+CGDCONT=%hu,\"IP\",\"%s\"" is PdpContextApn;
//   PdpContextEmptyAddress   "+CGDCONT=%hu,\"IP\",\"%s\",\"\",0,0" (no address,
//                            no compression, whatever the caller has);
//   PdpContextWithAddress    "+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\"" (no
//                            compression fields);
//   ContextByApnAlone        "E1;+CGDCONT=\"%s\";+CGQREQ=1": echo on, a
//                            context given by its APN alone, and the requested
//                            QoS of context 1 left undefined.
[[nodiscard]] std::optional<std::string> PdpContextEmptyAddress(std::uint16_t contextId, std::string_view apn);
[[nodiscard]] std::optional<std::string> PdpContextWithAddress(std::uint16_t contextId, std::string_view apn,
                                                               const std::array<std::uint8_t, 4>& address);
[[nodiscard]] std::optional<std::string> ContextByApnAlone(std::string_view apn);
// "+CGEQREQ=..." or "+CGEQMIN=..." (name without '+' and '='); nullopt for
// an unsafe ratio text.
[[nodiscard]] std::optional<std::string> QosR99Command(std::string_view name, std::uint16_t contextId, const QosR99& qos);
// "+CGQREQ=%u,%u,%u,%u,%u,%u" or "+CGQMIN=...".
[[nodiscard]] std::string QosR97Command(std::string_view name, std::uint32_t contextId, const QosR97& qos);
// "+CGQREQ=%u,%s,%s,%s,%s,%s" or "+CGQMIN=...": each value in decimal, or
// left empty when it is 0 ("+CGQREQ=1,,,,," for all five 0).
[[nodiscard]] std::string QosR97CommandSparse(std::string_view name, std::uint32_t contextId, const QosR97& qos);
// "*99***%d#"; an id whose low 16 bits are 0xFFFF takes defaultId.
[[nodiscard]] std::string GprsDialString(std::int32_t contextId, std::int32_t defaultId);
// "+CBST=%d,%d,%d".
[[nodiscard]] std::string BearerService(int speed, int name, int connectionElement);
// "+CBST=0,%d,%d" for speed code 7 (autobauding instead of 9600 bit/s on
// V.32), else BearerService.
[[nodiscard]] std::string BearerServiceAutoSpeed(int speed, int name, int connectionElement);
// +CGATT?: attached when the value read as a decimal number is above 0.
[[nodiscard]] bool IsAttachedValue(std::string_view value);

}  // namespace nuvgprs::packetdata
