#pragma once
// The program-wide parameters of number conversion: the user's country
// calling code and how numbers are shown. The settings fill them at start-up
// and whenever the user changes either value; the contact records read them.
//
// Thread-safe: readers get a copy.
#include <string>
#include <string_view>

namespace dravinsel {

enum class NumberDisplay : int { AsStored = 0, International = 1, National = 2 };

struct NumberConversionParams {
  static constexpr std::size_t kMaxCodeLength = 6;
  std::string internationalCode;  // at most 6 characters
  NumberDisplay display = NumberDisplay::AsStored;
};

[[nodiscard]] NumberConversionParams GetNumberConversionParams();
// Keeps at most the first 6 characters of the code.
void SetNumberConversionCode(std::string_view code);
void SetNumberDisplay(NumberDisplay display);

}  // namespace dravinsel
