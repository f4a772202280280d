// libFuzzer entry for the media sources: any bytes as a file loaded by the
// phone clip reader (its streams through the clip decoders) and by the
// system media source, each streamed to its end into sinks that read every
// byte they are given, and as a MIDI file. A source must refuse what it cannot read, never read
// outside its buffers, and end every stream it started.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/FilterBase.h"
#include "platform/media/MediaFileSource.h"
#include "platform/media/MidiFilters.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"

namespace {

void RequireClip(bool condition) {
  if (!condition) std::abort();
}

class FuzzSinkFilter;

class FuzzSinkPin final : public plat::BasePin {
 public:
  explicit FuzzSinkPin(plat::BaseFilter& filter) : BasePin(filter, plat::PINDIR_INPUT, u"In") {}
  plat::HRESULT CheckMediaType(const plat::MediaType& mt) override {
    // A type's block is read whole, as a renderer would.
    unsigned sum = 0;
    for (std::uint32_t i = 0; i < mt.cbFormat; ++i) sum += mt.pbFormat[i];
    checksum += sum;
    return plat::S_OK;
  }
  plat::HRESULT Receive(const plat::MediaSample& sample) override {
    unsigned sum = 0;
    for (std::uint8_t b : sample.data) sum += b;
    checksum += sum;
    RequireClip(!sample.hasTime || sample.stop >= sample.start);
    return plat::S_OK;
  }
  plat::HRESULT EndOfStream() override {
    ended.Set();
    return plat::S_OK;
  }
  plat::HRESULT BeginFlush() override { return plat::S_OK; }
  plat::HRESULT EndFlush() override { return plat::S_OK; }

  plat::Event ended{plat::EventReset::Manual};
  std::atomic<unsigned> checksum{0};
};

class FuzzSinkFilter final : public plat::RefCounted<plat::BaseFilter> {
 public:
  FuzzSinkFilter() { pin = static_cast<FuzzSinkPin*>(&AddPin(std::make_unique<FuzzSinkPin>(*this))); }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter>(iid, out);
  }
  FuzzSinkPin* pin = nullptr;
};

std::vector<plat::ComPtr<plat::IPin>> OutputPinsOf(plat::IBaseFilter* filter) {
  std::vector<plat::ComPtr<plat::IPin>> pins;
  plat::ComPtr<plat::IEnumPins> e;
  if (plat::Failed(filter->EnumPins(e.Put()))) return pins;
  plat::IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == plat::S_OK) {
    auto held = plat::ComPtr<plat::IPin>::Adopt(pin);
    plat::PinDirection dir{};
    (void)held->QueryDirection(&dir);
    if (dir == plat::PINDIR_OUTPUT) pins.push_back(held);
  }
  return pins;
}

plat::ComPtr<plat::IPin> FirstInputOf(plat::IBaseFilter* filter) {
  plat::ComPtr<plat::IEnumPins> e;
  if (plat::Failed(filter->EnumPins(e.Put()))) return {};
  plat::IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == plat::S_OK) {
    auto held = plat::ComPtr<plat::IPin>::Adopt(pin);
    plat::PinDirection dir{};
    (void)held->QueryDirection(&dir);
    if (dir == plat::PINDIR_INPUT) return held;
  }
  return {};
}

// Loads the file into the source, connects each output (through a decoder
// that takes it, when one is offered), streams to the end and stops.
void StreamSource(plat::ComPtr<plat::IBaseFilter> source, const std::u16string& path, bool decode) {
  plat::ComPtr<plat::IFileSourceFilter> load;
  if (plat::Failed(source->QueryInterface(plat::IFileSourceFilter::kIid, load.PutVoid()))) return;
  if (plat::Failed(load->Load(path.c_str(), nullptr))) return;
  std::vector<plat::ComPtr<plat::IBaseFilter>> chain{source};
  std::vector<plat::ComPtr<FuzzSinkFilter>> sinks;
  for (const plat::ComPtr<plat::IPin>& out : OutputPinsOf(source.Get())) {
    plat::ComPtr<plat::IPin> feed = out;
    if (decode) {
      using Make = plat::HRESULT (*)(const plat::IID&, void**);
      for (Make make : {Make{plat::CreatePhoneVideoDecoderFilter}, Make{plat::CreateAmrDecoderFilter},
                        Make{plat::CreateAacDecoderFilter}}) {
        plat::ComPtr<plat::IBaseFilter> decoder;
        if (plat::Failed(make(plat::IBaseFilter::kIid, decoder.PutVoid()))) continue;
        if (plat::Failed(out->Connect(FirstInputOf(decoder.Get()).Get(), nullptr))) continue;
        chain.push_back(decoder);
        const auto outputs = OutputPinsOf(decoder.Get());
        RequireClip(outputs.size() == 1);
        feed = outputs.front();
        break;
      }
    }
    auto sink = plat::MakeComObject<FuzzSinkFilter>();
    if (plat::Failed(feed->Connect(sink->pin, nullptr))) continue;
    chain.push_back(plat::ComPtr<plat::IBaseFilter>(sink.Get()));
    sinks.push_back(sink);
  }
  // Downstream first, as a graph pauses its filters.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (void)(*it)->Pause();
  for (const auto& sink : sinks) RequireClip(plat::WaitOne(sink->pin->ended, 20000) == plat::kWaitObject0);
  for (const auto& filter : chain) (void)filter->Stop();
  // Connected pins hold each other, as in a graph: a graph breaks its
  // connections before it lets its filters go.
  for (const auto& filter : chain) {
    plat::ComPtr<plat::IEnumPins> e;
    if (plat::Failed(filter->EnumPins(e.Put()))) continue;
    plat::IPin* pin = nullptr;
    while (e->Next(1, &pin, nullptr) == plat::S_OK) {
      (void)pin->Disconnect();
      pin->Release();
    }
  }
}

const std::u16string& ClipFuzzPath() {
  static const std::u16string path = [] {
    char name[] = "/tmp/nuv-clip-reader-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    const std::string narrow(name);
    return std::u16string(narrow.begin(), narrow.end());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string& path = ClipFuzzPath();
  const std::string narrow(path.begin(), path.end());
  FILE* f = std::fopen(narrow.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) (void)std::fwrite(data, 1, size, f);
  std::fclose(f);

  plat::ComPtr<plat::IBaseFilter> reader;
  if (plat::Succeeded(plat::CreatePhoneClipReaderFilter(plat::IBaseFilter::kIid, reader.PutVoid())))
    StreamSource(reader, path, true);
  plat::ComPtr<plat::IBaseFilter> source;
  if (plat::Succeeded(plat::CreateMediaFileSource(plat::IBaseFilter::kIid, source.PutVoid())))
    StreamSource(source, path, false);
  std::vector<plat::MediaFileStream> streams;
  (void)plat::ProbeMediaFileStreams(path, &streams);
  plat::MidiFileContents midi;
  if (plat::ReadStandardMidiFile(std::span(data, size), midi)) {
    for (std::size_t i = 1; i < midi.events.size(); ++i) RequireClip(midi.events[i - 1].at <= midi.events[i].at);
    RequireClip(midi.events.empty() || midi.events.back().at <= midi.length);
  }
  return 0;
}
