/*
 * Holds the one out-of-line member of ICacheDevice, its virtual destructor.
 */
#include "cache/kvcachl/ICacheDevice.h"

namespace kvcache {

ICacheDevice::~ICacheDevice() = default;

}  // namespace kvcache
