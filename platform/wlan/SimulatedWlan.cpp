/*
 * Plays scripted wireless adapters and services through the Provider interface. The scripting
 * calls fill in answers, set statuses and services; the provider calls answer from them, count
 * down their limited failures and record what was asked; the reading calls hand out copies of
 * those records. A handle maps to an NDIS name, not to an adapter, so each request looks its
 * adapter up again. Queries from the kit and from a device file meet in QueryLocked. One
 * non-recursive mutex guards the shared state, so helpers ending in Locked expect their caller to
 * hold it and must not lock it again.
 */
#include "platform/wlan/SimulatedWlan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <cctype>

namespace plat::wlan {
namespace {

// These are Win32 error codes for the `error` outputs. Request returns ndis:: statuses instead,
// and QueryDeviceFile translates from one set to the other.
constexpr std::uint32_t kSimFileNotFound = 2;
constexpr std::uint32_t kSimInvalidHandle = 6;
constexpr std::uint32_t kSimGenFailure = 31;
constexpr std::uint32_t kSimServiceMissing = 1060;
constexpr std::uint32_t kSimInsufficientBuffer = 122;
constexpr std::string_view kSimDevicePrefix = "\\DEVICE\\";
constexpr std::string_view kSimFilePrefix = "\\\\.\\";

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter too: std::tolower is undefined for a negative char.
bool SimSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The lowest byte comes first whatever the host's byte order: 110000 is 0x0001ADB0 and gives the
// bytes B0 AD 01 00. The string is a byte container here, so zero bytes in it are data and count
// towards its size.
std::string Dword(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

SimulatedWlan& SimulatedWlan::Instance() {
  static SimulatedWlan* simulation = new SimulatedWlan();  // lives as long as the process
  return *simulation;
}

// Clears before installing, so that callers who reach the simulation through the provider start
// from an empty one. The shared pointer's deleter does nothing because the singleton isn't the
// pointer's to delete: replacing the provider later must leave the object alive.
void SimulatedWlan::PutInPlace() {
  Clear();
  InstallProvider(std::shared_ptr<Provider>(this, [](Provider*) {}));
}

// nextHandle_ isn't reset, so a handle kept from before the call can't match one opened
// afterwards.
void SimulatedWlan::Clear() {
  std::lock_guard lock(mutex_);
  adapters_.clear();
  handles_.clear();
  enumerationFailure_ = {0, 0};
  sets_.clear();
  deviceFilePaths_.clear();
  services_.clear();
  serviceCalls_.clear();
}

// Names aren't checked for duplicates. FindLocked returns the first match, so a second adapter
// with the same NDIS name is listed but can't be reached by that name.
void SimulatedWlan::AddAdapter(SimulatedAdapter adapter) {
  std::lock_guard lock(mutex_);
  adapters_.push_back(AdapterState{std::move(adapter), {}, {}, {}});
}

// Open handles stay in handles_ and still count in OpenHandles until closed. Requests on them fail
// because the name is no longer found, which plays an adapter pulled out while in use.
void SimulatedWlan::RemoveAdapter(const std::string& ndisName) {
  std::lock_guard lock(mutex_);
  std::erase_if(adapters_, [&](const AdapterState& a) { return a.adapter.ndisName == ndisName; });
}

// The adapter must have been added before; for an unknown name the call does nothing. A second
// answer for the same OID replaces the first, with its "not ready" count.
void SimulatedWlan::Answer(const std::string& ndisName, std::uint32_t oid, OidAnswer answer) {
  std::lock_guard lock(mutex_);
  if (AdapterState* adapter = FindLocked(ndisName)) adapter->answers[oid] = std::move(answer);
}

// `times` counts the sets still to be answered with this status: 2 refuses two sets and lets the
// third through, a negative count never runs out, and 0 lifts the refusal.
void SimulatedWlan::SetStatus(const std::string& ndisName, std::uint32_t oid, std::uint32_t status, int times) {
  std::lock_guard lock(mutex_);
  if (AdapterState* adapter = FindLocked(ndisName)) adapter->setStatus[oid] = {status, times};
}

void SimulatedWlan::FailEnumeration(std::uint32_t error, int times) {
  std::lock_guard lock(mutex_);
  enumerationFailure_ = {error, times};
}

void SimulatedWlan::AddService(const std::string& name, SimulatedService service) {
  std::lock_guard lock(mutex_);
  services_[name] = ServiceState{service, service.state};
}

std::vector<RecordedSet> SimulatedWlan::Sets() const {
  std::lock_guard lock(mutex_);
  return sets_;
}

std::vector<RecordedSet> SimulatedWlan::SetsOf(std::uint32_t oid) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedSet> found;
  for (const RecordedSet& set : sets_)
    if (set.oid == oid) found.push_back(set);
  return found;
}

// Counts queries and sets together, from the kit and from device files, including those that
// failed. Requests whose handle led to no adapter aren't counted.
int SimulatedWlan::Requests(const std::string& ndisName, std::uint32_t oid) const {
  std::lock_guard lock(mutex_);
  for (const AdapterState& a : adapters_) {
    if (a.adapter.ndisName != ndisName) continue;
    auto it = a.requests.find(oid);
    return it == a.requests.end() ? 0 : it->second;
  }
  return 0;
}

std::vector<std::string> SimulatedWlan::DeviceFilePaths() const {
  std::lock_guard lock(mutex_);
  return deviceFilePaths_;
}

int SimulatedWlan::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

std::optional<SimulatedService> SimulatedWlan::Service(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = services_.find(name);
  if (it == services_.end()) return std::nullopt;
  return it->second.service;
}

std::vector<std::string> SimulatedWlan::ServiceCalls() const {
  std::lock_guard lock(mutex_);
  return serviceCalls_;
}

// The match is exact, case included. The pointer goes into the adapters_ vector, so it is good
// only while the lock is held: adding or removing an adapter may move the elements.
SimulatedWlan::AdapterState* SimulatedWlan::FindLocked(std::string_view ndisName) {
  for (AdapterState& a : adapters_)
    if (a.adapter.ndisName == ndisName) return &a;
  return nullptr;
}

// Both kinds of handle share one map and one number sequence, so the flag keeps a device file
// handle from being used as an adapter handle and the other way round. Null also results when the
// adapter has been removed since the open.
SimulatedWlan::AdapterState* SimulatedWlan::ByHandleLocked(std::intptr_t handle, bool deviceFile) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.second != deviceFile) return nullptr;
  return FindLocked(it->second.first);
}

