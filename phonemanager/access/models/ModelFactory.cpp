#include "phonemanager/access/models/ModelFactory.h"

#include "phonemanager/access/models/GSMModels.h"

namespace dravinsel {

bool IsModelClassBuilt(ModelClass modelClass) noexcept {
  switch (modelClass) {
    case ModelClass::Generic:
    case ModelClass::KALDRUNQX3:
    case ModelClass::NOKIA7210:
    case ModelClass::WavecomX50:
    case ModelClass::LGU8150:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<GSM_Generic> CreateModelObject(ModelClass modelClass, IPortChannel* transport) {
  switch (modelClass) {
    case ModelClass::KALDRUNQX3: return std::make_unique<CGSM_KALDRUNQX3>(transport);
    case ModelClass::NOKIA7210: return std::make_unique<GSM_NOKIA7210>(transport);
    case ModelClass::WavecomX50: return std::make_unique<GSM_WavecomX50>(transport);
    case ModelClass::LGU8150: return std::make_unique<GSM_LGU8150>(transport);
    default: return std::make_unique<GSM_Generic>(transport);
  }
}

}  // namespace dravinsel
