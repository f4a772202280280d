#pragma once
// The field interfaces a command node talks to: the parser of a node's
// response and the writer of its command. The text fields (CATField) decide
// whether a received line belongs to a node; the binary fields (CBinField)
// whether a received data block does. The concrete fields and their
// splitting rules build on these.
//
// The type is 64 bits held as two words; TypeIs(low, high) holds when every
// bit of each mask is set in its word. Bit 0x4 of the low word marks a text
// field, 0x2 a binary field.
#include <cstdint>
#include <string>
#include <vector>

namespace TransportLayer {
class CPacketBase;
}

namespace kvcomml {

inline constexpr std::uint32_t FieldType_Text = 0x4;
inline constexpr std::uint32_t FieldType_Binary = 0x2;

// Where a command's bytes go: the channel's output buffer, or a test's sink.
class ICmdWriter {
 public:
  virtual ~ICmdWriter() = default;
  virtual bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t flags) = 0;
};

class CCmdField {
 public:
  CCmdField(std::uint32_t typeLow, std::uint32_t typeHigh) : m_TypeLow(typeLow), m_TypeHigh(typeHigh) {}
  virtual ~CCmdField() = default;
  CCmdField(const CCmdField&) = delete;
  CCmdField& operator=(const CCmdField&) = delete;

  void SetKey(const std::string& key) { m_Key = key; }
  [[nodiscard]] const std::string& GetKey() const { return m_Key; }
  [[nodiscard]] bool TypeIs(std::uint32_t maskLow, std::uint32_t maskHigh) const {
    return (m_TypeLow & maskLow) == maskLow && (m_TypeHigh & maskHigh) == maskHigh;
  }
  [[nodiscard]] std::uint32_t TypeLow() const { return m_TypeLow; }
  [[nodiscard]] std::uint32_t TypeHigh() const { return m_TypeHigh; }

  [[nodiscard]] virtual bool IsCollection() const = 0;
  virtual bool GetValue(std::string& value) const = 0;
  virtual bool GetRaw(std::string& raw) const = 0;
  virtual bool Visit(ICmdWriter& writer) const = 0;
  virtual void FindAll(const std::string& key, std::vector<CCmdField*>& found) = 0;

 protected:
  std::uint32_t m_TypeLow;
  std::uint32_t m_TypeHigh;
  std::string m_Key;
};

// A field of AT text lines: Match parses the input's line against the
// message's expected text and says whether the line belongs to the node.
class CATField : public CCmdField {
 public:
  using CCmdField::CCmdField;
  virtual bool Match(const TransportLayer::CPacketBase* input, const std::string& expected) = 0;
};

// A field of binary data blocks: Accepts parses a block and says whether it
// belongs to the node.
class CBinField : public CCmdField {
 public:
  using CCmdField::CCmdField;
  virtual bool Accepts(const TransportLayer::CPacketBase* input) = 0;
};

}  // namespace kvcomml
