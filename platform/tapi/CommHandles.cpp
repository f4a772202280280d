/*
 * Keeps a process-wide map from numeric comm handles to shared serial ports, guarded by one mutex.
 * Adding stores a reference, looking up copies it out, and closing drops the table's own
 * reference, so a port outlives its handle while somebody still holds it.
 */
#include "platform/tapi/CommHandles.h"

#include <map>
#include <mutex>

#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {
namespace {

struct CommHandleTable {
  std::mutex mutex;
  std::uint32_t next = 0x100;
  std::map<std::uint32_t, std::shared_ptr<SerialPort>> ports;
};

CommHandleTable& CommHandleEntries() {
  static CommHandleTable table;
  return table;
}

}  // namespace

std::shared_ptr<SerialPort> CommHandlePort(std::uint32_t handle) {
  CommHandleTable& table = CommHandleEntries();
  std::lock_guard lock(table.mutex);
  auto it = table.ports.find(handle);
  return it == table.ports.end() ? nullptr : it->second;
}

bool CloseCommHandle(std::uint32_t handle) {
  std::shared_ptr<SerialPort> port;
  {
    CommHandleTable& table = CommHandleEntries();
    std::lock_guard lock(table.mutex);
    auto it = table.ports.find(handle);
    if (it == table.ports.end()) return false;
    port = std::move(it->second);
    table.ports.erase(it);
  }
  return true;  // the port closes with its last holder, outside the lock
}

std::uint32_t AddCommHandle(std::shared_ptr<SerialPort> port) {
  CommHandleTable& table = CommHandleEntries();
  std::lock_guard lock(table.mutex);
  std::uint32_t handle = table.next++;
  // The counter starts at 0x100 and can wrap around; the invalid marker is skipped so that no
  // caller gets it for a real port.
  if (handle == kInvalidCommHandle) handle = table.next++;
  table.ports[handle] = std::move(port);
  return handle;
}

}  // namespace plat::tapi
