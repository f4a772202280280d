/*
 * Checks token replacement, slot order, length limits, the menu walk and the life of the shared
 * table. Most tests build their own table from an in-memory string table, changing single rows
 * before the loader is taken. The last test works on the process-wide table and therefore frees it
 * before and after.
 */
#include "connect/app/edition/EditionTexts.h"

#include <gtest/gtest.h>

#include "testing/ScopedAnsiPage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuvedition {
namespace {

// A program's string table, as the program would hand it over.
struct StringTable {
  std::map<std::uint32_t, std::string> rows;
  StringLoader Loader() const {
    // The lambda owns a copy of the rows, so the loader still works when the StringTable was a
    // temporary, as in TestEdition().Loader(). Rows changed after this call do not reach it.
    return [rows = rows](std::uint32_t id) {
      const auto it = rows.find(id);
      return it == rows.end() ? std::string() : it->second;
    };
  }
};

// Both installer ids are present with different texts, so a test can tell which id set was used.
// Id 500 belongs to no slot and serves LoadString only.
StringTable TestEdition() {
  StringTable t;
  t.rows = {{21100, "Maker"},        {21102, "Suite"},         {21104, "Shortcut"},   {21105, "Connector"},
            {21106, "Phones"},       {21107, "Media"},         {21108, "Doctor"},     {21109, "Deployer"},
            {21110, "Connect Guide"}, {21111, "Phone Guide"},  {21112, "Media Guide"}, {21314, "Setup-CM"},
            {21326, "Setup-PM"},     {21650, "Texter"},        {500, "Start %$PRODUIT_CONNEXION"}};
  return t;
}

struct Case {
  const char* input;
  const char* expected;
};

class SubstituteTest : public ::testing::TestWithParam<Case> {};

TEST_P(SubstituteTest, ReplacesTokens) {
  const CEditionTexts table(ConnectionManagerEditionIds(), TestEdition().Loader());
  EXPECT_EQ(table.Substitute(GetParam().input), GetParam().expected);
}

// Several cases guard against near matches. In "%$%$GSM_X" the first "%$" starts no token, the
// match is at index 2, and the leading two bytes stay. "%$EDGE_GPRS_X" does not match inside
// "%$UMTS_EDGE_GPRS_X", because the prefix must stand directly before the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteTest,
    ::testing::Values(Case{"Launch the %$DIAGNOSTIC", "Launch the Doctor"},
                      Case{"%$GSM_X/%$CDMA_X", "GSM/CDMA"},
                      Case{"%$UMTS_EDGE_GPRS_X", "UMTS/EDGE/GPRS"},
                      Case{"%$UMTS_X", "UMTS"},
                      Case{"%$EDGE_GPRS_X and %$UMTS_EDGE_GPRS_X", "EDGE/GPRS and UMTS/EDGE/GPRS"},
                      Case{"no tokens at all", "no tokens at all"},
                      Case{"", ""},
                      Case{"%$NOT_A_TOKEN stays", "%$NOT_A_TOKEN stays"},
                      Case{"%$gsm_x is case-sensitive", "%$gsm_x is case-sensitive"},
                      Case{"%$", "%$"},
                      Case{"%$%$GSM_X", "%$GSM"},
                      Case{"%$GSM_X%$GSM_X%$GSM_X", "GSMGSMGSM"},
                      Case{"%$PRODUIT_SYNCHRONISATION / %$PRODUIT_SYNCHRO_SMS", "Phones / Texter"},
                      Case{"%$INSTALLER", "Setup-CM"},
                      Case{"%$NOM_OEM (%$GROUPE)", "Maker (Suite)"}));

TEST(EditionTexts, EachProgramNamesItsInstallerWithItsOwnId) {
  const StringTable strings = TestEdition();
  EXPECT_EQ(CEditionTexts(PhoneManagerEditionIds(), strings.Loader()).Substitute("%$INSTALLER"), "Setup-PM");
  EXPECT_EQ(CEditionTexts(ConnectionManagerEditionIds(), strings.Loader()).Substitute("%$INSTALLER"), "Setup-CM");
}

