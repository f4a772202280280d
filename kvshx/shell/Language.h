#pragma once
// The interface language: the user's, as the system reports it, when the
// settings name none. The bundles themselves are CResourceModule's.
#include <cstdint>

namespace kvshx {

// The language of the user's locale (the NT 5 way: the user's default
// language); on the Windows 9x platform the registry's ResourceLocale first.
[[nodiscard]] std::uint16_t GetUserUILanguage();

}  // namespace kvshx
