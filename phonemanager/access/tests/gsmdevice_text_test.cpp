// Texts of the phone that the ANSI page cannot hold, through the real-phone
// device object: a name or message read with '?' for characters the page
// lacks is told to the user once a connection, and such a name is never
// written back over what the phone holds. On a UTF-8 page the same texts
// travel whole and nothing is told.
#include <gtest/gtest.h>

#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel::gsmtest {
namespace {

class GsmDeviceTextTest : public GsmDeviceFixture {};

constexpr const char* kCyrillicName = "\xD0\x96\xD1\x83\xD0\xBA";  // "Жук", UTF-8 as the phone holds it
constexpr const char* kGreekName = "\xCE\x9A\xCF\x8E\xCF\x83\xCF\x84\xCE\xB1\xCF\x82";  // "Κώστας"

nuvtest::PhoneState WithForeignNames() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[3] = {"+74951234567", kCyrillicName};
  state.phoneBooks[0].entries[4] = {"+302101234567", kGreekName};
  return state;
}

std::size_t BoxesOf(const FakeFrame& frame, std::uint32_t id) {
  std::size_t n = 0;
  for (const Box& box : frame.boxes) n += box.id == id ? 1 : 0;
  return n;
}

TEST_F(GsmDeviceTextTest, ANameTheWesternPageLacksIsToldOnceAndNeverWrittenBackWithItsQuestionMarks) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  ASSERT_TRUE(page.ok());
  CGSMPhoneDevice& device = Connected(WithForeignNames());
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  ASSERT_EQ(manager_.entries.size(), 3u);
  EXPECT_EQ(manager_.entries[1].text, "???");
  EXPECT_EQ(manager_.entries[2].text, "??????");
  EXPECT_EQ(BoxesOf(*frame_, devtext::kTextsNotShown), 1u);
  // A second read in the same connection tells nothing new.
  std::string text;
  std::string number;
  ASSERT_EQ(device.ReadPhoneBookEntry(1, 3, text, number), 1);
  EXPECT_EQ(text, "???");
  EXPECT_EQ(BoxesOf(*frame_, devtext::kTextsNotShown), 1u);

  struct Write {
    int index;
    const char* name;
    int result;
  } const writes[] = {
      // Refused (2), not unanswered: the caller goes on with the next entry.
      {3, "???", 2},     // back over the name it came from (a new number, say)
      {7, "??????", 2},  // a copy to another position
      {3, "Zh?k", 2},    // a '?' of the user's over a name the page cannot show
      {1, "Anna B", 1},  // a name the page holds goes as usual
      {4, "Kostas", 1},  // retyped on the computer: written
  };
  const std::string newNumber = "+74950000000";
  for (const Write& w : writes) {
    SCOPED_TRACE(w.index);
    const std::string name = w.name;
    EXPECT_EQ(device.WritePhoneBookEntry(1, w.index, &name, &newNumber), w.result);
  }
  EXPECT_EQ(BoxesOf(*frame_, devtext::kLossyNameKept), 3u);
  phone_->WithState([](nuvtest::PhoneState& s) {
    const auto& held = s.phoneBooks[0].entries;
    EXPECT_EQ(held.at(3), (nuvtest::PhoneBookEntry{"+74951234567", kCyrillicName}));
    EXPECT_EQ(held.count(7), 0u);
    EXPECT_EQ(held.at(1).text, "Anna B");
    EXPECT_EQ(held.at(4).text, "Kostas");
  });

  // A new connection tells again.
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  ASSERT_EQ(device.ReadPhoneBookEntry(1, 3, text, number), 1);
  EXPECT_EQ(BoxesOf(*frame_, devtext::kTextsNotShown), 2u);
}

TEST_F(GsmDeviceTextTest, OnAUtf8PageTheSameNamesTravelWholeAndNothingIsTold) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  CGSMPhoneDevice& device = Connected(WithForeignNames());
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  ASSERT_EQ(manager_.entries.size(), 3u);
  EXPECT_EQ(manager_.entries[1].text, kCyrillicName);
  const std::string name = manager_.entries[1].text;
  const std::string number = "+74950000000";
  EXPECT_EQ(device.WritePhoneBookEntry(1, 8, &name, &number), 1);
  EXPECT_TRUE(frame_->boxes.empty());
  phone_->WithState([](nuvtest::PhoneState& s) { EXPECT_EQ(s.phoneBooks[0].entries.at(8).text, kCyrillicName); });
}

