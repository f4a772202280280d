#pragma once
// Composition of a Latin letter and a combining accent into one character.
//
// Text that arrives decomposed (an "e" followed by U+0301 COMBINING ACUTE
// ACCENT, as macOS file names and some phones write it) must still become
// the page's "é" when written into a code page. The table covers the ASCII
// letters with the marks most European languages use: grave, acute,
// circumflex, tilde, macron, breve, dot above, diaeresis, ring above,
// double acute, caron (U+0300..U+030C), cedilla (U+0327) and ogonek
// (U+0328), giving the precomposed letters of U+00C0..U+024F. Other scripts
// and stacked accents are not composed.
namespace plat {

// True for the combining diacritical marks (U+0300..U+036F).
[[nodiscard]] bool IsCombiningMark(char32_t c) noexcept;

// The precomposed letter for base + mark, or 0 when the table has none.
[[nodiscard]] char16_t ComposeLatin(char32_t base, char32_t mark) noexcept;

}  // namespace plat
