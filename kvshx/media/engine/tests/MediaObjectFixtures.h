#pragma once
// What the media object, engine and converter tests share: sounds made by
// SoX, fields read back by ffprobe, wide paths, and a hidden window of the
// test's own class with a pump that dispatches until a condition holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"
#include "platform/messages/Messages.h"
#include "testing/OracleProcess.h"

namespace mediaobjecttest {

// WAV encoder settings with their 12-byte block: rate, bits, channels, and
// zero block alignment and bytes per second.
inline kvshx::CEncoderSettings WavSettings(std::uint32_t codec, std::uint32_t rate, std::uint16_t bits,
                                           std::uint16_t channels, std::int32_t type = 1) {
  kvshx::CEncoderSettings s;
  s.SetManager(2, type, u"wav");
  s.audioCodec = codec;
  std::uint8_t block[12] = {};
  std::memcpy(block, &rate, 4);
  std::memcpy(block + 4, &bits, 2);
  std::memcpy(block + 6, &channels, 2);
  s.SetAudioFormat(block);
  return s;
}

inline std::u16string WidePath(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

// A sine tone: `seconds` long at `rate` Hz, `bits` wide, `channels` channels.
inline void MakeTone(const std::filesystem::path& file, int rate, int bits, int channels, double seconds,
                     const std::filesystem::path& scratch) {
  std::vector<std::string> argv{NUV_SOX, "-n", "-D", "-r", std::to_string(rate), "-b", std::to_string(bits),
                                "-c", std::to_string(channels), file.string(), "synth", std::to_string(seconds),
                                "sine", "440", "vol", "0.5"};
  const auto run = nuvtest::RunOracle(argv, scratch);
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

// One field of the first audio stream (or of the format with `section` "format").
inline std::string ProbeField(const std::filesystem::path& file, const std::string& field,
                              const std::filesystem::path& scratch, const std::string& section = "stream") {
  std::vector<std::string> argv{NUV_FFPROBE, "-v", "error"};
  if (section == "stream") {
    argv.insert(argv.end(), {"-select_streams", "a:0"});
  }
  argv.insert(argv.end(), {"-show_entries", section + "=" + field, "-of", "default=noprint_wrappers=1:nokey=1",
                           file.string()});
  auto run = nuvtest::RunOracle(argv, scratch);
  while (!run.out.empty() && (run.out.back() == '\n' || run.out.back() == '\r')) run.out.pop_back();
  return run.out;
}

inline double ProbeDuration(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  return std::atof(ProbeField(file, "duration", scratch).c_str());
}

// Dispatches this thread's messages until `done` holds or `limit` messages
// went by; false when it never held.
inline bool PumpUntil(const std::function<bool()>& done, int limit = 100000) {
  for (int i = 0; i < limit && !done(); ++i) {
    plat::Message msg;
    if (plat::GetMessage(msg) <= 0) return done();
    plat::DispatchMessage(msg);
  }
  return done();
}

}  // namespace mediaobjecttest
