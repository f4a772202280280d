// The audio compression wrapper: PCM in, PCM out at the format its output
// pin was set to (libswresample converts rate, width and channels).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "platform/media/FilterBase.h"
#include "platform/media/SystemFilters.h"

namespace plat {
namespace {

// What the output offers before a format is set: the usual PCM formats.
constexpr std::array<std::uint32_t, 7> kConverterRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr std::array<std::uint16_t, 2> kConverterBits = {16, 8};
constexpr std::array<std::uint16_t, 2> kConverterChannels = {2, 1};
// 7 rates x 2 widths x 2 channel counts = 28 formats, numbered 0 to 27.
constexpr int kConverterCapCount =
    static_cast<int>(kConverterRates.size() * kConverterBits.size() * kConverterChannels.size());

// Reads the index as a mixed-radix number: channels change fastest, then width, then rate. Index
// 13 gives 13 / 4 = 3, so 22050 Hz, and the rest 1 gives 16 bits and mono. The index must be in
// range; GetStreamCaps checks it before calling.
WaveFormatEx ConverterCapFormat(int index) {
  const std::size_t perRate = kConverterBits.size() * kConverterChannels.size();
  const std::uint32_t rate = kConverterRates[static_cast<std::size_t>(index) / perRate];
  const std::size_t rest = static_cast<std::size_t>(index) % perRate;
  return MakePcmFormat(rate, kConverterBits[rest / kConverterChannels.size()],
                       kConverterChannels[rest % kConverterChannels.size()]);
}

// Both pins use this test. 24-bit samples are refused because SampleFormatOf has no format for
// them, and the PCM check comes first because the wave format is dereferenced after it.
bool ConverterTakes(const MediaType& mt) {
  if (!IsPcmAudio(mt)) return false;
  const WaveFormatEx* wf = WaveFormatOf(mt);
  return wf->wBitsPerSample != 24 && wf->nChannels <= 8;
}

// These are the interleaved formats, so a single data pointer describes a buffer with any number
// of channels.
AVSampleFormat SampleFormatOf(const WaveFormatEx& wf) {
  switch (wf.wBitsPerSample) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case 32: return AV_SAMPLE_FMT_S32;
    default: return AV_SAMPLE_FMT_NONE;
  }
}

// Output channel o takes the mean of the input channels that map to it:
// mono to many copies, many to mono averages, otherwise channel by channel.
std::vector<double> ChannelMatrix(int in, int out) {
  // An empty matrix tells Configure to leave the library's own mapping in place.
  if (in == out) return {};
  // One row per output channel, each with `in` weights. Outputs without a matching input keep
  // their zeros and are silent: going from 2 to 4 channels fills only the first two.
  std::vector<double> m(static_cast<std::size_t>(in * out), 0.0);
  for (int o = 0; o < out; ++o) {
    if (out == 1) {
      // Four inputs weigh 0.25 each, so the sum can't exceed full scale.
      for (int i = 0; i < in; ++i) m[static_cast<std::size_t>(i)] = 1.0 / in;
    } else if (in == 1) {
      m[static_cast<std::size_t>(o)] = 1.0;
    } else if (o < in) {
      // Inputs beyond the output count are dropped: from 6 channels to 2, only the first two are
      // heard.
      m[static_cast<std::size_t>(o * in + o)] = 1.0;
    }
  }
  return m;
}

class AudioConverterFilter;

// Holds no stream state of its own: samples and stream events go straight to the owning filter.
class ConverterInputPin final : public BasePin {
 public:
  ConverterInputPin(BaseFilter& filter, AudioConverterFilter& owner)
      : BasePin(filter, PINDIR_INPUT, u"Input"), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return ConverterTakes(mt) ? S_OK : S_FALSE; }
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) override;

 private:
  AudioConverterFilter& owner_;
};

