// GSMPhoneBook_Generic against the simulated phone in stateful mode:
// storages and limits, writing (first free, by position, erasing, names that
// try to end the command, the at sign's zero byte), single and block reads in
// each character set the phone may use, the international-number rule, names
// holding quotes or result texts, stopping, searching, and answers cut at
// every byte.
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

using infotest::Numbered;
using infotest::PhoneLine;
using infotest::QuietPhone;
using PhonebookGenericLine = PhoneLine<GSMPhoneBook_Generic>;

// The simulated phone holds names in UTF-8, while the phone book delivers them in the ANSI page,
// so expected names go through this conversion before they are compared.
std::string PhonebookGenericAnsi(const std::string& utf8) { return plat::WideToAnsi(plat::Utf8ToWide(utf8)); }

// The entries a read delivered, by position.
struct Collected {
  // Keyed by position, so a position delivered twice still counts once towards stopAfter.
  std::map<int, PhoneBookEntry> entries;
  int stopAfter = -1;  // the callback answers 0 at this many entries
};

int PhonebookGenericCollect(const PhoneBookEntry& entry, void* context) {
  auto* c = static_cast<Collected*>(context);
  c->entries[entry.index] = entry;
  // The entry is stored before the answer is worked out, so the entry that stops the read is kept
  // too: with stopAfter 5 the sizes 1 to 4 answer 1 and size 5 answers 0. A negative stopAfter
  // never stops.
  return c->stopAfter < 0 || static_cast<int>(c->entries.size()) < c->stopAfter ? 1 : 0;
}

// Looked up again for each use: a pointer kept while a test adds to phoneBooks could be left
// dangling.
nuvtest::PhoneBook* Sim(nuvtest::PhoneState& s) { return s.FindPhoneBook("SM"); }

class PhoneBookTest : public transporttest::TransportFixture {
 protected:
  // Fill the state and the settings before calling this. What the phone holds afterwards is read
  // back through the line's State(), not from the test's own variable.
  std::unique_ptr<PhonebookGenericLine> Stateful(const nuvtest::PhoneState& state = {}, const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return infotest::StatefulLine<GSMPhoneBook_Generic>(log(), state, settings);
  }
  // Reads SM whole, through the generic steps the device object takes.
  static int ReadSim(PhonebookGenericLine& line, Collected* out) {
    GSMPhoneBook_Generic& book = line.part();
    // The storage is selected before its limits are asked, and ReadAll with -1, -1 then covers the
    // whole memory. These are EXPECTs because googletest's ASSERT macros return without a value
    // and cannot be used in a function that returns int.
    EXPECT_EQ(book.SelectStorage(phonebook::kStorageSim), 1);
    EXPECT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
    return book.ReadAll(&PhonebookGenericCollect, out, -1, -1);
  }
};

TEST_F(PhoneBookTest, StoragesSelectionAndLimits) {
  nuvtest::PhoneState state;
  state.phoneBooks.push_back(nuvtest::PhoneBook{"MN", 1, 2, 20, 14, true, {}});
  Sim(state)->entries[3] = {"+4930123456", "Alice"};
  auto line = Stateful(state);
  GSMPhoneBook_Generic& book = line->part();
  // Each memory has one bit, 1 for SM, 2 for ME and 512 for MN, so the three together make 515.
  EXPECT_EQ(book.GetStorages(), 1 | 2 | 512);
  EXPECT_EQ(book.GetStorages(), 1 | 2 | 512);
  EXPECT_EQ(line->host().Count("AT+CPBS=?"), 1u) << "asked once";

  // Neither 0 nor 1024 is a bit from the list above, and both must fall back to SM instead of
  // failing.
  struct {
    int mask;
    const char* line;
  } selections[] = {{0, "AT+CPBS=\"SM\""}, {1024, "AT+CPBS=\"SM\""}, {2, "AT+CPBS=\"ME\""}, {512, "AT+CPBS=\"MN\""}};
  for (const auto& s : selections) {
    // SM is selected by two of the rows, so the test compares with the count just before the call:
    // the second row takes it from 1 to 2, and a fixed expected count would not fit both.
    const std::size_t before = line->host().Count(s.line);
    EXPECT_EQ(book.SelectStorage(s.mask), 1) << s.mask;
    EXPECT_EQ(line->host().Count(s.line), before + 1) << s.mask;
  }
  int used = 0;
  int total = 0;
  EXPECT_EQ(book.SelectStorage(1), 1);
  EXPECT_EQ(book.GetStorage(&used, &total), 1);
  // Only position 3 is filled, so one entry is used; the number of the position plays no part.
  EXPECT_EQ(used, 1);
  EXPECT_EQ(total, 250);
  int first = 0, last = 0, text = 0, number = 0;
  EXPECT_EQ(book.GetLimits(&first, &last, &text, &number), 1);
  EXPECT_EQ((std::vector{first, last, text, number}), (std::vector{1, 250, 14, 20}));
  EXPECT_EQ(book.SelectStorage(2), 1);
  EXPECT_EQ(book.GetLimits(&first, &last, &text, &number), 1);
  // The same variables now hold the limits of ME, which shows that GetLimits follows the latest
  // selection and does not repeat the values of SM.
  EXPECT_EQ((std::vector{first, last, text, number}), (std::vector{1, 500, 30, 40}));
}

