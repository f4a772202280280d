#pragma once
// SharedStream: a mailbox in shared memory. Writers in any process append
// byte records; a reader takes everything written so far in one piece and
// empties it. The cache server writes its synchronisation event records into
// the stream "RootRepStream_%lX" (1 MiB).
//
// Layout at the start of the region, little-endian:
//   0  4  signature 0x5F421AB4
//   4  4  used length in bytes, this 8-byte header included (8 = empty)
//   8  .. the records, in the order of the Write calls, without separators
//
// Construction as SharedMemory (name cut to 31 characters, mutex
// "<name>_mtx", an opener takes the existing region's size as its maximum).
// A region without the signature gets a fresh header; an existing stream
// keeps its records. A region smaller than the header is refused (87).
//
// Results (also kept as LastError()): 0 done; 7 the record does not fit
// (nothing written); 12 no memory for Read_NF's copy (the stream keeps its
// records); 13 the header was broken (wrong signature, used length below 8 or
// above the maximum, as a process writing over the region leaves it): the
// break is reported, the stream is reset to empty and the call does nothing
// else; 87 a null buffer (Write with a length, Read_NF without an output);
// -1 there is no region.
//
// Every access to the header and records runs under the named mutex, so
// writers and the reader of all processes are serialised; a record is never
// split or interleaved with another.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/SharedMemory.h"

namespace System::RPC {

class KVFRMKL_API SharedStream : protected SharedMemory {
 public:
  static constexpr std::uint32_t kSignature = 0x5F421AB4;
  static constexpr std::uint32_t kHeaderSize = 8;

  SharedStream(const char16_t* name, std::uint32_t maxSize);
  ~SharedStream() override;

  using SharedMemory::IsLocked;
  using SharedMemory::IsValid;
  using SharedMemory::LastError;
  using SharedMemory::Lock;
  using SharedMemory::Name;
  using SharedMemory::Unlock;
  [[nodiscard]] std::uint32_t MaxSize() const { return Size(); }

  // Appends length bytes as one record.
  int Write(const void* data, unsigned length);
  // Hands everything stored to the caller in a new buffer (free it with
  // delete[]) and empties the stream; an empty stream gives null and 0.
  int Read_NF(void** data, unsigned* length);

 private:
  // Under the lock: whether the header holds; a broken one is reported and
  // reset. Gives the used length.
  bool CheckHeader(std::uint32_t& used);
  void ResetHeader();
};

}  // namespace System::RPC
