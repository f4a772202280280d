/*
 * Plays WAV files and converts sound into them, with a detour for phone ADPCM, which is translated
 * to or from PCM outside the filter graph. For playing or as a source, a phone file is first
 * decoded into a temporary PCM file that the graph reads. For writing, the graph produces a
 * temporary PCM file, and the end event of the graph triggers its encoding into the final target.
 * The temporary file name, the pending flag and the wrapper filter are state shared between these
 * steps, so PrepareConversion has to come before SetEventWindow, which takes over the window only
 * while a phone conversion is pending.
 */
#include "kvshx/media/engine/WavMediaObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "kvshx/media/codec/MappedFileReader.h"
#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/engine/MediaInfoReaders.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/core/Errors.h"
#include "platform/files/TempNames.h"
#include "platform/media/MediaType.h"
#include "platform/sound/WaveFormat.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kSettingWrapperParameters = 12008;
constexpr std::uint32_t kPcmToPhoneFile = 12024;
constexpr std::uint32_t kPhoneFileToPcm = 12025;
constexpr char kWavConvertMethod[] = "CZRQ_WAVManager::ConvertADPCMMarvoPCM";
constexpr char kWavEncodingMethod[] = "CZRQ_WAVManager::BuildEncodingGraph";
constexpr char kWavParametersMethod[] = "CZRQ_WAVManager::SetEncodingParameters";

// The phone format's rates the intermediate PCM may be written at (mono).
constexpr std::array<std::uint32_t, 3> kPhoneIntermediateRates{8000, 11025, 22050};

// Assembles the number byte by byte, so neither the alignment of p nor the byte order of the
// machine matters. The bytes 40 1F 00 00 (hex) give 8000.
std::uint32_t WavLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t WavLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutWavLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Write may take fewer bytes than asked, so the loop moves on by what was accepted. An interrupted
// call is repeated, and a result of zero counts as failure because repeating it could loop
// forever. An empty buffer succeeds without a write.
bool WriteAllWavBytes(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::u16string WidePathOf(const std::filesystem::path& path) { return plat::Utf8ToWide(path.string()); }

}  // namespace

std::filesystem::path MediaPathOf(const char16_t* path) {
  return path == nullptr ? std::filesystem::path{} : std::filesystem::path(plat::WideToUtf8(path));
}

// When both files exist the file system decides, which also recognises hard and symbolic links.
// When one is missing, as a new target usually is, the resolved paths are compared. If resolving
// fails, only the text is left: "a/../x.wav" and "x.wav" are then equal.
bool IsSameMediaFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    const bool same = std::filesystem::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const auto normalA = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  const auto normalB = std::filesystem::weakly_canonical(b, ec);
  if (ec) return a.lexically_normal() == b.lexically_normal();
  return normalA == normalB;
}

CZRQ_WAVManager::CZRQ_WAVManager(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace)
    : CZRQ_GenericManager(std::make_unique<CWAVTypeManager>(filters), trace) {}

// The window goes back first, because the procedure installed in it captures this object and must
// not be called once it is gone.
CZRQ_WAVManager::~CZRQ_WAVManager() {
  RestoreEventWindow();
  DeleteTempFile("CZRQ_WAVManager::~CZRQ_WAVManager");
  converterFilter_.Reset();
}

// A failed removal is only traced, and the name is dropped all the same unless keepName is set.
// With keepName the name stays usable after its file is gone.
void CZRQ_WAVManager::DeleteTempFile(const char* method, bool keepName) {
  if (tempFile_.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(tempFile_, ec) && !std::filesystem::remove(tempFile_, ec))
    TraceObjectFailure(method, "DeleteFile", plat::ErrorFromErrno(ec.value()));
  if (!keepName) tempFile_.clear();
}

// Overwrites the stored name without deleting the file behind it, so DeleteTempFile has to run
// before this, as it does on every path that leads here.
bool CZRQ_WAVManager::MakeTempFile() {
  try {
    const auto made = plat::CreateTempFile("ZRQ", ".tmp");
    if (!made) return false;
    tempFile_ = *made;
    return true;
  } catch (const std::system_error&) {
    return false;  // the temporary folder itself cannot be had
  }
}

