#pragma once

namespace dravinsel {

// Where each count stands in the synchronisation manager's memory
// information block (the device's GetMemoryInfo codes): the passes of every
// memory index it by these.
enum SyncMemoryIndex : int {
  kSimSize = 0, kSimUsed, kPhoneSize, kPhoneUsed, kSimMsgSize, kSimMsgUsed, kPhoneMsgSize, kPhoneMsgUsed,
  kSimFirst, kSimLast, kSimMaxName, kSimMaxNumber, kPhoneFirst, kPhoneLast, kPhoneMaxName, kPhoneMaxNumber,
  kVCardSize, kVCardUsed, kVCardFirst, kVCardLast, kVCardMaxName, kVCardMaxNumber, kEventSize, kEventUsed,
  kTaskSize, kTaskUsed, kMemoryCount
};

}  // namespace dravinsel
