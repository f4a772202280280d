// The object list's rules: the three levels' columns and widths, every
// cell's text over the built-in French texts, the sort tables (folders
// before objects both ways, a flip and a new column, objects the cache
// lacks first), the selection after refills, the pane's notices, the keys
// one by one, the start of a label edit and a text cut to its cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/ObjectList.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "platform/text/Unicode.h"

namespace {

using namespace kvshx;

// An object of the view's phone as the cache answers for it.
class StateObject : public ICacheObjectLink {
 public:
  // An empty optional stands for a state the cache cannot give: the matching getter then answers
  // false. A value of 0 is different, as it reads successfully and shows up in a cell as
  // "Inconnu:0".
  StateObject(std::u16string id, std::optional<std::uint32_t> sync, std::optional<std::uint32_t> cache)
      : id_(std::move(id)), sync_(sync), cache_(cache) {}
  std::u16string ObjectId() const override { return id_; }
  bool GetCacheState(std::uint32_t& state) override { return Read(cache_, state); }
  bool GetSyncState(std::uint32_t& state) override { return Read(sync_, state); }
  // The setters store nothing and only count the call; the comma operator then yields true, so the
  // caller sees a write that succeeded. The cell test checks afterwards that the count is still 0.
  bool SetCacheState(std::uint32_t) override { return ++writes, true; }
  bool SetSyncState(std::uint32_t) override { return ++writes, true; }
  int writes = 0;

 private:
  // On failure the caller's variable is left as it was, so the return value has to be looked at
  // before the state is used.
  static bool Read(const std::optional<std::uint32_t>& value, std::uint32_t& state) {
    if (!value) return false;
    state = *value;
    return true;
  }
  std::u16string id_;
  std::optional<std::uint32_t> sync_, cache_;
};

// Comparing in UTF-8 lets the expected texts be plain string literals and makes a failed check
// print readable text.
std::string U8(std::u16string_view text) { return plat::WideToUtf8(text); }

// Gives the list functions the same sources as a view has, but backed by two maps that each test
// fills itself. Items made through Phone, Folder and Object belong to the fixture, so a test must
// not delete them.
class ObjectListTest : public ::testing::Test {
 protected:
  ObjectListTest() : module_(CResourceModule::LoadOwn()), names_(module_.get()) {
    sources_.module = module_.get();
    sources_.names = &names_;
    // The lookups capture the fixture and search the maps at call time, so a test may add phones
    // and objects after construction. An unknown phone gives nullopt, which is not the same as a
    // known phone that is disconnected: the first has an empty state cell, the second says so in
    // words.
    sources_.phones = [this](std::u16string_view name) -> std::optional<CListPhoneState> {
      const auto found = phones_.find(std::u16string(name));
      if (found == phones_.end()) return std::nullopt;
      return found->second;
    };
    // A null pointer means the cache lacks the object. The state cells are then empty, and a sort
    // row has no state.
    sources_.objects = [this](std::u16string_view id) -> std::shared_ptr<ICacheObjectLink> {
      const auto found = objects_.find(std::u16string(id));
      return found != objects_.end() ? found->second : nullptr;
    };
  }
  // The items are released in the destructor's body because the members, pidl_ among them, are
  // still alive there; they are destroyed only after the body ends.
  ~ObjectListTest() override {
    for (plat::LPITEMIDLIST item : items_) pidl_.Delete(item);
  }

  plat::LPITEMIDLIST Phone(std::u16string_view name) { return Keep(pidl_.CreatePhoneItem(name)); }
  plat::LPITEMIDLIST Folder(std::u16string_view name) {
    CPidlFindData data;
    data.dwFileAttributes = kPidlDirectory;
    return Keep(pidl_.CreateFolderItem(name, data));
  }
  // The size is split into two 32-bit halves, as in the Windows find data. For 5 GB (5ull << 30,
  // or 0x140000000) the high half is 1 and the low half 0x40000000, so a reader of the low half
  // alone would show 1 GB.
  plat::LPITEMIDLIST Object(std::u16string_view name, std::uint64_t size, std::u16string_view id) {
    CPidlFindData data;
    data.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
    data.nFileSizeLow = static_cast<std::uint32_t>(size);
    data.dwFileAttributes = kPidlNormalFile;
    return Keep(pidl_.CreateItem(PT_FILE, name, data, id));
  }
  // The order is sync state first, then cache state, the same as columns 3 and 4 of the object
  // level. A second call with the same id replaces the object, and its write count starts again at
  // 0.
  void Cache(std::u16string id, std::optional<std::uint32_t> sync, std::optional<std::uint32_t> cache) {
    objects_[id] = std::make_shared<StateObject>(id, sync, cache);
  }
  std::string Cell(plat::LPCITEMIDLIST item, int column) { return U8(ListCellText(sources_, item, column)); }

  // The order of these members matters: names_ is built from module_.get(), so module_ has to be
  // declared before it. sources_ keeps plain pointers to both and owns neither.
  std::unique_ptr<CResourceModule> module_;
  CCategoryNames names_;
  CListCellSources sources_;
  std::map<std::u16string, CListPhoneState> phones_;
  std::map<std::u16string, std::shared_ptr<StateObject>> objects_;
  CPidlMgr pidl_;

