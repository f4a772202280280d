#pragma once
// Helpers for the variable-size records of the telephony calls (Tapi.h) that
// every caller needs alike: a record buffer grown to the size the provider
// asks for, texts read only within the record's bytes, the COM number of a
// port name, the names of bearer and media mode bits as traces show them,
// and the DTE speed of a modem driver's "DCB" value.
//
//   plat::tapi::TapiRecord caps = plat::tapi::ReallocTapiStruct(nullptr, 2300, 0);
//   ... lineGetDevCaps(..., reinterpret_cast<LineDevCaps*>(caps.data())) ...
//   std::string name = plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize);
//
// Failure modes: none; offsets and sizes that leave the record give an
// empty text, and a text without a number gives 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::tapi {

using TapiRecord = std::vector<std::uint8_t>;

// A zeroed record whose total-size field is set: the old record's needed
// size when larger than `minimum`, else `minimum`; without an old record
// `minimum + extra`. Never smaller than a record head.
[[nodiscard]] TapiRecord ReallocTapiStruct(const TapiRecord* old, std::uint32_t minimum, std::uint32_t extra);

// The text at `offset` of at most `size` bytes, cut at its first NUL; empty
// when the range is not inside the record.
[[nodiscard]] std::string RecordText(const TapiRecord& record, std::uint32_t offset, std::uint32_t size);

// The number after a leading "COM" (any case) and decimal digits, 0 for any
// other text (an empty one, "LPT1", "COM", "COMx", a number past 255).
[[nodiscard]] std::uint32_t ParseComPort(std::string_view text);

// "PassThrough Voice ", "DataModem Unknown " ...: the names of the bits set.
[[nodiscard]] std::string BearerModeNames(std::uint32_t modes);
[[nodiscard]] std::string MediaModeNames(std::uint32_t modes);

// The baud rate of a 28-byte device control block as modem drivers keep it
// ("DCB": its own length, then the rate); none for other blocks.
inline constexpr std::size_t kDriverDcbSize = 28;
[[nodiscard]] std::optional<std::uint32_t> DriverDcbBaudRate(const std::vector<std::uint8_t>& dcb);

}  // namespace plat::tapi
