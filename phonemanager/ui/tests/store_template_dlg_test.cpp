// "Save as model in the phone" (193): the storages offered follow the free
// SMS slots of each memory, and OK gives the choice and the number flag.
#include <gtest/gtest.h>

#include <QComboBox>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/messages/StoreTemplateDlg.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

std::filesystem::path StoreTemplateScreenshot() {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / "store_template_dlg.png";
#else
  return std::filesystem::temp_directory_path() / "store_template_dlg.png";
#endif
}

class StoreTemplateDlgTest : public nuvtest::DataRootFixture {
 protected:
  nuvtest::UiDriver ui;
};

// Each case opens a new dialog, reads the offered rows, may choose one, and presses OK. The result
// is the item data of the row and not its position: with SIM room alone, row 0 gives storage 2.
TEST_F(StoreTemplateDlgTest, TheStoragesFollowTheFreeSlotsAndOkGivesTheChoice) {
  struct Case {
    bool simRoom;
    bool phoneRoom;
    // An empty string skips the comparison of the rows, as in the case that repeats the full list
    // just to choose another row.
    const char* rows;  // text=data=image, one a line
    // A chosen row 3 of the full list is "Phone memory only" and gives 3; in that list row and
    // data happen to agree.
    int pick;          // row chosen before OK (-1: as proposed)
    int storage;       // what OK gives
    bool numberBox;    // the check box can be used (and is checked before OK)
  };
  const Case cases[] = {
      {true, true,
       "SIM card then phone memory=0=14\nPhone memory then SIM card=1=15\nSIM card only=2=1\nPhone memory only=3=2\n", -1, 0,
       true},
      {true, true, "", 3, 3, true},
      {true, false, "SIM card only=2=1\n", -1, 2, true},
      {false, true, "Phone memory only=3=2\n", -1, 3, true},
      {false, false, "", -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.simRoom) + std::to_string(c.phoneRoom) + " pick " + std::to_string(c.pick));
    std::vector<int> asked;
    // Records the questions as well as answering them, so the test can check that each memory is
    // asked once, the SIM first.
    CStoreTemplateDlg dlg([&](int memory) {
      asked.push_back(memory);
      return memory == storage::kSim ? c.simRoom : c.phoneRoom;
    });
    EXPECT_EQ(dlg.m_storage, 0);
    EXPECT_EQ(dlg.m_saveNumber, 0);
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      auto& combo = ui.Active().Item<ComboBoxEx>(1148);
      if (*c.rows != 0) {
        std::string rows;
        for (int i = 0; i < combo.GetCount(); ++i) {
          rows += static_cast<QComboBox&>(ui.Control(1148)).itemText(i).toStdString() + "=" +
                  std::to_string(combo.GetItemData(i)) + "=" + std::to_string(combo.GetItemImage(i)) + "\n";
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(combo.GetCurSel(), 0);
      }
      // One picture is enough, so it is taken for the full list with its proposed row.
      if (c.simRoom && c.phoneRoom && c.pick < 0) {
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), StoreTemplateScreenshot()));
      }
      if (c.pick >= 0) ui.SelectRow(1148, c.pick);
      // Checked before the box is set: without room in either memory it is disabled, stays unset,
      // and OK then gives storage 0 and flag 0.
      EXPECT_EQ(ui.IsEnabled(1018), c.numberBox);
      if (c.numberBox) ui.SetCheck(1018, true);
      ui.Click(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(asked, (std::vector<int>{storage::kSim, storage::kPhone}));
    EXPECT_EQ(dlg.m_storage, c.storage);
    EXPECT_EQ(dlg.m_saveNumber, c.numberBox ? 1 : 0);
  }
}

}  // namespace
}  // namespace dravinsel
