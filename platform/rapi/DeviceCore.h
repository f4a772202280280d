#pragma once
// The core calls a device library makes on the handheld (the CE core
// library's LocalAlloc, FindWindowW and SendMessageW), over the simulated
// handheld at the PC (SimulatedHandheld.h). A window is its number + 1, 0
// for none. Without a handheld FindWindowW finds nothing.
#include <cstddef>
#include <cstdint>

#include "platform/messages/MessageTypes.h"

namespace plat::rapi {

// Zero-filled when flags hold kLocalMemZeroInit; freed by LocalFree.
[[nodiscard]] void* DeviceLocalAlloc(std::uint32_t flags, std::size_t size);
void* LocalFree(void* block);
// Either may be null: the class, then the title, as FindWindowW takes them.
[[nodiscard]] std::uintptr_t DeviceFindWindowW(const char16_t* className, const char16_t* title);
LResult DeviceSendMessageW(std::uintptr_t window, MessageId message, WParam wParam, LParam lParam);

}  // namespace plat::rapi
