/*
 * The default host's stop box has no owner window, and its result is dropped.
 */
#include "connect/network/wifidlg/WiFiDialogHost.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {

void DefaultWiFiDialogHost::ShowStopBox(const std::string& text) {
  (void)plat::ui::MessageBox(nullptr, text, "", plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
}

}  // namespace nuvgprs
