#pragma once
// The connection manager's templates of the wizard's three pages.
#include <cstdint>

#include "platform/ui/DialogTemplate.h"

namespace nuvgprs {

[[nodiscard]] plat::ui::DialogTemplate DetectPageTemplate(std::uint32_t id = 151);
[[nodiscard]] plat::ui::DialogTemplate TypePageTemplate(std::uint32_t id = 152);
[[nodiscard]] plat::ui::DialogTemplate DevicePageTemplate(std::uint32_t id = 153);

}  // namespace nuvgprs
