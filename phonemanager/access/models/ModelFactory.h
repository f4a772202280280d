#pragma once
// Builds the model object of a model class on a transport, as the most
// derived object, and hands it out as its GSM_Generic base (whose virtual
// destructor destroys it as the class that was built).
//
//   std::unique_ptr<GSM_Generic> phone = CreateModelObject(ModelClass::NOKIA7210, &channel);
//
// The model classes whose short-message and phone-book model classes are not
// built yet are served by GSM_Generic for now: IsModelClassBuilt() tells
// which, so that the caller can say so in its trace.
//
// Failure modes: none but lack of memory; never null.
#include <memory>

#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/models/GSMGeneric.h"

namespace dravinsel {

[[nodiscard]] bool IsModelClassBuilt(ModelClass modelClass) noexcept;
[[nodiscard]] std::unique_ptr<GSM_Generic> CreateModelObject(ModelClass modelClass, IPortChannel* transport);

}  // namespace dravinsel
