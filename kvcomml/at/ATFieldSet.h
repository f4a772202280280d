#pragma once
// CATFieldSet: a text that holds several values, taken apart level by
// level by sub-fields kept in position order.
//
// Shapes (low word, with high bit 0x1000):
// - 0x3000 one value in double quotes, handed to the first sub-field
//   (two quote characters alone give an empty value; one gives nothing);
// - 0x9000 the same in parentheses;
// - 0x5000 a comma-separated list: commas inside double quotes do not
//   split, quotes stay in the values, a trailing comma adds no empty
//   value; with bit 0x400000 value i goes to the sub-field at position i
//   (values without a sub-field are dropped, a sub-field that refuses its
//   value fails the set);
// - 0x11000 several lines split at CR LF, each handed by position.
// Values keep their quotes, so a quoted set inside a list removes them.
//
// Before each parse the sub-fields forget what the last line left, so a
// sub-field the new line does not reach has no value (never the last
// line's). Sets nest at most kMaxFieldNesting deep; a set never holds
// itself.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvcomml/at/CmdField.h"

namespace kvcomml {

class CATFieldSet : public CATField {
 public:
  CATFieldSet(std::uint32_t typeLow, std::uint32_t typeHigh) : CATField(typeLow, typeHigh) {}

  [[nodiscard]] bool IsCollection() const override { return true; }
  // With a non-empty key and sub-fields: itself when its key equals, then
  // every sub-field's in position order.
  void FindAll(const std::string& key, std::vector<CCmdField*>& found) override;
  // Stores the field at `position` (replacing one stored there).
  bool AddNamedChild(CATField* field, const std::string& key, std::uint32_t position) override;
  bool AddChild(CATField* field, std::uint32_t position) override;
  bool ClearChildren() override;
  bool Find(const std::string& key, CATField** out) override;
  void Begin(Iterator& it) const override { it = 0; }
  void End(Iterator& it) const override { it = m_Children.size(); }
  CATField* Next(Iterator& it) const override;
  void ResetParse() override;
  bool ParseNested(const std::string& line, unsigned depth) override;

  // The sub-field at `position`, or null.
  [[nodiscard]] CATField* ChildAt(std::uint32_t position) const;
  // The values the last parse split the text into.
  [[nodiscard]] const std::vector<std::string>& SplitValues() const { return m_Values; }

 private:
  bool ParseEnclosed(char open, char close, unsigned depth);
  bool ParseSplit(bool lines, bool byPosition, unsigned depth);

  std::vector<std::pair<std::uint32_t, std::unique_ptr<CATField>>> m_Children;  // sorted by position
  std::vector<std::string> m_Values;
};

}  // namespace kvcomml
