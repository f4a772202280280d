#pragma once
// CNDIS_Generic: the connection manager's access to one wireless LAN
// adapter through the adapter kit "W32N55.DLL" (bound at run time, see
// platform/wlan/KitRecords.h), with the adapter's device file as the
// fallback for queries when the kit can't open it. One operation per OID,
// the operations on the current adapter (NDISInfos.h), the adapter
// enumeration, the network scan, the board configuration for a scanned
// network, the statistics and the wireless configuration service.
//
//   CNDIS_Generic ndis;                                  // own "WiFiStartup.rlg"
//   if (ndis.DetectMedium() == 0 && ndis.DetectMac(name) == 0) ...
//
// Results: 0 or a negative wifierr code (NDISTypes.h); a failed request is
// traced as the warning "Error method %s / Function %s" naming the
// operation and the call. Waits (an adapter not ready: three retries 3000 ms
// apart; the scan's pause; the service waits) go on the platform clock and
// let the calling thread's windows run.
//
// Bad input: an NDIS name that does not begin with "\DEVICE\" is never cut
// into a device path (-5 / the invalid handle); a network list is read by
// ReadBssidList, which rejects lengths that would repeat an entry or run
// past the list; SSID lengths are bounded to 32. WEP key bytes are never
// traced.
//
// Threads: an object is used by one thread at a time; the adapter list and
// the instance count are shared safely by every object.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/dynalink/DynaLink.h"
#include "connect/network/wifi/BssidList.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/NDISTypes.h"
#include "platform/wlan/KitRecords.h"

namespace nuvgprs {

class CLogClient;
class CLogSink;

using NdisHandle = std::intptr_t;
inline constexpr NdisHandle kInvalidNdisHandle = -1;

// The statistics window's counters that the adapter fills.
struct WiFiStatistics {
  std::uint32_t field[8]{};
  [[nodiscard]] std::uint32_t received() const { return field[3]; }
  [[nodiscard]] std::uint32_t transmitted() const { return field[4]; }
};

// 0 Windows 95 … 7 NT 6, 10 other (plat::SystemVersion).
[[nodiscard]] int GetWindowsVersionCode();
[[nodiscard]] bool IsWindows95or98();

class CNDIS_Generic {
 public:
  static constexpr std::string_view kKitLibrary = "W32N55.DLL";
  static constexpr std::uint32_t kNotReadyWaitMs = 3000;
  static constexpr std::uint32_t kListBufferSize = 8196;

  // Without a channel the object writes to a start-up log of its own
  // ("WiFiStartup.rlg" in the temporary folder); with one (a board made by
  // the detector) it writes there and opens no log.
  explicit CNDIS_Generic(std::string_view kitLibrary = kKitLibrary, CLogClient* channel = nullptr);
  virtual ~CNDIS_Generic();
  CNDIS_Generic(const CNDIS_Generic&) = delete;
  CNDIS_Generic& operator=(const CNDIS_Generic&) = delete;

  [[nodiscard]] bool IsLinked() const { return linked_; }
  [[nodiscard]] const std::string& kitLibrary() const { return kitLibrary_; }
  [[nodiscard]] CLogClient* log() const { return log_; }
  // Ends the object's own start-up log and writes to `channel` from now on.
  void SetTraceChannel(CLogClient* channel);
  [[nodiscard]] static int InstanceCount();
  // The program-wide tick of the first enumeration goes, as at start-up
  // (the pause an old system's adapters need is counted from it).
  static void ForgetFirstEnumerationTick();

  NdisHandle OpenAdapter(std::string_view ndisName);
  void CloseAdapter(NdisHandle h);
  std::uint32_t MakeNdisRequest(NdisHandle h, plat::wlan::W32N_REQUEST& request);

  // One OID each (0, or -2 when the request fails).
  virtual int GetOID_GEN_MEDIA_CONNECT_STATUS(NdisHandle h, std::int32_t& value);
  virtual int GetOID_GEN_HARDWARE_STATUS(NdisHandle h, std::int32_t& value);
  virtual int GetOID_GEN_LINK_SPEED(NdisHandle h, std::int32_t& value);
  virtual int GetOID_802_11_INFRASTRUCTURE_MODE(NdisHandle h, std::uint32_t& value);
  virtual int GetOID_802_11_SSID(NdisHandle h, NDIS_802_11_SSID& ssid);
  virtual int SetOID_802_11_SSID(NdisHandle h, NDIS_802_11_SSID ssid);
  virtual int SetOID_802_3_MULTICAST(NdisHandle h);
  virtual int SetOID_GEN_CURRENT_PACKET_FILTER(NdisHandle h);
  virtual int SetOID_PNP_ENABLE_WAKE_UP(NdisHandle h);
  // The caller owns the list it gets (none for an empty list).
  virtual int GetOID_802_11_BSSID_LIST(NdisHandle h, std::unique_ptr<std::uint8_t[]>& list, std::uint32_t& size);
  virtual int SetOID_802_11_BSSID(NdisHandle h, const std::uint8_t* buffer, std::uint32_t length);
  virtual int SetOID_802_11_INFRASTRUCTURE_MODE(NdisHandle h, std::uint32_t mode);
  virtual int SetOID_802_11_POWER_MODE(NdisHandle h, std::uint32_t mode);
  virtual int GetOID_802_11_BSSID(NdisHandle h, std::uint8_t (&address)[6]);
  virtual int GetOID_802_11_RSSI(NdisHandle h, std::int32_t& value);
  virtual int GetOID_802_11_RSSITrigger(NdisHandle h, std::int32_t& value);
  virtual int GetOID_802_11_BSSID_LIST_SCAN(NdisHandle h);
  virtual int GetOID_802_11_WEP_STATUS(NdisHandle h, std::int32_t& value);
  virtual int SetOID_802_11_WEP_STATUS(NdisHandle h, std::uint32_t value);
  virtual int SetOID_802_11_AUTHENTICATION_MODE(NdisHandle h, std::uint32_t mode);
  virtual int SetOID_802_11_ADD_WEP(NdisHandle h, std::uint32_t keyLength, const std::uint8_t* keyBytes,
                                    std::uint32_t keyIndex);
  virtual int GetOID_802_11_ADD_WEP(NdisHandle h, std::span<std::uint8_t> keyRecord);
  virtual int ResetAssociation(NdisHandle h);
  virtual int GetOID_802_11_CONFIGURATION(NdisHandle h, NDIS_802_11_CONFIGURATION& configuration);

