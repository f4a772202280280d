/*
 * Connects event sinks to the interfaces a source offers. The container makes one point per
 * interface identifier and releases them when it goes. A caller finds a point, advises a sink and
 * gets a cookie that later ends the connection. The point holds one reference per connection until
 * Unadvise or its own destruction.
 */
#include "platform/com/ConnectionPoint.h"

namespace plat {

ConnectionPoint::~ConnectionPoint() {
  for (auto& entry : sinks_) entry.second->Release();
}

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IUnknown::kIid || iid == IConnectionPoint::kIid) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

std::uint32_t ConnectionPoint::Release() {
  const std::uint32_t left = --refs_;
  // Uses the local copy because refs_ is gone once the object has deleted itself.
  if (left == 0) delete this;
  return left;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  void* typed = nullptr;
  // Asked before the lock is taken, so the sink may call back into this point without a deadlock.
  if (Failed(sink->QueryInterface(iid_, &typed)) || !typed) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  // Zero is what a failed call leaves in the cookie, so it is skipped and cannot name a live
  // connection.
  if (nextCookie_ == 0) ++nextCookie_;
  *cookie = nextCookie_++;
  sinks_.emplace_back(*cookie, static_cast<IUnknown*>(typed));  // the reference QueryInterface added
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        sink = it->second;
        sinks_.erase(it);
        break;
      }
    }
  }
  if (!sink) return CONNECT_E_NOCONNECTION;
  sink->Release();  // outside the lock: the sink may call back
  return S_OK;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() {
  std::lock_guard lock(mutex_);
  // A separate list lets the caller walk the sinks unlocked while Advise or Unadvise changes the
  // original.
  std::vector<ComPtr<IUnknown>> sinks;
  for (auto& entry : sinks_) sinks.emplace_back(entry.second);
  return sinks;
}

ConnectionPointContainer::ConnectionPointContainer(const std::vector<IID>& eventInterfaces) {
  for (const IID& iid : eventInterfaces) points_.push_back(new ConnectionPoint(iid));
}

ConnectionPointContainer::~ConnectionPointContainer() {
  for (ConnectionPoint* point : points_) point->Release();
}

HRESULT ConnectionPointContainer::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = Point(iid);
  if (!found) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

// The pointer returned is borrowed, with no reference added; FindConnectionPoint adds one before
// handing it out.
ConnectionPoint* ConnectionPointContainer::Point(const IID& iid) {
  for (ConnectionPoint* point : points_) {
    IID offered{};
    if (point->GetConnectionInterface(&offered) == S_OK && offered == iid) return point;
  }
  return nullptr;
}

}  // namespace plat
