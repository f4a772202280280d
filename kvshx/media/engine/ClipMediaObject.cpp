/*
 * Builds filter graphs by hand for playing and for encoding clips, taking the CLSIDs and names of
 * the filters it adds from the family manager's tables. RenderFile clears the graph and goes on to
 * BuildDecodingGraph, which loads a reader and tries to render each free audio or video pin.
 * Encoding takes two steps: BuildEncodingGraph adds writer, multiplexer and encoders without
 * connecting them, and RenderSourceForEncoding joins the source's pins to those encoders.
 * audioEncoder_ and videoEncoder_ carry the state between the steps, and SetEncodingParameters
 * fails until an AAC encoder has been added.
 */
#include "kvshx/media/engine/ClipMediaObject.h"

#include <cstring>

#include "kvshx/media/engine/MediaTypeManagers.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/MediaType.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kBuildingClipGraph = 12000;
constexpr std::uint32_t kBuildingClipDecodingGraph = 12015;
// Method names passed to TraceObjectFailure. RenderSourceForEncoding traces under
// kClipEncodingMethod as well, so a trace with that name can come from either encoding step.
constexpr char kClipDecodingMethod[] = "CZRQ_3GPManager::BuildDecodingGraph";
constexpr char kClipEncodingMethod[] = "CZRQ_3GPManager::BuildEncodingGraph";
constexpr char kClipParametersMethod[] = "CZRQ_3GPManager::SetEncodingParameters";

// memcpy lets p be unaligned. The bytes are taken in the host's order, so the value is right for
// little-endian fields on a little-endian machine.
std::uint32_t ClipLe32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::unique_ptr<CMediaTypeManager> MakeClipFamilyManager(std::int32_t type, const IFilterSnapshot* filters) {
  switch (type) {
    case 4: return std::make_unique<C3GPTypeManager>(filters);
    case 20: return std::make_unique<C3GPPTypeManager>(filters);
    case 19: return std::make_unique<CMP4TypeManager>(filters);
    case 18: return std::make_unique<CM4ATypeManager>(filters);
    case 3: return std::make_unique<CAACTypeManager>(filters);
    case 2: return std::make_unique<CAMRTypeManager>(filters);
    case 15: return std::make_unique<CAWBTypeManager>(filters);
    default: return nullptr;
  }
}

CZRQ_3GPManager::CZRQ_3GPManager(std::unique_ptr<CMediaTypeManager> familyManager, nuvgprs::CLogClient* trace)
    : CZRQ_GenericManager(std::move(familyManager), trace) {}

// The body runs before the members are destroyed, so the audio encoder is released first and the
// video encoder after it, both ahead of the base class destructor.
CZRQ_3GPManager::~CZRQ_3GPManager() { audioEncoder_.Reset(); }

// The old graph is erased before anything is added, so filters of an earlier file do not mix with
// the new ones. Whatever error EraseGraph gives, the caller sees E_FAIL; errors from
// BuildDecodingGraph are passed on unchanged.
HRESULT CZRQ_3GPManager::RenderFile(const char16_t* path) {
  if (!valid() || plat::Failed(EraseGraph())) return plat::E_FAIL;
  nuvgprs::LogTraceRes(log(), 'L', 0, kBuildingClipGraph, MediaObjectTracePath(path));
  if (graph() == nullptr) return plat::E_FAIL;
  return BuildDecodingGraph(path);
}

