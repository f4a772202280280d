#pragma once
// The machine's records of the data cards and USB adapters that tell
// devices apart when their own answers do not: the port name (at most the
// first 9 characters, compared without case) that a card's or adapter's
// driver record in HKLM holds, against "COM<n>" of the port a device was
// found on; and the models that another maker sells by serial number.
// Shared by the model information classes (InfoModels.h) and the detection
// probes' identity refinement (GPRSInfoGeneric.h).
//
// A key or value that is absent simply does not match; an empty port text
// matches nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel::cardports {

// "COM<n>", or empty for 0 (no port).
[[nodiscard]] std::string ComName(std::uint32_t number);

// The PC card of this identity ("CF_CARD-GENERIC-A569") sits on `com`: its
// key "SYSTEM\CurrentControlSet\Enum\PCMCIA\<id>\1\Device Parameters", else
// the older "Enum\PCMCIA\<id>\0", value "PORTNAME".
[[nodiscard]] bool PcCardNamesPort(std::string_view identity, std::string_view com);
// Only the older key "Enum\PCMCIA\<id>\0" with its "PORTNAME"; the name
// there, when the key and the value exist.
[[nodiscard]] std::optional<std::string> OlderPcCardPortName(std::string_view identity);
// A USB adapter's key (current form, else the older one), value "PORTNAME".
[[nodiscard]] bool UsbAdapterNamesPort(std::string_view current, std::string_view older, std::string_view com);
// The KALDRUN maker's USB EDGE adapter (our identity for it).
[[nodiscard]] bool KaldrunUsbAdapterNamesPort(std::string_view com);
// The USB-serial modules (the common FTDI adapter and the DUNMOR maker's
// own, current then older forms): the first of the four records that has
// its value decides.
[[nodiscard]] bool UsbSerialModuleNamesPort(std::string_view com);

enum class CdmaCard { None, PcCard, Usb };
// The CDMA modem's USB cable, else the first of its seven PC card
// identities that names the port.
[[nodiscard]] CdmaCard CdmaCardOnPort(std::string_view com);

// The TRAVIK GPRS card's two PC card identities (our own).
inline constexpr std::string_view kTravikCards[] = {"TRAVIK-GPRS_CARD-7A21", "TRAVIK-GPRS_CARD-7A22"};

// The model a WONU phone (sold as MARVO) really is, by the exact start of
// its serial number; nullopt for the others. The sixth MARVO family knows
// only some of them.
[[nodiscard]] std::optional<std::string_view> WonuModelBySerial(std::string_view serial, bool sixthFamilyOnly);

}  // namespace dravinsel::cardports
