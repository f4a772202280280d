#pragma once
// The media side of the application context: the factory through which
// CAppDatas::InitDirectX makes the filter enumerator, the media probe and
// the media converter (the host hands it to ModuleAttach), and the typed
// views of the three engines it then holds (null before InitDirectX).
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kvshx/shell/AppDatas.h"

namespace kvshx {

class CDSSysDevEnum;
class CMediaProbe;
class CMediaConverter;

[[nodiscard]] MediaEngineFactory MakeMediaEngineFactory();

// Valid only when the context's engines came from MakeMediaEngineFactory.
[[nodiscard]] CDSSysDevEnum* AppFilterEnumerator();
[[nodiscard]] CMediaProbe* AppMediaProbe();
[[nodiscard]] CMediaConverter* AppMediaConverter();

// A phone's own ADPCM sound written as PCM (rate, bits, channels, the
// phone's best PCM format) on its way out of the explorer, through the
// context's converter with its wait dialog on `owner`. False when the
// context has no engines, the phone offers no such PCM setting or the
// conversion failed (nothing usable is left at `target` then).
[[nodiscard]] bool ConvertSoundForExport(plat::WindowHandle owner, std::u16string_view phone,
                                         const std::filesystem::path& source, const std::filesystem::path& target,
                                         std::uint32_t rate, std::uint32_t bits, std::uint32_t channels);

}  // namespace kvshx
