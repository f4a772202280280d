/*
 * Records its value as an offset and count into the shared block instead of copying bytes, and the
 * getters read straight from there. A length field also passes its number on through its owner,
 * which takes effect for a field parsed after it.
 */
#include "kvcomml/at/BinValueField.h"

namespace kvcomml {

void CBinValueField::FindAll(const std::string& key, std::vector<CCmdField*>& found) {
  if (key == m_Key) found.push_back(this);
}

void CBinValueField::Clear() {
  m_bHasData = false;
  m_ValueOffset = 0;
  m_ValueCount = 0;
}

bool CBinValueField::GetInteger(std::uint64_t& value) const {
  value = 0;
  if (!m_bHasData || m_RawBlock == nullptr) return false;
  const std::uint64_t count = m_ValueCount;
  if (count != 1 && count != 2 && count != 4 && count != 8) return false;
  const unsigned char* bytes = m_RawBlock->data() + m_ValueOffset;
  // Going from the last byte down leaves the first one lowest: bytes 0x34 0x12 give 0x12, then
  // 0x1234.
  for (std::uint64_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return true;
}

bool CBinValueField::GetValueData(const unsigned char*& data, std::uint64_t& count) const {
  data = nullptr;
  count = 0;
  if (!m_bHasData || m_ValueCount == 0 || m_RawBlock == nullptr) return false;
  data = m_RawBlock->data() + m_ValueOffset;
  count = m_ValueCount;
  return true;
}

bool CBinValueField::ParseBlock(const Block& block, std::uint64_t& offset, std::uint64_t& remaining,
                                unsigned /*depth*/) {
  Clear();
  KeepRaw(block, offset, remaining);
  if (block == nullptr || remaining == 0) return false;
  // Written so that no sum can wrap: a size announced by a length field
  // may be anything up to 2^64 - 1.
  if (m_Skip > remaining || m_Size > remaining - m_Skip) return false;
  offset += m_Skip;
  // A size of 0 also counts as data here, though GetInteger and GetValueData answer false for it.
  m_bHasData = true;
  m_ValueOffset = offset;
  m_ValueCount = m_Size;
  offset += m_Size;
  remaining -= m_Skip + m_Size;
  std::uint64_t length = 0;
  // If the length is not 1, 2, 4 or 8 bytes wide, GetInteger fails and the named field keeps the
  // size it had.
  if (TypeIs(FieldType_Single, FieldTypeHigh_Length) && m_Owner != nullptr && !m_LinkName.empty() &&
      GetInteger(length)) {
    m_Owner->SetSizeOf(m_LinkName, length);
  }
  return true;
}

CBinField* CBinValueField::Clone(CBinField* owner) const {
  auto* copy = new CBinValueField(m_TypeLow, m_TypeHigh, owner != nullptr ? owner : m_Owner);
  CopyBaseShape(*copy);
  return copy;
}

}  // namespace kvcomml
