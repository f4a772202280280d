/*
 * Puts one stream kind of a file on an editing timeline and has the render engine build a graph
 * from it. AddFileAsSource makes a group with one track and one source per call; RenderTimeLine
 * creates the engine when there is none and connects its front end; GetFilterGraph and the pin
 * getters then ask that engine and fail while there is none. ClearAll empties the timeline and
 * drops the engine, whereas the timeline itself lives as long as the object.
 */
#include "kvshx/media/graph/DSTimeLine.h"

#include <cmath>

#include "platform/com/ClassRegistry.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kTimelineErrorMessage = 10000;  // "Error Method %s / Function %s"
constexpr std::uint32_t kGettingGroupPin = 12026;
constexpr std::uint32_t kGroupPinNotFound = 12027;
constexpr std::uint32_t kClearingTimeline = 12028;
constexpr std::uint32_t kAddingFileToTimeline = 12030;
constexpr char kAddFileMethod[] = "CDSTimeLine::AddFileAsSource";
constexpr std::uint32_t kAnyServerContext = 23;  // in-process, local or remote: whichever serves

// A timeline, group, track or source interface of a node.
template <class T>
plat::HRESULT NodeInterface(plat::IAMTimelineObj* node, plat::ComPtr<T>& out) {
  return node->QueryInterface(T::kIid, out.PutVoid());
}

}  // namespace

// valid_ is set here alone; calling CreateTimeLine later does not change it.
CDSTimeLine::CDSTimeLine(nuvgprs::CLogClient* log) : log_(log) { valid_ = plat::Succeeded(CreateTimeLine()); }

CDSTimeLine::~CDSTimeLine() {
  // The engine's graph is torn down before the engine is released, and the engine goes before the
  // timeline it was given.
  if (renderEngine_) (void)renderEngine_->ScrapIt();
  renderEngine_.Reset();
  timeline_.Reset();
}

void CDSTimeLine::TraceFailure(const char* method, const char* function, plat::HRESULT hr) {
  nuvgprs::LogTraceResError(log_, 'E', 2, kTimelineErrorMessage, static_cast<std::uint32_t>(hr), method, function);
}

plat::HRESULT CDSTimeLine::CreateTimeLine() {
  const plat::HRESULT hr = plat::CoCreateInstance(plat::CLSID_AMTimeline, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                  plat::IAMTimeline::kIid, timeline_.PutVoid());
  if (plat::Failed(hr)) TraceFailure("CDSTimeLine::CreateTimeLine", "CoCreateInstance", hr);
  return hr;
}

plat::HRESULT CDSTimeLine::ClearAll() {
  nuvgprs::LogTraceRes(log_, 'L', 1, kClearingTimeline);
  if (!valid_ || !timeline_) return plat::S_OK;
  plat::HRESULT hr = timeline_->ClearAllGroups();
  if (plat::Failed(hr)) TraceFailure("CDSTimeLine::ClearAll", "IAMTimeline::ClearAllGroups", hr);
  if (renderEngine_) {
    hr = renderEngine_->ScrapIt();
    if (plat::Failed(hr)) TraceFailure("CDSTimeLine::ClearAll", "IRenderEngine::ScrapIt", hr);
    // With the engine gone, the next RenderTimeLine makes a new one and hands it the timeline, and
    // the getters fail until then.
    renderEngine_.Reset();
  }
  return hr;
}

