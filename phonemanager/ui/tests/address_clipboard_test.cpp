// The address book's selection handed to other programs: Copy puts vCard
// files on the real (offscreen) clipboard as a dropped-file list, read
// back by the platform's parser, by python3-gammu run as a process and by
// our vCard reader; the file names are cleaned and numbered; the list's
// block byte for byte; and the drag's private format, accepted only from
// the running drag, moving the numbers onto a contact through the main
// window's drop target under the contact memory rules.
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "phonemanager/data/exchangeui/MainDropTarget.h"
#include "phonemanager/data/tests/ExchangeFakes.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "phonemanager/ui/tests/AddressCommandsFixture.h"
#include "platform/files/DropFileList.h"
#include "platform/files/TempNames.h"
#include "platform/ui/Clipboard.h"
#include "testing/TempDir.h"

namespace dravinsel::uitest {
namespace {

namespace fs = std::filesystem;

std::string ReadClipboardFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AddressClipboardTest : public AddressCommandsTest {
 protected:
  void SetUp() override {
    AddressCommandsTest::SetUp();
    document->SetClipboardWriter(SystemClipboardWriter());
    // Dupont Jean gets a third number, so that a copy of two shows which.
    book->dupontContact->AddNumber("Dupont:F", "+3303", storage::kComputer, -1, numtype::kMainFax);
  }
  // The files of the dropped-file list on the clipboard, by name.
  std::map<std::string, std::string> ClipboardFiles() {
    std::map<std::string, std::string> files;
    const std::optional<plat::ui::DataBlock> block = plat::ui::GetClipboardData().GetData(plat::ui::CF_HDROP);
    if (!block) return files;
    const std::optional<plat::DropFileList> list = plat::ParseDropFileBlock(*block);
    if (!list) return files;
    for (const std::string& path : list->paths) {
      EXPECT_EQ(fs::path(path).parent_path().filename(), "dvz_clp") << path;
      files[fs::path(path).filename().string()] = ReadClipboardFile(path);
    }
    return files;
  }
  // The numbers of a vCard as gammu reads them and as our reader does.
  std::vector<std::string> GammuNumbers(const std::string& card) {
    std::string raw;
    const std::vector<test::GammuEntry> entries = test::RunGammuDecode(dir, "vcard", card, "ansi", &raw);
    std::vector<std::string> numbers;
    for (const test::GammuEntry& e : entries) {
      if (e.type.rfind("Number_", 0) == 0) numbers.push_back(e.value);
    }
    return numbers;
  }
  static std::vector<std::string> ReaderNumbers(const std::string& card, std::string* fullName = nullptr) {
    CVersitObject reader(card);
    std::vector<std::string> numbers;
    if (reader.Parse() != versitobject::kContact) return numbers;
    const CContact& contact = *reader.GetContact();
    if (fullName != nullptr) *fullName = contact.GetFullName();
    if (contact.HasOnlyPlaceholder()) return numbers;
    for (int i = 0; i < contact.GetNumberCount(); ++i) numbers.push_back(contact.GetNumber(i).GetNumber());
    return numbers;
  }

  nuvtest::TempDir dir{"addressclip"};
};

TEST_F(AddressClipboardTest, CopyInNumbersViewWritesTheSelectedNumbersOnly) {
  MakeList(viewmode::kNumbers);
  Select({book->d1, book->d2, book->u3});  // two of Dupont's three numbers, and "mia"
  list->OnCopy();
  const auto files = ClipboardFiles();
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(files.count("mia.vcf"), 1u);
  ASSERT_EQ(files.count("Dupont Jean.vcf"), 1u);
  const std::string& dupont = files.at("Dupont Jean.vcf");
  std::vector<std::string> gammu = GammuNumbers(dupont);
  std::sort(gammu.begin(), gammu.end());
  EXPECT_EQ(gammu, (std::vector<std::string>{"+3302", "+4917001"})) << dupont;
  std::string fullName;
  std::vector<std::string> ours = ReaderNumbers(dupont, &fullName);
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, (std::vector<std::string>{"+3302", "+4917001"}));
  EXPECT_EQ(fullName, "Dupont Jean");
  EXPECT_EQ(GammuNumbers(files.at("mia.vcf")), std::vector<std::string>{"+3301"});
  EXPECT_EQ(ReaderNumbers(files.at("mia.vcf"), &fullName), std::vector<std::string>{"+3301"});
  EXPECT_EQ(fullName, "mia");
}

TEST_F(AddressClipboardTest, CopyInContactsViewWritesEveryNumberOfTheContact) {
  MakeList(viewmode::kContacts);
  Select({book->d1});
  list->OnCopy();
  const auto files = ClipboardFiles();
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> gammu = GammuNumbers(files.begin()->second);
  std::sort(gammu.begin(), gammu.end());
  EXPECT_EQ(gammu, (std::vector<std::string>{"+3302", "+3303", "+4917001"}));
  EXPECT_EQ(ReaderNumbers(files.begin()->second).size(), 3u);
}

TEST_F(AddressClipboardTest, FileNamesAreCleanedAndNumbered) {
  CContact& unnamed = document->GetUnassignedNumbersEntry();
  CContactNumber& slashed = unnamed.AddNumber("a/b?c", "+3311", storage::kComputer, -1, numtype::kMobile);
  CContactNumber& nothingLeft = unnamed.AddNumber("/?/*", "+3312", storage::kComputer, -1, numtype::kMobile);
  CContact& twin1 = document->AddUser(std::make_unique<CContact>("Twin", "Tom", ""));
  CContactNumber& t1 = twin1.AddNumber("Twin", "+3313", storage::kComputer, -1, numtype::kMobile);
  CContact& twin2 = document->AddUser(std::make_unique<CContact>("Twin", "Tom", ""));
  CContactNumber& t2 = twin2.AddNumber("Twin", "+3314", storage::kComputer, -1, numtype::kMobile);
  MakeList(viewmode::kNumbers);
  Select({&slashed, &nothingLeft, &t1, &t2});
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy == 0 ? "first copy" : "the same copy again");
    list->OnCopy();
    const auto files = ClipboardFiles();
    std::vector<std::string> names;
    for (const auto& [name, text] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Twin Tom.vcf", "Twin Tom_1.vcf", "abc.vcf", "untitled.vcf"}));
    EXPECT_EQ(GammuNumbers(files.at("untitled.vcf")), std::vector<std::string>{"+3312"});
  }
}

