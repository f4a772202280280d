// The system media source and the range source of the editing services
// (MediaFileSource.h).
//
// Both push decoded pictures and sound from one streaming thread in the
// file's order, as the phone clip reader pushes its packets. Times are cut
// to the part asked for: sound to the sample (at the output's rate),
// pictures to the frame whose start lies inside the part.
#include "platform/media/MediaFileSource.h"

#include <algorithm>
#include <limits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/media/ClipCodec.h"
#include "platform/media/FilterBase.h"
#include "platform/media/SourcePositions.h"
#include "platform/sync/Thread.h"
#include "platform/text/Unicode.h"

namespace plat {
namespace {

constexpr AVRational kMfsTimeBase = clip::kTimeBase;
constexpr int kMfsLargestPicture = 8192;

// The output a stream is decoded to.
struct MfsOutputFormat {
  bool video = false;
  int rate = 0, channels = 0, bits = 16;    // sound
  int width = 0, height = 0, pixelBits = 32;  // pictures (rows top first)
  ReferenceTime frameTime = 0;
};

MediaTypeHolder MfsTypeOf(const MfsOutputFormat& f) {
  MediaType mt = f.video ? MakeRgbVideoMediaType(f.width, -f.height, static_cast<std::uint16_t>(f.pixelBits), f.frameTime)
                         : MakePcmMediaType(static_cast<std::uint32_t>(f.rate), static_cast<std::uint16_t>(f.bits),
                                            static_cast<std::uint16_t>(f.channels));
  MediaTypeHolder holder;
  holder.Take(mt);
  return holder;
}

bool MfsOffered(const AVStream& stream) {
  const AVCodecParameters& p = *stream.codecpar;
  if (p.codec_type != AVMEDIA_TYPE_AUDIO && p.codec_type != AVMEDIA_TYPE_VIDEO) return false;
  // A cover picture in a sound file is no video stream.
  if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return false;
  return avcodec_find_decoder(p.codec_id) != nullptr;
}

ReferenceTime MfsFrameTimeOf(const AVStream& stream) {
  const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? av_rescale(kUnitsPerSecond, rate.den, rate.num) : 0;
}

// The stream's own output: 16-bit PCM at its rate and channels, RGB32 at its size.
bool MfsNativeFormat(const AVStream& stream, MfsOutputFormat& f) {
  const AVCodecParameters& p = *stream.codecpar;
  f = MfsOutputFormat{};
  if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
    f.video = true;
    f.width = p.width;
    f.height = p.height;
    f.frameTime = MfsFrameTimeOf(stream);
    return f.width > 0 && f.height > 0 && f.width <= kMfsLargestPicture && f.height <= kMfsLargestPicture;
  }
  f.rate = p.sample_rate;
  f.channels = p.ch_layout.nb_channels;
  return f.rate > 0 && f.rate <= 384000 && f.channels > 0 && f.channels <= 8;
}

// The output a range asks for, over the stream's own.
bool MfsRangeFormat(const MediaType& asked, const AVStream& stream, MfsOutputFormat& f) {
  if (!MfsNativeFormat(stream, f)) return false;
  if (f.video) {
    const VideoInfoHeader* vi = VideoInfoOf(asked);
    if (vi == nullptr || !IsRgbVideo(asked)) return true;
    f.width = vi->biWidth;
    f.height = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
    f.pixelBits = vi->biBitCount == 24 ? 24 : 32;
    if (vi->AvgTimePerFrame > 0) f.frameTime = vi->AvgTimePerFrame;
    return f.width > 0 && f.height > 0;
  }
  if (!IsPcmAudio(asked)) return true;
  const WaveFormatEx* wf = WaveFormatOf(asked);
  if (wf == nullptr || wf->nSamplesPerSec == 0 || wf->nChannels == 0 || wf->nChannels > 8) return false;
  if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16 && wf->wBitsPerSample != 24 && wf->wBitsPerSample != 32)
    return false;
  f.rate = static_cast<int>(wf->nSamplesPerSec);
  f.channels = wf->nChannels;
  f.bits = wf->wBitsPerSample;
  return true;
}

