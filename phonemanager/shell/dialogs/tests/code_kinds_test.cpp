/*
 * Checks the functions that the code dialogs rely on for error texts, names, code formats and lock
 * states, without opening a window. Most tests run a table of inputs with expected results and
 * print the input, so that a failing row can be found. Texts come from the program's own string
 * table, so a changed string there can fail a test here.
 */
#include <gtest/gtest.h>

#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "connect/app/edition/EditionTexts.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {
namespace {

// Builds a refusal as the phone layer reports it: error 16 becomes 16 * 65536 + 2. The shift binds
// tighter than the "or", and the number must fit in 16 bits.
std::uint32_t CmeError(std::uint32_t n) { return n << 16 | 2; }

TEST(CodeKinds, ErrorMessagesFollowTheMobileEquipmentErrors) {
  struct Case {
    std::uint32_t error;
    std::uint32_t message;
  };
  // The rows sit at the edges of the runs of known errors: 5 gives 22001 + 5 = 22006, 6 and 9 fall
  // to the general 22026, and 10 goes on with 22007. Numbers above 31 get the general text too.
  const Case cases[] = {
      {0, 22001},  {5, 22006},  {6, 22026},  {9, 22026},  {10, 22007}, {14, 22011},
      {18, 22015}, {19, 22026}, {20, 22016}, {27, 22023}, {28, 22026}, {29, 22026},
      {30, 22024}, {31, 22025}, {32, 22026}, {0xFFFF, 22026},
  };
  for (const Case& c : cases) EXPECT_EQ(GetCodeErrorMessageId(CmeError(c.error)), c.message) << "error " << c.error;
}

// The phone's answers are shown by these ids (the access layer's error
// mapping and the code dialogs): each must have its text in the program.
TEST(CodeKinds, EveryPhoneResultTextIsInTheProgram) {
  for (std::uint32_t id = 21001; id <= 21003; ++id) EXPECT_TRUE(plat::LoadResourceString(id)) << id;
  for (std::uint32_t id = 22001; id <= 22026; ++id) EXPECT_TRUE(plat::LoadResourceString(id)) << id;
  EXPECT_EQ(plat::LoadResourceString(21001), "No answer or unknown error after a command");
}

TEST(CodeKinds, NamesAndFacilitiesOfEachKind) {
  struct Case {
    int kind;
    const char* state;
    std::uint32_t nameId;
    const char* facility;
    const char* name;
  };
  // Facilities exist for the three PIN kinds and not for the PUKs, which cannot be locked or
  // changed through one. The kinds 7 and -1 lie just outside the range and must give empty texts
  // and id 0.
  const Case cases[] = {
      {0, "BLOCKED", 308, "", "SIM card blocked"},
      {1, "READY", 0, "", ""},
      {2, "SIM PIN", 309, "SC", "PIN code for SIM card"},
      {3, "PH_SIM PIN", 310, "PS", "PIN code for telephone"},
      {4, "SIM PIN2", 311, "P2", "PIN2 code for SIM card"},
      {5, "SIM PUK", 312, "", "PUK code for SIM card"},
      {6, "SIM PUK2", 313, "", "PUK2 code for SIM card"},
      {7, "", 0, "", ""},
      {-1, "", 0, "", ""},
  };
  const nuvedition::CEditionTexts texts(nuvedition::PhoneManagerEditionIds(),
                                        [](std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); });
  for (const Case& c : cases) {
    EXPECT_EQ(GetPinStateName(c.kind), c.state) << c.kind;
    EXPECT_EQ(GetCodeKindNameId(c.kind), c.nameId) << c.kind;
    EXPECT_EQ(GetCodeFacility(c.kind), c.facility) << c.kind;
    EXPECT_EQ(GetCodeKindName(c.kind, texts), c.name) << c.kind;
  }
}

TEST(CodeKinds, CodeTexts) {
  // A code is four to eight digits, with no spaces or letters even at its edges.
  for (const char* good : {"1234", "12345678", "0000"}) EXPECT_TRUE(IsValidCode(good)) << good;
  for (const char* bad : {"", "123", "123456789", "12a4", " 1234", "12 34"}) EXPECT_FALSE(IsValidCode(bad)) << bad;

  struct Filter {
    const char* typed;
    const char* kept;
  };
  // Other characters are dropped wherever they stand, so "12a34" closes up to "1234", and what
  // remains is cut after eight digits.
  const Filter filters[] = {{"123a", "123"}, {"123456789", "12345678"}, {"12a34", "1234"}, {"x", ""}, {"1234", "1234"}};
  for (const Filter& f : filters) EXPECT_EQ(FilterCodeText(f.typed), f.kept) << f.typed;

  EXPECT_EQ(ValidPresetNewPin("1357"), "1357");
  // A preset PIN needs exactly four digits: 13579 would pass as a code but is replaced by 7391
  // here.
  for (const char* bad : {"", "135", "13579", "13a7"}) EXPECT_EQ(ValidPresetNewPin(bad), "7391") << bad;
}

// Three different numbers show that each kind reads its own entry. An entry not set, a kind
// without an entry and an unknown kind such as 9 all read 0, and so does the SIM PIN once the
// block is initialised again.
TEST(CodeKinds, LockStatesOfTheBlock) {
  CodeStateBlock block;
  block.codes[0].lockState = 1;  // SIM PIN
  block.codes[2].lockState = 3;  // phone code
  block.codes[4].lockState = 5;  // PUK2
  EXPECT_EQ(GetCodeLockState(block, kCodeSimPin), 1);
  EXPECT_EQ(GetCodeLockState(block, kCodePhonePin), 3);
  EXPECT_EQ(GetCodeLockState(block, kCodeSimPuk2), 5);
  EXPECT_EQ(GetCodeLockState(block, kCodeSimPin2), 0);
  EXPECT_EQ(GetCodeLockState(block, kCodeReady), 0);
  EXPECT_EQ(GetCodeLockState(block, 9), 0);
  InitCodeStateBlock(block);
  EXPECT_EQ(GetCodeLockState(block, kCodeSimPin), 0);
}

}  // namespace
}  // namespace dravinsel
