// "Configuring the mail number" (256): the number comes from the profile,
// else from the operator's default in the program folder's logo.inf; OK
// stores what was typed and an empty number removes the profile's value,
// so the default holds again.
#include <gtest/gtest.h>

#include <fstream>

#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/ui/calls/VoiceMailDlg.h"
#include "platform/files/Locations.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

std::filesystem::path VoiceMailScreenshot() {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / "voice_mail_dlg.png";
#else
  return std::filesystem::temp_directory_path() / "voice_mail_dlg.png";
#endif
}

class VoiceMailDlgTest : public nuvtest::DataRootFixture {
 protected:
  void WriteLogo(const std::string& text) {
    std::ofstream(CVoiceMailDlg::DefaultLogoFile(), std::ios::binary) << text;
  }
  // Opens the dialog, checks what it shows, types `typed` (unless null) and
  // ends it with `button`.
  int Run(const char* shown, const char* typed, int button, bool screenshot = false) {
    CVoiceMailDlg dlg(&sync);
    return ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.Active().templateId(), CVoiceMailDlg::kTemplate);
      EXPECT_EQ(ui.Text(CVoiceMailDlg::kNumberEdit), shown);
      if (screenshot) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), VoiceMailScreenshot()));
      if (typed != nullptr) ui.Retype(CVoiceMailDlg::kNumberEdit, typed);
      ui.Click(button);
    });
  }

  nuvtest::UiDriver ui;
  dialogtest::FakeSync sync;
};

TEST_F(VoiceMailDlgTest, TheNumberComesFromTheProfileElseFromTheOperatorsDefault) {
  struct Case {
    const char* what;
    const char* profile;  // null: no value
    const char* logo;     // null: no file
    const char* shown;
  } const cases[] = {
      {"neither value nor file", nullptr, nullptr, ""},
      {"a file without VMSD", nullptr, "[LOGO]\r\nFile=op.bmp\r\n", ""},
      {"the operator's default", nullptr, "[LOGO]\r\nFile=op.bmp\r\n[VMSD]\r\nNumber=+33660660123\r\n", "+33660660123"},
      {"the section's name in another case", nullptr, "[vmsd]\r\nnumber=555\r\n", "555"},
      {"the profile's value first", "888", "[VMSD]\r\nNumber=+33660660123\r\n", "888"},
      {"an empty profile value", "", "[VMSD]\r\nNumber=123\r\n", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sync.profileTexts.clear();
    if (c.profile != nullptr) sync.profileTexts["VoiceMail"] = c.profile;
    std::filesystem::remove(CVoiceMailDlg::DefaultLogoFile());
    if (c.logo != nullptr) WriteLogo(c.logo);
    EXPECT_EQ(CVoiceMailDlg::GetVoiceMailNumber(&sync), c.shown);
    EXPECT_EQ(Run(c.shown, nullptr, plat::ui::IDCANCEL), plat::ui::IDCANCEL);
    EXPECT_EQ(sync.profileTexts.count("VoiceMail"), c.profile != nullptr ? 1u : 0u) << "Cancel stores nothing";
  }
  EXPECT_EQ(CVoiceMailDlg::GetVoiceMailNumber(nullptr), "123") << "without a profile: the default";
}

TEST_F(VoiceMailDlgTest, OkStoresTheNumberAndAnEmptyOneRemovesTheValue) {
  WriteLogo("[VMSD]\r\nNumber=+33660660123\r\n");
  EXPECT_EQ(Run("+33660660123", "+33 6 12 34 56 78", plat::ui::IDOK, true), plat::ui::IDOK);
  EXPECT_EQ(sync.profileTexts.at("VoiceMail"), "+33 6 12 34 56 78");
  EXPECT_EQ(Run("+33 6 12 34 56 78", "", plat::ui::IDOK), plat::ui::IDOK);
  EXPECT_EQ(sync.profileTexts.count("VoiceMail"), 0u) << "removed, not stored empty";
  EXPECT_EQ(Run("+33660660123", nullptr, plat::ui::IDOK), plat::ui::IDOK) << "the default shows again";
  EXPECT_EQ(sync.profileTexts.at("VoiceMail"), "+33660660123") << "OK keeps what the dialog showed";
  EXPECT_FALSE(CVoiceMailDlg::SetVoiceMailNumber(nullptr, "1")) << "no profile: nothing to store in";
}

// A profile store that refuses every write, as a full disk or a lost
// profile would.
class RefusingVoiceMailSync : public dialogtest::FakeSync {
 public:
  bool WriteProfileText(std::string_view, std::string_view) override { return false; }
  bool DeleteProfileValue(std::string_view) override { return false; }
};

TEST_F(VoiceMailDlgTest, ANumberThatCannotBeStoredIsSaidSo) {
  struct Case {
    const char* what;
    const char* typed;
  } const cases[] = {
      {"a number to store", "+33612345678"},
      {"an emptied number to remove", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefusingVoiceMailSync refusing;
    refusing.profileTexts["VoiceMail"] = "555";
    CVoiceMailDlg dlg(&refusing);
    const std::size_t before = ui.MessageBoxes().size();
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Retype(CVoiceMailDlg::kNumberEdit, c.typed);
      ui.Click(plat::ui::IDOK);
    });
    // The call window still dials what was typed; the user learns that it
    // will not be there next time.
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(dlg.m_number, c.typed);
    ASSERT_EQ(ui.MessageBoxes().size(), before + 1);
    EXPECT_NE(ui.MessageBoxes().back().text.find("could not be saved"), std::string::npos)
        << ui.MessageBoxes().back().text;
  }
  sync.profileTexts["VoiceMail"] = "555";
  const std::size_t before = ui.MessageBoxes().size();
  EXPECT_EQ(Run("555", "777", plat::ui::IDOK), plat::ui::IDOK);
  EXPECT_EQ(ui.MessageBoxes().size(), before) << "a stored number is not reported";
}

}  // namespace
}  // namespace dravinsel
