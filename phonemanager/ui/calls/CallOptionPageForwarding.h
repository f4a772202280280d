#pragma once
// "Call relay" page of the call options sheet (dialog 7703): forwarding for
// the four reasons (0 "All calls", 1 "If busy", 2 "If no reply", 3 "If not
// reachable"), each with its check box, its number and a "..." button that
// picks a number from the address book; reason 2 also has the no-reply
// delay (combo box 1276: 5 to 30 seconds).
//
// Apply checks every number first: one that holds anything but dial
// characters, or more than 31 of them, is refused with a message before
// anything is sent, and the sheet stays open on this page. Then each
// changed reason sends what calloptions::PlanForwarding says; a refusal
// puts that reason's box, number and delay back to what the phone holds.
#include <array>
#include <string>

#include "phonemanager/ui/calls/CallOptionRules.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CCallOptionSheet;

class CCallOptionPage_Forwarding : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 7703;
  static constexpr std::array<int, 4> kChecks = {1268, 1270, 1272, 1274};
  static constexpr std::array<int, 4> kNumbers = {1269, 1271, 1273, 1275};
  static constexpr std::array<int, 4> kPicks = {1017, 1018, 1019, 1020};
  static constexpr int kDelay = 1276;
  static constexpr int kReasons = 4;

  explicit CCallOptionPage_Forwarding(CCallOptionSheet& sheet);

  // Read steps 2 to 5 into the members.
  void ReadFromPhone();
  bool OnApply() override;
  // The "..." button of a reason: the last number chosen in the address
  // book's selection dialog becomes the reason's number.
  void PickNumber(int reason);

  std::array<int, 4> m_enabled{};
  std::array<std::string, 4> m_number;
  std::array<calloptions::ForwardingRead, 4> m_read;
  int m_delayIndex = -1;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  // Sends one reason's steps; false at a refusal (already shown).
  bool ApplyReason(int reason, const std::string& number);
  void RestoreReason(int reason);

  CCallOptionSheet& sheet_;
  bool initialising_ = false;
};

}  // namespace dravinsel
