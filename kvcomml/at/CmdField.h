#pragma once
// The fields of a command tree: the parser of a node's response and the
// writer of its command. The text fields (CATField: CATPrefixField and
// CATFieldSet) decide whether a received line belongs to a node and cut it
// into named values; the binary fields (CBinField: CBinValueField and
// CBinFieldSet) do the same for a received data block. On the way out, the
// call context (CallContext.h) writes a command's fields, each from the
// input parameter with its key or from its own preset text.
//
// The type is 64 bits held as two words; TypeIs(low, high) holds when every
// bit of each mask is set in its word. Bit 0x4 of the low word marks a text
// field, 0x2 a binary field.
//
// Bounds: a field tree is built by a driver, not by the phone, but parsing
// and writing still refuse to go deeper than kMaxFieldNesting sets, and a
// repeating binary set makes at most kMaxRepeatRecords records of one
// block, so no answer can make the parser recurse or allocate without limit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TransportLayer {
class CPacketBase;
}

namespace kvcomml {

inline constexpr std::uint32_t FieldType_Text = 0x4;
inline constexpr std::uint32_t FieldType_Binary = 0x2;
inline constexpr std::uint32_t FieldType_Single = 0x10;
inline constexpr std::uint32_t FieldType_PhoneText = 0xD0;  // with high bit 0x1
inline constexpr std::uint32_t FieldType_Set = 0x1000;      // in both words
inline constexpr std::uint32_t FieldType_Quoted = 0x3000;
inline constexpr std::uint32_t FieldType_Parenthesised = 0x9000;
inline constexpr std::uint32_t FieldType_CommaList = 0x5000;
inline constexpr std::uint32_t FieldType_Lines = 0x11000;
inline constexpr std::uint32_t FieldType_ByPosition = 0x400000;
inline constexpr std::uint32_t FieldType_CutPrefix = 0x10000000;
inline constexpr std::uint32_t FieldType_MustBegin = 0x20000000;
inline constexpr std::uint32_t FieldType_MayBegin = 0x40000000;
// High word of a binary set that repeats until its block is used up.
inline constexpr std::uint32_t FieldTypeHigh_Repeat = 0x11000;
// High word bits of a binary length field (with low bit 0x10).
inline constexpr std::uint32_t FieldTypeHigh_Length = 0x7;

inline constexpr unsigned kMaxFieldNesting = 16;
inline constexpr std::size_t kMaxRepeatRecords = 65536;

// True when `text` is at least as long as `expected` and begins with it,
// both compared in upper case (a to z only; every other byte as it is).
[[nodiscard]] bool TextBeginsUpper(const std::string& text, const std::string& expected);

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
  // Appends every field of this field's tree whose key equals `key`.
  virtual void FindAll(const std::string& key, std::vector<CCmdField*>& found) = 0;

 protected:
  std::uint32_t m_TypeLow;
  std::uint32_t m_TypeHigh;
  std::string m_Key;
};

// A field of AT text lines. Match reads the input's line (its state, whole
// text and value) and parses the value; Parse cuts a text into the field's
// value, or, for a set, into the values of its sub-fields. A field that
// does not fit answers false and keeps no value (GetValue fails).
class CATField : public CCmdField {
 public:
  using Iterator = std::size_t;

  // Every text field carries bit 0x4 in its low word.
  CATField(std::uint32_t typeLow, std::uint32_t typeHigh) : CCmdField(typeLow | FieldType_Text, typeHigh) {}

  bool GetValue(std::string& value) const override;
  bool GetRaw(std::string& raw) const override;
  // The raw text (GetRaw) as (characters, length, 0); false without one.
  bool Visit(ICmdWriter& writer) const override;

  // Sub-fields (sets only; a single field answers false). The set takes
  // ownership of `field`, also when it answers false.
  virtual bool AddNamedChild(CATField* field, const std::string& key, std::uint32_t position);
  virtual bool AddChild(CATField* field, std::uint32_t position);
  virtual bool ClearChildren() { return false; }
  // This field when `key` is not empty and is its key; a set also asks its
  // sub-fields in position order.
  virtual bool Find(const std::string& key, CATField** out);
  bool Parse(const std::string& line) { return ParseNested(line, 0); }
  // The line must be in a usable state and have a value; with type bit
  // 0x20000000 its whole text must also begin with `expected` (upper
  // case a to z). The answer is the parse of the line's value.
  virtual bool Match(const TransportLayer::CPacketBase* input, const std::string& expected);
  virtual bool SetRaw(const std::string& /*text*/) { return false; }
  [[nodiscard]] virtual std::string GetExpected() const { return {}; }
  virtual void SetExpected(const std::string& /*text*/) {}
  virtual void SetPosition(std::uint32_t position) { m_Position = position; }
  [[nodiscard]] virtual std::uint32_t GetPosition() const { return m_Position; }
  virtual void Begin(Iterator& it) const { it = 0; }
  virtual void End(Iterator& it) const { it = 0; }
  virtual CATField* Next(Iterator& /*it*/) const { return nullptr; }

