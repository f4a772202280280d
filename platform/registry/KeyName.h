#pragma once
// Names of registry keys and values: how they are compared and how a key
// path is cut into levels. Pure functions, no I/O.
//
// Names are UTF-8 text (the callers' ANSI text converted on the way in).
// They compare without regard to case, as the registry of the platform the
// callers were written for does: FoldName() maps a name to the form used for
// comparison (upper case for ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters; every other character, and any byte that is not valid
// UTF-8, stands for itself). The name as written is what is stored and shown.
//
// A key path separates levels with a backslash, so a key name never holds
// one; a value name may hold any character. SplitKeyPath() fails with
// err::BadPathname for a path that starts with a backslash or has an empty
// level inside ("a\\b"), and with err::InvalidParameter for a level longer
// than kMaxKeyNameLength characters. One trailing backslash is allowed.
// An empty path names the key itself.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"

namespace plat::keyname {

inline constexpr std::size_t kMaxKeyNameLength = 255;      // characters of one level
inline constexpr std::size_t kMaxValueNameLength = 16383;  // characters of a value name

[[nodiscard]] std::string FoldName(std::string_view name);

// Number of characters (code points; a stray byte counts as one).
[[nodiscard]] std::size_t CharacterCount(std::string_view text);

// Cuts `path` into its levels; the views point into `path`.
[[nodiscard]] ErrorCode SplitKeyPath(std::string_view path, std::vector<std::string_view>& levels);

// err::InvalidParameter for a value name longer than kMaxValueNameLength.
[[nodiscard]] ErrorCode CheckValueName(std::string_view name);

}  // namespace plat::keyname