// A memory's limits are asked once per connection and kept for that
// memory; every selection is still sent, and a memory the phone refused to
// select is never given the limits kept for another memory.
TEST_F(PhoneBookTest, EachMemorysLimitsAreAskedOnceAndKeptForThatMemory) {
  auto line = Stateful();
  GSMPhoneBook_Generic& book = line->part();
  struct Step {
    int mask;
    int selected;                 // SelectStorage's answer
    std::vector<int> limits;      // first, last, text, number after GetLimits
    // A running total over all steps: 1 and 2 for the first look at SM and ME, still 2 while both
    // are revisited, 3 after the refused selection, and still 3 at the end because the refusal did
    // not discard what was kept for SM.
    std::size_t limitQueries;     // "AT+CPBW=?" written so far
  } steps[] = {
      {1, 1, {1, 250, 14, 20}, 1},
      {2, 1, {1, 500, 30, 40}, 2},
      {1, 1, {1, 250, 14, 20}, 2},
      {2, 1, {1, 500, 30, 40}, 2},
      // "FD" is not on this phone: what is selected now is the phone's to
      // say, so the query goes out (the phone stayed on "ME").
      {8, Numbered(3), {1, 500, 30, 40}, 3},
      {1, 1, {1, 250, 14, 20}, 3},
  };
  std::size_t selections = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mask);
    EXPECT_EQ(book.SelectStorage(step.mask), step.selected);
    // The opening quote in the pattern keeps the list query "AT+CPBS=?" out of this count.
    EXPECT_EQ(line->host().Count("AT+CPBS=\""), ++selections) << "every selection is sent";
    // Set to zero for each step, so values left over from the step before cannot satisfy the
    // comparison.
    int first = 0, last = 0, text = 0, number = 0;
    (void)book.GetLimits(&first, &last, &text, &number);
    EXPECT_EQ((std::vector{first, last, text, number}), step.limits);
    EXPECT_EQ(line->host().Count("AT+CPBW=?"), step.limitQueries);
  }
}

// GetLimits reports the phone's error but still fills its outputs. They start at 0 here, so 1, 10,
// 14 and 20 can only have been written by the failing call. A caller that ignores the answer
// therefore works with positions 1 to 10, not with the real size of the memory.
TEST_F(PhoneBookTest, FailedLimitsLeaveTheDefaults) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PinNeeded;
  auto line = Stateful(state);
  int first = 0, last = 0, text = 0, number = 0;
  EXPECT_EQ(line->part().GetLimits(&first, &last, &text, &number), Numbered(11));
  EXPECT_EQ((std::vector{first, last, text, number}), (std::vector{1, 10, 14, 20}));
  EXPECT_EQ(line->part().GetStorages(), 1 | 2) << "the list needs no SIM";
}

struct CharsetCase {
  const char* name;
  std::vector<nuvtest::TeCharset> offered;
  const char* chosen;  // the +CSCS line the reading sends
  std::vector<std::string> names;
};

