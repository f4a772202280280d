/*
 * Wraps a DirectShow filter graph: it builds and wires the graph, plays and seeks it, drains its
 * events and fits its video into an owner window. One graph object stands behind all of this, and
 * the control, seeking, event and video members are interfaces queried from it in SetFilterGraph.
 * An interface the graph does not offer stays empty, so methods check the one they use as well as
 * valid_, which records whether construction succeeded. state_ holds the last requested transport
 * state: 0 stopped, 1 paused, 2 running. Graph changes go through a stop first, so RenderFile
 * calls EraseGraph, which in turn calls Stop.
 */
#include "kvshx/media/graph/DSGraphHelper.h"

#include <cmath>
#include <string>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/TextUtils.h"
#include "platform/com/ClassRegistry.h"
#include "platform/files/FileContent.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowGeometry.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kGraphErrorMessage = 10000;  // "Error Method %s / Function %s"
constexpr std::uint32_t kBuildingGraph = 12000;
constexpr std::uint32_t kAddingFilter = 12001;
constexpr std::uint32_t kUnconnectedPinFound = 12002;
constexpr std::uint32_t kNoUnconnectedPin = 12003;
constexpr std::uint32_t kRenderingOutputs = 12005;
constexpr std::uint32_t kConnectingPin = 12007;
constexpr std::uint32_t kSavingGraph = 12014;
constexpr std::uint32_t kErasingGraph = 12016;
constexpr std::uint32_t kSettingStartStop = 12017;
constexpr std::uint32_t kSettingPosition = 12018;
constexpr std::uint32_t kStoppingGraph = 12019;
constexpr std::uint32_t kPausingGraph = 12020;
constexpr std::uint32_t kRunningGraph = 12021;
constexpr std::uint32_t kSettingVideoWindow = 12022;
constexpr std::uint32_t kSettingEventWindow = 12023;
constexpr int kProcessEventsAssertLine = 1097;

// A name for a trace line: the wide text in the process's ANSI page.
std::string GraphTraceName(const char16_t* wide) {
  if (wide == nullptr) return {};
  return plat::WideToAnsi(wide);
}

// A path for a trace line: UTF-8, through the framework's conversion.
std::string GraphTracePath(const char16_t* wide) {
  if (wide == nullptr) return {};
  const std::u16string_view view(wide);
  // The converter allocates the buffer and hands it back by reference, so it is freed here with
  // delete[]. If it leaves the pointer null, the platform conversion supplies the text instead.
  char* utf8 = nullptr;
  const unsigned n = System::Text::CTextUtils::ConvertCchWCHARtoUTF8_NF(wide, static_cast<unsigned>(view.size()), utf8);
  std::string out = utf8 != nullptr ? std::string(utf8, n) : plat::WideToUtf8(view);
  delete[] utf8;
  return out;
}

// Gives an empty name for a null filter or a failed query, so callers can trace their arguments
// before they have checked them.
std::string FilterTraceName(plat::IBaseFilter* filter) {
  if (filter == nullptr) return {};
  plat::FilterInfo info;
  if (plat::Failed(filter->QueryFilterInfo(&info))) return {};
  // QueryFilterInfo adds a reference to the graph it reports. Without this release, each trace
  // line would keep the graph alive. The pointer is null for a filter that is in no graph.
  if (info.pGraph != nullptr) info.pGraph->Release();
  return GraphTraceName(info.achName);
}

std::string PinTraceName(plat::IPin* pin) {
  if (pin == nullptr) return {};
  plat::PinInfo info;
  if (plat::Failed(pin->QueryPinInfo(&info))) return {};
  // The owning filter comes back with an added reference too, and only the name is wanted here.
  if (info.pFilter != nullptr) info.pFilter->Release();
  return GraphTraceName(info.achName);
}

// Collects the pins into a list before the caller acts on them, because connecting or rendering
// can change a filter's pins and upset a live enumeration. Each entry holds its own reference. hr
// carries the result of EnumPins alone; anything but S_OK from Next simply ends the list. The
// filter must not be null.
std::vector<plat::ComPtr<plat::IPin>> GraphPins(plat::IBaseFilter* filter, HRESULT& hr) {
  std::vector<plat::ComPtr<plat::IPin>> pins;
  plat::ComPtr<plat::IEnumPins> e;
  hr = filter->EnumPins(e.Put());
  if (plat::Failed(hr)) return pins;
  // Next returns a pin whose reference is already counted, so Adopt takes it over rather than
  // adding a second one that nobody would release.
  plat::IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == plat::S_OK) pins.push_back(plat::ComPtr<plat::IPin>::Adopt(pin));
  return pins;
}

}  // namespace

