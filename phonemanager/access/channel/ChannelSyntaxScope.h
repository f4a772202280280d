#pragma once
// Keeps the AT channel's syntax block (prefix, terminator, resend count) for
// the life of the scope and puts it back on every path out of an operation;
// the resend count may be changed meanwhile, always from the saved block.
//
//   ChannelSyntaxScope once(*this, 1);   // a long listing is never repeated
//
// Failure modes: none.
#include <cstdint>

#include "phonemanager/access/channel/ATChannel.h"

namespace dravinsel {

class ChannelSyntaxScope {
 public:
  explicit ChannelSyntaxScope(CATChannel& channel) : channel_(channel), saved_(channel.GetSyntax()) {}
  ChannelSyntaxScope(CATChannel& channel, std::uint16_t resends) : ChannelSyntaxScope(channel) { Resends(resends); }
  ~ChannelSyntaxScope() { channel_.SetSyntax(saved_); }
  ChannelSyntaxScope(const ChannelSyntaxScope&) = delete;
  ChannelSyntaxScope& operator=(const ChannelSyntaxScope&) = delete;

  void Resends(std::uint16_t count) {
    ATSyntax working = saved_;
    working.resendCount = count;
    channel_.SetSyntax(working);
  }

 private:
  CATChannel& channel_;
  const ATSyntax saved_;
};

}  // namespace dravinsel
