#pragma once
// A scriptable set of wireless adapters for tests and demonstrations
// (platform/wlan/Wlan.h answers from it once PutInPlace was called).
//
//   auto& wlan = plat::wlan::SimulatedWlan::Instance();
//   wlan.PutInPlace();
//   wlan.AddAdapter({.friendlyName = "NETGEAR MA311 PCI Adapter", .ndisName = "\\DEVICE\\{1234}"});
//   wlan.Answer("\\DEVICE\\{1234}", oid::GenLinkSpeed, {.bytes = Dword(110000)});
//   wlan.Answer(name, oid::Dot11Ssid, {.notReady = 2});   // two "not ready" answers first
//
// A query of an OID without an answer gives NotSupported. An answer with a
// status other than Success gives that status. A query without a buffer (a
// size probe) of an answer with bytes gives the answer's probe status and
// the bytes needed; one without bytes succeeds with nothing (an empty list).
// A buffer smaller than the bytes gives InvalidLength and the size needed.
// A query copies the answer's bytes and, when the buffer is larger, zeroes
// nothing else. Sets succeed unless SetStatus says otherwise and are
// recorded with their bytes; with `setsAnswerQueries` a set of an OID also
// becomes the answer to its query (an SSID set is then read back).
//
// The device file "\\.\X" is the adapter whose NDIS name is "\DEVICE\X"
// (case-insensitive) or whose whole name is X; it answers the same queries.
//
// Threads: every member may be called from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wlan/Wlan.h"

namespace plat::wlan {

struct OidAnswer {
  std::uint32_t status = ndis::Success;
  std::string bytes;
  int notReady = 0;  // requests answered AdapterNotReady before this answer
  std::uint32_t probeStatus = ndis::InvalidLength;
};

struct SimulatedAdapter {
  std::string friendlyName;
  std::string ndisName;
  bool kitOpens = true;         // false: the kit's open fails (the device file may still open)
  bool deviceFileOpens = true;  // false: the device file is refused (error 2)
  bool setsAnswerQueries = false;
  bool friendlyNameFails = false;
  bool ndisNameFails = false;
};

struct RecordedSet {
  std::string ndisName;
  std::uint32_t oid = 0;
  std::string bytes;
};

struct SimulatedService {
  std::uint32_t state = service::Running;
  int pendingQueries = 0;  // queries that still answer the pending state after a start or stop
  bool startFails = false;
  bool stopFails = false;
};

// An answer that is only a status (the request fails with it).
[[nodiscard]] inline OidAnswer StatusAnswer(std::uint32_t status) {
  OidAnswer answer;
  answer.status = status;
  return answer;
}

// Little-endian 32-bit value as request bytes.
[[nodiscard]] std::string Dword(std::uint32_t value);

class SimulatedWlan : public Provider {
 public:
  [[nodiscard]] static SimulatedWlan& Instance();

  // Answers from now on, with nothing in it (no adapter, no service).
  void PutInPlace();
  void Clear();

  void AddAdapter(SimulatedAdapter adapter);
  void RemoveAdapter(const std::string& ndisName);
  void Answer(const std::string& ndisName, std::uint32_t oid, OidAnswer answer);
  void SetStatus(const std::string& ndisName, std::uint32_t oid, std::uint32_t status, int times = -1);
  // The enumeration can't be opened (error given) `times` more times.
  void FailEnumeration(std::uint32_t error, int times = 1);
  void AddService(const std::string& name, SimulatedService service);

  [[nodiscard]] std::vector<RecordedSet> Sets() const;
  [[nodiscard]] std::vector<RecordedSet> SetsOf(std::uint32_t oid) const;
  [[nodiscard]] int Requests(const std::string& ndisName, std::uint32_t oid) const;
  [[nodiscard]] std::vector<std::string> DeviceFilePaths() const;
  [[nodiscard]] int OpenHandles() const;
  [[nodiscard]] std::optional<SimulatedService> Service(const std::string& name) const;
  // "start NAME" and "stop NAME" in call order.
  [[nodiscard]] std::vector<std::string> ServiceCalls() const;

  std::optional<std::vector<AdapterIdentity>> ListAdapters(std::uint32_t& error) override;
  std::intptr_t OpenAdapter(std::string_view ndisName, std::uint32_t& error) override;
  bool CloseAdapter(std::intptr_t handle) override;
  std::uint32_t Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer,
                        std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) override;
  std::intptr_t OpenDeviceFile(std::string_view path, std::uint32_t& error) override;
  bool CloseDeviceFile(std::intptr_t handle) override;
  bool QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                       std::uint32_t& written, std::uint32_t& error) override;
  bool StartService(std::string_view name, std::uint32_t& error) override;
  bool StopService(std::string_view name, std::uint32_t& error) override;
  bool QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) override;

 private:
  struct AdapterState {
    SimulatedAdapter adapter;
    std::map<std::uint32_t, OidAnswer> answers;
    std::map<std::uint32_t, std::pair<std::uint32_t, int>> setStatus;  // status, times (-1 always)
    std::map<std::uint32_t, int> requests;
  };
  struct ServiceState {
    SimulatedService service;
    std::uint32_t target = service::Running;
  };

  SimulatedWlan() = default;
  AdapterState* FindLocked(std::string_view ndisName);
  AdapterState* ByHandleLocked(std::intptr_t handle, bool deviceFile);
  std::uint32_t QueryLocked(AdapterState& adapter, std::uint32_t oid, void* buffer, std::uint32_t length,
                            std::uint32_t& written, std::uint32_t& needed);

  mutable std::mutex mutex_;
  std::vector<AdapterState> adapters_;
  std::map<std::intptr_t, std::pair<std::string, bool>> handles_;  // NDIS name, device file
  std::intptr_t nextHandle_ = 0x100;
  std::pair<std::uint32_t, int> enumerationFailure_{0, 0};
  std::vector<RecordedSet> sets_;
  std::vector<std::string> deviceFilePaths_;
  std::map<std::string, ServiceState> services_;
  std::vector<std::string> serviceCalls_;
};

}  // namespace plat::wlan
