/*
 * Keeps port descriptors in the order they were added and deletes each one that it removes, so a
 * pointer obtained from a search is dead once its entry is gone. The searches walk the list from
 * the front and return a pointer that the list still owns.
 */
#include "kvcomml/transport/PortDescriptorList.h"

#include <algorithm>

namespace TransportLayer {
namespace {

// Compares two wide texts over at most `limit` characters, as wcsncmp.
bool SameWidePrefix(const char16_t* a, const char16_t* b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == u'\0') return true;
  }
  return true;
}

}  // namespace

void CPortDescriptorList::Add(CPortDescriptor* descriptor) {
  if (descriptor != nullptr) m_Items.push_back(descriptor);
}

void CPortDescriptorList::RemoveHead() {
  if (m_Items.empty()) return;
  delete m_Items.front();
  m_Items.erase(m_Items.begin());
}

void CPortDescriptorList::RemoveAll() {
  for (CPortDescriptor* item : m_Items) delete item;
  m_Items.clear();
}

CPortDescriptor* CPortDescriptorList::FindByPath(const char16_t* path) const {
  if (path == nullptr) return nullptr;
  CPortDescriptor* found = nullptr;
  // The walk goes on after a match, so a later entry with the same path replaces an earlier one.
  for (CPortDescriptor* item : m_Items) {
    if (SameWidePrefix(item->get_Path(), path, CPortDescriptor::kPathCapacity)) found = item;
  }
  return found;
}

CPortDescriptor* CPortDescriptorList::FindByPortName(const char16_t* name) const {
  if (name == nullptr) return nullptr;
  for (CPortDescriptor* item : m_Items) {
    if (SameWidePrefix(item->get_PortName(), name, 260)) return item;
  }
  return nullptr;
}

bool CPortDescriptorList::Remove(CPortDescriptor* descriptor) {
  // Only addresses are compared, so a pointer that is not in the list is neither read nor deleted.
  const auto it = std::find(m_Items.begin(), m_Items.end(), descriptor);
  if (it == m_Items.end()) return false;
  delete *it;
  m_Items.erase(it);
  return true;
}

}  // namespace TransportLayer
