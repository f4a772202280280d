#pragma once
// "Call filtering" page of the call options sheet (dialog 7704): the
// barring of incoming calls (combo box 1278: "None", "All", "All if
// roaming") and of outgoing calls (combo box 1279: "None", "All", "All
// international ones", "All international ones except to country of
// origin").
//
// Apply asks the PIN2 once (dialog 7705; cancelled or empty: nothing is
// sent) and sets every facility of a changed choice with it, each command
// written once. The first refusal ends that choice's commands; a refusal
// that says the code is wrong or now blocked (+CME 16, 17, 18) ends every
// further barring command, so one mistyped code costs the SIM one try. The
// code never reaches a trace.
#include <string>

#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CCallOptionSheet;

class CCallOptionPage_Baring : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 7704;
  static constexpr int kIncoming = 1278;
  static constexpr int kOutgoing = 1279;

  explicit CCallOptionPage_Baring(CCallOptionSheet& sheet);

  // Read steps 6 and 7 into the members.
  void ReadFromPhone();
  bool OnApply() override;

  int m_incoming = -1;
  int m_incomingRead = -1;
  int m_outgoing = -1;
  int m_outgoingRead = -1;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  // Sets the facilities of one choice; the result of the first refusal (0
  // when the phone did not answer), 1 when every command was accepted.
  int ApplyChoice(int step, int chosen, const char* const* facilities, int count, const std::string& code);

  CCallOptionSheet& sheet_;
  bool initialising_ = false;
};

}  // namespace dravinsel