// One decoded stream of an open file.
struct MfsStream {
  int index = -1;
  MfsOutputFormat out;
  clip::Codec codec;
  std::int64_t nextSample = AV_NOPTS_VALUE;  // sound: output-rate position of the next sample
  // Pictures: where the next picture starts when it carries no time of its
  // own (the last ones of some MPEG files); negative until a picture had one.
  ReferenceTime nextPicture = -1;
  // Sound: the decoded frames' form the converter was made for. A stream
  // whose frames change it midway (a damaged or spliced file) gets a new
  // converter; the old one would read planes the new frames do not have.
  int swrChannels = 0;
  int swrFormat = -1;
  int swrRate = 0;
};

struct MfsFile {
  AVFormatContext* format = nullptr;
  // The container's first time (an MPEG program stream starts at 0.5 s, say):
  // the source's times count from it.
  ReferenceTime origin = 0;
  std::vector<std::unique_ptr<MfsStream>> streams;
  ~MfsFile() { avformat_close_input(&format); }
  MfsStream* StreamAt(int index) {
    for (auto& s : streams)
      if (s->index == index) return s.get();
    return nullptr;
  }
};

// The containers of sound and video files. libavformat also reads text,
// pictures and subtitles as "streams" (an ANSI text file as a video); those
// are no media files of this system.
bool MfsMediaContainer(const char* name) {
  static constexpr const char* kContainers[] = {
      "mp3", "avi", "mpeg", "mpegts", "mpegvideo", "asf", "gif", "ogg", "flac", "aac", "amr", "amrnb", "amrwb",
      "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "wav", "aiff", "au", "h263", "m4v"};
  if (name == nullptr) return false;
  return std::any_of(std::begin(kContainers), std::end(kContainers),
                     [name](const char* known) { return std::strcmp(known, name) == 0; });
}

HRESULT MfsOpenContainer(const std::u16string& file, AVFormatContext** format) {
  const std::string path = WideToUtf8(file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return HResultFromWin32(2);
  clip::QuietLibraries();
  if (avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  if (!MfsMediaContainer((*format)->iformat != nullptr ? (*format)->iformat->name : nullptr))
    return VFW_E_UNSUPPORTED_STREAM;
  if (avformat_find_stream_info(*format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
  return S_OK;
}

ReferenceTime MfsOriginOf(const AVFormatContext& format) {
  if (format.start_time == AV_NOPTS_VALUE || format.start_time <= 0) return 0;
  return av_rescale_q(format.start_time, AVRational{1, AV_TIME_BASE}, kMfsTimeBase);
}

bool MfsOpenCodec(const AVStream& stream, MfsStream& s) {
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (decoder == nullptr) return false;
  s.codec.codec = avcodec_alloc_context3(decoder);
  s.codec.packet = av_packet_alloc();
  s.codec.frame = av_frame_alloc();
  if (s.codec.codec == nullptr || s.codec.packet == nullptr || s.codec.frame == nullptr) return false;
  if (avcodec_parameters_to_context(s.codec.codec, stream.codecpar) < 0) return false;
  s.codec.codec->pkt_timebase = stream.time_base;
  return avcodec_open2(s.codec.codec, decoder, nullptr) >= 0;
}

// Opens the container (its streams known, its origin read).
HRESULT MfsOpenFile(const std::u16string& file, std::unique_ptr<MfsFile>& opened) {
  auto f = std::make_unique<MfsFile>();
  const HRESULT hr = MfsOpenContainer(file, &f->format);
  if (Failed(hr)) return hr;
  f->origin = MfsOriginOf(*f->format);
  opened = std::move(f);
  return S_OK;
}

// A decoder for each stream of `outputs` (stream index and output format,
// as the pins were made).
HRESULT MfsAddDecoders(MfsFile& f, const std::vector<std::pair<int, MfsOutputFormat>>& outputs) {
  for (const auto& [index, out] : outputs) {
    if (index < 0 || static_cast<unsigned>(index) >= f.format->nb_streams) return VFW_E_INVALID_FILE_FORMAT;
    auto s = std::make_unique<MfsStream>();
    s->index = index;
    s->out = out;
    if (!MfsOpenCodec(*f.format->streams[index], *s)) return VFW_E_UNSUPPORTED_STREAM;
    f.streams.push_back(std::move(s));
  }
  return S_OK;
}

HRESULT MfsOpen(const std::u16string& file, const std::vector<std::pair<int, MfsOutputFormat>>& outputs,
                std::unique_ptr<MfsFile>& opened) {
  std::unique_ptr<MfsFile> f;
  HRESULT hr = MfsOpenFile(file, f);
  if (Succeeded(hr)) hr = MfsAddDecoders(*f, outputs);
  if (Succeeded(hr)) opened = std::move(f);
  return hr;
}

// The end of a part that runs to the end of its file: far beyond any media
// time, and small enough to be rescaled to samples without overflowing.
constexpr ReferenceTime kMfsToTheEnd = std::numeric_limits<ReferenceTime>::max() / 4;

ReferenceTime MfsDurationOf(const AVFormatContext& format, int stream) {
  if (stream >= 0) {
    const AVStream& s = *format.streams[stream];
    if (s.duration != AV_NOPTS_VALUE && s.duration > 0) return av_rescale_q(s.duration, s.time_base, kMfsTimeBase);
  }
  if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
    return av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, kMfsTimeBase);
  return 0;
}

class MfsOutputPin final : public BasePin {
 public:
  MfsOutputPin(BaseFilter& filter, const char16_t* name, MfsOutputFormat format, int stream)
      : BasePin(filter, PINDIR_OUTPUT, name), format_(format), type_(MfsTypeOf(format)), stream_(stream) {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    return CopyMediaType(*mt, type_.get());
  }
  HRESULT CheckMediaType(const MediaType& mt) override { return MediaTypesEqual(mt, type_.get()) ? S_OK : S_FALSE; }
  [[nodiscard]] int stream() const { return stream_; }
  [[nodiscard]] const MfsOutputFormat& format() const { return format_; }
  bool ended = false;  // streaming thread only

 private:
  MfsOutputFormat format_;
  MediaTypeHolder type_;
  int stream_;
};

// One part of a file to push: media times [from, to) shifted by `shift`.
struct MfsPart {
  std::u16string file;
  ReferenceTime from = 0;
  ReferenceTime to = 0;
  ReferenceTime shift = 0;
  std::size_t segment = 0;  // the range's segment (the range source)
};

class MediaFileSourceFilter final : public RefCounted<FileSourceBase, IFileSourceFilter> {
 public:
  MediaFileSourceFilter() { SetClassId(CLSID_MediaFileSource); }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!range_) return QueryOneOf<IBaseFilter, IMediaFilter, IFileSourceFilter, IMediaSeeking>(iid, out);
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  // --- the system source --------------------------------------------------------
  HRESULT Load(const char16_t* file, const MediaType* /*mt*/) override {
    if (file == nullptr) return E_POINTER;
    if (loaded_ || range_) return E_UNEXPECTED;
    std::unique_ptr<MfsFile> opened;
    const HRESULT hr = MfsOpenFile(file, opened);
    if (Failed(hr)) return hr;
    const AVFormatContext* format = opened->format;
    std::vector<std::pair<int, MfsOutputFormat>> outputs;
    int videos = 0, audios = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream& stream = *format->streams[i];
      MfsOutputFormat out;
      if (!MfsOffered(stream) || !MfsNativeFormat(stream, out)) continue;
      // One stream of each kind, as a player renders them.
      if ((out.video ? videos : audios) > 0) continue;
      (out.video ? videos : audios)++;
      outputs.emplace_back(static_cast<int>(i), out);
    }
    if (outputs.empty()) return VFW_E_UNSUPPORTED_STREAM;
    const ReferenceTime duration = MfsDurationOf(*format, -1);
    if (duration <= 0) return VFW_E_FILE_TOO_SHORT;
    // Every decoder must open before the file is taken.
    const HRESULT decoders = MfsAddDecoders(*opened, outputs);
    if (Failed(decoders)) return decoders;
    for (const auto& [index, out] : outputs)
      outputs_.push_back(static_cast<MfsOutputPin*>(
          &AddPin(std::make_unique<MfsOutputPin>(*this, out.video ? u"Video" : u"Audio", out, index))));
    positions_.SetDuration(duration);
    file_ = file;
    open_ = std::move(opened);
    fresh_ = true;
    loaded_ = true;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* file) override {
    if (file == nullptr) return E_POINTER;
    *file = file_;
    return S_OK;
  }

  // --- the range source -------------------------------------------------------------
  HRESULT LoadRange(const MediaFileRange& range) {
    if (range.segments.empty()) return E_INVALIDARG;
    if (range.major != kMediaTypeAudio && range.major != kMediaTypeVideo) return E_INVALIDARG;
    const bool video = range.major == kMediaTypeVideo;
    MfsOutputFormat out;
    ReferenceTime end = 0;
    for (std::size_t i = 0; i < range.segments.size(); ++i) {
      const MediaFileSegment& seg = range.segments[i];
      std::unique_ptr<MfsFile> probed;
      const HRESULT hr = MfsOpenFile(seg.file, probed);
      if (Failed(hr)) return hr;
      const AVFormatContext* format = probed->format;
      int chosen = -1;
      for (unsigned s = 0; s < format->nb_streams && chosen < 0; ++s)
        if (MfsOffered(*format->streams[s]) &&
            (format->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) == video)
          chosen = static_cast<int>(s);
      if (chosen < 0) return VFW_E_UNSUPPORTED_STREAM;
      MfsOutputFormat own;
      if (i == 0 && !MfsRangeFormat(range.format.get(), *format->streams[chosen], out)) return VFW_E_TYPE_NOT_ACCEPTED;
      if (!MfsNativeFormat(*format->streams[chosen], own)) return VFW_E_INVALID_FILE_FORMAT;
      const ReferenceTime length = MfsDurationOf(*format, chosen);
      MediaFileSegment kept = seg;
      kept.mediaStart = std::clamp<ReferenceTime>(seg.mediaStart, 0, length);
      kept.mediaStop = seg.mediaStop <= seg.mediaStart ? length : std::min(seg.mediaStop, length);
      if (kept.mediaStop <= kept.mediaStart) return VFW_E_START_TIME_AFTER_END;
      if (kept.outputStart < end) return E_INVALIDARG;  // parts may not overlap
      end = kept.outputStart + (kept.mediaStop - kept.mediaStart);
      segments_.push_back(kept);
      segmentStreams_.push_back(chosen);
    }
    range_ = true;
    outputs_.push_back(static_cast<MfsOutputPin*>(
        &AddPin(std::make_unique<MfsOutputPin>(*this, u"Output", out, segmentStreams_.front()))));
    positions_.SetDuration(end);
    loaded_ = true;
    return S_OK;
  }

  // --- seeking ---------------------------------------------------------------------
  [[nodiscard]] bool HasFile() const override { return loaded_; }

 protected:
  HRESULT OnPause(FilterState from) override {
    if (from != State_Stopped || !loaded_) return S_OK;
    ReferenceTime start = 0, stop = 0;
    positions_.Range(start, stop);
    std::vector<MfsPart> parts;
    if (!range_) {
      // A range that runs to the end plays the file to its last sample: the
      // duration is the container's estimate, which reads short when the
      // last pictures carry no presentation time (they still belong to it).
      const ReferenceTime to = stop >= positions_.duration() ? kMfsToTheEnd : stop;
      parts.push_back({file_, start, to, -start, 0});
    } else {
      for (std::size_t i = 0; i < segments_.size(); ++i) {
        const MediaFileSegment& seg = segments_[i];
        const ReferenceTime length = seg.mediaStop - seg.mediaStart;
        const ReferenceTime from = std::max<ReferenceTime>(start - seg.outputStart, 0);
        const ReferenceTime to = std::min<ReferenceTime>(stop - seg.outputStart, length);
        if (to <= from) continue;
        parts.push_back({seg.file, seg.mediaStart + from, seg.mediaStart + to, seg.outputStart - seg.mediaStart - start,
                         i});
      }
    }
    for (MfsOutputPin* pin : outputs_) {
      pin->ended = false;
      if (pin->IsConnected()) (void)pin->DeliverNewSegment(start, stop, 1.0);
    }
    streaming_ = std::make_unique<Thread>([this, parts](StopToken token) { Stream(token, parts); }, "media source");
    return S_OK;
  }
  HRESULT OnStop() override {
    if (!streaming_) return S_OK;
    streaming_->RequestStop();
    for (MfsOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverBeginFlush();
    (void)streaming_->Join();
    streaming_.reset();
    for (MfsOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverEndFlush();
    return S_OK;
  }

 private:
  ~MediaFileSourceFilter() override {
    if (streaming_) {
      streaming_->RequestStop();
      for (MfsOutputPin* pin : outputs_)
        if (pin->IsConnected()) (void)pin->DeliverBeginFlush();
      streaming_.reset();
    }
  }

  MfsOutputPin* PinOfStream(int stream) const {
    if (range_) return outputs_.front();
    for (MfsOutputPin* pin : outputs_)
      if (pin->stream() == stream) return pin;
    return nullptr;
  }
  [[nodiscard]] bool AllEnded() const {
    return std::all_of(outputs_.begin(), outputs_.end(), [](MfsOutputPin* p) { return p->ended || !p->IsConnected(); });
  }

  // The file of a part, opened for the pins' streams: the one Load opened
  // while it has not been read yet, else opened again (a fresh open is the
  // surest start, whatever the container's seeking can do).
  HRESULT OpenPart(const MfsPart& part, std::unique_ptr<MfsFile>& file) {
    if (!range_ && fresh_ && open_) {
      fresh_ = false;
      file = std::move(open_);
      return S_OK;
    }
    std::vector<std::pair<int, MfsOutputFormat>> outputs;
    if (range_) {
      outputs.emplace_back(segmentStreams_[part.segment], outputs_.front()->format());
    } else {
      for (MfsOutputPin* pin : outputs_) outputs.emplace_back(pin->stream(), pin->format());
    }
    return MfsOpen(part.file, outputs, file);
  }

  void Stream(const StopToken& token, const std::vector<MfsPart>& parts) {
    bool failed = false;
    for (const MfsPart& part : parts) {
      if (token.StopRequested()) return;
      std::unique_ptr<MfsFile> file;
      // A file that went away or changed since it was loaded ends the stream as an error.
      if (Failed(OpenPart(part, file))) {
        failed = true;
        break;
      }
      if (!StreamPart(token, *file, part)) return;
      for (MfsOutputPin* pin : outputs_) pin->ended = false;
    }
    if (token.StopRequested()) return;
    if (failed) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    for (MfsOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverEndOfStream();
  }

  // Pushes one part; false when the stream is to end here.
  bool StreamPart(const StopToken& token, MfsFile& file, const MfsPart& part) {
    if (part.from > 0) {
      const std::int64_t ts = av_rescale_q(part.from + file.origin, kMfsTimeBase, AVRational{1, AV_TIME_BASE});
      // Seeking may land before the part (or fail, for a container without
      // an index): the cut below drops what comes before it.
      (void)av_seek_frame(file.format, -1, ts, AVSEEK_FLAG_BACKWARD);
      for (auto& s : file.streams) avcodec_flush_buffers(s->codec.codec);
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return false;
    bool going = true;
    while (going && !token.StopRequested()) {
      if (av_read_frame(file.format, packet) < 0) break;
      MfsStream* s = file.StreamAt(packet->stream_index);
      MfsOutputPin* pin = s != nullptr ? PinOfStream(s->index) : nullptr;
      if (s == nullptr || pin == nullptr || pin->ended || !pin->IsConnected()) {
        av_packet_unref(packet);
        continue;
      }
      const int sent = avcodec_send_packet(s->codec.codec, packet);
      av_packet_unref(packet);
      // A damaged packet is skipped; the stream goes on with the next.
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
      DrainDecoder(token, file, *s, *pin, part);
      if (AllEnded()) going = false;
    }
    av_packet_free(&packet);
    if (token.StopRequested()) return false;
    // The decoders' last frames, and the converters' last samples.
    for (auto& s : file.streams) {
      MfsOutputPin* pin = PinOfStream(s->index);
      if (pin == nullptr || pin->ended || !pin->IsConnected()) continue;
      (void)avcodec_send_packet(s->codec.codec, nullptr);
      DrainDecoder(token, file, *s, *pin, part);
      if (!s->out.video && s->codec.swr != nullptr && !pin->ended)
        (void)DeliverSound(*s, *pin, part, file.origin, file.format->streams[s->index]->time_base, nullptr);
    }
    return !token.StopRequested();
  }

  void DrainDecoder(const StopToken& token, MfsFile& file, MfsStream& s, MfsOutputPin& pin, const MfsPart& part) {
    AVFrame* frame = s.codec.frame;
    while (!token.StopRequested() && !pin.ended) {
      const int got = avcodec_receive_frame(s.codec.codec, frame);
      if (got < 0) return;  // EAGAIN, the end, or a frame it could not decode
      const AVStream& stream = *file.format->streams[s.index];
      const HRESULT hr = s.out.video ? DeliverPicture(s, pin, part, file.origin, stream, *frame)
                                     : DeliverSound(s, pin, part, file.origin, stream.time_base, frame);
      av_frame_unref(frame);
      if (hr != S_OK) pin.ended = true;
    }
  }

  HRESULT DeliverPicture(MfsStream& s, MfsOutputPin& pin, const MfsPart& part, ReferenceTime origin,
                         const AVStream& stream, const AVFrame& frame) {
    const std::int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE && s.nextPicture < 0) return S_OK;
    const ReferenceTime at = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, stream.time_base, kMfsTimeBase) - origin : s.nextPicture;
    const std::int64_t ticks = frame.pkt_duration > 0 ? frame.pkt_duration : 0;
    ReferenceTime length = ticks > 0 ? av_rescale_q(ticks, stream.time_base, kMfsTimeBase) : s.out.frameTime;
    if (length <= 0) length = 1;
    s.nextPicture = at + length;
    if (at >= part.to) {
      pin.ended = true;
      return S_FALSE;
    }
    if (at + length <= part.from) return S_OK;
    const AVPixelFormat target = s.out.pixelBits == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    s.codec.sws = sws_getCachedContext(s.codec.sws, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                       s.out.width, s.out.height, target, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                       nullptr, nullptr);
    if (s.codec.sws == nullptr) return S_OK;
    const int stride = s.out.width * (s.out.pixelBits / 8);
    picture_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(s.out.height));
    std::uint8_t* planes[1] = {picture_.data()};
    const int strides[1] = {stride};
    if (sws_scale(s.codec.sws, frame.data, frame.linesize, 0, frame.height, planes, strides) != s.out.height) return S_OK;
    MediaSample sample;
    sample.data = picture_;
    sample.hasTime = true;
    sample.start = std::max(at, part.from) + part.shift;
    sample.stop = std::min(at + length, part.to) + part.shift;
    if (sample.stop <= sample.start) sample.stop = sample.start + 1;
    return pin.Deliver(sample);
  }

  // Converts a decoded frame (null: what the converter still holds) to the
  // output format and pushes the samples that fall inside the part.
  HRESULT DeliverSound(MfsStream& s, MfsOutputPin& pin, const MfsPart& part, ReferenceTime origin, AVRational base,
                       const AVFrame* frame) {
    const MfsOutputFormat& out = s.out;
    if (frame != nullptr && frame->nb_samples <= 0) return S_OK;
    if (frame != nullptr && frame->extended_data == nullptr) return S_OK;
    if (frame != nullptr && s.codec.swr != nullptr &&
        (frame->ch_layout.nb_channels != s.swrChannels || frame->format != s.swrFormat ||
         frame->sample_rate != s.swrRate)) {
      swr_free(&s.codec.swr);
    }
    if (s.codec.swr == nullptr) {
      if (frame == nullptr) return S_OK;
      AVChannelLayout layout;
      av_channel_layout_default(&layout, out.channels);
      const AVSampleFormat format = out.bits == 8 ? AV_SAMPLE_FMT_U8 : out.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
      const int made = swr_alloc_set_opts2(&s.codec.swr, &layout, format, out.rate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                                           static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&layout);
      if (made < 0 || swr_init(s.codec.swr) < 0) {
        swr_free(&s.codec.swr);
        return S_OK;
      }
      s.swrChannels = frame->ch_layout.nb_channels;
      s.swrFormat = frame->format;
      s.swrRate = frame->sample_rate;
    }
    if (frame != nullptr) {
      const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) ? frame->ch_layout.nb_channels : 1;
      for (int i = 0; i < planes; ++i)
        if (frame->extended_data[i] == nullptr) return S_OK;
    }
    if (s.nextSample == AV_NOPTS_VALUE) {
      const std::int64_t pts = frame != nullptr ? frame->best_effort_timestamp : AV_NOPTS_VALUE;
      s.nextSample = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, base, AVRational{1, out.rate}) -
                                                 av_rescale(origin, out.rate, kUnitsPerSecond)
                                           : av_rescale(part.from, out.rate, kUnitsPerSecond);
    }
    const int room = swr_get_out_samples(s.codec.swr, frame != nullptr ? frame->nb_samples : 0);
    if (room <= 0) return S_OK;
    const int carried = out.bits == 24 ? 4 : out.bits / 8;  // 24-bit goes through 32-bit samples
    const std::size_t carriedFrame = static_cast<std::size_t>(out.channels) * static_cast<std::size_t>(carried);
    sound_.resize(static_cast<std::size_t>(room) * carriedFrame);
    std::uint8_t* target = sound_.data();
    const int n = swr_convert(s.codec.swr, &target, room,
                              frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                              frame != nullptr ? frame->nb_samples : 0);
    if (n <= 0) return S_OK;
    const std::int64_t first = s.nextSample;
    s.nextSample += n;
    const std::int64_t from = av_rescale(part.from, out.rate, kUnitsPerSecond);
    const std::int64_t to = av_rescale(part.to, out.rate, kUnitsPerSecond);
    if (first >= to) {
      pin.ended = true;
      return S_FALSE;
    }
    const std::int64_t skip = std::max<std::int64_t>(0, from - first);
    const std::int64_t count = std::min<std::int64_t>(n, to - first) - skip;
    if (count <= 0) return S_OK;
    std::uint8_t* data = sound_.data() + skip * static_cast<std::int64_t>(carriedFrame);
    std::size_t bytes = static_cast<std::size_t>(count) * carriedFrame;
    if (out.bits == 24) {
      // Packs each 32-bit sample's upper three bytes (little-endian).
      const std::size_t values = static_cast<std::size_t>(count) * static_cast<std::size_t>(out.channels);
      for (std::size_t i = 0; i < values; ++i) std::memmove(data + i * 3, data + i * 4 + 1, 3);
      bytes = values * 3;
    }
    const ReferenceTime startTime = av_rescale(first + skip, kUnitsPerSecond, out.rate);
    const ReferenceTime stopTime = av_rescale(first + skip + count, kUnitsPerSecond, out.rate);
    MediaSample sample;
    sample.data = std::span<const std::uint8_t>(data, bytes);
    sample.hasTime = true;
    sample.start = startTime + part.shift;
    sample.stop = stopTime + part.shift;
    const HRESULT hr = pin.Deliver(sample);
    if (first + n >= to) pin.ended = true;
    return hr;
  }

  bool loaded_ = false;
  bool range_ = false;
  bool fresh_ = false;
  std::u16string file_;
  std::unique_ptr<MfsFile> open_;  // the file Load opened, until the first play
  std::vector<MediaFileSegment> segments_;
  std::vector<int> segmentStreams_;
  std::vector<MfsOutputPin*> outputs_;
  std::vector<std::uint8_t> picture_;
  std::vector<std::uint8_t> sound_;
  std::unique_ptr<Thread> streaming_;
};

// A subtype made from a wave format tag or a four-character code.
GUID MfsSubtypeOfTag(std::uint32_t tag) {
  GUID g = kMediaSubtypePcm;
  g.Data1 = tag;
  return g;
}

}  // namespace

