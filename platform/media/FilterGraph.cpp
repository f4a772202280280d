/*
 * Builds, plays, seeks and saves a graph of DirectShow-style media filters. Connecting and
 * rendering are recursive searches that try a direct link, then filters already in the graph, then
 * new ones from the catalogue; adding and connecting filters need the stopped state. Run, Pause
 * and Stop pass each change on to the filters and keep the clock offsets from which the current
 * position is worked out. Filters report back through Notify, which counts finished renderers and
 * feeds the event queue that GetEvent and WaitForCompletion read. The filter list has one mutex
 * and the events another, and methods copy the list first so that they can call filters without
 * holding the list's lock.
 */
#include "platform/media/FilterGraph.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/FilterCatalog.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "platform/text/Unicode.h"

namespace plat {
namespace {

// Limits how far the searches go. ConnectAt starts at depth 0 and at depth 3 tries only a direct
// link, so at most three filters can end up between the two pins. RenderAt stops adding catalogue
// filters at this depth but still tries those in the graph.
constexpr int kGraphConnectDepth = 3;
// A success code, as its top bit is clear: Succeeded() accepts it, so callers that test AddFilter
// that way carry on with the renamed filter.
constexpr HRESULT kDuplicateFilterName = 0x0004022D;  // VFW_S_DUPLICATE_NAME

// Collects the pins before anything is done to them, so callers can connect and disconnect while
// looping without disturbing the enumerator. A filter that can't enumerate its pins gives an empty
// list, which callers can't tell from a filter without pins.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> e;
  if (Failed(filter->EnumPins(e.Put())) || !e) return pins;
  // Next hands over a pin that already has a reference; Adopt takes that one over instead of
  // adding a second, which would leak the pin.
  IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == S_OK) pins.push_back(ComPtr<IPin>::Adopt(pin));
  return pins;
}

// A pin that fails to answer counts as an input, because the preset value stays.
PinDirection DirectionOf(IPin* pin) {
  PinDirection d = PINDIR_INPUT;
  (void)pin->QueryDirection(&d);
  return d;
}

// Only the explicit "not connected" answer makes a pin free. Any other failure counts as in use,
// so the searches leave such a pin alone.
bool IsFree(IPin* pin) {
  ComPtr<IPin> peer;
  return pin->ConnectedTo(peer.Put()) == VFW_E_NOT_CONNECTED;
}

// QueryPinInfo returns the owning filter with a reference, which the result takes over. It is
// empty when the pin can't be queried.
ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PinInfo info;
  if (Failed(pin->QueryPinInfo(&info))) return {};
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

std::u16string PinName(IPin* pin) {
  PinInfo info;
  if (Failed(pin->QueryPinInfo(&info))) return {};
  // The temporary releases the filter reference that came with the pin info; without it each name
  // lookup would leak one.
  ComPtr<IBaseFilter>::Adopt(info.pFilter);
  return info.achName;
}

// Looks at the pin's first offered type only. A pin that offers none gives kGuidNull, which
// CatalogueFor takes as "don't filter by type", so the search gets wider instead of ending.
GUID FirstMajorType(IPin* pin) {
  ComPtr<IEnumMediaTypes> types;
  if (Failed(pin->EnumMediaTypes(types.Put())) || !types) return kGuidNull;
  MediaType* mt = nullptr;
  if (types->Next(1, &mt, nullptr) != S_OK) return kGuidNull;
  // Copied out first, because DeleteMediaType frees the structure that holds it.
  const GUID major = mt->majortype;
  DeleteMediaType(mt);
  return major;
}

// A connection is recorded by both pins, so both must drop it. The peer has to be fetched first,
// as a disconnected pin can no longer name it.
void DisconnectBoth(IPin* pin) {
  ComPtr<IPin> peer;
  if (Succeeded(pin->ConnectedTo(peer.Put())) && peer) peer->Disconnect();
  pin->Disconnect();
}

