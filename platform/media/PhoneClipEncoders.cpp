// The encoding side of the phone clip filters (PhoneClipFilters.h): the
// video encoders and the AAC encoder on libavcodec, the AMR encoders on
// opencore-amrnb (narrowband) and vo-amrwbenc (wideband), and the
// multiplexer on libavformat.
//
// The encoders encode on the thread that delivers to them and hand each
// packet on as it comes, with its times in reference time and the key
// frames marked as discontinuities (as the clip reader marks them). The
// multiplexer writes the file into memory, because the clip's index is only
// known at the end, and hands the whole file to the writer then.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <opencore-amrnb/interf_enc.h>
#include <vo-amrwbenc/enc_if.h>
}

#include "platform/media/ClipCodec.h"
#include "platform/media/FilterBase.h"
#include "platform/media/PhoneClipFilters.h"

namespace plat {
namespace {

// Compresses raw pictures and PCM sound for phone clips and packs the results into one MP4 or 3GP
// file. Each of the three filters takes its input through EncoderInputPin, which passes pin calls
// to the owning filter. An encoder opens its codec on connection, because the output type carries
// the codec's set-up bytes, and opens it anew after a flush or a finished run. The multiplexer
// starts a clip when leaving the stopped state and delivers the file once its connected inputs
// have ended. In each filter a mutex guards the codec or the clip between streaming and state
// changes.
constexpr ReferenceTime kDefaultEncoderFrameTime = kUnitsPerSecond / 15;
// What phones play of H.263 (its baseline as 3GP clips carry it): at most
// 15 pictures a second, at one of the picture sizes their clip formats list.
constexpr ReferenceTime kPhoneH263FrameTime = kUnitsPerSecond / 15;
constexpr std::int64_t kDefaultVideoBitRate = 128'000;
// Used while no bit rate was set through IMpeg4AudEnc.
constexpr std::int64_t kDefaultAacBitRate = 64'000;
// A clip larger than this in memory is refused (EC_ERRORABORT): a phone
// has no use for it.
constexpr std::size_t kLargestPhoneClip = std::size_t{1} << 30;

// The H.263 picture size pictures of `width` x `height` are encoded at:
// the largest of the phones' sizes (CIF, QCIF, sub-QCIF) that they cover,
// sub-QCIF for smaller ones.
void PhoneH263Size(int width, int height, int& outWidth, int& outHeight) {
  // Largest first, since the loop stops at the first size covered in both directions: 320 x 240
  // does not cover 352 x 288 and becomes 176 x 144. When none is covered, the last entry stays in
  // the outputs.
  static constexpr int kSizes[][2] = {{352, 288}, {176, 144}, {128, 96}};
  for (const auto& size : kSizes) {
    outWidth = size[0];
    outHeight = size[1];
    if (width >= size[0] && height >= size[1]) return;
  }
}

// The 13 sampling rates that AAC has an index for; setSamplesPerSec refuses others.
bool IsAacSampleRate(std::uint32_t rate) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                             24000, 22050, 16000, 12000, 11025, 8000, 7350};
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// The AAC rate a sound of `rate` is encoded at when nothing was set: its
// own, else the next one up (at most 48 kHz).
std::uint32_t AacRateFor(std::uint32_t rate) {
  // Must stay in rising order, as the first rate that is high enough is taken: 9000 gives 11025,
  // and 96000 runs off the end and gives 48000.
  static constexpr std::uint32_t kUp[] = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  for (std::uint32_t r : kUp)
    if (r >= rate) return r;
  return 48000;
}

// An input pin that hands everything to its filter's handlers.
template <typename Owner>
class EncoderInputPin final : public BasePin {
 public:
  // The pin passes itself along with each call, so that a filter with several inputs, as the
  // multiplexer is, can tell them apart. The owner must outlive the pin, which holds a plain
  // reference.
  EncoderInputPin(BaseFilter& filter, Owner& owner, std::u16string name = u"Input")
      : BasePin(filter, PINDIR_INPUT, std::move(name)), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return owner_.Accepts(*this, mt) ? S_OK : S_FALSE; }
  // A failure from the owner, such as a codec that does not open, is returned as the result of
  // completing the connection.
  HRESULT CompleteConnect(IPin*) override { return owner_.Connected(*this); }
  void BreakConnect() override { owner_.Disconnected(*this); }
  HRESULT Receive(const MediaSample& sample) override { return owner_.Receive(*this, sample); }
  HRESULT EndOfStream() override { return owner_.EndOfStream(*this); }
  HRESULT BeginFlush() override { return owner_.BeginFlush(*this); }
  HRESULT EndFlush() override { return owner_.EndFlush(*this); }
  HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) override {
    return owner_.NewSegment(*this, start, stop, rate);
  }

 private:
  Owner& owner_;
};

// --- video -----------------------------------------------------------------------------

class VideoEncoderFilter final : public RefCounted<BaseFilter> {
 public:
  using InputPin = EncoderInputPin<VideoEncoderFilter>;

