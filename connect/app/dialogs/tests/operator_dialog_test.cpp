// The operator selection dialog over real widgets: rows sorted by name
// whatever order the phone reported them in, each with the picture and the
// text of its status ("?" for a status the texts do not know), the columns'
// headers without their alignment marks, and the automatic choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "connect/app/dialogs/OperatorDlg.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// Runs the operator dialog modally over four made-up records and checks what its list shows and
// what OK takes back. The fixture makes sure there is a Qt application before it builds the driver
// that clicks and reads the controls. RunModal takes two callables: the first opens the dialog,
// the second works on it while it is open. That second one copies headers and rows into locals,
// and the expectations after the run read those copies and m_Choice.
class OperatorDialogTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_.emplace();
  }
  std::optional<nuvtest::UiDriver> ui_;
};

gsminfo::OperatorRecord OperatorEntry(const char* name, const char* shortName, std::int32_t status) {
  gsminfo::OperatorRecord entry;
  entry.longName = name;
  entry.shortName = shortName;
  entry.status = status;
  return entry;
}

TEST_F(OperatorDialogTest, RowsAreSortedAndShowTheirStatus) {
  // The records come in neither name nor status order, so the sorted rows cannot be the input
  // passed through: "Alnet", third here, has to end up as row 0.
  COperatorDlg dialog({OperatorEntry("Zenet", "ZN", 1), OperatorEntry("Mobiq", "MQ", 3),
                       OperatorEntry("Alnet", "AL", 2), OperatorEntry("Oddnet", "ON", 7)});
  struct Row {
    std::string name, shortName, status;
    int image;
  };
  std::vector<Row> rows;
  std::vector<std::string> headers;
  EXPECT_EQ(ui_->RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            auto& list = dialog.Item<plat::ui::ReportList>(COperatorDlg::kList);
                            for (int c = 0; c < list.GetColumnCount(); ++c) headers.push_back(list.GetColumnText(c));
                            for (int r = 0; r < list.GetItemCount(); ++r) {
                              rows.push_back({list.GetItemText(r, 0), list.GetItemText(r, 1), list.GetItemText(r, 2),
                                              list.GetItemImage(r)});
                            }
                            const std::filesystem::path shot =
#ifdef NUV_SCREENSHOT_DIR
                                std::filesystem::path(NUV_SCREENSHOT_DIR) / "operator_dialog.png";
#else
                                std::filesystem::temp_directory_path() / "operator_dialog.png";
#endif
                            EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*dialog.widget(), shot));
                            EXPECT_TRUE(ui_->IsEnabled(plat::ui::IDOK)) << "automatic mode: Select is enabled";
                            // In automatic mode the list cannot be used, though its rows are
                            // filled and can be read.
                            EXPECT_FALSE(ui_->IsEnabled(COperatorDlg::kList));
                            ui_->Click(plat::ui::IDOK);
                          }),
            plat::ui::IDOK);
  EXPECT_EQ(headers, (std::vector<std::string>{"Operator name     ", "Short name   ", "Status                 "}));
  // Stops the test on a wrong count, because the lines below index rows 0 to 3.
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string> names{rows[0].name, rows[1].name, rows[2].name, rows[3].name};
  EXPECT_EQ(names, (std::vector<std::string>{"Alnet", "Mobiq", "Oddnet", "Zenet"}));
  EXPECT_EQ(rows[0].status, "Current");
  // The picture stays with its record through the sort: status 2 of "Alnet" gives image 2 in row
  // 0.
  EXPECT_EQ(rows[0].image, 2);
  EXPECT_EQ(rows[1].status, "Forbidden");
  EXPECT_EQ(rows[2].status, "?") << "a status the texts do not know";
  EXPECT_EQ(rows[3].shortName, "ZN");
  // OK in automatic mode hands back an entry of its own and none of the four records.
  EXPECT_EQ(dialog.m_Choice.status, COperatorDlg::kAutomaticStatus);
  EXPECT_EQ(dialog.m_Choice.longName, "< AUTOMATIC >");
  EXPECT_EQ(dialog.m_Choice.shortName, "AUTO");
}

}  // namespace
}  // namespace nuvgprs
