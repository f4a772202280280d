/*
 * Holds what text and binary fields share. For text, Match checks a packet, clears the earlier
 * result and parses the packet's value; the match and preset flags then decide what the getters
 * and Visit give. For binary data, Parse and Accepts each copy the input into one shared block and
 * run ParseBlock over it from offset 0. Single fields inherit the refusing versions of the methods
 * that add children.
 */
#include "kvcomml/at/CmdField.h"

#include <algorithm>
#include <new>

#include "kvcomml/transport/Packet.h"

namespace kvcomml {

namespace {

char FieldUpperAscii(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

}  // namespace

bool TextBeginsUpper(const std::string& text, const std::string& expected) {
  // This test comes first so that text[i] below stays inside the string.
  if (text.size() < expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (FieldUpperAscii(text[i]) != FieldUpperAscii(expected[i])) return false;
  }
  return true;
}

// --- text fields -----------------------------------------------------------------

bool CATField::GetValue(std::string& value) const {
  if (!m_bMatched) {
    // Clearing the caller's string keeps an older text from passing as this field's value.
    value.clear();
    return false;
  }
  value = m_Value;
  return true;
}

bool CATField::GetRaw(std::string& raw) const {
  // Either flag is enough: a command piece has a preset text and needs no parse before Visit can
  // write it.
  if (!m_bMatched && !m_bRawPreset) {
    raw.clear();
    return false;
  }
  raw = m_Raw;
  return true;
}

bool CATField::Visit(ICmdWriter& writer) const {
  std::string raw;
  if (!GetRaw(raw)) return false;
  return writer.Write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), 0);
}

bool CATField::AddNamedChild(CATField* field, const std::string& /*key*/, std::uint32_t /*position*/) {
  // Ownership came with the call, so a refused field is deleted here and the caller must not use
  // it afterwards.
  delete field;
  return false;
}

bool CATField::AddChild(CATField* field, std::uint32_t /*position*/) {
  delete field;
  return false;
}

bool CATField::Find(const std::string& key, CATField** out) {
  // An empty key finds nothing, so fields without a key cannot be looked up by accident.
  if (key.empty() || key != m_Key) return false;
  if (out != nullptr) *out = this;
  return true;
}

void CATField::ResetParse() {
  m_bMatched = false;
  m_Value.clear();
  if (!m_bRawPreset) m_Raw.clear();
}

bool CATField::Match(const TransportLayer::CPacketBase* input, const std::string& expected) {
  m_bLastResult = false;
  // Resetting before the tests means that a refused packet leaves no value from an earlier line.
  ResetParse();
  // Only the low 32 bits of the state count: 0x100000000 is treated like 0.
  if (input == nullptr || (input->GetState() & 0xFFFFFFFFULL) == 0) return false;
  if (TypeIs(FieldType_MustBegin, 0)) {
    std::string text;
    // This compares the caller's text with the whole line. What ParseNested cuts off is a separate
    // matter and is applied to the value only.
    if (!input->GetText(text) || !TextBeginsUpper(text, expected)) return false;
  }
  // With bit 0x40000000 the expected text may precede the value or not:
  // the line's value (after its first colon) is parsed either way.
  std::string value;
  if (!input->GetValue(value)) return false;
  m_bLastResult = Parse(value);
  return m_bLastResult;
}

// --- binary fields ---------------------------------------------------------------

bool CBinField::AddChild(CBinField* field, bool /*direct*/) {
  delete field;
  return false;
}

bool CBinField::AddNamedField(CBinField* field, const std::string& /*key*/, std::uint64_t /*skip*/,
                              std::uint64_t /*size*/) {
  delete field;
  return false;
}

bool CBinField::AddField(CBinField* field, std::uint64_t /*skip*/, std::uint64_t /*size*/) {
  delete field;
  return false;
}

bool CBinField::Find(const std::string& key, CBinField** out) {
  if (key.empty() || key != m_Key) return false;
  if (out != nullptr) *out = this;
  return true;
}

bool CBinField::GetInteger(std::uint64_t& value) const {
  value = 0;
  return false;
}

bool CBinField::GetValueData(const unsigned char*& data, std::uint64_t& count) const {
  data = nullptr;
  count = 0;
  return false;
}

bool CBinField::CloneData(unsigned char*& data, std::uint64_t& count) const {
  data = nullptr;
  count = 0;
  if (!m_bHasData || m_RawBlock == nullptr) return false;
  // At least one byte is requested, so a success with count 0 still hands over an array to release
  // with delete[]. A failed allocation gives false, not an exception.
  data = new (std::nothrow) unsigned char[m_RawCount == 0 ? 1 : m_RawCount];
  if (data == nullptr) return false;
  // These are the bytes from the field's start to the block's end: with 10 left and a size of 4,
  // all 10 are copied.
  std::copy_n(m_RawBlock->data() + m_RawOffset, m_RawCount, data);
  count = m_RawCount;
  return true;
}

bool CBinField::Parse(const unsigned char*& cursor, std::uint64_t& remaining) {
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  if (cursor != nullptr && remaining > 0) bytes->assign(cursor, cursor + remaining);
  const Block block = std::move(bytes);
  std::uint64_t offset = 0;
  std::uint64_t left = block->size();
  const bool result = ParseBlock(block, offset, left, 0);
  // The cursor moves by the offset reached, also when the parse answers false.
  if (cursor != nullptr) cursor += offset;
  remaining = left;
  return result;
}

bool CBinField::Accepts(const TransportLayer::CPacketBase* input) {
  if (input == nullptr || (input->GetState() & 0xFFFFFFFFULL) == 0) return false;
  // One copy of the block; the packet itself is left as it is.
  auto bytes = std::make_shared<std::vector<unsigned char>>(input->GetLength());
  std::uint64_t got = 0;
  if (!bytes->empty() && !input->Read(bytes->data(), bytes->size(), got)) got = 0;
  // A failed read counts as no bytes and a short one is trimmed, so the parse never sees the zero
  // filling of the buffer.
  bytes->resize(static_cast<std::size_t>(got));
  const Block block = std::move(bytes);
  std::uint64_t offset = 0;
  std::uint64_t left = block->size();
  return ParseBlock(block, offset, left, 0);
}

void CBinField::SetSizeOf(const std::string& key, std::uint64_t size) {
  CBinField* field = nullptr;
  // The first field found takes the size; an unknown key changes nothing.
  if (Find(key, &field) && field != nullptr) field->SetSize(size);
}

void CBinField::KeepRaw(const Block& block, std::uint64_t offset, std::uint64_t remaining) {
  // Sharing the block keeps its bytes alive after Parse or Accepts returns, which the stored
  // offsets depend on.
  m_RawBlock = block;
  m_RawOffset = offset;
  m_RawCount = remaining;
}

void CBinField::CopyBaseShape(CBinField& to) const {
  to.m_Key = m_Key;
  to.m_LinkName = m_LinkName;
  // The size may be one that a length field announced earlier; the copy keeps it until it is given
  // another.
  to.m_Skip = m_Skip;
  to.m_Size = m_Size;
}

}  // namespace kvcomml