HRESULT CreateMediaFileSource(const IID& iid, void** out) {
  clip::QuietLibraries();
  return QueryNewObject(MakeComObject<MediaFileSourceFilter>(), iid, out);
}

HRESULT CreateMediaRangeSource(const MediaFileRange& range, IBaseFilter** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  clip::QuietLibraries();
  ComPtr<MediaFileSourceFilter> filter = MakeComObject<MediaFileSourceFilter>();
  const HRESULT hr = filter->LoadRange(range);
  if (Failed(hr)) return hr;
  return filter->QueryInterface(IBaseFilter::kIid, reinterpret_cast<void**>(out));
}

HRESULT ProbeMediaFileStreams(const std::u16string& file, std::vector<MediaFileStream>* streams) {
  if (streams == nullptr) return E_POINTER;
  streams->clear();
  std::unique_ptr<MfsFile> f;
  const HRESULT hr = MfsOpenFile(file, f);
  if (Failed(hr)) return hr;
  for (unsigned i = 0; i < f->format->nb_streams; ++i) {
    const AVStream& stream = *f->format->streams[i];
    if (!MfsOffered(stream)) continue;
    const AVCodecParameters& p = *stream.codecpar;
    MediaFileStream entry;
    entry.seconds = static_cast<double>(MfsDurationOf(*f->format, static_cast<int>(i))) / kUnitsPerSecond;
    MediaType mt;
    if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
      const int bits = p.codec_id == AV_CODEC_ID_PCM_U8      ? 8
                       : p.codec_id == AV_CODEC_ID_PCM_S16LE ? 16
                       : p.codec_id == AV_CODEC_ID_PCM_S24LE ? 24
                       : p.codec_id == AV_CODEC_ID_PCM_S32LE ? 32
                                                             : 0;
      if (bits != 0 && p.sample_rate > 0 && p.ch_layout.nb_channels > 0 && p.ch_layout.nb_channels <= 8) {
        mt = MakePcmMediaType(static_cast<std::uint32_t>(p.sample_rate), static_cast<std::uint16_t>(bits),
                              static_cast<std::uint16_t>(p.ch_layout.nb_channels));
      } else {
        std::uint32_t tag = p.codec_tag;
        if (tag == 0 || tag > 0xFFFF) {
          const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
          tag = av_codec_get_tag(tables, p.codec_id);
        }
        WaveFormatEx wf;
        wf.wFormatTag = static_cast<std::uint16_t>(tag);
        wf.nChannels = static_cast<std::uint16_t>(std::clamp(p.ch_layout.nb_channels, 0, 8));
        wf.nSamplesPerSec = static_cast<std::uint32_t>(std::max(p.sample_rate, 0));
        wf.nAvgBytesPerSec = static_cast<std::uint32_t>(std::max<std::int64_t>(p.bit_rate, 0) / 8);
        wf.nBlockAlign = static_cast<std::uint16_t>(std::max(p.block_align, 1));
        mt.majortype = kMediaTypeAudio;
        mt.subtype = MfsSubtypeOfTag(tag);
        mt.formattype = kFormatWaveFormatEx;
        mt.cbFormat = sizeof wf;
        mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(sizeof wf));
        if (mt.pbFormat == nullptr) return E_OUTOFMEMORY;
        std::memcpy(mt.pbFormat, &wf, sizeof wf);
      }
    } else {
      std::uint32_t tag = p.codec_tag;
      if (tag == 0) {
        const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
        tag = av_codec_get_tag(tables, p.codec_id);
      }
      VideoInfoHeader vi;
      vi.biWidth = p.width;
      vi.biHeight = p.height;
      vi.biBitCount = 24;
      vi.biCompression = tag;
      vi.AvgTimePerFrame = MfsFrameTimeOf(stream);
      mt.majortype = kMediaTypeVideo;
      mt.subtype = MfsSubtypeOfTag(tag);
      mt.formattype = kFormatVideoInfo;
      mt.cbFormat = sizeof vi;
      mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(sizeof vi));
      if (mt.pbFormat == nullptr) return E_OUTOFMEMORY;
      std::memcpy(mt.pbFormat, &vi, sizeof vi);
    }
    entry.type.Take(mt);
    streams->push_back(std::move(entry));
  }
  return S_OK;
}

}  // namespace plat