std::optional<std::vector<AdapterIdentity>> SimulatedWlan::ListAdapters(std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  // A positive count is used up by one with each failed listing; a negative one stays as it is and
  // fails for good.
  if (enumerationFailure_.second != 0) {
    if (enumerationFailure_.second > 0) --enumerationFailure_.second;
    error = enumerationFailure_.first;
    return std::nullopt;
  }
  std::vector<AdapterIdentity> list;
  for (const AdapterState& a : adapters_) {
    AdapterIdentity identity{a.adapter.friendlyName, a.adapter.ndisName};
    // A name the system can't give is listed empty; the kit's query of it fails.
    if (a.adapter.friendlyNameFails) identity.friendlyName.clear();
    if (a.adapter.ndisNameFails) identity.ndisName.clear();
    list.push_back(std::move(identity));
  }
  error = 0;
  return list;
}

std::intptr_t SimulatedWlan::OpenAdapter(std::string_view ndisName, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  AdapterState* adapter = FindLocked(ndisName);
  if (adapter == nullptr || !adapter->adapter.kitOpens) {
    error = kSimFileNotFound;
    return kInvalidHandle;
  }
  const std::intptr_t handle = nextHandle_++;
  handles_[handle] = {adapter->adapter.ndisName, false};
  error = 0;
  return handle;
}

