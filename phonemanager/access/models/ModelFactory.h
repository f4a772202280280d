#pragma once
// Builds the model object of a model class on a transport, as the most
// derived object, and hands it out as its GSM_Generic base (whose virtual
// destructor destroys it as the class that was built). Every one of the
// kModelClassCount classes of ModelClass is built as itself; a value
// outside the enumeration gets GSM_Generic.
//
//   std::unique_ptr<GSM_Generic> phone = CreateModelObject(ModelClass::NOKIA7210, &channel);
//
// Failure modes: none but lack of memory; never null. Construction sends
// nothing to the phone.
#include <memory>

#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/models/GSMGeneric.h"

namespace dravinsel {

[[nodiscard]] std::unique_ptr<GSM_Generic> CreateModelObject(ModelClass modelClass, IPortChannel* transport);

}  // namespace dravinsel
