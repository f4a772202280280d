#pragma once
// FDataCollection: a growable byte array that is its own lock (a CMonitor).
//
// Every operation takes the lock except the three accessors get_Count,
// get_Data and get_At, which read without it: a caller that shares the
// collection between threads locks it around them. Add reallocates to the
// exact new size. A count that would pass 32 bits is refused (reported,
// nothing changes). Buffers handed out by Clone are new[]: free them with
// delete[]; a cloned collection is deleted by the caller.
#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/Monitor.h"

namespace System::Collection {

class KVFRMKL_API FDataCollection : public Threading::CMonitor {
 public:
  FDataCollection();
  // A copy of the bytes; a null pointer or a zero count gives an empty one.
  FDataCollection(const unsigned char* data, unsigned count);
  ~FDataCollection() override;

  // Appends a copy; returns the new count.
  unsigned Add(const unsigned char* data, unsigned count);
  // A new copy for the caller; false (null, 0) when empty.
  bool Clone(unsigned char*& data, unsigned& count);
  [[nodiscard]] FDataCollection* Clone();
  void Clear();

  [[nodiscard]] unsigned get_Count() const { return m_Count; }
  [[nodiscard]] const unsigned char* get_Data() const { return m_Data; }
  bool get_At(unsigned index, unsigned char& value) const;

 private:
  unsigned m_Count = 0;
  unsigned char* m_Data = nullptr;
};

}  // namespace System::Collection
