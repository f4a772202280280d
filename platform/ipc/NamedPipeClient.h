#pragma once
// The viewing end of a named pipe "\\.\pipe\<name>" (see NamedPipeServer.h):
// connects to the server of that name and reads what it writes.
//
// The client is waitable: it is signalled while bytes are ready to read or
// the server has gone, so a viewer waits for "data or a stop request" with
// WaitAny({&client, &stopEvent}, timeout) on the platform clock. Read()
// never blocks; ReadWait() waits first.
//
// The stream is bytes, in the order the server wrote them; the server never
// cuts one of its messages, so a reader that frames them (the trace log ends
// each line with a NUL byte) always finds whole messages.
//
// Failures of Connect (null, the reason as LastError()):
//   err::FileNotFound (2)   no server serves that name (none ever did, or it
//                           died and left its socket behind)
//   err::PipeBusy (231)     the server has more viewers waiting than it takes
//   err::AccessDenied (5)   the server runs as another user
//   err::InvalidName (123)  not a name of the form "\\.\pipe\<name>"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"
#include "platform/sync/DescriptorReady.h"

namespace plat {

class NamedPipeClient : public DescriptorReady {
 public:
  [[nodiscard]] static std::unique_ptr<NamedPipeClient> Connect(std::string_view pipeName);

  struct ReadResult {
    std::size_t bytes = 0;
    // Success with bytes > 0; err::NoData (232) when nothing is there yet;
    // err::BrokenPipe (109) once the server closed and all was read;
    // err::WaitTimeout (258) when ReadWait's time passed.
    ErrorCode error = err::Success;
  };

  [[nodiscard]] ReadResult Read(std::span<std::byte> buffer);
  [[nodiscard]] ReadResult ReadWait(std::span<std::byte> buffer, std::uint32_t timeoutMs);

 private:
  explicit NamedPipeClient(UniqueFd fd) noexcept;

  UniqueFd socket_;
};

}  // namespace plat
