#pragma once
// Stand-ins for the WAV destination filter, registered in its place for the
// life of the returned registration:
//   Stuck  takes the sound and never ends its stream: the graph runs on and
//          nothing posts the end of the conversion (a hung encoder);
//   Empty  takes the sound, writes nothing and ends the stream at once: the
//          conversion "succeeds" with an empty file.
#include <memory>

#include "kvshx/media/engine/FilterTables.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/MediaType.h"

namespace converttest {

enum class WavDestFake { Stuck, Empty };

class FakeWavDestOutput final : public plat::BasePin {
 public:
  explicit FakeWavDestOutput(plat::BaseFilter& filter) : BasePin(filter, plat::PINDIR_OUTPUT, u"Out") {}
  plat::HRESULT GetMediaType(int index, plat::MediaType* mt) override {
    if (index != 0) return plat::VFW_S_NO_MORE_ITEMS;
    *mt = plat::MediaType{};
    mt->majortype = plat::kMediaTypeStream;
    mt->subtype = plat::kMediaSubtypeWave;
    mt->formattype = plat::kFormatNone;
    return plat::S_OK;
  }
  plat::HRESULT CheckMediaType(const plat::MediaType& mt) override {
    return mt.majortype == plat::kMediaTypeStream ? plat::S_OK : plat::S_FALSE;
  }
};

class FakeWavDestInput final : public plat::BasePin {
 public:
  FakeWavDestInput(plat::BaseFilter& filter, WavDestFake kind, FakeWavDestOutput& out)
      : BasePin(filter, plat::PINDIR_INPUT, u"In"), kind_(kind), out_(out) {}
  plat::HRESULT CheckMediaType(const plat::MediaType& mt) override {
    return plat::IsPcmAudio(mt) ? plat::S_OK : plat::S_FALSE;
  }
  plat::HRESULT Receive(const plat::MediaSample&) override { return plat::S_OK; }
  plat::HRESULT EndOfStream() override { return kind_ == WavDestFake::Empty ? out_.DeliverEndOfStream() : plat::S_OK; }
  plat::HRESULT BeginFlush() override { return plat::S_OK; }
  plat::HRESULT EndFlush() override { return plat::S_OK; }

 private:
  WavDestFake kind_;
  FakeWavDestOutput& out_;
};

class FakeWavDest final : public plat::RefCounted<plat::BaseFilter> {
 public:
  explicit FakeWavDest(WavDestFake kind) {
    SetClassId(kvshx::CLSID_ZRQ_ZRQWavDest);
    auto out = std::make_unique<FakeWavDestOutput>(*this);
    FakeWavDestOutput& output = *out;
    AddPin(std::make_unique<FakeWavDestInput>(*this, kind, output));
    AddPin(std::move(out));
  }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter, plat::IMediaSeeking>(iid, out);
  }
};

inline plat::ClassRegistration InstallWavDestFake(WavDestFake kind) {
  return plat::ClassRegistration(kvshx::CLSID_ZRQ_ZRQWavDest, [kind](const plat::IID& iid, void** out) {
    const auto f = plat::ComPtr<FakeWavDest>::Adopt(new FakeWavDest(kind));
    return f->QueryInterface(iid, out);
  });
}

}  // namespace converttest
