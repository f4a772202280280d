#pragma once
// BuildDeviceDescription: the text a device search shows for a device it
// identified, and which becomes the line's device name.
//
//   std::string text;                       // an infrared device starts with its name
//   BuildDeviceDescription(text, info);     // "VX-9 GPRS", "Velmoran VX-9 GSM", "Modem"
//
// Only an empty text is built: "Modem" (string 186, from the linking
// program) when nothing was identified or both identity texts are 64
// characters or longer; otherwise the manufacturer (when shorter than 64
// and not inside the model text) and the model (when shorter than 64),
// each trimmed of white space and, when quoted, of its quotes, with a blank
// between them. Then " GPRS" when the device supports packet data and the
// text lacks "GPRS", else " GSM" for an identified device whose text holds
// neither "GSM" nor "GPRS". Comparisons are case-sensitive.
//
// The identity texts come from the device: control characters and bytes
// that are no UTF-8 are left out, and the result is cut to kMaxDescription
// bytes (the line record's text), never inside a character.
#include <cstddef>
#include <string>
#include <string_view>

#include "connect/device/DeviceInfo.h"

namespace nuvgprs {

inline constexpr std::size_t kDescriptionTextLimit = 64;
inline constexpr std::size_t kMaxDescription = 127;

std::string& BuildDeviceDescription(std::string& description, const DeviceInfo& info,
                                    std::string_view modemText = "Modem");

// Pure: a device's text without control characters, bytes that are no
// UTF-8, leading and trailing white space and enclosing double quotes.
[[nodiscard]] std::string CleanIdentityText(std::string_view text);

}  // namespace nuvgprs
