#pragma once
// Upper and lower case of UTF-16 text and of ANSI (code page) text, and the
// case-insensitive comparisons and searches built on them.
//
// UTF-16: simple (one unit to one unit) case mapping for Basic Latin,
// Latin-1, Latin Extended-A, Greek and Coptic, Cyrillic with its supplement,
// Armenian, Latin Extended Additional and the full-width Latin letters.
// Units outside those blocks, surrogates included, keep their case. A
// letter whose upper case is more than one character (ß, ŉ, ΐ) stays as it
// is; İ lowers to i and ı uppers to I, as the simple mapping says.
//
// ANSI: a byte changes case when its character's other case is also a
// single byte of the page: on 1252 à↔À, ÿ↔Ÿ (0x9F), š↔Š, ž↔Ž, œ↔Œ; on 1250
// also ą↔Ą, ł↔Ł, ź↔Ź, ť↔Ť. ß and µ have no upper case in either page and
// stay. On multi-byte pages only ASCII letters change, and the bytes of a
// multi-byte character are left alone.
//
// Comparisons fold both sides to lower case and then compare the units (or
// unsigned bytes), so "_" sorts before "a" as in the Windows run-time's
// case-insensitive compare. Folding never changes a length, so the
// position of a match found by a search is a position in the original text.
//
// Failure modes: the ANSI functions throw std::invalid_argument for a code
// page that this system cannot convert (see CodePage::Find).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace plat {

[[nodiscard]] char16_t WideCharUpper(char16_t c) noexcept;
[[nodiscard]] char16_t WideCharLower(char16_t c) noexcept;
[[nodiscard]] std::u16string WideUpper(std::u16string_view text);
[[nodiscard]] std::u16string WideLower(std::u16string_view text);
// <0, 0 or >0, as a before, equal to or after b.
[[nodiscard]] int WideCompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
[[nodiscard]] bool WideEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept;
// Position of the first match at or after `from`, or npos. An empty needle
// matches at `from` when from <= haystack.size().
[[nodiscard]] std::size_t WideFindNoCase(std::u16string_view haystack, std::u16string_view needle,
                                         std::size_t from = 0) noexcept;

[[nodiscard]] char AnsiCharUpper(char c, CodePageId page = kCodePageAnsi);
[[nodiscard]] char AnsiCharLower(char c, CodePageId page = kCodePageAnsi);
[[nodiscard]] std::string AnsiUpper(std::string_view text, CodePageId page = kCodePageAnsi);
[[nodiscard]] std::string AnsiLower(std::string_view text, CodePageId page = kCodePageAnsi);
// In place, for callers that keep text in fixed buffers.
void AnsiUpperInPlace(std::span<char> text, CodePageId page = kCodePageAnsi);
void AnsiLowerInPlace(std::span<char> text, CodePageId page = kCodePageAnsi);
[[nodiscard]] int AnsiCompareNoCase(std::string_view a, std::string_view b, CodePageId page = kCodePageAnsi);
[[nodiscard]] bool AnsiEqualNoCase(std::string_view a, std::string_view b, CodePageId page = kCodePageAnsi);
// As WideFindNoCase; on multi-byte pages a match starts only where a character does.
[[nodiscard]] std::size_t AnsiFindNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0,
                                         CodePageId page = kCodePageAnsi);

}  // namespace plat