 private:
  // The check is a non-fatal EXPECT because the fatal ASSERT macros can only be used in functions
  // returning void. A test therefore goes on after a failed creation, with a null item.
  plat::LPITEMIDLIST Keep(plat::LPITEMIDLIST item) {
    EXPECT_NE(item, nullptr);
    items_.push_back(item);
    return item;
  }
  std::vector<plat::LPITEMIDLIST> items_;
};

TEST_F(ObjectListTest, EachLevelHasItsColumnsTitlesAndWidths) {
  EXPECT_EQ(ListLevelOfKind(PT_NONE), EListLevel::Phones);
  EXPECT_EQ(ListLevelOfKind(PT_ROOT), EListLevel::Folders);
  EXPECT_EQ(ListLevelOfKind(PT_FOLDER), EListLevel::Objects);
  // The vectors titles and formats run parallel to the level's columns. stored is the saved width
  // record given to the function, widths what it must return, and toStore the indexes of the
  // columns whose default has to be saved.
  struct LevelCase {
    EListLevel level;
    std::vector<std::string> titles;
    std::vector<int> formats;
    std::vector<std::int32_t> stored;
    std::vector<std::int32_t> widths;
    std::vector<int> toStore;
  };
  // Only the object level takes its widths from the record: the phones and folders pass 300 for
  // each column and still get 160, 80 and 220. In the object level a stored 0 counts as not set,
  // so {200, 0, 95, 0, 0} becomes {200, 80, 95, 160, 120} and columns 1, 3 and 4 are reported for
  // saving.
  const LevelCase cases[] = {
      {EListLevel::Phones, {"Nom", "Type", "Mobile"}, {0, 0, 0}, {300, 300, 300}, {160, 80, 220}, {}},
      {EListLevel::Folders, {"Nom", "Type"}, {0, 0}, {300, 300}, {160, 80}, {}},
      {EListLevel::Objects,
       {"Nom", "Taille", "Type", "Etat de la synchronisation", "Statut"},
       {0, 1, 0, 0, 0},
       {200, 0, 95, 0, 0},
       {200, 80, 95, 160, 120},
       {1, 3, 4}},
      // A record shorter than the columns (an older installation's) leaves the rest at their defaults.
      {EListLevel::Objects, {"Nom", "Taille", "Type", "Etat de la synchronisation", "Statut"}, {0, 1, 0, 0, 0},
       {55}, {55, 80, 80, 160, 120}, {1, 2, 3, 4}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    const auto columns = ListColumnsOf(c.level);
    // Fatal on purpose: the loop below indexes titles and formats by the column number and would
    // read past their end if the level had more columns than expected.
    ASSERT_EQ(columns.size(), c.titles.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(U8(module_->StringOrEmpty(columns[i].titleId)), c.titles[i]) << i;
      EXPECT_EQ(columns[i].format, c.formats[i]) << i;
    }
    // A fresh vector for each case, so indexes reported for one level cannot be mistaken for those
    // of the next.
    std::vector<int> toStore;
    EXPECT_EQ(ListColumnWidths(c.level, c.stored, &toStore), c.widths);
    EXPECT_EQ(toStore, c.toStore);
  }
  // A divider's default is the same width that an unset column of the object level gets. A column
  // outside 0 to 4 has none, which is told by nullopt and not by a width of 0.
  const std::pair<int, std::optional<std::int32_t>> dividers[] = {{0, 160}, {1, 80},          {2, 80},
                                                                  {3, 160}, {4, 120},         {5, std::nullopt},
                                                                  {-1, std::nullopt}};
  for (const auto& [column, width] : dividers) EXPECT_EQ(DividerDefaultWidth(column), width) << column;
}

TEST_F(ObjectListTest, FolderKindAndPhoneOfTheView) {
  // The two flags are connected, then busy. Both phones here are known to the lookup, so "Bureau"
  // is still the phone of its view although it is disconnected.
  phones_[u"Mon Mobile"] = {true, false};
  phones_[u"Bureau"] = {false, false};
  // The first four fields are the arguments, with firstKind and firstName describing the first
  // item of the path; the last three are the expected answer.
  struct KindCase {
    std::u16string path;
    std::uint32_t category;
    std::uint32_t firstKind;
    std::u16string firstName;
    std::uint32_t kind;
    std::string mobile;
    bool connected;
  };
  // With a category the kind is the category's own number, as in "Mon Mobile\\Images", which gives
  // 1. Without one, a known phone gives kListKindPhone. "Ancien" is not in the map: alone it gives
  // 0, but under it the folder "Sons" keeps its category 2, with an empty phone name.
  const KindCase cases[] = {
      {u"", 0, PT_NONE, u"", kListKindRoot, "", false},
      {u"Mon Mobile", 0, PT_ROOT, u"Mon Mobile", kListKindPhone, "Mon Mobile", true},
      {u"Mon Mobile\\Images", 1, PT_ROOT, u"Mon Mobile", 1, "Mon Mobile", true},
      {u"Bureau\\Vidéos", 8, PT_ROOT, u"Bureau", 8, "Bureau", false},
      // The product's own name stands for the root, even when a phone is called so.
      {u"Dravinsel Multimedia", 0, PT_ROOT, u"Dravinsel Multimedia", kListKindRoot, "", false},
      // A phone nobody detected: no kind, no phone of the view.
      {u"Ancien", 0, PT_ROOT, u"Ancien", 0, "", false},
      {u"Ancien\\Sons", 2, PT_ROOT, u"Ancien", 2, "", false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(U8(c.path));
    const CListFolderKind kind = ListFolderKindOf(c.path, c.category, c.firstKind, c.firstName, sources_.phones);
    EXPECT_EQ(kind.kind, c.kind);
    EXPECT_EQ(U8(kind.mobile), c.mobile);
    EXPECT_EQ(kind.connected, c.connected);
  }
  // The category numbers are 1, 2 and 8, so a range check would be wrong: 4 lies between them and
  // is not a media folder.
  EXPECT_TRUE(IsMediaFolderKind(1) && IsMediaFolderKind(2) && IsMediaFolderKind(8));
  EXPECT_FALSE(IsMediaFolderKind(0) || IsMediaFolderKind(4) || IsMediaFolderKind(kListKindPhone));
}

TEST_F(ObjectListTest, EveryCellOfTheThreeLevels) {
  phones_[u"Connecté"] = {true, false};
  phones_[u"Occupé"] = {true, true};
  phones_[u"Parti"] = {false, false};
  // Each object covers another pair of states. The number after the colon in a cell is the raw
  // state: 0x8 | 0x10 is shown as "Téléchargé (Modifié):24", one label for the two bits together,
  // and 0x20 as "A Supprimer:32".
  Cache(u"OID-1", 2, 0x2);
  Cache(u"OID-2", 4, 0x8 | 0x10);
  Cache(u"OID-3", 8, 0x4);
  Cache(u"OID-4", 4, 0x20);
  Cache(u"OID-5", 0, 0);  // states a device file with empty fields leaves
  struct CellCase {
    plat::LPITEMIDLIST item;
    std::vector<std::string> cells;  // columns 0 to 4
  };
  // Sizes are cut to three significant digits with a French comma: 1536 / 1024 gives "1,50 Ko",
  // while 1023 stays in bytes. For a phone, column 2 holds its connection state and not a type.
  const CellCase cases[] = {
      {Phone(u"Connecté"), {"Connecté", "Mobile", "Le mobile est connecté et en service.", "", ""}},
      {Phone(u"Occupé"), {"Occupé", "Mobile", "Le mobile est occupé par une autre application.", "", ""}},
      {Phone(u"Parti"), {"Parti", "Mobile", "Le mobile est déconnecté ou hors service.", "", ""}},
      {Phone(u"Inconnu"), {"Inconnu", "Mobile", "", "", ""}},
      {Folder(u"Images"), {"Images", "Dossier", "", "", ""}},
      {Object(u"plage.jpg", 1536, u"OID-1"),
       {"plage.jpg", "1,50 Ko", "", "A Synchroniser:2", "Nouveau:2"}},
      {Object(u"son.mid", 1023, u"OID-2"), {"son.mid", "1023 octets", "", "Synchronisé:4", "Téléchargé (Modifié):24"}},
      {Object(u"film.3gp", 5ull << 30, u"OID-3"), {"film.3gp", "5,00 Go", "", "Archivé:8", "Non Téléchargé:4"}},
      {Object(u"vieux.gif", 10 * 1024 * 1024 + 1, u"OID-4"), {"vieux.gif", "10,0 Mo", "", "Synchronisé:4", "A Supprimer:32"}},
      {Object(u"vide.png", 0, u"OID-5"), {"vide.png", "0 octets", "", "Inconnu:0", "Inconnu:0"}},
      // The cache lacks the object: its state cells stay empty. (Column 2 of an
      // object is its type text, checked against the item's own.)
      {Object(u"perdu.png", 150 * 1024, u"OID-9"), {"perdu.png", "150 Ko", "", "", ""}},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(U8(CPidlMgr::GetName(c.item)));
    // Every row is asked for all five columns, also those its level does not have; these must come
    // back empty. Each cells vector therefore needs five entries, and the third one of an object
    // is never compared.
    for (int column = 0; column < 5; ++column) {
      if (column == 2 && CPidlMgr::GetKind(c.item) == PT_FILE) {
        EXPECT_EQ(Cell(c.item, 2), U8(CPidlMgr::GetTypeText(c.item)));
        continue;
      }
      EXPECT_EQ(Cell(c.item, column), c.cells[column]) << column;
    }
  }
  // Reading a cell must not change the object, even where its state has no label, as with the
  // zeros of OID-5.
  for (const auto& [id, object] : objects_) EXPECT_EQ(object->writes, 0) << U8(id);
  // A cell is cut to the list's buffer.
  EXPECT_EQ(U8(ListCellText(sources_, cases[0].item, 2, 11)), "Le mobile ");
}

// The sizes as the desktop writes them, in the interface's language: three
// significant digits cut (never rounded up), the unit in each language's form.
TEST(ObjectListSizeTest, SizesInEachLanguage) {
  struct SizeCase {
    std::uint64_t size;
    const char* english;
    const char* french;
  };
  // The values sit on the edges between units. 2437 / 1024 is 2.3799 and is cut to 2.37, where
  // rounding would give 2.38. 1048575 is one byte short of 1 MB and stays "1023 KB" instead of
  // becoming 1024 KB or 1.00 MB.
  const SizeCase cases[] = {{0, "0 bytes", "0 octets"},          {1023, "1023 bytes", "1023 octets"},
                            {1024, "1.00 KB", "1,00 Ko"},        {2437, "2.37 KB", "2,37 Ko"},
                            {1048575, "1023 KB", "1023 Ko"},     {10 * 1024 * 1024 + 1, "10.0 MB", "10,0 Mo"},
                            {5ull << 30, "5.00 GB", "5,00 Go"},  {3ull << 40, "3.00 TB", "3,00 To"}};
  for (const SizeCase& c : cases) {
    EXPECT_EQ(U8(kvshx::FormatByteSize(c.size, false)), c.english) << c.size;
    EXPECT_EQ(U8(kvshx::FormatByteSize(c.size, true)), c.french) << c.size;
  }
}

TEST_F(ObjectListTest, StateCellsReadBack) {
  // Exactly one colon with a number after it is accepted. 4294967295 is the largest 32-bit value
  // and is read, while one more overflows and gives nothing instead of wrapping to 0. The text
  // before the colon may be empty and a space after the digits is ignored, so ":24 " reads as 24.
  const std::pair<std::u16string, std::optional<std::uint32_t>> values[] = {
      {u"Nouveau:2", 2}, {u"A Supprimer:32", 32}, {u"x:4294967295", 4294967295u}, {u"x:4294967296", std::nullopt},
      {u"Nouveau", std::nullopt}, {u"Nouveau:", std::nullopt}, {u"a:b:3", std::nullopt}, {u":24 ", 24}};
  for (const auto& [text, value] : values) EXPECT_EQ(StateCellValue(text), value) << U8(text);
  // The label is the text before the colon; a text without a colon is returned whole.
  EXPECT_EQ(StateCellLabel(u"Téléchargé (Modifié):24"), u"Téléchargé (Modifié)");
  EXPECT_EQ(StateCellLabel(u"sans valeur"), u"sans valeur");
}

TEST_F(ObjectListTest, SortTables) {
  // Rows as a category folder's list (and a phone's, for the folder rows) holds them.
  const std::vector<CListSortRow> rows = {
      {PT_FILE, u"b.jpg", u"JPEG", 300, 4},   // 0
      {PT_FOLDER, u"Sons", u"Dossier", 0, {}},  // 1
      {PT_FILE, u"A.png", u"PNG", 100, 2},    // 2
      {PT_FILE, u"c.gif", u"GIF", 200, {}},   // 3: the cache lacks it
      {PT_FOLDER, u"Images", u"Dossier", 0, {}},  // 4
      {PT_FILE, u"a.bmp", u"bmp", 100, 8},    // 5
      {PT_FILE, u"d.jpg", u"jpeg", 50, {}},   // 6: the cache lacks it
  };
  // The order lists indexes into rows in the sequence they are to be shown: {4, 1, ...} puts row
  // 4, "Images", on top.
  struct SortCase {
    int column;
    bool ascending;
    std::vector<std::size_t> order;
  };
  // On the size column the folders are not held first: they count as 0 and come last when
  // descending. Rows 2 and 5, both of size 100, stay in list order both ways, so descending is not
  // simply the ascending result reversed. On the type column "Dossier" comes before "bmp" although
  // b precedes d, because there the folders go first.
  const SortCase cases[] = {
      {0, true, {4, 1, 5, 2, 0, 3, 6}},
      {0, false, {1, 4, 6, 3, 0, 2, 5}},  // the folders stay first
      {1, true, {1, 4, 6, 2, 5, 3, 0}},   // sizes, equal ones in list order
      {1, false, {0, 3, 2, 5, 6, 1, 4}},
      {2, true, {1, 4, 5, 3, 0, 6, 2}},   // types without case, equal ones in list order
      {3, true, {1, 3, 4, 6, 2, 0, 5}},   // the missing (and folders) first, then by state
      {3, false, {1, 3, 4, 6, 5, 0, 2}},  // ... both ways
      {7, true, {0, 1, 2, 3, 4, 5, 6}},   // no such column: as listed
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << (c.ascending ? " up" : " down"));
    // The rows themselves are passed as const and stay in place; only the indexes are ordered.
    EXPECT_EQ(SortListRows(rows, c.column, c.ascending), c.order);
  }
  // The comparison is a total order: never both a < b and b < a.
  for (int column = 0; column < 5; ++column) {
    // Each row is also compared with itself. There ab equals ba, so the check can hold only if the
    // result is 0. A comparison that breaks this symmetry must not be given to the standard sort
    // algorithms, whose behaviour is undefined without a consistent order.
    for (const bool ascending : {true, false}) {
      for (const CListSortRow& a : rows) {
        for (const CListSortRow& b : rows) {
          const int ab = CompareListRows(a, b, column, ascending), ba = CompareListRows(b, a, column, ascending);
          EXPECT_EQ(ab < 0, ba > 0) << column << U8(a.name) << U8(b.name);
        }
      }
    }
  }
}

TEST_F(ObjectListTest, SortRowsReadTheStateOfTheSortColumnOnce) {
  // S1 has both states, S2 has a sync state but no readable cache state, and S3 is never added to
  // the cache.
  Cache(u"S1", 4, 0x8);
  Cache(u"S2", 2, std::nullopt);
  const plat::LPITEMIDLIST one = Object(u"un.jpg", 10, u"S1"), two = Object(u"deux.jpg", 20, u"S2"),
                           lost = Object(u"trois.jpg", 30, u"S3");
  // The column decides which state goes into the row: 3 takes the sync state and 4 the cache
  // state. For column 0 the row has none, although the cache knows the object.
  EXPECT_EQ(ListSortRowOf(one, 3, sources_.objects).state, 4u);
  EXPECT_EQ(ListSortRowOf(one, 4, sources_.objects).state, 8u);
  EXPECT_EQ(ListSortRowOf(one, 0, sources_.objects).state, std::nullopt);
  // An object whose state cannot be read and an object the cache lacks end up alike, with no
  // state; sorting then puts both among the missing rows.
  EXPECT_EQ(ListSortRowOf(two, 4, sources_.objects).state, std::nullopt);
  EXPECT_EQ(ListSortRowOf(lost, 3, sources_.objects).state, std::nullopt);
  const CListSortRow row = ListSortRowOf(two, 1, sources_.objects);
  EXPECT_EQ(row.kind, PT_FILE);
  EXPECT_EQ(U8(row.name), "deux.jpg");
  EXPECT_EQ(row.size, 20u);
}

TEST_F(ObjectListTest, ColumnClicksFlipOrStartAscending) {
  // The state is carried from click to click, so the cases below form one sequence and cannot be
  // reordered.
  CListSortState state;  // column 0 ascending
  struct ClickCase {
    int clicked;
    int column;
    bool ascending;
    std::vector<int> images;  // the five header images afterwards
  };
  // Image 1 marks the ascending sort column, 0 the descending one and 2 every other column. The
  // first click on column 0 flips the initial ascending order to descending. Column 3 then starts
  // ascending, and so does column 1 after it, although column 3 was left descending.
  const ClickCase clicks[] = {
      {0, 0, false, {0, 2, 2, 2, 2}}, {0, 0, true, {1, 2, 2, 2, 2}}, {3, 3, true, {2, 2, 2, 1, 2}},
      {3, 3, false, {2, 2, 2, 0, 2}}, {1, 1, true, {2, 1, 2, 2, 2}},
  };
  for (const ClickCase& c : clicks) {
    state = SortAfterColumnClick(state, c.clicked);
    EXPECT_EQ(state.column, c.column);
    EXPECT_EQ(state.ascending, c.ascending);
    EXPECT_EQ(state.lastColumn, c.clicked);
    std::vector<int> images;
    for (int column = 0; column < 5; ++column) images.push_back(SortHeaderImage(state, column));
    EXPECT_EQ(images, c.images);
  }
}

TEST_F(ObjectListTest, SelectionAfterRefills) {
  const std::vector<std::u16string> after = {u"O1", u"O2", u"O3-renamed-keeps-id", u"O4", u"O5"};
  // Gives the id of the row at an index after the refill. Row 2 answers "O3" while its entry in
  // the list differs, so a match there can only come from the id. The index has to stay below 5,
  // the size of the list.
  const auto idOf = [&](int i) -> std::optional<std::u16string> {
    if (i == 2) return u"O3";
    return after[i];
  };
  // The three flags are handed over in the order they are declared in, and firstId is the id of
  // the first selected object before the refill.
  struct RefillCase {
    const char* what;
    int oldCount;
    std::vector<int> selected;
    bool keepFocused, matchById, keepSelection;
    std::u16string firstId;
    int newCount;
    std::vector<int> expectSelected;
    int focused, visible;
  };
  // Where several rules could apply, the counts decide under keepSelection: from 3 to 5 rows
  // selects the new rows 3 and 4, and from 5 to 4 selects row 0. In the clamped case matchById is
  // off, so "O5" is ignored and the old place 4 becomes 1, the last of two rows. An empty list
  // gives -1 for both focused and visible.
  const RefillCase cases[] = {
      {"two objects added: exactly the two new ones", 3, {1}, false, false, true, u"", 5, {3, 4}, 3, -1},
      {"an object gone: the first one", 5, {4}, false, false, true, u"", 4, {0}, 0, 0},
      {"same count: the selection again", 5, {1, 3}, false, false, true, u"", 5, {1, 3}, 1, -1},
      {"the renamed object found by its id", 5, {0}, true, true, false, u"O3", 5, {2}, 2, 2},
      {"id not found: the same place", 5, {4}, true, true, false, u"gone", 5, {4}, 4, 4},
      {"the place clamped to the new count", 5, {4}, true, false, false, u"O5", 2, {1}, 1, 1},
      {"nothing selected: the first item", 5, {}, true, true, false, u"", 5, {0}, 0, 0},
      {"the list emptied", 5, {2}, true, true, true, u"", 0, {}, -1, -1},
  };
  for (const RefillCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The work has two halves: this call records the selection with the old row count before the
    // refill, and the next one turns that record into a selection once the new count is known.
    const CListSelectionMemory memory =
        RememberListSelection(c.oldCount, c.selected, c.keepFocused, c.matchById, c.keepSelection, c.firstId);
    const CListSelection selection = ListSelectionAfterRefill(memory, c.newCount, idOf);
    EXPECT_EQ(selection.selected, c.expectSelected);
    EXPECT_EQ(selection.focused, c.focused);
    EXPECT_EQ(selection.visible, c.visible);
  }
}

TEST_F(ObjectListTest, NoticesOfTheSelection) {
  using Texts = std::array<std::u16string, 6>;
  // The notices use two kinds of blank text: a single space in each of the six places, or six
  // truly empty strings. The flag of ListPlainNotification chooses between them, and comparing the
  // whole array keeps the two apart.
  const Texts spaces = {u" ", u" ", u" ", u" ", u" ", u" "};
  const Texts empty = {};
  struct NoticeCase {
    const char* what;
    CViewNotification notice;
    std::uint32_t code, value2, value3;
    Texts texts;
  };
  const CObjectFiles files = {u"/w/plage.jpg", u"/t/plage.jpg", u"/t/plage_p.jpg"};
  // Opening an object differs from selecting it by the code alone, 7 instead of 1; the six texts
  // are the same. The last argument of ObjectSelectedNotification comes back as m_nValue3. A phone
  // fills only the fifth text with its name, and the others stay single spaces.
  const NoticeCase cases[] = {
      {"a click on nothing", ListPlainNotification(kNotifyCleared, true), 8, 0, 0, spaces},
      {"emptied after a change", ListPlainNotification(kNotifyCleared, false), 8, 0, 0, empty},
      {"selection gone", ListPlainNotification(kNotifyNoSelection, true), 9, 0, 0, spaces},
      {"a folder", ListPlainNotification(kNotifySelected, true), 1, 0, 0, spaces},
      {"a phone", PhoneSelectedNotification(u"Mon Mobile"), 1, 0, 0, {u" ", u" ", u" ", u" ", u"Mon Mobile", u" "}},
      {"an object", ObjectSelectedNotification(false, files, u"OID", u"Mon Mobile", u"plage.jpg", 1), 1, 0, 1,
       {files.workFile, files.transferedFile, files.transferedPreview, u"OID", u"Mon Mobile", u"plage.jpg"}},
      {"an object opened", ObjectSelectedNotification(true, files, u"OID", u"Mon Mobile", u"plage.jpg", 0), 7, 0, 0,
       {files.workFile, files.transferedFile, files.transferedPreview, u"OID", u"Mon Mobile", u"plage.jpg"}},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.notice.m_nCode, c.code);
    EXPECT_EQ(c.notice.m_nValue2, c.value2);
    EXPECT_EQ(c.notice.m_nValue3, c.value3);
    EXPECT_EQ(c.notice.m_Texts, c.texts);
  }
  // The arguments are the cache state's bits and the sync state. A single object gives 0 or 1 in
  // each field, and the last field counts the object itself, so it is 1 even when no state
  // matches.
  EXPECT_EQ(ObjectItemState(0x20 | 0x10 | 0x8 | 0x4 | 0x2, 8), (CPaneItemState{1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ObjectItemState(0x8, 4), (CPaneItemState{0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(ObjectItemState(0, 2), (CPaneItemState{0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(ObjectListTest, MultipleSelections) {
  // The fields are the kind, whether the cache has the object, its cache state and its sync state.
  // "lost" carries 0x8 on purpose: as the cache lacks it, that bit must not be counted.
  const CSelectedListItem marked = {PT_FILE, true, 0x20, 4}, downloaded = {PT_FILE, true, 0x8 | 0x10, 8},
                          modifiedOnly = {PT_FILE, true, 0x10, 4}, lost = {PT_FILE, false, 0x8, 0},
                          phone = {PT_ROOT}, folder = {PT_FOLDER};
  struct MultiCase {
    const char* what;
    std::vector<CSelectedListItem> items;
    CPaneItemState state;
    std::optional<std::uint32_t> code;
  };
  // In the state the first field counts 0x20, the second 0x10, the third 0x8, the sixth sync state
  // 8, and the last all items. Code 12 needs more than half of the objects marked: two of three
  // give it, one of two still gives 11. Objects that are only modified are counted but cause no
  // notice, and neither do folders.
  const MultiCase cases[] = {
      {"two of three marked", {marked, marked, downloaded}, {2, 1, 1, 0, 0, 1, 3}, 12},
      {"one of three marked", {marked, downloaded, downloaded}, {1, 2, 2, 0, 0, 2, 3}, 11},
      {"half marked", {marked, downloaded}, {1, 1, 1, 0, 0, 1, 2}, 11},
      {"the cache lacks one: counted, not its states", {lost, downloaded}, {0, 1, 1, 0, 0, 1, 2}, 11},
      {"only modified objects", {modifiedOnly, modifiedOnly}, {0, 2, 0, 0, 0, 0, 2}, std::nullopt},
      {"phones", {phone, phone}, {0, 0, 0, 0, 0, 0, 2}, 14},
      {"folders", {folder, folder}, {0, 0, 0, 0, 0, 0, 2}, std::nullopt},
      {"nothing", {}, {0, 0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const MultiCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CMultiSelectionNotice notice = MultiSelectionNotice(c.items);
    EXPECT_EQ(notice.state, c.state);
    // Fatal, because the checks below dereference the notification; the next line then skips the
    // cases where neither side has one.
    ASSERT_EQ(notice.notification.has_value(), c.code.has_value());
    if (!c.code) continue;
    EXPECT_EQ(notice.notification->m_nCode, *c.code);
    // The notice for phones, code 14, carries zeros, while those for objects carry
    // kNotifyObjectsValue and 1.
    EXPECT_EQ(notice.notification->m_nValue2, *c.code == 14 ? 0u : kNotifyObjectsValue);
    EXPECT_EQ(notice.notification->m_nValue3, *c.code == 14 ? 0u : 1u);
    EXPECT_EQ(notice.notification->m_Texts, (std::array<std::u16string, 6>{}));
  }
}

TEST_F(ObjectListTest, KeysOneByOne) {
  using A = EListKeyAction;
  // The default result stands for a key the list does not handle: no action and the default
  // command number.
  const CListKeyResult none{};
  const auto pane = [](std::uint32_t command) { return CListKeyResult{A::PaneCommand, command}; };
  // The fields are the folder's kind, whether there is a pane, and whether the pane has unsaved
  // changes. Saving needs both of the last two, as the case "Ctrl+S without a pane" shows.
  const CListKeyView pictures{1, true, false}, sounds{2, true, false}, videos{8, true, false},
      modified{1, true, true}, root{kListKindRoot}, phone{kListKindPhone}, unknown{0};
  struct KeyCase {
    const char* what;
    CListKey key;
    CListKeyView view;
    CListKeyResult result;
  };
  // A key gives its code, then Ctrl, Shift and the typed character. Plus and minus are found by
  // key code on the pad and the main keys, or by character on other layouts. The main plus key
  // needs Shift and the minus key must be without it, since the other way round they type = and _.
  // The command depends on the folder: plus is 1023 in pictures but 1004 in sounds and videos.
  const KeyCase cases[] = {
      {"Enter in sounds", {VK_LIST_RETURN}, sounds, pane(1051)},
      {"Enter in videos", {VK_LIST_RETURN}, videos, pane(1051)},
      {"Enter in pictures", {VK_LIST_RETURN}, pictures, none},
      {"Delete in a media folder", {VK_LIST_DELETE}, sounds, {A::MarkToDelete}},
      {"Delete in the phones", {VK_LIST_DELETE}, root, {A::RemovePhone}},
      {"Delete in a phone's folders", {VK_LIST_DELETE}, phone, none},
      {"Ctrl+A in a media folder", {'A', true}, videos, {A::SelectAll}},
      {"Ctrl+A in a phone's folders", {'A', true}, phone, none},
      {"A alone", {'A', false, false, u'a'}, videos, none},
      {"Ctrl+C", {'C', true}, pictures, {A::Copy}},
      {"Ctrl+C in the phones", {'C', true}, root, none},
      {"Ctrl+Shift+L in pictures", {'L', true, true}, pictures, pane(1011)},
      {"Ctrl+L without Shift", {'L', true, false}, pictures, none},
      {"Ctrl+Shift+R in pictures", {'R', true, true}, pictures, pane(1012)},
      {"Ctrl+Shift+R in sounds", {'R', true, true}, sounds, none},
      {"Ctrl+S with changes", {'S', true}, modified, {A::SavePane}},
      {"Ctrl+S without changes", {'S', true}, pictures, none},
      {"Ctrl+S without a pane", {'S', true}, {1, false, true}, none},
      {"Ctrl+V in a media folder", {'V', true}, sounds, {A::Paste}},
      {"Ctrl+V on a phone", {'V', true}, phone, {A::Paste}},
      {"Ctrl+V in the phones", {'V', true}, root, none},
      {"Apps", {VK_LIST_APPS}, unknown, {A::ContextMenu}},
      {"pad + in pictures", {VK_LIST_ADD}, pictures, pane(1023)},
      {"pad + in sounds", {VK_LIST_ADD}, sounds, pane(1004)},
      {"pad + in the phones", {VK_LIST_ADD}, root, none},
      {"pad - in pictures", {VK_LIST_SUBTRACT}, pictures, pane(1024)},
      {"pad - in videos", {VK_LIST_SUBTRACT}, videos, pane(1005)},
      {"main + with Shift", {VK_LIST_OEM_PLUS, false, true}, pictures, pane(1023)},
      {"main + without Shift (=)", {VK_LIST_OEM_PLUS, false, false, u'='}, pictures, none},
      {"main - without Shift", {VK_LIST_OEM_MINUS}, sounds, pane(1005)},
      {"main - with Shift (_)", {VK_LIST_OEM_MINUS, false, true}, sounds, none},
      {"F2", {VK_LIST_F2}, root, {A::EditLabel}},
      {"a key typing +", {0xDE, false, false, u'+'}, videos, pane(1004)},
      {"a key typing -", {0xDF, false, false, u'-'}, pictures, pane(1024)},
      {"a key typing - with Shift", {0xDF, false, true, u'-'}, pictures, none},
      {"another key", {0x45, false, false, u'e'}, pictures, none},
  };
  for (const KeyCase& c : cases) {
    const CListKeyResult result = ListKeyAction(c.key, c.view);
    EXPECT_EQ(static_cast<int>(result.action), static_cast<int>(c.result.action)) << c.what;
    EXPECT_EQ(result.paneCommand, c.result.paneCommand) << c.what;
  }
}

TEST_F(ObjectListTest, LabelEditStart) {
  // The base request is one that is allowed: a downloaded object, selected and known to the cache,
  // with the edit not begun by a click. The column of -1 does no harm here, as the column counts
  // only when byClick is set.
  const CLabelEditRequest object = {PT_FILE, false, -1, true, true, 0x8, 0, u"vacances.2026.jpg"};
  struct EditCase {
    const char* what;
    CLabelEditRequest request;
    bool allowed;
    std::string text;
    std::int32_t limit;
  };
  // Each case works on its own copy of the base request and changes just what it is about, so a
  // refusal can be put down to that one change.
  const auto with = [&](auto change) {
    CLabelEditRequest request = object;
    change(request);
    return request;
  };
  // Only the last dot starts the extension, so "vacances.2026.jpg" gives "vacances.2026". The
  // limit does not shorten that text: with a limit of 12 all 13 characters are still offered. 0 as
  // the phone's title length means the default of 30. The 0x20 mark wins over 0x8, so a downloaded
  // object marked to delete cannot be renamed. A refusal leaves the text empty and the limit 0.
  const EditCase cases[] = {
      {"a downloaded object: the name without its extension, 30 by default", object, true, "vacances.2026", 30},
      {"the phone's title length", with([](auto& r) { r.maxNameLength = 12; }), true, "vacances.2026", 12},
      {"a name without extension", with([](auto& r) { r.name = u"LISEZMOI"; }), true, "LISEZMOI", 30},
      {"a new object", with([](auto& r) { r.cacheState = 0x2; }), true, "vacances.2026", 30},
      {"not downloaded", with([](auto& r) { r.cacheState = 0x4; }), false, "", 0},
      {"marked to delete", with([](auto& r) { r.cacheState = 0x20 | 0x8; }), false, "", 0},
      {"the cache lacks it", with([](auto& r) { r.objectFound = false; }), false, "", 0},
      {"a folder", with([](auto& r) { r.kind = PT_FOLDER; }), false, "", 0},
      {"a phone", with([](auto& r) { r.kind = PT_ROOT; }), false, "", 0},
      {"nothing selected", with([](auto& r) { r.hasSelection = false; }), false, "", 0},
      {"an empty name", with([](auto& r) { r.name.clear(); }), false, "", 0},
      {"a click on the name", with([](auto& r) { r.byClick = true, r.hitColumn = 0; }), true, "vacances.2026", 30},
      {"a click on the size", with([](auto& r) { r.byClick = true, r.hitColumn = 1; }), false, "", 0},
      {"a click outside the cells", with([](auto& r) { r.byClick = true, r.hitColumn = -1; }), false, "", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CLabelEditStart start = LabelEditStart(c.request);
    EXPECT_EQ(start.allowed, c.allowed);
    EXPECT_EQ(U8(start.text), c.text);
    EXPECT_EQ(start.limit, c.limit);
  }
}

TEST_F(ObjectListTest, TextsCutToTheirCells) {
  // Ten pixels a character.
  const ListTextMeasure tens = [](std::u16string_view text) { return std::optional<int>(int(text.size()) * 10); };
  struct FitCase {
    std::u16string text;
    std::size_t capacity;
    int width;
    std::string fitted;
  };
  // Four pixels of the width are kept free, so 104 leaves 100, ten characters: "Etat de" and the
  // three dots. The capacity includes the closing null character: 7 holds "abc..." and no more. It
  // matters only once a text must be cut, which is why "abcdefgh" passes whole. With a width of 20
  // not even the dots fit, and the text is left alone.
  const FitCase cases[] = {
      {u"court", 260, 54, "court"},           // 50 fits 54 - 4
      {u"courte", 260, 54, "co..."},          // 60 does not: "co..." is 50
      {u"Etat de la synchronisation", 260, 104, "Etat de..."},
      {u"abcdefgh", 7, 1000, "abcdefgh"},      // fits: the capacity plays no part
      {u"abcdefghij", 7, 94, "abc..."},        // "abcdef..." would fit the width, not 7 characters
      {u"abc", 260, 20, "abc"},                // nothing would be left: unchanged
  };
  for (const FitCase& c : cases) {
    std::u16string text = c.text;
    // True means the text could be measured, not that it was cut; a text that fits and one too
    // narrow to cut also return true.
    EXPECT_TRUE(FitTextToWidth(tens, text, c.capacity, c.width));
    EXPECT_EQ(U8(text), c.fitted) << U8(c.text);
  }
  std::u16string text = u"une mesure échoue";
  // A measure that fails returns no width. The function then answers false and must leave the text
  // as it was, not half cut.
  const ListTextMeasure failing = [](std::u16string_view) { return std::optional<int>(); };
  EXPECT_FALSE(FitTextToWidth(failing, text, 260, 10));
  EXPECT_EQ(U8(text), "une mesure échoue");
}

}  // namespace

namespace {

// Binary mode keeps line ends from being translated, so the comparison is of the real bytes. A
// file that cannot be opened gives an empty string and no error, which is why the caller checks
// for emptiness.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ObjectListCacheTest : public kvshxtest::DetectionFixture {};

// Showing objects whose states the texts do not know (a device file with
// empty state fields) leaves them in the cache as they were: the phone's
// file the cache writes afterwards is the same to the byte.
TEST_F(ObjectListCacheTest, DisplayingUnknownStatesWritesNothing) {
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->AddDevice("351234567890123", "MARVO", "M09 GPRS", "Anna", 0x0B, device));
  // The first two pairs have no label in the texts: zeros, and the values 3 and 0x40. The third, 4
  // and 0x8, is a known pair, so ordinary states are checked for changes as well.
  const struct {
    const char* id;
    std::uint32_t sync, cache;
  } states[] = {{"OBJ1", 0, 0}, {"OBJ2", 3, 0x40}, {"OBJ3", 4, 0x8}};
  for (const auto& s : states) {
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(device->AddObject(s.id, std::string("photo ") + s.id, ".jpg", 1, 1000, 0, item));
    item->put_SyncState(s.sync);
    item->put_CacheState(s.cache);
  }
  // The first write comes after the states are set and before anything is displayed, which gives
  // the reference to compare with at the end.
  ASSERT_TRUE(device->UpdateConfig());
  // The repository's path is the cache's own (with "\\"): the file is found under the data root.
  std::filesystem::path file;
  // Only the file name is compared, so the folder it lies in does not matter. If nothing matches,
  // file stays empty, the bytes read are empty too, and the check below stops the test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot()))
    if (entry.path().filename() == device->get_ConfigFileName()) file = entry.path();
  const std::string before = FileBytes(file);
  ASSERT_FALSE(before.empty()) << file;

  const std::unique_ptr<kvshx::CResourceModule> module = kvshx::CResourceModule::LoadOwn();
  const kvshx::CCategoryNames names(module.get());
  kvshx::CListCellSources sources;
  sources.module = module.get();
  sources.names = &names;
  // The lookup goes to the real cache library, which takes its ids in UTF-8, so the wide id of the
  // item is converted first. The lambda keeps a plain pointer to the device, which has to live as
  // long as sources is used.
  sources.objects = [device](std::u16string_view id) -> std::shared_ptr<kvshx::ICacheObjectLink> {
    kvcache::CObjectItem* item = nullptr;
    if (!device->GetObjectByOID(plat::WideToUtf8(id), item) || item == nullptr) return nullptr;
    return std::make_shared<kvshxtest::CacheLibraryObject>(item);
  };
  kvshx::CPidlMgr pidl;
  std::vector<std::string> cells;
  for (const auto& s : states) {
    kvshx::CPidlFindData data;
    data.dwFileAttributes = kvshx::kPidlNormalFile;
    plat::LPITEMIDLIST item = pidl.CreateItem(kvshx::PT_FILE, u"photo.jpg", data, plat::Utf8ToWide(s.id));
    ASSERT_NE(item, nullptr);
    // Only the two state columns are shown, as these are the ones that read the object's states
    // from the cache.
    for (int column = 3; column <= 4; ++column)
      cells.push_back(plat::WideToUtf8(kvshx::ListCellText(sources, item, column)));
    // Sorting by a state column is a second way the view reads states, so it is run as well. The
    // resulting order is dropped: with a single row only a possible effect on the cache matters.
    std::vector<kvshx::CListSortRow> rows = {kvshx::ListSortRowOf(item, 4, sources.objects)};
    (void)kvshx::SortListRows(rows, 4, true);
    // The items here are not kept by a fixture, so each is deleted at the end of its round, after
    // the last use of its cells and row.
    pidl.Delete(item);
  }
  // The cells are in the order they were collected: for each object the sync state, then the cache
  // state. A value without a label still shows its number, so 0x40 appears as "Inconnu:64".
  EXPECT_EQ(cells, (std::vector<std::string>{"Inconnu:0", "Inconnu:0", "Inconnu:3", "Inconnu:64", "Synchronisé:4",
                                             "Téléchargé:8"}));
  // The states are first checked in memory, which names the object and the state that changed; the
  // file comparison below would only tell that something differs.
  for (const auto& s : states) {
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(device->GetObjectByOID(s.id, item));
    EXPECT_EQ(item->get_SyncState(), s.sync) << s.id;
    EXPECT_EQ(item->get_CacheState(), s.cache) << s.id;
  }
  // The cache has to write its file again before the comparison; without this second write the old
  // bytes would be compared with themselves and a changed state would go unnoticed.
  ASSERT_TRUE(device->UpdateConfig());
  EXPECT_EQ(FileBytes(file), before);
}

}  // namespace