// Fits a video of w by h into an area of W by H, centred and with its aspect ratio kept. A video
// smaller in both directions keeps its size: 320x240 in 800x600 lands at x 240, y 180. Otherwise
// it is scaled until it fills one direction, and the bars go on the other.
VideoPlacement PlaceVideo(std::int32_t w, std::int32_t h, std::int32_t W, std::int32_t H) {
  VideoPlacement p;
  if (w < W && h < H) {
    p.width = w;
    p.height = h;
    p.x = (W - w) / 2;
    p.y = (H - h) / 2;
    return p;
  }
  const double aspect = static_cast<double>(w) / h;
  // The area is wider than the video, so height is the limit. For 800x400 in 1000x300 the aspect
  // is 2 and 1000/300 exceeds it: height 300, width 600, x 200. Since the aspect is below W/H
  // here, H * aspect cannot exceed W.
  if (static_cast<double>(W) / H > aspect) {
    p.height = H;
    p.width = static_cast<std::int32_t>(H * aspect);
    p.x = (W - p.width) / 2;
  } else {
    p.width = W;
    // Width is the limit: 1280x640 in 640x480 gives width 640, height 320 and y 80. A 0x0 video in
    // a 0x0 area makes the aspect 0/0, which is not a number; the comparison above is then false
    // and the case ends up here. Converting such a value to an integer is undefined, hence the
    // finite check.
    const double height = W / aspect;
    p.height = std::isfinite(height) ? static_cast<std::int32_t>(height) : 0;
    p.y = (H - p.height) / 2;
  }
  return p;
}

// Construction does not report failure by itself. It leaves valid_ false, and the methods that
// test it then refuse to work.
CDSGraphHelper::CDSGraphHelper(nuvgprs::CLogClient* log) : log_(log) { valid_ = plat::Succeeded(CreateGraphBuilder()); }

CDSGraphHelper::~CDSGraphHelper() {
  // Erasing may call Stop, which needs control_ and seeking_, so it has to run before the
  // interfaces below are released.
  if (valid_) (void)EraseGraph();
  basicVideo_.Reset();
  videoWindow_.Reset();
  seeking_.Reset();
  control_.Reset();
  events_.Reset();
  graph_.Reset();
}

void CDSGraphHelper::TraceFailure(const char* method, const char* function, HRESULT hr) {
  nuvgprs::LogTraceResError(log_, 'E', 2, kGraphErrorMessage, static_cast<std::uint32_t>(hr), method, function);
}

HRESULT CDSGraphHelper::CreateGraphBuilder() {
  plat::ComPtr<plat::IGraphBuilder> graph;
  const HRESULT hr = plat::CreateInstance(plat::CLSID_FilterGraph, graph);
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::CreateGraphBuilder", "CoCreateInstance", hr);
    return hr;
  }
  return SetFilterGraph(graph.Get());
}

// A non-null graph is taken over and its interfaces are queried; null detaches and releases the
// current one. A failed query is traced and the rest still go on. The value returned is that of
// the last query, IMediaControl, so the constructor's valid_ depends on that interface and not on
// the others.
HRESULT CDSGraphHelper::SetFilterGraph(plat::IGraphBuilder* graph) {
  if (graph != nullptr) {
    graph_ = plat::ComPtr<plat::IGraphBuilder>(graph);
    HRESULT hr = graph_.As(events_);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::SetFilterGraph", "IGraphBuilder::QueryInterface(IMediaEventEx)", hr);
    hr = graph_.As(basicVideo_);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::SetFilterGraph", "IGraphBuilder::QueryInterface(IBasicVideo)", hr);
    hr = graph_.As(videoWindow_);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::SetFilterGraph", "IGraphBuilder::QueryInterface(IVideoWindow)", hr);
    hr = graph_.As(seeking_);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::SetFilterGraph", "IGraphBuilder::QueryInterface(IMediaSeeking)", hr);
    hr = graph_.As(control_);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::SetFilterGraph", "IGraphBuilder::QueryInterface(IMediaControl)", hr);
    return hr;
  }
  if (graph_ && state_ != 0) (void)Stop(false);
  // The video window is hidden and parted from its owner while the interface is still held;
  // otherwise it could go on as a child of a window that no longer expects it.
  if (videoWindow_) {
    (void)videoWindow_->put_Visible(plat::OAFALSE);
    (void)videoWindow_->put_Owner({});
  }
  // Clearing the notify window stops the graph from posting to it once the helper has let go.
  if (events_) (void)events_->SetNotifyWindow({}, 0, 0);
  control_.Reset();
  seeking_.Reset();
  videoWindow_.Reset();
  basicVideo_.Reset();
  events_.Reset();
  graph_.Reset();
  return plat::S_OK;
}

