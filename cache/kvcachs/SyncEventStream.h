#pragma once
// CSyncEventStream: a root repository's event stream, the shared stream
// (1 MiB with its header) its device repositories append synchronisation
// event records to and the cache client empties.
//
// Its name is "RootRepStream_" and a number unique per process and stream
// (the process id and a counter, in upper-case hexadecimal), so two roots
// never share a stream. The region lives in the user's private runtime
// folder (SharedMemory).
//
// Append: a progress record that does not fit is dropped and counted; a
// conflict, failure or end record (SyncEventMustArrive) waits for the
// reader to make room, in 10 ms steps of the platform clock, at most
// kMustArriveWaitMs, and is counted lost only then. Thread-safe (the
// stream's own mutex serialises writers and the reader).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/kvcachs/CacheServerExport.h"

namespace System::RPC {
class SharedStream;
}

namespace kvcache {

class KVCACHS_API CSyncEventStream {
 public:
  static constexpr std::uint32_t kCapacity = 0x100000;
  static constexpr std::uint32_t kMustArriveWaitMs = 30000;
  static constexpr std::uint32_t kRoomPollMs = 10;

  CSyncEventStream();
  ~CSyncEventStream();
  CSyncEventStream(const CSyncEventStream&) = delete;
  CSyncEventStream& operator=(const CSyncEventStream&) = delete;

  [[nodiscard]] bool IsValid() const;
  [[nodiscard]] const std::u16string& Name() const { return m_name; }
  // False when the record was dropped or lost.
  bool Append(const std::vector<unsigned char>& record, bool mustArrive);
  [[nodiscard]] std::uint32_t DroppedProgress() const { return m_droppedProgress.load(); }
  [[nodiscard]] std::uint32_t LostRecords() const { return m_lost.load(); }

 private:
  std::u16string m_name;
  std::unique_ptr<System::RPC::SharedStream> m_stream;
  std::atomic<std::uint32_t> m_droppedProgress{0};
  std::atomic<std::uint32_t> m_lost{0};
};

}  // namespace kvcache
