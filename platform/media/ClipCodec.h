#pragma once
// What the phone clip filters share (PhoneClipFilters.cpp, PhoneClipEncoders.cpp):
// FFmpeg's objects of one coding stream, the output pin whose type follows
// the input's connection, and the compressed stream tags. Included by the
// .cpp files of this folder only (it brings FFmpeg's headers).
#include <cstdint>
#include <mutex>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/FilterBase.h"
#include "platform/media/PhoneClipFilters.h"

namespace plat::clip {

// Reference time: 100-ns units.
inline constexpr AVRational kTimeBase{1, 10'000'000};
// The wave format tags the compressed audio streams carry.
inline constexpr std::uint16_t kWaveTagAac = 0x00FF;
inline constexpr std::uint16_t kWaveTagAmrNb = 0x0057;
inline constexpr std::uint16_t kWaveTagAmrWb = 0x0058;
inline constexpr std::uint32_t kFourccMpeg4Visual = 0x5634504D;  // "MP4V"
inline constexpr std::uint32_t kFourccH263 = 0x33363248;         // "H263"
inline constexpr std::uint32_t kFourccH264 = 0x34363248;         // "H264"
// Codec set-up bytes longer than this are refused: no phone codec needs more.
inline constexpr int kLargestCodecSetup = 64 * 1024;

// A codec and the buffers and converters around it.
struct Codec {
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  Codec() = default;
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  ~Codec() {
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
};

// An output pin with the one type its filter gives it (none: it proposes
// nothing and accepts nothing).
class TypedOutputPin final : public BasePin {
 public:
  explicit TypedOutputPin(BaseFilter& filter, std::u16string name = u"Output")
      : BasePin(filter, PINDIR_OUTPUT, std::move(name)) {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    std::lock_guard lock(typeMutex_);
    if (index != 0 || type_.empty()) return VFW_S_NO_MORE_ITEMS;
    return CopyMediaType(*mt, type_.get());
  }
  HRESULT CheckMediaType(const MediaType& mt) override {
    std::lock_guard lock(typeMutex_);
    return !type_.empty() && MediaTypesEqual(mt, type_.get()) ? S_OK : S_FALSE;
  }
  void SetType(MediaTypeHolder type) {
    std::lock_guard lock(typeMutex_);
    type_ = std::move(type);
  }

 private:
  std::mutex typeMutex_;
  MediaTypeHolder type_;
};

// The compressed types the reader offers and the encoders give: the usual
// format block (VideoInfoHeader, WaveFormatEx) followed by the codec's own
// set-up bytes. An empty holder for another codec or insane sizes.
MediaTypeHolder CompressedVideoType(AVCodecID id, int width, int height, ReferenceTime frameTime,
                                    std::span<const std::uint8_t> setup);
MediaTypeHolder CompressedAudioType(AVCodecID id, int rate, int channels, std::int64_t bitRate,
                                    std::span<const std::uint8_t> setup);

// FFmpeg's own messages would go to standard error; a bad file is reported
// through the results instead.
inline void QuietLibraries() {
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
}

}  // namespace plat::clip
