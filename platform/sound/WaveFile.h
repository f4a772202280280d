#pragma once
// Sound files played the way programs play a notification: one sound at a
// time for the whole process, from a WAVE file, either to its end before
// the call returns or in the background while the caller goes on.
//
//   plat::PlayWaveFile(ringFile, plat::kSoundAsync);  // rings, returns at once
//   ...
//   plat::StopWaveSound();                            // silence, player gone
//
// A new sound stops the one playing. Nothing plays in place of a file that
// is missing or unreadable: no default sound, the call fails with the
// reason as the thread's last error (err::FileNotFound, err::InvalidData
// for a file that is not a RIFF WAVE with a "fmt " and a "data" chunk,
// err::NotSupported for samples that are not PCM). Playback goes to the
// process's wave output (WaveOut.h), so the null device keeps a record of
// what was played in tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/sound/WaveFormat.h"

namespace plat {

// The format and samples of a WAVE file. A data chunk that claims more than
// the file holds gives what is there (a cut file still plays); chunks
// before, between and after "fmt " and "data" are skipped, odd ones with
// their pad byte.
struct WaveFileData {
  WaveFormatEx format;
  std::vector<std::uint8_t> samples;
};
[[nodiscard]] std::optional<WaveFileData> ReadWaveFile(const std::filesystem::path& file);

inline constexpr unsigned kSoundSync = 0;
inline constexpr unsigned kSoundAsync = 1;

// Plays the file (stopping the sound before it). Synchronous: returns when
// it was heard; asynchronous: returns once the player runs.
bool PlayWaveFile(const std::filesystem::path& file, unsigned flags);
// Stops the sound playing, if any, and waits for its player to end.
void StopWaveSound();
// Whether a sound is still being played.
[[nodiscard]] bool IsWaveSoundPlaying();

}  // namespace plat
