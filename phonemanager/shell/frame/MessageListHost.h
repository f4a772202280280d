#pragma once
// What the message lists of the main window reach through it: the
// synchronisation manager of the open document, the composers (the SMS
// composer with the manager's free-slot query), the frame's information
// panel, commands and memory-full warning, and the trace and error box of
// a failed EMS composer.
#include "phonemanager/ui/messages/MessageList.h"

namespace dravinsel {

class CMainFrame;
class FrameApp;

class CFrameMessageHost : public IMessageListHost {
 public:
  CFrameMessageHost(CMainFrame& frame, FrameApp& app) : frame_(frame), app_(app) {}

  int RunComposer(MessageComposition& composition) override;
  void Synchronize(int category) override;
  void RemoveMultipartGroup(int key, int memory) override;
  [[nodiscard]] std::vector<int> GetMultipartPositions(int key, int memory) override;
  void Dial(CContactNumber& entry) override;
  [[nodiscard]] bool HasFreeSmsSlot(int memory) override;
  [[nodiscard]] bool IsInfoPanelShown() override;
  void ShowInfoPanel() override;
  void SendCommand(unsigned id) override;
  void RearmMemoryFullWarning() override;
  void ReportEmsFailure(std::string_view place, std::string_view what) override;
  [[nodiscard]] std::filesystem::path ProgramFolder() override;
  [[nodiscard]] plat::ui::Window* MenuOwner() override;

 private:
  CMainFrame& frame_;
  FrameApp& app_;
};

}  // namespace dravinsel
