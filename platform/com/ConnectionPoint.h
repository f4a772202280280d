#pragma once
// Connection points: how an object offers event interfaces. A client asks
// the container for the point of one event interface (FindConnectionPoint,
// CONNECT_E_NOCONNECTION for an interface it does not offer), hands it a
// sink (Advise: the sink must answer QueryInterface for that interface,
// else CONNECT_E_CANNOTCONNECT; the point holds one reference and gives a
// cookie, never 0) and takes it back with the cookie (Unadvise:
// CONNECT_E_NOCONNECTION for a cookie it did not give or already took).
// ConnectionPoint and ConnectionPointContainer implement them for objects
// of the suite; Sinks() hands out the advised sinks for raising an event.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/Unknown.h"

namespace plat {

inline constexpr HRESULT CONNECT_E_NOCONNECTION = HResultOf(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = HResultOf(0x80040202);

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid = ParseGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid = ParseGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// One event interface's point; reference counted on its own.
class ConnectionPoint final : public IConnectionPoint {
 public:
  explicit ConnectionPoint(const IID& iid) : iid_(iid) {}
  HRESULT QueryInterface(const IID& iid, void** out) override;
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
  HRESULT Unadvise(std::uint32_t cookie) override;
  // The advised sinks (each as the event interface, with a reference).
  [[nodiscard]] std::vector<ComPtr<IUnknown>> Sinks();

 private:
  ~ConnectionPoint();
  const IID iid_;
  std::atomic<std::uint32_t> refs_{1};
  std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, IUnknown*>> sinks_;
  std::uint32_t nextCookie_ = 1;
};

// The points of an object, one per event interface it offers.
class ConnectionPointContainer {
 public:
  explicit ConnectionPointContainer(const std::vector<IID>& eventInterfaces);
  ~ConnectionPointContainer();
  ConnectionPointContainer(const ConnectionPointContainer&) = delete;
  ConnectionPointContainer& operator=(const ConnectionPointContainer&) = delete;
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point);
  // Null for an interface not offered (no reference added).
  [[nodiscard]] ConnectionPoint* Point(const IID& iid);

 private:
  std::vector<ConnectionPoint*> points_;
};

}  // namespace plat