// Makes text fit for one quoted field on one line of the saved graph. Quotes and backslashes get a
// backslash in front and a newline becomes the two characters \n, so a"b is written as "a\"b".
// Working on UTF-8 bytes is sound here because no byte of a multi-byte character equals one of
// these ASCII characters.
std::string QuoteGraphText(std::u16string_view text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// One queued notification. The parameters are plain integers whose meaning depends on the code.
struct GraphEvent {
  std::int32_t code;
  std::intptr_t param1;
  std::intptr_t param2;
};

class FilterGraph final : public RefCounted<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaEventSink,
                                            IMediaSeeking, IVideoWindow, IBasicVideo, IPersistStream> {
 public:
  FilterGraph() : clock_(MakeSystemClock()) {}

  // IGraphBuilder derives from IFilterGraph, so the base has to be listed as well for callers that
  // ask for it by its own IID.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IGraphBuilder, IFilterGraph, IMediaControl, IMediaEventEx, IMediaEventSink, IMediaSeeking,
                      IVideoWindow, IBasicVideo, IPersistStream>(iid, out);
  }

  // Copies the list with a reference to each filter. Callers then work without mutex_, which
  // matters because it isn't recursive: a filter that called back into the graph under the lock
  // would deadlock. The copies also keep filters alive if they are removed meanwhile.
  std::vector<ComPtr<IBaseFilter>> Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<ComPtr<IBaseFilter>> list;
    for (const Member& m : filters_) list.push_back(m.filter);
    return list;
  }

  // --- IFilterGraph ----------------------------------------------------------
  HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
    if (filter == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    std::u16string wanted = name != nullptr ? std::u16string(name) : std::u16string();
    HRESULT result = S_OK;
    {
      std::lock_guard lock(mutex_);
      for (const Member& m : filters_)
        if (m.filter.Get() == filter) return E_INVALIDARG;
      if (!wanted.empty()) {
        // A taken name gets a four-digit suffix, counted up until it is free. With n = 1, 10001
        // loses its first digit and a second "Decoder" becomes "Decoder 0001". The base is cut to
        // 120 characters, so such a name has at most 125. Unnamed filters skip this and may share
        // the empty name.
        const std::u16string base = wanted.substr(0, 120);
        for (int n = 1; NameTaken(wanted); ++n) {
          wanted = base + u" " + Utf8ToWide(std::to_string(10000 + n).substr(1));
          result = kDuplicateFilterName;
        }
      }
      filters_.push_back(Member{ComPtr<IBaseFilter>(filter), wanted});
      dirty_ = true;
    }
    // Called without the lock and after the filter is listed, so a filter that looks at the graph
    // from inside this call finds itself there.
    const HRESULT joined = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), wanted.c_str());
    if (Failed(joined)) {
      std::lock_guard lock(mutex_);
      // A filter that refuses to join is taken off the list again, so the caller's failure leaves
      // no member behind.
      std::erase_if(filters_, [&](const Member& m) { return m.filter.Get() == filter; });
      return joined;
    }
    (void)filter->SetSyncSource(clock_.Get());
    return result;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (filter == nullptr) return E_POINTER;
    // Keeps the filter alive through the whole removal, even if the list held the last reference.
    ComPtr<IBaseFilter> held;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Member& m) { return m.filter.Get() == filter; });
      if (it == filters_.end()) return VFW_E_NOT_FOUND;
      held = it->filter;
    }
    (void)held->Stop();
    // The filter is stopped before its pins are cut, and loses its clock and graph after that. It
    // stays listed until all this is done, and the lock is not held while the filter is being
    // called.
    for (const ComPtr<IPin>& pin : PinsOf(held.Get())) DisconnectBoth(pin.Get());
    (void)held->SetSyncSource(nullptr);
    (void)held->JoinFilterGraph(nullptr, nullptr);
    std::lock_guard lock(mutex_);
    // Searched again by pointer, since the list may have changed while the lock was released and
    // the earlier iterator can't be relied on.
    std::erase_if(filters_, [&](const Member& m) { return m.filter.Get() == filter; });
    dirty_ = true;
    return S_OK;
  }

  HRESULT EnumFilters(IEnumFilters** filters) override {
    if (filters == nullptr) return E_POINTER;
    // The enumerator keeps the graph alive and takes the list again on Reset.
    ComPtr<IGraphBuilder> keep(static_cast<IGraphBuilder*>(this));
    *filters = MakeComObject<ListEnumerator<IEnumFilters, IBaseFilter>>(
                   Snapshot(), [this, keep] { return Snapshot(); })
                   .Detach();
    return S_OK;
  }

  HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) override {
    if (name == nullptr || filter == nullptr) return E_POINTER;
    // The reference is added under the lock, so a RemoveFilter on another thread can't drop the
    // last one between finding the filter and returning it.
    std::lock_guard lock(mutex_);
    for (const Member& m : filters_) {
      if (m.name == name) {
        *filter = m.filter.Get();
        (*filter)->AddRef();
        return S_OK;
      }
    }
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const MediaType* mt) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // A pin whose owner can't be found gives a null filter. AddFilter never lists null, so that
    // case also ends as "not in graph".
    if (!Holds(OwnerOf(out).Get()) || !Holds(OwnerOf(in).Get())) return VFW_E_NOT_IN_GRAPH;
    const HRESULT hr = out->Connect(in, mt);
    if (Succeeded(hr)) dirty_ = true;
    return hr;
  }

  // Breaks a connection and negotiates it anew between the same two pins, falling back to the old
  // media type. The pin may be either end.
  HRESULT Reconnect(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    ComPtr<IPin> peer;
    const HRESULT connected = pin->ConnectedTo(peer.Put());
    if (Failed(connected)) return connected;
    ComPtr<IPin> out(pin);
    ComPtr<IPin> in = peer;
    // Connect is called on the output pin, so the two are swapped when the caller passed the
    // input.
    if (DirectionOf(pin) == PINDIR_INPUT) std::swap(out, in);
    // The type must be read while the pins are still connected; after Disconnect there is none to
    // ask for. The holder takes over the type's allocated parts and frees them on return.
    MediaType old;
    (void)out->ConnectionMediaType(&old);
    MediaTypeHolder previous;
    previous.Take(old);
    (void)out->Disconnect();
    (void)in->Disconnect();
    // A null type leaves the pins free to agree on a new one. When this fails, its error is
    // returned even if the old connection is restored, so a failure doesn't mean that the pins are
    // apart.
    HRESULT hr = out->Connect(in.Get(), nullptr);
    if (Failed(hr)) (void)out->Connect(in.Get(), &previous.get());  // keep what worked before
    dirty_ = true;
    return hr;
  }

  // Drops this pin's side only. The caller must disconnect the peer too, unlike with
  // DisconnectBoth.
  HRESULT Disconnect(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    dirty_ = true;
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override {
    for (const ComPtr<IBaseFilter>& f : Snapshot()) (void)f->SetSyncSource(clock_.Get());
    return S_OK;
  }

  // --- IGraphBuilder ---------------------------------------------------------
  HRESULT Connect(IPin* out, IPin* in) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Pins passed in the wrong order are refused, not swapped.
    if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (!IsFree(out) || !IsFree(in)) return VFW_E_ALREADY_CONNECTED;
    const HRESULT hr = ConnectAt(out, in, 0);
    if (Succeeded(hr)) dirty_ = true;
    return hr;
  }

  HRESULT Render(IPin* out) override {
    if (out == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (DirectionOf(out) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (!IsFree(out)) return VFW_E_ALREADY_CONNECTED;
    const HRESULT hr = RenderAt(out, 0);
    if (Succeeded(hr)) dirty_ = true;
    return hr;
  }

  HRESULT RenderFile(const char16_t* file, const char16_t* /*playList*/) override {
    if (file == nullptr) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Remembers which filters were there, so that a failed render can remove the ones it added and
    // leave the caller's own.
    const std::vector<ComPtr<IBaseFilter>> before = Snapshot();
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilter(file, file, source.Put());
    if (Failed(hr)) return hr;
    int rendered = 0;
    int failed = 0;
    // Stays the result when the source has no output pins at all.
    HRESULT lastFailure = VFW_E_CANNOT_RENDER;
    // Each output is rendered on its own, so one unplayable stream doesn't stop the others. If
    // video renders and audio fails, rendered and failed are both 1 and the result is
    // VFW_S_PARTIAL_RENDER, still a success.
    for (const ComPtr<IPin>& pin : PinsOf(source.Get())) {
      if (DirectionOf(pin.Get()) != PINDIR_OUTPUT) continue;
      const HRESULT r = RenderAt(pin.Get(), 0);
      if (Succeeded(r)) {
        ++rendered;
      } else {
        ++failed;
        lastFailure = r;
      }
    }
    if (rendered == 0) {
      for (const ComPtr<IBaseFilter>& f : Snapshot())
        if (std::find(before.begin(), before.end(), f) == before.end()) (void)RemoveFilter(f.Get());
      return lastFailure;
    }
    return failed > 0 ? VFW_S_PARTIAL_RENDER : S_OK;
  }

  // Tries the catalogue's source filters by falling merit until one loads the file. The filter is
  // added only after loading, so candidates that reject the file never enter the graph.
  HRESULT AddSourceFilter(const char16_t* file, const char16_t* name, IBaseFilter** filter) override {
    if (file == nullptr || filter == nullptr) return E_POINTER;
    *filter = nullptr;
    HRESULT first = VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    bool tried = false;
    for (const FilterEntry& entry : CatalogueFor(FilterRole::Source, kGuidNull)) {
      ComPtr<IBaseFilter> source;
      // Each step runs only if the one before it succeeded, so hr ends as the error of the first
      // step that failed.
      HRESULT hr = CreateInstance(entry.clsid, source);
      ComPtr<IFileSourceFilter> load;
      if (Succeeded(hr)) hr = source.As(load);
      if (Succeeded(hr)) hr = load->Load(file, nullptr);
      if (Succeeded(hr)) hr = AddFilter(source.Get(), name != nullptr ? name : file);
      if (Succeeded(hr)) {
        *filter = source.Detach();
        return S_OK;
      }
      // Reports the error of the first candidate, the one with the highest merit, and not that of
      // whichever happened to be tried last.
      if (!tried) first = hr;
      tried = true;
    }
    return first;
  }

  HRESULT Abort() override { return S_OK; }

  // --- IMediaControl ---------------------------------------------------------
  HRESULT Run() override {
    if (state_ == State_Running) return S_OK;
    // Filters go from stopped to running by way of paused, and Pause also resets completion and
    // reads the positions.
    if (state_ == State_Stopped) {
      const HRESULT hr = Pause();
      if (Failed(hr)) return hr;
    }
    ReferenceTime now = 0;
    (void)clock_->GetTime(&now);
    // Stream time is now - runStart_, so this makes it go on from where it paused. With a pause at
    // 300 and a clock at 1000, runStart_ is 700; at clock 1100 the stream time is 400.
    runStart_ = now - pausedStream_;
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : DownstreamFirst()) {
      // A failing filter doesn't keep the rest from being started. The last failure is returned,
      // and the graph counts as running either way.
      const HRESULT hr = f->Run(runStart_);
      if (Failed(hr)) result = hr;
    }
    state_ = State_Running;
    return result;
  }

  HRESULT Pause() override {
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Stopped) {
      // Must come before any filter is paused, because completion has to be counted afresh for the
      // new stream before renderers can report.
      PrepareStream();
      pausedStream_ = 0;
    } else {
      ReferenceTime now = 0;
      (void)clock_->GetTime(&now);
      // Freezes stream time. Run later subtracts this value from the clock, so time spent paused
      // isn't counted.
      pausedStream_ = now - runStart_;
    }
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : DownstreamFirst()) {
      const HRESULT hr = f->Pause();
      if (Failed(hr)) result = hr;
    }
    // Set even after a failure, because Stop returns at once when the state is still stopped and
    // would leave the filters that did pause running on.
    state_ = State_Paused;
    if (Failed(result)) (void)Stop();
    return result;
  }

  HRESULT Stop() override {
    if (state_ == State_Stopped) return S_OK;
    // Taken before anything changes, as CurrentPosition depends on the play state and, once
    // stopped, no longer adds the stream time.
    const ReferenceTime position = CurrentPosition();
    StopFilters();
    state_ = State_Stopped;
    pausedStream_ = 0;
    // The next run goes on from where this one stopped.
    if (ComPtr<IMediaSeeking> seeker = Seeker()) {
      std::int64_t at = position;
      if (Succeeded(seeker->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)))
        ReadPositions(seeker.Get());
    }
    return S_OK;
  }

  // Answers at once; the timeout is ignored, because state_ is set only after the filters have
  // been called.
  HRESULT GetState(std::int32_t /*timeoutMs*/, FilterState* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }

  // From stopped, this passes through Pause and so prepares the stream and pauses the filters
  // once. Stream time is then 0, so Stop seeks back to the segment's start.
  HRESULT StopWhenReady() override {
    if (state_ == State_Stopped) {
      const HRESULT hr = Pause();
      if (Failed(hr)) return hr;
    }
    return Stop();
  }

  // --- events ------------------------------------------------------------------
  HRESULT Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2) override {
    WindowHandle window;
    MessageId message = 0;
    LParam instance = 0;
    bool queued = false;
    {
      std::lock_guard lock(eventMutex_);
      if (code == EC_COMPLETE) {
        // Completion is reported once, when the last renderer is done. With two renderers the
        // first EC_COMPLETE takes the count from 2 to 1 and queues nothing; the second takes it to
        // 0 and queues one event. Further ones are dropped until ResetCompletion.
        if (renderersLeft_ > 0) --renderersLeft_;
        if (renderersLeft_ == 0 && !completed_) {
          completed_ = true;
          completionCode_ = EC_COMPLETE;
          events_.push_back(GraphEvent{EC_COMPLETE, S_OK, 0});
          queued = true;
        }
      } else {
        // An abort ends the stream without waiting for the other renderers. The first ending
        // decides the code; a later abort is still queued as an event but doesn't change it.
        if ((code == EC_ERRORABORT || code == EC_USERABORT) && !completed_) {
          completed_ = true;
          completionCode_ = code;
        }
        events_.push_back(GraphEvent{code, param1, param2});
        queued = true;
      }
      if (completed_) completion_.Set();
      if (queued) eventReady_.Set();
      // Copied under the lock so that window, message and instance belong together even if
      // SetNotifyWindow runs at the same time.
      window = notifyWindow_;
      message = notifyMessage_;
      instance = notifyInstance_;
    }
    if (queued && window) (void)PostMessage(window, message, 0, instance);
    return S_OK;
  }

  HRESULT GetEvent(std::int32_t* code, std::intptr_t* param1, std::intptr_t* param2,
                   std::int32_t timeoutMs) override {
    if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
    // Loops because several threads may wake for one event: a thread that finds the queue empty
    // again goes back to waiting.
    for (;;) {
      {
        std::lock_guard lock(eventMutex_);
        if (!events_.empty()) {
          const GraphEvent e = events_.front();
          events_.pop_front();
          // The event is manual-reset and stands for "queue not empty", so it is cleared only when
          // the last entry is taken, and under the same lock that guards the queue.
          if (events_.empty()) eventReady_.Reset();
          *code = e.code;
          *param1 = e.param1;
          *param2 = e.param2;
          return S_OK;
        }
      }
      *code = 0;
      *param1 = *param2 = 0;
      // A negative timeout waits without limit and 0 only polls. The outputs are zeroed before the
      // wait, so they are 0 on timeout.
      const std::uint32_t wait = timeoutMs < 0 ? kInfinite : static_cast<std::uint32_t>(timeoutMs);
      if (wait == 0 || WaitOne(eventReady_, wait) != kWaitObject0) return E_ABORT;
    }
  }

  HRESULT WaitForCompletion(std::int32_t timeoutMs, std::int32_t* code) override {
    if (code == nullptr) return E_POINTER;
    *code = 0;
    // A stopped graph has no stream that could complete, so waiting is refused outright.
    if (state_ == State_Stopped) return VFW_E_WRONG_STATE;
    const std::uint32_t wait = timeoutMs < 0 ? kInfinite : static_cast<std::uint32_t>(timeoutMs);
    // completion_ stays set after a wait, so later callers get the same code at once until
    // ResetCompletion clears it.
    if (WaitOne(completion_, wait) != kWaitObject0) return E_ABORT;
    std::lock_guard lock(eventMutex_);
    *code = completionCode_;
    return S_OK;
  }

  HRESULT FreeEventParams(std::int32_t, std::intptr_t, std::intptr_t) override { return S_OK; }

  HRESULT SetNotifyWindow(WindowHandle window, MessageId message, LParam instance) override {
    std::lock_guard lock(eventMutex_);
    notifyWindow_ = window;
    // A null window turns notification off, and the other two values are cleared with it.
    notifyMessage_ = window ? message : 0;
    notifyInstance_ = window ? instance : 0;
    return S_OK;
  }

  // --- IMediaSeeking -------------------------------------------------------------
  HRESULT GetCapabilities(std::uint32_t* caps) override {
    if (caps == nullptr) return E_POINTER;
    ComPtr<IMediaSeeking> seeker = Seeker();
    if (!seeker) {
      *caps = 0;
      return E_NOTIMPL;
    }
    return seeker->GetCapabilities(caps);
  }
  HRESULT CheckCapabilities(std::uint32_t* caps) override {
    if (caps == nullptr) return E_POINTER;
    ComPtr<IMediaSeeking> seeker = Seeker();
    if (!seeker) {
      *caps = 0;
      return E_FAIL;
    }
    return seeker->CheckCapabilities(caps);
  }
  HRESULT IsFormatSupported(const GUID* format) override { return MediaTimeOnlySupported(format); }
  HRESULT GetTimeFormat(GUID* format) override { return MediaTimeOnlyFormat(format); }
  HRESULT SetTimeFormat(const GUID* format) override {
    if (format == nullptr) return E_POINTER;
    // Media time is the graph's one format: asking for it changes nothing,
    // whatever the state (a player reads its position while it plays).
    if (*format == kTimeFormatMediaTime) return S_OK;
    // Any other format is refused; the state only decides which error is given.
    return state_ != State_Stopped ? VFW_E_NOT_STOPPED : E_INVALIDARG;
  }
  HRESULT GetDuration(std::int64_t* duration) override {
    if (duration == nullptr) return E_POINTER;
    ComPtr<IMediaSeeking> seeker = Seeker();
    if (!seeker) return E_NOTIMPL;
    return seeker->GetDuration(duration);
  }
  HRESULT GetStopPosition(std::int64_t* stop) override {
    if (stop == nullptr) return E_POINTER;
    // Needs a seekable source even though the value itself comes from the stored stopPosition_.
    if (!Seeker()) return E_NOTIMPL;
    *stop = stopPosition_;
    return S_OK;
  }
  HRESULT GetCurrentPosition(std::int64_t* current) override {
    if (current == nullptr) return E_POINTER;
    if (!Seeker()) return E_NOTIMPL;
    *current = CurrentPosition();
    return S_OK;
  }
  HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) override {
    if (!Seeker()) return E_NOTIMPL;
    if (current != nullptr) *current = CurrentPosition();
    if (stop != nullptr) *stop = stopPosition_;
    return S_OK;
  }
  // Seeks the source, and so restarts a playing or paused graph around the seek. The state,
  // position and stop value are read first, since the restart overwrites them.
  HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                       std::uint32_t stopFlags) override {
    ComPtr<IMediaSeeking> seeker = Seeker();
    if (!seeker) return E_NOTIMPL;
    const FilterState was = state_;
    std::int64_t from = CurrentPosition();
    std::int64_t to = stopPosition_;
    // Works the caller's flags into from and to, starting from the present values, so the source
    // can be given absolute positions below.
    if (!ApplySeekingPosition(current, currentFlags, from) || !ApplySeekingPosition(stop, stopFlags, to))
      return E_POINTER;
    const std::uint32_t fromFlags = AM_SEEKING_AbsolutePositioning;
    // The low two bits say how the position is given. If the caller leaves the stop alone, the
    // source is told so too and keeps its own, instead of receiving the stored copy.
    const std::uint32_t toFlags = (stopFlags & 0x3) == AM_SEEKING_NoPositioning ? AM_SEEKING_NoPositioning
                                                                               : AM_SEEKING_AbsolutePositioning;
    if (was != State_Stopped) StopFilters();
    const HRESULT hr = seeker->SetPositions(&from, fromFlags, &to, toFlags);
    // Read back even when the seek failed, so the stored positions match what the source really
    // holds.
    ReadPositions(seeker.Get());
    if (was != State_Stopped) {
      // With the state set to stopped, Pause takes its full path: it recounts the renderers,
      // rereads the positions and starts stream time at 0, so playback is measured from the new
      // segment start.
      state_ = State_Stopped;
      pausedStream_ = 0;
      (void)Pause();
      if (was == State_Running) {
        state_ = State_Paused;
        (void)Run();
      }
    } else {
      // A stopped graph isn't restarted, but an earlier completion must be forgotten, or
      // CurrentPosition would go on returning the stop position instead of the new one.
      ResetCompletion();
    }
    return hr;
  }

  // --- video ------------------------------------------------------------------------
  template <class Interface, class Call>
  HRESULT WithVideo(Call call) {
    // The first filter in order of addition that has the interface answers, and its result is
    // returned even if it is a failure. Without such a filter the result is E_NOINTERFACE.
    for (const ComPtr<IBaseFilter>& f : Snapshot()) {
      ComPtr<Interface> video;
      if (Succeeded(f.As(video)) && video) return call(video.Get());
    }
    return E_NOINTERFACE;
  }
  HRESULT put_Visible(std::int32_t v) override { return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->put_Visible(v); }); }
  HRESULT get_Visible(std::int32_t* v) override { return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->get_Visible(v); }); }
  HRESULT put_Owner(WindowHandle o) override { return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->put_Owner(o); }); }
  HRESULT get_Owner(WindowHandle* o) override { return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->get_Owner(o); }); }
  HRESULT put_MessageDrain(WindowHandle d) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->put_MessageDrain(d); });
  }
  HRESULT get_MessageDrain(WindowHandle* d) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->get_MessageDrain(d); });
  }
  HRESULT put_WindowStyle(std::int32_t s) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->put_WindowStyle(s); });
  }
  HRESULT get_WindowStyle(std::int32_t* s) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->get_WindowStyle(s); });
  }
  HRESULT SetWindowPosition(std::int32_t l, std::int32_t t, std::int32_t wd, std::int32_t h) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->SetWindowPosition(l, t, wd, h); });
  }
  HRESULT GetWindowPosition(std::int32_t* l, std::int32_t* t, std::int32_t* wd, std::int32_t* h) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->GetWindowPosition(l, t, wd, h); });
  }
  HRESULT SetWindowForeground(std::int32_t f) override {
    return WithVideo<IVideoWindow>([&](IVideoWindow* w) { return w->SetWindowForeground(f); });
  }
  HRESULT GetSourcePosition(std::int32_t* l, std::int32_t* t, std::int32_t* wd, std::int32_t* h) override {
    // The basic video calls look for their own interface, so they can reach a different filter
    // from the window calls.
    return WithVideo<IBasicVideo>([&](IBasicVideo* v) { return v->GetSourcePosition(l, t, wd, h); });
  }
  HRESULT SetDestinationPosition(std::int32_t l, std::int32_t t, std::int32_t wd, std::int32_t h) override {
    return WithVideo<IBasicVideo>([&](IBasicVideo* v) { return v->SetDestinationPosition(l, t, wd, h); });
  }
  HRESULT GetDestinationPosition(std::int32_t* l, std::int32_t* t, std::int32_t* wd, std::int32_t* h) override {
    return WithVideo<IBasicVideo>([&](IBasicVideo* v) { return v->GetDestinationPosition(l, t, wd, h); });
  }
  HRESULT GetVideoSize(std::int32_t* wd, std::int32_t* h) override {
    return WithVideo<IBasicVideo>([&](IBasicVideo* v) { return v->GetVideoSize(wd, h); });
  }

  // --- IPersistStream: the graph's description -----------------------------------------
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Save(std::string* stream, bool clearDirty) override;

 private:
  // A filter with the name it has in this graph, which may carry a suffix from AddFilter.
  struct Member {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  // Tells each filter to leave before the graph is gone. By DirectShow's rule filters hold no
  // reference to their graph, so one that outlives it would otherwise keep a dangling pointer.
  ~FilterGraph() override {
    StopFilters();
    for (const ComPtr<IBaseFilter>& f : Snapshot()) {
      for (const ComPtr<IPin>& pin : PinsOf(f.Get())) DisconnectBoth(pin.Get());
      (void)f->SetSyncSource(nullptr);
      (void)f->JoinFilterGraph(nullptr, nullptr);
    }
    std::lock_guard lock(mutex_);
    filters_.clear();
  }

  // The caller must hold mutex_; taking it here as well would deadlock. Holds, by contrast, takes
  // the lock itself.
  bool NameTaken(const std::u16string& name) const {
    return std::any_of(filters_.begin(), filters_.end(), [&](const Member& m) { return m.name == name; });
  }

  bool Holds(IBaseFilter* filter) const {
    std::lock_guard lock(mutex_);
    return std::any_of(filters_.begin(), filters_.end(), [&](const Member& m) { return m.filter.Get() == filter; });
  }

  // True for a filter without input pins, connected or not. One with no pins at all also counts.
  static bool IsSourceFilter(IBaseFilter* filter) {
    for (const ComPtr<IPin>& pin : PinsOf(filter))
      if (DirectionOf(pin.Get()) == PINDIR_INPUT) return false;
    return true;
  }

  // Renderers and writers: filters whose stream ends in them.
  static bool EndsStream(IBaseFilter* filter) {
    // A renderer with nothing connected gets no stream and so would never report its end. Counting
    // it would keep renderersLeft_ above 0 and hold back completion.
    bool connectedInput = false;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
      if (DirectionOf(pin.Get()) == PINDIR_OUTPUT) return false;
      connectedInput = connectedInput || !IsFree(pin.Get());
    }
    return connectedInput;
  }

  // The graph's filters as intelligent connection tries them: the last one
  // added first, so that a caller who adds its chain's filters from the end
  // backwards (writer, then what feeds it) and renders its source gets the
  // source through the whole chain rather than straight into the writer.
  std::vector<ComPtr<IBaseFilter>> NewestFirst() const {
    std::vector<ComPtr<IBaseFilter>> list = Snapshot();
    std::reverse(list.begin(), list.end());
    return list;
  }

  // The order for pausing and running: sources come last, so the filters that receive their data
  // are ready before it flows. The partition is stable, so within both groups the order of
  // addition stays.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst() const {
    std::vector<ComPtr<IBaseFilter>> list = Snapshot();
    std::stable_partition(list.begin(), list.end(), [](const ComPtr<IBaseFilter>& f) { return !IsSourceFilter(f.Get()); });
    return list;
  }

  void StopFilters() {
    std::vector<ComPtr<IBaseFilter>> list = Snapshot();
    // The reverse of starting: sources stop first, so data ends at its origin before the filters
    // behind it are stopped.
    std::stable_partition(list.begin(), list.end(), [](const ComPtr<IBaseFilter>& f) { return IsSourceFilter(f.Get()); });
    for (const ComPtr<IBaseFilter>& f : list) (void)f->Stop();
  }

  // Clears the last ending and counts the renderers that must report before the stream is
  // complete. Queued events are kept. It takes mutex_, through Snapshot, while holding
  // eventMutex_, so code that holds mutex_ must never ask for eventMutex_.
  void ResetCompletion() {
    std::lock_guard lock(eventMutex_);
    completed_ = false;
    completionCode_ = 0;
    completion_.Reset();
    renderersLeft_ = 0;
    for (const ComPtr<IBaseFilter>& f : Snapshot())
      if (EndsStream(f.Get())) ++renderersLeft_;
  }

  void PrepareStream() {
    ResetCompletion();
    if (ComPtr<IMediaSeeking> seeker = Seeker()) ReadPositions(seeker.Get());
  }

  void ReadPositions(IMediaSeeking* seeker) {
    std::int64_t start = 0;
    std::int64_t stop = 0;
    // Both values are replaced together or, on failure, not at all.
    if (Succeeded(seeker->GetPositions(&start, &stop))) {
      segmentStart_ = start;
      stopPosition_ = stop;
    }
  }

  // The media position is segmentStart_ plus stream time, kept within bounds. With a start of 50,
  // a stop of 200 and a stream time of 180, the sum of 230 is cut to 200. Negative stream time
  // counts as 0.
  ReferenceTime CurrentPosition() {
    {
      std::lock_guard lock(eventMutex_);
      // After a normal end the clock runs on, so the stop position is given exactly. After an
      // abort the clock still decides.
      if (completed_ && completionCode_ == EC_COMPLETE) return stopPosition_;
    }
    ReferenceTime stream = 0;
    if (state_ == State_Running) {
      ReferenceTime now = 0;
      (void)clock_->GetTime(&now);
      stream = now - runStart_;
    } else if (state_ == State_Paused) {
      stream = pausedStream_;
    }
    // The upper bound is never below the segment's start, so a stop position before the start
    // can't pull the result back.
    return std::clamp<ReferenceTime>(segmentStart_ + std::max<ReferenceTime>(stream, 0), 0,
                                     std::max(stopPosition_, segmentStart_));
  }

  // The filter that answers for the graph's positions: a source that seeks.
  ComPtr<IMediaSeeking> Seeker() const {
    for (const ComPtr<IBaseFilter>& f : Snapshot()) {
      if (!IsSourceFilter(f.Get())) continue;
      ComPtr<IMediaSeeking> seeking;
      std::uint32_t caps = 0;
      // Having the interface isn't enough; the source must also report its capabilities. The first
      // one that does wins, in order of addition.
      if (Succeeded(f.As(seeking)) && Succeeded(seeking->GetCapabilities(&caps))) return seeking;
    }
    return {};
  }

  // Lists the catalogue's filters for one role that accept the major type, best merit first.
  // kGuidNull skips the type test. The sort is stable, so filters of equal merit keep the
  // catalogue's order.
  std::vector<FilterEntry> CatalogueFor(FilterRole role, const GUID& major) const {
    std::vector<FilterEntry> list;
    for (FilterEntry& e : CurrentFilterCatalog().filters) {
      if (e.category != CLSID_LegacyAmFilterCategory || e.role != role) continue;
      if (major != kGuidNull && std::find(e.inputMajorTypes.begin(), e.inputMajorTypes.end(), major) ==
                                    e.inputMajorTypes.end())
        continue;
      list.push_back(std::move(e));
    }
    std::stable_sort(list.begin(), list.end(), [](const FilterEntry& a, const FilterEntry& b) { return a.merit > b.merit; });
    return list;
  }

  // A new filter of the catalogue, in the graph under its friendly name.
  ComPtr<IBaseFilter> AddFromCatalogue(const FilterEntry& entry) {
    ComPtr<IBaseFilter> filter;
    if (Failed(CreateInstance(entry.clsid, filter))) return {};
    // AddFilter makes the name unique, so the same catalogue entry can be in the graph several
    // times.
    if (Failed(AddFilter(filter.Get(), entry.friendlyName.c_str()))) return {};
    return filter;
  }

  // Connects `out` to a free input of `middle`, then `middle`'s outputs on to `in`.
  HRESULT ConnectThrough(IBaseFilter* middle, IPin* out, IPin* in, int depth) {
    for (const ComPtr<IPin>& midIn : PinsOf(middle)) {
      // Inputs in use are passed over, so the search doesn't disturb connections that already
      // exist.
      if (DirectionOf(midIn.Get()) != PINDIR_INPUT || !IsFree(midIn.Get())) continue;
      if (Failed(out->Connect(midIn.Get(), nullptr))) continue;
      for (const ComPtr<IPin>& midOut : PinsOf(middle)) {
        if (DirectionOf(midOut.Get()) != PINDIR_OUTPUT || !IsFree(midOut.Get())) continue;
        // Recursion from the middle filter's output lets a chain grow by one filter per level, up
        // to kGraphConnectDepth.
        if (Succeeded(ConnectAt(midOut.Get(), in, depth + 1))) return S_OK;
      }
      // No output led to the target, so the link is undone; `out` must be free again before the
      // next input is tried.
      DisconnectBoth(out);
    }
    return VFW_E_CANNOT_CONNECT;
  }

  // Direct first, so no filter is put in where none is needed. Then filters in the graph, then
  // catalogue converters that accept the pin's first type.
  HRESULT ConnectAt(IPin* out, IPin* in, int depth) {
    const HRESULT direct = out->Connect(in, nullptr);
    if (Succeeded(direct)) return direct;
    if (depth >= kGraphConnectDepth) return direct;
    const ComPtr<IBaseFilter> outOwner = OwnerOf(out);
    const ComPtr<IBaseFilter> inOwner = OwnerOf(in);
    for (const ComPtr<IBaseFilter>& f : NewestFirst()) {
      // The two ends themselves are no candidates, since putting one of them in between would loop
      // the chain.
      if (f == outOwner || f == inOwner) continue;
      if (Succeeded(ConnectThrough(f.Get(), out, in, depth))) return S_OK;
    }
    for (const FilterEntry& entry : CatalogueFor(FilterRole::Converter, FirstMajorType(out))) {
      ComPtr<IBaseFilter> added = AddFromCatalogue(entry);
      if (!added) continue;
      // A converter that doesn't lead to the target is removed before the next is tried, so failed
      // attempts don't pile up in the graph.
      if (Succeeded(ConnectThrough(added.Get(), out, in, depth))) return S_OK;
      (void)RemoveFilter(added.Get());
    }
    return VFW_E_CANNOT_CONNECT;
  }

  // Connects `out` to a free input of `f` and renders `f`'s outputs.
  HRESULT RenderInto(IBaseFilter* f, IPin* out, int depth) {
    for (const ComPtr<IPin>& input : PinsOf(f)) {
      if (DirectionOf(input.Get()) != PINDIR_INPUT || !IsFree(input.Get())) continue;
      if (Failed(out->Connect(input.Get(), nullptr))) continue;
      // A filter without outputs, such as a renderer, skips the inner loop and succeeds at once:
      // the stream has ended there. One with several outputs succeeds only if every free output
      // can be rendered.
      HRESULT hr = S_OK;
      for (const ComPtr<IPin>& output : PinsOf(f)) {
        if (DirectionOf(output.Get()) != PINDIR_OUTPUT || !IsFree(output.Get())) continue;
        hr = RenderAt(output.Get(), depth + 1);
        if (Failed(hr)) break;
      }
      if (Succeeded(hr)) return S_OK;
      DisconnectBoth(out);
    }
    return VFW_E_CANNOT_RENDER;
  }

  // Tries filters in the graph at any depth, so a chain the caller has prepared is used before
  // anything is added.
  HRESULT RenderAt(IPin* out, int depth) {
    const ComPtr<IBaseFilter> owner = OwnerOf(out);
    for (const ComPtr<IBaseFilter>& f : NewestFirst()) {
      if (f == owner) continue;
      if (Succeeded(RenderInto(f.Get(), out, depth))) return S_OK;
    }
    if (depth >= kGraphConnectDepth) return VFW_E_CANNOT_RENDER;
    const GUID major = FirstMajorType(out);
    // Renderers before converters, so a stream that can be shown as it is doesn't get a needless
    // conversion.
    for (FilterRole role : {FilterRole::Renderer, FilterRole::Converter}) {
      for (const FilterEntry& entry : CatalogueFor(role, major)) {
        ComPtr<IBaseFilter> added = AddFromCatalogue(entry);
        if (!added) continue;
        if (Succeeded(RenderInto(added.Get(), out, depth))) return S_OK;
        (void)RemoveFilter(added.Get());
      }
    }
    return VFW_E_CANNOT_RENDER;
  }

  mutable std::mutex mutex_;  // guards filters_
  // The order of addition matters: NewestFirst reverses it, and Save numbers the filters by it.
  std::vector<Member> filters_;
  // One clock for all filters and for the graph's own position, so that both measure the same
  // time.
  ComPtr<IReferenceClock> clock_;
  // Play state: the graph's thread only.
  FilterState state_ = State_Stopped;
  // The clock reading at which stream time was 0; pausedStream_ below holds the stream time while
  // paused.
  ReferenceTime runStart_ = 0;
  ReferenceTime pausedStream_ = 0;
  // The media position that belongs to stream time 0, as last read from the source.
  ReferenceTime segmentStart_ = 0;
  ReferenceTime stopPosition_ = 0;
  bool dirty_ = false;
  // Events: any thread.
  std::mutex eventMutex_;
  std::deque<GraphEvent> events_;
  // Set as long as events_ has entries.
  Event eventReady_{EventReset::Manual};
  // Set from the moment completed_ turns true until ResetCompletion.
  Event completion_{EventReset::Manual};
  bool completed_ = false;
  std::int32_t completionCode_ = 0;
  // Connected renderers that haven't yet reported the end of the current stream.
  int renderersLeft_ = 0;
  WindowHandle notifyWindow_;
  MessageId notifyMessage_ = 0;
  LParam notifyInstance_ = 0;
};

