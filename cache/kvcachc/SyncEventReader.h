#pragma once
// CSyncEventReader: per open root, a thread that empties the root's event
// stream every kPollMs of the platform clock and delivers its records one
// at a time, in the order written, to the route each record's user value
// names (CSyncEventRoutes). Records with no route, and refused bytes, call
// nothing and are counted. A handler runs on the reader's thread; while it
// runs no further record is delivered.
//
// Stop() (and the destructor) ends the thread after the record being
// delivered; records still in the stream stay there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cache/kvcachc/CacheClientExport.h"
#include "cache/kvcachc/SyncEventRoutes.h"
#include "platform/sync/Thread.h"

namespace System::RPC {
class SharedStream;
}

namespace kvcache {

class KVCACHC_API CSyncEventReader {
 public:
  // Each event waits at most one period: well under the 20 ms an event may
  // take from the synchroniser to its handler.
  static constexpr std::uint32_t kPollMs = 10;
  static constexpr std::uint32_t kStreamCapacity = 0x100000;

  CSyncEventReader(const std::u16string& streamName, const CSyncEventRoutes& routes);
  ~CSyncEventReader();
  CSyncEventReader(const CSyncEventReader&) = delete;
  CSyncEventReader& operator=(const CSyncEventReader&) = delete;

  [[nodiscard]] bool IsValid() const;
  bool Start();
  void Stop();
  // One pass: takes what the stream holds and delivers it (the thread's
  // body; also for callers without the thread).
  void ReadOnce();

  [[nodiscard]] std::uint64_t Delivered() const { return m_delivered.load(); }
  [[nodiscard]] std::uint64_t Unrouted() const { return m_unrouted.load(); }
  [[nodiscard]] std::uint64_t RefusedBytes() const { return m_refusedBytes.load(); }

 private:
  std::unique_ptr<System::RPC::SharedStream> m_stream;
  const CSyncEventRoutes& m_routes;
  plat::Thread m_thread;
  std::atomic<std::uint64_t> m_delivered{0};
  std::atomic<std::uint64_t> m_unrouted{0};
  std::atomic<std::uint64_t> m_refusedBytes{0};
};

}  // namespace kvcache