// The offered sets decide which one is chosen: UTF-8 when it is there, even beside UCS2; UCS2 when
// only the GSM alphabet stands next to it; and the GSM alphabet when the other choice is IRA.
TEST_F(PhoneBookTest, BlockReadsInEveryCharacterSet) {
  const std::vector<std::string> gsmNames{"Müller", "Åsa Ørsted", "Ñoño ò", "@home", "€ 5", "Straße", "Ça va?"};
  const CharsetCase cases[] = {
      {"GSM alphabet", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ira}, "AT+CSCS=\"GSM\"", gsmNames},
      {"UCS2", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, "AT+CSCS=\"UCS2\"", {"Zoë", "Ðorđe", "Łódź", "€ 5", "ÿ"}},
      {"UTF-8", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Utf8, nuvtest::TeCharset::Ucs2}, "AT+CSCS=\"UTF-8\"",
       {"Zoë", "Œuvre", "€ 5", "naïve"}},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.charsets = c.offered;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      // Only odd positions are filled, so a reader that numbered entries by counting them would
      // fail: the third name, i = 2, sits at position 5 with the number +491702.
      Sim(state)->entries[static_cast<int>(2 * i + 1)] = {"+49170" + std::to_string(i), c.names[i]};
    }
    auto line = Stateful(state);
    Collected read;
    EXPECT_EQ(ReadSim(*line, &read), 1);
    EXPECT_EQ(line->host().Count(c.chosen), 1u) << line->host().Text();
    // This must stop the test on a mismatch, because operator[] below would quietly create a blank
    // entry for a missing position.
    ASSERT_EQ(read.entries.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const PhoneBookEntry& e = read.entries[static_cast<int>(2 * i + 1)];
      // Both sides have passed through the ANSI page, so a letter that page cannot hold is
      // compared after the same loss.
      EXPECT_EQ(e.text, PhonebookGenericAnsi(c.names[i])) << c.names[i];
      EXPECT_EQ(e.number, "+49170" + std::to_string(i));
    }
  }
}

TEST_F(PhoneBookTest, APhoneThatOnlySpeaksAPlainAsciiSetIsStillRead) {
  nuvtest::PhoneState state;
  state.charsets = {nuvtest::TeCharset::Ira, nuvtest::TeCharset::Latin1};
  Sim(state)->entries[1] = {"0301234", "Plain Name 1"};
  nuvtest::PhoneSettings settings = QuietPhone();
  // The line also starts in IRA, so the read cannot lean on a GSM alphabet that happens to be set
  // already. None of the sets chosen in the test above is on offer here.
  settings.line.charset = nuvtest::TeCharset::Ira;
  auto line = Stateful(state, settings);
  Collected read;
  EXPECT_EQ(ReadSim(*line, &read), 1);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[1].text, "Plain Name 1");
}

TEST_F(PhoneBookTest, WritingFirstFreeByPositionAndErasing) {
  nuvtest::PhoneState state;
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2};
  Sim(state)->entries[1] = {"111", "One"};
  auto line = Stateful(state);
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  // Position -1 leaves the choice to the phone: the command carries an empty position, and since 1
  // is taken the entry lands at 2.
  EXPECT_EQ(book.WriteEntry("+49 (30) 123-45", "Bob", -1, -1, 0), 1);
  EXPECT_EQ(book.WriteEntry("0301234567890123456789999", "Carla Longname Here", 7, -1, 0), 1);
  EXPECT_EQ(book.WriteEntry("0301", PhonebookGenericAnsi("Zoë"), 8, -1, 1), 1);
  // The fourth argument is a text limit of the caller's own. Here 4 is tighter than the 14 of the
  // memory and cuts "Dora Diana" to "Dora"; -1 in the other calls leaves the memory's limit in
  // force.
  EXPECT_EQ(book.WriteEntry("0302", "Dora Diana", 9, 4, 0), 1);
  // A copy taken at this moment. It still holds position 7 after the erase below, which is why the
  // last check asks the phone again.
  const auto sim = line->State([](nuvtest::PhoneState& s) { return Sim(s)->entries; });
  EXPECT_EQ(sim.at(2), (nuvtest::PhoneBookEntry{"+493012345", "Bob"})) << "first free, type 145, dial characters only";
  EXPECT_EQ(sim.at(7), (nuvtest::PhoneBookEntry{"03012345678901234567", "Carla Longname"})) << "cut to 20 and 14";
  EXPECT_EQ(sim.at(8).text, "Zoë") << "a Unicode wish goes in UCS2";
  EXPECT_EQ(sim.at(9).text, "Dora");
  // The '+' is not sent; type 145 carries it, and the phone's entry shows it again as
  // "+493012345".
  EXPECT_EQ(line->host().Count("AT+CPBW=,\"493012345\",145,\"Bob\"\r"), 1u) << line->host().Text();
  EXPECT_EQ(book.EraseEntry(7), 1);
  // Erasing is the write command with a position and nothing after it, so the carriage return in
  // the pattern matters: without it the earlier write to position 7 would be open to a match on
  // the same beginning.
  EXPECT_EQ(line->host().Count("AT+CPBW=7\r"), 1u);
  EXPECT_FALSE(line->State([](nuvtest::PhoneState& s) { return Sim(s)->entries.contains(7); }));
}

