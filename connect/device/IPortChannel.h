#pragma once
// IPortChannel: the byte stream under the connection manager's AT channel,
// answered by the serial channel (SerialChannel.h) and, later, the IrDA port.
//
//   WriteString / WriteBytes  1 when written; an empty text (length 0)
//                             counts as written
//   Read                      1 when at least one byte came; without a count
//                             pointer a text read (zero bytes become 0xFF,
//                             terminated), with one a byte read
//   ResetDefaults             the channel's default timings put in force
//   SetReadTimeout            the new read time-out constant in ms; gives
//                             the previous one
//   IsIrDA / IsSerial         which kind it is (1 or 0)
//   CanChangeSpeed            1 while the channel's speed may be set (a
//                             serial port while it is open)
//   GetLogger                 the trace channel (not owned)
//
// A caller that finds IsSerial() true reaches the serial port's own
// operations through dynamic_cast<CSerialChannel*>.
//
// The stream also keeps what the AT channels on it still wait for
// (answersDue): the command lines written whose final result has not been
// read yet. It is the stream's, not a channel's, because several channels
// are built one after another on one open port (an identification, then a
// driver's parts), and a late answer to what one wrote must not reach the
// next as its own. A stream that moves to another speed, or whose device is
// reset, forgets them (ForgetAnswersDue): they can no longer come readable.
#include <cstdint>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "platform/serial/AnswersDue.h"

namespace nuvgprs {

class IPortChannel {
 public:
  virtual ~IPortChannel() = default;

  virtual int WriteString(std::string_view text) = 0;
  virtual int WriteBytes(const void* bytes, std::uint32_t length) = 0;
  virtual int Read(char* buffer, std::uint32_t size, std::uint32_t* count) = 0;
  virtual void ResetDefaults() = 0;
  virtual std::uint16_t SetReadTimeout(std::uint16_t ms) = 0;
  virtual int IsIrDA() = 0;
  virtual int IsSerial() = 0;
  virtual int CanChangeSpeed() = 0;
  virtual CLogClient* GetLogger() = 0;

  // The AT answers still owed on this stream (platform/serial/AnswersDue.h,
  // the phone manager's channels keep theirs the same way).
  using AnswersDue = plat::AnswersDue;
  [[nodiscard]] AnswersDue& answersDue() noexcept { return answersDue_; }
  void ForgetAnswersDue() noexcept { answersDue_.Forget(); }

 private:
  AnswersDue answersDue_;
};

}  // namespace nuvgprs
