// libFuzzer entry for the media information readers: any bytes as a file
// read by every reader. A reader must stay inside the file and give back a
// record whose blocks have the sizes of their codecs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvshx/media/engine/MediaInfoReaders.h"

namespace {

// Unlike `assert`, this also stops builds that define NDEBUG, and libFuzzer reports the abort as a
// crash with its input.
void RequireInfo(bool condition) {
  if (!condition) std::abort();
}

// The file is created once per process and reused for each input; `mkstemp` picks a unique name,
// so parallel processes do not overwrite each other's input.
const std::u16string& FuzzFilePath() {
  static const std::u16string path = [] {
    char name[] = "/tmp/nuv-media-info-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    const std::string narrow(name);
    return std::u16string(narrow.begin(), narrow.end());
  }();
  return path;
}

// A block's size and pointer must be set or empty together, and a record of kind 0 must name no
// codec.
void CheckBlocks(const kvshx::CEncoderSettings& info) {
  RequireInfo((info.audioFormatSize == 0) == (info.audioFormat == nullptr));
  RequireInfo((info.videoFormatSize == 0) == (info.videoFormat == nullptr));
  RequireInfo(info.audioFormatSize <= 260 && info.videoFormatSize <= 16);
  if (info.kind == 0) RequireInfo(info.audioCodec == 0 && info.videoCodec == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string& path = FuzzFilePath();
  const std::string narrow(path.begin(), path.end());
  // Mode "wb" cuts the file to zero length first, so no tail of a longer earlier input remains.
  FILE* f = std::fopen(narrow.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) (void)std::fwrite(data, 1, size, f);
  std::fclose(f);

  // One record passes through the readers in turn, so anything stale that a reader leaves behind
  // shows up in the next check.
  kvshx::CEncoderSettings info;
  const kvshx::ManagerIdentity video{1, 4, u"3gp"};
  const kvshx::ManagerIdentity sound{2, 2, u"amr"};
  kvshx::Read3gpMediaInfo(video, path, info);
  CheckBlocks(info);
  kvshx::Read3gpMediaInfo(sound, path, info);
  CheckBlocks(info);
  kvshx::ReadWavMediaInfo({2, 1, u"wav"}, path, info);
  CheckBlocks(info);
  (void)kvshx::GetWaveCodec(path);
  kvshx::ReadMp3MediaInfo({2, 6, u"mp3"}, path, info);
  CheckBlocks(info);
  kvshx::ReadMidiMediaInfo({2, 10, u"midi"}, path, info);
  CheckBlocks(info);
  kvshx::ReadIMelodyMediaInfo({2, 13, u"imy"}, path, info);
  CheckBlocks(info);
  kvshx::ReadSmafMediaInfo({2, 16, u"mmf"}, path, info);
  CheckBlocks(info);
  return 0;
}
