/*
 * Gives ICacheRoot its virtual destructor, the interface's only out-of-line definition.
 */
#include "cache/kvcachl/ICacheRoot.h"

namespace kvcache {

ICacheRoot::~ICacheRoot() = default;

}  // namespace kvcache