// Works from the outside in: group, track, source. Once AddGroup has succeeded, a later failure
// leaves the group on the timeline until ClearAll removes it. A second call adds another group,
// which is how sound and pictures of one file come to have an output pin each.
plat::HRESULT CDSTimeLine::AddFileAsSource(const char16_t* path, int kind, std::int64_t start, std::int64_t stop) {
  nuvgprs::LogTraceRes(log_, 'L', 1, kAddingFileToTimeline, path != nullptr ? plat::WideToUtf8(path) : std::string());
  if (!valid_ || !timeline_) return plat::S_OK;
  if (path == nullptr) return plat::E_POINTER;
  const auto failed = [this](const char* function, plat::HRESULT hr) {
    TraceFailure(kAddFileMethod, function, hr);
    return hr;
  };

  plat::ComPtr<plat::IAMTimelineObj> groupNode;
  plat::HRESULT hr = timeline_->CreateEmptyNode(groupNode.Put(), plat::TIMELINE_MAJOR_TYPE_GROUP);
  if (plat::Failed(hr)) return failed("IAMTimeline::CreateEmptyNode", hr);
  if (!groupNode) return plat::E_POINTER;
  plat::ComPtr<plat::IAMTimelineGroup> group;
  hr = NodeInterface(groupNode.Get(), group);
  if (plat::Failed(hr)) return failed("IAMTimelineObj::QueryInterface(IAMTimelineGroup)", hr);
  if (!group) return plat::E_POINTER;

  // The detector opens the file itself and supplies the stream length and media type that the
  // group and source need below.
  plat::ComPtr<plat::IMediaDet> detector;
  hr = plat::CoCreateInstance(plat::CLSID_MediaDet, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IMediaDet::kIid,
                              detector.PutVoid());
  if (plat::Failed(hr)) return failed("CoCreateInstance", hr);
  if (!detector) return plat::E_POINTER;
  hr = detector->put_Filename(path);
  if (plat::Failed(hr)) return failed("IMediaDet::put_Filename", hr);
  std::int32_t streams = 0;
  hr = detector->get_OutputStreams(&streams);
  if (plat::Failed(hr)) return failed("IMediaDet::get_OutputStreams", hr);
  // Length and type are read from the current stream, so it is selected before either is asked
  // for. With no streams reported the selection is skipped and get_StreamLength decides the
  // outcome.
  if (streams > 0) {
    hr = detector->put_CurrentStream(0);
    if (plat::Failed(hr)) return failed("IMediaDet::put_CurrentStream", hr);
  }
  double seconds = 0;
  hr = detector->get_StreamLength(&seconds);
  if (plat::Failed(hr)) return failed("IMediaDet::get_StreamLength", hr);
  plat::MediaTypeHolder streamType;
  {
    plat::MediaType mt;
    hr = detector->get_StreamMediaType(&mt);
    if (plat::Failed(hr)) return failed("IMediaDet::get_StreamMediaType", hr);
    streamType.Take(mt);
  }

  // PCM keeps its exact format; anything else is a type with only the major
  // type of the kind, whose uncompressed form the engine chooses.
  plat::MediaTypeHolder groupType;
  if (streamType.get().subtype == plat::kMediaSubtypePcm) {
    groupType = streamType;
  } else {
    plat::MediaType mt;
    mt.majortype = kind == 2 ? plat::kMediaTypeAudio : plat::kMediaTypeVideo;
    (void)groupType.Assign(mt);
  }
  hr = group->SetMediaType(&groupType.get());
  if (plat::Failed(hr)) return failed("IAMTimelineGroup::SetMediaType", hr);
  hr = timeline_->AddGroup(groupNode.Get());
  if (plat::Failed(hr)) return failed("IAMTimeline::AddGroup", hr);

  plat::ComPtr<plat::IAMTimelineObj> trackNode;
  hr = timeline_->CreateEmptyNode(trackNode.Put(), plat::TIMELINE_MAJOR_TYPE_TRACK);
  if (plat::Failed(hr)) return failed("IAMTimeline::CreateEmptyNode", hr);
  if (!trackNode) return plat::E_POINTER;
  // A group node is also a composition, and tracks are inserted through that interface. The group
  // is new, so this becomes its only track.
  plat::ComPtr<plat::IAMTimelineComp> composition;
  hr = NodeInterface(groupNode.Get(), composition);
  if (plat::Failed(hr)) return failed("IAMTimelineGroup::QueryInterface(IAMTimelineComp)", hr);
  if (!composition) return plat::E_POINTER;
  hr = composition->VTrackInsBefore(trackNode.Get(), 0);
  if (plat::Failed(hr)) return failed("IAMTimelineComp::VTrackInsBefore", hr);
  plat::ComPtr<plat::IAMTimelineTrack> track;
  hr = NodeInterface(trackNode.Get(), track);
  if (plat::Failed(hr)) return failed("IAMTimelineObj::QueryInterface(IAMTimelineTrack)", hr);
  if (!track) return plat::E_POINTER;

  plat::ComPtr<plat::IAMTimelineObj> sourceNode;
  hr = timeline_->CreateEmptyNode(sourceNode.Put(), plat::TIMELINE_MAJOR_TYPE_SOURCE);
  if (plat::Failed(hr)) return failed("IAMTimeline::CreateEmptyNode", hr);
  if (!sourceNode) return plat::E_POINTER;
  plat::ComPtr<plat::IAMTimelineSrc> source;
  hr = NodeInterface(sourceNode.Get(), source);
  if (plat::Failed(hr)) return failed("IAMTimelineObj::QueryInterface(IAMTimelineSrc)", hr);
  if (!source) return plat::E_POINTER;

  // Seconds to 100 ns units: 2.5 s gives 25,000,000. A fraction of a unit is dropped, so the
  // length never exceeds what the detector reported.
  const auto length = static_cast<std::int64_t>(seconds * 10'000'000.0);  // truncated
  hr = source->SetMediaLength(length);
  // Only traced: the source is still added, and the result comes from the calls that follow.
  if (plat::Failed(hr)) TraceFailure(kAddFileMethod, "IAMTimelineSrc::SetMediaLength", hr);
  const std::int64_t from = start == -1 ? 0 : start;
  const std::int64_t to = stop == -1 ? length : stop;
  // The timeline span starts at 0 and is as long as the media span set below, so the range plays
  // at normal speed. With start 30,000,000 and stop 80,000,000 the source occupies 0 to 50,000,000
  // and reads the file from 3 s to 8 s. With -1 for both in a 10 s file, both spans are 0 to
  // 100,000,000.
  hr = sourceNode->SetStartStop(0, to - from);
  if (plat::Failed(hr)) return failed("IAMTimelineObj::SetStartStop", hr);
  hr = source->SetMediaName(path);
  if (plat::Failed(hr)) return failed("IAMTimelineSrc::SetMediaName", hr);
  hr = source->SetMediaTimes(from, to);
  if (plat::Failed(hr)) return failed("IAMTimelineSrc::SetMediaTimes", hr);
  // The source joins the track last, because the track places it by the start and stop times it
  // already carries.
  hr = track->SrcAdd(sourceNode.Get());
  if (plat::Failed(hr)) return failed("IAMTimelineTrack::SrcAdd", hr);
  return hr;
}

