/*
 * Forwards the free wireless functions to one process-wide provider, held in a static shared_ptr
 * behind a static mutex. Each forwarding call takes its own shared_ptr copy under the lock and
 * runs the backend after the lock is released, so a slow request holds up no other caller and a
 * provider replaced meanwhile lives until the call returns. When nothing is installed, the first
 * call takes what MachineProvider gives and keeps it for later calls.
 */
#include "platform/wlan/Wlan.h"

#include <mutex>
#include <utility>

#include "platform/wlan/NetworkManagerWlan.h"

namespace plat::wlan {
namespace {

std::mutex& WlanProviderLock() {
  // A local static is built on first use, so a call made during another file's static
  // initialisation still finds the mutex ready.
  static std::mutex lock;
  return lock;
}

std::shared_ptr<Provider>& InstalledWlanProvider() {
  static std::shared_ptr<Provider> provider;
  return provider;
}

std::shared_ptr<Provider> ActiveWlanProvider() {
  std::lock_guard guard(WlanProviderLock());
  std::shared_ptr<Provider>& installed = InstalledWlanProvider();
  // MachineProvider runs under the lock, so two first callers cannot each put a backend in place.
  if (!installed) installed = MachineProvider();
  return installed;
}

}  // namespace

Provider& CurrentProvider() {
  // The installed provider lives as long as the process keeps it installed;
  // tests put the simulation in place once and leave it there.
  return *ActiveWlanProvider();
}

// Handles are not translated: one opened before the swap goes unchanged to the new provider, so
// close open handles first.
void InstallProvider(std::shared_ptr<Provider> provider) {
  std::lock_guard guard(WlanProviderLock());
  InstalledWlanProvider() = std::move(provider);
}

std::optional<std::vector<AdapterIdentity>> ListAdapters(std::uint32_t& error) {
  return ActiveWlanProvider()->ListAdapters(error);
}

std::intptr_t OpenAdapter(std::string_view ndisName, std::uint32_t& error) {
  return ActiveWlanProvider()->OpenAdapter(ndisName, error);
}

bool CloseAdapter(std::intptr_t handle) { return ActiveWlanProvider()->CloseAdapter(handle); }

std::uint32_t Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer, std::uint32_t length,
                      std::uint32_t& written, std::uint32_t& needed) {
  return ActiveWlanProvider()->Request(handle, kind, oid, buffer, length, written, needed);
}

std::intptr_t OpenDeviceFile(std::string_view path, std::uint32_t& error) {
  return ActiveWlanProvider()->OpenDeviceFile(path, error);
}

bool CloseDeviceFile(std::intptr_t handle) { return ActiveWlanProvider()->CloseDeviceFile(handle); }

bool QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                     std::uint32_t& written, std::uint32_t& error) {
  return ActiveWlanProvider()->QueryDeviceFile(handle, oid, buffer, length, written, error);
}

bool StartService(std::string_view name, std::uint32_t& error) { return ActiveWlanProvider()->StartService(name, error); }

bool StopService(std::string_view name, std::uint32_t& error) { return ActiveWlanProvider()->StopService(name, error); }

bool QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) {
  return ActiveWlanProvider()->QueryService(name, state, error);
}

bool CanScanAndJoin() { return ActiveWlanProvider()->CanScanAndJoin(); }
bool HasPausableWirelessService() { return ActiveWlanProvider()->HasPausableWirelessService(); }

}  // namespace plat::wlan
