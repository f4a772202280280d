#pragma once
// CBinValueField: one value of a binary data block: `skip` bytes passed
// over, then `size` bytes taken. A block with fewer bytes left than skip
// plus size is refused (and nothing is taken), so a value never reaches
// past its block. A length field (low bit 0x10, high bits 0x7) reads its
// value as a little-endian integer and gives it as the size of the field
// its link name names, found from its owner.
#include <cstdint>
#include <string>
#include <vector>

#include "kvcomml/at/CmdField.h"

namespace kvcomml {

class CBinValueField : public CBinField {
 public:
  CBinValueField(std::uint32_t typeLow, std::uint32_t typeHigh, CBinField* owner = nullptr)
      : CBinField(typeLow, typeHigh, owner) {}

  [[nodiscard]] bool IsCollection() const override { return false; }
  // Itself when its key equals `key`.
  void FindAll(const std::string& key, std::vector<CCmdField*>& found) override;
  void Clear() override;
  // A value of 1, 2, 4 or 8 bytes, little-endian; else 0 and false.
  bool GetInteger(std::uint64_t& value) const override;
  bool GetValueData(const unsigned char*& data, std::uint64_t& count) const override;
  bool ParseBlock(const Block& block, std::uint64_t& offset, std::uint64_t& remaining, unsigned depth) override;
  [[nodiscard]] CBinField* Clone(CBinField* owner) const override;

 private:
  std::uint64_t m_ValueOffset = 0;
  std::uint64_t m_ValueCount = 0;
};

}  // namespace kvcomml
