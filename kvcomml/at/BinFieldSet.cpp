/*
 * Walks an ordered list of owned fields over one shared block, passing offset and remaining count
 * by reference so that what one field takes decides where the next begins. A repeating set reads
 * the first record itself, and a clone of it reads each further one. The clones join this set's
 * list under a flag, which lets the next parse drop them and keeps them out of copies made by
 * Clone.
 */
#include "kvcomml/at/BinFieldSet.h"

#include <algorithm>

namespace kvcomml {

CBinFieldSet::CBinFieldSet(std::uint32_t typeLow, std::uint32_t typeHigh, CBinField* owner)
    : CBinField(typeLow, typeHigh, owner) {
  m_Fields.reserve(100);
}

void CBinFieldSet::FindAll(const std::string& key, std::vector<CCmdField*>& found) {
  // A set without fields adds nothing, not even itself when its own key matches.
  if (key.empty() || m_Fields.empty()) return;
  if (key == m_Key) found.push_back(this);
  for (Entry& entry : m_Fields) entry.field->FindAll(key, found);
}

void CBinFieldSet::Append(CBinField* field, bool clone) {
  // A field that already has an owner keeps it, and a length field starts its lookup at that
  // owner. The list takes over the memory either way.
  if (field->Owner() == nullptr) field->SetOwner(this);
  m_Fields.push_back(Entry{std::unique_ptr<CBinField>(field), clone});
}

bool CBinFieldSet::AddChild(CBinField* field, bool direct) {
  if (field == nullptr || field == this) return false;
  if (!direct) {
    field->SetSkip(0);
    field->SetSize(0);
  }
  Append(field, false);
  return true;
}

bool CBinFieldSet::AddNamedField(CBinField* field, const std::string& key, std::uint64_t skip, std::uint64_t size) {
  if (field == nullptr || field == this) return false;
  field->SetKey(key);
  return AddField(field, skip, size);
}

bool CBinFieldSet::AddField(CBinField* field, std::uint64_t skip, std::uint64_t size) {
  if (field == nullptr || field == this) return false;
  field->SetSkip(skip);
  field->SetSize(size);
  Append(field, false);
  return true;
}

void CBinFieldSet::Clear() { m_Fields.clear(); }

bool CBinFieldSet::Find(const std::string& key, CBinField** out) {
  if (key.empty()) return false;
  if (CBinField::Find(key, out)) return true;
  for (Entry& entry : m_Fields) {
    if (entry.field->Find(key, out)) return true;
  }
  return false;
}

void CBinFieldSet::DropClones() {
  // This destroys the clones, so pointers to them handed out by Find or FindAll end with the next
  // parse.
  m_Fields.erase(std::remove_if(m_Fields.begin(), m_Fields.end(), [](const Entry& entry) { return entry.clone; }),
                 m_Fields.end());
}

bool CBinFieldSet::ParseBlock(const Block& block, std::uint64_t& offset, std::uint64_t& remaining, unsigned depth) {
  m_bHasData = false;
  KeepRaw(block, offset, remaining);
  DropClones();
  // Like a value field, a set given no bytes takes nothing and answers false.
  if (block == nullptr || depth >= kMaxFieldNesting || remaining == 0) return false;
  bool result = true;
  // Clones appended below are records of this parse, not fields to parse.
  const std::size_t count = m_Fields.size();
  for (std::size_t i = 0; i < count && remaining > 0; ++i) {
    // The pointer stays good while ParseRepeating appends to m_Fields: growing the vector moves
    // the entries, not the field objects they own.
    CBinField* field = m_Fields[i].field.get();
    auto* repeating = field->IsCollection() ? dynamic_cast<CBinFieldSet*>(field) : nullptr;
    if (repeating != nullptr && repeating->Repeats()) {
      if (!result) continue;
      result = ParseRepeating(*repeating, block, offset, remaining, depth);
      continue;
    }
    const std::uint64_t startOffset = offset;
    const std::uint64_t startRemaining = remaining;
    // The set answers with the result of the last field tried, so a fitting field after a refused
    // one gives true. Fields not reached because the bytes ran out do not change the answer.
    result = field->ParseBlock(block, offset, remaining, depth + 1);
    if (!result) {
      // A refused field takes nothing: the next one starts at the same byte.
      offset = startOffset;
      remaining = startRemaining;
    }
  }
  m_bHasData = result;
  return result;
}

bool CBinFieldSet::ParseRepeating(CBinFieldSet& repeating, const Block& block, std::uint64_t& offset,
                                  std::uint64_t& remaining, unsigned depth) {
  // The template takes the first record. With 4-byte records, 12 bytes fill the template and two
  // clones and give true. With 14 bytes the next clone is refused, offset goes back to 12 and the
  // answer is false, but the two clones stay.
  bool result = repeating.ParseBlock(block, offset, remaining, depth + 1);
  std::size_t records = 1;
  while (result && remaining > 0) {
    // The template counts as a record, so at most kMaxRepeatRecords - 1 clones are appended.
    if (records >= kMaxRepeatRecords) return false;
    const std::uint64_t startOffset = offset;
    const std::uint64_t startRemaining = remaining;
    std::unique_ptr<CBinField> clone(repeating.Clone(this));
    result = clone->ParseBlock(block, offset, remaining, depth + 1);
    if (result && remaining == startRemaining) result = false;  // a record of no bytes never ends
    if (!result) {
      offset = startOffset;
      remaining = startRemaining;
      return false;
    }
    clone->SetSkip(0);
    clone->SetSize(0);
    Append(clone.release(), true);
    ++records;
  }
  return result;
}

CBinField* CBinFieldSet::Clone(CBinField* owner) const {
  auto* copy = new CBinFieldSet(m_TypeLow, m_TypeHigh, owner != nullptr ? owner : m_Owner);
  CopyBaseShape(*copy);
  for (const Entry& entry : m_Fields) {
    // Each copied field gets the copy as its owner, so a length field sizes its sibling in the
    // same record and not the template's.
    if (!entry.clone) copy->Append(entry.field->Clone(copy), false);
  }
  return copy;
}

}  // namespace kvcomml
