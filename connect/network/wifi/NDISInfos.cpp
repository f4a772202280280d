/*
 * Keeps one process-wide list of adapter records and the NDIS name of the current one, both
 * guarded by the same mutex. The public list functions each take that lock once and then work on
 * the list directly, and lookups hand out copies. The current adapter is searched for by name at
 * each use, so the answer follows the records held at that moment.
 */
#include "connect/network/wifi/NDISInfos.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace nuvgprs {
namespace {

struct WiFiDeviceList {
  std::mutex mutex;
  std::vector<CNDISInfos> records;
  std::optional<std::string> current;  // NDIS name of the current adapter
};

WiFiDeviceList& TheWiFiDeviceList() {
  static WiFiDeviceList list;
  return list;
}

// The size test must come first, because std::equal reads as many bytes from b as a holds. The
// casts are needed since std::tolower is undefined for negative char values, which non-ASCII bytes
// can be.
bool SameTextNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The caller must hold the list's mutex, and may use the pointer only until it releases the lock
// or changes the records.
CNDISInfos* CurrentLocked(WiFiDeviceList& list) {
  if (!list.current) return nullptr;
  for (CNDISInfos& r : list.records)
    if (r.m_szNdisName == *list.current) return &r;
  return nullptr;
}

}  // namespace

void CNDISInfos::Reset() {
  *this = CNDISInfos();
}

std::uint32_t CNDISInfos::ChannelOfFrequency(std::uint32_t kHz) {
  // Only exact frequencies match: 2437000 is 2412000 + 5000 * 5, so n is 6, while 2437001 falls
  // through to 15. Channel 14 is tested apart because it does not follow the 5000 kHz step.
  for (std::uint32_t n = 1; n <= 13; ++n)
    if (kHz == 2412000 + 5000 * (n - 1)) return n;
  if (kHz == 2484000) return 14;
  return 15;
}

std::uint32_t CNDISInfos::GetChannel() const { return ChannelOfFrequency(m_ulFrequency); }

std::optional<CNDISInfos> GetWiFiDeviceInfos(std::string_view name) {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  if (!name.empty()) {
    for (const CNDISInfos& r : list.records) {
      if (SameTextNoCase(r.m_szNdisName, name) || SameTextNoCase(r.m_szDescription, name) ||
          SameTextNoCase(r.m_szFriendlyName, name)) {
        list.current = r.m_szNdisName;
        return r;
      }
    }
    return std::nullopt;
  }
  if (const CNDISInfos* current = CurrentLocked(list)) return *current;
  if (list.records.empty()) return std::nullopt;
  list.current = list.records.back().m_szNdisName;
  return list.records.back();
}

int RemoveWiFiDeviceInfos(std::string_view ndisName) {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  auto it = std::find_if(list.records.begin(), list.records.end(),
                         [&](const CNDISInfos& r) { return r.m_szNdisName == ndisName; });
  if (it != list.records.end()) list.records.erase(it);
  list.current.reset();
  return 1;
}

void ReplaceWiFiDeviceList(std::vector<CNDISInfos> records) {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::vector<CNDISInfos> old;
  {
    std::lock_guard lock(list.mutex);
    old.swap(list.records);
    list.records = std::move(records);
    // This runs after the new records are in place, so the remembered name is checked against them
    // and not against the old ones.
    if (CurrentLocked(list) == nullptr) list.current.reset();
  }
  // The old records go outside the lock.
}

std::vector<CNDISInfos> CopyWiFiDeviceList() {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  return list.records;
}

std::size_t WiFiDeviceCount() {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  return list.records.size();
}

bool UpdateCurrentWiFiDeviceInfos(const std::function<void(CNDISInfos&)>& change) {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  CNDISInfos* current = CurrentLocked(list);
  if (current == nullptr) return false;
  // The callback runs with the mutex held, and std::mutex is not recursive, so it must not call
  // the list functions of this file.
  change(*current);
  return true;
}

void ForgetCurrentWiFiDevice() {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  list.current.reset();
}

std::optional<std::string> CurrentWiFiDeviceName() {
  WiFiDeviceList& list = TheWiFiDeviceList();
  std::lock_guard lock(list.mutex);
  if (CurrentLocked(list) == nullptr) return std::nullopt;
  return list.current;
}

}  // namespace nuvgprs