TEST_F(AddressClipboardTest, TheDroppedFileListIsTheBlockOtherProgramsRead) {
  MakeList(viewmode::kNumbers);
  Select({book->u3, book->u2});
  const std::optional<std::vector<std::uint8_t>> block = list->BuildVCardFileDrop("dvz_clp");
  ASSERT_TRUE(block.has_value());
  const fs::path folder = fs::path(plat::TempFolderPath()) / "dvz_clp";
  const std::string alpha = (folder / "Alpha.vcf").string();
  const std::string mia = (folder / "mia.vcf").string();
  std::vector<std::uint8_t> expected = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const std::string& name : {alpha, mia}) {  // the document's order
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(0);
  }
  expected.push_back(0);
  EXPECT_EQ(*block, expected);
  const std::optional<plat::DropFileList> parsed = plat::ParseDropFileBlock(*block);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->paths, (std::vector<std::string>{alpha, mia}));
  // Nothing selected: no block.
  list->ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  EXPECT_FALSE(list->BuildVCardFileDrop("dvz_clp").has_value());
}

TEST_F(AddressClipboardTest, AFileThatCannotBeCreatedIsLeftOut) {
  MakeList(viewmode::kNumbers);
  fs::path file;
  EXPECT_EQ(list->WriteTempVCardFile("BEGIN:VCARD\r\nEND:VCARD\r\n", "x", file, "dvz_clp"), 1);
  EXPECT_TRUE(fs::exists(file));
  // A planted link under the name is never followed.
  const fs::path planted = file.parent_path() / "planted.vcf";
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, planted);
  EXPECT_EQ(list->WriteTempVCardFile("BEGIN:VCARD\r\nEND:VCARD\r\n", "planted", file, "dvz_clp"), 1);
  EXPECT_EQ(file.filename(), "planted_1.vcf");
  EXPECT_EQ(ReadClipboardFile(victim), "keep");
}

