/*
 * Runs a byte mailbox on the shared region, whose used-length field is both the append position
 * and the end of the readable data. The constructor, Write and Read_NF each hold the named mutex
 * through StreamLockScope while they touch the region. Write and Read_NF call CheckHeader first
 * and use the length it returns, so their copies stay inside the region. Write moves the length
 * forward; Read_NF sets it back to the header size.
 */
#include "commserver/frameworklib/SharedStream.h"

#include <bit>
#include <cstring>
#include <new>

#include "commserver/frameworklib/Debug.h"

namespace System::RPC {

namespace {

static_assert(std::endian::native == std::endian::little, "the stream's header is little-endian");

// Where the header's two fields sit in the region.
std::uint32_t ReadStreamField(const void* data, std::size_t offset) {
  // memcpy reads the field without needing an aligned address or a uint32_t object at that place.
  std::uint32_t value = 0;
  std::memcpy(&value, static_cast<const unsigned char*>(data) + offset, sizeof value);
  return value;
}

void WriteStreamField(void* data, std::size_t offset, std::uint32_t value) {
  std::memcpy(static_cast<unsigned char*>(data) + offset, &value, sizeof value);
}

// Holds the stream's mutex for one operation.
class StreamLockScope {
 public:
  // The mutex is recursive, so a caller that already holds Lock() can still call Write or Read_NF.
  explicit StreamLockScope(SharedStream& stream) : stream_(stream) { stream_.Lock(); }
  ~StreamLockScope() { stream_.Unlock(); }
  StreamLockScope(const StreamLockScope&) = delete;
  StreamLockScope& operator=(const StreamLockScope&) = delete;

 private:
  SharedStream& stream_;
};

constexpr int kStreamNoRegion = -1;
constexpr int kStreamFull = 7;
constexpr int kStreamNoMemory = 12;
constexpr int kStreamBrokenHeader = 13;
constexpr int kStreamBadArgument = 87;

}  // namespace

SharedStream::SharedStream(const char16_t* name, std::uint32_t maxSize) : SharedMemory(name, maxSize) {
  if (!IsValid()) return;
  if (Size() < kHeaderSize) {
    Invalidate(87);
    return;
  }
  StreamLockScope lock(*this);
  // Checked under the mutex, because another process may be opening the same name. A newly created
  // region is all zero bytes, so its signature differs and it gets a header; a stream already in
  // use keeps its records.
  if (ReadStreamField(Data(), 0) != kSignature) ResetHeader();
}

SharedStream::~SharedStream() = default;

// Record bytes stay where they are; with the length at 8 they are no longer reachable and the next
// Write overwrites them.
void SharedStream::ResetHeader() {
  WriteStreamField(Data(), 0, kSignature);
  WriteStreamField(Data(), 4, kHeaderSize);
}

bool SharedStream::CheckHeader(std::uint32_t& used) {
  used = ReadStreamField(Data(), 4);
  bool sound = true;
  if (ReadStreamField(Data(), 0) != kSignature) {
    Diagnostics::CDebug::Assert(true, "SHARED_SIGNATURE == kSignature", __FILE__, __LINE__);
    sound = false;
  }
  if (used > Size()) {
    Diagnostics::CDebug::Assert(true, "SHARED_LEN <= m_MaxSize", __FILE__, __LINE__);
    sound = false;
  }
  if (used < kHeaderSize) {
    Diagnostics::CDebug::Assert(true, "SHARED_LEN >= sizeof(SharedHeaderRec)", __FILE__, __LINE__);
    sound = false;
  }
  if (!sound) {
    // Values written over the header are never trusted: they would make a
    // read copy from outside the region or a write land past its end.
    ResetHeader();
    used = kHeaderSize;
  }
  return sound;
}

int SharedStream::Write(const void* data, unsigned length) {
  if (!IsValid()) return kStreamNoRegion;
  if (!data && length != 0) return kStreamBadArgument;
  int result = 0;
  {
    StreamLockScope lock(*this);
    std::uint32_t used = 0;
    if (!CheckHeader(used)) {
      // CheckHeader has already emptied the stream, so a repeated call can succeed.
      result = kStreamBrokenHeader;
    } else if (length > Size() - used) {
      // CheckHeader has proved used <= Size(), so the subtraction can't wrap, whereas used +
      // length could. With Size() 100 and used 90, a record of 10 bytes fits and one of 11 gives
      // 7.
      result = kStreamFull;
    } else {
      if (length != 0) std::memcpy(static_cast<unsigned char*>(Data()) + used, data, length);
      // The length follows the bytes: a writer that dies during the copy leaves the old length,
      // and the partial record isn't counted.
      WriteStreamField(Data(), 4, used + length);
    }
  }
  SetLastError(result);
  return result;
}

int SharedStream::Read_NF(void** data, unsigned* length) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (!IsValid()) return kStreamNoRegion;
  // Without somewhere to put them the records would be lost.
  if (!data) return kStreamBadArgument;
  int result = 0;
  {
    StreamLockScope lock(*this);
    std::uint32_t used = 0;
    if (!CheckHeader(used)) {
      result = kStreamBrokenHeader;
    } else if (used > kHeaderSize) {
      const std::uint32_t stored = used - kHeaderSize;
      // Allocated before the stream is emptied, so a failure leaves the records for a later read.
      auto* copy = new (std::nothrow) unsigned char[stored];
      if (!copy) {
        result = kStreamNoMemory;
      } else {
        std::memcpy(copy, static_cast<const unsigned char*>(Data()) + kHeaderSize, stored);
        // Still under the same lock as the copy; otherwise a record appended in between would be
        // dropped unread.
        WriteStreamField(Data(), 4, kHeaderSize);
        *data = copy;
        if (length) *length = stored;
      }
    }
  }
  SetLastError(result);
  return result;
}

}  // namespace System::RPC
