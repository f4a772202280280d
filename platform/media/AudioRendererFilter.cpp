// The audio renderer: each buffer goes to the wave output device when its
// time has come on the graph clock; the end of the stream becomes
// EC_COMPLETE once the last buffer's end time has come too.
#include <memory>
#include <mutex>

#include "platform/clock/Clock.h"
#include "platform/media/FilterBase.h"
#include "platform/media/PresentationGate.h"
#include "platform/media/SystemFilters.h"
#include "platform/sound/WaveOut.h"

namespace plat {
namespace {

class AudioRendererFilter;

class AudioRendererPin final : public BasePin {
 public:
  AudioRendererPin(BaseFilter& filter, AudioRendererFilter& owner)
      : BasePin(filter, PINDIR_INPUT, u"Audio Input pin (rendered)"), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return IsPcmAudio(mt) ? S_OK : S_FALSE; }
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  AudioRendererFilter& owner_;
};

class AudioRendererFilter final : public RefCounted<BaseFilter> {
 public:
  AudioRendererFilter() {
    SetClassId(CLSID_AudioRender);
    pin_ = static_cast<AudioRendererPin*>(&AddPin(std::make_unique<AudioRendererPin>(*this, *this)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Render(const MediaSample& sample) {
    if (!gate_.WaitFor(*this, sample.hasTime ? sample.start : -1)) return S_FALSE;
    std::lock_guard lock(mutex_);
    if (device_) device_->Write(sample.data);
    if (sample.hasTime) gate_.Presented(sample.stop);
    return S_OK;
  }

  HRESULT EndOfStream() {
    if (!gate_.WaitForEnd(*this)) return S_OK;
    {
      // The device is a little behind the clock: the sound is complete when
      // its last buffer has been heard.
      std::lock_guard lock(mutex_);
      if (device_) device_->Drain();
    }
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }

  void BeginFlush() { gate_.BeginFlush(); }
  void EndFlush() {
    gate_.EndFlush();
    std::lock_guard lock(mutex_);
    if (device_) device_->Reset();
  }

 protected:
  HRESULT OnPause(FilterState from) override {
    if (from == State_Stopped) {
      gate_.Starting();
      std::lock_guard lock(mutex_);
      const MediaTypeHolder type = pin_->ConnectedType();
      const WaveFormatEx* wf = WaveFormatOf(type.get());
      device_ = wf != nullptr ? OpenWaveOut(*wf) : nullptr;
    }
    gate_.Wake();
    return S_OK;
  }
  HRESULT OnRun(ReferenceTime) override {
    gate_.Wake();
    return S_OK;
  }
  HRESULT OnStop() override {
    gate_.Stopping();
    std::lock_guard lock(mutex_);
    device_.reset();
    return S_OK;
  }

 private:
  AudioRendererPin* pin_ = nullptr;
  PresentationGate gate_;
  std::mutex mutex_;  // guards device_
  std::unique_ptr<WaveOut> device_;
};

HRESULT AudioRendererPin::Receive(const MediaSample& sample) { return owner_.Render(sample); }
HRESULT AudioRendererPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT AudioRendererPin::BeginFlush() {
  owner_.BeginFlush();
  return S_OK;
}
HRESULT AudioRendererPin::EndFlush() {
  owner_.EndFlush();
  return S_OK;
}

}  // namespace

HRESULT CreateAudioRendererFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<AudioRendererFilter>(), iid, out);
}

}  // namespace plat
