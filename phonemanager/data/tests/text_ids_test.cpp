// Every text the data library loads by id must be in the program's string
// tables: a contact card, a message's progress text or a calendar category
// whose id has no text would reach the user empty.
#include <gtest/gtest.h>

#include <set>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/ContactStrings.h"
#include "testing/SourceTextIds.h"

namespace dravinsel {
namespace {

TEST(DataTextIds, EveryIdTheCodeLoadsHasItsText) {
  std::set<std::uint32_t> seen;
  const std::vector<std::string> problems = nuvtest::TextIdProblems(nuvtest::FindTextIdUses(NUV_DATA_SOURCE_DIR), seen);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  // The walk reaches the contact, message, insertion-field and category texts.
  for (const std::uint32_t id : {135u, 204u, 17090u, 220u, 262u, 299u, 600u, 609u, 459u}) {
    EXPECT_TRUE(seen.contains(id)) << id;
  }
}

// The ids computed from a base: the number-type labels, the card lines
// and the category names.
TEST(DataTextIds, TheComputedIdsHaveTheirTexts) {
  for (int type = 0; type < 7; ++type) EXPECT_FALSE(NumberTypeLabel(type).empty()) << type;
  for (std::uint32_t id = ids::kCardFullName; id <= ids::kCardComments; ++id) {
    EXPECT_NE(LoadContactString(id).find("%s"), std::string::npos) << id;
  }
  for (int c = CCalendarItem::kNoCategory; c < CCalendarItem::kCategoryCount; ++c) {
    EXPECT_FALSE(CCalendarItem::GetCategoryDisplayName(c).empty()) << c;
  }
}

}  // namespace
}  // namespace dravinsel
