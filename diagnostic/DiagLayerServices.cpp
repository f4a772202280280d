#include "diagnostic/DiagLayerServices.h"

#include "diagnostic/PSheetWiz.h"

namespace nuvdiag {

CDiagLayerServices::CDiagLayerServices() { nuvgprs::SetDeviceLayerServices(this); }
CDiagLayerServices::~CDiagLayerServices() { nuvgprs::SetDeviceLayerServices(nullptr); }

std::uint32_t CDiagLayerServices::WizardTextId(std::uint32_t layerId) {
  switch (layerId) {
    case 1519: return 451;     // ports in use
    case 20019: return 20020;  // no infrared drivers
    case 20020: return 20028;  // no device on the infrared port
    default: return layerId;
  }
}

std::string CDiagLayerServices::LoadString(std::uint32_t id) { return DiagText(WizardTextId(id)); }

}  // namespace nuvdiag
