// The operator of a real phone: the name it reports, and the user's choice
// in the operator dialog carried to the phone (+COPS) with the simulator
// holding the network's state.
#include <gtest/gtest.h>

#include "phonemanager/access/tests/GsmDeviceTestSupport.h"

namespace dravinsel::gsmtest {
namespace {

class GsmDeviceOperatorTest : public GsmDeviceFixture {};

OperatorEntry Pick(std::int32_t status, std::string numeric) {
  OperatorEntry e;
  e.status = status;
  e.numeric = std::move(numeric);
  return e;
}

TEST_F(GsmDeviceOperatorTest, TheUsersChoiceReachesThePhone) {
  struct Case {
    const char* name;
    int functionality;                    // +CFUN: 1 on the network, 0 radio off ("+CME ERROR: 30" to the list)
    std::optional<OperatorEntry> choice;  // none: Cancel
    const char* current;                  // the phone's current operator afterwards ("": none)
    int selectionMode;
    bool failureShown;                    // 8201
  } const cases[] = {
      {"manual choice", 1, Pick(1, "26202"), "26202", 1, false},
      {"automatic", 1, Pick(OperatorEntry::kAutomatic, ""), "26201", 0, false},
      {"cancel changes nothing", 1, std::nullopt, "26201", 0, false},
      {"an operator the phone refuses", 1, Pick(1, "99999"), "26201", 0, true},
      // Unreadable, the list is told at once: no dialog with nothing to
      // choose, whatever the user would have pressed in it.
      {"no list: told at once", 0, Pick(OperatorEntry::kAutomatic, ""), "26201", 0, true},
      {"no list: told at once, though the user would cancel", 0, std::nullopt, "26201", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGSMPhoneDevice& device = Connected();
    phone_->WithState([&](nuvtest::PhoneState& s) { s.network.functionality = c.functionality; });
    frame_->boxes.clear();
    frame_->operatorLists.clear();
    frame_->operatorChoice = c.choice;
    device.SelectOperator();
    ASSERT_EQ(frame_->operatorLists.size(), c.functionality == 1 ? 1u : 0u);
    if (c.functionality == 1) EXPECT_EQ(frame_->operatorLists[0].size(), 2u);
    phone_->WithState([&](nuvtest::PhoneState& s) {
      const nuvtest::Operator* current = s.network.Current();
      EXPECT_EQ(current != nullptr ? current->numeric : std::string(), c.current);
      EXPECT_EQ(s.network.selectionMode, c.selectionMode);
    });
    const bool shown = std::any_of(frame_->boxes.begin(), frame_->boxes.end(),
                                   [](const Box& b) { return b.id == devtext::kOperatorChangeFailed; });
    EXPECT_EQ(shown, c.failureShown);
    EXPECT_EQ(frame_->boxes.size(), c.failureShown ? 1u : 0u);
    device_.reset();
  }
}

TEST_F(GsmDeviceOperatorTest, GetOperatorGivesThePhonesAnswer) {
  CGSMPhoneDevice& device = Connected();
  std::string name;
  EXPECT_EQ(device.GetOperator(name), 1);
  EXPECT_EQ(name, "Velnet Mobile");

  // A phone that never finishes the query: no operator, and no success.
  nuvtest::PhoneSettings silent = attest::QuietLine();
  silent.quirks.missingFinalOk.insert("+COPS");
  Phone({}, 4, silent);
  CGSMPhoneDevice& other = Device();
  ASSERT_EQ(other.ConnectProfile(nullptr), 1);
  name = "left over";
  EXPECT_NE(other.GetOperator(name), 1);
  EXPECT_EQ(name, "");
}

}  // namespace
}  // namespace dravinsel::gsmtest
