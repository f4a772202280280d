/*
 * Packs seven-bit codes into a continuous bit stream and cuts such a stream back into codes.
 * Pack7BitAt and Unpack7BitAt do the bit work from any start bit, and the plain forms call them
 * with start bit 0.
 */
#include "phonemanager/access/text/SeptetPacking.h"

namespace dravinsel {

std::size_t Pack7BitAt(std::span<const std::uint8_t> septets, std::span<std::uint8_t> out, unsigned startBit) {
  startBit %= 7;
  if (septets.empty()) return 0;
  // Counts the start bits too and rounds up: ten septets from bit 0 take (70 + 7) / 8 = 9 octets.
  std::size_t used = (startBit + septets.size() * 7 + 7) / 8;
  if (used > out.size()) used = out.size();
  if (used == 0) return 0;
  // The septets are ORed in below, so everything but the caller's low bits must be zero first.
  out[0] &= static_cast<std::uint8_t>((1u << startBit) - 1u);
  for (std::size_t i = 1; i < used; ++i) out[i] = 0;
  std::size_t bit = startBit;
  for (const std::uint8_t septet : septets) {
    const unsigned value = septet & 0x7Fu;
    const std::size_t octet = bit / 8;
    const unsigned shift = bit % 8;
    if (octet >= used) break;
    out[octet] = static_cast<std::uint8_t>(out[octet] | (value << shift));
    // At shift 0 or 1 the septet ends within this octet; at shift 7 one bit fits here and six go
    // on.
    if (shift > 1 && octet + 1 < used) {
      out[octet + 1] = static_cast<std::uint8_t>(out[octet + 1] | (value >> (8 - shift)));
    }
    bit += 7;
  }
  return used;
}

std::size_t Pack7Bit(std::span<const std::uint8_t> septets, std::span<std::uint8_t> out) {
  return Pack7BitAt(septets, out, 0);
}

std::size_t PackedLength7Bit(std::size_t count, unsigned& partialBits) {
  const std::size_t bits = count * 7;
  partialBits = static_cast<unsigned>(bits % 8);
  return bits / 8;
}

std::size_t Unpack7Bit(std::span<const std::uint8_t> octets, std::vector<std::uint8_t>& out, std::size_t maximum) {
  const std::size_t contained = octets.size() * 8 / 7;
  const std::vector<std::uint8_t> septets = Unpack7BitAt(octets, 0, contained < maximum ? contained : maximum);
  out.insert(out.end(), septets.begin(), septets.end());
  // This may exceed `maximum`, so it is not the number of codes appended.
  return contained;
}

std::vector<std::uint8_t> Unpack7BitAt(std::span<const std::uint8_t> octets, unsigned startBit, std::size_t count) {
  std::vector<std::uint8_t> out;
  startBit %= 7;
  const std::size_t totalBits = octets.size() * 8;
  if (totalBits <= startBit) return out;
  // Rounding down leaves out an unfinished septet, which also keeps octets[octet + 1] below inside
  // the span.
  const std::size_t available = (totalBits - startBit) / 7;
  if (count > available) count = available;
  out.reserve(count);
  std::size_t bit = startBit;
  for (std::size_t i = 0; i < count; ++i, bit += 7) {
    const std::size_t octet = bit / 8;
    const unsigned shift = bit % 8;
    unsigned value = static_cast<unsigned>(octets[octet]) >> shift;
    if (shift > 1) value |= static_cast<unsigned>(octets[octet + 1]) << (8 - shift);
    out.push_back(static_cast<std::uint8_t>(value & 0x7Fu));
  }
  return out;
}

}  // namespace dravinsel
