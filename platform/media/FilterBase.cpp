/*
 * Carries the shared behaviour of media filters and their pins: negotiating connections, changing
 * state, finding an upstream seeker and waiting on a reference clock. A connection starts at an
 * output pin, which settles on a media type, records peer and type, then asks the receiving pin to
 * do the same. After that the Deliver calls pass samples and stream events to the recorded peer.
 * Pins forward their reference counts to the filter that owns them, so both live and die together.
 * Connecting and disconnecting need a stopped filter, while peer, type, clock and name are read
 * and written under a mutex.
 */
#include "platform/media/FilterBase.h"

#include <algorithm>
#include <cstring>

#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"
#include "platform/sync/Waitable.h"

namespace plat {
namespace {

// Stores no list: each step asks the pin for the type at index at_, so the walk ends at the first
// index for which GetMediaType does not answer S_OK.
class PinTypeEnumerator final : public RefCounted<IEnumMediaTypes> {
 public:
  explicit PinTypeEnumerator(ComPtr<IPin> pin, BasePin& base) : pin_(std::move(pin)), base_(base) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IEnumMediaTypes>(iid, out); }
  HRESULT Next(std::uint32_t count, MediaType** out, std::uint32_t* fetched) override {
    if (out == nullptr) return E_POINTER;
    std::uint32_t n = 0;
    while (n < count) {
      MediaType mt;
      if (base_.GetMediaType(at_, &mt) != S_OK) break;
      // The caller gets an allocated copy to delete, and the local type is freed whether or not
      // that copy succeeded. at_ moves only after success, so a failed allocation leaves the walk
      // on the same type.
      out[n] = CreateMediaType(mt);
      FreeMediaType(mt);
      if (out[n] == nullptr) break;
      ++n;
      ++at_;
    }
    if (fetched != nullptr) *fetched = n;
    // Asking for 3 with 2 left fills two slots, sets fetched to 2 and returns S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    at_ += static_cast<int>(count);
    return S_OK;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }

 private:
  ComPtr<IPin> pin_;  // keeps the filter alive
  BasePin& base_;
  int at_ = 0;
};

class SystemClock final : public RefCounted<IReferenceClock> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IReferenceClock>(iid, out); }
  HRESULT GetTime(ReferenceTime* time) override {
    if (time == nullptr) return E_POINTER;
    *time = SystemClockNow();
    return S_OK;
  }
};

}  // namespace

HRESULT MediaTimeOnlySupported(const GUID* format) {
  if (format == nullptr) return E_POINTER;
  // S_FALSE is a success code too, so callers must compare with S_OK instead of using Succeeded.
  return *format == kTimeFormatMediaTime ? S_OK : S_FALSE;
}

HRESULT MediaTimeOnlyFormat(GUID* format) {
  if (format == nullptr) return E_POINTER;
  *format = kTimeFormatMediaTime;
  return S_OK;
}

// Only the low two bits choose the mode; other flag bits are ignored. With target 500 and value
// -200, relative positioning gives 300 and absolute gives -200. A null value is fine when no
// positioning is asked for, and target stays unchanged whenever false is returned.
bool ApplySeekingPosition(const std::int64_t* value, std::uint32_t flags, ReferenceTime& target) {
  switch (flags & 0x3) {
    case AM_SEEKING_NoPositioning: return true;
    case AM_SEEKING_AbsolutePositioning:
      if (value == nullptr) return false;
      target = *value;
      return true;
    case AM_SEEKING_RelativePositioning:
      if (value == nullptr) return false;
      target += *value;
      return true;
    default: return false;
  }
}

void CopyPinName(char16_t (&target)[128], std::u16string_view name) {
  // The last unit is kept for the terminator: a name of 200 units keeps its first 127, with the
  // zero at index 127.
  const std::size_t n = std::min<std::size_t>(name.size(), 127);
  std::copy_n(name.data(), n, target);
  target[n] = 0;
}

