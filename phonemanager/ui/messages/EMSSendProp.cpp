#include "phonemanager/ui/messages/EMSSendProp.h"

#include "phonemanager/ui/messages/EMSPageMain.h"
#include "phonemanager/ui/messages/EMSPageSettings.h"

namespace dravinsel {

CEMSSendProp::CEMSSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent)
    : CMessageSendProp(caption, std::move(services), parent, WithoutPages{}) {
  m_ems = true;
  SetPages(std::make_unique<CEMSPageMain>(*this), std::make_unique<CEMSPageSettings>(*this));
}

CEMSSendProp::~CEMSSendProp() = default;

}  // namespace dravinsel
