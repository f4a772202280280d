#pragma once
// The MD5 digest (RFC 1321), as CHAP's response needs it: 16 bytes over the
// identifier, the secret and the challenge. Not for anything that must
// resist forgery.
#include <array>
#include <cstdint>
#include <string_view>

namespace plat::ras {

[[nodiscard]] std::array<std::uint8_t, 16> Md5(std::string_view bytes);

}  // namespace plat::ras
