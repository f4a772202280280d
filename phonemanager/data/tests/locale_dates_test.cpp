// Dates for the user in the forms the program installed from its locale
// (the user-interface layer installs them at start; here a German stand-in
// does): the calendar's date texts, the widest long date the insertion
// fields must make room for, and the ANSI page the texts reach.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarTimeText.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "platform/clock/LocaleDates.h"
#include "platform/text/Format.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel {
namespace {

// Long form "Freitag, 1. März 2024", short form "01.03.24", as the German
// locale writes them.
std::string GermanDate(const plat::SystemTime& t, plat::DateForm form) {
  static constexpr std::array<const char*, 7> kWeekdays = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                           "Donnerstag", "Freitag", "Samstag"};
  static constexpr std::array<const char*, 12> kMonths = {"Januar", "Februar", "M\xC3\xA4rz",     "April",
                                                          "Mai",    "Juni",    "Juli",           "August",
                                                          "September", "Oktober", "November", "Dezember"};
  if (form == plat::DateForm::Short) return plat::Format("%02d.%02d.%02d", t.day, t.month, t.year % 100);
  return plat::Format("%s, %d. %s %d", kWeekdays[t.dayOfWeek % 7], t.day, kMonths[(t.month + 11) % 12], t.year);
}

class InstalledGermanDates : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = plat::SetLocaleDateFormatter(&GermanDate); }
  void TearDown() override { (void)plat::SetLocaleDateFormatter(saved_); }

 private:
  plat::LocaleDateFormatter saved_;
};

TEST_F(InstalledGermanDates, TheCalendarTextsTakeTheInstalledFormsInTheAnsiPage) {
  const plat::SystemTime friday{2024, 3, 5, 1, 9, 5, 7, 0};
  struct Case {
    plat::CodePageId page;
    unsigned flags;
    const char* text;
  } const cases[] = {
      {plat::kCodePageUtf8, CalendarDateFlags::kLongDate, "Freitag, 1. M\xC3\xA4rz 2024"},
      {plat::kCodePageWestern, CalendarDateFlags::kLongDate, "Freitag, 1. M\xE4rz 2024"},
      {plat::kCodePageUtf8, CalendarDateFlags::kShortDate, "01.03.24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(FormatLocaleDate(friday, false, c.flags), c.text);
  }
}

TEST_F(InstalledGermanDates, TheLongDateWidthIsMeasuredInTheInstalledForm) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  // "Donnerstag, 28. September 2000": the longest weekday with the longest
  // month, counted in characters.
  EXPECT_EQ(CInsertionFieldValues::LongestLongDate(), 30);
}

TEST(LocaleDates, WithoutInstalledFormsTheCLibraryFormsStay) {
  const plat::LocaleDateFormatter saved = plat::SetLocaleDateFormatter({});
  const plat::SystemTime friday{2024, 3, 5, 1, 9, 5, 7, 0};
  EXPECT_FALSE(plat::FormatUserDate(friday, plat::DateForm::Long).has_value());
  EXPECT_EQ(FormatLocaleDate(friday, false, CalendarDateFlags::kLongDate), "Friday 1 March 2024");
  (void)plat::SetLocaleDateFormatter(saved);
}

}  // namespace
}  // namespace dravinsel
