#include "cache/kvcachs/SyncEventStream.h"

#include <unistd.h>

#include <cstdio>

#include "cache/kvcachs/CacheServerTrace.h"
#include "commserver/frameworklib/SharedStream.h"
#include "platform/clock/Clock.h"

namespace kvcache {
namespace {

std::atomic<std::uint32_t> g_nextStreamNumber{0};

std::u16string NewStreamName() {
  // The process id and a counter: unique per process and stream, where a
  // tick count gave two roots of one millisecond one stream.
  const unsigned long number = (static_cast<unsigned long>(::getpid()) << 20) | (++g_nextStreamNumber & 0xFFFFFu);
  char text[40];
  std::snprintf(text, sizeof text, "RootRepStream_%lX", number);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

CSyncEventStream::CSyncEventStream()
    : m_name(NewStreamName()), m_stream(std::make_unique<System::RPC::SharedStream>(m_name.c_str(), kCapacity)) {
  if (!m_stream->IsValid()) CacheServerLogError("CSyncEventStream - the event stream could not be made (%d)",
                                                m_stream->LastError());
}

CSyncEventStream::~CSyncEventStream() = default;

bool CSyncEventStream::IsValid() const { return m_stream && m_stream->IsValid(); }

bool CSyncEventStream::Append(const std::vector<unsigned char>& record, bool mustArrive) {
  if (record.empty() || !IsValid()) return false;
  const auto length = static_cast<unsigned>(record.size());
  int result = m_stream->Write(record.data(), length);
  if (result == 0) return true;
  if (!mustArrive) {
    ++m_droppedProgress;
    return false;
  }
  // The synchroniser or the dialog waits for this record: wait for the
  // reader to make room.
  for (std::uint32_t waited = 0; result == 7 && waited < kMustArriveWaitMs; waited += kRoomPollMs) {
    plat::Sleep(kRoomPollMs);
    result = m_stream->Write(record.data(), length);
  }
  if (result == 0) return true;
  ++m_lost;
  CacheServerLogError("CSyncEventStream - a record that must arrive was lost (%d)", result);
  return false;
}

}  // namespace kvcache