int CDSGraphHelper::GetState() { return state_; }

// Stops the graph and removes its filters, but keeps the graph object for reuse. No graph counts
// as success, while a failed stop ends the work before any filter is touched. A filter that cannot
// be removed is only traced, and the result is still S_OK.
HRESULT CDSGraphHelper::EraseGraph() {
  if (!graph_) return plat::S_OK;
  nuvgprs::LogTraceRes(log_, 'L', 0, kErasingGraph);
  if (!valid_) return plat::S_OK;
  if (state_ != 0) {
    const HRESULT hr = Stop(false);
    if (plat::Failed(hr)) return hr;
  }
  plat::ComPtr<plat::IEnumFilters> filters;
  HRESULT hr = graph_->EnumFilters(filters.Put());
  if (plat::Failed(hr)) return hr;
  plat::IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == plat::S_OK) {
    hr = graph_->RemoveFilter(filter);
    if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::EraseGraph", "IGraphBuilder::RemoveFilter", hr);
    // Removing a filter changes the graph and puts the enumerator out of step with it. Reset
    // starts again on the current set, so each pass takes whichever filter is then first, until
    // none is left.
    filters->Reset();
    filter->Release();
    // A filter the graph will not give up would come back at once after the reset.
    if (plat::Failed(hr)) break;
  }
  return plat::S_OK;
}

// Creates a filter, adds it to the graph and passes a reference to the caller, who must release
// it. After the argument checks the output is null on every failure, and a filter that could not
// be added is released by the local pointer.
HRESULT CDSGraphHelper::AddFilterByCLSID(const plat::CLSID& clsid, const char16_t* name, plat::IBaseFilter** filter) {
  nuvgprs::LogTraceRes(log_, 'T', 2, kAddingFilter, GraphTraceName(name), plat::GuidToString(clsid));
  if (!valid_) return plat::E_FAIL;
  if (!graph_ || filter == nullptr) return plat::E_POINTER;
  *filter = nullptr;
  plat::ComPtr<plat::IBaseFilter> made;
  HRESULT hr = plat::CreateInstance(clsid, made);
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::AddFilterByCLSID", "CoCreateInstance", hr);
    return hr;
  }
  hr = graph_->AddFilter(made.Get(), name != nullptr ? name : u"");
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::AddFilterByCLSID", "IGraphBuilder::AddFilter", hr);
    return hr;
  }
  *filter = made.Detach();
  // The code from AddFilter is passed on as it came. It can be a success code other than S_OK, for
  // instance when the name was already taken and the graph chose another, so test it with
  // Succeeded.
  return hr;
}

// Returns the first pin of the wanted direction that has no peer, with a reference the caller must
// release. If none is free the result is E_FAIL and the output is null.
HRESULT CDSGraphHelper::GetUnconnectedPin(plat::IBaseFilter* filter, plat::PinDirection direction, plat::IPin** pin) {
  if (pin == nullptr || filter == nullptr) return plat::E_POINTER;
  *pin = nullptr;
  HRESULT hr = plat::S_OK;
  const auto pins = GraphPins(filter, hr);
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::GetUnconnectedPin", "IBaseFilter::EnumPins", hr);
    return hr;
  }
  for (const auto& candidate : pins) {
    plat::PinDirection d{};
    if (plat::Failed(candidate->QueryDirection(&d)) || d != direction) continue;
    plat::ComPtr<plat::IPin> peer;
    // Success means the pin already has a peer. Any failure counts as unconnected.
    if (plat::Succeeded(candidate->ConnectedTo(peer.Put()))) continue;
    nuvgprs::LogTraceRes(log_, 'T', 2, kUnconnectedPinFound, FilterTraceName(filter));
    *pin = plat::ComPtr<plat::IPin>(candidate).Detach();
    return plat::S_OK;
  }
  nuvgprs::LogTraceRes(log_, 'T', 2, kNoUnconnectedPin, FilterTraceName(filter));
  return plat::E_FAIL;
}

