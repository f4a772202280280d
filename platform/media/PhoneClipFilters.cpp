// The phone clip reader and its decoders (PhoneClipFilters.h).
//
// The reader pushes every packet of the streams it offers from one
// streaming thread, in the file's order, so that each renderer holds at
// most the sample it is waiting to present. The decoders decode on that
// thread as the packets come and pass their pictures and sounds on.
#include "platform/media/PhoneClipFilters.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/ClipCodec.h"
#include "platform/media/FilterBase.h"
#include "platform/media/SourcePositions.h"
#include "platform/media/SystemFilters.h"
#include "platform/sync/Thread.h"
#include "platform/text/Unicode.h"

namespace plat {

namespace clip {

// Packs the header and the codec's setup bytes into one block: VideoInfoHeader first, setup
// straight after it. An empty holder is the sole failure signal, given for another codec, a side
// outside 1 to 8192, too much setup or no memory, so callers must test empty() before using the
// type.
MediaTypeHolder CompressedVideoType(AVCodecID id, int width, int height, ReferenceTime frameTime,
                                    std::span<const std::uint8_t> setup) {
  MediaTypeHolder holder;
  if (id != AV_CODEC_ID_MPEG4 && id != AV_CODEC_ID_H263 && id != AV_CODEC_ID_H264) return holder;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || setup.size() > kLargestCodecSetup) return holder;
  VideoInfoHeader vi;
  vi.biWidth = width;
  vi.biHeight = height;
  vi.biBitCount = 24;
  vi.biCompression = id == AV_CODEC_ID_MPEG4 ? kFourccMpeg4Visual : id == AV_CODEC_ID_H264 ? kFourccH264 : kFourccH263;
  vi.AvgTimePerFrame = frameTime;
  MediaType mt;
  mt.majortype = kMediaTypeVideo;
  mt.subtype = id == AV_CODEC_ID_MPEG4 ? kSubtypeMpeg4Visual : id == AV_CODEC_ID_H264 ? kSubtypeH264 : kSubtypeH263;
  mt.formattype = kFormatVideoInfo;
  // The header has no field for the setup's length here, so the total size carries it: 40 setup
  // bytes give sizeof vi + 40, and ClipDecoderFilter::Connected gets the 40 back by subtracting
  // the header.
  mt.cbFormat = static_cast<std::uint32_t>(sizeof vi + setup.size());
  mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(mt.cbFormat));
  if (mt.pbFormat == nullptr) return holder;
  std::memcpy(mt.pbFormat, &vi, sizeof vi);
  if (!setup.empty()) std::memcpy(mt.pbFormat + sizeof vi, setup.data(), setup.size());
  // The type goes to the holder once its block is complete, so no half-filled format can reach a
  // caller.
  holder.Take(mt);
  return holder;
}

// Audio counterpart of CompressedVideoType, with the same layout and the same empty holder on
// refusal. Here cbSize records the setup's length, and the decoder reads that field rather than
// working it out from the block size.
MediaTypeHolder CompressedAudioType(AVCodecID id, int rate, int channels, std::int64_t bitRate,
                                    std::span<const std::uint8_t> setup) {
  MediaTypeHolder holder;
  if (id != AV_CODEC_ID_AAC && id != AV_CODEC_ID_AMR_NB && id != AV_CODEC_ID_AMR_WB) return holder;
  if (rate <= 0 || channels <= 0 || channels > 8 || setup.size() > kLargestCodecSetup) return holder;
  WaveFormatEx wf;
  wf.wFormatTag = id == AV_CODEC_ID_AAC ? kWaveTagAac : id == AV_CODEC_ID_AMR_NB ? kWaveTagAmrNb : kWaveTagAmrWb;
  wf.nChannels = static_cast<std::uint16_t>(channels);
  wf.nSamplesPerSec = static_cast<std::uint32_t>(rate);
  // The field counts bytes, so 64000 bits per second becomes 8000. A negative bit rate is raised
  // to 0 before the cast, which would otherwise turn it into a huge unsigned value.
  wf.nAvgBytesPerSec = static_cast<std::uint32_t>(std::max<std::int64_t>(bitRate, 0) / 8);
  wf.nBlockAlign = 1;
  wf.cbSize = static_cast<std::uint16_t>(setup.size());
  MediaType mt;
  mt.majortype = kMediaTypeAudio;
  // Both AMR codecs share one subtype; what keeps narrow and wide band apart is wFormatTag, which
  // the decoder looks at when it connects.
  mt.subtype = id == AV_CODEC_ID_AAC ? kSubtypeAac : kSubtypeAmr;
  mt.formattype = kFormatWaveFormatEx;
  mt.cbFormat = static_cast<std::uint32_t>(sizeof wf + setup.size());
  mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(mt.cbFormat));
  if (mt.pbFormat == nullptr) return holder;
  std::memcpy(mt.pbFormat, &wf, sizeof wf);
  if (!setup.empty()) std::memcpy(mt.pbFormat + sizeof wf, setup.data(), setup.size());
  holder.Take(mt);
  return holder;
}

}  // namespace clip

