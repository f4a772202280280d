// The file source for WAVE files: libavformat reads the container,
// libavcodec turns its samples into PCM; one output pin, pushed from a
// streaming thread of the filter's own between Pause and Stop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/media/FilterBase.h"
#include "platform/media/SourcePositions.h"
#include "platform/media/SystemFilters.h"
#include "platform/sync/Thread.h"
#include "platform/text/Unicode.h"

namespace plat {
namespace {


// True for a file that starts as a RIFF WAVE file.
bool LooksLikeWaveFile(const std::string& path, bool& readable) {
  // Set before the open is tried, so that a false result tells two cases apart: a file that could
  // not be opened (readable false) and one that was read but is no WAVE file (readable true).
  readable = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  readable = true;
  char head[12] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Bytes 4 to 7 hold the RIFF size and are not checked. A file shorter than 12 bytes fails on n,
  // before the zeroed rest of head is compared.
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Owns the FFmpeg objects of one open file. Load fills it step by step and may return at any step;
// the destructor then frees what was made so far, since FFmpeg's free functions accept a pointer
// that is still null.
struct WaveDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;  // only when the decoder's samples are not packed 8/16/32-bit
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 0;
  int channels = 0;
  // Width of the samples sent out, not of those in the file: 24-bit PCM, which FFmpeg decodes to
  // S32, goes out as 32.
  int bits = 0;

  ~WaveDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

class WaveParserFilter;

// Offers exactly one type, the PCM format that Load worked out, and accepts no other; a different
// format needs a converter downstream.
class WaveOutputPin final : public BasePin {
 public:
  WaveOutputPin(BaseFilter& filter, MediaTypeHolder type) : BasePin(filter, PINDIR_OUTPUT, u"Output"), type_(type) {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    return CopyMediaType(*mt, type_.get());
  }
  HRESULT CheckMediaType(const MediaType& mt) override { return MediaTypesEqual(mt, type_.get()) ? S_OK : S_FALSE; }

 private:
  MediaTypeHolder type_;
};

// The decoder has no lock. OnPause seeks it before the streaming thread starts, and from then on
// the thread alone uses it until OnStop has joined it. Keep to that order when adding a method
// that touches decoder_.
class WaveParserFilter final : public RefCounted<FileSourceBase, IFileSourceFilter> {
 public:
  WaveParserFilter() { SetClassId(CLSID_WavParser); }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IFileSourceFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Load(const char16_t* file, const MediaType* /*mt*/) override {
    if (file == nullptr) return E_POINTER;
    // One file for the life of the filter. A Load that failed leaves decoder_ empty, so another
    // may follow.
    if (decoder_) return E_UNEXPECTED;
    const std::string path = WideToUtf8(file);
    bool readable = false;
    if (!LooksLikeWaveFile(path, readable)) {
      // The open failed: a file that exists is reported as access denied, a missing one as Win32
      // error 2, file not found.
      if (!readable) return std::filesystem::exists(std::filesystem::u8path(path)) ? E_ACCESSDENIED
                                                                                   : HResultFromWin32(2);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    auto decoder = std::make_unique<WaveDecoder>();
    if (avformat_open_input(&decoder->format, path.c_str(), av_find_input_format("wav"), nullptr) < 0)
      return VFW_E_INVALID_FILE_FORMAT;
    if (avformat_find_stream_info(decoder->format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    const AVCodec* codec = nullptr;
    decoder->stream = av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->stream < 0 || codec == nullptr) return VFW_E_UNSUPPORTED_STREAM;
    AVStream* stream = decoder->format->streams[decoder->stream];
    decoder->codec = avcodec_alloc_context3(codec);
    if (decoder->codec == nullptr) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(decoder->codec, stream->codecpar) < 0 ||
        avcodec_open2(decoder->codec, codec, nullptr) < 0)
      return VFW_E_UNSUPPORTED_STREAM;
    decoder->rate = decoder->codec->sample_rate;
    decoder->channels = decoder->codec->ch_layout.nb_channels;
    if (decoder->rate <= 0 || decoder->channels <= 0 || decoder->channels > 8) return VFW_E_INVALID_FILE_FORMAT;
    // Packed 8, 16 and 32-bit integers go out as decoded. Other formats, such as float or planar
    // ones, are converted to packed 16-bit at the same rate and channel layout.
    switch (decoder->codec->sample_fmt) {
      case AV_SAMPLE_FMT_U8: decoder->bits = 8; break;
      case AV_SAMPLE_FMT_S16: decoder->bits = 16; break;
      case AV_SAMPLE_FMT_S32: decoder->bits = 32; break;
      default: {
        decoder->bits = 16;
        if (swr_alloc_set_opts2(&decoder->swr, &decoder->codec->ch_layout, AV_SAMPLE_FMT_S16, decoder->rate,
                                &decoder->codec->ch_layout, decoder->codec->sample_fmt, decoder->rate, 0,
                                nullptr) < 0 ||
            swr_init(decoder->swr) < 0)
          return VFW_E_UNSUPPORTED_STREAM;
      }
    }
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (decoder->packet == nullptr || decoder->frame == nullptr) return E_OUTOFMEMORY;
    ReferenceTime duration = 0;
    // Durations are in units of 100 ns. With a time base of 1/44100, a stream duration of 44100
    // becomes 10,000,000, one second. The container's duration, in microseconds, is the fallback;
    // if neither is known, duration stays 0 and the file is refused below.
    if (stream->duration != AV_NOPTS_VALUE) {
      duration = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 10'000'000});
    } else if (decoder->format->duration != AV_NOPTS_VALUE) {
      duration = decoder->format->duration * (kUnitsPerSecond / AV_TIME_BASE);
    }
    if (duration <= 0) return VFW_E_FILE_TOO_SHORT;
    // No step from here on returns an error, so a refused file leaves the filter's own state
    // untouched.
    positions_.SetDuration(duration);
    MediaType mt = MakePcmMediaType(static_cast<std::uint32_t>(decoder->rate),
                                    static_cast<std::uint16_t>(decoder->bits),
                                    static_cast<std::uint16_t>(decoder->channels));
    MediaTypeHolder type;
    type.Take(mt);
    // Ownership of the pin goes to AddPin; output_ is only a borrowed pointer to it.
    output_ = static_cast<WaveOutputPin*>(&AddPin(std::make_unique<WaveOutputPin>(*this, type)));
    decoder_ = std::move(decoder);
    file_ = file;
    return S_OK;
  }

  HRESULT GetCurFile(std::u16string* file) override {
    if (file == nullptr) return E_POINTER;
    *file = file_;
    return S_OK;
  }

  [[nodiscard]] bool HasFile() const override { return static_cast<bool>(decoder_); }

 protected:
  HRESULT OnPause(FilterState from) override {
    // Only a pause from Stopped starts a thread; a pause from Running leaves the present one at
    // work. Without a file or a connection there is nothing to stream, which is no error.
    if (from != State_Stopped || output_ == nullptr || !output_->IsConnected()) return S_OK;
    ReferenceTime start = 0;
    ReferenceTime stop = 0;
    positions_.Range(start, stop);
    if (start >= stop) {
      // Nothing to play: the stream ends at once.
      streaming_ = std::make_unique<Thread>([this] { output_->DeliverEndOfStream(); }, "wave parser");
      return S_OK;
    }
    // The seek must come before the thread starts, and the new segment before its first sample.
    // The thread gets start and stop by value, so a later change of the range takes effect at the
    // next start from Stopped.
    if (!SeekDecoder(start)) return E_FAIL;
    output_->DeliverNewSegment(start, stop, 1.0);
    streaming_ = std::make_unique<Thread>([this, start, stop](StopToken token) { Stream(token, start, stop); },
                                          "wave parser");
    return S_OK;
  }

  HRESULT OnStop() override {
    if (!streaming_) return S_OK;
    // The order matters. The stop request comes first, so that a thread released from a blocked
    // delivery by the flush sees it and sends no end of stream. The flush ends only after the
    // join, so no late sample can follow it.
    streaming_->RequestStop();
    output_->DeliverBeginFlush();
    (void)streaming_->Join();
    streaming_.reset();
    output_->DeliverEndFlush();
    return S_OK;
  }

 private:
  ~WaveParserFilter() override {
    // For a filter released without a Stop: the thread works on this object's members, so it has
    // to be dealt with before they are destroyed.
    if (streaming_) {
      streaming_->RequestStop();
      if (output_ != nullptr) output_->DeliverBeginFlush();
      streaming_.reset();
    }
  }

  bool SeekDecoder(ReferenceTime start) {
    AVStream* stream = decoder_->format->streams[decoder_->stream];
    const std::int64_t ts = av_rescale_q(start, AVRational{1, 10'000'000}, stream->time_base);
    // BACKWARD lands at or before start, and DeliverFrame cuts off the surplus. A failed seek is
    // tolerated for start 0 only.
    if (av_seek_frame(decoder_->format, decoder_->stream, ts, AVSEEK_FLAG_BACKWARD) < 0 && start > 0) return false;
    // Also takes the decoder out of the drained state an earlier run to the end left it in;
    // without this it would refuse new packets.
    avcodec_flush_buffers(decoder_->codec);
    return true;
  }

  // Hands the decoded frame on; false once the stream is to end.
  bool DeliverFrame(const StopToken& token, ReferenceTime start, ReferenceTime stop, std::int64_t& sent,
                    std::int64_t& nextPts) {
    AVFrame* frame = decoder_->frame;
    WaveDecoder& d = *decoder_;
    AVStream* stream = d.format->streams[d.stream];
    // From here positions count samples per channel. A frame without a timestamp is taken to
    // follow the one before it.
    std::int64_t pts = frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, stream->time_base, AVRational{1, d.rate})
                                                    : nextPts;
    nextPts = pts + frame->nb_samples;
    const std::int64_t firstWanted = av_rescale(start, d.rate, kUnitsPerSecond);
    const std::int64_t lastWanted = av_rescale(stop, d.rate, kUnitsPerSecond);  // one past
    // Trims the frame to the range. For 0.5 s to 1 s at 44100 Hz, firstWanted is 22050 and
    // lastWanted 44100; a frame of 1024 samples at 21504 gets skip 546 and count 478. At 44032
    // skip is 0 and count 68, and the stream ends after it.
    std::int64_t skip = std::max<std::int64_t>(0, firstWanted - pts);
    std::int64_t count = std::min<std::int64_t>(frame->nb_samples, lastWanted - pts) - skip;
    // A frame wholly before the range goes on to the next; one at or past its end stops the
    // stream.
    if (count <= 0) return pts + frame->nb_samples < lastWanted;
    const std::size_t frameBytes = static_cast<std::size_t>(d.channels * d.bits / 8);
    const std::uint8_t* data = frame->data[0];
    if (d.swr != nullptr) {
      converted_.resize(static_cast<std::size_t>(frame->nb_samples) * frameBytes);
      std::uint8_t* out = converted_.data();
      // Planar input has one plane per channel, hence extended_data. The converter may return
      // fewer samples than it was given, so count is limited to n below.
      const int n = swr_convert(d.swr, &out, frame->nb_samples, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples);
      if (n < 0) return false;
      data = converted_.data();
      count = std::min<std::int64_t>(count, n - skip);
      if (count <= 0) return true;
    }
    MediaSample sample;
    // Points into the frame or converted_, both reused for the next frame: the bytes hold only
    // during Deliver.
    sample.data = std::span<const std::uint8_t>(data + skip * frameBytes, static_cast<std::size_t>(count) * frameBytes);
    sample.hasTime = true;
    // Times start at 0 wherever the range starts. Both ends come from the running total, so
    // rounding does not add up and each stop equals the next start: 478 samples at 44100 Hz run
    // from 0 to 108390.
    sample.start = av_rescale(sent, kUnitsPerSecond, d.rate);
    sample.stop = av_rescale(sent + count, kUnitsPerSecond, d.rate);
    sample.discontinuity = sent == 0;
    sent += count;
    if (token.StopRequested()) return false;
    // Any result but S_OK ends the stream, S_FALSE included.
    if (output_->Deliver(sample) != S_OK) return false;
    return pts + frame->nb_samples < lastWanted;
  }