// Without a chosen format the pin proposes the input's type but accepts any type the converter can
// produce; after SetFormat it proposes and accepts that one only.
class ConverterOutputPin final : public BasePin, public IAMStreamConfig {
 public:
  ConverterOutputPin(BaseFilter& filter, ConverterInputPin& input)
      : BasePin(filter, PINDIR_OUTPUT, u"Output"), input_(input) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IAMStreamConfig::kIid) {
      *out = static_cast<IAMStreamConfig*>(this);
      // The pointer handed out counts as a reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    return BasePin::QueryInterface(iid, out);
  }
  std::uint32_t AddRef() override { return BasePin::AddRef(); }
  std::uint32_t Release() override { return BasePin::Release(); }

  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    std::lock_guard lock(mutex_);
    if (!chosen_.empty()) return CopyMediaType(*mt, chosen_.get());
    const MediaTypeHolder in = input_.ConnectedType();
    if (in.empty()) return VFW_S_NO_MORE_ITEMS;
    return CopyMediaType(*mt, in.get());
  }
  HRESULT CheckMediaType(const MediaType& mt) override {
    // The input has to be connected first; until then every output type is refused.
    if (!input_.IsConnected() || !ConverterTakes(mt)) return S_FALSE;
    std::lock_guard lock(mutex_);
    return chosen_.empty() || MediaTypesEqual(mt, chosen_.get()) ? S_OK : S_FALSE;
  }

  HRESULT SetFormat(const MediaType* mt) override {
    // OnPause reads the formats when it leaves the stopped state, so a change is allowed only
    // before that.
    if (filter().state() != State_Stopped) return VFW_E_NOT_STOPPED;
    // Null withdraws the choice, and the pin follows the input again.
    if (mt == nullptr) {
      std::lock_guard lock(mutex_);
      chosen_.Clear();
      return S_OK;
    }
    if (!ConverterTakes(*mt)) return VFW_E_INVALIDMEDIATYPE;
    // Clearing pUnk on a shallow copy leaves the caller's type as it was.
    MediaType bare = *mt;
    bare.pUnk = nullptr;
    std::lock_guard lock(mutex_);
    return chosen_.Assign(bare);
  }
  HRESULT GetFormat(MediaType** mt) override {
    if (mt == nullptr) return E_POINTER;
    // The connected type comes first, then the chosen or input type, then capability 0 (8000 Hz,
    // 16 bits, stereo). The mutex must not be held here, since GetMediaType takes it and it is not
    // recursive.
    MediaType current;
    if (IsConnected()) {
      (void)ConnectionMediaType(&current);
    } else if (GetMediaType(0, &current) != S_OK) {
      const WaveFormatEx wf = ConverterCapFormat(0);
      current = MakePcmMediaType(wf.nSamplesPerSec, wf.wBitsPerSample, wf.nChannels);
    }
    *mt = CreateMediaType(current);
    FreeMediaType(current);
    return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) override {
    if (count == nullptr || size == nullptr) return E_POINTER;
    *count = kConverterCapCount;
    *size = sizeof(AudioStreamConfigCaps);
    return S_OK;
  }
  HRESULT GetStreamCaps(std::int32_t index, MediaType** mt, std::uint8_t* caps) override {
    if (mt == nullptr || caps == nullptr) return E_POINTER;
    if (index < 0 || index >= kConverterCapCount) return S_FALSE;
    const WaveFormatEx wf = ConverterCapFormat(index);
    MediaType type = MakePcmMediaType(wf.nSamplesPerSec, wf.wBitsPerSample, wf.nChannels);
    *mt = CreateMediaType(type);
    FreeMediaType(type);
    if (*mt == nullptr) return E_OUTOFMEMORY;
    AudioStreamConfigCaps c;
    c.guid = kMediaTypeAudio;
    // Each capability is a single format, so every minimum equals its maximum.
    c.MinimumChannels = c.MaximumChannels = wf.nChannels;
    c.ChannelsGranularity = 1;
    c.MinimumBitsPerSample = c.MaximumBitsPerSample = wf.wBitsPerSample;
    c.BitsPerSampleGranularity = 8;
    c.MinimumSampleFrequency = c.MaximumSampleFrequency = wf.nSamplesPerSec;
    c.SampleFrequencyGranularity = 1;
    // The caller's buffer must have room for the size GetNumberOfCapabilities reports. Copying
    // bytes puts no alignment demand on it.
    std::memcpy(caps, &c, sizeof c);
    return S_OK;
  }

 private:
  ConverterInputPin& input_;
  std::mutex mutex_;  // guards chosen_
  MediaTypeHolder chosen_;
};

