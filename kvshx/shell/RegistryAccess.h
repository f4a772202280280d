#pragma once
// The extension's registry reads and writes, and the keys it keeps its
// settings under.
//
// Texts are the extension's wide texts; the registry holds them as UTF-8
// REG_SZ with their terminator (the registry tool shows them as text).
// Reading takes a value with or without one. Every failure answers false
// and leaves the caller's value as it was.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/registry/Registry.h"

namespace kvshx {

// Longest text a settings field holds (the extension's 260-character fields
// less their terminator).
inline constexpr std::size_t kMaxFieldChars = 259;

inline constexpr const char* kMachineSuiteKey = "Software\\Velmoran\\";
inline constexpr const char* kMachineCommKey = "Software\\Velmoran\\Comm\\";
inline constexpr const char* kMachineAppKey = "Software\\Velmoran\\DVMultimedia\\";
inline constexpr const char* kUserAppKey = "Software\\Velmoran\\DVMultimedia\\";
inline constexpr const char* kUserPathKey = "Software\\Velmoran\\DVMultimedia\\Path";

// Reads a string of at most `characters` - 1 characters (longer values are
// cut at a whole character); false when the key or value is missing or
// `characters` is 0.
bool RegReadString(plat::HKey root, const char* key, const char* value, std::u16string& text,
                   std::size_t characters = kMaxFieldChars + 1);
// Four bytes, whatever the stored type says.
bool RegReadDword(plat::HKey root, const char* key, const char* value, std::uint32_t& number);
// At most `buffer.size()` bytes; false (buffer untouched) when the value is
// missing or larger.
bool RegReadBinary(plat::HKey root, const char* key, const char* value, std::span<std::uint8_t> buffer);
bool RegWriteDword(plat::HKey root, const char* key, const char* value, std::uint32_t number);
// Refuses (false) a text over 260 characters.
bool RegWriteString(plat::HKey root, const char* key, const char* value, std::u16string_view text);
bool RegWriteBinary(plat::HKey root, const char* key, const char* value, std::span<const std::uint8_t> bytes);

// The kinds of port the device library looks for phones on: machine value
// "ProbedPortKinds" under kMachineSuiteKey, a mask of its port kinds, by
// default USB and Bluetooth ports (so unrelated serial devices are never
// sent AT commands). The user may add the built-in serial ports and IrDA;
// the library reads the value at each detection cycle.
inline constexpr const char* kProbedKindsValue = "ProbedPortKinds";
inline constexpr std::uint32_t kProbedKindsDefault = 0x1000010;
inline constexpr std::uint32_t kProbedKindsBuiltIn = 0x10002;  // built-in serial 0x2, IrDA 0x10000
[[nodiscard]] bool ProbesBuiltInPorts();
// Adds or removes the built-in kinds, keeping the mask's other bits; false
// when the value cannot be written.
bool SetProbesBuiltInPorts(bool probe);

}  // namespace kvshx
