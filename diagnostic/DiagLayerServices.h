#pragma once
// CDiagLayerServices: what the shared device layer asks of NUVDiag: the
// wizard's texts (the search messages from the wizard's own string table,
// where three of them have ids of their own: 451 for the ports in use,
// 20020 for missing infrared drivers, 20028 for no infrared device), and
// the answers of a program with no connection controller of its own.
//
// Installed for the life of the object (SetDeviceLayerServices).
#include <cstdint>
#include <string>

#include "connect/device/DeviceLayerServices.h"

namespace nuvdiag {

class CDiagLayerServices : public nuvgprs::DefaultDeviceLayerServices {
 public:
  CDiagLayerServices();
  ~CDiagLayerServices() override;
  CDiagLayerServices(const CDiagLayerServices&) = delete;
  CDiagLayerServices& operator=(const CDiagLayerServices&) = delete;

  // The wizard's id for a text the layer asks by the connection manager's id.
  [[nodiscard]] static std::uint32_t WizardTextId(std::uint32_t layerId);

  std::string LoadString(std::uint32_t id) override;
};

}  // namespace nuvdiag