// Joins an output pin to the first free input pin of the downstream filter. Connect may place
// further filters between the two when their formats do not match directly. A null downstream
// filter is turned away by GetUnconnectedPin.
HRESULT CDSGraphHelper::ConnectFilters(plat::IPin* outputPin, plat::IBaseFilter* downstream) {
  nuvgprs::LogTraceRes(log_, 'L', 2, kConnectingPin, PinTraceName(outputPin), FilterTraceName(downstream));
  if (!graph_) return plat::E_POINTER;
  if (!valid_) return plat::E_FAIL;
  plat::ComPtr<plat::IPin> input;
  HRESULT hr = GetUnconnectedPin(downstream, plat::PINDIR_INPUT, input.Put());
  if (plat::Failed(hr)) return hr;
  hr = graph_->Connect(outputPin, input.Get());
  if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::ConnectFilters", "IGraphBuilder::Connect", hr);
  return hr;
}

HRESULT CDSGraphHelper::RenderFilterOutput(plat::IBaseFilter* filter) {
  nuvgprs::LogTraceRes(log_, 'L', 2, kRenderingOutputs, FilterTraceName(filter));
  if (!valid_) return plat::E_FAIL;
  if (filter == nullptr || !graph_) return plat::E_POINTER;
  HRESULT hr = plat::S_OK;
  const auto pins = GraphPins(filter, hr);
  if (plat::Failed(hr)) return hr;
  for (const auto& pin : pins) {
    plat::PinInfo info;
    hr = pin->QueryPinInfo(&info);
    if (plat::Failed(hr)) {
      TraceFailure("CDSGraphHelper::RenderFilterOutput", "IPin::QueryPinInfo", hr);
      break;
    }
    // Only the direction is needed from the pin info, so the filter reference that comes with it
    // is dropped at once.
    if (info.pFilter != nullptr) info.pFilter->Release();
    plat::ComPtr<plat::IPin> peer;
    hr = pin->ConnectedTo(peer.Put());
    // Input pins and pins that already have a peer are left alone. Render then builds everything
    // needed beyond a free output pin, adding filters to the graph as it goes.
    if (hr == plat::VFW_E_NOT_CONNECTED && info.dir == plat::PINDIR_OUTPUT) {
      hr = graph_->Render(pin.Get());
      if (plat::Failed(hr)) {
        TraceFailure("CDSGraphHelper::RenderFilterOutput", "IGraphBuilder::Render", hr);
        break;
      }
    }
  }
  return hr;
}

// Renegotiates a connection, then steps to the filter on its far side and repeats for the pins
// leading further away. It ends where no onward pin is connected. Where two branches meet again,
// the shared part is reconnected once for each branch. The first failure ends the walk, with
// earlier connections already redone.
HRESULT CDSGraphHelper::ReconnectWholeStreamFromPin(plat::IPin* pin) {
  if (!graph_ || pin == nullptr) return plat::E_POINTER;
  plat::ComPtr<plat::IPin> peer;
  // The peer is fetched before Reconnect, which breaks the connection and would leave no reliable
  // way to find the next filter.
  HRESULT hr = pin->ConnectedTo(peer.Put());
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::ReconnectWholeStreamFromPin", "IPin::ConnectedTo", hr);
    return hr;
  }
  if (!peer) return plat::E_POINTER;
  hr = graph_->Reconnect(pin);
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::ReconnectWholeStreamFromPin", "IFilterGraph::Reconnect", hr);
    return hr;
  }
  plat::PinInfo info;
  hr = peer->QueryPinInfo(&info);
  if (plat::Failed(hr)) return hr;
  plat::ComPtr<plat::IBaseFilter> next = plat::ComPtr<plat::IBaseFilter>::Adopt(info.pFilter);
  // Keeps the walk going one way. Starting from an output pin, the peer is an input, so the next
  // filter's outputs follow; starting from an input pin, it moves upstream.
  const plat::PinDirection onward = info.dir == plat::PINDIR_INPUT ? plat::PINDIR_OUTPUT : plat::PINDIR_INPUT;
  const auto pins = GraphPins(next.Get(), hr);
  if (plat::Failed(hr)) return hr;
  for (const auto& p : pins) {
    plat::PinDirection d{};
    hr = p->QueryDirection(&d);
    if (plat::Failed(hr)) return hr;
    if (d != onward) continue;
    plat::ComPtr<plat::IPin> further;
    if (p->ConnectedTo(further.Put()) == plat::VFW_E_NOT_CONNECTED) continue;  // nothing downstream to renegotiate
    hr = ReconnectWholeStreamFromPin(p.Get());
    if (plat::Failed(hr)) return hr;
  }
  return plat::S_OK;
}

