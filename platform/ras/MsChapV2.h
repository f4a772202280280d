#pragma once
// The dialling end's arithmetic of MS-CHAP version 2 (RFC 2759): the
// 24-byte NT response to the network's challenge, and the authenticator
// response ("S=" and 40 hexadecimal digits) the network must send back to
// prove it knew the password too. The password is hashed as UTF-16 (little
// endian) of the text, as the networks that ask for it expect; the user
// name is used as its bytes.
//
// MD4, SHA-1 and DES come from Nettle. Pure functions; the secrets they
// copy are wiped before they return.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::ras::mschap {

using Challenge16 = std::array<std::uint8_t, 16>;
using NtResponse24 = std::array<std::uint8_t, 24>;

// MD4 of the password's UTF-16 form.
[[nodiscard]] std::array<std::uint8_t, 16> NtPasswordHash(std::u16string_view password);
// The first 8 bytes of SHA-1 over the peer's challenge, the network's and
// the user name.
[[nodiscard]] std::array<std::uint8_t, 8> ChallengeHash(const Challenge16& peer, const Challenge16& authenticator,
                                                        std::string_view user);
[[nodiscard]] NtResponse24 GenerateNtResponse(const Challenge16& authenticator, const Challenge16& peer,
                                              std::string_view user, std::u16string_view password);
// "S=" and the digest in upper-case hexadecimal.
[[nodiscard]] std::string GenerateAuthenticatorResponse(std::u16string_view password, const NtResponse24& response,
                                                        const Challenge16& peer, const Challenge16& authenticator,
                                                        std::string_view user);

}  // namespace plat::ras::mschap
