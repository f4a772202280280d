#pragma once
// Sets the AT channel's resend count for the life of the scope and puts the
// previous syntax block back on every path out of the operation.
//
//   ChannelResendScope once(*this, 1);   // a long listing is never repeated
//
// Failure modes: none.
#include <cstdint>

#include "phonemanager/access/channel/ATChannel.h"

namespace dravinsel {

class ChannelResendScope {
 public:
  ChannelResendScope(CATChannel& channel, std::uint16_t resends) : channel_(channel), previous_(channel.GetSyntax()) {
    ATSyntax changed = previous_;
    changed.resendCount = resends;
    channel_.SetSyntax(changed);
  }
  ~ChannelResendScope() { channel_.SetSyntax(previous_); }
  ChannelResendScope(const ChannelResendScope&) = delete;
  ChannelResendScope& operator=(const ChannelResendScope&) = delete;

 private:
  CATChannel& channel_;
  ATSyntax previous_;
};

}  // namespace dravinsel
