#pragma once
// The interface language: the user's, as the system reports it, when the
// settings name none. The bundles themselves are CResourceModule's.
#include <cstdint>

namespace kvshx {

// The language of the user's locale (the NT 5 way: the user's default
// language); on the Windows 9x platform the registry's ResourceLocale first.
[[nodiscard]] std::uint16_t GetUserUILanguage();

// Whether the interface shows French texts now (the resource module in use
// is in French): what the list's sizes and types are written in, so that
// they read in the language of the column titles above them.
[[nodiscard]] bool InterfaceSpeaksFrench();
// The locale name ("fr", "en") of the interface's language, for the
// desktop's data that is translated (the types' names).
[[nodiscard]] const char* InterfaceLocaleName();

}  // namespace kvshx