// The main window around the drop target: the address list's rows are the
// contacts under the mouse, its editor takes the dropped numbers.
class ListDropFrame : public IMainDropFrame {
 public:
  ListDropFrame(CGSMSyncDoc& document, CAddressList& list, CContact& target)
      : document_(document), list_(list), target_(target) {}
  CGSMSyncDoc* ActiveDocument() override { return &document_; }
  [[nodiscard]] int CurrentTab() const override { return exchangetab::kAddressBook; }
  [[nodiscard]] bool IsBusy() const override { return false; }
  CContact* ContactAt(plat::ui::Point point) override { return point.x < 20 && point.y < 20 ? &target_ : nullptr; }
  plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>& entries, CContact& contact) override {
    return list_.DropEntriesOnContact(entries, contact);
  }
  [[nodiscard]] ImportSettings Settings() const override { return {}; }
  IImportHost& Host() override { return host; }
  test::FakeImportHost host;

 private:
  CGSMSyncDoc& document_;
  CAddressList& list_;
  CContact& target_;
};

TEST_F(AddressClipboardTest, ADragOntoAContactMovesTheNumbersAndOnlyTheRunningDragCounts) {
  VCardPhone(5, 2);
  MakeList(viewmode::kContacts);
  QWidget mainWidget;
  mainWidget.resize(300, 200);
  plat::ui::Window mainWindow;
  mainWindow.Attach(&mainWidget);
  ListDropFrame frame(*document, *list, *book->dupontContact);
  CMapiLoader mapi;
  CMainDropTarget drop(frame, &mapi);
  ASSERT_TRUE(drop.Register(mainWindow));

  // In contacts view the private block names the numbers nobody owns only.
  Select({book->u3, book->m1});
  std::vector<std::uint8_t> own;
  std::vector<CContactNumber*> resolved;
  AddressListServices services;
  services.startDrag = [&](CAddressList&, const plat::ui::DataObject& data) {
    EXPECT_TRUE(COwnDrag::Instance().IsActive());
    EXPECT_TRUE(data.IsDataAvailable(plat::ui::CF_HDROP));
    own = data.GetData(ExchangeFormats().privateDrag).value_or(plat::ui::DataBlock{});
    resolved = COwnDrag::Instance().Resolve(own);
    std::unique_ptr<QMimeData> mime(data.ToMimeData());
    // Dropped onto Dupont Jean: the contact editor opens with "mia" moved in.
    (void)ui.RunModal([&] { (void)ui.Drag(mainWidget, *mime, {QPoint(10, 10)}); return 0; }, [&] {
      EXPECT_EQ(book->u3->GetOwner(), book->dupontContact);
      ui.Click(plat::ui::IDOK);
    });
  };
  list->SetServices(std::move(services));
  (void)list->OnBeginDrag({});
  EXPECT_EQ(resolved, std::vector<CContactNumber*>{book->u3});
  EXPECT_FALSE(COwnDrag::Instance().IsActive()) << "the drag ended";
  EXPECT_EQ(book->u3->GetOwner(), book->dupontContact);
  EXPECT_EQ(book->u3->GetStorage(), storage::kComputer) << "a computer contact keeps its numbers on the computer";
  EXPECT_TRUE(document->AreContactsModified());
  EXPECT_EQ(document->GetDropDataKeeper().KeptDropFiles().has_value(), true);

  // The same block after the drag, and one of another process, name nothing.
  EXPECT_TRUE(COwnDrag::Instance().Resolve(own).empty());
  std::vector<std::uint8_t> foreign = own;
  (void)COwnDrag::Instance().Begin({book->u3});
  foreign[4] ^= 0x5A;  // another process id
  EXPECT_TRUE(COwnDrag::Instance().Resolve(foreign).empty());
  COwnDrag::Instance().End();

  // The document's Undo takes the number back out of the contact.
  ASSERT_TRUE(document->Undo(true));
  ASSERT_NE(document->FindEntryByName("mia"), nullptr);
  EXPECT_TRUE(document->FindEntryByName("mia")->IsUnassigned());
}

