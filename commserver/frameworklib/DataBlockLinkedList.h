#pragma once
// FDataBlockLinkedList: a thread-safe byte queue made of blocks, with 64-bit
// lengths. Reader threads append what they received; consumers peek
// (GetDataBlock), take bytes one by one (NextDataElement), release consumed
// bytes (ReleaseDataBlock) or take the whole queue at once (PopDataList_NF).
//
// Every operation holds the list's monitor. Exhausted blocks are freed as
// reading reaches them. A block holds at most 2^32 - 1 bytes: a longer Add is
// stored as several blocks. Appending another list copies its unread bytes
// only (the other list is not changed and must not change meanwhile), so
// bytes a consumer already took never come round again. The unread length
// never goes below 0.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/Monitor.h"

namespace System::Collection {

class KVFRMKL_API FDataBlockLinkedList {
 public:
  class KVFRMKL_API FDataBlock {
   public:
    FDataBlock(const unsigned char* data, std::uint32_t length);
    virtual ~FDataBlock();
    FDataBlock(const FDataBlock&) = delete;
    FDataBlock& operator=(const FDataBlock&) = delete;

    unsigned char* m_Data = nullptr;
    std::uint32_t m_Length = 0;
    std::uint32_t m_Offset = 0;  // bytes already consumed
    FDataBlock* m_Next = nullptr;
  };

  FDataBlockLinkedList();
  virtual ~FDataBlockLinkedList();
  FDataBlockLinkedList(const FDataBlockLinkedList&) = delete;
  FDataBlockLinkedList& operator=(const FDataBlockLinkedList&) = delete;

  void Add(unsigned char* data, std::uint64_t length);
  void Add(FDataBlockLinkedList* other);
  [[nodiscard]] std::int64_t GetFullDataLength();
  // Copies up to `size` unread bytes from the front without consuming them.
  bool GetDataBlock(unsigned char* buffer, std::uint64_t size, std::uint64_t& copied);
  // Takes one byte; false (and 0) when the queue is empty.
  bool NextDataElement(unsigned char* byte);
  // Consumes `count` bytes; false when fewer were there (all are consumed).
  bool ReleaseDataBlock(std::uint64_t count);
  // Moves the whole chain into a new list for the caller (who deletes it);
  // false and null when the queue is empty.
  bool PopDataList_NF(FDataBlockLinkedList*& list);
  void Release();

 protected:
  // Adopts a chain of blocks.
  FDataBlockLinkedList(FDataBlock* first, FDataBlock* last);

 private:
  void Append(FDataBlock* block);
  void DropExhaustedFront();

  FDataBlock* m_First = nullptr;
  FDataBlock* m_Last = nullptr;
  std::int64_t m_Length = 0;
  Threading::CMonitor m_Lock;
};

}  // namespace System::Collection
