/*
 * Runs a polling thread that takes blocks from a shared stream, has them decoded and calls the
 * handler registered for each event's user value. Start needs a valid stream, and Stop does
 * nothing when no thread was started. A stop is noticed only between passes, so a block already
 * taken is delivered to its end before Stop returns.
 */
#include "cache/kvcachc/SyncEventReader.h"

#include <memory>

#include "cache/kvcachc/SyncEventDecoder.h"
#include "commserver/frameworklib/SharedStream.h"

namespace kvcache {

CSyncEventReader::CSyncEventReader(const std::u16string& streamName, const CSyncEventRoutes& routes)
    : m_stream(std::make_unique<System::RPC::SharedStream>(streamName.c_str(), kStreamCapacity)), m_routes(routes) {}

CSyncEventReader::~CSyncEventReader() { Stop(); }

bool CSyncEventReader::IsValid() const { return m_stream && m_stream->IsValid(); }

bool CSyncEventReader::Start() {
  if (!IsValid()) return false;
  return m_thread.Start(
      [this](plat::StopToken stop) {
        while (!stop.WaitForStop(kPollMs)) ReadOnce();
        return 0u;
      },
      "kvcachc-events");
}

void CSyncEventReader::Stop() {
  if (!m_thread.Started()) return;
  m_thread.RequestStop();
  (void)m_thread.Join();
}

void CSyncEventReader::ReadOnce() {
  if (!IsValid()) return;
  void* block = nullptr;
  unsigned length = 0;
  if (m_stream->Read_NF(&block, &length) != 0 || !block) return;
  // The reader owns the block and frees it with delete[]. Texts in the events point into it, so it
  // must outlive the decoding.
  const std::unique_ptr<unsigned char[]> owned(static_cast<unsigned char*>(block));
  const SyncEventWalk walk = DecodeSyncEvents(owned.get(), length, [this](const SyncEvent& event) {
    SyncEventRoute route;
    if (!m_routes.Find(static_cast<std::uint32_t>(event.user), route) || !route.handler) {
      ++m_unrouted;
      return;
    }
    route.handler(route.receiver, event.code, event.a1, event.a2, event.a3, event.a4);
    ++m_delivered;
  });
  m_refusedBytes += walk.refusedBytes;
}

}  // namespace kvcache
