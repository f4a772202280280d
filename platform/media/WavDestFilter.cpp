// The WAV destination: PCM in, a whole WAVE file out as a byte stream
// (MEDIATYPE_Stream, subtype WAVE) for the file writer behind it. The
// header needs the data's size, so the sound is kept until the end of the
// stream and handed on then, after a plain 44-byte RIFF header ("fmt " of
// 16 bytes, then "data"). A sound too long for the 32-bit sizes of the
// header ends the stream with EC_ERRORABORT instead of a wrong file.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/FilterBase.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/SystemFilters.h"

namespace plat {
namespace {

constexpr std::size_t kWavDestLargestData = 0xFFFFFFFFu - 36;

void PutWavDest32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class WavDestFilter;

class WavDestInputPin final : public BasePin {
 public:
  WavDestInputPin(BaseFilter& filter, WavDestFilter& owner) : BasePin(filter, PINDIR_INPUT, u"In"), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return IsPcmAudio(mt) ? S_OK : S_FALSE; }
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  WavDestFilter& owner_;
};

class WavDestOutputPin final : public BasePin {
 public:
  explicit WavDestOutputPin(BaseFilter& filter) : BasePin(filter, PINDIR_OUTPUT, u"Out") {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = MediaType{};
    mt->majortype = kMediaTypeStream;
    mt->subtype = kMediaSubtypeWave;
    mt->formattype = kFormatNone;
    return S_OK;
  }
  HRESULT CheckMediaType(const MediaType& mt) override {
    return mt.majortype == kMediaTypeStream && mt.subtype == kMediaSubtypeWave ? S_OK : S_FALSE;
  }
};

class WavDestFilter final : public RefCounted<BaseFilter> {
 public:
  WavDestFilter() {
    SetClassId(CLSID_ZRQ_ZRQWavDest);
    input_ = &AddPin(std::make_unique<WavDestInputPin>(*this, *this));
    output_ = &AddPin(std::make_unique<WavDestOutputPin>(*this));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Receive(const MediaSample& sample) {
    std::lock_guard lock(mutex_);
    if (flushing_) return S_FALSE;
    if (tooLong_ || sample.data.size() > kWavDestLargestData - data_.size()) {
      tooLong_ = true;
      return S_OK;
    }
    data_.insert(data_.end(), sample.data.begin(), sample.data.end());
    return S_OK;
  }

  HRESULT EndOfStream() {
    std::vector<std::uint8_t> file;
    {
      std::lock_guard lock(mutex_);
      if (flushing_) return S_OK;
      if (tooLong_) {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return S_OK;
      }
      const MediaTypeHolder type = input_->ConnectedType();
      const WaveFormatEx* wf = WaveFormatOf(type.get());
      if (wf == nullptr) return E_UNEXPECTED;
      const auto size = static_cast<std::uint32_t>(data_.size());
      file.resize(44);
      std::memcpy(file.data(), "RIFF", 4);
      PutWavDest32(file.data() + 4, 36 + size + (size & 1));
      std::memcpy(file.data() + 8, "WAVEfmt ", 8);
      PutWavDest32(file.data() + 16, 16);
      std::memcpy(file.data() + 20, wf, 16);  // the format without its extra size field
      std::memcpy(file.data() + 36, "data", 4);
      PutWavDest32(file.data() + 40, size);
      file.insert(file.end(), data_.begin(), data_.end());
      if (size & 1) file.push_back(0);
      data_.clear();
    }
    MediaSample whole;
    whole.data = file;
    const HRESULT hr = output_->Deliver(whole);
    if (hr != S_OK) return hr;
    return output_->DeliverEndOfStream();
  }

  HRESULT BeginFlush() {
    {
      std::lock_guard lock(mutex_);
      flushing_ = true;
      data_.clear();
    }
    return output_->DeliverBeginFlush();
  }
  HRESULT EndFlush() {
    {
      std::lock_guard lock(mutex_);
      flushing_ = false;
      tooLong_ = false;
    }
    return output_->DeliverEndFlush();
  }

 protected:
  HRESULT OnPause(FilterState from) override {
    if (from == State_Stopped) {
      std::lock_guard lock(mutex_);
      data_.clear();
      tooLong_ = false;
      flushing_ = false;
    }
    return S_OK;
  }

 private:
  BasePin* input_ = nullptr;
  BasePin* output_ = nullptr;
  std::mutex mutex_;  // guards the sound kept so far and the flags
  std::vector<std::uint8_t> data_;
  bool flushing_ = false;
  bool tooLong_ = false;
};

HRESULT WavDestInputPin::Receive(const MediaSample& sample) { return owner_.Receive(sample); }
HRESULT WavDestInputPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT WavDestInputPin::BeginFlush() { return owner_.BeginFlush(); }
HRESULT WavDestInputPin::EndFlush() { return owner_.EndFlush(); }

}  // namespace

HRESULT CreateWavDestFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<WavDestFilter>(), iid, out);
}

}  // namespace plat
