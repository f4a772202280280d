/*
 * Holds the bytes in one exactly sized heap buffer that is replaced whenever data is added. m_Data
 * and m_Count change together under the object's own lock, and an empty collection has a null
 * pointer and a count of 0. The destructor and Clear nest that lock, so it must be re-enterable by
 * its owner.
 */
#include "commserver/frameworklib/DataCollection.h"

#include <cstring>
#include <limits>
#include <new>

#include "commserver/frameworklib/Debug.h"

namespace System::Collection {

FDataCollection::FDataCollection() = default;

FDataCollection::FDataCollection(const unsigned char* data, unsigned count) { (void)Add(data, count); }

FDataCollection::~FDataCollection() {
  Lock();
  Clear();
  Unlock();
}

unsigned FDataCollection::Add(const unsigned char* data, unsigned count) {
  Threading::CMonitorLock lock(*this);
  if (data == nullptr || count == 0) return m_Count;
  // Subtracting keeps the test itself from wrapping: at a count of 4294967290 only 5 more bytes
  // fit.
  if (count > std::numeric_limits<unsigned>::max() - m_Count) {
    Diagnostics::CDebug::Assert(true, "m_Count + count <= UINT_MAX", __FILE__, __LINE__);
    return m_Count;
  }
  // The old buffer is freed only after both copies, so a failed allocation changes nothing and
  // `data` may point into this collection's own bytes.
  auto* grown = new (std::nothrow) unsigned char[std::size_t{m_Count} + count];
  if (grown == nullptr) {
    Diagnostics::CDebug::Assert(true, "new data != NULL", __FILE__, __LINE__);
    return m_Count;
  }
  if (m_Count != 0) std::memcpy(grown, m_Data, m_Count);
  std::memcpy(grown + m_Count, data, count);
  delete[] m_Data;
  m_Data = grown;
  m_Count += count;
  return m_Count;
}

bool FDataCollection::Clone(unsigned char*& data, unsigned& count) {
  Threading::CMonitorLock lock(*this);
  data = nullptr;
  count = 0;
  if (m_Count == 0) return false;
  data = new (std::nothrow) unsigned char[m_Count];
  if (data == nullptr) return false;
  std::memcpy(data, m_Data, m_Count);
  count = m_Count;
  return true;
}

FDataCollection* FDataCollection::Clone() {
  Threading::CMonitorLock lock(*this);
  return new (std::nothrow) FDataCollection(m_Data, m_Count);
}

void FDataCollection::Clear() {
  Threading::CMonitorLock lock(*this);
  delete[] m_Data;
  m_Data = nullptr;
  m_Count = 0;
}

bool FDataCollection::get_At(unsigned index, unsigned char& value) const {
  if (index >= m_Count) return false;
  value = m_Data[index];
  return true;
}

}  // namespace System::Collection