// Starts the same walk from each of the filter's pins in one direction. Those pins are expected to
// be connected, because an unconnected one makes the walk return the error from ConnectedTo.
HRESULT CDSGraphHelper::ReconnectWholeStreamFromFilter(plat::IBaseFilter* filter, plat::PinDirection direction) {
  if (!graph_ || filter == nullptr) return plat::E_POINTER;
  HRESULT hr = plat::S_OK;
  const auto pins = GraphPins(filter, hr);
  if (plat::Failed(hr)) return hr;
  for (const auto& p : pins) {
    plat::PinDirection d{};
    hr = p->QueryDirection(&d);
    if (plat::Failed(hr)) return hr;
    if (d != direction) continue;
    hr = ReconnectWholeStreamFromPin(p.Get());
    if (plat::Failed(hr)) return hr;
  }
  return plat::S_OK;
}

// Replaces the graph's content with what the file needs. The old filters go first, since rendering
// adds to whatever the graph already holds. Success codes are passed on unchanged, including those
// saying that only some streams could be rendered.
HRESULT CDSGraphHelper::RenderFile(const char16_t* path) {
  if (!valid_ || plat::Failed(EraseGraph())) return plat::E_FAIL;
  nuvgprs::LogTraceRes(log_, 'L', 0, kBuildingGraph, GraphTracePath(path));
  if (!graph_) return plat::E_FAIL;
  const HRESULT hr = graph_->RenderFile(path, nullptr);
  if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::RenderFile", "IGraphBuilder::RenderFile", hr);
  return hr;
}

HRESULT CDSGraphHelper::SetEventWindow(plat::WindowHandle window) {
  nuvgprs::LogTraceRes(log_, 'L', 2, kSettingEventWindow);
  // A handle that is not a window is traced, but the call still goes on and the graph gives the
  // final answer. A null handle is allowed and turns notification off.
  if (window && !plat::IsWindow(window)) TraceFailure("CDSGraphHelper::SetEventWindow", "::IsWindow", plat::E_FAIL);
  if (!valid_) return plat::E_FAIL;
  if (!events_) return plat::E_UNEXPECTED;
  // The posted message only announces that events are waiting; the window's handler has to fetch
  // them through ProcessEvents.
  return events_->SetNotifyWindow(window, plat::WM_APP + 1, 0);
}

HRESULT CDSGraphHelper::ProcessEvents(DSEventCallback fn, std::intptr_t user) {
  if (!valid_) return plat::E_FAIL;
  if (fn == nullptr) System::Diagnostics::CDebug::Assert(true, "fn", "DSGraphHelper", kProcessEventsAssertLine);
  if (!events_) return plat::E_UNEXPECTED;
  std::int32_t code = 0;
  std::intptr_t p1 = 0;
  std::intptr_t p2 = 0;
  // The timeout of 0 makes GetEvent return at once when the queue is empty, so this drains what is
  // there without blocking. With no callback the events are still taken out and freed. The
  // parameters may be strings or interfaces owned by the event and are freed right after the
  // callback, which must copy whatever it wants to keep.
  while (events_->GetEvent(&code, &p1, &p2, 0) == plat::S_OK) {
    if (fn != nullptr) fn(code, user, p1, p2);
    (void)events_->FreeEventParams(code, p1, p2);
  }
  return plat::S_OK;
}

// Blocks until playback ends or the timeout passes. state_ is not changed, so GetState still gives
// 2 after a completed run until Stop is called.
HRESULT CDSGraphHelper::WaitForCompletion(std::int32_t timeoutMs, std::int32_t* code) {
  if (!valid_ || !events_) return plat::E_FAIL;
  return events_->WaitForCompletion(timeoutMs, code);
}

HRESULT CDSGraphHelper::Run() {
  nuvgprs::LogTraceRes(log_, 'L', 0, kRunningGraph);
  if (!valid_) return plat::E_FAIL;
  if (!control_) return plat::E_UNEXPECTED;
  // Set before the call, so that a run that fails part of the way still counts as active and a
  // later Stop or EraseGraph really stops the graph.
  state_ = 2;
  const HRESULT hr = control_->Run();
  if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::Run", "IMediaControl::Run", hr);
  // S_FALSE means the filters are still changing over to running, which callers see as plain
  // success.
  return hr == plat::S_FALSE ? plat::S_OK : hr;
}