ReferenceTime SystemClockNow() { return static_cast<ReferenceTime>(TickCount64()) * kUnitsPerMs; }

ComPtr<IReferenceClock> MakeSystemClock() { return MakeComObject<SystemClock>(); }

// A missing or failing clock counts as due, so an unclocked stream runs on without waiting. A time
// already reached also returns true before wake is looked at.
bool WaitForClock(IReferenceClock* clock, ReferenceTime due, Waitable& wake) {
  for (;;) {
    ReferenceTime now = 0;
    if (clock == nullptr || Failed(clock->GetTime(&now))) return true;
    if (now >= due) return true;
    // Rounds up so the wait does not end just short of due and spin on zero-length waits: 15,000
    // units left become 2 ms, not 1.
    const ReferenceTime ms = (due - now + kUnitsPerMs - 1) / kUnitsPerMs;
    // The cap keeps the value within 32 bits and makes long waits read the clock again, since it
    // may not advance in step with the platform's. With 90 seconds left it waits 60, then the
    // remainder.
    const std::uint32_t wait = static_cast<std::uint32_t>(std::min<ReferenceTime>(ms, 60'000));
    if (WaitOne(wake, wait) == kWaitObject0) return false;
  }
}

// --- pins -----------------------------------------------------------------

BasePin::BasePin(BaseFilter& filter, PinDirection dir, std::u16string name)
    : filter_(filter), dir_(dir), name_(std::move(name)) {}

// A pin answers only for itself: asking it for one of the filter's interfaces fails, although both
// share one reference count.
HRESULT BasePin::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IUnknown::kIid || iid == IPin::kIid) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The filter owns its pins through unique_ptr, so a pin must not count or delete itself. The cast
// picks one of BaseFilter's two interface bases, as each brings its own AddRef and Release.
std::uint32_t BasePin::AddRef() { return static_cast<IBaseFilter&>(filter_).AddRef(); }
std::uint32_t BasePin::Release() { return static_cast<IBaseFilter&>(filter_).Release(); }

bool BasePin::IsConnected() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(peer_);
}

ComPtr<IPin> BasePin::Peer() const {
  std::lock_guard lock(mutex_);
  return peer_;
}

MediaTypeHolder BasePin::ConnectedType() const {
  std::lock_guard lock(mutex_);
  return type_;
}

// By default a pin proposes nothing, which leaves Connect with the receiver's types alone.
HRESULT BasePin::GetMediaType(int /*index*/, MediaType* /*mt*/) { return VFW_S_NO_MORE_ITEMS; }

// Tries exactly one type. Connect has already checked direction, state and that the receiver is
// not null.
HRESULT BasePin::TryConnection(IPin* receiver, const MediaType& mt) {
  if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  {
    std::lock_guard lock(mutex_);
    // Set before the receiver is called, so that it can already ask this pin for its peer and type
    // while completing its side. The lock ends first because such a call takes mutex_ again, and
    // std::mutex is not recursive.
    peer_ = ComPtr<IPin>(receiver);
    type_.Assign(mt);
  }
  HRESULT hr = receiver->ReceiveConnection(this, &mt);
  if (Succeeded(hr)) hr = CompleteConnect(receiver);
  if (Failed(hr)) {
    receiver->Disconnect();
    std::lock_guard lock(mutex_);
    // Leaves the pin unconnected so Connect can try its next candidate. BreakConnect is not called
    // on this pin here, so a CompleteConnect that fails has to undo its own work.
    peer_.Reset();
    type_.Clear();
  }
  return hr;
}

