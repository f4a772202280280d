#include "cache/kvcachl/CategoryEntry.h"

#include "cache/kvcachl/ObjectItem.h"

namespace kvcache {

CCategoryEntry::CCategoryEntry(std::uint32_t category)
    : m_category(category), m_objects(std::make_unique<ObjectList>()) {}

CCategoryEntry::~CCategoryEntry() {
  // Items someone else still holds no longer belong to a device.
  if (m_objects) {
    for (const auto& item : *m_objects) {
      if (item) item->put_Parent(nullptr);
    }
  }
}

}  // namespace kvcache
