/*
 * Holds one program-wide set of phone-book limits behind a mutex; callers get and set whole
 * copies, so fields read together belong to the same state.
 */
#include "phonemanager/data/contacts/PhonebookLimits.h"

#include <mutex>

namespace dravinsel {
namespace {

std::mutex g_phonebookLimitsMutex;
PhonebookLimits g_limits;

}  // namespace

int PhonebookLimits::MaxNameFor(int storage) const {
  if (storage == 1) return simMaxName;
  if (storage == 2) return phoneMaxName;
  return kNotSet;
}

int PhonebookLimits::MaxNumberFor(int storage) const {
  if (storage == 1) return simMaxNumber;
  if (storage == 2) return phoneMaxNumber;
  // Storage 9 has a number limit only; MaxNameFor answers kNotSet for it.
  if (storage == 9) return vCardMaxNumber;
  return kNotSet;
}

PhonebookLimits GetPhonebookLimits() {
  std::lock_guard lock(g_phonebookLimitsMutex);
  return g_limits;
}

void SetPhonebookLimits(const PhonebookLimits& limits) {
  std::lock_guard lock(g_phonebookLimitsMutex);
  g_limits = limits;
}

void ResetPhonebookLimits() { SetPhonebookLimits(PhonebookLimits{}); }

void SetPhonebookModesFromCapabilities(unsigned unsupportedFields, unsigned unsupportedFields2) {
  std::lock_guard lock(g_phonebookLimitsMutex);
  // The flags mark unsupported fields, so a set bit gives mode 1 and a clear one mode 2; the other
  // limits stay as they were.
  g_limits.emailMode = (unsupportedFields & kCapabilityEmailFlag) != 0 ? 1 : 2;
  g_limits.addressMode = (unsupportedFields2 & kCapabilityAddressFlag) != 0 ? 1 : 2;
}

}  // namespace dravinsel
