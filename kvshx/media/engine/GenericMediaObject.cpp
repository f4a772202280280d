/*
 * Carries out the conversion steps shared by the media objects and supplies the base answers that
 * derived objects override. A conversion first obtains a source, either a source filter in the
 * object's own graph or a graph built by the editing timeline. It then calls the virtual
 * BuildEncodingGraph and finally renders the source into what that call added. That order is
 * fixed, because rendering last lets the graph manager connect to encoders that are already
 * present. The first failing result ends the work, except while timeline pins are rendered.
 */
#include "kvshx/media/engine/GenericMediaObject.h"

#include <algorithm>
#include <string>

#include "platform/com/Unknown.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kGenericErrorMessage = 10000;  // "Error Method %s / Function %s"
constexpr std::uint32_t kSettingTimelineGraph = 12009;
constexpr std::uint32_t kBuildingConversionGraph = 12010;
constexpr std::uint32_t kCompletingConversionGraph = 12013;
constexpr char kGenericPrepareMethod[] = "CZRQ_GenericManager::PrepareConversion";

}  // namespace

// A null path gives an empty string, so callers can trace whatever path they were handed without
// checking it first.
std::string MediaObjectTracePath(const char16_t* path) {
  return path == nullptr ? std::string{} : plat::WideToUtf8(path);
}

// The timeline is created here and in the other constructor, so timeline_ is used without a null
// check.
CZRQ_GenericManager::CZRQ_GenericManager(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace,
                                         bool decodeEnabled, bool encodeEnabled, std::uint32_t kind,
                                         std::int32_t type, std::u16string_view extension)
    : CDSGraphHelper(trace),
      manager_(std::make_unique<CMediaTypeManager>(filters, decodeEnabled, encodeEnabled, kind, type, extension)),
      timeline_(std::make_unique<CDSTimeLine>(trace)) {}

CZRQ_GenericManager::CZRQ_GenericManager(std::unique_ptr<CMediaTypeManager> manager, nuvgprs::CLogClient* trace)
    : CDSGraphHelper(trace), manager_(std::move(manager)), timeline_(std::make_unique<CDSTimeLine>(trace)) {}

CZRQ_GenericManager::~CZRQ_GenericManager() = default;

void CZRQ_GenericManager::TraceObjectFailure(const char* method, const char* function, std::uint32_t code) const {
  nuvgprs::LogTraceResError(log(), 'E', 2, kGenericErrorMessage, code, method, function);
}

// A derived object must override this to accept settings; the base refuses every record.
HRESULT CZRQ_GenericManager::SetEncodingParameters(CEncoderSettings) { return plat::E_FAIL; }

// PrepareConversion calls this after the source is in place, so with this base version each
// conversion stops there with E_FAIL.
HRESULT CZRQ_GenericManager::BuildEncodingGraph(const char16_t*, const char16_t*, std::uint32_t, std::uint32_t) {
  return plat::E_FAIL;
}

// The base hands the source path on unchanged. When it returns false, the buffer has not been
// written to.
bool CZRQ_GenericManager::PrepareSourceFileForEncoding(const char16_t* source, char16_t* buffer,
                                                       std::size_t capacity) {
  if (source == nullptr || buffer == nullptr) return false;
  const std::u16string_view path(source);
  if (path.size() > capacity) return false;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  return true;
}

// The three out pointers are overwritten without a release, so the caller must pass empty ones.
// After a failure the pins are still null.
HRESULT CZRQ_GenericManager::PrepareTimeline(const char16_t* source, std::uint32_t video, std::uint32_t audio,
                                             std::int64_t start, std::int64_t stop, plat::IGraphBuilder** graph,
                                             plat::IPin** videoPin, plat::IPin** audioPin) {
  if (graph == nullptr || videoPin == nullptr || audioPin == nullptr) return plat::E_FAIL;
  *graph = nullptr;
  *videoPin = nullptr;
  *audioPin = nullptr;
  (void)timeline_->ClearAll();
  // Stays E_FAIL when neither kind is asked for, so a request without video and audio fails here.
  HRESULT hr = plat::E_FAIL;
  if (audio != 0) hr = timeline_->AddFileAsSource(source, 2, start, stop);
  // With both kinds, the video's addition decides.
  if (video != 0) hr = timeline_->AddFileAsSource(source, 1, start, stop);
  if (plat::Failed(hr)) return hr;
  // The render engine has to build its graph before the graph and its output pins can be fetched.
  hr = timeline_->RenderTimeLine();
  if (plat::Failed(hr)) return hr;
  hr = timeline_->GetFilterGraph(graph);
  if (plat::Failed(hr)) return hr;
  (void)timeline_->GetAudioOutputPin(audioPin);
  (void)timeline_->GetVideoOutputPin(videoPin);
  // A missing pin is not an error: its pointer stays null and PrepareConversion skips it.
  return hr;
}

