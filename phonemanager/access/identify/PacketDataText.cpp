/*
 * Builds the texts of the packet-data commands from numbers and caller-supplied texts. Where an
 * access point name or ratio text goes into a command, it is checked before any formatting, and a
 * refused text ends the call with nullopt. The functions that take neither return a plain string.
 * Nothing is kept between calls, so they can be called in any order.
 */
#include "phonemanager/access/identify/PacketDataText.h"

#include <algorithm>
#include <cctype>

#include "platform/text/Format.h"

namespace dravinsel::gprstext {
namespace {

bool IsAsciiDigitForGprs(char c) { return c >= '0' && c <= '9'; }

// all_of is true for an empty range, so the separate empty test is what refuses "E4" and "1E".
bool AllDigitsForGprs(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiDigitForGprs);
}

}  // namespace

bool IsValidApn(std::string_view apn) {
  // An empty name passes, because all_of holds when there is nothing to test.
  return apn.size() <= kMaxApn && std::all_of(apn.begin(), apn.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsAsciiDigitForGprs(c) || c == '-' || c == '.';
         });
}

bool IsValidRatio(std::string_view ratio) {
  if (ratio.empty()) return true;
  // The split is at the first E, so a second one lands in the exponent and fails the digit test:
  // "1E4E5" leaves "4E5". "1E4" splits into "1" and "4" and passes, while "1000E4" has a mantissa
  // of four digits and fails.
  const std::size_t e = ratio.find_first_of("Ee");
  if (e == std::string_view::npos) return false;
  const std::string_view mantissa = ratio.substr(0, e);
  const std::string_view exponent = ratio.substr(e + 1);
  return mantissa.size() <= 3 && exponent.size() <= 2 && AllDigitsForGprs(mantissa) && AllDigitsForGprs(exponent);
}

std::optional<std::string> ContextWithAddress(std::uint16_t context, std::string_view apn,
                                              const std::array<std::uint8_t, 4>& address) {
  if (!IsValidApn(apn)) return std::nullopt;
  // The copy supplies the terminating zero that %s needs and a string_view does not promise.
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\",\"%u.%u.%u.%u\",%u,%u", context, name.c_str(), unsigned{address[0]},
                      unsigned{address[1]}, unsigned{address[2]}, unsigned{address[3]}, 0u, 0u);
}

std::optional<std::string> Context(std::uint16_t context, std::string_view apn) {
  if (!IsValidApn(apn)) return std::nullopt;
  const std::string name(apn.substr(0, kApnCut));
  return plat::Format("+CGDCONT=%hu,\"IP\",\"%s\"", context, name.c_str());
}

std::optional<std::string> Qos3GCommand(std::string_view name, std::uint16_t context, const Qos3G& q) {
  if (!IsValidRatio(q.sduErrorRatio) || !IsValidRatio(q.residualBitErrorRatio)) return std::nullopt;
  // The name is joined on outside the format string, so a '%' in it would not be read as a
  // conversion. The arguments must stay in step with the format: only the ninth and tenth are
  // strings, and an empty ratio is sent as "".
  return std::string(name) + plat::Format("=%u,%u,%u,%u,%u,%u,%u,%u,\"%s\",\"%s\",%u,%u,%u", unsigned{context},
                                          q.trafficClass, q.maxBitRateUp, q.maxBitRateDown, q.guaranteedBitRateUp,
                                          q.guaranteedBitRateDown, q.deliveryOrder, q.maxSduSize,
                                          q.sduErrorRatio.c_str(), q.residualBitErrorRatio.c_str(),
                                          q.deliveryOfErroneousSdus, q.transferDelay, q.trafficHandlingPriority);
}

std::string QosCommand(std::string_view name, std::uint16_t context, const QosProfile& q) {
  return std::string(name) +
         plat::Format("=%u,%u,%u,%u,%u,%u", unsigned{context}, q.precedence, q.delay, q.reliability, q.peak, q.mean);
}

std::string BearerService(int speed, int name, int connectionElement) {
  return plat::Format("+CBST=%d,%d,%d", speed, name, connectionElement);
}

std::string DialString(int context) { return plat::Format("*99***%d#", context); }

}  // namespace dravinsel::gprstext
