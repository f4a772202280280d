#pragma once
// What the main frame gives the call lists (ICallListHost): dialling
// through the synchronisation manager and its device object (which opens
// the call window the phone allows), the message composers, the message
// synchronisation and the saving of the profile file. Without a
// synchronisation manager or a device nothing is dialled and nothing saved.
#include "phonemanager/ui/calls/CallListHost.h"

namespace dravinsel {

class CMainFrame;
class FrameApp;

class CCallListFrameHost : public ICallListHost {
 public:
  // The composers run over `frame` (CMainFrame::ComposeMessage).
  CCallListFrameHost(FrameApp& app, CMainFrame& frame) : app_(app), frame_(frame) {}

  void DialEntry(const CContactNumber& entry) override;
  void DialNumber(const std::string& number) override;
  std::optional<ComposedMessage> ComposeMessage(int kind, const std::vector<CContactNumber>& recipients,
                                                const std::string& text) override;
  void SynchronizeMessages() override;
  bool SaveProfileFile() override;

 private:
  FrameApp& app_;
  CMainFrame& frame_;
};

}  // namespace dravinsel
