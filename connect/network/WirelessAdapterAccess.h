#pragma once
// What the device layer's detection reads of the wireless LAN adapter access
// (the connection controller's adapter kit): one medium detection and the
// process-wide adapter list it fills. The adapter layer implements it and
// installs its maker with SetWirelessAdapterAccessMaker; until it does, an
// access reports the kit as not loaded (-8), as on a machine without it.
//
//   auto access = MakeWirelessAdapterAccess();
//   if (access->DetectMedium() == 0)
//     for (const WirelessAdapterRecord& adapter : access->CopyAdapters()) ...
//
// DetectMedium: 0 when the enumeration is complete (also when it was
// before), -3 when an adapter's description is still pending, -1 when the
// enumeration could not be opened, -8 when the kit is not loaded.
// GetMediumDetectionState: the number of adapters once done, -3 while
// launched and not done, -1 when not launched.
//
// Threads: the detection calls from its own thread while the user interface
// may rebuild the list, so CopyAdapters hands out copies taken under the
// list's lock, never pointers into it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvgprs {

struct WirelessAdapterRecord {
  std::string name;                      // the adapter's first name text
  std::array<std::uint8_t, 128> deviceText{};  // its second text, 128 raw bytes
  std::array<std::uint8_t, 8> address{};       // permanent 802.3 address (6 bytes used)
};

class IWirelessAdapterAccess {
 public:
  static constexpr int kDone = 0;
  static constexpr int kPending = -3;
  static constexpr int kNotOpened = -1;
  static constexpr int kNotLaunched = -1;
  static constexpr int kKitNotLoaded = -8;

  virtual ~IWirelessAdapterAccess() = default;
  virtual int DetectMedium() = 0;
  virtual int GetMediumDetectionState() = 0;
  [[nodiscard]] virtual std::vector<WirelessAdapterRecord> CopyAdapters() = 0;
};

using WirelessAdapterAccessMaker = std::function<std::unique_ptr<IWirelessAdapterAccess>()>;

// Installs the maker (an empty one puts the "not loaded" access back).
void SetWirelessAdapterAccessMaker(WirelessAdapterAccessMaker maker);
[[nodiscard]] std::unique_ptr<IWirelessAdapterAccess> MakeWirelessAdapterAccess();

}  // namespace nuvgprs
