/*
 * Keeps a line as raw text and derives the value from it, either whole or with the expected text
 * cut off its front. Parsing sets the match flag that GetValue and GetRaw test in the base class;
 * a raw text marked preset is readable without any parse.
 */
#include "kvcomml/at/ATPrefixField.h"

namespace kvcomml {

CATPrefixField::CATPrefixField(std::uint32_t typeLow, std::uint32_t typeHigh, const std::string& key,
                               const std::string& raw)
    : CATField(typeLow, typeHigh) {
  m_Key = key;
  m_Raw = raw;
  m_bRawPreset = true;
}

CATPrefixField::CATPrefixField(std::uint32_t typeLow, std::uint32_t typeHigh, const std::string& key, bool preset)
    : CATField(typeLow, typeHigh) {
  m_Key = key;
  m_bRawPreset = preset;
}

void CATPrefixField::FindAll(const std::string& key, std::vector<CCmdField*>& found) {
  if (key == m_Key) found.push_back(this);
}

bool CATPrefixField::SetRaw(const std::string& text) {
  m_Raw = text;
  m_bRawPreset = true;
  return true;
}

bool CATPrefixField::ParseNested(const std::string& line, unsigned /*depth*/) {
  m_Raw = line;
  m_bMatched = false;
  m_Value.clear();
  if (!TypeIs(FieldType_CutPrefix, 0)) {
    m_Value = line;
  } else if (line == m_Expected) {
    // the expected text alone: an empty value
  } else if (m_Expected.empty()) {
    m_Value = line;
  } else if (m_Expected.size() < line.size() && line.compare(0, m_Expected.size(), m_Expected) == 0) {
    // The line must be strictly longer, as an equal one was taken above: with "AB" expected, "ABC"
    // gives "C".
    m_Value = line.substr(m_Expected.size());
  } else {
    return false;
  }
  m_bMatched = true;
  return true;
}

}  // namespace kvcomml