bool SimulatedWlan::CloseAdapter(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.second) return false;
  handles_.erase(it);
  return true;
}

// The checks run in a fixed order: "not ready" answers are used up first, then a scripted failure
// status, and only then the sizes. For a four-byte answer, a call without a buffer gives the probe
// status with needed 4, a two-byte buffer gives InvalidLength with needed 4, and an eight-byte
// buffer gets four bytes with written 4.
std::uint32_t SimulatedWlan::QueryLocked(AdapterState& adapter, std::uint32_t oid, void* buffer,
                                         std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) {
  written = 0;
  needed = 0;
  auto it = adapter.answers.find(oid);
  if (it == adapter.answers.end()) return ndis::NotSupported;
  OidAnswer& answer = it->second;
  if (answer.notReady > 0) {
    --answer.notReady;
    return ndis::AdapterNotReady;
  }
  if (answer.status != ndis::Success) return answer.status;
  const auto size = static_cast<std::uint32_t>(answer.bytes.size());
  if (buffer == nullptr || length == 0) {
    if (size == 0) return ndis::Success;
    needed = size;
    return answer.probeStatus;
  }
  if (length < size) {
    needed = size;
    return ndis::InvalidLength;
  }
  std::memcpy(buffer, answer.bytes.data(), size);
  written = size;
  return ndis::Success;
}

std::uint32_t SimulatedWlan::Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer,
                                     std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) {
  std::lock_guard lock(mutex_);
  AdapterState* adapter = ByHandleLocked(handle, false);
  written = 0;
  needed = 0;
  if (adapter == nullptr) return ndis::Failure;
  ++adapter->requests[oid];
  if (kind == RequestKind::Query) return QueryLocked(*adapter, oid, buffer, length, written, needed);

  std::string bytes;
  if (buffer != nullptr && length > 0) bytes.assign(static_cast<const char*>(buffer), length);
  // Sets draw on the same "not ready" count as queries of this OID: with a count of 2, one set and
  // one query use it up.
  auto answerIt = adapter->answers.find(oid);
  if (answerIt != adapter->answers.end() && answerIt->second.notReady > 0) {
    --answerIt->second.notReady;
    return ndis::AdapterNotReady;
  }
  auto statusIt = adapter->setStatus.find(oid);
  if (statusIt != adapter->setStatus.end() && statusIt->second.second != 0) {
    if (statusIt->second.second > 0) --statusIt->second.second;
    return statusIt->second.first;
  }
  // Reached only by sets that succeed, so refused and "not ready" sets leave no record, though
  // Requests counts them.
  sets_.push_back(RecordedSet{adapter->adapter.ndisName, oid, bytes});
  // The whole answer is replaced, so a failure status or probe status scripted for this OID goes
  // back to its default. An empty set leaves the earlier answer in place.
  if (adapter->adapter.setsAnswerQueries && !bytes.empty()) adapter->answers[oid] = OidAnswer{.bytes = bytes};
  written = length;
  return ndis::Success;
}

std::intptr_t SimulatedWlan::OpenDeviceFile(std::string_view path, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  // Recorded before any check, so paths that are refused show up in DeviceFilePaths too.
  deviceFilePaths_.emplace_back(path);
  if (path.substr(0, kSimFilePrefix.size()) != kSimFilePrefix) {
    error = kSimFileNotFound;
    return kInvalidHandle;
  }
  const std::string_view rest = path.substr(kSimFilePrefix.size());
  for (AdapterState& a : adapters_) {
    const std::string_view name = a.adapter.ndisName;
    // For the adapter "\DEVICE\{1234}", the path "\\.\{1234}" leaves "{1234}" to compare with the
    // part after the prefix. The size test keeps a name that is nothing but the prefix from
    // matching an empty rest.
    const bool byGuid = name.size() > kSimDevicePrefix.size() &&
                        SimSameText(name.substr(0, kSimDevicePrefix.size()), kSimDevicePrefix) &&
                        SimSameText(name.substr(kSimDevicePrefix.size()), rest);
    if (!byGuid && name != rest) continue;
    // Ends the search rather than trying the next adapter: the path named this one, and its
    // refusal is reported as file not found.
    if (!a.adapter.deviceFileOpens) break;
    const std::intptr_t handle = nextHandle_++;
    handles_[handle] = {a.adapter.ndisName, true};
    error = 0;
    return handle;
  }
  error = kSimFileNotFound;
  return kInvalidHandle;
}