TEST(EditionTexts, MissingStringEmptiesItsSlotAndItsTokensVanish) {
  StringTable strings = TestEdition();  // has no 21101: the web address
  const CEditionTexts table(ConnectionManagerEditionIds(), strings.Loader());
  EXPECT_EQ(table.GetText(12), std::optional<std::string_view>(""));
  // Only the token goes; the space on each side of it stays, hence two in a row.
  EXPECT_EQ(table.Substitute("Visit %$URL today"), "Visit  today");
  // A result that is empty gives the text back from the string forms.
  EXPECT_EQ(table.Substitute("%$URL"), "");
  EXPECT_EQ(table.SubstituteString("%$URL"), "%$URL");
}

TEST(EditionTexts, SlotsAreReplacedInSlotOrder) {
  StringTable strings = TestEdition();
  strings.rows[21102] = "Suite with %$DIAGNOSTIC";  // slot 0 names a later slot: replaced
  strings.rows[21108] = "Doctor of %$GROUPE";       // slot 6 names an earlier slot: kept
  strings.rows[21105] = "Con %$PRODUIT_CONNEXION";  // its own token: not scanned again
  const CEditionTexts table(ConnectionManagerEditionIds(), strings.Loader());
  // Pass 0 gives "Suite with %$DIAGNOSTIC" and pass 6 turns that into "Suite with Doctor of
  // %$GROUPE". Pass 0 does not run again, so the last token remains.
  EXPECT_EQ(table.Substitute("%$GROUPE"), "Suite with Doctor of %$GROUPE");
  EXPECT_EQ(table.Substitute("%$DIAGNOSTIC"), "Doctor of %$GROUPE");
  EXPECT_EQ(table.Substitute("%$PRODUIT_CONNEXION"), "Con %$PRODUIT_CONNEXION");
}

TEST(EditionTexts, GetTextCoversNineteenSlots) {
  const CEditionTexts table(ConnectionManagerEditionIds(), TestEdition().Loader());
  EXPECT_EQ(table.GetText(0), std::optional<std::string_view>("Suite"));
  EXPECT_EQ(table.GetText(7), std::optional<std::string_view>("Setup-CM"));
  EXPECT_EQ(table.GetText(14), std::optional<std::string_view>("EDGE/GPRS"));
  EXPECT_EQ(table.GetText(18), std::optional<std::string_view>("CDMA"));
  // Slot 19 is the first one out of range. It answers nothing at all, unlike an empty slot, which
  // answers an empty text.
  EXPECT_EQ(table.GetText(19), std::nullopt);
  EXPECT_EQ(CEditionTexts::TokenName(4), std::optional<std::string_view>("PRODUIT_SYNCHRONISATION"));
}

TEST(EditionTexts, LoadStringSubstitutesAndCuts) {
  StringTable strings = TestEdition();
  strings.rows[501] = std::string(1500, 'x');
  strings.rows[502] = "%$URL";
  const CEditionTexts table(ConnectionManagerEditionIds(), strings.Loader());
  EXPECT_EQ(table.LoadString(500), "Start Connector");
  EXPECT_EQ(table.LoadString(501).size(), CEditionTexts::kMaxText);
  // Slot 12 is empty here, so the substitution leaves nothing and the loaded text comes back with
  // its token.
  EXPECT_EQ(table.LoadString(502), "%$URL");
  EXPECT_EQ(table.LoadString(999), "");
}