// Samples go from the input pin through Convert and ConvertAndDeliver to the output pin. The
// resampler exists from the pause that leaves the stopped state until the stop, and a null swr_
// makes Convert turn samples away. mutex_ stays held while a sample is delivered downstream,
// whereas end of stream, flushes and new segments are passed on without it.
class AudioConverterFilter final : public RefCounted<BaseFilter> {
 public:
  AudioConverterFilter() {
    SetClassId(CLSID_ACMWrapper);
    // The base filter owns the pins and these pointers only borrow them. The input is made first
    // because the output keeps a reference to it.
    input_ = static_cast<ConverterInputPin*>(&AddPin(std::make_unique<ConverterInputPin>(*this, *this)));
    output_ = static_cast<ConverterOutputPin*>(&AddPin(std::make_unique<ConverterOutputPin>(*this, *input_)));
  }
  ~AudioConverterFilter() override { swr_free(&swr_); }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Convert(const MediaSample& sample) {
    // Checked before the lock so that a flush turns samples away without waiting, and again after
    // it because a flush may begin during the wait.
    if (flushing_) return S_FALSE;
    std::lock_guard lock(mutex_);
    if (swr_ == nullptr || flushing_) return S_FALSE;
    // Only whole frames are taken: at 4 bytes a frame, 4096 bytes are 1024 frames and 4098 bytes
    // are refused.
    if (sample.data.size() % inFormat_.nBlockAlign != 0) return E_INVALIDARG;
    const int inFrames = static_cast<int>(sample.data.size() / inFormat_.nBlockAlign);
    const std::uint8_t* in = sample.data.data();
    return ConvertAndDeliver(&in, inFrames);
  }

  HRESULT EndOfStream() {
    {
      std::lock_guard lock(mutex_);
      // Null input drains the samples the resampler still holds. A failure here doesn't keep the
      // end of stream from going on.
      if (swr_ != nullptr && !flushing_) (void)ConvertAndDeliver(nullptr, 0);
    }
    return output_->DeliverEndOfStream();
  }

