#pragma once
// The extension's own window classes ("..._NSClass"), registered for the
// current resource module when the context starts and again after a
// language change, unregistered at detach and before a language change.
//
// Registration goes through the window framework's RegisterNSClass; a host
// or a test may put its own in place (SetControlClassRegistrar), which is
// how the order and the arguments are seen.
#include <cstdint>
#include <functional>
#include <string_view>

namespace kvshx {

class CResourceModule;

inline constexpr std::uint32_t kCursorArrow = 32512;
inline constexpr std::uint32_t kCursorSizeNS = 32645;
inline constexpr std::uint32_t kCursorHand = 32649;

struct ControlClassRegistrar {
  // name, system cursor, background value, flag (how the value is used), module.
  std::function<bool(std::string_view, std::uint32_t, std::uint32_t, int, const CResourceModule*)> registerClass;
  std::function<bool(std::string_view)> unregisterClass;
};

// The previous registrar is given back; an empty one restores the default.
ControlClassRegistrar SetControlClassRegistrar(ControlClassRegistrar registrar);

void RegisterControls();
void UnRegisterControls();

}  // namespace kvshx