namespace {

constexpr AVRational kClipTimeBase = clip::kTimeBase;
// A tenth of a second, taken off the start position when OnPause seeks.
constexpr ReferenceTime kClipSeekPreroll = kUnitsPerSecond / 10;
using clip::kLargestCodecSetup;
using clip::kWaveTagAac;
using clip::kWaveTagAmrNb;
using clip::kWaveTagAmrWb;

// The compressed type of a stream the decoders take, or an empty holder.
MediaTypeHolder CompressedTypeOf(const AVStream& stream) {
  const AVCodecParameters& p = *stream.codecpar;
  // The size is signed, so a negative one has to be refused before the cast to size_t below would
  // make it an enormous span.
  if (p.extradata_size < 0 || p.extradata_size > kLargestCodecSetup) return {};
  const std::span<const std::uint8_t> setup(p.extradata, static_cast<std::size_t>(p.extradata_size));
  if (p.codec_id == AV_CODEC_ID_MPEG4 || p.codec_id == AV_CODEC_ID_H263 || p.codec_id == AV_CODEC_ID_H264) {
    // The average rate is preferred and r_frame_rate is the fallback. A rate of 25/1 gives
    // kUnitsPerSecond / 25 per frame; if neither rate is usable the frame time is 0, meaning
    // unknown.
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    const ReferenceTime frameTime =
        rate.num > 0 && rate.den > 0 ? av_rescale(kUnitsPerSecond, rate.den, rate.num) : 0;
    return clip::CompressedVideoType(p.codec_id, p.width, p.height, frameTime, setup);
  }
  // Whatever is not one of the three video codecs lands here, subtitles and data streams included;
  // the codec test inside CompressedAudioType turns those into an empty holder.
  return clip::CompressedAudioType(p.codec_id, p.sample_rate, p.ch_layout.nb_channels, p.bit_rate, setup);
}

// Output for one stream of the file. It offers a single fixed type and accepts nothing but an
// equal one, because packets are passed on as they are stored and cannot be converted to suit a
// peer.
class ClipOutputPin final : public BasePin {
 public:
  ClipOutputPin(BaseFilter& filter, const char16_t* name, MediaTypeHolder type, int stream)
      : BasePin(filter, PINDIR_OUTPUT, name), type_(std::move(type)), stream_(stream) {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    return CopyMediaType(*mt, type_.get());
  }
  HRESULT CheckMediaType(const MediaType& mt) override { return MediaTypesEqual(mt, type_.get()) ? S_OK : S_FALSE; }
  [[nodiscard]] int stream() const { return stream_; }
  // Set when a packet reaches the stop position or the peer answers anything but S_OK; from then
  // on Stream discards this pin's packets. OnPause clears it before the thread is created.
  bool ended = false;  // streaming thread only

