#pragma once
// The icon of a media file by its extension (with its dot, upper-cased by
// the caller; compared exactly): an index into the context's icon lists.
#include <string_view>

namespace kvshx {

[[nodiscard]] int GetIconIndexForExtension(std::u16string_view extension);

}  // namespace kvshx