// Where the 1023-byte cut of a slot text falls, on the page the texts are
// in: a character of several bytes is never split, and on 1252 every byte
// is a character, however it would read as UTF-8.
TEST(EditionTexts, LongSlotTextsAreCutWithoutSplittingACharacter) {
  struct Case {
    plat::CodePageId page;
    std::string across;  // the two bytes at 1022 and 1023
    std::size_t kept;
  };
  // The limit of 1023 bytes ends between the two bytes of `across`. On the UTF-8 page the first
  // byte alone would be half a character, so 1022 bytes are kept; on 1252 it stands by itself and
  // 1023 are kept.
  const Case cases[] = {
      {plat::kCodePageUtf8, "\xC3\xA9", 1022},     // "é" in UTF-8
      {plat::kCodePageWestern, "\xC3\xA9", 1023},  // "Ã©" on 1252: two characters
      {plat::kCodePageWestern, "\xC0\xB0", 1023},  // "À°"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Has to come before the table, because the constructor cuts the slot texts and the cut
    // depends on the page.
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    StringTable strings = TestEdition();
    const std::string text = std::string(1022, 'a') + c.across + "tail";
    strings.rows[21108] = text;
    const CEditionTexts table(ConnectionManagerEditionIds(), strings.Loader());
    EXPECT_EQ(table.GetText(6), std::optional<std::string_view>(text.substr(0, c.kept)));
    EXPECT_EQ(CutText(text, 1023), text.substr(0, c.kept));
  }
}

TEST(EditionTexts, WorkBuffersBoundTheResult) {
  const CEditionTexts table(ConnectionManagerEditionIds(), TestEdition().Loader());
  // The input is taken up to 7999 bytes and each pass keeps 4095.
  EXPECT_EQ(table.Substitute(std::string(9000, 'q')).size(), CEditionTexts::kMaxPassOutput);
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "%$UMTS_EDGE_GPRS_X";  // 36000 bytes in, far more out
  const std::string out = table.Substitute(many);
  // The result is well under the limit. Pass 0 replaces nothing but already cuts the text to 4095
  // bytes, which is 227 tokens of 18 bytes and 9 bytes over. Pass 15 then makes 227 * 14 + 9 =
  // 3187 bytes.
  EXPECT_LE(out.size(), CEditionTexts::kMaxPassOutput);
  EXPECT_EQ(out.substr(0, 28), "UMTS/EDGE/GPRSUMTS/EDGE/GPRS");
}

TEST(EditionTexts, BufferFormCutsToCapacityAndTerminates) {
  const CEditionTexts table(ConnectionManagerEditionIds(), TestEdition().Loader());
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(table.Substitute("%$DIAGNOSTIC rules", buffer, 5), 4u);
  EXPECT_STREQ(buffer, "Doct");
  // "Doct" takes indexes 0 to 3 and the terminator index 4, so index 5 shows that nothing is
  // written past the capacity.
  EXPECT_EQ(buffer[5], '#');
  EXPECT_EQ(table.Substitute("x", buffer, 0), 0u);
  EXPECT_EQ(table.Substitute("x", nullptr, 4), 0u);
}

// A menu tree of the kind the user-interface layer adapts to EditionMenu.
class FakeMenu : public EditionMenu {
 public:
  struct Item {
    ItemKind kind;
    unsigned id;
    bool grayed;
    std::string text;
    std::unique_ptr<FakeMenu> sub;
    // Counts SetItemText calls, which tells an untouched item from one rewritten with the same
    // text.
    int writes = 0;
  };
  std::vector<Item> items;

  // Returns the menu itself so that calls can be chained. A SubMenu item gets an empty child menu,
  // owned by the item, which the test fills through items[n].sub.
  FakeMenu& Add(ItemKind kind, unsigned id, std::string text, bool grayed = false) {
    items.push_back(Item{kind, id, grayed, std::move(text), nullptr});
    if (kind == ItemKind::SubMenu) items.back().sub = std::make_unique<FakeMenu>();
    return *this;
  }
  std::size_t ItemCount() const override { return items.size(); }
  // at() throws for a position outside the menu, so a walk that runs too far fails the test.
  ItemKind KindOf(std::size_t p) const override { return items.at(p).kind; }
  std::string ItemText(std::size_t p) const override { return items.at(p).text; }
  void SetItemText(std::size_t p, std::string_view text) override {
    items.at(p).text = text;
    ++items.at(p).writes;
  }
  EditionMenu* SubMenu(std::size_t p) override { return items.at(p).sub.get(); }
};

