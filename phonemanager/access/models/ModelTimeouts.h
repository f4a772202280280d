#pragma once
// The read time-outs of the four model objects that replace the AT
// channel's SetTimeout: they map every requested time-out to one of two
// fixed values (or to one), because their phones answer either at once or
// only after a fixed delay of their own. Pure.
//
//   CATPhoneChannel::SetTimeout(MapReadTimeout(TimeoutRule::NokiaCard, requested));
//
// The request is compared as the channel keeps it, an unsigned 16-bit
// number of milliseconds.
//
// Failure modes: none.
#include <cstdint>

namespace dravinsel {

enum class TimeoutRule {
  NokiaCard,      // CGSM_NOKIA7600, GSM_LPGPRS160C: up to 3000 ms 320 ms, above 1000 ms
  NokiaPhone,     // GSM_NOKIA6230i: always 2000 ms
  SamsungD500,    // GSM_SamsungD500: below 2000 ms 500 ms, else 5000 ms
};

[[nodiscard]] constexpr std::uint32_t MapReadTimeout(TimeoutRule rule, std::uint32_t requestedMs) noexcept {
  const auto requested = static_cast<std::uint16_t>(requestedMs);
  switch (rule) {
    case TimeoutRule::NokiaCard: return requested <= 3000 ? 320 : 1000;
    case TimeoutRule::NokiaPhone: return 2000;
    case TimeoutRule::SamsungD500: return requested < 2000 ? 500 : 5000;
  }
  return requested;
}

}  // namespace dravinsel
