/*
 * Splits one line of text and hands the pieces down a tree of owned sub-fields. ParseNested clears
 * the last result, picks ParseEnclosed or ParseSplit from the type bits, and those call
 * ParseNested on the sub-fields one level deeper. Lookup by position relies on m_Children staying
 * sorted with one entry per position, which AddChild keeps up.
 */
#include "kvcomml/at/ATFieldSet.h"

#include <algorithm>

namespace kvcomml {

namespace {

// More values than any answer of a phone holds: a line of nothing but
// commas is refused instead of becoming millions of empty strings.
constexpr std::size_t kMaxFieldSetValues = 65536;

}  // namespace

void CATFieldSet::FindAll(const std::string& key, std::vector<CCmdField*>& found) {
  // A set without sub-fields adds nothing, not even itself when its key matches.
  if (key.empty() || m_Children.empty()) return;
  if (key == m_Key) found.push_back(this);
  for (auto& [position, child] : m_Children) child->FindAll(key, found);
}

bool CATFieldSet::AddNamedChild(CATField* field, const std::string& key, std::uint32_t position) {
  if (field == nullptr || field == this) return false;
  field->SetKey(key);
  return AddChild(field, position);
}

// On true the set owns the field and deletes it when it is replaced, cleared or the set is
// destroyed; on false ownership stays with the caller.
bool CATFieldSet::AddChild(CATField* field, std::uint32_t position) {
  if (field == nullptr || field == this) return false;
  field->SetPosition(position);
  auto at = std::lower_bound(m_Children.begin(), m_Children.end(), position,
                             [](const auto& entry, std::uint32_t p) { return entry.first < p; });
  if (at != m_Children.end() && at->first == position) {
    at->second.reset(field);
  } else {
    m_Children.emplace(at, position, std::unique_ptr<CATField>(field));
  }
  return true;
}

bool CATFieldSet::ClearChildren() {
  m_Children.clear();
  return true;
}

bool CATFieldSet::Find(const std::string& key, CATField** out) {
  if (CATField::Find(key, out)) return true;
  if (key.empty()) return false;
  for (auto& [position, child] : m_Children) {
    if (child->Find(key, out)) return true;
  }
  return false;
}

// The iterator is an index into the vector, not a position: sub-fields at positions 0 and 5 are
// reached with 0 and 1.
CATField* CATFieldSet::Next(Iterator& it) const {
  if (it >= m_Children.size()) return nullptr;
  return m_Children[it++].second.get();
}

CATField* CATFieldSet::ChildAt(std::uint32_t position) const {
  auto at = std::lower_bound(m_Children.begin(), m_Children.end(), position,
                             [](const auto& entry, std::uint32_t p) { return entry.first < p; });
  return at != m_Children.end() && at->first == position ? at->second.get() : nullptr;
}

void CATFieldSet::ResetParse() {
  CATField::ResetParse();
  m_Values.clear();
  for (auto& [position, child] : m_Children) child->ResetParse();
}

bool CATFieldSet::ParseNested(const std::string& line, unsigned depth) {
  ResetParse();
  m_Raw = line;
  // The depth test comes after the reset, so a refused line still wipes the previous values.
  if (depth >= kMaxFieldNesting || line.empty()) return false;
  bool result = false;
  if (TypeIs(FieldType_Quoted, FieldType_Set)) {
    result = ParseEnclosed('"', '"', depth);
  } else if (TypeIs(FieldType_Parenthesised, FieldType_Set)) {
    result = ParseEnclosed('(', ')', depth);
  } else if (TypeIs(FieldType_CommaList, FieldType_Set)) {
    result = ParseSplit(false, TypeIs(FieldType_ByPosition, 0), depth);
  } else if (TypeIs(FieldType_Lines, FieldType_Set)) {
    result = ParseSplit(true, true, depth);
  }
  m_bMatched = result;
  if (!result) m_Value.clear();
  return result;
}

bool CATFieldSet::ParseEnclosed(char open, char close, unsigned depth) {
  if (m_Raw.size() < 2 || m_Raw.front() != open || m_Raw.back() != close) return false;
  m_Value = m_Raw.substr(1, m_Raw.size() - 2);
  if (m_Children.empty()) return true;
  // Only the sub-field with the lowest position gets the inner text, and its refusal fails this
  // set too.
  return m_Children.front().second->ParseNested(m_Value, depth + 1);
}

// Traced on 1,"a,b", as a list: the comma inside quotes is kept, so the values are 1 and "a,b";
// the last comma leaves current empty with separated set, so nothing more is added. In line mode a
// CR without LF stays in the value.
bool CATFieldSet::ParseSplit(bool lines, bool byPosition, unsigned depth) {
  std::string current;
  bool inQuotes = false;
  bool separated = false;
  for (std::size_t i = 0; i < m_Raw.size(); ++i) {
    const char ch = m_Raw[i];
    bool ends = false;
    if (lines) {
      if (ch == '\r' && i + 1 < m_Raw.size() && m_Raw[i + 1] == '\n') {
        ends = true;
        ++i;
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else if (ch == ',' && !inQuotes) {
      ends = true;
    }
    if (!ends) {
      current.push_back(ch);
      continue;
    }
    if (m_Values.size() >= kMaxFieldSetValues) return false;
    m_Values.push_back(std::move(current));
    current.clear();
    separated = true;
  }
  // Text without any separator becomes the single value.
  if (!separated || !current.empty()) {
    if (m_Values.size() >= kMaxFieldSetValues) return false;
    m_Values.push_back(std::move(current));
  }
  if (m_Values.empty()) return false;
  m_Value = m_Raw;
  if (!byPosition || m_Children.empty()) return true;
  bool result = true;
  for (std::size_t i = 0; i < m_Values.size(); ++i) {
    CATField* child = ChildAt(static_cast<std::uint32_t>(i));
    // A refusal does not stop the loop, so later sub-fields still get their values.
    if (child != nullptr && !child->ParseNested(m_Values[i], depth + 1)) result = false;
  }
  return result;
}

}  // namespace kvcomml
