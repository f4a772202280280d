#pragma once
// Quoting text for an XPath 1.0 expression: outside values (a phone's
// identifier, a name from a file) become one string literal, whatever
// quotes and brackets they hold, so they can never change what the
// expression selects.
#include <string>
#include <string_view>

namespace plat {

// "text" when it has no double quote, 'text' when it has no apostrophe,
// otherwise concat("...", '"', "...") joining pieces of both kinds.
[[nodiscard]] std::string XPathLiteral(std::string_view text);
[[nodiscard]] std::u16string XPathLiteral(std::u16string_view text);

}  // namespace plat
