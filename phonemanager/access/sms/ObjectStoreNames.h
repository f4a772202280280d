#pragma once
// The caller groups and ring tones of a phone's object store, read for the
// contact windows (the device object's ReadCallerGroups and ReadRingTones).
//
//   CallerGroupMap groups;
//   ReadCallerGroups(store, model, groups);   // key -> label
//
// Both answer 0 and change nothing without an object store or a model
// object; otherwise 1 (the store was asked), with the maps filled when its
// listing succeeded or found nothing. The names are read in the character
// set the listing used: the model's Unicode set is selected for a store of
// vCard objects and the one in force before is selected again afterwards.
// Entries without a key are passed over; a repeated key replaces the
// earlier name.
#include "phonemanager/access/device/DeviceNameMaps.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/sms/ObjectStore.h"

namespace dravinsel {

// The identifier every ring tone gets.
inline constexpr const char* kRingToneIdentifier = "0000000003";

int ReadCallerGroups(CObjectStore* store, CGSMInfo_Generic* model, CallerGroupMap& groups);
int ReadRingTones(CObjectStore* store, CGSMInfo_Generic* model, RingToneMap& tones);

}  // namespace dravinsel
