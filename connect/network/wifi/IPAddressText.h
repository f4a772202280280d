#pragma once
// IPv4 addresses as the dialogs show them and as the network scripts take
// them. An address is a 32-bit value whose lowest-order byte is the first
// field ("10.0.0.1" is the bytes 10, 0, 0, 1 in memory order).
//
// IPAddressToText: "%hu.%hu.%hu.%hu", the empty text for 0.
// TextToIPAddress: the dialogs' lenient reading — exactly three dots, each
// field the leading decimal number of its part (a sign allowed, no digits
// give 0, trailing text ignored); a field outside 0..255 makes the text
// invalid and stays 0, the valid fields are kept. The empty text is valid
// and gives 0.
// ParseDottedQuad: the strict reading for anything that leaves the program
// (a network script, a command's argument): four fields of one to three
// digits, each 0..255, separated by single dots and nothing else — no
// sign, blank, line break, quote or trailing text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvgprs {

void IPAddressToText(std::uint32_t address, std::string& text);
[[nodiscard]] std::string IPAddressToText(std::uint32_t address);
bool TextToIPAddress(std::string_view text, std::uint32_t& address);
[[nodiscard]] std::uint32_t TextToIPAddress(std::string_view text);
[[nodiscard]] std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

}  // namespace nuvgprs
