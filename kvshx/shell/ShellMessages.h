#pragma once
// The extension's private window messages that the application context
// posts to the open shell views.
#include "platform/messages/MessageTypes.h"

namespace kvshx {

inline constexpr plat::MessageId WM_SV_UPDATE_MOBILES = 0x4413;
inline constexpr plat::MessageId WM_SV_REFRESH_LIST = 0x4415;
inline constexpr plat::MessageId WM_SV_IMPORT_STATE = 0x4426;
// Every view locked while a synchronisation runs, and unlocked.
inline constexpr plat::MessageId MSG_NOTIFY_DISABLE_SHELLVIEW = 0x4418;
inline constexpr plat::MessageId MSG_NOTIFY_ENABLE_SHELLVIEW = 0x4419;

// lParam of WM_SV_UPDATE_MOBILES.
inline constexpr plat::LParam kMobileAdded = 101;
inline constexpr plat::LParam kMobileStateChanged = 103;

}  // namespace kvshx
