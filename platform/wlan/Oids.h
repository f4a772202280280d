/*
 * Gives the numbers by which callers name an adapter property in a request; the simulated provider
 * uses the same numbers as map keys, so a value that differs in one digit finds no answer there
 * and the query ends in NotSupported.
 */
#pragma once
// The NDIS object identifiers the adapter kit is asked for (the published
// numbers), shared by the backends and their callers.
#include <cstdint>

namespace plat::wlan::oid {
inline constexpr std::uint32_t GenSupportedList = 0x00010101;
inline constexpr std::uint32_t GenHardwareStatus = 0x00010102;
inline constexpr std::uint32_t GenMediaSupported = 0x00010103;
inline constexpr std::uint32_t GenLinkSpeed = 0x00010107;
inline constexpr std::uint32_t GenTransmitBlockSize = 0x0001010A;
inline constexpr std::uint32_t GenReceiveBlockSize = 0x0001010B;
inline constexpr std::uint32_t GenVendorDescription = 0x0001010D;
inline constexpr std::uint32_t GenCurrentPacketFilter = 0x0001010E;
inline constexpr std::uint32_t GenMediaConnectStatus = 0x00010114;
inline constexpr std::uint32_t GenVendorDriverVersion = 0x00010116;
inline constexpr std::uint32_t GenPhysicalMedium = 0x00010202;
inline constexpr std::uint32_t GenXmitOk = 0x00020101;
inline constexpr std::uint32_t GenRcvOk = 0x00020102;
// The counters are eight bytes wide, so a query needs a buffer of at least that size, where a
// four-byte one would do for a 32-bit value.
inline constexpr std::uint32_t GenBytesRcv = 0x00020219;   // 64-bit byte counters
inline constexpr std::uint32_t GenBytesXmit = 0x0002021A;
inline constexpr std::uint32_t Dot3PermanentAddress = 0x01010101;
inline constexpr std::uint32_t Dot3CurrentAddress = 0x01010102;
inline constexpr std::uint32_t Dot3MulticastList = 0x01010103;
inline constexpr std::uint32_t Dot11Bssid = 0x0D010101;
// With NetworkManager, setting this starts the join, which takes the WEP keys and authentication
// mode held at that moment; set Dot11AddWep and Dot11AuthenticationMode first.
inline constexpr std::uint32_t Dot11Ssid = 0x0D010102;
inline constexpr std::uint32_t Dot11InfrastructureMode = 0x0D010108;
inline constexpr std::uint32_t Dot11AddWep = 0x0D010113;
inline constexpr std::uint32_t Dot11AuthenticationMode = 0x0D010118;
// A set of this only asks for a scan; the networks are read with a query of Dot11BssidList.
inline constexpr std::uint32_t Dot11BssidListScan = 0x0D01011A;
inline constexpr std::uint32_t Dot11WepStatus = 0x0D01011B;
inline constexpr std::uint32_t Dot11Rssi = 0x0D010206;
inline constexpr std::uint32_t Dot11RssiTrigger = 0x0D010207;
inline constexpr std::uint32_t Dot11Configuration = 0x0D010211;
inline constexpr std::uint32_t Dot11PowerMode = 0x0D010216;
inline constexpr std::uint32_t Dot11BssidList = 0x0D010217;
inline constexpr std::uint32_t PnpEnableWakeUp = 0xFD010106;
}  // namespace plat::wlan::oid