TEST_F(GsmDeviceTextTest, AReceivedMessageThePageCannotHoldIsToldOnce) {
  struct Case {
    plat::CodePageId page;
    nuvtest::SmsCoding coding;
    const char* text;
    std::size_t told;
  } const cases[] = {
      {plat::kCodePageWestern, nuvtest::SmsCoding::Ucs2, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1},  // "Привет"
      {plat::kCodePageWestern, nuvtest::SmsCoding::Gsm7, "\xCE\x94\xCE\xA6\xCE\x93", 1},  // "ΔΦΓ", codes 0x10-0x12
      {plat::kCodePageWestern, nuvtest::SmsCoding::Gsm7, "Caf\xC3\xA9 \xE2\x82\xAC", 0},   // "Café €" fits 1252
      {plat::kCodePageUtf8, nuvtest::SmsCoding::Ucs2, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    manager_.messages.clear();
    CGSMPhoneDevice& device = Connected();
    frame_->boxes.clear();
    for (int i = 0; i < 2; ++i) {
      nuvtest::SmsMessage sms;
      sms.smsc = "+491710760000";
      sms.address = "+4917099887";
      sms.coding = c.coding;
      sms.text = c.text;
      ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
    }
    ASSERT_EQ(device.ReadMessages(1), 1);
    ASSERT_EQ(device.ReadMessages(1), 1);
    ASSERT_EQ(manager_.messages.size(), 4u);
    EXPECT_EQ(manager_.messages[0].textLossy, c.told != 0);
    EXPECT_EQ(BoxesOf(*frame_, devtext::kTextsNotShown), c.told);
  }
}

}  // namespace

// Names longer than the SIM's field, in every character set the phone may
// write in: each is cut to what the field holds (one rule, from the limit
// the phone gave), the entry is written, and the entries after it too. A
// phone that measures its field more tightly than its limit says refuses
// the name as too long; the name is cut further and the entry still
// written.
TEST_F(GsmDeviceTextTest, ANameLongerThanTheSimFieldIsCutToItAndTheEntriesAfterItAreWritten) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  const std::string cyrillic14 =
      "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
      "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";  // "Дмитрий Петров"
  struct Case {
    std::vector<nuvtest::TeCharset> charsets;  // what the phone offers
    int unicodeChars;      // the phone's own room for a Unicode name (-1: the record's)
    std::string name;
    std::string held;
  } const cases[] = {
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, -1, cyrillic14, "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8"},  // 6 of 14
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Utf8}, -1, cyrillic14, "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8"},
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2, nuvtest::TeCharset::Utf8}, -1, cyrillic14, "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8"},
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, 4, cyrillic14, "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82"},  // refused at 6 and 5
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, -1, "Alexandra Schmidt", "Alexandra Schm"},          // 14 septets
      {{nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, -1, "[Anna] Schmidt", "[Anna] Schmi"},               // brackets take two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + std::to_string(c.charsets.size()) + " sets, room " + std::to_string(c.unicodeChars));
    nuvtest::PhoneState state;
    state.charsets = c.charsets;
    state.phoneBooks[0].unicodeChars = c.unicodeChars;
    CGSMPhoneDevice& device = Connected(state);
    const std::string number = "+74951234567";
    const std::string after = "Anna";
    ASSERT_EQ(device.WritePhoneBookEntry(1, 4, &c.name, &number), 1);
    ASSERT_EQ(device.WritePhoneBookEntry(1, 5, &after, &number), 1);
    phone_->WithState([&](nuvtest::PhoneState& s) {
      EXPECT_EQ(s.phoneBooks[0].entries.at(4).text, c.held);
      EXPECT_EQ(s.phoneBooks[0].entries.at(5).text, after);
    });
  }
}

}  // namespace dravinsel::gsmtest
