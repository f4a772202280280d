#pragma once
// CCategoryEntry: one category a device supports, with its cached objects
// (held by the repository) and the bookkeeping of its synchronisation: the
// date of the last one and the phone's anchor for listing changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheExport.h"

namespace kvcache {

class CObjectItem;

using ObjectList = std::vector<std::shared_ptr<CObjectItem>>;

class KVCACHL_API CCategoryEntry {
 public:
  explicit CCategoryEntry(std::uint32_t category);
  CCategoryEntry(const CCategoryEntry&) = delete;
  CCategoryEntry& operator=(const CCategoryEntry&) = delete;
  ~CCategoryEntry();

  std::uint32_t m_category;
  std::unique_ptr<ObjectList> m_objects;  // never null while the entry lives
  std::int64_t m_lastSyncDate = 0;
  std::string m_syncPoint;
};

}  // namespace kvcache
