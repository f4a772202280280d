/*
 * Keeps one pump per thread; the pointer handed out refers to that slot, so a later
 * SetPhoneWaitPump changes its target.
 */
#include "phonemanager/access/transport/PhoneWaitPump.h"

namespace dravinsel {
namespace {

thread_local PhoneWaitPump threadPump;

}  // namespace

void SetPhoneWaitPump(PhoneWaitPump pump) { threadPump = std::move(pump); }

const PhoneWaitPump* CurrentPhoneWaitPump() { return threadPump ? &threadPump : nullptr; }

}  // namespace dravinsel
