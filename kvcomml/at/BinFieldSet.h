#pragma once
// CBinFieldSet: the fields of a binary data block in order. Each field
// takes its bytes where the one before stopped; a field that refuses the
// bytes takes none, and the next starts at the same byte. A set that
// repeats (high bits 0x11000) parses the data again into clones of itself
// until the block is used up; the clones are appended to the set that
// holds it (so FindAll meets the template and every clone, one record
// each). A set given no bytes at all answers false, as a value field does.
//
// Bounds: a parse first drops the clones an earlier parse appended; a
// record that takes no byte ends the repetition (it could never use the
// block up), and at most kMaxRepeatRecords records are made of one block.
// Sets nest at most kMaxFieldNesting deep.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/at/CmdField.h"

namespace kvcomml {

class CBinFieldSet : public CBinField {
 public:
  CBinFieldSet(std::uint32_t typeLow, std::uint32_t typeHigh, CBinField* owner = nullptr);

  [[nodiscard]] bool IsCollection() const override { return true; }
  void FindAll(const std::string& key, std::vector<CCmdField*>& found) override;
  // Appended unchanged when `direct`, else with skip and size 0. A field
  // without owner gets this set as its owner.
  bool AddChild(CBinField* field, bool direct) override;
  bool AddNamedField(CBinField* field, const std::string& key, std::uint64_t skip, std::uint64_t size) override;
  bool AddField(CBinField* field, std::uint64_t skip, std::uint64_t size) override;
  void Clear() override;
  bool Find(const std::string& key, CBinField** out) override;
  bool ParseBlock(const Block& block, std::uint64_t& offset, std::uint64_t& remaining, unsigned depth) override;
  [[nodiscard]] CBinField* Clone(CBinField* owner) const override;

  [[nodiscard]] bool Repeats() const { return TypeIs(FieldType_Set, FieldTypeHigh_Repeat); }
  [[nodiscard]] std::size_t Count() const { return m_Fields.size(); }
  [[nodiscard]] CBinField* FieldAt(std::size_t index) const {
    return index < m_Fields.size() ? m_Fields[index].field.get() : nullptr;
  }

 private:
  struct Entry {
    std::unique_ptr<CBinField> field;
    bool clone = false;  // appended by a repeating set's parse
  };
  void Append(CBinField* field, bool clone);
  void DropClones();
  bool ParseRepeating(CBinFieldSet& repeating, const Block& block, std::uint64_t& offset, std::uint64_t& remaining,
                      unsigned depth);

  std::vector<Entry> m_Fields;
};

}  // namespace kvcomml
