#pragma once
// Sets the AT channel's read time-out for the life of the scope and puts the
// previous one back on every path out of the operation that needed it.
//
//   ChannelTimeoutScope slow(*this, 60000);   // the operator list takes long
//
// Failure modes: none (the channel's SetTimeout cannot fail).
#include <cstdint>

#include "phonemanager/access/channel/ATChannel.h"

namespace dravinsel {

class ChannelTimeoutScope {
 public:
  ChannelTimeoutScope(CATChannel& channel, std::uint32_t ms) : channel_(channel), previous_(channel.SetTimeout(ms)) {}
  ~ChannelTimeoutScope() { channel_.SetTimeout(previous_); }
  ChannelTimeoutScope(const ChannelTimeoutScope&) = delete;
  ChannelTimeoutScope& operator=(const ChannelTimeoutScope&) = delete;

 private:
  CATChannel& channel_;
  std::uint32_t previous_;
};

}  // namespace dravinsel