HRESULT CDSGraphHelper::Pause() {
  nuvgprs::LogTraceRes(log_, 'L', 0, kPausingGraph);
  if (!valid_) return plat::E_FAIL;
  if (!control_) return plat::E_UNEXPECTED;
  // A repeated pause does not reach the graph. S_FALSE can also come from the graph itself below,
  // when the change to paused is still under way.
  if (state_ == 1) return plat::S_FALSE;
  state_ = 1;
  const HRESULT hr = control_->Pause();
  if (plat::Failed(hr)) TraceFailure("CDSGraphHelper::Pause", "IMediaControl::Pause", hr);
  return hr;
}

// Stops the graph, waits for it to settle and rewinds unless keepPosition is set. Only the result
// of the stop itself is returned; trouble with the wait or the rewind is just traced.
HRESULT CDSGraphHelper::Stop(bool keepPosition) {
  nuvgprs::LogTraceRes(log_, 'L', 0, kStoppingGraph);
  if (!valid_) return plat::E_FAIL;
  if (!control_) return plat::E_UNEXPECTED;
  HRESULT result = plat::S_OK;
  if (state_ != 0) {
    result = control_->Stop();
    if (plat::Failed(result)) TraceFailure("CDSGraphHelper::Stop", "IMediaControl::Stop", result);
    state_ = 0;
  }
  plat::FilterState settled{};
  // Stopping may finish later than the call, so this waits up to 500 ms for the filters to get
  // there before the position is touched.
  const HRESULT waited = control_->GetState(500, &settled);
  if (plat::Failed(waited)) TraceFailure("CDSGraphHelper::Stop", "IMediaControl::GetState", waited);
  if (!keepPosition && seeking_) {
    std::int64_t zero = 0;
    const HRESULT rewound =
        seeking_->SetPositions(&zero, plat::AM_SEEKING_AbsolutePositioning, nullptr, plat::AM_SEEKING_NoPositioning);
    if (plat::Failed(rewound)) TraceFailure("CDSGraphHelper::Stop", "IMediaSeeking::SetPositions", rewound);
  }
  return result;
}

// Runs one seeking call with positions counted in media time, units of 100 ns, so one second is
// 10,000,000. The format in force before is put back afterwards. Callers must have checked
// seeking_, which is used here without a test.
template <class Call>
HRESULT CDSGraphHelper::InMediaTime(const char* method, const char* function, Call call) {
  HRESULT hr = seeking_->IsFormatSupported(&plat::kTimeFormatMediaTime);
  if (plat::Failed(hr)) {
    TraceFailure(method, "IMediaSeeking::IsFormatSupported", plat::E_FAIL);
    return plat::E_NOINTERFACE;
  }
  plat::GUID previous{};
  hr = seeking_->GetTimeFormat(&previous);
  if (plat::Failed(hr)) {
    TraceFailure(method, "IMediaSeeking::GetTimeFormat", hr);
    return hr;
  }
  hr = seeking_->SetTimeFormat(&plat::kTimeFormatMediaTime);
  if (plat::Failed(hr)) {
    TraceFailure(method, "IMediaSeeking::SetTimeFormat", hr);
    return hr;
  }
  // A failure here must not return early, because the previous format still has to be restored
  // below.
  hr = call();
  if (plat::Failed(hr)) {
    TraceFailure(method, function, hr);
  }
  if (previous != plat::kTimeFormatMediaTime) {
    const HRESULT restored = seeking_->SetTimeFormat(&previous);
    if (plat::Failed(restored)) {
      TraceFailure(method, "IMediaSeeking::SetTimeFormat", restored);
      // An error from the call itself outranks one from restoring the format, so the first cause
      // reaches the caller.
      if (plat::Succeeded(hr)) hr = restored;
    }
  }
  return hr;
}

// The result is in units of 100 ns: a clip of 90 seconds gives 900,000,000.
HRESULT CDSGraphHelper::GetDuration(std::int64_t* duration) {
  if (!valid_) return plat::E_FAIL;
  if (duration == nullptr || !seeking_) return plat::E_POINTER;
  return InMediaTime("CDSGraphHelper::GetDuration", "IMediaSeeking::GetDuration",
                     [&] { return seeking_->GetDuration(duration); });
}

HRESULT CDSGraphHelper::GetCurrentPosition(std::int64_t* position) {
  if (!valid_) return plat::E_FAIL;
  if (position == nullptr || !seeking_) return plat::E_POINTER;
  return InMediaTime("CDSGraphHelper::GetCurrentPosition", "IMediaSeeking::GetCurrentPosition",
                     [&] { return seeking_->GetCurrentPosition(position); });
}