  void Stream(const StopToken& token, ReferenceTime start, ReferenceTime stop) {
    WaveDecoder& d = *decoder_;
    std::int64_t sent = 0;
    std::int64_t nextPts = av_rescale(start, d.rate, kUnitsPerSecond);
    bool going = true;
    bool failed = false;
    bool draining = false;
    while (going && !token.StopRequested()) {
      if (!draining) {
        const int read = av_read_frame(d.format, d.packet);
        if (read < 0) {
          // Any negative read counts as the end of the data. The null packet makes the decoder
          // give up the frames it still holds and then report AVERROR_EOF, which ends the loop.
          draining = true;
          avcodec_send_packet(d.codec, nullptr);
        } else if (d.packet->stream_index != d.stream) {
          av_packet_unref(d.packet);
          continue;
        } else {
          // Taken before the unref, which resets the packet's size.
          const int packetBytes = d.packet->size;
          const int sent_packet = avcodec_send_packet(d.codec, d.packet);
          av_packet_unref(d.packet);
          // A file whose data ends within its last sample plays: that
          // piece of a sample is left out, not the whole conversion.
          if (sent_packet == AVERROR_INVALIDDATA && d.codec->block_align > 0 && packetBytes < d.codec->block_align)
            continue;
          if (sent_packet < 0 && sent_packet != AVERROR(EAGAIN)) {
            failed = true;
            break;
          }
        }
      }
      // One packet may give several frames or none, so frames are taken until the decoder asks for
      // more input.
      for (;;) {
        const int got = avcodec_receive_frame(d.codec, d.frame);
        if (got == AVERROR(EAGAIN)) break;
        if (got == AVERROR_EOF) {
          going = false;
          break;
        }
        if (got < 0) {
          failed = true;
          going = false;
          break;
        }
        const bool more = DeliverFrame(token, start, stop, sent, nextPts);
        // Only after DeliverFrame, whose sample may point straight into this frame.
        av_frame_unref(d.frame);
        if (!more) {
          going = false;
          break;
        }
      }
    }
    // A stopped stream sends neither error nor end of stream; after a failure, both go out, the
    // error first.
    if (token.StopRequested()) return;
    if (failed) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    output_->DeliverEndOfStream();
  }

  std::unique_ptr<WaveDecoder> decoder_;
  WaveOutputPin* output_ = nullptr;
  std::u16string file_;
  std::vector<std::uint8_t> converted_;
  // Stays set after the thread has run through, so OnStop still flushes and joins then.
  std::unique_ptr<Thread> streaming_;
};

}  // namespace

// The log level is set once, on the first call, and holds for the whole process, other users of
// FFmpeg in it included.
HRESULT CreateWaveParserFilter(const IID& iid, void** out) {
  // FFmpeg's own messages would go to standard error; a bad file is
  // reported through the results instead.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  return QueryNewObject(MakeComObject<WaveParserFilter>(), iid, out);
}

}  // namespace plat
