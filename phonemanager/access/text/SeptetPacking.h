#pragma once
// Packing of 7-bit default-alphabet codes into octets and back.
//
// The standard GSM packing: the low seven bits of each septet, least
// significant bit first, appended to a bit stream that fills each octet from
// its bit 0. A stream may start a few bits into its first octet (the fill
// bits that align text behind a user-data header to a septet boundary).
//
// Every function is bounded by the sizes it is given: nothing is read past
// the input span nor written past the output span. Unpacking from received
// octets therefore never needs the caller to trust a count from the peer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dravinsel {

// Packs count septets (one per byte) into out; the last octet is written even
// when partial. Returns the number of octets written. out must hold
// PackedLength7Bit(count) octets, rounded up; a shorter out is filled as far
// as it goes and the return value says how many octets that was.
std::size_t Pack7Bit(std::span<const std::uint8_t> septets, std::span<std::uint8_t> out);

// The same, starting at bit `startBit` (0-6) of out[0]; the bits below
// startBit in out[0] are left as they are (the caller has zeroed them or put
// header bits there).
std::size_t Pack7BitAt(std::span<const std::uint8_t> septets, std::span<std::uint8_t> out, unsigned startBit);

// Counts without writing: the number of whole octets that count septets
// fill, and in partialBits the bits of the unfinished last octet (0-7).
[[nodiscard]] std::size_t PackedLength7Bit(std::size_t count, unsigned& partialBits);

// Unpacks the septets contained in the octets: every seven bits, least
// significant first, make one septet. Only the first `maximum` are stored
// (appended to out). Returns the number of septets the octets contain.
std::size_t Unpack7Bit(std::span<const std::uint8_t> octets, std::vector<std::uint8_t>& out, std::size_t maximum);

// Unpacks at most `count` septets starting at bit `startBit` (0-6) of
// octets[0], stopping where the octets end. Returns the septets read.
[[nodiscard]] std::vector<std::uint8_t> Unpack7BitAt(std::span<const std::uint8_t> octets, unsigned startBit,
                                                     std::size_t count);

}  // namespace dravinsel
