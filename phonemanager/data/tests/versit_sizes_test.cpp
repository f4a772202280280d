// The versit reader on texts of hostile size and shape (a mail's vCard, a
// file dropped on the window): thousands of malformed objects, AGENT cards
// nested far past the limit, one endless line, a million lines. Each text is
// read to its end in work proportional to its size; this test case's ctest
// time-out is the bound (a reader that goes back over the text for every
// object never gets through these), and versit_bench measures the speed.
// The error texts still name the line of the object they are about.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitObject.h"

namespace dravinsel {
namespace {

constexpr NumberTypeMap kVersitSizesMap{0, 4, 3, -1, 1, 2, -1};

std::string VersitSizesRepeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Reading {
  std::size_t calls = 0;
  std::size_t contacts = 0;
  std::size_t calendars = 0;
  std::size_t errors = 0;
  std::string lastError;
};

Reading VersitSizesReadAll(CVersitObject& object) {
  Reading r;
  while (!object.AtEnd()) {
    const int result = object.Parse();
    ++r.calls;
    if (result == versitobject::kContact) ++r.contacts;
    if (result == versitobject::kCalendar) ++r.calendars;
    if (!object.GetError().empty()) {
      ++r.errors;
      r.lastError = object.GetError();
    }
  }
  return r;
}

struct HostileCase {
  const char* name;
  std::string text;
  std::size_t contacts;
  std::size_t calendars;
  std::size_t errors;
  std::string lastError;  // "" when not checked
};

std::vector<HostileCase> HostileCases() {
  constexpr std::size_t kObjects = 200000;  // 3.6 MB of cards without END
  constexpr std::size_t kNesting = 100000;  // 2.4 MB of AGENT levels
  std::vector<HostileCase> cases;
  cases.push_back({"vCards without END", VersitSizesRepeat("BEGIN:VCARD\r\nFN:x\r\n", kObjects), kObjects, 0, kObjects,
                   "the VCARD object of line " + std::to_string(2 * kObjects - 1) + " ends without END:VCARD"});
  cases.push_back({"events without END",
                   "BEGIN:VCALENDAR\r\n" + VersitSizesRepeat("BEGIN:VEVENT\r\nSUMMARY:x\r\n", kObjects) + "END:VCALENDAR\r\n", 0,
                   0, kObjects, ""});
  // Each level holds the next as its AGENT: every 16 levels fail as nested
  // too deep, and reading goes on at the level below the first.
  // The last 16 levels are cards cut short, which yield what they hold.
  cases.push_back({"AGENT cards nested deep", VersitSizesRepeat("BEGIN:VCARD\r\nAGENT:\r\n", kNesting), 16, 0, kNesting, ""});
  cases.push_back({"one endless line", "BEGIN:VCARD\r\nNOTE:" + std::string(20u << 20, 'x'), 0, 0, 1, ""});
  cases.push_back({"a million lines in one card",
                   "BEGIN:VCARD\r\nFN:Many\r\n" + VersitSizesRepeat("X-A:1\r\n", 1000000) + "END:VCARD\r\n", 1, 0, 0, ""});
  cases.push_back({"a million empty objects", VersitSizesRepeat("BEGIN:VCARD\r\nEND:VCARD\r\n", 1000000), 1000000, 0, 0, ""});
  return cases;
}

TEST(VersitSizesTest, HostileTextsAreReadInOnePassInBothDialects) {
  for (const HostileCase& c : HostileCases()) {
    for (const bool phone : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (phone ? " (phone dialect)" : ""));
      std::unique_ptr<CVersitObject> object = phone ? std::make_unique<CPhoneVersitObject>(kVersitSizesMap, c.text)
                                                    : std::make_unique<CVersitObject>(c.text);
      const Reading r = VersitSizesReadAll(*object);
      EXPECT_EQ(r.contacts, c.contacts);
      EXPECT_EQ(r.calendars, c.calendars);
      EXPECT_EQ(r.errors, c.errors);
      if (!c.lastError.empty()) {
        EXPECT_EQ(r.lastError, c.lastError);
      }
      EXPECT_LE(r.calls, c.text.size());
    }
  }
}

TEST(VersitSizesTest, DeepNestingFailsEverySixteenLevelsWithItsLine) {
  const std::string text = std::string("BEGIN:VCARD\r\nFN:Outer\r\n") + VersitSizesRepeat("AGENT:\r\nBEGIN:VCARD\r\n", 40);
  CVersitObject object(text);
  EXPECT_EQ(object.Parse(), versitobject::kNothing);
  EXPECT_EQ(object.GetError(), "the VCARD object of line 1: objects are nested more than 16 deep");
  // The next reading starts at the first inner card (line 4).
  EXPECT_EQ(object.Parse(), versitobject::kNothing);
  EXPECT_EQ(object.GetError(), "the VCARD object of line 4: objects are nested more than 16 deep");
}

}  // namespace
}  // namespace dravinsel