bool SimulatedWlan::CloseDeviceFile(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.second) return false;
  handles_.erase(it);
  return true;
}

bool SimulatedWlan::QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                                    std::uint32_t& written, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  AdapterState* adapter = ByHandleLocked(handle, true);
  written = 0;
  if (adapter == nullptr) {
    error = kSimInvalidHandle;
    return false;
  }
  ++adapter->requests[oid];
  std::uint32_t needed = 0;
  const std::uint32_t status = QueryLocked(*adapter, oid, buffer, length, written, needed);
  if (status == ndis::Success) {
    error = 0;
    return true;
  }
  // The size needed isn't passed on, so a caller learns only that the buffer was too small (122)
  // and has to retry with a larger one. Other statuses, such as NotSupported or AdapterNotReady,
  // become 31.
  error = (status == ndis::InvalidLength || status == ndis::BufferTooShort) ? kSimInsufficientBuffer : kSimGenFailure;
  return false;
}

bool SimulatedWlan::StartService(std::string_view name, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  serviceCalls_.push_back("start " + std::string(name));
  auto it = services_.find(std::string(name));
  if (it == services_.end()) {
    error = kSimServiceMissing;
    return false;
  }
  if (it->second.service.startFails || it->second.service.state == service::Running) {
    // The current state outranks the scripted failure: starting a running service gives 1056 even
    // when startFails is set.
    error = it->second.service.state == service::Running ? 1056 : kSimGenFailure;  // already running
    return false;
  }
  it->second.target = service::Running;
  // With pending queries left, the state moves to the target only through QueryService; without
  // them the change is immediate.
  it->second.service.state = it->second.service.pendingQueries > 0 ? service::StartPending : service::Running;
  error = 0;
  return true;
}

bool SimulatedWlan::StopService(std::string_view name, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  serviceCalls_.push_back("stop " + std::string(name));
  auto it = services_.find(std::string(name));
  if (it == services_.end()) {
    error = kSimServiceMissing;
    return false;
  }
  if (it->second.service.stopFails || it->second.service.state == service::Stopped) {
    error = it->second.service.state == service::Stopped ? 1062 : kSimGenFailure;  // not started
    return false;
  }
  // Also accepted while a start is still pending: the target turns to Stopped, and the queries
  // left over from the start count for the stop.
  it->second.target = service::Stopped;
  it->second.service.state = it->second.service.pendingQueries > 0 ? service::StopPending : service::Stopped;
  error = 0;
  return true;
}

bool SimulatedWlan::QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  auto it = services_.find(std::string(name));
  if (it == services_.end()) {
    error = kSimServiceMissing;
    return false;
  }
  SimulatedService& s = it->second.service;
  // With pendingQueries at 2, the first two queries after a start answer StartPending and the
  // third answers Running. The count is used up by then, so a following stop takes effect at once.
  if (s.state == service::StartPending || s.state == service::StopPending) {
    if (s.pendingQueries > 0) --s.pendingQueries;
    if (s.pendingQueries == 0) {
      state = s.state;  // this answer still pending; the next one final
      s.state = it->second.target;
      error = 0;
      return true;
    }
  }
  state = s.state;
  error = 0;
  return true;
}

}  // namespace plat::wlan
