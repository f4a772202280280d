#pragma once
// Comparison and search of text after folding each unit, shared by the
// case-insensitive functions of this area. `fold` maps one unit to its
// folded form and never changes a length, so positions found in the folded
// text are positions in the original.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat::text_detail {

// A copy of the text with `map` applied to every unit.
template <typename Char, typename Map>
std::basic_string<Char> MapEach(std::basic_string_view<Char> text, Map map) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = map(c);
  return out;
}

// <0, 0 or >0; units compare as unsigned values.
template <typename Char, typename Fold>
int CompareFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b, Fold fold) {
  using Unsigned = std::make_unsigned_t<Char>;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<Unsigned>(fold(a[i]));
    const auto y = static_cast<Unsigned>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Position of the first match at or after `from`, or npos.
template <typename Char, typename Fold>
std::size_t FindFolded(std::basic_string_view<Char> haystack, std::basic_string_view<Char> needle, std::size_t from,
                       Fold fold) {
  if (from > haystack.size() || needle.size() > haystack.size() - from) return std::basic_string_view<Char>::npos;
  for (std::size_t pos = from; pos + needle.size() <= haystack.size(); ++pos) {
    if (CompareFolded(haystack.substr(pos, needle.size()), needle, fold) == 0) return pos;
  }
  return std::basic_string_view<Char>::npos;
}

}  // namespace plat::text_detail
