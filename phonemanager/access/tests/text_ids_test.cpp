// Every text the access layer shows or traces by id must be in the
// program's string tables: a blocked SIM, an unreadable SIM or a refused
// phone would otherwise show an empty message box.
#include <gtest/gtest.h>

#include <set>

#include "platform/resources/ResourceTable.h"
#include "testing/SourceTextIds.h"

namespace dravinsel {
namespace {

TEST(TextIds, EveryIdTheCodeShowsOrTracesHasItsText) {
  std::set<std::uint32_t> seen;
  const std::vector<std::string> problems = nuvtest::TextIdProblems(nuvtest::FindTextIdUses(NUV_ACCESS_SOURCE_DIR), seen);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  // The walk reaches the message boxes and the traces by id at all.
  for (const std::uint32_t id : {64107u, 351u, 322u, 328u, 260u, 10034u, 10048u, 10049u}) {
    EXPECT_TRUE(seen.contains(id)) << id;
  }
}

TEST(TextIds, TheDeviceMessagesSayWhatHappened) {
  struct Case {
    std::uint32_t id;
    const char* text;
  } const cases[] = {
      {64107, "This mobile is not compliant with %$PRODUIT_SYNCHRONISATION."},
      {351, "%$PRODUIT_SYNCHRONISATION could not read the status of the SIM card.\nCheck that the card is correctly "
            "inserted in the phone."},
      {322, "Warning:\nYour SIM card is blocked. Please unblock it to use %$PRODUIT_SYNCHRONISATION."},
      {260, "Device does not support dialing function."},
      {269, "SMS memory selection error"},
      {10048, "EMS Send (EMSIndex:%d)"},
      {10049, "Error Sending EMS (EMSIndex:%d)"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::LoadResourceString(c.id), c.text) << c.id;
}

}  // namespace
}  // namespace dravinsel
