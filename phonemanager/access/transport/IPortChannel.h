#pragma once
// IPortChannel: the byte stream under the AT command channel, answered by
// the serial channel (SerialChannel.h) and the IrDA channel.
//
//   WriteString / WriteBytes  nonzero when written; an empty text or a
//                             length of 0 counts as written
//   Read                      nonzero when at least one byte was read (see
//                             the implementations for text and byte reads)
//   ResetDefaults             puts the channel's default timings in force
//   SetReadTimeout            the new read time-out in ms; gives the old one
//   SetReadEndsWithData       while on, a read hands over what has come as
//                             soon as anything has (waiting at most the read
//                             time-out for the first byte) instead of
//                             waiting for the read interval's silence: for
//                             readers that judge the answer after each read
//                             and know where it ends. Gives the previous
//                             state; a transport without the mode ignores it
//                             and answers false
//   IsIrDA / IsSerial         which kind it is (1 or 0)
//   IsOpen                    1 while the port or socket is usable
//   GetLogger                 the trace client of the port (not owned)
//   SetUnsolicitedHandler     who acts on the unsolicited result codes the
//                             AT channel takes out of answers read on this
//                             transport (UnsolicitedScan, ATResponse.h);
//                             Unsolicited hands one code over, on the
//                             thread that read it. Without a handler the
//                             codes are dropped (they were never answers)
//
// A caller that finds IsSerial() true may reach the serial port's own
// operations through dynamic_cast<CSerialChannel*>.
//
// The stream also keeps the AT answers it still owes (answersDue,
// platform/serial/AnswersDue.h): the command lines written whose final
// result has not been read yet, shared by every channel built on the
// stream, so that a late answer to one command is never taken for the next
// one's. A stream that moves to another speed forgets them.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "platform/serial/AnswersDue.h"

namespace dravinsel {

class IPortChannel {
 public:
  virtual ~IPortChannel() = default;

  virtual int WriteString(std::string_view text) = 0;
  virtual int WriteBytes(const void* bytes, std::uint32_t length) = 0;
  virtual int Read(char* buffer, std::uint32_t size, std::uint32_t* count) = 0;
  virtual void ResetDefaults() = 0;
  virtual std::uint16_t SetReadTimeout(std::uint16_t ms) = 0;
  virtual bool SetReadEndsWithData(bool on) {
    (void)on;
    return false;
  }
  virtual int IsIrDA() = 0;
  virtual int IsSerial() = 0;
  virtual int IsOpen() = 0;
  virtual nuvgprs::CLogClient* GetLogger() = 0;

  using UnsolicitedHandler = std::function<void(std::string_view code)>;
  void SetUnsolicitedHandler(UnsolicitedHandler handler) {
    std::lock_guard lock(unsolicitedLock_);
    unsolicited_ = std::move(handler);
  }
  void Unsolicited(std::string_view code) {
    UnsolicitedHandler handler;
    {
      std::lock_guard lock(unsolicitedLock_);
      handler = unsolicited_;
    }
    if (handler) handler(code);
  }

  [[nodiscard]] plat::AnswersDue& answersDue() noexcept { return answersDue_; }
  void ForgetAnswersDue() noexcept { answersDue_.Forget(); }

 private:
  std::mutex unsolicitedLock_;
  UnsolicitedHandler unsolicited_;
  plat::AnswersDue answersDue_;
};

// While it lives, reads on `transport` hand over what came at once (for a
// reader that judges the answer after every read and knows where it ends);
// the previous mode comes back at the end.
class ScopedReadsEndWithData {
 public:
  explicit ScopedReadsEndWithData(IPortChannel* transport)
      : transport_(transport), previous_(transport_ != nullptr && transport_->SetReadEndsWithData(true)) {}
  ~ScopedReadsEndWithData() {
    if (transport_ != nullptr) (void)transport_->SetReadEndsWithData(previous_);
  }
  ScopedReadsEndWithData(const ScopedReadsEndWithData&) = delete;
  ScopedReadsEndWithData& operator=(const ScopedReadsEndWithData&) = delete;

 private:
  IPortChannel* transport_;
  bool previous_;
};

}  // namespace dravinsel
