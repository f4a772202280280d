/*
 * Drives one encoding graph from preparation to its end. PrepareConversion turns the source path
 * and the settings into an open object holding the graph, StartConversion points the graph's
 * notices at a hidden window and runs it, and the window procedure brings the end back through
 * OnConversionEnd. The converter finds itself again through the pointer stored in the window's
 * user data. running_ says that a run is still to be stopped and failed_ decides the result, so an
 * end notice, a cancel and a plain stop all meet in StopConversion.
 */
#include "kvshx/media/engine/MediaConverter.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "kvshx/media/engine/WavMediaObject.h"
#include "platform/files/FileAttributes.h"

namespace kvshx {
namespace {

// Characters without the terminator: the path buffer holds 260, and a longer source path is cut to
// its first 259.
constexpr std::size_t kConverterPathCapacity = 259;

// A target that exists must be one that may be replaced: a file, not
// read-only, in a folder this user may write (the new file is renamed over
// it at the end).
bool ConverterTargetReplaceable(const std::filesystem::path& target) {
  if (!plat::PathExists(target)) return true;
  const std::uint32_t attributes = plat::AttributesOf(target);
  if ((attributes & (plat::attr::ReadOnly | plat::attr::Directory)) != 0) return false;
  // A bare name such as "a.wav" has no parent path, so the current folder is the one tested.
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Renaming over a file changes its folder, hence write and search permission on the folder
  // rather than on the file.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

CMediaConverter::CMediaConverter(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace)
    : CMediaEngine(filters, trace) {
  // The class must be registered before CreateEventWindow, which makes a window of it.
  SetMode(kEncoding);
  plat::WindowClass windowClass;
  windowClass.name = kConverterWindowClass;
  windowClass.proc = &CMediaConverter::EventWindowProc;
  // Another converter of the process may have registered it already.
  classRegistered_ = plat::RegisterClass(windowClass);
  CreateEventWindow();
}

CMediaConverter::~CMediaConverter() {
  // The window goes first: its user data points to this object, and a class cannot be unregistered
  // while a window of it exists.
  DestroyEventWindow();
  // Fails, harmlessly, while another converter's window uses the class.
  (void)plat::UnregisterClass(kConverterWindowClass);
  sourceObject_.reset();
}

// Clears the user data before destroying the window, so a message delivered during the destruction
// finds no converter and gets default handling only.
void CMediaConverter::DestroyEventWindow() {
  if (!eventWindow_) return;
  (void)plat::SetWindowUserData(eventWindow_, 0);
  (void)plat::DestroyWindow(eventWindow_);
  eventWindow_ = {};
}

void CMediaConverter::CreateEventWindow() {
  DestroyEventWindow();
  eventWindow_ = plat::CreateWindow(kConverterWindowClass);
  if (eventWindow_) (void)plat::SetWindowUserData(eventWindow_, reinterpret_cast<plat::LParam>(this));
}

bool CMediaConverter::PrepareConversion(const char16_t* source, const char16_t* target, CEncoderSettings settings,
                                        std::int64_t start, std::int64_t stop) {
  if (source == nullptr || target == nullptr) return false;
  // Converting a file into itself would replace what is being read.
  if (IsSameMediaFile(MediaPathOf(source), MediaPathOf(target))) return false;

  char16_t buffer[kConverterPathCapacity + 1] = {};
  const std::u16string_view sourceView(source);
  std::copy_n(sourceView.begin(), std::min(sourceView.size(), kConverterPathCapacity), buffer);

  // The manager belongs to this local probe and is used only in this function, while the object it
  // makes is kept in sourceObject_. A source no manager takes skips the step, and the buffer keeps
  // the path copied above.
  CMediaProbe probe(filterEnumerator(), trace());
  if (CMediaTypeManager* sourceManager = probe.FindManager(sourceView)) {
    sourceObject_.reset();
    sourceObject_ = sourceManager->CreateMediaObject(kDecoding, trace());
    if (sourceObject_ && !sourceObject_->PrepareSourceFileForEncoding(source, buffer, kConverterPathCapacity))
      return false;
  }

  CMediaTypeManager* targetManager = FindManagerByType(settings.type);
  if (targetManager == nullptr) return false;
  SetOpenObject(nullptr);

  const std::uint32_t videoFormat = targetManager->FindEncodingFormat(settings.videoCodec);
  const std::uint32_t audioFormat = targetManager->FindEncodingFormat(settings.audioCodec);
  // Codec 0 means the target has no such stream and passes. A codec that is set but has no format
  // identifier in the target type is refused, so a stream is not dropped silently.
  if (settings.audioCodec != 0 && audioFormat == 0) return false;
  if (settings.videoCodec != 0 && videoFormat == 0) return false;

  SetOpenObject(targetManager->CreateMediaObject(kEncoding, trace()));
  if (openObject() == nullptr) return false;

  // The error_code form makes a file system error count as a missing file instead of throwing. The
  // buffer is tested, not `source`, because it is the path handed to the graph.
  std::error_code ec;
  if (!std::filesystem::exists(MediaPathOf(buffer), ec)) return false;
  if (!ConverterTargetReplaceable(MediaPathOf(target))) return false;
  return plat::Succeeded(openObject()->PrepareConversion(buffer, target, videoFormat, audioFormat, start, stop));
}

bool CMediaConverter::SetEncodingParameters(CEncoderSettings settings) {
  if (openObject() == nullptr) return false;
  return plat::Succeeded(openObject()->SetEncodingParameters(std::move(settings)));
}

bool CMediaConverter::StartConversion() {
  if (openObject() == nullptr) return false;
  // Each start makes a new window, so a handle read from eventWindow() earlier is stale. It is set
  // on the graph before Run so that the end of even a very short conversion has somewhere to go.
  CreateEventWindow();
  CDSGraphHelper& graph = openObject()->GraphHelper();
  if (plat::Failed(graph.SetEventWindow(eventWindow_))) return false;
  (void)graph.Stop(false);
  if (plat::Failed(graph.Run())) return false;
  failed_ = false;
  running_ = true;
  return true;
}

int CMediaConverter::StopConversion() {
  if (openObject() == nullptr) return 0;
  // running_ is cleared only when the graph really stopped, so a later call tries again. Once it
  // is cleared, further calls just repeat the result.
  if (running_ && plat::Succeeded(openObject()->GraphHelper().Stop(true))) running_ = false;
  return failed_ ? 0 : 1;
}

void CMediaConverter::AbortConversion() {
  // Set before stopping, so the result is already 0 when StopConversion reads it. It stays set
  // until a later StartConversion succeeds.
  failed_ = true;
  (void)StopConversion();
}

bool CMediaConverter::GetConversionPosition(std::int64_t* position) {
  if (openObject() == nullptr || position == nullptr) return false;
  return plat::Succeeded(openObject()->GraphHelper().GetCurrentPosition(position));
}

void CMediaConverter::OnConversionEnd(std::int32_t code) {
  // Only the first end counts: a completion that arrives after an abort has stopped the graph
  // cannot change the result.
  if (!running_) return;
  if (code != plat::EC_COMPLETE) failed_ = true;
  (void)StopConversion();
}

void CMediaConverter::OnGraphEvent(std::int32_t code, std::intptr_t converter, std::intptr_t, std::intptr_t) {
  if (converter == 0) return;
  if (code == plat::EC_COMPLETE || code == plat::EC_USERABORT || code == plat::EC_ERRORABORT)
    reinterpret_cast<CMediaConverter*>(converter)->OnConversionEnd(code);
}

plat::LResult CMediaConverter::EventWindowProc(plat::WindowHandle window, plat::MessageId message,
                                               plat::WParam wParam, plat::LParam lParam) {
  auto* converter = reinterpret_cast<CMediaConverter*>(plat::GetWindowUserData(window));
  if (converter != nullptr && converter->openObject() != nullptr) {
    if (message == kGraphNotifyMessage) {
      (void)converter->openObject()->GraphHelper().ProcessEvents(&CMediaConverter::OnGraphEvent,
                                                                 reinterpret_cast<std::intptr_t>(converter));
    } else if (message == kConversionEndMessage && wParam >= 1 && wParam <= 3) {
      // The codes are those of the graph's events: 1 leaves the result at 1, while 2 and 3 make it
      // 0. Other values are ignored.
      converter->OnConversionEnd(static_cast<std::int32_t>(wParam));
    }
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace kvshx
