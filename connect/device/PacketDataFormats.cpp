/*
 * Builds the modem command texts for packet-data contexts, quality of service, bearer service and
 * dialling. Functions that take an access point name or ratio text check it first and return
 * nullopt on refusal, so a caller must test the result before joining it; the purely numeric ones
 * return a string directly. The texts carry neither the AT prefix nor a line end, which leaves
 * both to the caller. Nothing is kept between calls.
 */
#include "connect/device/PacketDataFormats.h"

#include <algorithm>
#include <cctype>

#include "connect/device/GSMInfoAnswers.h"
#include "platform/text/Format.h"

namespace nuvgprs::packetdata {
namespace {

bool PacketDataFormatsIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsSafeApn(std::string_view apn) {
  return apn.size() <= kMaxApn && std::all_of(apn.begin(), apn.end(), [](char c) {
           // The cast matters: isalnum is undefined for negative values, which a plain char above
           // 127 can have.
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
         });
}

// Allows one to three mantissa digits and one or two exponent digits. For "1E4", e is 1 and the
// exponent length is 3 - 1 - 1 = 1, so it passes; "E4", "1E" and "1234E1" fail on length. A second
// E lands in the exponent and fails the digit test.
bool IsSafeRatio(std::string_view ratio) {
  if (ratio.empty()) return true;
  const std::size_t e = ratio.find_first_of("Ee");
  if (e == std::string_view::npos || e == 0 || e > 3 || ratio.size() - e - 1 == 0 || ratio.size() - e - 1 > 2) return false;
  const std::string_view mantissa = ratio.substr(0, e);
  const std::string_view exponent = ratio.substr(e + 1);
  return std::all_of(mantissa.begin(), mantissa.end(), PacketDataFormatsIsDigit) && std::all_of(exponent.begin(), exponent.end(), PacketDataFormatsIsDigit);
}

std::optional<std::string> PdpContext(std::uint16_t contextId, std::string_view apn,
                                      const std::array<std::uint8_t, 4>& address) {
  if (!IsSafeApn(apn)) return std::nullopt;
  // The copy supplies the terminator that %s needs and a string_view does not guarantee.
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\",%u,%u", contextId, name.c_str(), unsigned{address[0]},
                      unsigned{address[1]}, unsigned{address[2]}, unsigned{address[3]}, 0u, 0u);
}

std::optional<std::string> PdpContextApn(std::uint16_t contextId, std::string_view apn) {
  if (!IsSafeApn(apn)) return std::nullopt;
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\"", contextId, name.c_str());
}

std::optional<std::string> PdpContextEmptyAddress(std::uint16_t contextId, std::string_view apn) {
  if (!IsSafeApn(apn)) return std::nullopt;
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\",\"\",0,0", contextId, name.c_str());
}

std::optional<std::string> PdpContextWithAddress(std::uint16_t contextId, std::string_view apn,
                                                 const std::array<std::uint8_t, 4>& address) {
  if (!IsSafeApn(apn)) return std::nullopt;
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\"", contextId, name.c_str(), unsigned{address[0]},
                      unsigned{address[1]}, unsigned{address[2]}, unsigned{address[3]});
}

std::optional<std::string> ContextByApnAlone(std::string_view apn) {
  if (!IsSafeApn(apn)) return std::nullopt;
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("E1;+CGDCONT=\"%s\";+CGQREQ=1", name.c_str());
}

// Writes the context id and then the twelve QoS values; their order is fixed by position, so it
// must not change. An empty ratio passes the check and appears as an empty pair of quotes.
std::optional<std::string> QosR99Command(std::string_view name, std::uint16_t contextId, const QosR99& q) {
  if (!IsSafeRatio(q.sduErrorRatio) || !IsSafeRatio(q.residualBitErrorRatio)) return std::nullopt;
  return "+" + std::string(name) +
         plat::Format("=%u,%u,%u,%u,%u,%u,%u,%u,\"%s\",\"%s\",%u,%u,%u", unsigned{contextId}, q.trafficClass,
                      q.maxBitRateUp, q.maxBitRateDown, q.guaranteedBitRateUp, q.guaranteedBitRateDown, q.deliveryOrder,
                      q.maxSduSize, q.sduErrorRatio.c_str(), q.residualBitErrorRatio.c_str(), q.deliveryOfErroneousSdus,
                      q.transferDelay, q.trafficHandlingPriority);
}

std::string QosR97Command(std::string_view name, std::uint32_t contextId, const QosR97& q) {
  return "+" + std::string(name) +
         plat::Format("=%u,%u,%u,%u,%u,%u", contextId, q.precedence, q.delay, q.reliability, q.peak, q.mean);
}

// The comma is written before each value even when the value is left out, so later values keep
// their position. Context 1 with 0, 4, 3, 0, 31 gives "+CGQREQ=1,,4,3,,31".
std::string QosR97CommandSparse(std::string_view name, std::uint32_t contextId, const QosR97& q) {
  std::string text = "+" + std::string(name) + "=" + std::to_string(contextId);
  for (std::uint32_t value : {q.precedence, q.delay, q.reliability, q.peak, q.mean}) {
    text += ',';
    if (value != 0) text += std::to_string(value);
  }
  return text;
}

std::string GprsDialString(std::int32_t contextId, std::int32_t defaultId) {
  // Only the low 16 bits are compared, so both -1 and 65535 count as no id. With a default of 1,
  // either gives "*99***1#". The default itself is not tested.
  if ((static_cast<std::uint32_t>(contextId) & 0xFFFFu) == 0xFFFFu) contextId = defaultId;
  return plat::Format("*99***%d#", contextId);
}

std::string BearerService(int speed, int name, int connectionElement) {
  return plat::Format("+CBST=%d,%d,%d", speed, name, connectionElement);
}

std::string BearerServiceAutoSpeed(int speed, int name, int connectionElement) {
  // Only the speed is replaced; the other two values pass through, so 7, 0, 1 gives "+CBST=0,0,1".
  if (speed == 7) return plat::Format("+CBST=0,%d,%d", name, connectionElement);
  return BearerService(speed, name, connectionElement);
}

bool IsAttachedValue(std::string_view value) { return gsminfo::DecimalOf(value) > 0; }

}  // namespace nuvgprs::packetdata
