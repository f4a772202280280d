/*
 * Adapts CNDIS_Generic to the IWirelessAdapterAccess interface: detection calls are passed on, and
 * CopyAdapters turns the adapter list into records the caller owns. InstallWiFiAdapterAccess
 * registers the maker that creates these objects.
 */
#include "connect/network/wifi/WiFiAdapterAccess.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace nuvgprs {
namespace {

class CNDISAdapterAccess final : public IWirelessAdapterAccess {
 public:
  explicit CNDISAdapterAccess(std::string_view kitLibrary) : ndis_(kitLibrary) {}

  int DetectMedium() override { return ndis_.DetectMedium(); }
  int GetMediumDetectionState() override { return ndis_.DetectMediumDone(); }
  std::vector<WirelessAdapterRecord> CopyAdapters() override {
    std::vector<WirelessAdapterRecord> copies;
    for (const CNDISInfos& info : CopyWiFiDeviceList()) {
      WirelessAdapterRecord record;
      record.name = info.m_szFriendlyName;
      // A longer name is cut, so that the last byte of deviceText is not written here.
      std::memcpy(record.deviceText.data(), info.m_szNdisName.data(),
                  std::min(info.m_szNdisName.size(), record.deviceText.size() - 1));
      // The record's size sets the count, so m_PermanentAddress must hold at least that many
      // bytes.
      std::memcpy(record.address.data(), info.m_PermanentAddress, record.address.size());
      copies.push_back(std::move(record));
    }
    return copies;
  }

 private:
  CNDIS_Generic ndis_;
};

}  // namespace

void InstallWiFiAdapterAccess(std::string_view kitLibrary) {
  // The maker keeps its own string, since it can run after the text behind the view is gone.
  SetWirelessAdapterAccessMaker([library = std::string(kitLibrary)]() -> std::unique_ptr<IWirelessAdapterAccess> {
    return std::make_unique<CNDISAdapterAccess>(library);
  });
}

}  // namespace nuvgprs
