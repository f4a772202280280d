#pragma once
// CPortDescriptorList: an ordered list of port descriptors that owns them
// (what it removes, it deletes). Filled by the port enumeration and owned by
// its caller.
#include <cstddef>
#include <vector>

#include "kvcomml/transport/PortDescriptor.h"

namespace TransportLayer {

class CPortDescriptorList {
 public:
  CPortDescriptorList() = default;
  ~CPortDescriptorList() { RemoveAll(); }
  CPortDescriptorList(const CPortDescriptorList&) = delete;
  CPortDescriptorList& operator=(const CPortDescriptorList&) = delete;

  // Takes over the descriptor (null is ignored).
  void Add(CPortDescriptor* descriptor);
  void RemoveHead();
  void RemoveAll();
  // Exact, case-sensitive; the last match when several have the path.
  [[nodiscard]] CPortDescriptor* FindByPath(const char16_t* path) const;
  // Exact over at most the first 260 characters; the first match.
  [[nodiscard]] CPortDescriptor* FindByPortName(const char16_t* name) const;
  // Deletes the descriptor; false when it is not in the list.
  bool Remove(CPortDescriptor* descriptor);

  [[nodiscard]] std::size_t Count() const { return m_Items.size(); }
  [[nodiscard]] CPortDescriptor* At(std::size_t index) const { return index < m_Items.size() ? m_Items[index] : nullptr; }

 private:
  std::vector<CPortDescriptor*> m_Items;
};

}  // namespace TransportLayer
