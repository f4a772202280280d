#pragma once
// The texts of the dial-up error numbers (600 to 799, and the few system
// numbers the dial-up calls give), for RasGetErrorString.
#include <cstdint>
#include <optional>
#include <string>

namespace plat::ras {

[[nodiscard]] std::optional<std::string> ErrorText(std::uint32_t error);
// The text cut to fit `size` bytes with its terminator: 0, 603 when
// `size` is too small for the whole text (nothing written), 87 for an
// unknown number or no buffer.
[[nodiscard]] std::uint32_t GetErrorString(std::uint32_t error, char* text, std::uint32_t size);

}  // namespace plat::ras
