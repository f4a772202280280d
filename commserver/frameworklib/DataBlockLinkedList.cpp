/*
 * Keeps bytes in a singly linked chain of heap blocks: new blocks go on at m_Last, reading
 * advances m_Offset in the block at m_First, and a block is deleted once its offset reaches its
 * length. m_Length counts the unread bytes of the chain, so it must change together with the
 * blocks. The public operations take m_Lock themselves, while Append and DropExhaustedFront rely
 * on the caller holding it. DropExhaustedFront may call Release, which locks again, so the monitor
 * must let its owner enter twice.
 */
#include "commserver/frameworklib/DataBlockLinkedList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace System::Collection {
namespace {

// The largest part that fits a block's 32-bit length: an Add of 4294967305 bytes makes one block
// of 4294967295 and one of 10.
constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// A failed allocation leaves m_Length at 0, and both Add methods detect the failure by comparing
// it with the length they asked for.
FDataBlockLinkedList::FDataBlock::FDataBlock(const unsigned char* data, std::uint32_t length)
    : m_Data(new (std::nothrow) unsigned char[length == 0 ? 1 : length]) {
  if (m_Data == nullptr) return;
  if (length != 0) std::memcpy(m_Data, data, length);
  m_Length = length;
}

FDataBlockLinkedList::FDataBlock::~FDataBlock() { delete[] m_Data; }

FDataBlockLinkedList::FDataBlockLinkedList() = default;

// Adopted blocks may be partly read, so the length is counted from each block's offset.
FDataBlockLinkedList::FDataBlockLinkedList(FDataBlock* first, FDataBlock* last) : m_First(first), m_Last(last) {
  for (FDataBlock* b = m_First; b != nullptr; b = b->m_Next) m_Length += b->m_Length - b->m_Offset;
}

FDataBlockLinkedList::~FDataBlockLinkedList() { Release(); }

void FDataBlockLinkedList::Append(FDataBlock* block) {
  if (m_Last == nullptr) {
    m_First = block;
  } else {
    m_Last->m_Next = block;
  }
  m_Last = block;
}

void FDataBlockLinkedList::Add(unsigned char* data, std::uint64_t length) {
  if (data == nullptr || length == 0) return;
  Threading::CMonitorLock lock(m_Lock);
  while (length != 0) {
    const auto part = static_cast<std::uint32_t>(std::min(length, kMaxBlock));
    auto* block = new (std::nothrow) FDataBlock(data, part);
    // Parts queued before a failure stay in the queue and stay counted.
    if (block == nullptr || block->m_Length != part) {
      delete block;
      return;
    }
    Append(block);
    m_Length += part;
    data += part;
    length -= part;
  }
}

void FDataBlockLinkedList::Add(FDataBlockLinkedList* other) {
  // Adding a list to itself would never end, since the walk would keep meeting the copies it had
  // just appended.
  if (other == nullptr || other == this) return;
  Threading::CMonitorLock lock(m_Lock);
  for (FDataBlock* b = other->m_First; b != nullptr; b = b->m_Next) {
    const std::uint32_t unread = b->m_Length - b->m_Offset;
    if (unread == 0) continue;
    auto* copy = new (std::nothrow) FDataBlock(b->m_Data + b->m_Offset, unread);
    if (copy == nullptr || copy->m_Length != unread) {
      delete copy;
      break;
    }
    Append(copy);
  }
  // Recounting the chain also covers a copy that stopped early. With 5 unread bytes here and a
  // block of 10 at offset 4 in the other list, the result is 5 + 6 = 11.
  m_Length = 0;
  for (FDataBlock* b = m_First; b != nullptr; b = b->m_Next) m_Length += b->m_Length - b->m_Offset;
}

std::int64_t FDataBlockLinkedList::GetFullDataLength() {
  Threading::CMonitorLock lock(m_Lock);
  return m_Length;
}

bool FDataBlockLinkedList::GetDataBlock(unsigned char* buffer, std::uint64_t size, std::uint64_t& copied) {
  copied = 0;
  if (buffer == nullptr) return false;
  Threading::CMonitorLock lock(m_Lock);
  for (FDataBlock* b = m_First; b != nullptr && copied < size; b = b->m_Next) {
    const std::uint64_t n = std::min<std::uint64_t>(b->m_Length - b->m_Offset, size - copied);
    std::memcpy(buffer + copied, b->m_Data + b->m_Offset, n);
    copied += n;
  }
  return copied != 0;
}

void FDataBlockLinkedList::DropExhaustedFront() {
  while (m_First != nullptr && m_First->m_Offset >= m_First->m_Length) {
    FDataBlock* next = m_First->m_Next;
    delete m_First;
    m_First = next;
  }
  if (m_First == nullptr) m_Last = nullptr;
  if (m_Length <= 0) {
    m_Length = 0;
    Release();
  }
}

bool FDataBlockLinkedList::NextDataElement(unsigned char* byte) {
  Threading::CMonitorLock lock(m_Lock);
  DropExhaustedFront();
  if (m_First == nullptr) {
    if (byte != nullptr) *byte = 0;
    return false;
  }
  const unsigned char value = m_First->m_Data[m_First->m_Offset++];
  if (byte != nullptr) *byte = value;
  --m_Length;
  DropExhaustedFront();
  return true;
}

bool FDataBlockLinkedList::ReleaseDataBlock(std::uint64_t count) {
  Threading::CMonitorLock lock(m_Lock);
  if (m_First == nullptr) return false;
  std::uint64_t left = count;
  // With blocks of 3 and 5 unread bytes, a count of 4 frees the first block and moves the second
  // to offset 1, leaving 4 bytes. A count of 10 empties the queue with 2 left over, hence false.
  while (m_First != nullptr && left != 0) {
    const std::uint64_t n = std::min<std::uint64_t>(m_First->m_Length - m_First->m_Offset, left);
    m_First->m_Offset += static_cast<std::uint32_t>(n);
    m_Length -= static_cast<std::int64_t>(n);
    left -= n;
    DropExhaustedFront();
  }
  return left == 0;
}

bool FDataBlockLinkedList::PopDataList_NF(FDataBlockLinkedList*& list) {
  Threading::CMonitorLock lock(m_Lock);
  list = nullptr;
  if (m_First == nullptr) return false;
  list = new (std::nothrow) FDataBlockLinkedList(m_First, m_Last);
  if (list == nullptr) return false;
  // The new list owns the blocks now; keeping the pointers here would delete them twice.
  m_First = nullptr;
  m_Last = nullptr;
  m_Length = 0;
  return true;
}

void FDataBlockLinkedList::Release() {
  Threading::CMonitorLock lock(m_Lock);
  while (m_First != nullptr) {
    FDataBlock* next = m_First->m_Next;
    delete m_First;
    m_First = next;
  }
  m_Last = nullptr;
  m_Length = 0;
}

}  // namespace System::Collection