HRESULT CDSGraphHelper::SetCurrentPosition(std::int64_t position) {
  // The trace carries only the low 32 bits. A position of 500 seconds, 5,000,000,000 units, shows
  // up as 705,032,704; the seek itself uses the full value.
  nuvgprs::LogTraceRes(log_, 'L', 1, kSettingPosition, static_cast<std::uint32_t>(position));
  if (!valid_) return plat::E_FAIL;
  if (!seeking_) return plat::E_POINTER;
  const HRESULT hr = InMediaTime("CDSGraphHelper::SetCurrentPosition", "IMediaSeeking::SetPositions", [&] {
    return seeking_->SetPositions(&position, plat::AM_SEEKING_AbsolutePositioning, nullptr,
                                  plat::AM_SEEKING_NoPositioning);
  });
  // A stopped graph does not draw the frame at its new position. StopWhenReady pauses it until the
  // data has arrived and then stops it again, so the picture follows the seek while state_ stays
  // 0.
  if (plat::Succeeded(hr) && GetState() == 0 && control_) (void)control_->StopWhenReady();
  return hr;
}

// Sets both ends of the playback range in one call, as absolute positions in units of 100 ns.
// SetCurrentPosition, by contrast, leaves the stop position as it is.
HRESULT CDSGraphHelper::SetStartStopPosition(std::int64_t start, std::int64_t stop) {
  nuvgprs::LogTraceRes(log_, 'L', 1, kSettingStartStop, static_cast<std::uint32_t>(start),
                       static_cast<std::uint32_t>(stop));
  if (!valid_) return plat::E_FAIL;
  if (!seeking_) return plat::E_POINTER;
  return InMediaTime("CDSGraphHelper::SetStartStopPosition", "IMediaSeeking::SetPositions", [&] {
    return seeking_->SetPositions(&start, plat::AM_SEEKING_AbsolutePositioning, &stop,
                                  plat::AM_SEEKING_AbsolutePositioning);
  });
}

HRESULT CDSGraphHelper::GetVideoSize(std::int32_t* width, std::int32_t* height) {
  if (!valid_) return plat::E_FAIL;
  if (width == nullptr || height == nullptr || !basicVideo_) return plat::E_POINTER;
  return basicVideo_->GetVideoSize(width, height);
}

bool CDSGraphHelper::IsSeekable() {
  if (!valid_ || !seeking_) return false;
  std::uint32_t caps = plat::AM_SEEKING_CanSeekAbsolute | plat::AM_SEEKING_CanGetDuration;
  // S_OK means that both capabilities are present. With only one of them the answer is S_FALSE,
  // which is a success code, so a Succeeded test would be too weak.
  return seeking_->CheckCapabilities(&caps) == plat::S_OK;
}

bool CDSGraphHelper::IsAudioOnly() {
  if (!valid_ || !videoWindow_) return false;
  plat::WindowHandle drain;
  // With no video renderer in the graph, the window calls fail. Reading the message drain shows
  // this without changing anything. False is also returned when the helper has no usable graph, so
  // it does not prove that there is video.
  return plat::Failed(videoWindow_->get_MessageDrain(&drain));
}

HRESULT CDSGraphHelper::ShowVideoWindow(bool show) {
  if (!videoWindow_) return plat::E_FAIL;
  return videoWindow_->put_Visible(show ? plat::OATRUE : plat::OAFALSE);
}