// May be called again: an existing engine is reused and just reconnects its front end. The
// timeline is handed over once, when the engine is created.
plat::HRESULT CDSTimeLine::RenderTimeLine() {
  if (!renderEngine_) {
    const plat::HRESULT hr = plat::CoCreateInstance(plat::CLSID_RenderEngine, nullptr, kAnyServerContext,
                                                    plat::IRenderEngine::kIid, renderEngine_.PutVoid());
    if (plat::Failed(hr)) {
      TraceFailure("CDSTimeLine::RenderTimeLine", "CoCreateInstance", hr);
      return hr;
    }
    const plat::HRESULT given = renderEngine_->SetTimelineObject(timeline_.Get());
    if (plat::Failed(given)) TraceFailure("CDSTimeLine::RenderTimeLine", "IRenderEngine::SetTimelineObject", given);
  }
  plat::HRESULT hr = renderEngine_->ConnectFrontEnd();
  // This is a success code saying that the engine rebuilt its output pins; it is folded into S_OK
  // so callers see one success value. Pins fetched before this call should be fetched again.
  if (hr == plat::S_WARN_OUTPUTRESET) hr = plat::S_OK;
  if (plat::Failed(hr)) TraceFailure("CDSTimeLine::RenderTimeLine", "IRenderEngine::ConnectFrontEnd", hr);
  return hr;
}

plat::HRESULT CDSTimeLine::GetFilterGraph(plat::IGraphBuilder** graph) {
  if (graph == nullptr) return plat::E_POINTER;
  *graph = nullptr;
  // There is an engine only after RenderTimeLine and until the next ClearAll.
  if (!renderEngine_) return plat::E_UNEXPECTED;
  const plat::HRESULT hr = renderEngine_->GetFilterGraph(graph);
  if (plat::Failed(hr)) TraceFailure("CDSTimeLine::GetFilterGraph", "IRenderEngine::GetFilterGraph", hr);
  return hr;
}

// Finds the group by its major type and returns the engine's pin of the same index, so the groups
// must be those the engine was last connected with. Of two groups with the same major type, the
// first is used.
plat::HRESULT CDSTimeLine::GetOutputPin(const plat::GUID& majorType, plat::IPin** pin) {
  const std::string typeText = plat::GuidToString(majorType);
  nuvgprs::LogTraceRes(log_, 'L', 2, kGettingGroupPin, typeText);
  if (pin == nullptr) return plat::E_POINTER;
  *pin = nullptr;
  if (!renderEngine_) return plat::E_FAIL;
  std::int32_t groups = 0;
  if (timeline_ && plat::Succeeded(timeline_->GetGroupCount(&groups))) {
    for (std::int32_t i = 0; i < groups; ++i) {
      plat::ComPtr<plat::IAMTimelineObj> node;
      plat::ComPtr<plat::IAMTimelineGroup> group;
      // A group that cannot be read is skipped without a trace; if no other group matches, the
      // search ends in the warning below.
      if (plat::Failed(timeline_->GetGroup(node.Put(), i)) || plat::Failed(NodeInterface(node.Get(), group))) continue;
      plat::MediaType mt;
      if (plat::Failed(group->GetMediaType(&mt))) continue;
      const bool match = mt.majortype == majorType;
      // GetMediaType may have allocated a format block, so it is freed before either branch; the
      // comparison result is kept in match.
      plat::FreeMediaType(mt);
      if (!match) continue;
      // The first match settles the result: when its pin cannot be had, later groups are not
      // tried.
      const plat::HRESULT hr = renderEngine_->GetGroupOutputPin(i, pin);
      if (plat::Failed(hr)) TraceFailure("CDSTimeLine::GetOutputPin", "IRenderEngine::GetGroupOutputPin", hr);
      return hr;
    }
  }
  nuvgprs::LogTraceRes(log_, 'W', 2, kGroupPinNotFound, typeText);
  return plat::E_FAIL;
}

plat::HRESULT CDSTimeLine::GetAudioOutputPin(plat::IPin** pin) { return GetOutputPin(plat::kMediaTypeAudio, pin); }
plat::HRESULT CDSTimeLine::GetVideoOutputPin(plat::IPin** pin) { return GetOutputPin(plat::kMediaTypeVideo, pin); }

}  // namespace kvshx