// A complete type is the only one tried. With no type or a partial one, this pin's proposals go
// first, in order, then the receiver's, and the first that both sides accept wins.
HRESULT BasePin::Connect(IPin* receiver, const MediaType* mt) {
  if (receiver == nullptr) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
  PinDirection other = PINDIR_INPUT;
  if (Failed(receiver->QueryDirection(&other)) || other != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // A null GUID in any of the three fields makes the type a pattern: audio with a null subtype
  // lets every audio candidate through.
  const bool partial = mt != nullptr && (mt->majortype == kGuidNull || mt->subtype == kGuidNull ||
                                         mt->formattype == kGuidNull);
  if (mt != nullptr && !partial) return TryConnection(receiver, *mt);
  auto matches = [&](const MediaType& candidate) {
    return mt == nullptr || ((mt->majortype == kGuidNull || mt->majortype == candidate.majortype) &&
                             (mt->subtype == kGuidNull || mt->subtype == candidate.subtype));
  };
  for (int i = 0;; ++i) {
    MediaTypeHolder candidate;
    MediaType raw;
    if (GetMediaType(i, &raw) != S_OK) break;
    candidate.Take(raw);
    if (matches(candidate.get()) && Succeeded(TryConnection(receiver, candidate.get()))) return S_OK;
  }
  ComPtr<IEnumMediaTypes> theirs;
  if (Succeeded(receiver->EnumMediaTypes(theirs.Put())) && theirs) {
    MediaType* one = nullptr;
    while (theirs->Next(1, &one, nullptr) == S_OK) {
      MediaTypeHolder candidate(*one);
      // The enumerator's type belongs to this loop, so it is deleted before the attempt, which may
      // return early. The holder must therefore have its own copy.
      DeleteMediaType(one);
      if (matches(candidate.get()) && Succeeded(TryConnection(receiver, candidate.get()))) return S_OK;
    }
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The input side of TryConnection. Its CompleteConnect runs before the connector's, so at that
// point the connector may still give the connection up.
HRESULT BasePin::ReceiveConnection(IPin* connector, const MediaType* mt) {
  if (connector == nullptr || mt == nullptr) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (CheckMediaType(*mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  {
    std::lock_guard lock(mutex_);
    peer_ = ComPtr<IPin>(connector);
    type_.Assign(*mt);
  }
  const HRESULT hr = CompleteConnect(connector);
  if (Failed(hr)) {
    std::lock_guard lock(mutex_);
    peer_.Reset();
    type_.Clear();
  }
  return hr;
}

// Clears this side only; the peer keeps its own reference until it is disconnected too. A pin
// without a peer answers S_FALSE and skips BreakConnect.
HRESULT BasePin::Disconnect() {
  if (filter_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
  {
    std::lock_guard lock(mutex_);
    if (!peer_) return S_FALSE;
    peer_.Reset();
    type_.Clear();
  }
  // Runs after the lock is released and the peer is gone, so an override sees an unconnected pin
  // and may call the pin's locking accessors.
  BreakConnect();
  return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** peer) {
  if (peer == nullptr) return E_POINTER;
  // Held until the reference is added, so a concurrent Disconnect cannot drop the peer in between.
  std::lock_guard lock(mutex_);
  *peer = peer_.Get();
  if (*peer == nullptr) return VFW_E_NOT_CONNECTED;
  (*peer)->AddRef();
  return S_OK;
}

HRESULT BasePin::ConnectionMediaType(MediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (!peer_) {
    *mt = MediaType{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(*mt, type_.get());
}

HRESULT BasePin::QueryPinInfo(PinInfo* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = &filter_;
  // This reference passes to the caller, who must release it; UpstreamSeeking does so by adopting
  // the pointer.
  info->pFilter->AddRef();
  info->dir = dir_;
  CopyPinName(info->achName, name_);
  return S_OK;
}

HRESULT BasePin::QueryDirection(PinDirection* dir) {
  if (dir == nullptr) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

HRESULT BasePin::QueryId(std::u16string* id) {
  if (id == nullptr) return E_POINTER;
  *id = name_;
  return S_OK;
}

HRESULT BasePin::QueryAccept(const MediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  return CheckMediaType(*mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = MakeComObject<PinTypeEnumerator>(ComPtr<IPin>(this), *this).Detach();
  return S_OK;
}

// Works on a counted copy of the peer, with no lock held during the call. The peer thus outlives a
// Disconnect made meanwhile, and a Receive that blocks does not block readers of this pin. The
// other Deliver calls follow the same pattern.
HRESULT BasePin::Deliver(const MediaSample& sample) {
  ComPtr<IPin> peer = Peer();
  return peer ? peer->Receive(sample) : VFW_E_NOT_CONNECTED;
}
HRESULT BasePin::DeliverEndOfStream() {
  ComPtr<IPin> peer = Peer();
  return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}
HRESULT BasePin::DeliverBeginFlush() {
  ComPtr<IPin> peer = Peer();
  return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT BasePin::DeliverEndFlush() {
  ComPtr<IPin> peer = Peer();
  return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT BasePin::DeliverNewSegment(ReferenceTime start, ReferenceTime stop, double rate) {
  ComPtr<IPin> peer = Peer();
  return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// --- filters ----------------------------------------------------------------

BaseFilter::~BaseFilter() = default;

BasePin& BaseFilter::AddPin(std::unique_ptr<BasePin> pin) {
  // Pins sit behind unique_ptr, so the returned reference stays valid as the vector grows. The
  // order of adding is the order in which EnumPins lists them and UpstreamSeeking searches them.
  pins_.push_back(std::move(pin));
  return *pins_.back();
}

HRESULT BaseFilter::Stop() {
  if (state_.load() == State_Stopped) return S_OK;
  // OnStop still sees the old state. The filter ends up stopped even if OnStop fails, which lets
  // its pins be disconnected afterwards.
  const HRESULT hr = OnStop();
  state_ = State_Stopped;
  return hr;
}

HRESULT BaseFilter::Pause() {
  const FilterState from = state_.load();
  if (from == State_Paused) return S_OK;
  // Changed before OnPause, so whatever that starts already sees Paused. The argument tells a
  // start from Stopped apart from a pause while running, and a failure restores the earlier state.
  state_ = State_Paused;
  const HRESULT hr = OnPause(from);
  if (Failed(hr)) state_ = from;
  return hr;
}

HRESULT BaseFilter::Run(ReferenceTime start) {
  if (state_.load() == State_Running) return S_OK;
  // A stopped filter passes through Pause first, so OnRun can rely on OnPause having succeeded.
  if (state_.load() == State_Stopped) {
    const HRESULT hr = Pause();
    if (Failed(hr)) return hr;
  }
  // Stored ahead of the state, so a streaming thread that sees Running also reads this start time.
  streamStart_ = start;
  state_ = State_Running;
  const HRESULT hr = OnRun(start);
  // Falls back to Paused even if the call began in Stopped, because the pause itself succeeded.
  if (Failed(hr)) state_ = State_Paused;
  return hr;
}

HRESULT BaseFilter::GetState(std::uint32_t /*timeoutMs*/, FilterState* state) {
  if (state == nullptr) return E_POINTER;
  *state = state_.load();
  return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard lock(mutex_);
  clock_ = ComPtr<IReferenceClock>(clock);
  return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *clock = clock_.Get();
  // Having no clock is a valid answer: S_OK with a null pointer.
  if (*clock != nullptr) (*clock)->AddRef();
  return S_OK;
}

ComPtr<IReferenceClock> BaseFilter::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  std::vector<ComPtr<IPin>> list;
  // Each entry adds a reference to the filter, so the enumerator keeps it alive.
  for (const auto& pin : pins_) list.emplace_back(pin.get());
  *pins = MakeComObject<ListEnumerator<IEnumPins, IPin>>(std::move(list)).Detach();
  return S_OK;
}

HRESULT BaseFilter::FindPin(const char16_t* id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  for (const auto& p : pins_) {
    // Matches the same string that QueryId returns; if two pins share a name, the one added first
    // is found.
    if (p->name() == id) {
      *pin = p.get();
      (*pin)->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FilterInfo* info) {
  if (info == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  CopyPinName(info->achName, name_);
  info->pGraph = graph_;
  // The caller owns this reference, although the filter itself holds none on the graph.
  if (graph_ != nullptr) graph_->AddRef();
  return S_OK;
}

// A null graph means leaving: graph, sink and name are all cleared. The graph is queried before
// the lock is taken, so it may call back into this filter.
HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, const char16_t* name) {
  // The sink is kept without a reference: the graph outlives its filters'
  // membership, and it stops them before it lets them go.
  IMediaEventSink* sink = nullptr;
  if (graph != nullptr && Succeeded(graph->QueryInterface(IMediaEventSink::kIid, reinterpret_cast<void**>(&sink))) &&
      sink != nullptr)
    sink->Release();
  std::lock_guard lock(mutex_);
  graph_ = graph;
  sink_ = sink;
  name_ = graph != nullptr && name != nullptr ? std::u16string(name) : std::u16string();
  return S_OK;
}

std::u16string BaseFilter::filterName() const {
  std::lock_guard lock(mutex_);
  return name_;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

void BaseFilter::NotifyEvent(std::int32_t code, std::intptr_t param1, std::intptr_t param2) {
  IMediaEventSink* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  // Called without the lock, so the sink may ask this filter for its name or clock while handling
  // the event.
  if (sink != nullptr) sink->Notify(code, param1, param2);
}

// Takes the first input pin whose connected filter offers IMediaSeeking, passing over unconnected
// pins and filters that lack it. If that filter does not override seeking either, its own call
// goes one filter further up.
ComPtr<IMediaSeeking> BaseFilter::UpstreamSeeking() const {
  for (const auto& pin : pins_) {
    if (pin->direction() != PINDIR_INPUT) continue;
    ComPtr<IPin> peer = pin->Peer();
    if (!peer) continue;
    PinInfo info;
    if (Failed(peer->QueryPinInfo(&info))) continue;
    ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    ComPtr<IMediaSeeking> seeking;
    if (Succeeded(upstream.As(seeking))) return seeking;
  }
  return {};
}

// Declares a local and ends in a return, so it has to be the last statement of a function and used
// once there. The local keeps the upstream filter alive during the call, and E_NOTIMPL means that
// no upstream seeker was found.
#define NUV_MEDIA_PASS_UP(call)                      \
  ComPtr<IMediaSeeking> up = UpstreamSeeking();      \
  if (!up) return E_NOTIMPL;                         \
  return up->call

HRESULT BaseFilter::GetCapabilities(std::uint32_t* caps) { NUV_MEDIA_PASS_UP(GetCapabilities(caps)); }
HRESULT BaseFilter::CheckCapabilities(std::uint32_t* caps) { NUV_MEDIA_PASS_UP(CheckCapabilities(caps)); }
HRESULT BaseFilter::IsFormatSupported(const GUID* format) { NUV_MEDIA_PASS_UP(IsFormatSupported(format)); }
HRESULT BaseFilter::GetTimeFormat(GUID* format) { NUV_MEDIA_PASS_UP(GetTimeFormat(format)); }
HRESULT BaseFilter::SetTimeFormat(const GUID* format) { NUV_MEDIA_PASS_UP(SetTimeFormat(format)); }
HRESULT BaseFilter::GetDuration(std::int64_t* duration) { NUV_MEDIA_PASS_UP(GetDuration(duration)); }
HRESULT BaseFilter::GetStopPosition(std::int64_t* stop) { NUV_MEDIA_PASS_UP(GetStopPosition(stop)); }
HRESULT BaseFilter::GetCurrentPosition(std::int64_t* current) { NUV_MEDIA_PASS_UP(GetCurrentPosition(current)); }
HRESULT BaseFilter::SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                                 std::uint32_t stopFlags) {
  NUV_MEDIA_PASS_UP(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT BaseFilter::GetPositions(std::int64_t* current, std::int64_t* stop) {
  NUV_MEDIA_PASS_UP(GetPositions(current, stop));
}
#undef NUV_MEDIA_PASS_UP

}  // namespace plat