  // One class serves both video formats; the codec id decides about scaling, the picture rate and
  // the set-up bytes.
  VideoEncoderFilter(const CLSID& clsid, AVCodecID id) : id_(id) {
    SetClassId(clsid);
    input_ = static_cast<InputPin*>(&AddPin(std::make_unique<InputPin>(*this, *this)));
    output_ = static_cast<clip::TypedOutputPin*>(&AddPin(std::make_unique<clip::TypedOutputPin>(*this)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  bool Accepts(const InputPin&, const MediaType& mt) const {
    if (!IsRgbVideo(mt)) return false;
    const VideoInfoHeader* vi = VideoInfoOf(mt);
    const int width = vi->biWidth;
    // A negative height marks a picture stored top row first; its size is the absolute value.
    const int height = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    // H.263 pictures are scaled to their size; MPEG-4 visual keeps the
    // pictures' own, and 4:2:0 pictures need even sizes.
    return id_ == AV_CODEC_ID_H263 || (width % 2 == 0 && height % 2 == 0);
  }

  HRESULT Connected(const InputPin&) {
    const MediaTypeHolder type = input_->ConnectedType();
    const VideoInfoHeader* vi = VideoInfoOf(type.get());
    if (vi == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    sourceWidth_ = vi->biWidth;
    sourceHeight_ = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
    // Receive uses this to turn the picture over while it is being converted.
    bottomUp_ = vi->biHeight > 0;
    // Anything other than 24 bits is read as four bytes a pixel, and Receive computes the row
    // length to match.
    source_ = vi->biBitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    frameTime_ = vi->AvgTimePerFrame > 0 ? vi->AvgTimePerFrame : kDefaultEncoderFrameTime;
    width_ = sourceWidth_;
    height_ = sourceHeight_;
    leaveOutPictures_ = false;
    if (id_ == AV_CODEC_ID_H263) {
      PhoneH263Size(sourceWidth_, sourceHeight_, width_, height_);
      // Has to be decided before the next line raises frameTime_. A source of 25 pictures a second
      // is faster than 15, so pictures are left out and the encoder runs at 15; a source of 10
      // keeps its own rate.
      leaveOutPictures_ = frameTime_ < kPhoneH263FrameTime;
      frameTime_ = std::max(frameTime_, kPhoneH263FrameTime);
    }
    // The encoder must be open before the output type is built: only then does the context hold
    // the set-up bytes that go into the type.
    const HRESULT hr = OpenCodec();
    if (Failed(hr)) return hr;
    const std::span<const std::uint8_t> setup(codec_->codec->extradata,
                                              static_cast<std::size_t>(std::max(codec_->codec->extradata_size, 0)));
    MediaTypeHolder out = clip::CompressedVideoType(id_, width_, height_, frameTime_, setup);
    if (out.empty()) return VFW_E_TYPE_NOT_ACCEPTED;
    output_->SetType(std::move(out));
    return S_OK;
  }
  void Disconnected(const InputPin&) {
    std::lock_guard lock(mutex_);
    // Without a codec Receive answers S_FALSE, and EndFlush and OnPause have nothing to open
    // again.
    codec_.reset();
    output_->SetType(MediaTypeHolder{});
  }

  HRESULT Receive(const InputPin&, const MediaSample& sample) {
    std::lock_guard lock(mutex_);
    if (!codec_ || flushing_) return S_FALSE;
    const int bytesPerPixel = source_ == AV_PIX_FMT_BGR24 ? 3 : 4;
    // Rounds up to a multiple of four: 175 pixels of 3 bytes are 525 bytes, stored as 528.
    const int stride = (sourceWidth_ * bytesPerPixel + 3) & ~3;  // DIB rows are 4-byte aligned
    // A buffer too short for the whole picture is passed over without ending the stream;
    // converting it would read past its end.
    if (sample.data.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(sourceHeight_)) return S_OK;
    // Turns the time into encoder ticks, one tick being one picture's time, rounded to the
    // nearest. At 25 pictures a second into 15, the pictures fall at 0, 0.6, 1.2, 1.8 and 2.4,
    // rounded to 0, 1, 1, 2 and 2, so the third and the fifth are left out below.
    std::int64_t pts = sample.hasTime ? av_rescale_q_rnd(sample.start, clip::kTimeBase, codec_->codec->time_base,
                                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF))
                                      : lastPts_ + 1;
    // Pictures coming faster than the encoder's rate: those that fall on
    // the time of the one before are left out.
    if (leaveOutPictures_ && sample.hasTime && lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return S_OK;
    AVFrame* frame = codec_->frame;
    // The encoder may still hold a reference to the buffer sent last time; this gives the frame a
    // buffer of its own before new pixels are written into it.
    if (av_frame_make_writable(frame) < 0) return E_OUTOFMEMORY;
    // Returns the existing converter while sizes and formats stay the same and builds a new one
    // when they differ.
    codec_->sws = sws_getCachedContext(codec_->sws, sourceWidth_, sourceHeight_, source_, width_, height_,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (codec_->sws == nullptr) return E_OUTOFMEMORY;
    // A DIB with a positive height holds its bottom row first.
    const std::uint8_t* rows[1] = {sample.data.data()};
    int strides[1] = {stride};
    if (bottomUp_) {
      // Conversion begins at the last stored row, which is the top of the picture, and the
      // negative stride walks back. With 144 rows of 528 bytes it begins at 143 * 528 = 75504.
      rows[0] = sample.data.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(sourceHeight_ - 1);
      strides[0] = -stride;
    }
    if (sws_scale(codec_->sws, rows, strides, 0, sourceHeight_, frame->data, frame->linesize) != height_) return S_OK;
    // Reached by sources that do not leave pictures out: a repeated or earlier time moves to one
    // tick after the last instead of the picture being lost.
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;  // the encoder wants rising times
    lastPts_ = pts;
    frame->pts = pts;
    // A picture the encoder refuses is dropped and the stream goes on.
    if (avcodec_send_frame(codec_->codec, frame) < 0) return S_OK;
    return DeliverPackets();
  }

  HRESULT EndOfStream(const InputPin&) {
    {
      // The block ends before the end of stream is passed on, so that call is made without the
      // lock; the last packets are still delivered under it.
      std::lock_guard lock(mutex_);
      if (codec_ && !flushing_) {
        (void)avcodec_send_frame(codec_->codec, nullptr);
        (void)DeliverPackets();
        // An encoder that was drained takes no more pictures: the next run opens it again.
        drained_ = true;
      }
    }
    return output_->DeliverEndOfStream();
  }
  HRESULT BeginFlush(const InputPin&) {
    // The lock is not taken here, because Receive may hold it while a delivery waits downstream,
    // and the flush below is what releases that delivery. This is why the flag is atomic.
    flushing_ = true;
    return output_->DeliverBeginFlush();
  }
  HRESULT EndFlush(const InputPin&) {
    {
      // Taking the lock waits for a Receive still at work. Opening the encoder again drops the
      // pictures it holds and resets the last time, so earlier times are accepted after a seek.
      // The flag is cleared after that, and until then Receive refuses samples.
      std::lock_guard lock(mutex_);
      if (codec_) (void)OpenCodec();
    }
    flushing_ = false;
    return output_->DeliverEndFlush();
  }
  HRESULT NewSegment(const InputPin&, ReferenceTime start, ReferenceTime stop, double rate) {
    return output_->DeliverNewSegment(start, stop, rate);
  }

 protected:
  HRESULT OnPause(FilterState from) override {
    std::lock_guard lock(mutex_);
    // Opens the encoder again only if it has been used since it was last opened; after a fresh
    // connection it is still ready.
    if (from == State_Stopped && codec_ && (drained_ || lastPts_ != AV_NOPTS_VALUE)) return OpenCodec();
    return S_OK;
  }

 private:
  // Opens (again) the encoder for the connected pictures (the lock held).
  HRESULT OpenCodec() {
    const AVCodec* encoder = avcodec_find_encoder(id_);
    if (encoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    // Everything is built in a local object and moved to codec_ at the end, so a failure on the
    // way leaves the previous codec in place.
    auto codec = std::make_unique<clip::Codec>();
    codec->codec = avcodec_alloc_context3(encoder);
    codec->frame = av_frame_alloc();
    codec->packet = av_packet_alloc();
    if (codec->codec == nullptr || codec->frame == nullptr || codec->packet == nullptr) return E_OUTOFMEMORY;
    AVCodecContext* c = codec->codec;
    c->width = width_;
    c->height = height_;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // MPEG-4 visual keeps its time unit to 16 bits.
    int num = 0, den = 0;
    (void)av_reduce(&num, &den, frameTime_, kUnitsPerSecond, 65535);
    if (num <= 0 || den <= 0) return VFW_E_TYPE_NOT_ACCEPTED;
    // One tick is one picture's time, and the frame rate is its inverse. The reduction above may
    // approximate, as both numbers are held to 65535.
    c->time_base = AVRational{num, den};
    c->framerate = AVRational{den, num};
    c->bit_rate = kDefaultVideoBitRate;
    // About one key picture a second: 15 at 15 pictures a second. Pictures that last longer than a
    // second would give 0, hence the lower limit of 1.
    c->gop_size = std::max(1, den / num);
    // Without B pictures the packets come out in display order; the multiplexer relies on this
    // when it uses one value for both the decoding and the presentation time.
    c->max_b_frames = 0;
    // The clip's sample description holds MPEG-4's set-up bytes.
    if (id_ == AV_CODEC_ID_MPEG4) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, encoder, nullptr) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
    codec->frame->format = AV_PIX_FMT_YUV420P;
    codec->frame->width = width_;
    codec->frame->height = height_;
    // The frame's format and size must be set before this call, since the buffer is laid out from
    // them.
    if (av_frame_get_buffer(codec->frame, 0) < 0) return E_OUTOFMEMORY;
    codec_ = std::move(codec);
    // No picture has been encoded yet: the first one may have any time, and OnPause sees an unused
    // encoder.
    lastPts_ = AV_NOPTS_VALUE;
    drained_ = false;
    return S_OK;
  }

  // Hands on every packet the encoder has ready (the lock held).
  HRESULT DeliverPackets() {
    AVPacket* packet = codec_->packet;
    for (;;) {
      const int got = avcodec_receive_packet(codec_->codec, packet);
      // A negative result covers an encoder that wants more input, one that is fully drained, and
      // an error; each ends the loop and lets the stream go on.
      if (got < 0) return S_OK;
      MediaSample sample;
      sample.data = std::span<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size));
      sample.hasTime = packet->pts != AV_NOPTS_VALUE;
      sample.start = av_rescale_q(packet->pts, codec_->codec->time_base, clip::kTimeBase);
      // If the encoder gives no duration, the packet is taken to last one picture's time.
      sample.stop = sample.start + (packet->duration > 0
                                        ? av_rescale_q(packet->duration, codec_->codec->time_base, clip::kTimeBase)
                                        : frameTime_);
      sample.discontinuity = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      const HRESULT hr = output_->Deliver(sample);
      // The sample refers to the packet's own memory, so the packet is released only after the
      // delivery has returned.
      av_packet_unref(packet);
      // A refusal from downstream goes back through Receive to whoever delivered the picture.
      if (hr != S_OK) return hr;
    }
  }

  const AVCodecID id_;
  InputPin* input_ = nullptr;
  clip::TypedOutputPin* output_ = nullptr;
  std::mutex mutex_;  // guards the codec and the picture's description
  std::unique_ptr<clip::Codec> codec_;
  std::atomic<bool> flushing_{false};
  int sourceWidth_ = 0, sourceHeight_ = 0;  // the pictures received
  int width_ = 0, height_ = 0;              // the pictures encoded
  bool leaveOutPictures_ = false;
  bool bottomUp_ = true;
  AVPixelFormat source_ = AV_PIX_FMT_BGRA;
  ReferenceTime frameTime_ = kDefaultEncoderFrameTime;
  // Time of the last picture in encoder ticks; AV_NOPTS_VALUE means none since the encoder was
  // opened.
  std::int64_t lastPts_ = AV_NOPTS_VALUE;
  bool drained_ = false;
};

// --- sound -----------------------------------------------------------------------------

enum class SoundEncoderKind { Aac, Amr };

// The AMR encoders' states (narrowband or wideband).
struct AmrState {
  // OpenCodec starts one of the two, and EncodeWhole uses whichever is set.
  void* narrow = nullptr;
  void* wide = nullptr;
  AmrState() = default;
  // Copying is ruled out because the destructor releases the handles, and two owners would release
  // them twice.
  AmrState(const AmrState&) = delete;
  AmrState& operator=(const AmrState&) = delete;
  ~AmrState() {
    if (narrow != nullptr) Encoder_Interface_exit(narrow);
    if (wide != nullptr) E_IF_exit(wide);
  }
};

struct AacSettings {
  std::uint32_t bitRate = 0;       // 0: the default
  std::uint16_t channels = 0;      // 0: the input's (at most two)
  std::uint32_t samplesPerSec = 0;  // 0: the input's, or the next AAC rate up
  // This and the next two fields do not change how the sound is encoded; OpenCodec writes them
  // into the output's format when they are not 0.
  std::uint32_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t avgBytesPerSec = 0;
};

// Encodes PCM as AAC or AMR along one path: the resampler brings the input to the encoder's rate
// and channels, a FIFO collects the result, and EncodeWhole takes it out in whole codec frames.
// The settings reach the encoder by way of Change, which opens it again when an input is
// connected.
class SoundEncoderFilter final : public RefCounted<BaseFilter, IMpeg4AudEnc> {
 public:
  using InputPin = EncoderInputPin<SoundEncoderFilter>;

  SoundEncoderFilter(const CLSID& clsid, SoundEncoderKind kind) : kind_(kind) {
    SetClassId(clsid);
    input_ = static_cast<InputPin*>(&AddPin(std::make_unique<InputPin>(*this, *this)));
    output_ = static_cast<clip::TypedOutputPin*>(&AddPin(std::make_unique<clip::TypedOutputPin>(*this)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // The class implements IMpeg4AudEnc for both kinds, but an AMR encoder does not hand the
    // interface out.
    if (kind_ == SoundEncoderKind::Aac) return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking, IMpeg4AudEnc>(iid, out);
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  // --- IMpeg4AudEnc (the AAC encoder only) ---
  HRESULT setBitrate(std::uint32_t bitsPerSecond) override {
    // The limits are inclusive. 0 is refused here as well, so a bit rate that was set cannot be
    // turned back into the default.
    if (bitsPerSecond < 8000 || bitsPerSecond > 320000) return E_INVALIDARG;
    return Change([&](AacSettings& s) { s.bitRate = bitsPerSecond; });
  }
  // Gives back the stored setting: 0 while nothing was set, not the default that the encoder then
  // uses.
  HRESULT getBitrate(std::uint32_t* bitsPerSecond) override { return Read(bitsPerSecond, &AacSettings::bitRate); }
  HRESULT setChannels(std::uint16_t channels) override {
    if (channels < 1 || channels > 2) return E_INVALIDARG;
    return Change([&](AacSettings& s) { s.channels = channels; });
  }
  HRESULT getChannels(std::uint16_t* channels) override { return Read(channels, &AacSettings::channels); }
  HRESULT setSamplesPerSec(std::uint32_t samplesPerSec) override {
    if (!IsAacSampleRate(samplesPerSec)) return E_INVALIDARG;
    return Change([&](AacSettings& s) { s.samplesPerSec = samplesPerSec; });
  }
  HRESULT getSamplesPerSec(std::uint32_t* samplesPerSec) override {
    return Read(samplesPerSec, &AacSettings::samplesPerSec);
  }
  HRESULT setBlockAlign(std::uint32_t blockAlign) override {
    return Change([&](AacSettings& s) { s.blockAlign = blockAlign; });
  }
  HRESULT exchangeBlockUnit(std::uint32_t* unit) override { return unit == nullptr ? E_POINTER : S_OK; }
  HRESULT setBitsPerSample(std::uint16_t bits) override {
    return Change([&](AacSettings& s) { s.bitsPerSample = bits; });
  }
  HRESULT getBitsPerSample(std::uint16_t* bits) override { return Read(bits, &AacSettings::bitsPerSample); }
  HRESULT setAvgBytesPerSec(std::uint32_t bytesPerSecond) override {
    return Change([&](AacSettings& s) { s.avgBytesPerSec = bytesPerSecond; });
  }

  bool Accepts(const InputPin&, const MediaType& mt) const {
    if (!IsPcmAudio(mt)) return false;
    const WaveFormatEx* wf = WaveFormatOf(mt);
    // 16 bits are required because the resampler is always set up for 16-bit interleaved input; it
    // brings the rate and the channels to what the encoder takes.
    return wf->wBitsPerSample == 16 && wf->nChannels >= 1 && wf->nChannels <= 8 && wf->nSamplesPerSec >= 1000 &&
           wf->nSamplesPerSec <= 192000;
  }

  HRESULT Connected(const InputPin&) {
    std::lock_guard lock(mutex_);
    const MediaTypeHolder type = input_->ConnectedType();
    const WaveFormatEx* wf = WaveFormatOf(type.get());
    if (wf == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    // A rate other than 0 also tells Change that an input is connected; Disconnected sets it back
    // to 0.
    inRate_ = static_cast<int>(wf->nSamplesPerSec);
    inChannels_ = wf->nChannels;
    return OpenCodec();
  }
  void Disconnected(const InputPin&) {
    std::lock_guard lock(mutex_);
    CloseCodec();
    inRate_ = 0;
    output_->SetType(MediaTypeHolder{});
  }

  HRESULT Receive(const InputPin&, const MediaSample& sample) {
    std::lock_guard lock(mutex_);
    if (!open_ || flushing_) return S_FALSE;
    const std::size_t frameBytes = static_cast<std::size_t>(inChannels_) * 2;
    // A frame is one sample for each channel; bytes left over at the end are not used. Ten bytes
    // of stereo are two frames of four.
    const int count = static_cast<int>(sample.data.size() / frameBytes);
    if (count <= 0) return S_OK;
    // The first sample after opening fixes the origin. Later times follow from the number of
    // samples encoded, so the times of later input samples are not consulted.
    if (origin_ == AV_NOPTS_VALUE) origin_ = sample.hasTime ? sample.start : 0;
    // An upper bound that includes what the resampler still holds from earlier calls; swr_convert
    // returns how much really came out, which may be nothing.
    const int room = swr_get_out_samples(swr_, count);
    if (room < 0) return E_FAIL;
    if (av_samples_alloc_array_and_samples(&converted_, nullptr, outChannels_, std::max(room, 1), outFormat_, 0) < 0)
      return E_OUTOFMEMORY;
    const std::uint8_t* in[1] = {sample.data.data()};
    const int n = swr_convert(swr_, converted_, room, in, count);
    HRESULT hr = S_OK;
    // The FIFO grows when needed, so a short write means that memory ran out.
    if (n > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), n) < n) hr = E_OUTOFMEMORY;
    // Freed before either return, as the next call allocates the array again.
    FreeConverted();
    if (hr != S_OK) return hr;
    return EncodeWhole(false);
  }

  HRESULT EndOfStream(const InputPin&) {
    {
      std::lock_guard lock(mutex_);
      if (open_ && !flushing_) {
        (void)EncodeWhole(true);
        drained_ = true;
      }
    }
    return output_->DeliverEndOfStream();
  }
  HRESULT BeginFlush(const InputPin&) {
    // Set without the lock, which Receive may be holding in a delivery that this flush has to
    // release.
    flushing_ = true;
    return output_->DeliverBeginFlush();
  }
  HRESULT EndFlush(const InputPin&) {
    {
      std::lock_guard lock(mutex_);
      // Opening again empties the FIFO and the resampler and clears the origin, so the sound after
      // a seek is timed from its own first sample.
      if (open_) (void)OpenCodec();
    }
    flushing_ = false;
    return output_->DeliverEndFlush();
  }
  HRESULT NewSegment(const InputPin&, ReferenceTime start, ReferenceTime stop, double rate) {
    return output_->DeliverNewSegment(start, stop, rate);
  }

 protected:
  HRESULT OnPause(FilterState from) override {
    std::lock_guard lock(mutex_);
    // Opens again if the encoder has had sound or was drained, so the times of a new run start
    // afresh.
    if (from == State_Stopped && open_ && (drained_ || origin_ != AV_NOPTS_VALUE)) return OpenCodec();
    return S_OK;
  }

 private:
  ~SoundEncoderFilter() override { CloseCodec(); }

  // Applies one change to the settings, in the stopped state only. Unconnected, the value is just
  // stored for the next OpenCodec; connected, the encoder is opened with it at once.
  template <typename Setter>
  HRESULT Change(Setter change) {
    std::lock_guard lock(mutex_);
    if (state() != State_Stopped) return VFW_E_NOT_STOPPED;
    AacSettings next = settings_;
    change(next);
    const AacSettings previous = settings_;
    settings_ = next;
    if (inRate_ == 0) return S_OK;
    // Connected: the output's type follows at once, for the reconnection that takes it on.
    const HRESULT hr = OpenCodec();
    if (Failed(hr)) {
      // The encoder refused the new settings: the old ones come back and the encoder is opened
      // with them, while the caller receives the first error.
      settings_ = previous;
      (void)OpenCodec();
    }
    return hr;
  }
  // Copies one settings field under the lock; the member pointer lets the getters share this code.
  template <typename T>
  HRESULT Read(T* value, T AacSettings::*field) {
    if (value == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *value = settings_.*field;
    return S_OK;
  }

  bool Wideband() const {
    const std::u16string name = filterName();
    // A name decides alone: with "Wb" in it the filter is wideband, without it narrowband at any
    // rate. Only an unnamed filter goes by the input, so 44100 gives wideband and 8000 narrowband.
    if (!name.empty()) return name.find(u"Wb") != std::u16string::npos;
    return inRate_ >= 16000;
  }

  void FreeConverted() {
    // The samples lie in one block that the first pointer refers to, so the block goes first and
    // the pointer array after it. av_freep also clears the pointers, which makes a second call
    // harmless.
    if (converted_ != nullptr) av_freep(&converted_[0]);
    av_freep(&converted_);
  }

  // Releases what OpenCodec and Receive allocate and may be called at any stage, even when nothing
  // is open. The settings and the input's format stay, so OpenCodec can follow directly.
  void CloseCodec() {
    FreeConverted();
    av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    swr_free(&swr_);
    codec_.reset();
    amr_.reset();
    open_ = false;
  }

  // Opens (again) the encoder and its resampler for the connected sound and
  // the settings, and gives the output its type (the lock held).
  HRESULT OpenCodec() {
    // The old encoder goes first and open_ stays false until the end, so after a failure on the
    // way Receive answers S_FALSE.
    CloseCodec();
    AVCodecID id = AV_CODEC_ID_AAC;
    std::int64_t bitRate = 0;
    std::span<const std::uint8_t> setup;
    if (kind_ == SoundEncoderKind::Aac) {
      outRate_ = static_cast<int>(settings_.samplesPerSec != 0 ? settings_.samplesPerSec
                                                               : AacRateFor(static_cast<std::uint32_t>(inRate_)));
      // Without a setting mono stays mono, and anything wider is mixed down to two channels.
      outChannels_ = settings_.channels != 0 ? settings_.channels : std::min(inChannels_, 2);
      bitRate = settings_.bitRate != 0 ? settings_.bitRate : kDefaultAacBitRate;
      // libavcodec's AAC encoder takes planar floating-point samples, so the resampler converts
      // the format too.
      outFormat_ = AV_SAMPLE_FMT_FLTP;
      const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
      if (encoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
      codec_ = std::make_unique<clip::Codec>();
      codec_->codec = avcodec_alloc_context3(encoder);
      codec_->frame = av_frame_alloc();
      codec_->packet = av_packet_alloc();
      if (codec_->codec == nullptr || codec_->frame == nullptr || codec_->packet == nullptr) return E_OUTOFMEMORY;
      AVCodecContext* c = codec_->codec;
      c->sample_fmt = outFormat_;
      c->sample_rate = outRate_;
      av_channel_layout_default(&c->ch_layout, outChannels_);
      c->bit_rate = bitRate;
      // Times are counted in samples, which lets samplesIn_ serve directly as a frame's time.
      c->time_base = AVRational{1, outRate_};
      // Asks for the set-up bytes in extradata instead of in the stream; they are read below and
      // go into the output type.
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(c, encoder, nullptr) < 0) return CloseCodec(), VFW_E_TYPE_NOT_ACCEPTED;
      frameSamples_ = c->frame_size > 0 ? c->frame_size : 1024;
      // A view into the codec context, not a copy: codec_ has to stay open until the output type
      // has been built from it.
      setup = std::span<const std::uint8_t>(c->extradata, static_cast<std::size_t>(std::max(c->extradata_size, 0)));
    } else {
      const bool wide = Wideband();
      id = wide ? AV_CODEC_ID_AMR_WB : AV_CODEC_ID_AMR_NB;
      outRate_ = wide ? 16000 : 8000;
      outChannels_ = 1;
      outFormat_ = AV_SAMPLE_FMT_S16;
      // Both are 20 milliseconds: 160 samples at 8000 a second, 320 at 16000.
      frameSamples_ = wide ? 320 : 160;
      // These describe the modes that EncodeWhole passes to the encoders, MR122 and wideband mode
      // 2, and have to change together with them.
      bitRate = wide ? 12650 : 12200;
      amr_ = std::make_unique<AmrState>();
      if (wide)
        amr_->wide = E_IF_init();
      else
        amr_->narrow = Encoder_Interface_init(0);
      if (amr_->wide == nullptr && amr_->narrow == nullptr) return CloseCodec(), E_OUTOFMEMORY;
    }
    AVChannelLayout inLayout{}, outLayout{};
    av_channel_layout_default(&inLayout, inChannels_);
    av_channel_layout_default(&outLayout, outChannels_);
    // Rate, channels and sample format are converted in this one step. The input is fixed at
    // 16-bit interleaved because Accepts lets nothing else connect.
    const int made = swr_alloc_set_opts2(&swr_, &outLayout, outFormat_, outRate_, &inLayout, AV_SAMPLE_FMT_S16,
                                         inRate_, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || swr_init(swr_) < 0) return CloseCodec(), E_OUTOFMEMORY;
    // Room for one frame to begin with; writing more makes the FIFO grow.
    fifo_ = av_audio_fifo_alloc(outFormat_, outChannels_, frameSamples_);
    if (fifo_ == nullptr) return CloseCodec(), E_OUTOFMEMORY;
    MediaTypeHolder out = clip::CompressedAudioType(id, outRate_, outChannels_, bitRate, setup);
    if (out.empty()) return CloseCodec(), VFW_E_TYPE_NOT_ACCEPTED;
    if (kind_ == SoundEncoderKind::Aac) {
      // What the caller set of the format is kept in the type the multiplexer sees.
      auto* wf = reinterpret_cast<WaveFormatEx*>(out.get().pbFormat);
      if (settings_.blockAlign != 0) wf->nBlockAlign = static_cast<std::uint16_t>(settings_.blockAlign);
      if (settings_.bitsPerSample != 0) wf->wBitsPerSample = settings_.bitsPerSample;
      if (settings_.avgBytesPerSec != 0) wf->nAvgBytesPerSec = settings_.avgBytesPerSec;
    }
    output_->SetType(std::move(out));
    open_ = true;
    drained_ = false;
    // Cleared so that the next sample received sets a new origin; OnPause also takes this value as
    // the sign of an unused encoder.
    origin_ = AV_NOPTS_VALUE;
    samplesIn_ = 0;
    return S_OK;
  }

  // Encodes every whole frame waiting; at the end also the rest, padded
  // with silence, and what the encoder still holds (the lock held).
  HRESULT EncodeWhole(bool last) {
    for (;;) {
      const int waiting = av_audio_fifo_size(fifo_);
      // Example with narrowband AMR and 400 samples waiting: two frames of 160 are encoded and 80
      // stay for the next call. With last set, those 80 are encoded as well.
      if (waiting == 0 || (waiting < frameSamples_ && !last)) break;
      const int take = std::min(waiting, frameSamples_);
      HRESULT hr = S_OK;
      if (kind_ == SoundEncoderKind::Aac) {
        AVFrame* frame = codec_->frame;
        // A fresh buffer is allocated for each frame, because the encoder may keep a reference to
        // the one before and the last frame may be shorter.
        av_frame_unref(frame);
        frame->nb_samples = take;
        frame->format = outFormat_;
        frame->sample_rate = outRate_;
        if (av_channel_layout_copy(&frame->ch_layout, &codec_->codec->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0)
          return E_OUTOFMEMORY;
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), take) < take) return E_FAIL;
        // The time is the number of samples sent before this frame; the origin is added when the
        // packets are delivered.
        frame->pts = samplesIn_;
        samplesIn_ += take;
        if (avcodec_send_frame(codec_->codec, frame) < 0) return S_OK;
        hr = DeliverAacPackets();
      } else {
        // Filled with zeros at full frame length, so a short last read leaves silence behind it.
        std::vector<std::int16_t> speech(static_cast<std::size_t>(frameSamples_), 0);
        void* planes[1] = {speech.data()};
        if (av_audio_fifo_read(fifo_, planes, take) < take) return E_FAIL;
        // Enough for the modes used: with its header byte, a frame takes 32 bytes in MR122 and 33
        // in wideband mode 2.
        std::uint8_t coded[64];
        const int size = amr_->wide != nullptr ? E_IF_encode(amr_->wide, 2, speech.data(), coded, 0)
                                               : Encoder_Interface_Encode(amr_->narrow, MR122, speech.data(), coded, 0);
        if (size <= 0) return S_OK;
        MediaSample sample;
        sample.data = std::span<const std::uint8_t>(coded, static_cast<std::size_t>(size));
        sample.hasTime = true;
        // Start and stop are both worked out from the running sample count, so rounding does not
        // add up and each stop equals the next start. After 50 narrowband frames the count is
        // 8000, exactly one second past the origin.
        sample.start = origin_ + av_rescale(samplesIn_, kUnitsPerSecond, outRate_);
        samplesIn_ += frameSamples_;
        sample.stop = origin_ + av_rescale(samplesIn_, kUnitsPerSecond, outRate_);
        // Each speech frame can be decoded from here on, so it is marked in the way the video
        // encoder marks key pictures.
        sample.discontinuity = true;
        hr = output_->Deliver(sample);
      }
      if (hr != S_OK) return hr;
    }
    // A null frame makes the AAC encoder give up the packets it still holds. The AMR encoders
    // return each frame at once and need no such step.
    if (last && kind_ == SoundEncoderKind::Aac) {
      (void)avcodec_send_frame(codec_->codec, nullptr);
      return DeliverAacPackets();
    }
    return S_OK;
  }

  HRESULT DeliverAacPackets() {
    AVPacket* packet = codec_->packet;
    for (;;) {
      // As in the video encoder, a negative result ends the loop whatever its cause.
      if (avcodec_receive_packet(codec_->codec, packet) < 0) return S_OK;
      MediaSample sample;
      sample.data = std::span<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size));
      sample.hasTime = true;
      sample.start = origin_ + av_rescale(packet->pts, kUnitsPerSecond, outRate_);
      // The duration is in samples as well; when it is missing, a full codec frame is assumed.
      sample.stop = sample.start + av_rescale(packet->duration > 0 ? packet->duration : frameSamples_,
                                              kUnitsPerSecond, outRate_);
      sample.discontinuity = true;
      const HRESULT hr = output_->Deliver(sample);
      // Released after the delivery, because the sample points into the packet.
      av_packet_unref(packet);
      if (hr != S_OK) return hr;
    }
  }

  const SoundEncoderKind kind_;
  InputPin* input_ = nullptr;
  clip::TypedOutputPin* output_ = nullptr;
  std::mutex mutex_;  // guards everything below
  AacSettings settings_;
  int inRate_ = 0, inChannels_ = 0;
  int outRate_ = 0, outChannels_ = 0;
  AVSampleFormat outFormat_ = AV_SAMPLE_FMT_S16;
  // Samples per channel in one codec frame; OpenCodec sets it before the FIFO is made.
  int frameSamples_ = 0;
  std::unique_ptr<clip::Codec> codec_;
  std::unique_ptr<AmrState> amr_;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  // Holds the resampler's output during a Receive; null between calls.
  std::uint8_t** converted_ = nullptr;
  bool open_ = false;
  bool drained_ = false;
  std::atomic<bool> flushing_{false};
  ReferenceTime origin_ = AV_NOPTS_VALUE;
  // Samples sent to the encoder since it was opened, counted at the output rate; this is the clock
  // for the output times.
  std::int64_t samplesIn_ = 0;
};

// --- multiplexer -----------------------------------------------------------------------

// The clip as libavformat writes it: into memory, with seeking back (the
// sizes of the boxes are written last).
struct ClipMemory {
  std::vector<std::uint8_t> bytes;
  // Where the next write goes. After a seek it may lie before the end, to patch earlier boxes, or
  // beyond it.
  std::size_t at = 0;
  bool tooLarge = false;
};

int WriteClipMemory(void* opaque, std::uint8_t* data, int size) {
  auto& m = *static_cast<ClipMemory*>(opaque);
  const auto n = static_cast<std::size_t>(size);
  if (m.at + n > kLargestPhoneClip) {
    // Remembered apart from the return value, so that Receive and EndOfStream can tell a clip that
    // grew too large from other write errors.
    m.tooLarge = true;
    return AVERROR(ENOSPC);
  }
  // Grows only when the write passes the end. Patching 4 bytes at 40 in a clip of 100 leaves it at
  // 100, and a gap left by seeking beyond the end is filled with zeros.
  if (m.bytes.size() < m.at + n) m.bytes.resize(m.at + n);
  std::memcpy(m.bytes.data() + m.at, data, n);
  m.at += n;
  return size;
}

std::int64_t SeekClipMemory(void* opaque, std::int64_t offset, int whence) {
  auto& m = *static_cast<ClipMemory*>(opaque);
  // A question about the size, not a move: the position stays as it is.
  if ((whence & AVSEEK_SIZE) != 0) return static_cast<std::int64_t>(m.bytes.size());
  std::int64_t base = 0;
  // The force flag is only a hint and is masked off so that the plain seek mode remains.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(m.at); break;
    case SEEK_END: base = static_cast<std::int64_t>(m.bytes.size()); break;
    default: return AVERROR(EINVAL);
  }
  const std::int64_t to = base + offset;
  // A position beyond the current end is allowed up to the size limit; the next write fills the
  // gap.
  if (to < 0 || to > static_cast<std::int64_t>(kLargestPhoneClip)) return AVERROR(EINVAL);
  m.at = static_cast<std::size_t>(to);
  return to;
}

// One clip in the making. The I/O context keeps a pointer to the memory member, so the object must
// stay at one address; it is not copyable and lives behind a unique_ptr.
struct ClipMuxer {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  ClipMemory memory;
  ClipMuxer() = default;
  ClipMuxer(const ClipMuxer&) = delete;
  ClipMuxer& operator=(const ClipMuxer&) = delete;
  ~ClipMuxer() {
    // The I/O context is taken away from the format first, as it is released separately below.
    if (format != nullptr) format->pb = nullptr;
    avformat_free_context(format);
    // The buffer is freed through the context, because libavformat may have replaced the one that
    // was handed in.
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

bool MuxTakesVideo(const MediaType& mt) {
  return mt.majortype == kMediaTypeVideo && VideoInfoOf(mt) != nullptr &&
         (mt.subtype == kSubtypeMpeg4Visual || mt.subtype == kSubtypeMpeg4VisualSecond || mt.subtype == kSubtypeH263 ||
          mt.subtype == kSubtypeH263Second);
}
bool MuxTakesAudio(const MediaType& mt) {
  const WaveFormatEx* wf = mt.majortype == kMediaTypeAudio ? WaveFormatOf(mt) : nullptr;
  // The extra bytes that cbSize announces must lie inside the format block, since AddAudioStream
  // copies that many from behind the structure.
  return wf != nullptr && sizeof(WaveFormatEx) + wf->cbSize <= mt.cbFormat && wf->nChannels > 0 &&
         wf->nSamplesPerSec > 0 &&
         (mt.subtype == kSubtypeAac || mt.subtype == kSubtypeAacSecond || mt.subtype == kSubtypeAmr ||
          mt.subtype == kSubtypeAmrSecond);
}

// Collects compressed video and sound in a ClipMuxer and sends the finished file as one sample.
// Open lays out the streams from the types connected at that moment; Receive adds packets; the
// EndOfStream that completes the inputs closes the file and delivers it.
class ClipMuxFilter final : public RefCounted<BaseFilter> {
 public:
  using InputPin = EncoderInputPin<ClipMuxFilter>;

  ClipMuxFilter() {
    SetClassId(CLSID_ZRQ_Mp4Mux);
    video_ = static_cast<InputPin*>(&AddPin(std::make_unique<InputPin>(*this, *this, u"Video")));
    audio_ = static_cast<InputPin*>(&AddPin(std::make_unique<InputPin>(*this, *this, u"Audio")));
    output_ = static_cast<clip::TypedOutputPin*>(&AddPin(std::make_unique<clip::TypedOutputPin>(*this, u"Output")));
    MediaType stream;
    stream.majortype = kMediaTypeStream;
    stream.subtype = kSubtypePhoneClipStream;
    stream.formattype = kFormatNone;
    // The output type does not depend on the inputs, so it is set once here and the output can be
    // connected before them.
    output_->SetType(MediaTypeHolder(stream));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  bool Accepts(const InputPin& pin, const MediaType& mt) const {
    return &pin == video_ ? MuxTakesVideo(mt) : MuxTakesAudio(mt);
  }
  // Nothing to prepare: the streams are created in Open, when it is known which inputs are
  // connected.
  HRESULT Connected(const InputPin&) { return S_OK; }
  void Disconnected(const InputPin&) {}

  HRESULT Receive(const InputPin& pin, const MediaSample& sample) {
    // The two inputs may deliver from different threads, and libavformat's context has to be used
    // by one at a time.
    std::lock_guard lock(mutex_);
    if (!muxer_ || failed_ || flushing_) return S_FALSE;
    const int index = StreamOf(pin);
    if (index < 0 || sample.data.empty()) return S_OK;
    // The time base is read from the stream at each sample, because avformat_write_header may have
    // replaced the one Open asked for.
    AVStream* stream = muxer_->format->streams[index];
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, static_cast<int>(sample.data.size())) < 0) {
      av_packet_free(&packet);
      return Fail(E_OUTOFMEMORY);
    }
    std::memcpy(packet->data, sample.data.data(), sample.data.size());
    packet->stream_index = index;
    std::int64_t& last = lastDts_[static_cast<std::size_t>(index)];
    std::int64_t pts = sample.hasTime ? av_rescale_q(sample.start, clip::kTimeBase, stream->time_base) : last + 1;
    // A time that does not rise is moved to one tick after the last: a second packet at 3000
    // becomes 3001. Each stream keeps its own last time.
    if (last != AV_NOPTS_VALUE && pts <= last) pts = last + 1;  // the index wants rising times
    last = pts;
    // The packets arrive in decoding order without B pictures, so both times are the same.
    packet->pts = packet->dts = pts;
    if (sample.hasTime && sample.stop > sample.start)
      packet->duration = av_rescale_q(sample.stop - sample.start, clip::kTimeBase, stream->time_base);
    // Sound packets all count as key frames. For video the discontinuity mark decides, which the
    // encoder sets on its key pictures.
    if (&pin != video_ || sample.discontinuity) packet->flags |= AV_PKT_FLAG_KEY;
    // libavformat holds packets back until it can write both streams in time order. It takes over
    // the packet's data, so the free below releases an empty shell.
    const int written = av_interleaved_write_frame(muxer_->format, packet);
    av_packet_free(&packet);
    if (written < 0) return Fail(muxer_->memory.tooLarge ? HResultFromWin32(112) : E_FAIL);
    return S_OK;
  }

  HRESULT EndOfStream(const InputPin& pin) {
    std::vector<std::uint8_t> file;
    {
      std::lock_guard lock(mutex_);
      if (!muxer_ || flushing_) return S_OK;
      if (&pin == video_) videoEnded_ = true;
      if (&pin == audio_) audioEnded_ = true;
      // The input that ends first only leaves its mark; the one that ends last goes on to finish
      // the file. An unconnected input is not waited for.
      if ((video_->IsConnected() && !videoEnded_) || (audio_->IsConnected() && !audioEnded_)) return S_OK;
      if (failed_) return S_OK;
      // Writes the index and goes back to fill in sizes, by way of SeekClipMemory.
      if (av_write_trailer(muxer_->format) < 0) return Fail(muxer_->memory.tooLarge ? HResultFromWin32(112) : E_FAIL);
      // Pushes what is still in the I/O buffer into memory. This may be the write that meets the
      // size limit, hence the second test after it.
      avio_flush(muxer_->io);
      if (muxer_->memory.tooLarge) return Fail(HResultFromWin32(112));
      // The bytes are moved out and the muxer dropped under the lock, so a late sample is refused.
      // The delivery then runs without the lock, on a vector local to this call.
      file = std::move(muxer_->memory.bytes);
      muxer_.reset();
    }
    MediaSample whole;
    whole.data = file;
    const HRESULT hr = output_->Deliver(whole);
    if (hr != S_OK) return hr;
    return output_->DeliverEndOfStream();
  }
  HRESULT BeginFlush(const InputPin&) {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      // Both inputs may be flushed for one seek; the flag keeps the second call from starting
      // another flush downstream.
      first = !flushing_;
      flushing_ = true;
    }
    return first ? output_->DeliverBeginFlush() : S_OK;
  }
  HRESULT EndFlush(const InputPin&) {
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      // Passed on only if the flag was still set, so a second input ending the same flush adds
      // nothing.
      last = flushing_;
      flushing_ = false;
    }
    return last ? output_->DeliverEndFlush() : S_OK;
  }
  // Not passed on: the output carries a file, not samples on a time line.
  HRESULT NewSegment(const InputPin&, ReferenceTime, ReferenceTime, double) { return S_OK; }

