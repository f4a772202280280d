#pragma once
// "General" page of the call options sheet (dialog 351): call waiting
// ("Call indication", check box 1016) and the caller identity restriction
// (combo box 1277: "Initial", "No", "Yes"). Each keeps what the phone
// holds (read state) beside what the page shows; Apply sends a function
// only when the two differ.
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CCallOptionSheet;

class CCallOptionPage_General : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 351;
  static constexpr int kWaiting = 1016;
  static constexpr int kClir = 1277;

  explicit CCallOptionPage_General(CCallOptionSheet& sheet);

  // Read steps 0 (call waiting) and 1 (CLIR) into the members.
  void ReadFromPhone();
  bool OnApply() override;

  int m_waiting = 0;
  int m_waitingRead = 0;
  int m_clirIndex = -1;
  int m_clirReadIndex = -1;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  CCallOptionSheet& sheet_;
  bool initialising_ = false;
};

}  // namespace dravinsel
