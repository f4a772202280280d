#pragma once
// Packet formats: how a packet (Packet.h) decides, byte by byte, where the
// answer it collects ends. A format object belongs to one packet and reads
// the packet's length, bytes and terminators; it never changes the packet.
//
// Scan statuses (they become the packet's state): 0x12 accepted, more to
// come; 0x200 accepted, the packet is complete (the completing byte is
// consumed); 0x101 refused, an error; 0x14 refused, this format does not
// apply (text formats only: the packet goes on with the CR-line format).
//
// Format codes are bit-tested: a format "has" code m when (code AND m) = m,
// so 0x140 matches 0x140, 0x10140 and 0x20140, and 0x100 every text format.
// Code 4 is the raw data format of this header; the line formats are in
// LineFormats.h.
#include <cstdint>
#include <string>

namespace TransportLayer {

class CPacketBase;

// Packet states (low word) and flags.
inline constexpr std::uint64_t PacketState_Receiving = 0x10;
inline constexpr std::uint64_t PacketState_Incomplete = 0x12;
inline constexpr std::uint64_t PacketState_Complete = 0x200;
inline constexpr std::uint64_t PacketState_Failed = 0x101;
inline constexpr std::uint64_t PacketState_TimedOut = 0x104;
inline constexpr std::uint64_t PacketFlag_Free = 0x20;
inline constexpr std::uint64_t PacketFlag_DuringSend = 0x400;

// Scan statuses of the formats.
inline constexpr std::uint64_t ScanStatus_More = 0x12;
inline constexpr std::uint64_t ScanStatus_Complete = 0x200;
inline constexpr std::uint64_t ScanStatus_Error = 0x101;
inline constexpr std::uint64_t ScanStatus_NotThisFormat = 0x14;

// Format codes.
inline constexpr std::uint32_t PacketFormat_RawData = 0x4;
inline constexpr std::uint32_t PacketFormat_Text = 0x100;
inline constexpr std::uint32_t PacketFormat_CrLine = 0x120;
inline constexpr std::uint32_t PacketFormat_VerboseLine = 0x140;
inline constexpr std::uint32_t PacketFormat_CrLfLine = 0x10140;
inline constexpr std::uint32_t PacketFormat_ResultLine = 0x20140;

class CPacketFormat {
 public:
  CPacketFormat(CPacketBase* packet, std::uint32_t code) : m_Packet(packet), m_Format(code) {}
  virtual ~CPacketFormat() = default;
  CPacketFormat(const CPacketFormat&) = delete;
  CPacketFormat& operator=(const CPacketFormat&) = delete;

  virtual bool GetText(std::string& text) = 0;
  virtual bool GetNumber(std::int64_t& number) = 0;
  virtual bool GetValue(std::string& value) = 0;
  // How many of the offered bytes belong to the packet, and the status.
  virtual std::uint64_t ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) = 0;
  // The status if this byte were added at the packet's current length.
  virtual std::uint64_t ScanByte(unsigned char byte) = 0;
  [[nodiscard]] virtual bool HasFormat(std::uint32_t mask) const { return (m_Format & mask) == mask; }
  [[nodiscard]] virtual std::uint32_t GetFormat() const { return m_Format; }

 protected:
  CPacketBase* m_Packet;  // not owned: the packet owns its format
  std::uint32_t m_Format;
};

// Code 4: a block of the packet's expected length E. With L the bytes held,
// a byte completes the packet when L + 1 = E and fails it past E; a block
// gives the packet what it still lacks and leaves the rest.
class CRawDataFormat : public CPacketFormat {
 public:
  explicit CRawDataFormat(CPacketBase* packet) : CPacketFormat(packet, PacketFormat_RawData) {}
  bool GetText(std::string& text) override;
  bool GetNumber(std::int64_t& number) override;
  bool GetValue(std::string& value) override;
  std::uint64_t ScanBlock(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  std::uint64_t ScanByte(unsigned char byte) override;
};

}  // namespace TransportLayer
