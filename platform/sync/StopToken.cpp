/*
 * Forwards a token's calls to one manual-reset event held by shared_ptr, so a stop requested
 * through one copy reaches the others.
 */
#include "platform/sync/StopToken.h"

#include "platform/sync/Wait.h"

namespace plat {

StopToken::StopToken() : event_(std::make_shared<Event>(EventReset::Manual)) {}

bool StopToken::StopRequested() const { return event_->IsSet(); }

bool StopToken::WaitForStop(std::uint32_t ms) const { return WaitOne(*event_, ms) == kWaitObject0; }

void StopToken::RequestStop() const { event_->Set(); }

}  // namespace plat