HRESULT CZRQ_3GPManager::BuildDecodingGraph(const char16_t* path) {
  nuvgprs::LogTraceRes(log(), 'L', 0, kBuildingClipDecodingGraph, MediaObjectTracePath(path));
  const FileFilterDesc* readerRow = TypeManager().FindFileFilter(filterrole::kFileReader);
  if (readerRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> reader;
  HRESULT hr = AddFilterByCLSID(readerRow->clsid, readerRow->name, reader.Put());
  if (plat::Failed(hr)) return hr;
  if (!reader) return plat::E_POINTER;
  // Logs a failed call and hands the same HRESULT back, so that one return statement can do both.
  const auto traced = [this](const char* function, HRESULT result) {
    TraceObjectFailure(kClipDecodingMethod, function, static_cast<std::uint32_t>(result));
    return result;
  };

  plat::ComPtr<plat::IFileSourceFilter> file;
  hr = reader->QueryInterface(plat::IFileSourceFilter::kIid, reinterpret_cast<void**>(file.Put()));
  if (plat::Failed(hr)) return traced("IBaseFilter::QueryInterface", hr);
  if (!file) return plat::E_POINTER;
  // The file is loaded before the pins are listed, because the reader can only offer pins for the
  // streams once it knows the file.
  hr = file->Load(path, nullptr);
  if (plat::Failed(hr)) return traced("IFileSourceFilter::Load", hr);

  plat::ComPtr<plat::IEnumPins> pins;
  hr = reader->EnumPins(pins.Put());
  if (plat::Failed(hr)) return traced("IBaseFilter::EnumPins", hr);
  // The reader's pins, taken before streams are connected (rendering adds filters, not pins to the reader).
  std::vector<plat::ComPtr<plat::IPin>> outputs;
  // Next hands over one reference for each pin and Adopt takes it without adding another, so the
  // vector is what keeps the pins alive.
  plat::IPin* raw = nullptr;
  while (pins->Next(1, &raw, nullptr) == plat::S_OK) outputs.push_back(plat::ComPtr<plat::IPin>::Adopt(raw));

  bool audioNotRendered = false;
  bool videoNotRendered = false;
  HRESULT result = plat::S_OK;
  // Only VFW_E_NOT_CONNECTED counts as free; a connected pin or any other error makes the pin be
  // passed over. peer is there to release the reference ConnectedTo returns for a connected pin.
  const auto isFreeOutput = [](plat::IPin* pin) {
    plat::PinDirection direction{};
    if (plat::Failed(pin->QueryDirection(&direction)) || direction != plat::PINDIR_OUTPUT) return false;
    plat::ComPtr<plat::IPin> peer;
    return pin->ConnectedTo(peer.Put()) == plat::VFW_E_NOT_CONNECTED;
  };
  for (const auto& pin : outputs) {
    plat::PinInfo info;
    hr = pin->QueryPinInfo(&info);
    if (plat::Failed(hr)) return traced("IPin::QueryPinInfo", hr);
    // QueryPinInfo adds a reference to the owning filter. Without this release the reader would
    // outlive the graph.
    if (info.pFilter != nullptr) info.pFilter->Release();
    if (!isFreeOutput(pin.Get())) continue;
    plat::ComPtr<plat::IEnumMediaTypes> types;
    hr = pin->EnumMediaTypes(types.Put());
    if (plat::Failed(hr)) return traced("IPin::EnumMediaTypes", hr);
    plat::MediaType* mt = nullptr;
    // The pin is tested again before each type: once a connection is made the loop ends, while a
    // failed attempt that leaves the pin free moves on to the next type offered.
    while (isFreeOutput(pin.Get()) && types->Next(1, &mt, nullptr) == plat::S_OK) {
      const bool audio = mt->majortype == plat::kMediaTypeAudio;
      const bool video = mt->majortype == plat::kMediaTypeVideo;
      // The fields needed later are copied out first, since DeleteMediaType frees the block.
      const plat::GUID subtype = mt->subtype;
      plat::DeleteMediaType(mt);
      if (!audio && !video) continue;
      HRESULT stream = plat::S_OK;
      // The format is recorded as soon as the subtype is found in the table, before the decoder is
      // added, so it stays set even when the decoder cannot be created. Each later step runs only
      // if the one before it succeeded.
      if (const CodecFilterDesc* row = TypeManager().FindCodecBySubtype(subtype)) {
        if (audio) SetAudioFormat(row->formatId);
        else SetVideoFormat(row->formatId);
        plat::ComPtr<plat::IBaseFilter> decoder;
        stream = AddFilterByCLSID(row->decoderClsid, row->decoderName, decoder.Put());
        if (plat::Succeeded(stream)) stream = ConnectFilters(pin.Get(), decoder.Get());
        if (plat::Succeeded(stream)) stream = RenderFilterOutput(decoder.Get());
      } else {
        stream = graph()->Render(pin.Get());
        if (plat::Failed(stream)) traced("IGraphBuilder::Render", stream);
      }
      if (plat::Failed(stream)) (audio ? audioNotRendered : videoNotRendered) = true;
      // Holds the outcome of the last attempt only; earlier failures survive in the two flags.
      // With audio failing first and video rendering after it, this ends as a success and the
      // audio flag selects the partial status below.
      result = stream;
    }
  }
  if (plat::Failed(result)) return result;
  if (audioNotRendered && videoNotRendered) return plat::E_FAIL;
  if (audioNotRendered) return plat::VFW_S_AUDIO_NOT_RENDERED;
  if (videoNotRendered) return plat::VFW_S_VIDEO_NOT_RENDERED;
  return result;
}

// Adds the filters only; no pins are connected here. A format of 0 means that the target has no
// stream of that kind.
HRESULT CZRQ_3GPManager::BuildEncodingGraph(const char16_t*, const char16_t* target, std::uint32_t videoFormat,
                                            std::uint32_t audioFormat) {
  if (graph() == nullptr) return plat::E_POINTER;
  // Encoders of an earlier build are dropped first, so that an early failure below does not leave
  // RenderSourceForEncoding working with filters from that build.
  audioEncoder_.Reset();
  videoEncoder_.Reset();
  SetFormats(videoFormat, audioFormat);
  const auto traced = [this](const char* function, HRESULT result) {
    TraceObjectFailure(kClipEncodingMethod, function, static_cast<std::uint32_t>(result));
    return result;
  };

  const FileFilterDesc* writerRow = TypeManager().FindFileFilter(filterrole::kFileWriter);
  if (writerRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> writer;
  HRESULT hr = AddFilterByCLSID(writerRow->clsid, writerRow->name, writer.Put());
  if (plat::Failed(hr)) return hr;
  plat::ComPtr<plat::IFileSinkFilter> sink;
  hr = writer ? writer->QueryInterface(plat::IFileSinkFilter::kIid, reinterpret_cast<void**>(sink.Put()))
              : plat::E_POINTER;
  if (plat::Failed(hr)) return traced("IBaseFilter::QueryInterface", hr);
  if (!sink) return plat::E_POINTER;
  hr = sink->SetFileName(target, nullptr);
  if (plat::Failed(hr)) return traced("IFileSinkFilter::SetFileName", hr);

  const FileFilterDesc* muxRow = TypeManager().FindFileFilter(filterrole::kMultiplexer);
  if (muxRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> mux;
  hr = AddFilterByCLSID(muxRow->clsid, muxRow->name, mux.Put());
  if (plat::Failed(hr)) return hr;
  if (!mux) return plat::E_POINTER;

  EncoderFilterDesc audioRecord{};
  EncoderFilterDesc videoRecord{};
  // Format 0 passes and leaves the record zeroed. Any other format needs a table row that has an
  // encoder and a CLSID that is not all zeros, as a zero one names no filter to create.
  const auto usable = [this](std::uint32_t format, EncoderFilterDesc& record) {
    return format == 0 || (TypeManager().GetEncoderRecord(format, record) && record.hasEncoder != 0 &&
                           record.encoderClsid != plat::GUID{});
  };
  // Both formats are checked before either encoder is added, so an unusable video format is
  // refused without creating the audio encoder.
  if (!usable(audioFormat, audioRecord) || !usable(videoFormat, videoRecord)) return plat::E_FAIL;

  if (audioFormat != 0) {
    plat::ComPtr<plat::IBaseFilter> encoder;
    hr = AddFilterByCLSID(audioRecord.encoderClsid, audioRecord.encoderName, encoder.Put());
    if (plat::Failed(hr)) return hr;
    audioEncoder_ = encoder;
    // Kept beside the encoder because SetEncodingParameters accepts only the AAC format.
    audioEncoderFormat_ = audioFormat;
  }
  if (videoFormat != 0) {
    plat::ComPtr<plat::IBaseFilter> encoder;
    hr = AddFilterByCLSID(videoRecord.encoderClsid, videoRecord.encoderName, encoder.Put());
    if (plat::Failed(hr)) return hr;
    videoEncoder_ = encoder;
  }
  return hr;
}

HRESULT CZRQ_3GPManager::RenderSourceForEncoding(plat::IBaseFilter* source) {
  // With no source or no encoder to feed, the generic rendering takes over.
  if (source == nullptr || (!audioEncoder_ && !videoEncoder_)) return CZRQ_GenericManager::RenderSourceForEncoding(source);
  const auto traced = [this](const char* function, HRESULT result) {
    TraceObjectFailure(kClipEncodingMethod, function, static_cast<std::uint32_t>(result));
    return result;
  };
  plat::ComPtr<plat::IEnumPins> pins;
  HRESULT hr = source->EnumPins(pins.Put());
  if (plat::Failed(hr) || !pins) return traced("IBaseFilter::EnumPins", plat::Failed(hr) ? hr : plat::E_POINTER);
  std::vector<plat::ComPtr<plat::IPin>> outputs;
  plat::IPin* raw = nullptr;
  while (pins->Next(1, &raw, nullptr) == plat::S_OK) {
    plat::ComPtr<plat::IPin> pin = plat::ComPtr<plat::IPin>::Adopt(raw);
    plat::PinDirection direction{};
    plat::ComPtr<plat::IPin> peer;
    if (plat::Succeeded(pin->QueryDirection(&direction)) && direction == plat::PINDIR_OUTPUT &&
        pin->ConnectedTo(peer.Put()) == plat::VFW_E_NOT_CONNECTED)
      outputs.push_back(pin);
  }
  bool rendered = false;
  // Stays E_FAIL when no pin matches an encoder, so a source with nothing to encode is reported as
  // a failure.
  HRESULT result = plat::E_FAIL;
  for (const plat::ComPtr<plat::IPin>& pin : outputs) {
    plat::ComPtr<plat::IEnumMediaTypes> types;
    plat::MediaType* mt = nullptr;
    // The first type a pin offers decides whether it counts as audio or video; pins without one
    // are skipped.
    if (plat::Failed(pin->EnumMediaTypes(types.Put())) || !types || types->Next(1, &mt, nullptr) != plat::S_OK) continue;
    const bool audio = mt->majortype == plat::kMediaTypeAudio;
    const bool video = mt->majortype == plat::kMediaTypeVideo;
    const plat::GUID subtype = mt->subtype;
    plat::DeleteMediaType(mt);
    plat::IBaseFilter* encoder = audio ? audioEncoder_.Get() : video ? videoEncoder_.Get() : nullptr;
    if (encoder == nullptr) continue;
    // A direct connection is tried first, which is enough when the encoder accepts the stream as
    // it is.
    hr = ConnectFilters(pin.Get(), encoder);
    if (plat::Failed(hr)) {
      // A compressed stream: the family's decoder for it goes in between.
      const CodecFilterDesc* row = TypeManager().FindCodecBySubtype(subtype);
      if (row == nullptr || row->hasDecoder == 0) {
        result = traced("IGraphBuilder::Connect", hr);
        continue;
      }
      plat::ComPtr<plat::IBaseFilter> decoder;
      plat::ComPtr<plat::IPin> decoded;
      hr = AddFilterByCLSID(row->decoderClsid, row->decoderName, decoder.Put());
      if (plat::Succeeded(hr)) hr = ConnectFilters(pin.Get(), decoder.Get());
      // The decoder's output is connected to the encoder explicitly; leaving it to the graph could
      // lead it to some other filter.
      if (plat::Succeeded(hr)) hr = GetUnconnectedPin(decoder.Get(), plat::PINDIR_OUTPUT, decoded.Put());
      if (plat::Succeeded(hr)) hr = ConnectFilters(decoded.Get(), encoder);
      if (plat::Failed(hr)) {
        result = hr;
        continue;
      }
    }
    hr = RenderFilterOutput(encoder);
    if (plat::Failed(hr)) {
      result = hr;
      continue;
    }
    rendered = true;
    result = hr;
  }
  // One stream that reaches the end is enough for S_OK, even if another failed. Otherwise the last
  // recorded failure is returned.
  return rendered ? plat::S_OK : result;
}

HRESULT CZRQ_3GPManager::SetEncodingParameters(CEncoderSettings settings) {
  // The size limit comes from the fields read below: the last byte used is block[13], so 14 bytes
  // are needed.
  if (audioEncoderFormat_ != encodingformat::kAac || settings.audioCodec != codec::kAac ||
      settings.audioFormatSize < 14 || !settings.audioFormat || !audioEncoder_)
    return plat::E_FAIL;
  const std::uint8_t* block = settings.audioFormat.get();
  const std::uint32_t bitRate = ClipLe32(block + 4);
  const std::uint32_t rate = ClipLe32(block + 8);
  // Joined low byte first: the bytes 2 and 0 give 2 channels.
  const std::uint16_t channels = static_cast<std::uint16_t>(block[12] | (block[13] << 8));
  if (rate == 0) return plat::E_FAIL;  // the bits per sample are worked out from it

  plat::ComPtr<plat::IMpeg4AudEnc> settingsOf;
  HRESULT hr = audioEncoder_->QueryInterface(plat::IMpeg4AudEnc::kIid, reinterpret_cast<void**>(settingsOf.Put()));
  const auto traced = [this](const char* function, HRESULT result) {
    TraceObjectFailure(kClipParametersMethod, function, static_cast<std::uint32_t>(result));
    return result;
  };
  if (plat::Failed(hr) || !settingsOf) return traced("IBaseFilter::QueryInterface", plat::Failed(hr) ? hr : plat::E_POINTER);
  if (plat::Failed(hr = settingsOf->setChannels(channels))) return traced("IMpeg4AudEnc::setChannels", hr);
  if (plat::Failed(hr = settingsOf->setSamplesPerSec(rate))) return traced("IMpeg4AudEnc::setSamplesPerSec", hr);
  if (plat::Failed(hr = settingsOf->setBitrate(bitRate))) return traced("IMpeg4AudEnc::setBitrate", hr);
  // The division drops the remainder and 1 is added, so the result is at least 1 before narrowing.
  // For example, 128000 / 44100 gives 2, and bits becomes 3.
  const auto bits = static_cast<std::uint16_t>(bitRate / rate + 1);
  if (plat::Failed(hr = settingsOf->setBitsPerSample(bits))) return traced("IMpeg4AudEnc::setBitsPerSample", hr);
  // For 2 channels and 3 bits x starts as 6. It is passed by address, so both values set below use
  // whatever the call leaves in it; the call's own status is ignored.
  std::uint32_t x = static_cast<std::uint32_t>(channels) * bits;
  (void)settingsOf->exchangeBlockUnit(&x);
  if (plat::Failed(hr = settingsOf->setBlockAlign(2 * x))) return traced("IMpeg4AudEnc::setBlockAlign", hr);
  if (plat::Failed(hr = settingsOf->setAvgBytesPerSec(rate * 2 * x)))
    return traced("IMpeg4AudEnc::setAvgBytesPerSec", hr);
  (void)ReconnectWholeStreamFromFilter(audioEncoder_.Get(), plat::PINDIR_OUTPUT);
  // This is the status of the last setter. The reconnection, which lets the encoder's output be
  // negotiated again with the new settings, does not affect it.
  return hr;
}

}  // namespace kvshx