  // On the current adapter (GetWiFiDeviceInfos): -6 without one, -2 when it
  // does not open.
  int SetOID_802_11_SSID(std::string_view ssid);
  int SetOID_802_11_WEP_STATUS(std::uint32_t value);
  virtual int GetCurrentRSSIValue(std::int32_t& value);
  int SetOID_802_11_DISASSOCIATE();
  int SetNullSSID();

  virtual int RefreshAdapterRecord(NdisHandle h, CNDISInfos& record);
  virtual int RefreshWiFiStatus(std::string_view ndisName, CNDISInfos& record);
  virtual int GetOID_802_11_STATISTICS(std::string_view ndisName, WiFiStatistics& stats);

  int StartWZC();
  int StopWZC();
  // True while the wireless configuration service is stopped by this
  // program (a stop that went through and no start since), so that the
  // program's exit can start it again.
  [[nodiscard]] static bool WZCStoppedByUs();
  void StartWZCService(std::string_view name);
  void StopWirelessZeroConfigurationService(std::string_view name);

  // Adapter enumeration, description and network scan.
  int DetectMedium();
  int DetectMediumDone();
  int RetrieveBoardDesc(CNDISInfos& record);
  virtual int DetectMac(std::string_view ndisName);

  // Network choice and board configuration for a scanned network.
  int WiFiNetworkListFind(std::string_view ssid, int& index);
  int SetNDISInfos(std::string_view ndisName, int networkIndex, bool useWep, std::uint32_t keyLength,
                   const std::uint8_t* keyBytes, std::uint32_t keyIndex);

  [[nodiscard]] const std::vector<NDIS_WLAN_BSSID>& networks() const { return networks_; }
  [[nodiscard]] const std::vector<NDIS_WLAN_BSSID_EX>& networksEx() const { return networksEx_; }
  // The security of each network of the list in use, in its order.
  [[nodiscard]] const std::vector<NetworkSecurity>& networksSecurity() const { return networksSecurity_; }
  [[nodiscard]] NetworkSecurity networkSecurity(std::size_t index) const {
    return index < networksSecurity_.size() ? networksSecurity_[index] : NetworkSecurity::Open;
  }
  [[nodiscard]] int listFormat() const { return listFormat_; }
  [[nodiscard]] bool probeLaunched() const { return probeLaunched_; }
  [[nodiscard]] bool probeDone() const { return probeDone_; }

 protected:
  void ClearProbeFlags() { probeLaunched_ = probeDone_ = false; }
  void Warn(std::string_view method, std::string_view function, std::uint32_t code = 0);

 private:
  struct KitEntries;
  int QueryDword(NdisHandle h, std::uint32_t oid, std::uint32_t& value, std::string_view method);
  int QueryNamedStatus(NdisHandle h, std::uint32_t oid, std::int32_t& value, std::string_view method,
                       std::string_view oidName, std::uint32_t firstValue, std::string_view firstName,
                       std::uint32_t secondValue, std::string_view secondName);
  int QuerySignal(NdisHandle h, std::uint32_t oid, std::int32_t& value, std::string_view method,
                  std::string_view oidName);
  int SetDword(NdisHandle h, std::uint32_t oid, std::uint32_t value, std::string_view method);
  int Request(NdisHandle h, bool set, std::uint32_t oid, void* buffer, std::uint32_t length,
              std::string_view method, std::uint32_t* needed = nullptr, std::uint32_t* written = nullptr);
  // Opens the current adapter for one request; -6/-2 in `result` when it can't.
  NdisHandle OpenCurrent(std::string_view method, int& result, std::string* ndisName = nullptr);
  bool DeviceFileQuery(NdisHandle h, std::uint32_t oid, std::uint32_t& value, std::string_view what);

  std::string kitLibrary_;
  std::unique_ptr<CDynaLink> link_;
  std::unique_ptr<KitEntries> kit_;
  bool linked_ = false;
  std::unique_ptr<CLogSink> ownSink_;
  std::unique_ptr<CLogClient> ownLog_;
  CLogClient* log_ = nullptr;
  bool probeLaunched_ = false;
  bool probeDone_ = false;
  std::unique_ptr<std::uint8_t[]> rawList_;
  std::uint32_t rawListSize_ = 0;
  std::vector<NDIS_WLAN_BSSID> networks_;
  std::vector<NDIS_WLAN_BSSID_EX> networksEx_;
  std::vector<NetworkSecurity> networksSecurity_;
  int listFormat_ = 0;
  bool deviceFile_ = false;
  std::int64_t transmitBlockSize_ = -1;
  std::int64_t receiveBlockSize_ = -1;
};

}  // namespace nuvgprs