  // Without the lock: a conversion may be blocked downstream until the flush reaches it.
  HRESULT BeginFlush() {
    flushing_ = true;
    return output_->DeliverBeginFlush();
  }
  HRESULT EndFlush() {
    {
      // Waits for a conversion still under way, so its frames are not counted after the reset.
      std::lock_guard lock(mutex_);
      flushing_ = false;
      produced_ = 0;
      // Rebuilding the context discards the samples buffered before the flush. A stopped filter
      // has none and gets none here.
      if (swr_ != nullptr) (void)Configure();
    }
    return output_->DeliverEndFlush();
  }
  HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) {
    {
      std::lock_guard lock(mutex_);
      produced_ = 0;
    }
    return output_->DeliverNewSegment(start, stop, rate);
  }

 protected:
  HRESULT OnPause(FilterState from) override {
    // Pausing from the running state keeps the resampler and its position.
    if (from != State_Stopped || !input_->IsConnected() || !output_->IsConnected()) return S_OK;
    std::lock_guard lock(mutex_);
    const MediaTypeHolder in = input_->ConnectedType();
    const MediaTypeHolder out = output_->ConnectedType();
    // Copied because the holders end with this function, while conversion needs the formats until
    // the stop.
    inFormat_ = *WaveFormatOf(in.get());
    outFormat_ = *WaveFormatOf(out.get());
    flushing_ = false;
    produced_ = 0;
    return Configure();
  }
  HRESULT OnStop() override {
    // The lock lets a running conversion finish before its context is freed.
    std::lock_guard lock(mutex_);
    swr_free(&swr_);
    return S_OK;
  }

 private:
  HRESULT Configure() {
    // Starting from null gives a new context with no buffered samples or old options.
    swr_free(&swr_);
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, inFormat_.nChannels);
    av_channel_layout_default(&outLayout, outFormat_.nChannels);
    const int made = swr_alloc_set_opts2(&swr_, &outLayout, SampleFormatOf(outFormat_),
                                         static_cast<int>(outFormat_.nSamplesPerSec), &inLayout,
                                         SampleFormatOf(inFormat_), static_cast<int>(inFormat_.nSamplesPerSec), 0,
                                         nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made >= 0) {
      // The high-quality resampler, and channels copied or averaged as the
      // system's wrapper does (not the surround levels of a downmix).
      (void)av_opt_set_int(swr_, "resampler", SWR_ENGINE_SOXR, 0);
      (void)av_opt_set_double(swr_, "precision", 20.0, 0);
      // The matrix has to be set before swr_init, which fixes the mapping. Its stride is the input
      // channel count, the row length ChannelMatrix uses.
      const std::vector<double> matrix = ChannelMatrix(inFormat_.nChannels, outFormat_.nChannels);
      if (!matrix.empty()) (void)swr_set_matrix(swr_, matrix.data(), inFormat_.nChannels);
    }
    if (made < 0 || swr_init(swr_) < 0) {
      // Leaves swr_ null after a failure, so Convert refuses samples instead of using a half-made
      // context.
      swr_free(&swr_);
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT ConvertAndDeliver(const std::uint8_t** in, int inFrames) {
    HRESULT hr = S_OK;
    for (;;) {
      // The library's figure is an upper bound that includes what it has buffered. The floor of
      // 256 frames leaves room to drain even when that figure is zero or an error.
      const int room = std::max(swr_get_out_samples(swr_, inFrames), 256);
      buffer_.resize(static_cast<std::size_t>(room) * outFormat_.nBlockAlign);
      std::uint8_t* out = buffer_.data();
      const int made = swr_convert(swr_, &out, room, in, inFrames);
      if (made < 0) return E_FAIL;
      if (made > 0) {
        MediaSample sample;
        // The sample only points into buffer_, which the next conversion overwrites, so the data
        // holds good during Deliver only.
        sample.data = std::span<const std::uint8_t>(buffer_.data(),
                                                    static_cast<std::size_t>(made) * outFormat_.nBlockAlign);
        sample.hasTime = true;
        // Times come from the running frame total, not from the input's times. Each stop is thus
        // the next start, and rounding doesn't add up: at 44100 Hz, 1024 frames end at 232199 and
        // 2048 at 464399, not 464398.
        sample.start = produced_ * kUnitsPerSecond / outFormat_.nSamplesPerSec;
        produced_ += made;
        sample.stop = produced_ * kUnitsPerSecond / outFormat_.nSamplesPerSec;
        hr = output_->Deliver(sample);
        // Anything but S_OK from downstream ends the loop, a drain included, and goes back to the
        // caller.
        if (hr != S_OK) return hr;
      }
      // Input is taken whole by the first call; draining goes on until nothing comes.
      if (in != nullptr || made == 0) return hr;
    }
  }

  ConverterInputPin* input_ = nullptr;
  ConverterOutputPin* output_ = nullptr;
  std::mutex mutex_;  // guards the conversion state below
  SwrContext* swr_ = nullptr;
  WaveFormatEx inFormat_{};
  WaveFormatEx outFormat_{};
  std::atomic<bool> flushing_{false};
  // Output frames since the start, the last flush or the last new segment; the base of the sample
  // times.
  std::int64_t produced_ = 0;
  std::vector<std::uint8_t> buffer_;
};

HRESULT ConverterInputPin::Receive(const MediaSample& sample) { return owner_.Convert(sample); }
HRESULT ConverterInputPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT ConverterInputPin::BeginFlush() { return owner_.BeginFlush(); }
HRESULT ConverterInputPin::EndFlush() { return owner_.EndFlush(); }
HRESULT ConverterInputPin::NewSegment(ReferenceTime start, ReferenceTime stop, double rate) {
  return owner_.NewSegment(start, stop, rate);
}

}  // namespace

HRESULT CreateAudioConverterFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<AudioConverterFilter>(), iid, out);
}

}  // namespace plat
