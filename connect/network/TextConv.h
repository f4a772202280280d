#pragma once
// CTextConv: a text held as 8-bit ANSI text, UTF-16 text or both, each made
// from the other (through the ANSI code page) the first time it is asked
// for. A missing text gives an empty one.
#include <optional>
#include <string>
#include <string_view>

namespace nuvgprs {

class CTextConv {
 public:
  explicit CTextConv(const char* text);
  explicit CTextConv(std::u16string_view wide);

  [[nodiscard]] const std::string& GetAnsi();
  [[nodiscard]] const std::u16string& GetWide();

 private:
  std::optional<std::string> ansi_;
  std::optional<std::u16string> wide_;
};

}  // namespace nuvgprs
