#include "platform/sound/WaveFile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/core/Errors.h"
#include "platform/sound/WaveOut.h"

namespace plat {
namespace {

std::uint32_t WaveFileLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t WaveFileLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The one sound of the process and its player.
struct WavePlayer {
  std::mutex mutex;  // held while a player starts or is stopped
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> playing{false};
};

void StopLocked(WavePlayer& player) {
  player.stop = true;
  if (player.thread.joinable()) player.thread.join();
  player.stop = false;
}

WavePlayer& Player() {
  static WavePlayer* player = [] {
    auto* made = new WavePlayer;  // lives until the process ends
    // A sound still playing when the program ends stops there, and its
    // thread is joined rather than left running into the exit.
    std::atexit([] {
      WavePlayer& ending = Player();
      std::lock_guard lock(ending.mutex);
      StopLocked(ending);
    });
    return made;
  }();
  return *player;
}

void PlaySamples(WavePlayer& player, std::unique_ptr<WaveOut> out, std::vector<std::uint8_t> samples) {
  // About a twentieth of a second per write, so a stop is heard at once.
  const std::size_t align = std::max<std::size_t>(out->format().nBlockAlign, 1);
  const std::size_t step = std::max<std::size_t>(out->format().nAvgBytesPerSec / 20 / align, 1) * align;
  std::span<const std::uint8_t> rest(samples);
  while (!rest.empty() && !player.stop) {
    const std::size_t n = std::min(step, rest.size());
    const std::size_t taken = out->Write(rest.first(n));
    if (taken == 0) break;  // the device gave up
    rest = rest.subspan(taken);
  }
  if (player.stop) {
    out->Reset();
  } else {
    out->Drain();
  }
  out.reset();
  player.playing = false;
}

}  // namespace

std::optional<WaveFileData> ReadWaveFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SetLastError(err::FileNotFound);
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    SetLastError(err::InvalidData);
    return std::nullopt;
  }
  WaveFileData data;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size() && !haveData) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::uint32_t size = WaveFileLe32(chunk + 4);
    const std::size_t body = at + 8;
    const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16) break;
      const std::uint8_t* f = bytes.data() + body;
      data.format.wFormatTag = WaveFileLe16(f);
      data.format.nChannels = WaveFileLe16(f + 2);
      data.format.nSamplesPerSec = WaveFileLe32(f + 4);
      data.format.nAvgBytesPerSec = WaveFileLe32(f + 8);
      data.format.nBlockAlign = WaveFileLe16(f + 12);
      data.format.wBitsPerSample = WaveFileLe16(f + 14);
      data.format.cbSize = 0;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) break;  // samples without a format cannot be played
      data.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                          bytes.begin() + static_cast<std::ptrdiff_t>(body + available));
      haveData = true;
    }
    // Chunks are word aligned: an odd size has a pad byte after it.
    at = body + static_cast<std::size_t>(size) + (size & 1U);
  }
  if (!haveFormat || !haveData) {
    SetLastError(err::InvalidData);
    return std::nullopt;
  }
  if (data.format.wFormatTag != kWaveFormatPcm) {
    SetLastError(err::NotSupported);
    return std::nullopt;
  }
  // Whole frames only: a cut last frame is not played.
  if (data.format.nBlockAlign != 0) data.samples.resize(data.samples.size() / data.format.nBlockAlign * data.format.nBlockAlign);
  return data;
}

bool PlayWaveFile(const std::filesystem::path& file, unsigned flags) {
  WavePlayer& player = Player();
  std::unique_lock lock(player.mutex);
  StopLocked(player);
  std::optional<WaveFileData> data = ReadWaveFile(file);
  if (!data) return false;
  std::unique_ptr<WaveOut> out = OpenWaveOut(data->format);
  if (!out) return false;  // the format is not one an output takes (last error set)
  player.playing = true;
  player.thread = std::thread(PlaySamples, std::ref(player), std::move(out), std::move(data->samples));
  if ((flags & kSoundAsync) == 0) {
    player.thread.join();
  }
  return true;
}

void StopWaveSound() {
  WavePlayer& player = Player();
  std::lock_guard lock(player.mutex);
  StopLocked(player);
}

bool IsWaveSoundPlaying() { return Player().playing; }

}  // namespace plat
