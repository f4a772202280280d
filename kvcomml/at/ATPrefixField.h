#pragma once
// CATPrefixField: one text value of a line, or one piece of a command.
//
// As a response value it takes the text it is given; with type bit
// 0x10000000 it first cuts its expected text off the front of the line
// (case-sensitive: "+CGMR: 1.0" gives "1.0", "+cgmr: 1.0" gives nothing).
// As a command piece it is built with a preset raw text (the command text
// under "IN RAW VALUE", or a builder's argument), which Visit writes.
#include <cstdint>
#include <string>

#include "kvcomml/at/CmdField.h"

namespace kvcomml {

class CATPrefixField : public CATField {
 public:
  CATPrefixField(std::uint32_t typeLow, std::uint32_t typeHigh) : CATField(typeLow, typeHigh) {}
  // A preset piece: key and raw text, the raw text marked preset.
  CATPrefixField(std::uint32_t typeLow, std::uint32_t typeHigh, const std::string& key, const std::string& raw);
  CATPrefixField(std::uint32_t typeLow, std::uint32_t typeHigh, const std::string& key, bool preset);

  [[nodiscard]] bool IsCollection() const override { return false; }
  // Itself when its key equals `key`.
  void FindAll(const std::string& key, std::vector<CCmdField*>& found) override;
  // Stores the raw text and marks it preset.
  bool SetRaw(const std::string& text) override;
  [[nodiscard]] std::string GetExpected() const override { return m_Expected; }
  void SetExpected(const std::string& text) override { m_Expected = text; }
  bool ParseNested(const std::string& line, unsigned depth) override;

 private:
  std::string m_Expected;
};

}  // namespace kvcomml
