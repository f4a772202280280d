#pragma once
// What the system filters of the media area share: filter state and
// clock, pins with the connection handshake, pin and filter enumerators.
//
// A filter derives from BaseFilter (through RefCounted, with the interfaces
// it hands out) and owns its pins; a pin's references are its filter's, so
// a pin is valid as long as someone holds the filter or the pin. State
// changes and connections happen on the graph's thread; streaming calls
// (Receive, EndOfStream, flushes) come on the source's thread. Each filter
// guards its own state with its lock; nothing here calls out while holding
// it.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/MediaInterfaces.h"

namespace plat {

class BaseFilter;

class BasePin : public IPin {
 public:
  BasePin(BaseFilter& filter, PinDirection dir, std::u16string name);
  virtual ~BasePin() = default;

  HRESULT QueryInterface(const IID& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  HRESULT Connect(IPin* receiver, const MediaType* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const MediaType* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** peer) override;
  HRESULT ConnectionMediaType(MediaType* mt) override;
  HRESULT QueryPinInfo(PinInfo* info) override;
  HRESULT QueryDirection(PinDirection* dir) override;
  HRESULT QueryId(std::u16string* id) override;
  HRESULT QueryAccept(const MediaType* mt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }
  HRESULT NewSegment(ReferenceTime, ReferenceTime, double) override { return S_OK; }
  HRESULT Receive(const MediaSample&) override { return E_UNEXPECTED; }

  // The types this pin proposes, in order; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int index, MediaType* mt);
  // S_OK when the pin can carry `mt`.
  virtual HRESULT CheckMediaType(const MediaType& mt) = 0;
  // After a connection was made (type set) and after it was broken.
  virtual HRESULT CompleteConnect(IPin* /*peer*/) { return S_OK; }
  virtual void BreakConnect() {}

  [[nodiscard]] bool IsConnected() const;
  [[nodiscard]] ComPtr<IPin> Peer() const;
  [[nodiscard]] MediaTypeHolder ConnectedType() const;
  [[nodiscard]] PinDirection direction() const { return dir_; }
  [[nodiscard]] const std::u16string& name() const { return name_; }
  [[nodiscard]] BaseFilter& filter() const { return filter_; }

  // Output pins: hand a buffer or the end of the stream to the peer.
  HRESULT Deliver(const MediaSample& sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(ReferenceTime start, ReferenceTime stop, double rate);

 protected:
  HRESULT TryConnection(IPin* receiver, const MediaType& mt);

 private:
  BaseFilter& filter_;
  const PinDirection dir_;
  const std::u16string name_;
  mutable std::mutex mutex_;  // guards peer_ and type_
  ComPtr<IPin> peer_;
  MediaTypeHolder type_;
};

class BaseFilter : public IBaseFilter, public IMediaSeeking {
 public:
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(ReferenceTime start) override;
  HRESULT GetState(std::uint32_t timeoutMs, FilterState* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(const char16_t* id, IPin** pin) override;
  HRESULT QueryFilterInfo(FilterInfo* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) override;
  HRESULT GetClassID(CLSID* clsid) override;

  // Seeking: a filter that does not seek passes the calls upstream to the
  // peer of its first connected input pin (what the graph manager asks of
  // its renderers); a source overrides them.
  HRESULT GetCapabilities(std::uint32_t* caps) override;
  HRESULT CheckCapabilities(std::uint32_t* caps) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(std::int64_t* duration) override;
  HRESULT GetStopPosition(std::int64_t* stop) override;
  HRESULT GetCurrentPosition(std::int64_t* current) override;
  HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                       std::uint32_t stopFlags) override;
  HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) override;

  [[nodiscard]] FilterState state() const { return state_.load(); }
  [[nodiscard]] const std::vector<std::unique_ptr<BasePin>>& pins() const { return pins_; }
  [[nodiscard]] std::u16string filterName() const;
  // The graph's event sink (null outside a graph).
  void NotifyEvent(std::int32_t code, std::intptr_t param1, std::intptr_t param2);
  // The stream start in reference time, and the clock (null: run unclocked).
  [[nodiscard]] ReferenceTime streamStart() const { return streamStart_.load(); }
  [[nodiscard]] ComPtr<IReferenceClock> clock() const;
  [[nodiscard]] IFilterGraph* graph() const { return graph_; }

 protected:
  BaseFilter() = default;
  void SetClassId(const CLSID& clsid) { clsid_ = clsid; }
  virtual ~BaseFilter();
  BasePin& AddPin(std::unique_ptr<BasePin> pin);
  // The transitions; called before the state field changes (stop: after the
  // pins were told to flush nothing; it must end the filter's streaming).
  virtual HRESULT OnStop() { return S_OK; }
  virtual HRESULT OnPause(FilterState /*from*/) { return S_OK; }
  virtual HRESULT OnRun(ReferenceTime /*start*/) { return S_OK; }
  // The upstream seeking interface used by the pass-through calls.
  [[nodiscard]] ComPtr<IMediaSeeking> UpstreamSeeking() const;

 private:
  CLSID clsid_{};
  std::vector<std::unique_ptr<BasePin>> pins_;
  std::atomic<FilterState> state_{State_Stopped};
  std::atomic<ReferenceTime> streamStart_{0};
  mutable std::mutex mutex_;  // guards clock_ and name_
  ComPtr<IReferenceClock> clock_;
  std::u16string name_;
  IFilterGraph* graph_ = nullptr;  // not held: the graph holds the filter
  IMediaEventSink* sink_ = nullptr;
};

// An enumerator over a list of objects (pins, filters, monikers): Next hands
// out added references, S_FALSE when fewer than asked were left; Reset takes
// the list again from `refill` when there is one (a graph's filters change
// while it is walked).
template <class Interface, class Item>
class ListEnumerator final : public RefCounted<Interface> {
 public:
  using Refill = std::function<std::vector<ComPtr<Item>>()>;
  explicit ListEnumerator(std::vector<ComPtr<Item>> list, Refill refill = {})
      : list_(std::move(list)), refill_(std::move(refill)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return this->template QueryOneOf<Interface>(iid, out);
  }
  HRESULT Next(std::uint32_t count, Item** items, std::uint32_t* fetched) override {
    if (items == nullptr) return E_POINTER;
    std::uint32_t n = 0;
    while (n < count && at_ < list_.size()) {
      items[n] = list_[at_].Get();
      items[n]->AddRef();
      ++n;
      ++at_;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    at_ = std::min(list_.size(), at_ + count);
    return at_ < list_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    if (refill_) list_ = refill_();
    at_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<Item>> list_;
  Refill refill_;
  std::size_t at_ = 0;
};

// The media-time answers of an object that knows no other time format.
HRESULT MediaTimeOnlySupported(const GUID* format);
HRESULT MediaTimeOnlyFormat(GUID* format);
// Applies one position of IMediaSeeking::SetPositions to `target`; false for
// a missing value or unknown flags.
bool ApplySeekingPosition(const std::int64_t* value, std::uint32_t flags, ReferenceTime& target);

// Copies a name into a fixed array of 128 units, cut and terminated.
void CopyPinName(char16_t (&target)[128], std::u16string_view name);

// The reference clock on the platform clock (virtual time in tests):
// milliseconds of TickCount64 in 100-ns units.
[[nodiscard]] ComPtr<IReferenceClock> MakeSystemClock();
[[nodiscard]] ReferenceTime SystemClockNow();

// Waits on the platform clock until the clock shows `due` or `wake` is set;
// true when `due` came.
bool WaitForClock(IReferenceClock* clock, ReferenceTime due, class Waitable& wake);

}  // namespace plat
