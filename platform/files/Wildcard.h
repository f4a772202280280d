#pragma once
// Name matching the way Windows callers expect it (pure functions).
//
// Patterns use '*' (any run of characters, also none) and '?' (exactly one
// character; a UTF-8 sequence counts as one). "*.*" matches every name, with
// or without a dot, as it does on Windows. Letters compare without regard to
// case for ASCII; other characters compare exactly.
#include <string_view>

namespace plat {

[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view name);

// Equal names, ASCII letters compared without regard to case.
[[nodiscard]] bool NamesEqualNoCase(std::string_view a, std::string_view b);

}  // namespace plat
