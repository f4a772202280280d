// The address book's commands in the running program on the demonstration
// phone: Edit > Copy goes from the main window through the view to the
// address list and puts its vCard files on the clipboard; the context menu
// is the list's, with the number-type menu of the program's pictures, and
// its commands change the document, which Undo takes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/NumberTypeMenu.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/PopupMenuWidget.h"

namespace dravinsel::frametest {
namespace {

// Drives the started program with frame commands and checks what reaches the clipboard and the
// document. Both tests take the same road: PrepareDemonstration, Start, Book to bring up the
// address list, then SelectFirstRow so that the command has a row to work on. The copy test reads
// the result back from the clipboard as a list of paths. The menu test works inside two nested
// modal loops, one for the context menu and one for its submenu, and looks at the document after
// both have returned.
class AddressBookCommandsTest : public AppFixture {
 protected:
  CAddressList& Book() {
    Frame().SendCommand(tabcmd::kAddressBook);
    Pump();
    CAddressList* list = Frame().GetTabView()->GetAddressList();
    EXPECT_NE(list, nullptr);
    return *list;
  }
  void SelectFirstRow(CAddressList& list) {
    // The old selection goes first: the copy test expects exactly one file, so a row selected
    // earlier must not stay selected beside row 0.
    list.ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    (void)list.SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                            plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    Pump();
  }
};

TEST_F(AddressBookCommandsTest, EditCopyReachesTheAddressListAndTheClipboard) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  CAddressList& list = Book();
  ASSERT_GT(list.GetItemCount(), 0);
  SelectFirstRow(list);
  (void)plat::ui::EmptyClipboard();
  Frame().SendCommand(addresscmd::kCopy);
  // The clipboard was emptied just before the command, so a block found here was put there by this
  // copy.
  const std::optional<plat::ui::DataBlock> block = plat::ui::GetClipboardData().GetData(plat::ui::CF_HDROP);
  ASSERT_TRUE(block.has_value());
  const std::optional<plat::DropFileList> files = plat::ParseDropFileBlock(*block);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->paths.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files->paths[0]).parent_path().filename(), "dvz_clp");
  // The clipboard carries paths and not contents, so the file itself must be on disk for a paste
  // to work.
  EXPECT_TRUE(std::filesystem::exists(files->paths[0]));
}

TEST_F(AddressBookCommandsTest, TheContextMenuCarriesTheProgramsTypeMenuAndItsCommandsCanBeUndone) {
  PrepareDemonstration();
  Start();
  ASSERT_TRUE(started_);
  QMainWindow& window = *Frame().mainWindow();
  window.resize(860, 560);
  CAddressList& list = Book();
  SelectFirstRow(list);
  CContactNumber* entry = list.GetEntry(0);
  ASSERT_NE(entry, nullptr);
  // Number and type are copied out before the menu runs. Afterwards the contact is looked up by
  // this number, so the checks do not depend on the entry pointer outliving the change and the
  // Undo.
  const std::string number = entry->GetNumber();
  const int type = entry->GetNumberType();
  // The new type must differ from the present one, or the change could not be seen: a mobile
  // number becomes main fax, and any other type becomes mobile.
  const int other = type == numtype::kMobile ? numtype::kMainFax : numtype::kMobile;
  plat::ui::ListHitTestInfo hit;
  plat::ui::Rect rect;
  ASSERT_TRUE(list.GetSubItemRect(0, 1, 0, rect));
  hit.iItem = 0;
  hit.iSubItem = 1;
  // A point inside the cell: 20 to the right of its left edge and halfway down, so a top of 40 and
  // a bottom of 60 give y = 50.
  hit.pt = {rect.left + 20, (rect.top + rect.bottom) / 2};
  (void)ui.RunModal([&] { list.ShowContextMenu(hit); return 0; }, [&] {
    plat::ui::PopupMenuWidget* popup = ui.ActivePopup();
    ASSERT_NE(popup, nullptr);
    // The cast gives null for a plain menu, so this also proves that the first submenu has the
    // program's own class.
    auto* types = dynamic_cast<CNumberTypeMenu*>(popup->menu().GetSubMenu(0));
    ASSERT_NE(types, nullptr) << "the type menu is the program's own, with pictures";
    ASSERT_NE(types->RecordOf(addresscmd::kFirstType + static_cast<unsigned>(other)), nullptr);
    EXPECT_GE(types->RecordOf(addresscmd::kFirstType + static_cast<unsigned>(other))->image, 0);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*popup, uitest::ScreenshotFolder() /
                                                          "mainframe_address_menu.png"));
    // Into the type menu, as the keys go (the submenu runs while it is up).
    popup->HighlightItem(0);
    (void)ui.RunModal([&] {
      // Item 0, highlighted above, is the type menu, so the Right key opens it as a submenu.
      QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
      QApplication::sendEvent(popup, &right);
      return 0;
    }, [&] {
      plat::ui::PopupMenuWidget* typePopup = ui.ActivePopup();
      // If the key had opened nothing, the active popup would still be the outer menu and the
      // choice below would go to the wrong one.
      ASSERT_NE(typePopup, popup);
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*typePopup, uitest::ScreenshotFolder() /
                                                                "mainframe_address_type_menu.png"));
      EXPECT_TRUE(typePopup->Choose(addresscmd::kFirstType + static_cast<unsigned>(other)));
    });
  });
  CGSMSyncDoc& document = *Frame().Document();
  ASSERT_NE(document.FindNumber(number), nullptr);
  EXPECT_EQ(document.FindNumber(number)->GetNumberType(), other);
  EXPECT_TRUE(document.AreContactsModified());
  ASSERT_TRUE(document.Undo(true));
  EXPECT_EQ(document.FindNumber(number)->GetNumberType(), type);
}

}  // namespace
}  // namespace dravinsel::frametest