 protected:
  HRESULT OnPause(FilterState from) override {
    // A pause from running goes on with the clip that was begun.
    if (from != State_Stopped) return S_OK;
    std::lock_guard lock(mutex_);
    return Open();
  }
  HRESULT OnStop() override {
    std::lock_guard lock(mutex_);
    muxer_.reset();  // stopped before the end: nothing is written
    return S_OK;
  }

 private:
  int StreamOf(const InputPin& pin) const {
    if (&pin == video_) return videoStream_;
    if (&pin == audio_) return audioStream_;
    return -1;
  }

  // Reports the error to the graph and marks the clip as failed, after which Receive refuses
  // samples and EndOfStream writes no file. Called with the lock held.
  HRESULT Fail(HRESULT hr) {
    failed_ = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return S_FALSE;
  }

  // A new clip for what is connected (the lock held).
  HRESULT Open() {
    muxer_.reset();
    failed_ = false;
    flushing_ = false;
    videoEnded_ = audioEnded_ = false;
    videoStream_ = audioStream_ = -1;
    lastDts_[0] = lastDts_[1] = AV_NOPTS_VALUE;
    // Without a connected output the filter still pauses, but no muxer is made and Receive answers
    // S_FALSE.
    if (!output_->IsConnected()) return S_OK;
    const MediaTypeHolder videoType = video_->IsConnected() ? video_->ConnectedType() : MediaTypeHolder{};
    const MediaTypeHolder audioType = audio_->IsConnected() ? audio_->ConnectedType() : MediaTypeHolder{};
    if (videoType.empty() && audioType.empty()) return VFW_E_NOT_CONNECTED;
    // AMR and H.263 are only in the 3GPP brands; MPEG-4 visual and AAC make an MP4 file.
    const bool thirdGeneration =
        (!videoType.empty() && (videoType.get().subtype == kSubtypeH263 || videoType.get().subtype == kSubtypeH263Second)) ||
        (!audioType.empty() && (audioType.get().subtype == kSubtypeAmr || audioType.get().subtype == kSubtypeAmrSecond));
    // Built in a local object, so a failure on the way releases everything made so far and muxer_
    // stays null.
    auto muxer = std::make_unique<ClipMuxer>();
    if (avformat_alloc_output_context2(&muxer->format, nullptr, thirdGeneration ? "3gp" : "mp4", nullptr) < 0)
      return E_OUTOFMEMORY;
    constexpr int kClipIoBuffer = 64 * 1024;
    // Must come from av_malloc, as libavformat may free or replace it.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kClipIoBuffer));
    if (buffer == nullptr) return E_OUTOFMEMORY;
    muxer->io = avio_alloc_context(buffer, kClipIoBuffer, 1, &muxer->memory, nullptr, WriteClipMemory, SeekClipMemory);
    if (muxer->io == nullptr) {
      // Until the context exists nothing owns the buffer, so it is freed by hand here; afterwards
      // ~ClipMuxer does it.
      av_free(buffer);
      return E_OUTOFMEMORY;
    }
    muxer->format->pb = muxer->io;
    // Counts along with the indexes libavformat gives out in the order of creation. Video gets 0
    // and sound 1, or sound gets 0 when it is alone.
    int next = 0;
    if (!videoType.empty()) {
      if (Failed(AddVideoStream(*muxer, videoType.get()))) return VFW_E_TYPE_NOT_ACCEPTED;
      videoStream_ = next++;
    }
    if (!audioType.empty()) {
      if (Failed(AddAudioStream(*muxer, audioType.get()))) return VFW_E_TYPE_NOT_ACCEPTED;
      audioStream_ = next++;
    }
    // The codec parameters of both streams must be complete here, since the header is written from
    // them.
    if (avformat_write_header(muxer->format, nullptr) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
    muxer_ = std::move(muxer);
    return S_OK;
  }

  static HRESULT SetSetup(AVCodecParameters& p, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return S_OK;
    if (size > static_cast<std::size_t>(clip::kLargestCodecSetup)) return E_INVALIDARG;
    // The stream's parameters own this block and free it with libavutil, hence av_mallocz.
    // libavcodec asks for zeroed padding behind such data.
    p.extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (p.extradata == nullptr) return E_OUTOFMEMORY;
    std::memcpy(p.extradata, data, size);
    p.extradata_size = static_cast<int>(size);
    return S_OK;
  }

  static HRESULT AddVideoStream(ClipMuxer& muxer, const MediaType& mt) {
    const VideoInfoHeader* vi = VideoInfoOf(mt);
    AVStream* stream = avformat_new_stream(muxer.format, nullptr);
    if (stream == nullptr) return E_OUTOFMEMORY;
    AVCodecParameters& p = *stream->codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = mt.subtype == kSubtypeH263 || mt.subtype == kSubtypeH263Second ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4;
    p.width = vi->biWidth;
    p.height = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
    if (p.width <= 0 || p.height <= 0 || p.width > 8192 || p.height > 8192) return E_INVALIDARG;
    if (vi->AvgTimePerFrame > 0) {
      int num = 0, den = 0;
      (void)av_reduce(&num, &den, kUnitsPerSecond, vi->AvgTimePerFrame, 1 << 30);
      stream->avg_frame_rate = AVRational{num, den};
    }
    // The usual video clock: a picture of 1/15 second lasts 6000 ticks. This is a request that
    // writing the header may change.
    stream->time_base = AVRational{1, 90000};
    // The set-up bytes follow the VideoInfoHeader in the format block and reach to its end.
    return SetSetup(p, mt.pbFormat + sizeof(VideoInfoHeader), mt.cbFormat - sizeof(VideoInfoHeader));
  }

  static HRESULT AddAudioStream(ClipMuxer& muxer, const MediaType& mt) {
    const WaveFormatEx* wf = WaveFormatOf(mt);
    AVStream* stream = avformat_new_stream(muxer.format, nullptr);
    if (stream == nullptr) return E_OUTOFMEMORY;
    AVCodecParameters& p = *stream->codecpar;
    p.codec_type = AVMEDIA_TYPE_AUDIO;
    const bool aac = mt.subtype == kSubtypeAac || mt.subtype == kSubtypeAacSecond;
    // Both AMR kinds share a subtype test, so the wave tag or a rate of 16000 marks wideband and
    // anything else is taken as narrowband.
    p.codec_id = aac                                                                        ? AV_CODEC_ID_AAC
                 : (wf->wFormatTag == clip::kWaveTagAmrWb || wf->nSamplesPerSec == 16000) ? AV_CODEC_ID_AMR_WB
                                                                                            : AV_CODEC_ID_AMR_NB;
    p.sample_rate = static_cast<int>(wf->nSamplesPerSec);
    av_channel_layout_default(&p.ch_layout, wf->nChannels);
    // One AMR frame lasts 20 milliseconds, which is 320 samples at 16000 or 160 at 8000.
    if (!aac) p.frame_size = p.codec_id == AV_CODEC_ID_AMR_WB ? 320 : 160;
    // One tick for each sample, so a 20 millisecond frame at 8000 lasts 160 ticks.
    stream->time_base = AVRational{1, p.sample_rate};
    return SetSetup(p, mt.pbFormat + sizeof(WaveFormatEx), wf->cbSize);
  }

  InputPin* video_ = nullptr;
  InputPin* audio_ = nullptr;
  clip::TypedOutputPin* output_ = nullptr;
  std::mutex mutex_;  // guards everything below
  // Set from a successful Open until the file is finished or the graph stops; Receive takes null
  // as the sign to refuse samples.
  std::unique_ptr<ClipMuxer> muxer_;
  // Indexes into the muxer's streams and into lastDts_; -1 for an input that takes no part in this
  // clip.
  int videoStream_ = -1, audioStream_ = -1;
  std::int64_t lastDts_[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE};
  bool videoEnded_ = false, audioEnded_ = false;
  bool failed_ = false;
  bool flushing_ = false;
};

}  // namespace

