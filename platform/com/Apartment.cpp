/*
 * Keeps one count per thread, so no lock is needed; an unmatched CoUninitialize leaves it at zero.
 */
#include "platform/com/Apartment.h"

namespace plat {
namespace {

thread_local int tComInitCount = 0;

}  // namespace

HRESULT CoInitialize(void*) { return tComInitCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (tComInitCount > 0) --tComInitCount;
}

int ComInitCount() { return tComInitCount; }

}  // namespace plat
