#include "connect/network/WirelessAdapterAccess.h"

#include <mutex>
#include <utility>

namespace nuvgprs {
namespace {

class NoAdapterKit : public IWirelessAdapterAccess {
 public:
  int DetectMedium() override { return kKitNotLoaded; }
  int GetMediumDetectionState() override { return kNotLaunched; }
  std::vector<WirelessAdapterRecord> CopyAdapters() override { return {}; }
};

// Function-local statics are built at first use, so a maker can be installed even during static
// initialisation.
std::mutex& AdapterMakerLock() {
  static std::mutex lock;
  return lock;
}

WirelessAdapterAccessMaker& AdapterMaker() {
  static WirelessAdapterAccessMaker maker;
  return maker;
}

}  // namespace

void SetWirelessAdapterAccessMaker(WirelessAdapterAccessMaker maker) {
  std::lock_guard guard(AdapterMakerLock());
  AdapterMaker() = std::move(maker);
}

std::unique_ptr<IWirelessAdapterAccess> MakeWirelessAdapterAccess() {
  // The maker is copied under the lock but called outside it, so it may itself install another
  // maker without deadlock.
  WirelessAdapterAccessMaker maker;
  {
    std::lock_guard guard(AdapterMakerLock());
    maker = AdapterMaker();
  }
  if (maker) {
    // A maker that returns null also leads to the fallback, so callers never get a null access.
    if (auto access = maker()) return access;
  }
  return std::make_unique<NoAdapterKit>();
}

}  // namespace nuvgprs