HRESULT CZRQ_GenericManager::PrepareConversion(const char16_t* source, const char16_t* target,
                                               std::uint32_t videoFormat, std::uint32_t audioFormat,
                                               std::int64_t start, std::int64_t stop) {
  // One bound is enough to make a range: a start of kNoMediaTime with a real stop still goes
  // through the timeline.
  const bool range = start != kNoMediaTime || stop != kNoMediaTime;
  // These hold their references until the function returns, so each early return releases them
  // too.
  plat::ComPtr<plat::IGraphBuilder> timelineGraph;
  plat::ComPtr<plat::IPin> videoPin;
  plat::ComPtr<plat::IPin> audioPin;
  plat::ComPtr<plat::IBaseFilter> sourceFilter;

  if (range) {
    HRESULT hr = PrepareTimeline(source, videoFormat, audioFormat, start, stop, timelineGraph.Put(), videoPin.Put(),
                                 audioPin.Put());
    if (plat::Failed(hr)) return hr;
    // The object's own graph is erased only after the timeline has succeeded; a failed timeline
    // leaves it as it was.
    if (plat::Failed(EraseGraph())) return plat::E_FAIL;
    nuvgprs::LogTraceRes(log(), 'L', 0, kSettingTimelineGraph, MediaObjectTracePath(target));
    hr = SetFilterGraph(nullptr);
    if (plat::Failed(hr)) return hr;
    // The rendering below calls graph()->Render on the timeline's pins, so the helper must hold
    // the graph those pins belong to.
    hr = SetFilterGraph(timelineGraph.Get());
    if (plat::Failed(hr)) return hr;
    nuvgprs::LogTraceRes(log(), 'L', 0, kCompletingConversionGraph, MediaObjectTracePath(target));
  } else {
    nuvgprs::LogTraceRes(log(), 'L', 0, kBuildingConversionGraph, MediaObjectTracePath(source),
                         MediaObjectTracePath(target));
    const FileFilterDesc* reader = manager_->FindFileFilter(filterrole::kFileReader);
    // A type without a file reader row ends here, before anything is added to the graph.
    if (reader == nullptr) return plat::E_FAIL;
    if (graph() == nullptr) return plat::E_POINTER;
    const HRESULT hr = graph()->AddSourceFilter(source, reader->name, sourceFilter.Put());
    if (plat::Failed(hr)) {
      TraceObjectFailure(kGenericPrepareMethod, "IGraphBuilder::AddSourceFilter", static_cast<std::uint32_t>(hr));
      return hr;
    }
  }

  HRESULT result = BuildEncodingGraph(source, target, videoFormat, audioFormat);
  if (plat::Failed(result)) return result;

  if (range) {
    // Kept apart from result, which each rendering overwrites: if video fails and audio then
    // succeeds, result holds the success but E_FAIL is still returned. With no pin to render, the
    // answer is that of BuildEncodingGraph.
    bool failed = false;
    const auto render = [&](plat::IPin* pin) {
      const HRESULT hr = graph()->Render(pin);
      if (plat::Failed(hr)) {
        TraceObjectFailure(kGenericPrepareMethod, "IGraphBuilder::Render", static_cast<std::uint32_t>(hr));
        failed = true;
      }
      result = hr;
    };
    if (videoFormat != 0 && videoPin) render(videoPin.Get());
    if (audioFormat != 0 && audioPin) render(audioPin.Get());
    return failed ? plat::E_FAIL : result;
  }
  return RenderSourceForEncoding(sourceFilter.Get());
}

}  // namespace kvshx
