#pragma once
// Settings of the AT channel changed for one operation and put back on every
// path out of it: the read time-out, and the resend count of the syntax
// block.
//
//   ReadTimeoutScope slow(*this, 60000);   // the operator list takes long
//   ResendScope once(*this, 1);
//
// Failure modes: none (the channel's SetTimeout cannot fail).
#include <cstdint>

#include "connect/device/ATChannel.h"

namespace nuvgprs {

class ReadTimeoutScope {
 public:
  ReadTimeoutScope(CATChannel& channel, std::uint32_t ms) : channel_(channel), previous_(channel.SetTimeout(ms)) {}
  ~ReadTimeoutScope() { (void)channel_.SetTimeout(previous_); }
  ReadTimeoutScope(const ReadTimeoutScope&) = delete;
  ReadTimeoutScope& operator=(const ReadTimeoutScope&) = delete;

 private:
  CATChannel& channel_;
  std::uint32_t previous_;
};

class ResendScope {
 public:
  ResendScope(CATChannel& channel, std::uint16_t count) : channel_(channel), previous_(channel.GetSyntax().resendCount) {
    Set(count);
  }
  ~ResendScope() { Set(previous_); }
  ResendScope(const ResendScope&) = delete;
  ResendScope& operator=(const ResendScope&) = delete;

 private:
  void Set(std::uint16_t count) {
    ATSyntax syntax = channel_.GetSyntax();
    syntax.resendCount = count;
    channel_.SetSyntax(syntax);
  }
  CATChannel& channel_;
  std::uint16_t previous_;
};

}  // namespace nuvgprs