// Makes the video a child of the owner and fits it to the client area, or detaches it when the
// owner is null. With an owner, a step that fails is traced and the next one is still tried; the
// value returned is that of the last step, SetWindowForeground. The placement is computed once, so
// call this again after the owner changes size.
HRESULT CDSGraphHelper::SetVideoWindow(plat::WindowHandle owner) {
  nuvgprs::LogTraceRes(log_, 'L', 2, kSettingVideoWindow);
  if (!valid_ || !videoWindow_) return plat::E_FAIL;
  const char* method = "CDSGraphHelper::SetVideoWindow";
  if (!owner) {
    (void)videoWindow_->put_Visible(plat::OAFALSE);
    const HRESULT hr = videoWindow_->put_Owner({});
    if (plat::Failed(hr)) TraceFailure(method, "IVideoWindow::put_Owner", hr);
    return hr;
  }
  std::uint32_t style = 0;
  // Clipping children keeps the owner from painting over the video when it redraws itself.
  if (!plat::GetWindowStyle(owner, style) || !plat::SetWindowStyle(owner, style | plat::WS_CLIPCHILDREN))
    TraceFailure(method, "::SetWindowLong", plat::HResultFromWin32(plat::LastError()));
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  HRESULT hr = basicVideo_ ? basicVideo_->GetSourcePosition(&left, &top, &width, &height) : plat::E_POINTER;
  if (plat::Failed(hr)) {
    TraceFailure(method, "IBasicVideo::GetSourcePosition", hr);
    // Clears whatever the failed call may have left, so PlaceVideo works with a 0x0 video and not
    // with stray numbers.
    left = top = width = height = 0;
  }
  // Mouse and keyboard messages that reach the video window are passed on to the owner.
  if (plat::Failed(hr = videoWindow_->put_MessageDrain(owner))) TraceFailure(method, "IVideoWindow::put_MessageDrain", hr);
  // Hidden while its parent, style and size change, so the steps in between are not seen; it is
  // shown again once it is in place.
  if (plat::Failed(hr = videoWindow_->put_Visible(plat::OAFALSE))) TraceFailure(method, "IVideoWindow::put_Visible", hr);
  if (plat::Failed(hr = videoWindow_->put_Owner(owner))) TraceFailure(method, "IVideoWindow::put_Owner", hr);
  plat::ClientRect client;
  if (!plat::GetClientRect(owner, client)) TraceFailure(method, "::GetClientRect", plat::HResultFromWin32(plat::LastError()));
  const VideoPlacement place = PlaceVideo(width, height, client.right - client.left, client.bottom - client.top);
  // This rectangle lies inside the video window and so takes only the size from the placement. The
  // centring offset is applied to the window itself further down.
  hr = basicVideo_ ? basicVideo_->SetDestinationPosition(left, top, place.width, place.height) : plat::E_POINTER;
  if (plat::Failed(hr)) TraceFailure(method, "IBasicVideo::SetDestinationPosition", hr);
  if (plat::Failed(hr = videoWindow_->put_WindowStyle(static_cast<std::int32_t>(plat::WS_CHILD | plat::WS_CLIPSIBLINGS))))
    TraceFailure(method, "IVideoWindow::put_WindowStyle", hr);
  // As a child window it is positioned from the corner of the owner's client area, which is what
  // the offsets from PlaceVideo are measured from.
  if (plat::Failed(hr = videoWindow_->SetWindowPosition(place.x, place.y, place.width, place.height)))
    TraceFailure(method, "IVideoWindow::SetWindowPosition", hr);
  if (plat::Failed(hr = videoWindow_->put_Visible(plat::OATRUE))) TraceFailure(method, "IVideoWindow::put_Visible", hr);
  if (plat::Failed(hr = videoWindow_->SetWindowForeground(plat::OATRUE)))
    TraceFailure(method, "IVideoWindow::SetWindowForeground", hr);
  return hr;
}

HRESULT CDSGraphHelper::SaveGraphFile(const char16_t* path) {
  nuvgprs::LogTraceRes(log_, 'L', 0, kSavingGraph, GraphTracePath(path));
  if (!valid_) return plat::E_FAIL;
  if (!graph_ || path == nullptr) return plat::E_POINTER;
  plat::ComPtr<plat::IPersistStream> persist;
  HRESULT hr = graph_.As(persist);
  std::string stream;
  // The graph is written to memory first, so a graph that cannot be saved does not touch the file.
  // The flag also marks the graph as unchanged since this save.
  if (plat::Succeeded(hr)) hr = persist->Save(&stream, true);
  if (plat::Failed(hr)) {
    TraceFailure("CDSGraphHelper::SaveGraphFile", "IPersistStream::Save", hr);
    return hr;
  }
  // The header gives the length of the stream in bytes, since the data after it is binary and may
  // itself contain line breaks. A stream of 5 bytes gets the number 5, a line break and then those
  // 5 bytes.
  const std::string file =
      "NUV compound file 1\nstream \"ActiveMovieGraph\" " + std::to_string(stream.size()) + "\n" + stream;
  if (!plat::WriteWholeFile(std::filesystem::u8path(plat::WideToUtf8(path)), file)) {
    hr = plat::HResultFromWin32(plat::LastError());
    // If no system error was recorded, the conversion of 0 yields S_OK. A failed write would then
    // look like success, so it is turned into E_FAIL.
    if (plat::Succeeded(hr)) hr = plat::E_FAIL;
    TraceFailure("CDSGraphHelper::SaveGraphFile", "StgCreateDocFile", hr);
    return hr;
  }
  return plat::S_OK;
}

}  // namespace kvshx