TEST(EditionTexts, SubstituteMenuReachesEveryTextItem) {
  using K = EditionMenu::ItemKind;
  FakeMenu bar;
  bar.Add(K::Text, 100, "&%$DIAGNOSTIC")
      .Add(K::Separator, 0, "")
      .Add(K::OwnerDrawn, 101, "%$GSM_X")
      .Add(K::Text, 102, "About %$PRODUIT_CONNEXION...", /*grayed=*/true)
      .Add(K::Text, 103, "Exit")
      .Add(K::SubMenu, 0, "%$GROUPE tools")
      .Add(K::Text, 104, std::string(1500, 'x') + "%$GSM_X");
  // Two levels of sub-menus, so the walk has to recurse more than once to reach item 300.
  bar.items[5].sub->Add(K::Text, 200, "%$AIDE_CONNEXION").Add(K::SubMenu, 0, "More");
  bar.items[5].sub->items[1].sub->Add(K::Text, 300, "%$UMTS_X only");

  const CEditionTexts table(ConnectionManagerEditionIds(), TestEdition().Loader());
  table.SubstituteMenu(bar);

  EXPECT_EQ(bar.items[0].text, "&Doctor");
  EXPECT_EQ(bar.items[0].id, 100u);
  EXPECT_EQ(bar.items[2].text, "%$GSM_X") << "owner-drawn items draw their own text";
  EXPECT_EQ(bar.items[2].writes, 0);
  EXPECT_EQ(bar.items[3].text, "About Connector...") << "a greyed item is shown too";
  EXPECT_TRUE(bar.items[3].grayed);
  EXPECT_EQ(bar.items[4].writes, 0) << "items without tokens are not rewritten";
  EXPECT_EQ(bar.items[5].text, "%$GROUPE tools") << "a sub-menu's title is left to its caller";
  EXPECT_EQ(bar.items[5].writes, 0);
  EXPECT_EQ(bar.items[5].sub->items[0].text, "Connect Guide");
  EXPECT_EQ(bar.items[5].sub->items[1].sub->items[0].text, "UMTS only");
  EXPECT_EQ(bar.items[1].writes, 0);
  // 1500 + 3 bytes, above the 1023 that SubstituteString would allow.
  EXPECT_EQ(bar.items[6].text.size(), 1503u) << "a menu text is not cut to a slot's length";
  EXPECT_EQ(bar.items[6].text.substr(1500), "GSM");
}

TEST(EditionTexts, ProcessTableIsMadeOnceFromTheFirstCall) {
  FreeEditionTexts();
  StringTable first = TestEdition();
  StringTable second = TestEdition();
  second.rows[21108] = "Other";
  const CEditionTexts& a = GetEditionTexts(PhoneManagerEditionIds(), first.Loader());
  const CEditionTexts& b = GetEditionTexts(ConnectionManagerEditionIds(), second.Loader());
  EXPECT_EQ(&a, &b);
  // Both halves matter: "Other" would mean that the second loader was used, "Setup-CM" the second
  // id set.
  EXPECT_EQ(GetEditionTexts().Substitute("%$DIAGNOSTIC %$INSTALLER"), "Doctor Setup-PM");
  FreeEditionTexts();
  // Without a program's table: this build's edition.
  EXPECT_EQ(GetEditionTexts().Substitute("%$DIAGNOSTIC"), EditionDefaultString(21108));
  // If the default were empty, the comparison above would hold between two empty texts and prove
  // nothing.
  EXPECT_FALSE(EditionDefaultString(21108).empty());
  FreeEditionTexts();
}

}  // namespace
}  // namespace nuvedition