HRESULT CreatePhoneVideoEncoderFilter(const IID& iid, void** out) {
  clip::QuietLibraries();
  return QueryNewObject(MakeComObject<VideoEncoderFilter>(CLSID_ZRQ_Mp4VidEncFilter, AV_CODEC_ID_MPEG4), iid, out);
}
HRESULT CreateH263EncoderFilter(const IID& iid, void** out) {
  clip::QuietLibraries();
  return QueryNewObject(MakeComObject<VideoEncoderFilter>(CLSID_ZRQ_H263VidEncFilter, AV_CODEC_ID_H263), iid, out);
}
HRESULT CreateAmrEncoderFilter(const IID& iid, void** out) {
  clip::QuietLibraries();
  // Narrowband or wideband is not chosen here: OpenCodec asks Wideband each time it opens the
  // encoder.
  return QueryNewObject(MakeComObject<SoundEncoderFilter>(CLSID_ZRQ_AmrAudEncFilter, SoundEncoderKind::Amr), iid, out);
}
HRESULT CreateAacEncoderFilter(const IID& iid, void** out) {
  clip::QuietLibraries();
  return QueryNewObject(MakeComObject<SoundEncoderFilter>(CLSID_ZRQ_Mp4AACAudEncFilter, SoundEncoderKind::Aac), iid,
                        out);
}
HRESULT CreatePhoneClipMuxFilter(const IID& iid, void** out) {
  clip::QuietLibraries();
  return QueryNewObject(MakeComObject<ClipMuxFilter>(), iid, out);
}

}  // namespace plat
