#include "kvcomml/KvsObj.h"

#include <array>
#include <atomic>
#include <memory>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Monitor.h"

namespace kvcomml {

namespace {

struct KvsObjectTable {
  std::array<KvsObj*, KvsObj::kHashTableSize> buckets{};
  std::unique_ptr<System::Threading::CMonitor> monitor;
  std::atomic<int> initCount{0};
  std::uint32_t nextRef = KvsObj::kFirstRef;
};

// Starts and stops come from KvsInit/KvsDispose, which their callers
// serialise; the table's own monitor guards everything else.
KvsObjectTable& ObjectTable() {
  static KvsObjectTable table;
  return table;
}

void AssertKvsObj(bool holds, const char* expression, int line) {
  if (!holds) System::Diagnostics::CDebug::Assert(true, expression, __FILE__, line);
}

// The monitor when the table is started (asserted otherwise).
System::Threading::CMonitor* TableMonitor() {
  KvsObjectTable& table = ObjectTable();
  AssertKvsObj(table.initCount > 0, "s_InitCount > 0", __LINE__);
  return table.monitor.get();
}

}  // namespace

KvsObj::KvsObj(std::uint32_t tag) : m_Tag(tag) {
  KvsObjectTable& table = ObjectTable();
  System::Threading::CMonitor* monitor = TableMonitor();
  if (monitor == nullptr) return;
  System::Threading::CMonitorLock lock(*monitor);
  m_Ref = table.nextRef;
  if (++table.nextRef == 0) table.nextRef = 1;
  KvsObj*& head = table.buckets[m_Ref % kHashTableSize];
  m_Next = head;
  head = this;
}

KvsObj::~KvsObj() {
  AssertKvsObj(m_RefCount == 0, "m_RefCount == 0", __LINE__);
  AssertKvsObj(m_Deleted, "m_Deleted", __LINE__);
}

void KvsObj::Lock() {
  if (System::Threading::CMonitor* monitor = TableMonitor()) monitor->Lock();
}

void KvsObj::Unlock() {
  if (System::Threading::CMonitor* monitor = TableMonitor()) monitor->Unlock();
}

bool KvsObj::Locked() {
  System::Threading::CMonitor* monitor = TableMonitor();
  return monitor != nullptr && monitor->Locked();
}

KvsObj* KvsObj::Find(std::uint32_t ref, std::uint32_t tag) {
  KvsObjectTable& table = ObjectTable();
  if (table.initCount <= 0 || !table.monitor) return nullptr;
  System::Threading::CMonitorLock lock(*table.monitor);
  for (KvsObj* obj = table.buckets[ref % kHashTableSize]; obj != nullptr; obj = obj->m_Next) {
    if (obj->m_Ref != ref) continue;
    if (obj->m_Deleted || obj->m_Tag != tag) return nullptr;
    ++obj->m_RefCount;
    return obj;
  }
  return nullptr;
}

void KvsObj::Release() {
  bool destroy = false;
  // A hold taken by an export on another thread may be given back after the
  // final dispose stopped the table: the monitor outlives it for that.
  if (System::Threading::CMonitor* monitor = ObjectTable().monitor.get()) {
    System::Threading::CMonitorLock lock(*monitor);
    AssertKvsObj(m_RefCount > 0, "m_RefCount > 0", __LINE__);
    if (m_RefCount > 0) --m_RefCount;
    destroy = m_RefCount == 0 && m_Deleted;
  }
  if (destroy) delete this;
}

void KvsObj::Delete() {
  bool destroy = false;
  if (System::Threading::CMonitor* monitor = TableMonitor()) {
    System::Threading::CMonitorLock lock(*monitor);
    if (m_Deleted) return;
    KvsObj** link = &ObjectTable().buckets[m_Ref % kHashTableSize];
    AssertKvsObj(*link != nullptr, "s_HashTable[m_Ref % kHashTableSize] != NULL", __LINE__);
    while (*link != nullptr && *link != this) link = &(*link)->m_Next;
    AssertKvsObj(*link != nullptr, "obj != NULL", __LINE__);
    if (*link == this) *link = m_Next;
    m_Next = nullptr;
    m_Deleted = true;
    destroy = m_RefCount == 0;
  }
  if (destroy) delete this;
}

void KvsObj::InitTable() {
  KvsObjectTable& table = ObjectTable();
  if (table.initCount++ == 0) {
    table.buckets.fill(nullptr);
    table.nextRef = KvsObj::kFirstRef;
    if (!table.monitor) table.monitor = std::make_unique<System::Threading::CMonitor>();
  }
}

void KvsObj::TerminateTable() {
  KvsObjectTable& table = ObjectTable();
  AssertKvsObj(table.initCount > 0, "s_InitCount > 0", __LINE__);
  if (table.initCount <= 0) return;
  // The monitor stays: exports still running on other threads hold it
  // while they give their objects back (destroying it under them crashed
  // a release racing the final dispose).
  --table.initCount;
}

bool KvsObj::TableStarted() { return ObjectTable().initCount > 0; }

void KvsObj::put_NextRef(std::uint32_t ref) {
  KvsObjectTable& table = ObjectTable();
  System::Threading::CMonitor* monitor = TableMonitor();
  if (monitor == nullptr) return;
  System::Threading::CMonitorLock lock(*monitor);
  table.nextRef = ref == 0 ? 1 : ref;
}

}  // namespace kvcomml