// Writes the graph as text, one record per line: all filters first, then their connections, then
// "end". A connection looks like: connect 0 "Out" 1 "In" followed by the quoted media type.
// Filters are referred to by their index in one snapshot, so the numbers agree throughout.
HRESULT FilterGraph::Save(std::string* stream, bool clearDirty) {
  if (stream == nullptr) return E_POINTER;
  const std::vector<ComPtr<IBaseFilter>> list = Snapshot();
  std::string out = "NUV media graph 1\n";
  auto indexOf = [&](IBaseFilter* f) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].Get() == f) return static_cast<int>(i);
    return -1;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    CLSID clsid{};
    (void)list[i]->GetClassID(&clsid);
    FilterInfo info;
    (void)list[i]->QueryFilterInfo(&info);
    // QueryFilterInfo returns the graph with a reference, which must be released or the graph
    // would keep itself alive.
    if (info.pGraph != nullptr) info.pGraph->Release();
    out += "filter " + std::to_string(i) + " " + GuidToString(clsid) + " " + QuoteGraphText(info.achName) + "\n";
    std::u16string file;
    ComPtr<IFileSourceFilter> source;
    ComPtr<IFileSinkFilter> sink;
    // A filter that reads a file gets a "source" line and one that writes a file a "sink" line.
    // One that could do both is written as a source only.
    if (Succeeded(list[i].As(source)) && Succeeded(source->GetCurFile(&file))) {
      out += "source " + std::to_string(i) + " " + QuoteGraphText(file) + "\n";
    } else if (Succeeded(list[i].As(sink)) && Succeeded(sink->GetCurFile(&file))) {
      out += "sink " + std::to_string(i) + " " + QuoteGraphText(file) + "\n";
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (const ComPtr<IPin>& pin : PinsOf(list[i].Get())) {
      // Following output pins only writes each connection once; going through the inputs as well
      // would list it twice.
      if (DirectionOf(pin.Get()) != PINDIR_OUTPUT) continue;
      ComPtr<IPin> peer;
      if (Failed(pin->ConnectedTo(peer.Put())) || !peer) continue;
      MediaType mt;
      (void)pin->ConnectionMediaType(&mt);
      MediaTypeHolder type;
      // The holder takes over the type's allocated parts and frees them at the end of each round.
      type.Take(mt);
      out += "connect " + std::to_string(i) + " " + QuoteGraphText(PinName(pin.Get())) + " " +
             std::to_string(indexOf(OwnerOf(peer.Get()).Get())) + " " + QuoteGraphText(PinName(peer.Get())) + " " +
             QuoteGraphText(Utf8ToWide(DescribeMediaType(type.get()))) + "\n";
    }
  }
  // The caller's string is replaced only once the text is complete, and dirty_ is cleared after
  // that.
  out += "end\n";
  *stream = std::move(out);
  if (clearDirty) dirty_ = false;
  return S_OK;
}

}  // namespace

// The class has internal linkage, so callers reach a graph only through the interfaces its
// QueryInterface offers.
HRESULT CreateFilterGraph(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<FilterGraph>(), iid, out);
}

}  // namespace plat