TEST_F(PhoneBookTest, ANameNeverEndsTheCommand) {
  auto line = Stateful();
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  // Sent as it stands, the quote would close the name and the rest would read as a second command
  // that erases position 1. The quote becomes an apostrophe and the carriage return is dropped,
  // which leaves ten characters, within the limit of 14, so nothing is lost by shortening.
  EXPECT_EQ(book.WriteEntry("5", "A\";+CPBW=1\r", 5, -1, 0), 1);
  const auto sim = line->State([](nuvtest::PhoneState& s) { return Sim(s)->entries; });
  ASSERT_EQ(sim.size(), 1u) << "one command, one entry";
  EXPECT_EQ(sim.at(5).text, "A';+CPBW=1");
  EXPECT_EQ(line->host().Count("\r"), line->host().Count("AT")) << "every line written is one command";
}

TEST_F(PhoneBookTest, TheAtSignTravelsAsAZeroByte) {
  auto line = Stateful();
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(book.WriteEntry("5", "me@home", 4, -1, 0), 1);
  // The length 9 is needed because the literal holds a zero byte, where a plain conversion to
  // std::string would stop: two quotes, "me", the zero and "home" make 1 + 2 + 1 + 4 + 1.
  EXPECT_EQ(line->host().Count(std::string("\"me\0home\"", 9)), 1u);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return Sim(s)->entries.at(4).text; }), "me@home");
  std::string number;
  std::string text;
  EXPECT_EQ(book.ReadEntry(&number, 64, &text, 64, 4), 1);
  EXPECT_EQ(text, "me@home");
}

TEST_F(PhoneBookTest, SingleEntriesAndTheInternationalRule) {
  nuvtest::PhoneState state;
  Sim(state)->entries[3] = {"+4930123456", "Alice"};
  Sim(state)->entries[4] = {"030123", "Bert"};
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.plusDroppedFor145 = true;
  auto line = Stateful(state, settings);
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  std::string number;
  std::string text;
  EXPECT_EQ(book.ReadEntry(&number, 64, &text, 64, 3), 1);
  EXPECT_EQ(number, "+4930123456") << "type 145 without '+' gets one";
  EXPECT_EQ(text, "Alice");
  // The sizes count a closing zero as in a C buffer, so 4 leaves room for three digits and 3 for
  // two letters.
  EXPECT_EQ(book.ReadEntry(&number, 4, &text, 3, 4), 1);
  EXPECT_EQ(number, "030") << "cut to the caller's buffer";
  EXPECT_EQ(text, "Be");
  // An empty position is a success with empty strings. Both variables still held "030" and "Be",
  // so this also shows that old contents are cleared.
  EXPECT_EQ(book.ReadEntry(&number, 64, &text, 64, 5), 1);
  EXPECT_EQ(number + text, "") << "an empty position";
  EXPECT_EQ(book.ReadEntry(&number, 64, &text, 64, 999), Numbered(21));
}

// The texts "ERROR: 22" and "OK" would end the answer early if the reader looked for results
// inside names. The entry at 250, the last position, shows that the listing was followed to its
// end. Inner quotes are delivered as apostrophes.
TEST_F(PhoneBookTest, NamesHoldingQuotesOrResultTextsAreDelivered) {
  nuvtest::PhoneState state;
  Sim(state)->entries[1] = {"1", "Bob \"the\" Builder"};
  Sim(state)->entries[2] = {"2", "ERROR: 22"};
  Sim(state)->entries[3] = {"3", "OK"};
  Sim(state)->entries[250] = {"250", "Last"};
  auto line = Stateful(state);
  Collected read;
  EXPECT_EQ(ReadSim(*line, &read), 1);
  ASSERT_EQ(read.entries.size(), 4u);
  EXPECT_EQ(read.entries[1].text, "Bob 'the' Builder");
  EXPECT_EQ(read.entries[2].text, "ERROR: 22");
  EXPECT_EQ(read.entries[3].text, "OK");
  EXPECT_EQ(read.entries[250].text, "Last");
}

