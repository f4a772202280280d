#pragma once
// The sound of a program event as the user's sound scheme names it: the
// default value of HKCU "AppEvents\Schemes\Apps\<application>\<event>\.Current"
// (an empty name is ".Default"), a WAVE file path in which %VARIABLES% are
// replaced from the environment, played through the platform's sound
// (plat::PlayWaveFile: ALSA, or the null device that records what it was
// given).
//
//   ProvideAppEventSound("MailBeep", ".Default", install / "newmail.wav");
//   PlayAppEventSound("MailBeep", ".Default", plat::kSoundAsync);
//
// Failure modes: false, and nothing plays, when the key or its value is
// missing, the value or its expansion is longer than 260 bytes, or the
// file does not play (missing, not a PCM WAVE file; the thread's last error
// says which). No default sound stands in for a missing one.
#include <filesystem>
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr std::size_t kEventSoundPathMax = 260;

// The scheme key of the event ("AppEvents\Schemes\Apps\.Default\MailBeep\.Current").
[[nodiscard]] std::string AppEventSoundKey(std::string_view event, std::string_view application);

// flags: plat::kSoundSync or plat::kSoundAsync.
bool PlayAppEventSound(std::string_view event, std::string_view application, unsigned flags);

// A desktop that is not the one the scheme comes from has no entry for the
// event: the suite's own sound (`file`, installed beside the program)
// becomes the entry, so that the event is heard and the user can name
// another file there. An entry that exists, even empty (the user chose
// silence), is kept; nothing is written when the file is missing. True
// when the event has an entry afterwards.
bool ProvideAppEventSound(std::string_view event, std::string_view application, const std::filesystem::path& file);

}  // namespace dravinsel