 private:
  MediaTypeHolder type_;
  int stream_;
};

// Owns the open file and the one packet reused for every read. Both release calls accept a null
// pointer inside, so a demuxer that Load abandons half-built is cleaned up correctly too.
struct ClipDemuxer {
  AVFormatContext* format = nullptr;
  AVPacket* packet = nullptr;
  ~ClipDemuxer() {
    av_packet_free(&packet);
    avformat_close_input(&format);
  }
};

// Reads a file into one pin per usable stream. Load must succeed first; going from stopped to
// paused then seeks and starts the thread that runs Stream, and OnStop ends it. While that thread
// lives, the demuxer belongs to it alone.
class PhoneClipReaderFilter final : public RefCounted<FileSourceBase, IFileSourceFilter> {
 public:
  PhoneClipReaderFilter() { SetClassId(CLSID_ZRQ_Mp4FileReaderFilter); }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IFileSourceFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Load(const char16_t* file, const MediaType* /*mt*/) override {
    if (file == nullptr) return E_POINTER;
    // demuxer_ is set at the very end of a successful Load, so one reader serves one file for its
    // whole life.
    if (demuxer_) return E_UNEXPECTED;
    const std::string path = WideToUtf8(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return HResultFromWin32(2);
    // Held locally until every check has passed, so each early return below closes the file by
    // itself.
    auto demuxer = std::make_unique<ClipDemuxer>();
    // Only the MPEG-4 family of containers: any other file is another reader's.
    if (avformat_open_input(&demuxer->format, path.c_str(), av_find_input_format("mp4"), nullptr) < 0)
      return VFW_E_UNSUPPORTED_STREAM;
    // Reads ahead into the file to fill in codec parameters and frame rates that CompressedTypeOf
    // relies on, so it has to come before the loop over the streams.
    if (avformat_find_stream_info(demuxer->format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    demuxer->packet = av_packet_alloc();
    if (demuxer->packet == nullptr) return E_OUTOFMEMORY;
    int videos = 0, audios = 0;
    for (unsigned i = 0; i < demuxer->format->nb_streams; ++i) {
      MediaTypeHolder type = CompressedTypeOf(*demuxer->format->streams[i]);
      if (type.empty()) continue;  // left to the system's rendering
      const bool video = type.get().majortype == kMediaTypeVideo;
      const char16_t* name = video ? (videos++ == 0 ? u"Video" : u"Video 2") : (audios++ == 0 ? u"Audio" : u"Audio 2");
      // The filter owns the pin and outputs_ merely borrows it. The file's own stream index is
      // stored because skipped streams leave gaps: if stream 0 is refused and stream 1 is video,
      // the first pin carries index 1.
      outputs_.push_back(
          static_cast<ClipOutputPin*>(&AddPin(std::make_unique<ClipOutputPin>(*this, name, std::move(type), static_cast<int>(i)))));
    }
    if (outputs_.empty()) return VFW_E_UNSUPPORTED_STREAM;
    ReferenceTime duration = 0;
    if (demuxer->format->duration != AV_NOPTS_VALUE && demuxer->format->duration > 0)
      duration = av_rescale_q(demuxer->format->duration, AVRational{1, AV_TIME_BASE}, kClipTimeBase);
    // A missing duration stays 0 and is refused like an empty one, since the play range is built
    // on this value.
    if (duration <= 0) return VFW_E_FILE_TOO_SHORT;
    positions_.SetDuration(duration);
    demuxer_ = std::move(demuxer);
    file_ = file;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* file) override {
    if (file == nullptr) return E_POINTER;
    *file = file_;
    return S_OK;
  }

  [[nodiscard]] bool HasFile() const override { return static_cast<bool>(demuxer_); }

 protected:
  HRESULT OnPause(FilterState from) override {
    // Pausing from the running state leaves the existing thread and file position alone; seeking
    // there would pull the demuxer from under Stream.
    if (from != State_Stopped || !demuxer_) return S_OK;
    ReferenceTime start = 0, stop = 0;
    positions_.Range(start, stop);
    // A little before the start: an AAC stream's first packet is the
    // encoder's priming, placed before time 0, and its decoder needs it to
    // give the first sound whole; the decoders drop what lies before the start.
    const std::int64_t ts = av_rescale_q(start - kClipSeekPreroll, kClipTimeBase, AVRational{1, AV_TIME_BASE});
    // Stream index -1 makes the target count in AV_TIME_BASE units, and the backward flag picks a
    // point at or before it. A start of 2 s asks for 1,900,000; a start of 0 asks for -100,000,
    // and a refusal of that negative target is let pass.
    if (av_seek_frame(demuxer_->format, -1, ts, AVSEEK_FLAG_BACKWARD) < 0 && start > 0) return E_FAIL;
    // The new segment goes out before the thread exists, so it is certain to reach each peer ahead
    // of the first sample.
    for (ClipOutputPin* pin : outputs_) {
      pin->ended = false;
      if (pin->IsConnected()) (void)pin->DeliverNewSegment(start, stop, 1.0);
    }
    // The range is captured by value: a change of positions during play does not touch the running
    // thread and counts from the next start.
    streaming_ = std::make_unique<Thread>([this, start, stop](StopToken token) { Stream(token, start, stop); },
                                          "clip reader");
    return S_OK;
  }
  // The order matters. The stop request comes first, so Stream leaves as soon as its current
  // delivery returns; beginning the flush makes a decoder refuse or release that delivery; and the
  // flush ends after the join, when no late sample can slip in behind it.
  HRESULT OnStop() override {
    if (!streaming_) return S_OK;
    streaming_->RequestStop();
    for (ClipOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverBeginFlush();
    (void)streaming_->Join();
    streaming_.reset();
    for (ClipOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverEndFlush();
    return S_OK;
  }

 private:
  // Covers a release without a stop. The thread works with demuxer_ and the pins, so it is told to
  // stop, and its delivery is released by the flush, before those members are destroyed.
  ~PhoneClipReaderFilter() override {
    if (streaming_) {
      streaming_->RequestStop();
      for (ClipOutputPin* pin : outputs_)
        if (pin->IsConnected()) (void)pin->DeliverBeginFlush();
      streaming_.reset();
    }
  }

  // Gives null for a stream that Load skipped; Stream relies on that to pass over its packets.
  ClipOutputPin* PinOfStream(int stream) const {
    for (ClipOutputPin* pin : outputs_)
      if (pin->stream() == stream) return pin;
    return nullptr;
  }

  // Thread body. A stop request leaves without a word to the peers, while the end of the file, a
  // read error or all pins being done leads to the end-of-stream calls at the bottom. Each packet
  // read must be unreferenced on every path before the next read.
  void Stream(const StopToken& token, ReferenceTime start, ReferenceTime stop) {
    AVFormatContext* format = demuxer_->format;
    AVPacket* packet = demuxer_->packet;
    while (!token.StopRequested()) {
      if (av_read_frame(format, packet) < 0) break;
      ClipOutputPin* pin = PinOfStream(packet->stream_index);
      if (pin == nullptr || pin->ended || !pin->IsConnected()) {
        av_packet_unref(packet);
        continue;
      }
      const AVRational base = format->streams[packet->stream_index]->time_base;
      // Presentation time is preferred, decoding time stands in for it, and with neither the
      // sample goes out untimed and is not tested against the stop.
      const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      MediaSample sample;
      // The sample borrows the packet's bytes, so the packet may be released only after Deliver
      // has returned.
      sample.data = std::span<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size));
      if (pts != AV_NOPTS_VALUE) {
        const ReferenceTime at = av_rescale_q(pts, base, kClipTimeBase);
        if (at >= stop) {
          pin->ended = true;  // this stream is done; the others may still have packets before the stop
          av_packet_unref(packet);
          if (std::all_of(outputs_.begin(), outputs_.end(), [](ClipOutputPin* p) { return p->ended || !p->IsConnected(); }))
            break;
          continue;
        }
        sample.hasTime = true;
        // Times are sent relative to the start. With a start of 2 s, a packet at 1.9 s read
        // because of the early seek gets -0.1 s, and DeliverSound recognises sound to be cut by
        // that negative time.
        sample.start = at - start;
        // A packet without a duration still gets a stop one unit after its start, so that no
        // sample is empty in time.
        sample.stop = sample.start + std::max<ReferenceTime>(av_rescale_q(packet->duration, base, kClipTimeBase), 1);
      }
      sample.discontinuity = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      const HRESULT hr = pin->Deliver(sample);
      av_packet_unref(packet);
      // S_FALSE counts as well as an error: a peer that is flushing or has no codec ends this
      // stream for the current run, while the other pins go on.
      if (hr != S_OK) pin->ended = true;
      if (token.StopRequested()) return;
    }
    // After a stop no end of stream is sent; OnStop is flushing the pins and the play has not
    // reached its end.
    if (token.StopRequested()) return;
    for (ClipOutputPin* pin : outputs_)
      if (pin->IsConnected()) (void)pin->DeliverEndOfStream();
  }

  std::unique_ptr<ClipDemuxer> demuxer_;
  // Borrowed pointers; the pins belong to the filter through AddPin.
  std::vector<ClipOutputPin*> outputs_;
  std::u16string file_;
  std::unique_ptr<Thread> streaming_;
};

// --- decoders --------------------------------------------------------------------------

enum class ClipDecoderKind { Video, H264, Amr, Aac };

// Besides the subtype, this makes sure the format block is at least as long as its header.
// Connected depends on that when it subtracts the header's size to find the setup bytes.
bool DecoderTakes(ClipDecoderKind kind, const MediaType& mt) {
  switch (kind) {
    case ClipDecoderKind::Video:
      return mt.majortype == kMediaTypeVideo && mt.formattype == kFormatVideoInfo &&
             mt.cbFormat >= sizeof(VideoInfoHeader) &&
             (mt.subtype == kSubtypeMpeg4Visual || mt.subtype == kSubtypeMpeg4VisualSecond ||
              mt.subtype == kSubtypeH263 || mt.subtype == kSubtypeH263Second);
    case ClipDecoderKind::H264:
      return mt.majortype == kMediaTypeVideo && mt.formattype == kFormatVideoInfo &&
             mt.cbFormat >= sizeof(VideoInfoHeader) && mt.subtype == kSubtypeH264;
    case ClipDecoderKind::Amr:
      return mt.majortype == kMediaTypeAudio && mt.formattype == kFormatWaveFormatEx &&
             mt.cbFormat >= sizeof(WaveFormatEx) && (mt.subtype == kSubtypeAmr || mt.subtype == kSubtypeAmrSecond);
    case ClipDecoderKind::Aac:
      return mt.majortype == kMediaTypeAudio && mt.formattype == kFormatWaveFormatEx &&
             mt.cbFormat >= sizeof(WaveFormatEx) && (mt.subtype == kSubtypeAac || mt.subtype == kSubtypeAacSecond);
  }
  // Reached only by a value outside the enumeration, since each case returns.
  return false;
}

class ClipDecoderFilter;

// Forwards each call to the owning filter, which keeps all the state. The bodies stand below
// ClipDecoderFilter because that class is only declared at this point.
class ClipDecoderInputPin final : public BasePin {
 public:
  ClipDecoderInputPin(BaseFilter& filter, ClipDecoderFilter& owner, ClipDecoderKind kind)
      : BasePin(filter, PINDIR_INPUT, u"Input"), owner_(owner), kind_(kind) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return DecoderTakes(kind_, mt) ? S_OK : S_FALSE; }
  HRESULT CompleteConnect(IPin* peer) override;
  void BreakConnect() override;
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) override;

 private:
  ClipDecoderFilter& owner_;
  ClipDecoderKind kind_;
};

using ClipDecoderOutputPin = clip::TypedOutputPin;
using ClipCodec = clip::Codec;

// One class for all four decoder kinds. Connecting the input opens the codec and fixes the output
// type; Receive feeds it a packet and DeliverDecoded passes on whatever comes out, all under
// codecMutex_. Flush, stop and end of stream each reset the codec so that it can start afresh.
class ClipDecoderFilter final : public RefCounted<BaseFilter> {
 public:
  ClipDecoderFilter(const CLSID& clsid, ClipDecoderKind kind) : kind_(kind) {
    SetClassId(clsid);
    input_ = static_cast<ClipDecoderInputPin*>(&AddPin(std::make_unique<ClipDecoderInputPin>(*this, *this, kind)));
    output_ = static_cast<ClipDecoderOutputPin*>(&AddPin(std::make_unique<ClipDecoderOutputPin>(*this)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  // Turns the input's agreed type into an open decoder and an output type. Everything is built in
  // a local codec and moved into codec_ at the end, so a failure on the way leaves the current
  // decoder untouched.
  HRESULT Connected() {
    const MediaTypeHolder type = input_->ConnectedType();
    const MediaType& mt = type.get();
    auto codec = std::make_unique<ClipCodec>();
    AVCodecID id = AV_CODEC_ID_NONE;
    std::span<const std::uint8_t> setup;
    int width = 0, height = 0, rate = 0, channels = 0;
    ReferenceTime frameTime = 0;
    if (IsVideo()) {
      const VideoInfoHeader* vi = VideoInfoOf(mt);
      if (vi == nullptr || vi->biWidth <= 0 || vi->biWidth > 8192 || vi->biHeight == 0) return VFW_E_TYPE_NOT_ACCEPTED;
      width = vi->biWidth;
      // A negative height marks rows stored top first; the decoder needs just the size, so -480
      // becomes 480.
      height = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
      if (height > 8192) return VFW_E_TYPE_NOT_ACCEPTED;
      frameTime = vi->AvgTimePerFrame;
      id = kind_ == ClipDecoderKind::H264                                   ? AV_CODEC_ID_H264
           : mt.subtype == kSubtypeH263 || mt.subtype == kSubtypeH263Second ? AV_CODEC_ID_H263
                                                                            : AV_CODEC_ID_MPEG4;
      setup = std::span<const std::uint8_t>(mt.pbFormat + sizeof(VideoInfoHeader), mt.cbFormat - sizeof(VideoInfoHeader));
    } else {
      const WaveFormatEx* wf = WaveFormatOf(mt);
      // The setup's length comes from the type itself, so header plus cbSize must fit in the
      // block, or the span below would run past its end.
      if (wf == nullptr || wf->nSamplesPerSec == 0 || wf->nChannels == 0 || wf->nChannels > 8 ||
          sizeof(WaveFormatEx) + wf->cbSize > mt.cbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
      rate = static_cast<int>(wf->nSamplesPerSec);
      channels = wf->nChannels;
      // For AMR either the wide-band tag or a rate of 16000 selects wide band; 8000 with any other
      // tag gives narrow band.
      id = kind_ == ClipDecoderKind::Aac ? AV_CODEC_ID_AAC
           : (wf->wFormatTag == kWaveTagAmrWb || wf->nSamplesPerSec == 16000) ? AV_CODEC_ID_AMR_WB
                                                                              : AV_CODEC_ID_AMR_NB;
      setup = std::span<const std::uint8_t>(mt.pbFormat + sizeof(WaveFormatEx), wf->cbSize);
    }
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (decoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    codec->codec = avcodec_alloc_context3(decoder);
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    if (codec->codec == nullptr || codec->packet == nullptr || codec->frame == nullptr) return E_OUTOFMEMORY;
    // Declares packet times to be in reference-time units. Receive can then store sample.start
    // unchanged, and the frames' timestamps come back in the same unit.
    codec->codec->pkt_timebase = kClipTimeBase;
    if (!setup.empty()) {
      // FFmpeg may read a little beyond the setup bytes, hence the zeroed padding. The memory must
      // come from its own allocator because the codec context frees it.
      codec->codec->extradata = static_cast<std::uint8_t*>(av_mallocz(setup.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (codec->codec->extradata == nullptr) return E_OUTOFMEMORY;
      std::memcpy(codec->codec->extradata, setup.data(), setup.size());
      codec->codec->extradata_size = static_cast<int>(setup.size());
    }
    if (IsVideo()) {
      codec->codec->width = width;
      codec->codec->height = height;
    } else {
      codec->codec->sample_rate = rate;
      av_channel_layout_default(&codec->codec->ch_layout, channels);
    }
    if (avcodec_open2(codec->codec, decoder, nullptr) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
    // The negative height announces a top-down picture, matching the order in which DeliverPicture
    // writes its rows; 16 bits matches the resampler's output format.
    MediaType out = IsVideo() ? MakeRgbVideoMediaType(width, -height, 32, frameTime)
                        : MakePcmMediaType(static_cast<std::uint32_t>(rate), 16, static_cast<std::uint16_t>(channels));
    MediaTypeHolder outType;
    outType.Take(out);
    output_->SetType(std::move(outType));
    // The sizes and the codec change under one lock, so Receive cannot pair a new decoder with the
    // old dimensions.
    std::lock_guard lock(codecMutex_);
    width_ = width;
    height_ = height;
    rate_ = rate;
    channels_ = channels;
    frameTime_ = frameTime;
    codec_ = std::move(codec);
    return S_OK;
  }
  // Once the codec is gone Receive answers S_FALSE, and the output has no type to offer until the
  // input is connected again.
  void Disconnected() {
    std::lock_guard lock(codecMutex_);
    codec_.reset();
    output_->SetType(MediaTypeHolder{});
  }

  HRESULT Receive(const MediaSample& sample) {
    std::lock_guard lock(codecMutex_);
    if (!codec_ || flushing_) return S_FALSE;
    AVPacket* packet = codec_->packet;
    // The sender keeps its bytes only for the length of this call, so they are copied into a
    // packet of our own, which also has the padding the decoder expects.
    if (av_new_packet(packet, static_cast<int>(sample.data.size())) < 0) return E_OUTOFMEMORY;
    if (!sample.data.empty()) std::memcpy(packet->data, sample.data.data(), sample.data.size());
    packet->pts = sample.hasTime ? sample.start : AV_NOPTS_VALUE;
    const int sent = avcodec_send_packet(codec_->codec, packet);
    av_packet_unref(packet);
    // A damaged packet is skipped; the stream goes on with the next.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return S_OK;
    // The answer from downstream travels back to the sender, and the reader ends the stream on
    // anything but S_OK. That is why a decoding error above is reported as S_OK.
    return DeliverDecoded();
  }

  // A null packet makes the decoder give up the frames it still holds, and these must go out
  // before the end of stream does. The lock is dropped before that last call.
  HRESULT EndOfStream() {
    {
      std::lock_guard lock(codecMutex_);
      if (codec_ && !flushing_) {
        (void)avcodec_send_packet(codec_->codec, nullptr);
        (void)DeliverDecoded();
        // A drained decoder accepts no more packets until it is flushed; without this a later run
        // on the same connection would decode nothing.
        avcodec_flush_buffers(codec_->codec);
      }
    }
    return output_->DeliverEndOfStream();
  }
  // Takes no lock, because Receive may hold it while waiting in a delivery downstream, and it is
  // this flush that lets it go. The flag is raised first so that further samples are refused at
  // once.
  HRESULT BeginFlush() {
    flushing_ = true;
    return output_->DeliverBeginFlush();
  }
  // Taking the lock waits for a Receive still under way. The flag falls only after the codec is
  // cleared, so new samples never meet frames left from before the flush.
  HRESULT EndFlush() {
    {
      std::lock_guard lock(codecMutex_);
      if (codec_) avcodec_flush_buffers(codec_->codec);
      nextAudio_ = AV_NOPTS_VALUE;
    }
    flushing_ = false;
    return output_->DeliverEndFlush();
  }
  HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) {
    return output_->DeliverNewSegment(start, stop, rate);
  }

 protected:
  HRESULT OnStop() override {
    std::lock_guard lock(codecMutex_);
    if (codec_) avcodec_flush_buffers(codec_->codec);
    nextAudio_ = AV_NOPTS_VALUE;
    return S_OK;
  }

 private:
  // Hands on every frame the decoder has ready (the codec lock held).
  HRESULT DeliverDecoded() {
    // One packet may yield no frame or several, so the loop runs until the decoder asks for more
    // input or has ended. Any other decoder error also just ends this round.
    for (;;) {
      AVFrame* frame = codec_->frame;
      const int got = avcodec_receive_frame(codec_->codec, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return S_OK;
      if (got < 0) return S_OK;
      const HRESULT hr = IsVideo() ? DeliverPicture(*frame) : DeliverSound(*frame);
      av_frame_unref(frame);
      if (hr != S_OK) return hr;
    }
  }

  HRESULT DeliverPicture(const AVFrame& frame) {
    if (frame.width != width_ || frame.height != height_) return S_OK;  // a size change mid-stream is not followed
    // Reuses the scaler while the frame's format stays the same and replaces it otherwise; the old
    // pointer may be freed in the call, so the result must always be stored back.
    codec_->sws = sws_getCachedContext(codec_->sws, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                       width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                       nullptr, nullptr);
    if (codec_->sws == nullptr) return S_OK;
    // Four bytes per pixel with no padding between rows: 640 by 480 takes 2560 bytes a row and
    // 1,228,800 in all.
    picture_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    std::uint8_t* planes[1] = {picture_.data()};
    const int strides[1] = {width_ * 4};
    if (sws_scale(codec_->sws, frame.data, frame.linesize, 0, frame.height, planes, strides) != height_) return S_OK;
    MediaSample sample;
    sample.data = picture_;
    const std::int64_t pts = frame.best_effort_timestamp;
    sample.hasTime = pts != AV_NOPTS_VALUE;
    sample.start = pts;
    // The length is the frame's own, else the connection's frame time, else one unit. When there
    // is no timestamp, start and stop mean nothing and hasTime tells the receiver so.
    sample.stop = pts + std::max<ReferenceTime>(frame.pkt_duration > 0 ? frame.pkt_duration : frameTime_, 1);
    return output_->Deliver(sample);
  }

  HRESULT DeliverSound(const AVFrame& frame) {
    if (frame.nb_samples <= 0) return S_OK;
    // Created at the first frame, because the sample format the decoder produces is read from the
    // frame itself. If it cannot be set up, the sound is dropped and the stream goes on.
    if (codec_->swr == nullptr) {
      if (swr_alloc_set_opts2(&codec_->swr, &codec_->codec->ch_layout, AV_SAMPLE_FMT_S16, rate_,
                              &codec_->codec->ch_layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate,
                              0, nullptr) < 0 ||
          swr_init(codec_->swr) < 0)
        return S_OK;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
    // An upper bound that includes samples the resampler has kept back; the true count is n, and
    // only that much of the buffer is used afterwards.
    const int room = swr_get_out_samples(codec_->swr, frame.nb_samples);
    if (room <= 0) return S_OK;
    sound_.resize(static_cast<std::size_t>(room) * frameBytes);
    std::uint8_t* out = sound_.data();
    const int n = swr_convert(codec_->swr, &out, room, const_cast<const std::uint8_t**>(frame.extended_data),
                              frame.nb_samples);
    if (n <= 0) return S_OK;
    ReferenceTime start = frame.best_effort_timestamp;
    // Sound without a time continues where the last block ended, or starts at 0 if nothing came
    // before it.
    if (start == AV_NOPTS_VALUE) start = nextAudio_ != AV_NOPTS_VALUE ? nextAudio_ : 0;
    const ReferenceTime length = av_rescale(n, kUnitsPerSecond, rate_);
    // Updated before anything is cut or dropped, so that a discarded block still moves the clock
    // on for an untimed one after it.
    nextAudio_ = start + length;
    // Sound before the segment's start (the encoder's priming, what a seek
    // read ahead of the start) is not played.
    int skip = 0;
    if (start < 0) {
      if (nextAudio_ <= 0) return S_OK;
      // For 1024 frames at 48000 Hz starting at -10 ms, the block ends near 11.3 ms; 480 frames
      // are skipped, the start moves to 0 and 544 frames are delivered.
      skip = static_cast<int>(std::min<std::int64_t>(n, av_rescale(-start, rate_, kUnitsPerSecond)));
      start += av_rescale(skip, kUnitsPerSecond, rate_);
      // Rounding can bring the skip up to the whole block even though it ends just after 0,
      // leaving nothing to deliver.
      if (skip >= n) return S_OK;
    }
    MediaSample sample;
    sample.data = std::span<const std::uint8_t>(sound_.data() + static_cast<std::size_t>(skip) * frameBytes,
                                                static_cast<std::size_t>(n - skip) * frameBytes);
    sample.hasTime = true;
    sample.start = start;
    sample.stop = nextAudio_;
    return output_->Deliver(sample);
  }

  [[nodiscard]] bool IsVideo() const { return kind_ == ClipDecoderKind::Video || kind_ == ClipDecoderKind::H264; }
  ClipDecoderKind kind_;
  ClipDecoderInputPin* input_ = nullptr;
  ClipDecoderOutputPin* output_ = nullptr;
  std::mutex codecMutex_;  // guards the codec and what it writes into
  std::unique_ptr<ClipCodec> codec_;
  // Atomic because BeginFlush and EndFlush write it without holding codecMutex_ while Receive
  // reads it.
  std::atomic<bool> flushing_{false};
  int width_ = 0, height_ = 0, rate_ = 0, channels_ = 0;
  ReferenceTime frameTime_ = 0;
  // End time of the last sound decoded; AV_NOPTS_VALUE means there is none to continue from, as
  // after a flush or stop.
  ReferenceTime nextAudio_ = AV_NOPTS_VALUE;
  // Kept between frames to avoid a new allocation each time. Delivered samples point straight into
  // these two buffers, so their contents last only until the next frame is converted.
  std::vector<std::uint8_t> picture_;
  std::vector<std::uint8_t> sound_;
};

HRESULT ClipDecoderInputPin::CompleteConnect(IPin*) { return owner_.Connected(); }
void ClipDecoderInputPin::BreakConnect() { owner_.Disconnected(); }
HRESULT ClipDecoderInputPin::Receive(const MediaSample& sample) { return owner_.Receive(sample); }
HRESULT ClipDecoderInputPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT ClipDecoderInputPin::BeginFlush() { return owner_.BeginFlush(); }
HRESULT ClipDecoderInputPin::EndFlush() { return owner_.EndFlush(); }
HRESULT ClipDecoderInputPin::NewSegment(ReferenceTime start, ReferenceTime stop, double rate) {
  return owner_.NewSegment(start, stop, rate);
}

void QuietClipLibraries() { clip::QuietLibraries(); }

}  // namespace

// The new reader has no file and no pins; until Load succeeds, pausing it does nothing.
HRESULT CreatePhoneClipReaderFilter(const IID& iid, void** out) {
  QuietClipLibraries();
  return QueryNewObject(MakeComObject<PhoneClipReaderFilter>(), iid, out);
}
HRESULT CreatePhoneVideoDecoderFilter(const IID& iid, void** out) {
  QuietClipLibraries();
  return QueryNewObject(MakeComObject<ClipDecoderFilter>(CLSID_ZRQ_Mp4VidDecFilter, ClipDecoderKind::Video), iid, out);
}
HRESULT CreateH264DecoderFilter(const IID& iid, void** out) {
  QuietClipLibraries();
  return QueryNewObject(MakeComObject<ClipDecoderFilter>(CLSID_H264VideoDecoder, ClipDecoderKind::H264), iid, out);
}
// Serves both AMR bands in spite of the class id: DecoderTakes sees their shared subtype, and
// Connected chooses the codec from the tag or the rate.
HRESULT CreateAmrDecoderFilter(const IID& iid, void** out) {
  QuietClipLibraries();
  return QueryNewObject(MakeComObject<ClipDecoderFilter>(CLSID_ZRQ_AmrNbAudDecFilter, ClipDecoderKind::Amr), iid, out);
}
HRESULT CreateAacDecoderFilter(const IID& iid, void** out) {
  QuietClipLibraries();
  return QueryNewObject(MakeComObject<ClipDecoderFilter>(CLSID_ZRQ_Mp4AACAudDecFilter, ClipDecoderKind::Aac), iid, out);
}

}  // namespace plat
