#pragma once
// Packets: the units the input buffer (InputBuffer.h) assembles from the
// received bytes and hands to the AT analyzer. A packet owns the format its
// code names (PacketFormat.h, LineFormats.h), which says for each offered
// byte or block how much belongs to the packet and whether it is complete.
//
// State: 0x10 receiving at construction; then the format's status (0x12,
// 0x200, 0x101) or what the input buffer marks (0x104 timed out, 0x101
// failed, flags 0x20 free and 0x400 during send). Once 0x20 is set every
// later state keeps it. A packet whose state lacks 0x10 takes no more data.
// IsState(low, high) holds when the low and high 32-bit words of the state
// hold every bit of their masks.
//
// Sizes: no packet ever holds more than kMaxPacketBytes (64 MiB, above every
// model's largest object). A raw data packet expecting more (a size the
// phone announced) is failed at once and allocates nothing; its array grows
// as data comes instead of being allocated whole. A text line that reaches
// the limit without its end fails the packet.
//
// Text accessors of a packet without a format log "ERROR! ALGOIS NULL:!"
// (verbose) and fail. Packets are not locked: the input buffer feeds a
// packet under its own monitor, and whoever receives it owns it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/LogContext.h"
#include "kvcomml/transport/PacketFormat.h"

namespace TransportLayer {

inline constexpr std::uint64_t kMaxPacketBytes = 64ULL * 1024 * 1024;

class CPacketBase : public kvcomml::CLogContext {
 public:
  explicit CPacketBase(std::uint32_t formatCode);
  ~CPacketBase() override;
  CPacketBase(const CPacketBase&) = delete;
  CPacketBase& operator=(const CPacketBase&) = delete;

  [[nodiscard]] bool IsState(std::uint32_t lowMask, std::uint32_t highMask = 0) const;
  // The data-set form: offers a block; `taken` says how many bytes the
  // packet took. True when the data was accepted.
  virtual bool Add(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) = 0;
  // The element form: offers one byte.
  virtual bool Add(unsigned char byte) = 0;
  virtual bool GetAt(std::uint32_t index, unsigned char& byte) const = 0;
  [[nodiscard]] virtual std::uint32_t GetLength() const = 0;
  // Copies the first min(length, maximum) bytes to `destination`.
  virtual bool Read(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const = 0;
  // A new[] array with all bytes (the caller frees it with delete[]).
  virtual bool CopyOut(unsigned char*& array, std::uint64_t& length) const = 0;
  virtual bool ReadEnd(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const = 0;
  virtual void SetExpectedLength(std::uint64_t length) { m_ExpectedLength = length; }
  [[nodiscard]] std::uint64_t GetExpectedLength() const { return m_ExpectedLength; }
  [[nodiscard]] std::uint64_t GetState() const { return m_State.load(); }
  // Sets the state; the free flag, once set, stays.
  void SetState(std::uint64_t state) { m_State.store(state | (m_State.load() & PacketFlag_Free)); }
  void AddStateFlag(std::uint64_t flag) { m_State.fetch_or(flag); }
  bool GetText(std::string& text) const;
  bool GetNumber(std::int64_t& number) const;
  bool GetValue(std::string& value) const;
  [[nodiscard]] virtual CPacketBase* Clone() const = 0;
  virtual bool Append(const CPacketBase* other) = 0;
  [[nodiscard]] bool HasFormat(std::uint32_t mask) const;

  // The code the packet was made with (0x120 once a text packet switched).
  [[nodiscard]] std::uint32_t GetFormatCode() const { return m_FormatCode; }
  [[nodiscard]] CPacketFormat* Format() const { return m_Format.get(); }
  [[nodiscard]] unsigned char get_S3() const { return m_S3; }
  [[nodiscard]] unsigned char get_S4() const { return m_S4; }

 protected:
  // The format object a code names (none for an unknown code).
  static std::unique_ptr<CPacketFormat> MakeFormat(CPacketBase* packet, std::uint32_t code);
  void ReplaceFormat(std::uint32_t code);

  std::unique_ptr<CPacketFormat> m_Format;
  std::uint32_t m_FormatCode;
  std::uint64_t m_ExpectedLength = 0;
  std::atomic<std::uint64_t> m_State{PacketState_Receiving};
  unsigned char m_S4 = 10;
  unsigned char m_S3 = 13;
};

// A block of raw data of the expected length (format code 4).
class CRawDataPacket : public CPacketBase {
 public:
  CRawDataPacket();
  bool Add(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  bool Add(unsigned char byte) override;
  bool GetAt(std::uint32_t index, unsigned char& byte) const override;
  [[nodiscard]] std::uint32_t GetLength() const override { return static_cast<std::uint32_t>(m_Data.size()); }
  bool Read(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const override;
  bool CopyOut(unsigned char*& array, std::uint64_t& length) const override;
  // The last min(length, maximum) bytes.
  bool ReadEnd(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const override;
  // Stores the length and empties the data. A length above kMaxPacketBytes
  // fails the packet (logged); nothing is allocated for it.
  void SetExpectedLength(std::uint64_t length) override;
  [[nodiscard]] CPacketBase* Clone() const override;
  bool Append(const CPacketBase* other) override;
  // Bytes reserved for the data so far (it grows with the data).
  [[nodiscard]] std::uint64_t Capacity() const { return m_Data.capacity(); }

 private:
  bool Accept(std::uint64_t status, const unsigned char* data, std::uint64_t taken, const char* fullText);
  std::vector<unsigned char> m_Data;
  bool m_HasArray = false;
};

// The text of one response line (or of several, for the CR-line format).
class CStringPacket : public CPacketBase {
 public:
  explicit CStringPacket(std::uint32_t formatCode);
  bool Add(const unsigned char* data, std::uint64_t length, std::uint64_t& taken) override;
  bool Add(unsigned char byte) override;
  bool GetAt(std::uint32_t index, unsigned char& byte) const override;
  [[nodiscard]] std::uint32_t GetLength() const override { return static_cast<std::uint32_t>(m_Data.size()); }
  // Read and ReadEnd fill the whole destination with zeros first, then copy
  // the first min(length, maximum) bytes.
  bool Read(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const override;
  // False, copying nothing, when `length` is 0 on entry.
  bool CopyOut(unsigned char*& array, std::uint64_t& length) const override;
  bool ReadEnd(unsigned char* destination, std::uint64_t maximum, std::uint64_t& got) const override;
  [[nodiscard]] CPacketBase* Clone() const override;
  bool Append(const CPacketBase* other) override;

 private:
  // One offer through the current format; switches a 0x140-family format
  // to the CR-line format when it answers 0x14.
  bool Offer(const unsigned char* data, std::uint64_t length, std::uint64_t& taken, bool element);
  std::vector<unsigned char> m_Data;
};

// Code 4: a raw data packet without data; any other code: a text packet.
[[nodiscard]] CPacketBase* CreatePacket(std::uint32_t formatCode);

}  // namespace TransportLayer
