/*
 * Carries out the handheld's core calls at the PC: memory blocks come from the C heap, and window
 * calls go to the current SimulatedHandheld. Without one, the window calls return 0.
 */
#include "platform/rapi/DeviceCore.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/rapi/SimulatedHandheld.h"
#include "platform/rapi/RapiTypes.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"

namespace plat::rapi {
namespace {

// Null stays distinct from empty text, so the search can tell a criterion that was not given from
// an empty one.
std::optional<std::string> DeviceText(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  return WideToAnsi(std::u16string_view(text), kCodePageUtf8);
}

}  // namespace

void* DeviceLocalAlloc(std::uint32_t flags, std::size_t size) {
  // Size 0 still asks for one byte, because malloc(0) may return null, which would look like a
  // failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr && (flags & kLocalMemZeroInit) != 0) std::memset(block, 0, size == 0 ? 1 : size);
  return block;
}

void* LocalFree(void* block) {
  std::free(block);
  return nullptr;
}

std::uintptr_t DeviceFindWindowW(const char16_t* className, const char16_t* title) {
  SimulatedHandheld* handheld = SimulatedHandheld::Current();
  if (handheld == nullptr) return 0;
  const auto cls = DeviceText(className);
  const auto name = DeviceText(title);
  // The views point into cls and name, which live until the search returns.
  return handheld->FindWindow(cls ? std::optional<std::string_view>(*cls) : std::nullopt,
                              name ? std::optional<std::string_view>(*name) : std::nullopt);
}

LResult DeviceSendMessageW(std::uintptr_t window, MessageId message, WParam, LParam) {
  SimulatedHandheld* handheld = SimulatedHandheld::Current();
  return handheld == nullptr ? 0 : handheld->SendToWindow(window, message);
}

}  // namespace plat::rapi
