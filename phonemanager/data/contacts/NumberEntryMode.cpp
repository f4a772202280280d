/*
 * Counts the live ScopedRawNumberEntry objects in one atomic, so nested scopes add up and the
 * display setting applies again only at zero.
 */
#include "phonemanager/data/contacts/NumberEntryMode.h"

#include <atomic>

namespace dravinsel {
namespace {

std::atomic<int> g_rawEntries{0};

}  // namespace

NumberDisplay GetNumberEntryMode() {
  if (g_rawEntries.load() > 0) return NumberDisplay::AsStored;
  return GetNumberConversionParams().display;
}

ScopedRawNumberEntry::ScopedRawNumberEntry() { ++g_rawEntries; }

ScopedRawNumberEntry::~ScopedRawNumberEntry() { --g_rawEntries; }

}  // namespace dravinsel
