#pragma once
// Cutting and counting ANSI text when the ANSI page may be multi-byte.
//
// On Windows-1252 a byte is a character; on UTF-8 (the page of a UTF-8
// locale, see CodePage.h) a character takes one to four bytes, and on the
// East Asian pages one or two. Every limit of a file or wire format given in
// bytes stays a byte limit, but a text is cut at the last whole character
// that fits, never inside one; a limit given in characters counts
// characters (code points, so an emoji is one).
//
// Ill-formed input (a stray UTF-8 byte, a lone lead byte) counts as one
// character per byte, so every byte is accounted for and nothing loops.
// Failure modes: none; an unknown page is treated as single-byte.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace plat {

// The byte length of the character that starts at text[pos] (pos < size).
[[nodiscard]] std::size_t AnsiCharLength(std::string_view text, std::size_t pos,
                                         CodePageId page = kCodePageAnsi) noexcept;

// The longest prefix of at most maxBytes bytes that ends at a character
// boundary, and that prefix as a string.
[[nodiscard]] std::size_t WholeCharsPrefix(std::string_view text, std::size_t maxBytes,
                                           CodePageId page = kCodePageAnsi) noexcept;
[[nodiscard]] std::string CutAnsiBytes(std::string_view text, std::size_t maxBytes,
                                       CodePageId page = kCodePageAnsi);

// The number of characters of the text, and the text cut to maxChars
// characters.
[[nodiscard]] std::size_t AnsiCharCount(std::string_view text, CodePageId page = kCodePageAnsi) noexcept;
[[nodiscard]] std::string CutAnsiChars(std::string_view text, std::size_t maxChars,
                                       CodePageId page = kCodePageAnsi);

// Whether every character of the UTF-16 text has a form in the page (no
// default character would be written).
[[nodiscard]] bool FitsCodePage(std::u16string_view wide, CodePageId page = kCodePageAnsi);

}  // namespace plat