// A drag as the user starts it: the button pressed on a selected row and
// the mouse moved away. The whole selection goes (pressing one of its rows
// keeps it), as the vCard files and as their vCards in text, both read back
// by python3-gammu.
TEST_F(AddressClipboardTest, TheMouseOnTheRowsStartsADragOfTheFilesAndTheirVCards) {
  MakeList(viewmode::kNumbers);
  host->Widget().show();
  Select({book->d1, book->u3});
  std::vector<std::string> files;
  std::string vCards;
  int drags = 0;
  AddressListServices services;
  services.startDrag = [&](CAddressList&, const plat::ui::DataObject& data) {
    ++drags;
    const std::optional<plat::ui::DataBlock> block = data.GetData(plat::ui::CF_HDROP);
    ASSERT_TRUE(block.has_value());
    const std::optional<plat::DropFileList> list = plat::ParseDropFileBlock(*block);
    ASSERT_TRUE(list.has_value());
    for (const std::string& path : list->paths) files.push_back(ReadClipboardFile(path));
    vCards = plat::ui::TextOfBlock(data.GetData(ExchangeFormats().vCard).value_or(plat::ui::DataBlock{}));
    // Between programs: the files as a URI list, the text as a vCard type.
    std::unique_ptr<QMimeData> mime(data.ToMimeData());
    EXPECT_TRUE(mime->hasFormat("text/uri-list"));
    EXPECT_TRUE(mime->hasFormat("text/x-vcard"));
  };
  list->SetServices(std::move(services));
  auto* view = static_cast<QAbstractItemView*>(list->widget());
  QWidget* port = view->viewport();
  plat::ui::Rect row;
  ASSERT_TRUE(list->GetItemRect(list->FindRow(book->u3), row, plat::ui::LVIR_BOUNDS));
  const QPoint press(row.left + 20, (row.top + row.bottom) / 2);
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, press);
  // Until the drag starts (then the drag has the mouse until the button is up).
  for (int step = 1; step <= 4 && drags == 0; ++step) {
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(0, 12 * step)), port->mapToGlobal(QPointF(press + QPoint(0, 12 * step))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
  }
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, press + QPoint(0, 48));
  ASSERT_EQ(drags, 1);
  EXPECT_EQ(list->GetSelectedCount(), 2) << "the pressed row kept the selection";
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> fromFiles;
  for (const std::string& card : files) {
    for (const std::string& n : GammuNumbers(card)) fromFiles.push_back(n);
  }
  std::sort(fromFiles.begin(), fromFiles.end());
  EXPECT_EQ(fromFiles, (std::vector<std::string>{"+3301", "+4917001"}));
  EXPECT_EQ(vCards, files[0] + files[1]);

  // A click without moving starts nothing.
  QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, press);
  EXPECT_EQ(drags, 1);
}

TEST_F(AddressClipboardTest, TheEditorsCancelPutsTheDroppedNumbersBack) {
  VCardPhone(5, 2);
  MakeList(viewmode::kNumbers);
  // Onto a contact of the contact memory: the rules ask whether it is to be
  // preferred, and on Yes the numbers go into it.
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  (void)ui.RunModal([&] { (void)list->DropEntriesOnContact({book->u3, book->u2}, *book->martinContact); return 0; },
                    [&] {
                      EXPECT_EQ(book->u3->GetOwner(), book->martinContact);
                      EXPECT_EQ(book->u3->GetStorage(), storage::kVCard);
                      ui.Click(plat::ui::IDCANCEL);
                    });
  EXPECT_EQ(BoxTexts().size(), 1u);
  ASSERT_NE(document->FindEntryByName("mia"), nullptr);
  EXPECT_TRUE(document->FindEntryByName("mia")->IsUnassigned());
  EXPECT_TRUE(document->FindEntryByName("Alpha")->IsUnassigned());
}

}  // namespace
}  // namespace dravinsel::uitest