  [[nodiscard]] bool GetLastResult() const { return m_bLastResult; }
  [[nodiscard]] bool IsRawPreset() const { return m_bRawPreset; }
  // Forgets what the last parse left (a preset raw text stays).
  virtual void ResetParse();

  // The parse at a nesting depth; a set deeper than kMaxFieldNesting fails.
  virtual bool ParseNested(const std::string& line, unsigned depth) = 0;

 protected:
  std::string m_Raw;
  bool m_bMatched = false;
  std::string m_Value;
  bool m_bLastResult = false;
  bool m_bRawPreset = false;
  std::uint32_t m_Position = 0;
};

// A field of binary data blocks. Parse takes the field's bytes from a
// block (cursor and remaining bytes move on by what it took); Accepts
// parses a received block from its start. A value never reaches past the
// end of its block, whatever size a length field announced.
class CBinField : public CCmdField {
 public:
  // The bytes of the block being parsed, shared by the fields that keep
  // a view of them (their value and the raw bytes left at their start).
  using Block = std::shared_ptr<const std::vector<unsigned char>>;

  // Every binary field carries bit 0x2 in its low word.
  CBinField(std::uint32_t typeLow, std::uint32_t typeHigh, CBinField* owner)
      : CCmdField(typeLow | FieldType_Binary, typeHigh), m_Owner(owner) {}

  // Binary fields have no text and are never written from their own content.
  bool GetValue(std::string& value) const override {
    value.clear();
    return false;
  }
  bool GetRaw(std::string& raw) const override {
    raw.clear();
    return false;
  }
  bool Visit(ICmdWriter& /*writer*/) const override { return false; }

  // Sets take ownership of `field` (false only for a null field).
  virtual bool AddChild(CBinField* field, bool direct);
  virtual bool AddNamedField(CBinField* field, const std::string& key, std::uint64_t skip, std::uint64_t size);
  virtual bool AddField(CBinField* field, std::uint64_t skip, std::uint64_t size);
  virtual void Clear() = 0;
  virtual bool Find(const std::string& key, CBinField** out);
  virtual bool GetInteger(std::uint64_t& value) const;
  // A pointer into the value bytes (valid while the field lives and is not
  // parsed again); true when there is data and the count is not 0.
  virtual bool GetValueData(const unsigned char*& data, std::uint64_t& count) const;
  // A new[] copy of the bytes that were left when the field was parsed.
  virtual bool CloneData(unsigned char*& data, std::uint64_t& count) const;
  // Copies the remaining bytes once, then parses them.
  bool Parse(const unsigned char*& cursor, std::uint64_t& remaining);
  // False for a block in state 0; otherwise the parse of its bytes.
  virtual bool Accepts(const TransportLayer::CPacketBase* input);
  [[nodiscard]] virtual std::uint64_t GetSize() const { return m_Size; }
  [[nodiscard]] virtual std::uint64_t GetSkip() const { return m_Skip; }
  // The field with `key` (found from this one) takes `size`.
  virtual void SetSizeOf(const std::string& key, std::uint64_t size);
  virtual void SetSize(std::uint64_t size) { m_Size = size; }
  virtual void SetSkip(std::uint64_t skip) { m_Skip = skip; }
  [[nodiscard]] virtual const std::string& GetLinkName() const { return m_LinkName; }
  virtual void SetLinkName(const std::string& name) { m_LinkName = name; }
  // A new field of the same shape without value, owned by `owner` (this
  // field's owner when null); a set clones its fields too.
  [[nodiscard]] virtual CBinField* Clone(CBinField* owner) const = 0;

  [[nodiscard]] bool HasData() const { return m_bHasData; }
  [[nodiscard]] CBinField* Owner() const { return m_Owner; }
  void SetOwner(CBinField* owner) { m_Owner = owner; }

  // The parse inside a shared block, from `offset` with `remaining` bytes.
  virtual bool ParseBlock(const Block& block, std::uint64_t& offset, std::uint64_t& remaining, unsigned depth) = 0;

 protected:
  void KeepRaw(const Block& block, std::uint64_t offset, std::uint64_t remaining);
  void CopyBaseShape(CBinField& to) const;

  std::string m_LinkName;
  std::uint64_t m_Size = 0;
  std::uint64_t m_Skip = 0;
  bool m_bHasData = false;
  Block m_RawBlock;
  std::uint64_t m_RawOffset = 0;
  std::uint64_t m_RawCount = 0;
  CBinField* m_Owner;  // not owned
};

}  // namespace kvcomml