// Direction 0 encodes PCM into the phone format, and any other value decodes the phone format into
// PCM. The target is replaced only by a complete result, so an existing target file survives a
// failure.
bool CZRQ_WAVManager::ConvertADPCMMarvoPCM(const char16_t* source, const char16_t* target, int direction) {
  nuvgprs::LogTraceRes(log(), 'L', 0, direction == 0 ? kPcmToPhoneFile : kPhoneFileToPcm,
                       MediaObjectTracePath(source), MediaObjectTracePath(target));
  if (source == nullptr || target == nullptr) return false;
  const std::filesystem::path sourcePath = MediaPathOf(source);
  const std::filesystem::path targetPath = MediaPathOf(target);
  // Writing the target would empty the file being read.
  if (IsSameMediaFile(sourcePath, targetPath)) {
    TraceObjectFailure(kWavConvertMethod, "CreateFile", plat::err::AccessDenied);
    return false;
  }
  CMappedFileReader file{std::u16string_view(source)};

  // The file is written beside the target and renamed over it when whole.
  std::filesystem::path folder = targetPath.parent_path();
  // A bare name such as "out.wav" has no parent folder. Using "." keeps the partial file in the
  // target's own folder and thus on the same file system, which rename needs.
  if (folder.empty()) folder = ".";
  std::filesystem::path partial;
  plat::UniqueFd out =
      plat::CreateUniqueFile(folder, "." + targetPath.filename().string() + ".", ".part", 0644, partial);
  if (!out) {
    TraceObjectFailure(kWavConvertMethod, "CreateFile", plat::LastError());
    return false;
  }
  // Shared exit for failures after the partial file exists: it closes and removes that file and
  // gives false for the caller to return.
  const auto abandon = [&] {
    (void)out.Close();
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    return false;
  };
  // The source is tested only now, so an unreadable one has to go through abandon to take the new
  // partial file away again.
  if (!file.IsOpen()) return abandon();

  SoundBuffer converted;
  std::size_t size = 0;
  if (direction == 0) {
    // The content must match the direction. Otherwise a file already in the phone format would be
    // encoded a second time as if it were PCM.
    if (GetWaveCodec(source) != codec::kPcm) return abandon();
    size = EncodePhoneSound(file.Base(), file.Size(), converted);
  } else {
    if (GetWaveCodec(source) != codec::kPhoneAdpcm) return abandon();
    size = DecodePhoneSound(file.Base(), file.Size(), converted);
  }
  if (size == 0) return abandon();
  // The data must be written, flushed to disk and closed without error before the rename, or a
  // damaged file could take the target's place. The error number is read before abandon, whose own
  // calls may change it.
  if (!WriteAllWavBytes(out.get(), converted.get(), size) || ::fsync(out.get()) != 0 || !out.Close()) {
    TraceObjectFailure(kWavConvertMethod, "WriteFile", plat::ErrorFromErrno(errno));
    return abandon();
  }
  std::error_code ec;
  std::filesystem::rename(partial, targetPath, ec);
  if (ec) {
    TraceObjectFailure(kWavConvertMethod, "MoveFile", plat::ErrorFromErrno(ec.value()));
    // The removal reuses ec, which is possible only because the rename error has already been
    // traced.
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

// The old graph is erased before its temporary file is deleted, since that graph may still be
// reading it. Phone ADPCM then takes the detour through a new temporary file, and everything else
// is rendered directly as PCM.
HRESULT CZRQ_WAVManager::RenderFile(const char16_t* path) {
  if (!valid() || plat::Failed(EraseGraph())) return plat::E_FAIL;
  nuvgprs::LogTraceRes(log(), 'L', 0, 12000, MediaObjectTracePath(path));
  DeleteTempFile("CZRQ_WAVManager::RenderFile");
  if (path != nullptr && GetWaveCodec(path) == codec::kPhoneAdpcm) return RenderFileADPCMMarvo(path);
  SetAudioFormat(encodingformat::kPcm);
  return CDSGraphHelper::RenderFile(path);
}

// The graph plays the decoded copy, so the temporary file has to stay after the return. It is
// deleted by the next RenderFile, by preparing a conversion or by the destructor. After a failed
// conversion it is left to the same places.
HRESULT CZRQ_WAVManager::RenderFileADPCMMarvo(const char16_t* path) {
  SetAudioFormat(encodingformat::kPhoneAdpcm);
  if (!MakeTempFile()) return plat::E_FAIL;
  const std::u16string temp = WidePathOf(tempFile_);
  if (!ConvertADPCMMarvoPCM(path, temp.c_str(), 1)) return plat::E_FAIL;
  if (graph() == nullptr) return plat::E_POINTER;
  const HRESULT hr = graph()->RenderFile(temp.c_str(), nullptr);
  if (plat::Failed(hr))
    TraceObjectFailure("CZRQ_WAVManager::RenderFileADPCMMarvo", "IGraphBuilder::RenderFile",
                       static_cast<std::uint32_t>(hr));
  return hr;
}

// Hands the caller the name of a decoded PCM copy in place of a phone file; other sources go to
// the base class.
bool CZRQ_WAVManager::PrepareSourceFileForEncoding(const char16_t* source, char16_t* buffer, std::size_t capacity) {
  if (source == nullptr || GetWaveCodec(source) != codec::kPhoneAdpcm)
    return CZRQ_GenericManager::PrepareSourceFileForEncoding(source, buffer, capacity);
  DeleteTempFile("CZRQ_WAVManager::PrepareSourceFileForEncoding");
  if (!MakeTempFile()) return false;
  const std::u16string temp = WidePathOf(tempFile_);
  const bool converted = ConvertADPCMMarvoPCM(source, temp.c_str(), 1);
  // A name that does not fit would leave the phone file itself to be read as PCM.
  if (buffer == nullptr || temp.size() > capacity) return false;
  std::copy(temp.begin(), temp.end(), buffer);
  buffer[temp.size()] = u'\0';
  // The name is stored even when decoding failed, so the caller must look at this result before
  // using the buffer.
  return converted;
}

HRESULT CZRQ_WAVManager::PrepareConversion(const char16_t* source, const char16_t* target, std::uint32_t,
                                           std::uint32_t audioFormat, std::int64_t start, std::int64_t stop) {
  // Clears what an earlier conversion left behind. A stale pending flag would make SetEventWindow
  // take over the window for a plain PCM conversion.
  phoneFormatPending_ = false;
  converterFilter_.Reset();
  DeleteTempFile("CZRQ_WAVManager::PrepareConversion");
  if (audioFormat == encodingformat::kPcm)
    return CZRQ_GenericManager::PrepareConversion(source, target, 0, encodingformat::kPcm, start, stop);
  if (audioFormat != encodingformat::kPhoneAdpcm) return plat::E_FAIL;
  if (!MakeTempFile()) return plat::E_FAIL;
  // The graph is pointed at the temporary file below, so the real target is remembered here for
  // OnConversionEvent.
  finalTarget_ = target != nullptr ? std::u16string(target) : std::u16string();
  const std::u16string temp = WidePathOf(tempFile_);
  const HRESULT hr = CZRQ_GenericManager::PrepareConversion(source, temp.c_str(), 0, encodingformat::kPcm, start, stop);
  if (plat::Failed(hr)) return plat::E_FAIL;
  // Set last, so that a failed preparation leaves no phone conversion pending.
  phoneFormatPending_ = true;
  return plat::S_OK;
}

// Adds the writer, the WAV destination and the wrapper in this order but connects nothing itself.
// The source is not needed here, and a filter missing from the type manager's table ends the build
// with E_FAIL.
HRESULT CZRQ_WAVManager::BuildEncodingGraph(const char16_t*, const char16_t* target, std::uint32_t videoFormat,
                                            std::uint32_t audioFormat) {
  if (graph() == nullptr) return plat::E_POINTER;
  SetFormats(videoFormat, audioFormat);

  const FileFilterDesc* writerRow = TypeManager().FindFileFilter(filterrole::kFileWriter);
  if (writerRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> writer;
  HRESULT hr = AddFilterByCLSID(writerRow->clsid, writerRow->name, writer.Put());
  if (plat::Failed(hr)) return hr;
  if (!writer) return plat::E_POINTER;
  plat::ComPtr<plat::IFileSinkFilter> sink;
  hr = writer->QueryInterface(plat::IFileSinkFilter::kIid, reinterpret_cast<void**>(sink.Put()));
  if (plat::Failed(hr)) {
    TraceObjectFailure(kWavEncodingMethod, "IBaseFilter::QueryInterface", static_cast<std::uint32_t>(hr));
    return hr;
  }
  if (!sink) return plat::E_POINTER;
  // The writer gets its file name through the sink interface. For a phone conversion this is the
  // temporary PCM file and not the final target.
  hr = sink->SetFileName(target, nullptr);
  if (plat::Failed(hr)) {
    TraceObjectFailure(kWavEncodingMethod, "IFileSinkFilter::SetFileName", static_cast<std::uint32_t>(hr));
    return hr;
  }

  const FileFilterDesc* destRow = TypeManager().FindFileFilter(filterrole::kWavDestination);
  if (destRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> dest;
  hr = AddFilterByCLSID(destRow->clsid, destRow->name, dest.Put());
  if (plat::Failed(hr)) return hr;

  const FileFilterDesc* wrapperRow = TypeManager().FindFileFilter(filterrole::kAudioWrapper);
  if (wrapperRow == nullptr) return plat::E_FAIL;
  plat::ComPtr<plat::IBaseFilter> wrapper;
  hr = AddFilterByCLSID(wrapperRow->clsid, wrapperRow->name, wrapper.Put());
  // RenderSourceForEncoding and SetEncodingParameters both work on this filter, so it is kept only
  // when it was really added to the graph.
  if (plat::Succeeded(hr)) converterFilter_ = wrapper;
  return hr;
}

// Tries to lead one free output of the source through the wrapper and then renders the wrapper's
// output. If no wrapper is held or no output connects to it, the base class renders the source.
HRESULT CZRQ_WAVManager::RenderSourceForEncoding(plat::IBaseFilter* source) {
  if (!converterFilter_ || source == nullptr) return CZRQ_GenericManager::RenderSourceForEncoding(source);
  // The pins are gathered before any is connected, because connecting can change the filter's pins
  // and put the enumerator out of step.
  std::vector<plat::ComPtr<plat::IPin>> outputs;
  plat::ComPtr<plat::IEnumPins> pins;
  if (plat::Succeeded(source->EnumPins(pins.Put())) && pins) {
    plat::IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == plat::S_OK) {
      plat::PinDirection direction{};
      plat::ComPtr<plat::IPin> peer;
      if (plat::Succeeded(pin->QueryDirection(&direction)) && direction == plat::PINDIR_OUTPUT &&
          pin->ConnectedTo(peer.Put()) == plat::VFW_E_NOT_CONNECTED)
        outputs.push_back(plat::ComPtr<plat::IPin>(pin));
      // Gives back the reference Next handed out; the collected ComPtr holds one of its own.
      pin->Release();
    }
  }
  // The first output that connects wins: if the first of two pins is refused the second is tried,
  // and after a success the remaining pins are left alone.
  for (const plat::ComPtr<plat::IPin>& output : outputs) {
    if (plat::Succeeded(ConnectFilters(output.Get(), converterFilter_.Get())))
      return RenderFilterOutput(converterFilter_.Get());
  }
  return CZRQ_GenericManager::RenderSourceForEncoding(source);
}

HRESULT CZRQ_WAVManager::SetEncodingParameters(CEncoderSettings settings) {
  // Twelve bytes is the size of the blocks CWAVTypeManager::GetEncoderSettings fills, and the
  // fixed offsets below depend on it.
  if ((settings.audioCodec != codec::kPcm && settings.audioCodec != codec::kPhoneAdpcm) ||
      settings.audioFormatSize < 12 || !settings.audioFormat)
    return plat::E_FAIL;
  std::uint8_t* block = settings.audioFormat.get();

  // The chosen entry describes the phone file with 4 bits per sample, but the graph writes the PCM
  // file in between. The bit count is therefore exchanged for one the wrapper offers.
  if (phoneFormatPending_) {
    const FileFilterDesc* wrapperRow = TypeManager().FindFileFilter(filterrole::kAudioWrapper);
    if (wrapperRow == nullptr) return plat::S_OK;
    const IFilterSnapshot* snapshot = TypeManager().filterEnumerator();
    const DSMediaTypeRecord* types = nullptr;
    const std::uint32_t count = snapshot != nullptr ? snapshot->GetFilterMediaTypes(wrapperRow->clsid, &types) : 0;
    bool has16 = false;
    bool has8 = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const plat::MediaType& mt = types[i].mediaType;
      if (mt.pbFormat == nullptr || mt.cbFormat != sizeof(plat::WaveFormatEx)) continue;
      const auto* wf = reinterpret_cast<const plat::WaveFormatEx*>(mt.pbFormat);
      for (std::uint32_t rate : kPhoneIntermediateRates) {
        if (wf->nChannels != 1 || wf->nSamplesPerSec != rate) continue;
        has16 = has16 || wf->wBitsPerSample == 16;
        has8 = has8 || wf->wBitsPerSample == 8;
      }
    }
    // 16 bits are preferred over 8. A block of 8000 Hz, 4 bits, mono becomes 8000 Hz, 16 bits,
    // mono; if the wrapper offers neither, the block stays as it is.
    if (has16) PutWavLe16(block + 4, 16);
    else if (has8) PutWavLe16(block + 4, 8);
  }

  if (!converterFilter_) return plat::E_FAIL;
  const std::uint32_t rate = WavLe32(block);
  const std::uint16_t bits = WavLe16(block + 4);
  const std::uint16_t channels = WavLe16(block + 6);
  plat::FilterInfo info;
  std::string name;
  if (plat::Succeeded(converterFilter_->QueryFilterInfo(&info))) {
    // QueryFilterInfo adds a reference to the graph it returns, and without this release the graph
    // would never be freed.
    if (info.pGraph != nullptr) info.pGraph->Release();
    name = plat::WideToUtf8(info.achName);
  }
  nuvgprs::LogTraceRes(log(), 'L', 1, kSettingWrapperParameters, name, static_cast<int>(channels),
                       static_cast<int>(rate), static_cast<int>(bits));

  plat::ComPtr<plat::IEnumPins> pins;
  HRESULT hr = converterFilter_->EnumPins(pins.Put());
  if (plat::Failed(hr)) {
    TraceObjectFailure(kWavParametersMethod, "IBaseFilter::EnumPins", static_cast<std::uint32_t>(hr));
    return plat::E_FAIL;
  }
  plat::IPin* raw = nullptr;
  while (pins->Next(1, &raw, nullptr) == plat::S_OK) {
    // Adopt takes over the reference from Next, so each way out of the loop body, continue
    // included, releases the pin.
    const auto pin = plat::ComPtr<plat::IPin>::Adopt(raw);
    plat::PinDirection direction{};
    if (plat::Failed(pin->QueryDirection(&direction)) || direction != plat::PINDIR_OUTPUT) continue;
    plat::ComPtr<plat::IAMStreamConfig> config;
    hr = pin->QueryInterface(plat::IAMStreamConfig::kIid, reinterpret_cast<void**>(config.Put()));
    if (plat::Failed(hr) || !config) {
      TraceObjectFailure(kWavParametersMethod, "IPin::QueryInterface", static_cast<std::uint32_t>(hr));
      continue;
    }
    plat::MediaType* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (plat::Failed(hr) || mt == nullptr) {
      TraceObjectFailure(kWavParametersMethod, "IAMStreamConfig::GetFormat", static_cast<std::uint32_t>(hr));
      continue;
    }
    // The format block is cast only when it is marked as a wave format and is long enough. A
    // longer block is fine, as only the leading fields are changed.
    if (mt->formattype == plat::kFormatWaveFormatEx && mt->pbFormat != nullptr &&
        mt->cbFormat >= sizeof(plat::WaveFormatEx)) {
      auto* wf = reinterpret_cast<plat::WaveFormatEx*>(mt->pbFormat);
      // A field with all bits set means "keep what the pin has", so each value can be left open on
      // its own.
      if (channels != 0xFFFF) wf->nChannels = channels;
      if (rate != 0xFFFFFFFFu) wf->nSamplesPerSec = rate;
      if (bits != 0xFFFF) wf->wBitsPerSample = bits;
      // The dependent fields must agree with the new values. For 22050 Hz mono at 16 bits the
      // block is 1 * 16 / 8 = 2 bytes and the data rate 2 * 22050 = 44100 bytes per second.
      wf->nBlockAlign = static_cast<std::uint16_t>(wf->nChannels * wf->wBitsPerSample / 8);
      mt->lSampleSize = wf->nBlockAlign;
      wf->nAvgBytesPerSec = wf->nBlockAlign * wf->nSamplesPerSec;
      hr = config->SetFormat(mt);
      if (plat::Failed(hr)) {
        TraceObjectFailure(kWavParametersMethod, "IAMStreamConfig::SetFormat", static_cast<std::uint32_t>(hr));
      } else {
        hr = ReconnectWholeStreamFromPin(pin.Get());
      }
    }
    // GetFormat allocates the media type for the caller, so it is freed here whether or not the
    // format was changed.
    plat::DeleteMediaType(mt);
  }
  return hr;
}

HRESULT CZRQ_WAVManager::SetEventWindow(plat::WindowHandle window) {
  // The window is taken over only for a pending phone conversion, whose end needs more work before
  // it may be reported, and only once. A second takeover would save this object's own procedure as
  // the one to restore.
  if (phoneFormatPending_ && window && !eventWindow_) {
    eventWindow_ = window;
    savedWindowData_ = plat::SetWindowUserData(window, reinterpret_cast<plat::LParam>(this));
    savedWindowProc_ = plat::SetWindowProc(
        window, [this](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
          return EventSubclassProc(hwnd, message, wParam, lParam);
        });
  }
  return CDSGraphHelper::SetEventWindow(window);
}

void CZRQ_WAVManager::RestoreEventWindow() {
  if (!eventWindow_) return;
  const plat::WindowHandle window = eventWindow_;
  // Cleared before the window is touched, so a repeated call returns at once. A window already
  // destroyed has nothing to restore.
  eventWindow_ = {};
  if (!plat::IsWindow(window)) return;
  (void)plat::SetWindowUserData(window, savedWindowData_);
  (void)plat::SetWindowProc(window, std::move(savedWindowProc_));
  savedWindowProc_ = {};
}

plat::LResult CZRQ_WAVManager::EventSubclassProc(plat::WindowHandle window, plat::MessageId message,
                                                 plat::WParam wParam, plat::LParam lParam) {
  // The callback captures nothing, so the object travels through the user parameter and is cast
  // back there. Only the three codes that end a run reach OnConversionEvent.
  if (message == kGraphNotifyMessage) {
    (void)ProcessEvents(
        [](std::int32_t code, std::intptr_t user, std::intptr_t p1, std::intptr_t p2) {
          if (code == plat::EC_COMPLETE || code == plat::EC_USERABORT || code == plat::EC_ERRORABORT)
            reinterpret_cast<CZRQ_WAVManager*>(user)->OnConversionEvent(code, p1, p2);
        },
        reinterpret_cast<std::intptr_t>(this));
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
}

void CZRQ_WAVManager::OnConversionEvent(std::int32_t code, std::intptr_t, std::intptr_t param2) {
  // Only the first end counts: later events find the window given back.
  if (!eventWindow_) return;
  std::int32_t reported = code;
  // The graph has to stop first so that the writer lets go of the temporary file before it is read
  // for encoding.
  const HRESULT stopped = Stop(true);
  if (plat::Succeeded(stopped) && phoneFormatPending_) {
    // Only a completed intermediate file becomes the phone file.
    if (code == plat::EC_COMPLETE) {
      const std::u16string temp = WidePathOf(tempFile_);
      // A run that completed but could not be encoded is reported as EC_ERRORABORT. After a user
      // abort nothing is encoded and the code is passed on unchanged.
      if (!ConvertADPCMMarvoPCM(temp.c_str(), finalTarget_.c_str(), 0)) reported = plat::EC_ERRORABORT;
    }
    // The name stays: the graph writes it again when the conversion is run once more.
    DeleteTempFile("CZRQ_WAVManager::OnConversionEvent", true);
  } else if (plat::Failed(stopped)) {
    reported = plat::EC_ERRORABORT;
  }
  // RestoreEventWindow clears the member, so the handle is copied first. The message is posted
  // after the restoring, so that the window's own procedure receives it.
  const plat::WindowHandle window = eventWindow_;
  RestoreEventWindow();
  (void)plat::PostMessage(window, kConversionEndMessage, static_cast<plat::WParam>(reported),
                          static_cast<plat::LParam>(param2));
}

}  // namespace kvshx
