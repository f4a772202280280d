/*
 * Holds the out-of-line definition of CGenericNotify's virtual destructor.
 */
#include "commserver/frameworklib/SimpleDelegate.h"

namespace System {

CGenericNotify::~CGenericNotify() = default;

}  // namespace System