TEST_F(PhoneBookTest, RangesStopsEmptyMemoriesAndSearches) {
  nuvtest::PhoneState state;
  for (int i = 1; i <= 20; ++i) Sim(state)->entries[i] = {std::to_string(1000 + i), "Name " + std::to_string(i)};
  Sim(state)->entries[30] = {"555", "Alfred"};
  Sim(state)->entries[31] = {"556", "Alma"};
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.emptyReadNotFound = true;
  auto line = Stateful(state, settings);
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(1), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);

  std::vector<PhoneBookEntry> range;
  EXPECT_EQ(book.ReadRange(&range, 12, 10), 1) << "first above last reads the swapped range";
  ASSERT_EQ(range.size(), 3u);
  EXPECT_EQ(range[0].index, 10);
  EXPECT_EQ(range[2].text, "Name 12");

  Collected stopped;
  stopped.stopAfter = 5;
  // A stopped read answers 0, apart from both 1 and the numbered errors. The lines the phone still
  // sends must be consumed, or the next command would take them for its own answer; the 22 used
  // entries below are the 20 numbered names plus Alfred and Alma.
  EXPECT_EQ(book.ReadAll(&PhonebookGenericCollect, &stopped, 1, 20), 0) << "the callback stopped the read";
  EXPECT_EQ(stopped.entries.size(), 5u);
  int used = 0;
  EXPECT_EQ(book.GetStorage(&used, nullptr), 1) << "the rest of the listing was not left for the next command";
  EXPECT_EQ(used, 22);

  line.reset();
  auto fresh = Stateful(state, settings);
  ASSERT_EQ(fresh->part().SelectStorage(1), 1);
  Collected none;
  EXPECT_EQ(fresh->part().ReadAll(&PhonebookGenericCollect, &none, 100, 120), Numbered(22)) << "not found: an empty range";
  EXPECT_TRUE(none.entries.empty());

  std::vector<PhoneBookEntry> found;
  ASSERT_EQ(fresh->part().GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(fresh->part().Find("Al", &found), 1);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].text, "Alfred");
  EXPECT_EQ(found[1].index, 31);
  // The quote is changed as in a written name. Unchanged, it would end the search and erase
  // position 30, so the last check looks for Alfred on the phone itself.
  EXPECT_EQ(fresh->part().Find("Al\";+CPBW=30", &found), Numbered(22));
  EXPECT_EQ(fresh->host().Count("AT+CPBF=\"Al';+CPBW=30\"\r"), 1u) << "a search text never ends the command";
  EXPECT_TRUE(fresh->State([](nuvtest::PhoneState& s) { return Sim(s)->entries.contains(30); }));
}

// Each name is awkward to cut: in the first, an inner quote at the end of a piece can look like
// the end of the name, and the '@' of the third travels as a zero byte. Every cut gets a new phone
// and line, so nothing left from one pass reaches the next.
TEST_F(PhoneBookTest, AnswersCutAtEveryBytePosition) {
  nuvtest::PhoneState state;
  Sim(state)->entries[1] = {"+4930111", "Anna \"A\" Ax"};
  Sim(state)->entries[2] = {"0302", "Ben"};
  Sim(state)->entries[3] = {"0303", "Cy@ra"};
  const std::size_t answerBytes = 110;
  for (std::size_t cut = 1; cut < answerBytes; ++cut) {
    nuvtest::PhoneSettings settings = QuietPhone();
    settings.commandTiming["+CPBR"].cutAt = {cut};
    // The pause makes the two pieces arrive apart, so the reader has to judge an unfinished answer
    // and wait for the rest.
    settings.commandTiming["+CPBR"].chunkGapMs = 40;
    auto line = Stateful(state, settings);
    Collected read;
    EXPECT_EQ(line->part().SelectStorage(1), 1);
    EXPECT_EQ(line->part().ReadAll(&PhonebookGenericCollect, &read, 1, 3), 1) << cut;
    ASSERT_EQ(read.entries.size(), 3u) << cut;
    EXPECT_EQ(read.entries[1].text, "Anna 'A' Ax") << cut;
    EXPECT_EQ(read.entries[1].number, "+4930111") << cut;
    EXPECT_EQ(read.entries[3].text, "Cy@ra") << cut;
  }
}

}  // namespace
}  // namespace dravinsel
