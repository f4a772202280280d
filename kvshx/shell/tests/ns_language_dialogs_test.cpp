// The language and preferences dialogs, opened from their templates over a
// real language folder and driven by control id: which bundles are listed,
// each dialog's result and what it stores in the user's settings, the
// preferences' controls, loading the chosen language at once, and
// screenshots in French and in another bundle.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <fstream>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "kvshx/shell/window/LanguageDialogs.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/text/UserLanguage.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CAppDatas;
using kvshx::CLangue;
using kvshx::CPrefs;

constexpr char kLanguageDialogVersion[] = "version 2.1.0.7 2.1.0.7";

std::filesystem::path LanguageDialogShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

std::string LanguageNameOf(std::uint16_t lang) { return plat::LanguageDisplayName(lang).value_or("?"); }

class NSLanguageDialogsTest : public kvshxtest::ShellHostFixture {
 protected:
  void SetUp() override {
    ShellHostFixture::SetUp();
    plat::ui::EnsureQtApplication();
    Install();
    // An output file stream does not create folders, so without this the bundles would silently
    // not be written.
    std::filesystem::create_directories(LanguageFolder());
  }
  // These statics outlive a test; resetting them before the host goes down keeps the hook flag and
  // dialog handle of one test out of the next.
  void TearDown() override {
    kvshx::CNSWindow::s_bHookInstalled = false;
    kvshx::CNSWindow::s_hCurrentDialog = {};
    ShellHostFixture::TearDown();
  }

  // A bundle is a header line, a version line and lines of a number and a quoted text. Binary mode
  // keeps the line ends as written, a file of the same name is replaced, and the stream closes on
  // return, so the dialog reads a complete file.
  void WriteLanguageBundle(const std::string& fileName, const std::string& body,
                           const char* version = kLanguageDialogVersion) {
    std::ofstream out(LanguageFolder() / fileName, std::ios::binary);
    out << "SHXLANG 1\n" << version << "\n" << body;
  }
  // The usual folder: German and French bundles of the extension's
  // version, an Italian one of another version, and files that are no
  // language bundle by their name or their content.
  void WriteUsualFolder() {
    // These two are the usable ones, so in the lists row 0 is 1031 and row 1 is 1036; the tests
    // below select by these rows.
    WriteLanguageBundle("shx_1031.Dll", "7001 \"Beim Speichern nachfragen\"\n7002 \"Beim Löschen nachfragen\"\n");
    WriteLanguageBundle("shx_1036.Dll", "3502 \"Mes Images\"\n");
    WriteLanguageBundle("shx_1040.Dll", "3502 \"Le mie immagini\"\n", "version 2.0.0.1 2.0.0.1");
    WriteLanguageBundle("shx_.Dll", "3502 \"x\"\n");
    WriteLanguageBundle("nolanguage.Dll", "3502 \"x\"\n");
    WriteLanguageBundle("shx_0.Dll", "3502 \"x\"\n");
    // The name is right but the content is no bundle. The literal is split because a hex escape
    // takes every hex digit after it: \x7fE would be read as one number.
    std::ofstream(LanguageFolder() / "shx_1034.Dll", std::ios::binary) << "\x7f" "ELF\x02\x01\x01";
    std::filesystem::create_directory(LanguageFolder() / "shx_1049.Dll");
  }
  // Stores the LangID before Attach so that the context comes up with it: u"1036" gives an
  // m_wLangId of 1036. The checks are EXPECT because a fatal gtest assertion cannot be used in a
  // function that returns a value.
  CAppDatas* Start(const char16_t* lang) {
    EXPECT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, "LangID", lang));
    CAppDatas* app = Attach();
    EXPECT_TRUE(app->InitCache());
    return app;
  }
  std::u16string UserValue(const char* name) {
    std::u16string text;
    (void)kvshx::RegReadString(plat::HKeyCurrentUser, kvshx::kUserAppKey, name, text);
    return text;
  }
  // Pairs each entry's text with its item data, which is the language id in the language lists. A
  // control that is no combo box gives an empty result.
  std::vector<std::pair<std::string, qlonglong>> ComboEntries(int id) {
    auto* combo = qobject_cast<QComboBox*>(&ui_.Control(id));
    std::vector<std::pair<std::string, qlonglong>> out;
    for (int i = 0; combo != nullptr && i < combo->count(); ++i)
      out.emplace_back(plat::ui::ToUtf8(combo->itemText(i)), combo->itemData(i).toLongLong());
    return out;
  }
  QListWidget& CheckList() { return *qobject_cast<QListWidget*>(&ui_.Control(kvshx::IDC_NS_PREFS_CONFIRMATIONS)); }

  nuvtest::UiDriver ui_;
};

TEST_F(NSLanguageDialogsTest, TheListHoldsTheUsableBundlesOnly) {
  WriteUsualFolder();
  CAppDatas* app = Start(u"1036");
  ASSERT_EQ(app->m_wLangId, 1036);
  const std::vector<std::pair<std::string, qlonglong>> expected = {{LanguageNameOf(1031), 1031},
                                                                    {LanguageNameOf(1036), 1036}};
  CLangue langue(nullptr, nullptr, nullptr);
  // DoModal blocks until the dialog ends, so the first lambda opens it and the second, run while
  // it is open, has to close it. Control 1 is OK and 2 is Cancel.
  ui_.RunModal([&] { return int(langue.DoModal({})); }, [&] {
    EXPECT_EQ(ComboEntries(kvshx::IDC_NS_LANGUAGE_LIST), expected);
    EXPECT_EQ(ui_.SelectedRow(kvshx::IDC_NS_LANGUAGE_LIST), 1);
    EXPECT_TRUE(ui_.IsEnabled(1));
    EXPECT_EQ(ui_.Text(kvshx::IDC_NS_LANGUAGE_TEXT), "Sélectionnez dans la liste la langue désirée.");
    ui_.Click(2);
  });
  CPrefs prefs(nullptr, nullptr);
  prefs.m_wLangId = 1031;
  ui_.RunModal([&] { return int(prefs.DoModal({})); }, [&] {
    EXPECT_EQ(ComboEntries(kvshx::IDC_NS_LANGUAGE_LIST), expected);
    EXPECT_EQ(ui_.SelectedRow(kvshx::IDC_NS_LANGUAGE_LIST), 0) << "the edited language, not the one in use";
    ui_.Click(2);
  });
}

// 1033 has no bundle in the folder, so no row matches and the selection is -1. OK with nothing
// selected returns 0, the same as for an unchanged language, and the context keeps 1033.
TEST_F(NSLanguageDialogsTest, ALanguageInUseWithoutBundleIsNotSelectedAndOkKeepsIt) {
  WriteUsualFolder();
  CAppDatas* app = Start(u"1033");
  CLangue langue(nullptr, nullptr, nullptr);
  const std::intptr_t result = ui_.RunModal([&] { return int(langue.DoModal({})); }, [&] {
    EXPECT_EQ(ComboEntries(kvshx::IDC_NS_LANGUAGE_LIST).size(), 2u);
    EXPECT_EQ(ui_.SelectedRow(kvshx::IDC_NS_LANGUAGE_LIST), -1);
    ui_.Click(1);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(app->m_wLangId, 1033);
}

TEST_F(NSLanguageDialogsTest, LanguageDialogResultsAndWhatItStores) {
  // The results are 0 for OK without a change, 1 for OK with another language and 2 for Cancel or
  // Escape; only 1 goes with a write to the settings.
  struct LangueCase {
    const char* name;
    int chooseRow;  // -1: leave the selection
    int button;     // 0: Escape
    std::intptr_t result;
    std::uint16_t langAfter;
    const char16_t* storedLang;
  };
  const LangueCase cases[] = {
      {"OK on the language in use writes nothing", -1, 1, 0, 1036, u"1036"},
      {"OK on the same language chosen again", 1, 1, 0, 1036, u"1036"},
      {"OK on another language stores it", 0, 1, 1, 1031, u"1031"},
      {"Cancel after choosing", 0, 2, 2, 1036, u"1036"},
      {"Escape", 0, 0, 2, 1036, u"1036"},
  };
  WriteUsualFolder();
  for (const LangueCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAppDatas* app = Start(u"1036");
    // A value only Write_Registry would store: it shows whether anything was written.
    app->m_bArchive = 0;
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, "Achivage", u"7"));
    CLangue langue(nullptr, nullptr, nullptr);
    const std::intptr_t result = ui_.RunModal([&] { return int(langue.DoModal({})); }, [&] {
      if (c.chooseRow >= 0) ui_.SelectRow(kvshx::IDC_NS_LANGUAGE_LIST, c.chooseRow);
      if (c.button == 0) ui_.PressKey(Qt::Key_Escape);
      else ui_.Click(c.button);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(app->m_wLangId, c.langAfter);
    EXPECT_EQ(UserValue("LangID"), c.storedLang);
    // A write stores the context's m_bArchive of 0 over the planted 7. So 0 is expected in the
    // third case only, and a surviving 7 shows that the other four wrote nothing, which LangID
    // could not show, as it would be 1036 either way.
    EXPECT_EQ(UserValue("Achivage"), c.result == 1 ? u"0" : u"7");
    // Ends this case's context so that the next Start attaches a new one and takes its language
    // from the settings, instead of going on with the 1031 of the third case.
    kvshx::ModuleDetach();
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, "LangID", u"1036"));
  }
}

// Goes through three states: a folder with only an unusable bundle disables OK in the language
// dialog, the preferences still take OK with that same folder, and an empty folder leaves OK
// enabled.
TEST_F(NSLanguageDialogsTest, WithoutUsableBundlesOkIsDisabledAndAnEmptyFolderLeavesTheBox) {
  // Only bundles of another version: listed none, OK disabled.
  WriteLanguageBundle("shx_1031.Dll", "3502 \"x\"\n", "version 1.0.0.0 1.0.0.0");
  CAppDatas* app = Start(u"1033");
  CLangue langue(nullptr, nullptr, nullptr);
  ui_.RunModal([&] { return int(langue.DoModal({})); }, [&] {
    EXPECT_TRUE(ComboEntries(kvshx::IDC_NS_LANGUAGE_LIST).empty());
    EXPECT_FALSE(ui_.IsEnabled(1));
    ui_.Click(2);
  });
  // The preferences stay usable all the same.
  CPrefs prefs(nullptr, nullptr);
  prefs.m_wLangId = app->m_wLangId;
  prefs.m_bNoSaveConfirmation = 1;
  const std::intptr_t prefsResult = ui_.RunModal([&] { return int(prefs.DoModal({})); }, [&] {
    EXPECT_TRUE(ui_.IsEnabled(1));
    ASSERT_EQ(CheckList().count(), 2);
    CheckList().item(0)->setCheckState(Qt::Checked);
    ui_.Click(1);
  });
  EXPECT_EQ(prefsResult, 1);
  EXPECT_EQ(prefs.m_bNoSaveConfirmation, 0);
  EXPECT_EQ(prefs.m_wLangId, 1033);

  // An empty folder: the box keeps its template state and OK, with nothing
  // chosen, ends with 0.
  std::filesystem::remove(LanguageFolder() / "shx_1031.Dll");
  CLangue empty(nullptr, nullptr, nullptr);
  const std::intptr_t result = ui_.RunModal([&] { return int(empty.DoModal({})); }, [&] {
    EXPECT_TRUE(ui_.IsEnabled(1));
    ui_.Click(1);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(app->m_wLangId, 1033);
}

TEST_F(NSLanguageDialogsTest, PreferencesShowAndTakeBackTheirValues) {
  struct PrefsCase {
    const char* name;
    std::int32_t noSave, noDelete, arbitration, archive;  // given
    bool tickSave, tickDelete;                             // the rows' states the user leaves
    int arbitrationRow;                                    // -1: untouched
    bool toggleArchive;
    int button;
    std::intptr_t result;
    std::int32_t noSaveAfter, noDeleteAfter, arbitrationAfter, archiveAfter;
  };
  // The two rows are the reverse of their members: checked is 0, unchecked is 1. In the third case
  // row 0 is checked and row 1 is not, giving 0 and 1, row 1 of the arbitration box gives 1, and
  // the archive box goes from 1 to 0.
  const PrefsCase cases[] = {
      {"both rows unchecked store 1", 0, 0, 2, 1, false, false, -1, false, 1, 1, 1, 1, 2, 1},
      {"both rows checked store 0", 1, 1, 0, 0, true, true, -1, false, 1, 1, 0, 0, 0, 0},
      {"arbitration and archive", 0, 1, 2, 1, true, false, 1, true, 1, 1, 0, 1, 1, 0},
      {"cancel", 0, 0, 2, 1, false, false, 0, true, 2, 2, 0, 0, 0, 0},
  };
  WriteUsualFolder();
  // No bundle of 1033: the own French texts serve.
  CAppDatas* app = Start(u"1033");
  for (const PrefsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPrefs prefs(nullptr, nullptr);
    prefs.m_wLangId = app->m_wLangId;
    prefs.m_bNoSaveConfirmation = c.noSave;
    prefs.m_bNoDeleteConfirmation = c.noDelete;
    prefs.m_nArbitration = c.arbitration;
    prefs.m_bArchive = c.archive;
    const std::intptr_t result = ui_.RunModal([&] { return int(prefs.DoModal({})); }, [&] {
      ASSERT_EQ(CheckList().count(), 2);
      EXPECT_EQ(plat::ui::ToUtf8(CheckList().item(0)->text()), "Demander la confirmation pour sauvegarder un objet modifié");
      EXPECT_EQ(plat::ui::ToUtf8(CheckList().item(1)->text()), "Demander la confirmation lors de la suppression d'un objet");
      EXPECT_EQ(CheckList().item(0)->checkState() == Qt::Checked, c.noSave == 0);
      EXPECT_EQ(CheckList().item(1)->checkState() == Qt::Checked, c.noDelete == 0);
      const std::vector<std::string> arbitration = {"Choisir celui du PC", "Choisir celui du Mobile", "Me demander"};
      const auto entries = ComboEntries(kvshx::IDC_NS_PREFS_ARBITRATION);
      ASSERT_EQ(entries.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(entries[i].first, arbitration[i]);
      // The member is the row number itself: 0 takes the PC's object, 1 the phone's, 2 asks.
      EXPECT_EQ(ui_.SelectedRow(kvshx::IDC_NS_PREFS_ARBITRATION), c.arbitration);
      EXPECT_EQ(ui_.IsChecked(kvshx::IDC_NS_PREFS_ARCHIVE), c.archive != 0);
      EXPECT_EQ(ui_.Control(kvshx::IDC_NS_ICON).property("nsIcon").toInt(), 32514);
      CheckList().item(0)->setCheckState(c.tickSave ? Qt::Checked : Qt::Unchecked);
      CheckList().item(1)->setCheckState(c.tickDelete ? Qt::Checked : Qt::Unchecked);
      if (c.arbitrationRow >= 0) ui_.SelectRow(kvshx::IDC_NS_PREFS_ARBITRATION, c.arbitrationRow);
      if (c.toggleArchive) ui_.SetCheck(kvshx::IDC_NS_PREFS_ARCHIVE, c.archive == 0);
      ui_.Click(c.button);
    });
    EXPECT_EQ(result, c.result);
    // After Cancel the members are not compared, so the last four numbers of the cancel case have
    // no meaning.
    if (result != 1) continue;
    EXPECT_EQ(prefs.m_bNoSaveConfirmation, c.noSaveAfter);
    EXPECT_EQ(prefs.m_bNoDeleteConfirmation, c.noDeleteAfter);
    EXPECT_EQ(prefs.m_nArbitration, c.arbitrationAfter);
    EXPECT_EQ(prefs.m_bArchive, c.archiveAfter);
    // The creator's part: the values back into the context and the settings.
    app->m_bNoSaveConfirmation = prefs.m_bNoSaveConfirmation;
    app->m_bNoDeleteConfirmation = prefs.m_bNoDeleteConfirmation;
    app->m_nArbitration = prefs.m_nArbitration;
    app->m_bArchive = prefs.m_bArchive;
    app->Write_Registry();
    // Both values hold the members as they are, not turned round as their names suggest: with both
    // rows unchecked, "Confirmation" and "AskToDelete" are each 1, which means that nothing is
    // asked.
    EXPECT_EQ(UserValue("Confirmation"), plat::Utf8ToWide(std::to_string(c.noSaveAfter)));
    EXPECT_EQ(UserValue("AskToDelete"), plat::Utf8ToWide(std::to_string(c.noDeleteAfter)));
  }
}

TEST_F(NSLanguageDialogsTest, PreferencesLanguageChoiceAndApplyingItAtOnce) {
  WriteUsualFolder();
  CAppDatas* app = Start(u"1036");
  const kvshx::CResourceModule* before = app->GetResourceModule();
  CPrefs prefs(nullptr, nullptr);
  prefs.m_wLangId = app->m_wLangId;
  std::u16string textAfterApply;
  ui_.RunModal([&] { return int(prefs.DoModal({})); }, [&] {
    ui_.SelectRow(kvshx::IDC_NS_LANGUAGE_LIST, 0);
    EXPECT_EQ(prefs.m_wLangId, 1031);
    // Back to the language in use: the choice follows.
    ui_.SelectRow(kvshx::IDC_NS_LANGUAGE_LIST, 1);
    EXPECT_EQ(prefs.m_wLangId, 1036);
    ui_.SelectRow(kvshx::IDC_NS_LANGUAGE_LIST, 0);
    // The apply command a translated template may carry.
    (void)plat::SendMessage(prefs.m_hWnd, kvshx::WM_NS_COMMAND, kvshx::IDC_NS_PREFS_APPLY, 0);
    // Read while the dialog is still open, so the text shows that the command itself changed the
    // language; the Cancel after it does not undo that.
    textAfterApply = app->LoadString(kvshx::IDS_NS_ASK_SAVE);
    ui_.Click(2);
  });
  EXPECT_EQ(plat::WideToUtf8(textAfterApply), "Beim Speichern nachfragen");
  EXPECT_NE(app->GetResourceModule(), before);
  EXPECT_EQ(app->m_wLangId, 1031) << "the bundle of the asked language was found";
}

TEST_F(NSLanguageDialogsTest, ScreenshotsInFrenchAndInEnglish) {
  WriteUsualFolder();
  WriteLanguageBundle("shx_2057.Dll",
                      "7001 \"Ask before saving a changed object\"\n7002 \"Ask before deleting an object\"\n"
                      "7030 \"Keep the PC's\"\n7031 \"Keep the phone's\"\n7032 \"Ask me\"\n");
  CAppDatas* app = Start(u"1033");
  auto band = plat::Bitmap::Create(16, 48, plat::PixelFormat::Argb32);
  auto logo = plat::Bitmap::Create(40, 32, plat::PixelFormat::Argb32);
  // Green runs from 40 to 181 and blue from 120 to 214 over the 48 rows, so neither overflows into
  // the next channel, and each row has its own colour.
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) band->SetPixelArgb(x, y, 0xFF000000u | (40 + y * 3) << 8 | (120 + y * 2));
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) logo->SetPixelArgb(x, y, (x + y) % 8 < 4 ? 0xFFFFC000u : 0xFFFFFFFFu);
  std::filesystem::create_directories(LanguageDialogShot("x").parent_path());
  for (const char* language : {"fr", "en"}) {
    SCOPED_TRACE(language);
    // French needs no bundle, as 1033 has none and the own texts serve. English is loaded by
    // number and set directly, so m_wLangId stays 1033.
    if (std::string(language) == "en") app->SetResourceModule(app->LoadLanguageLibrary(2057));
    CPrefs prefs(band.get(), logo.get());
    prefs.m_wLangId = app->m_wLangId;
    ui_.RunModal([&] { return int(prefs.DoModal({})); }, [&] {
      QWidget& window = *ui_.Active().widget();
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(window, LanguageDialogShot(std::string("prefs_615_") + language)));
      // The band's top-left pixel is the band's own colour; below it, the dialog's blue-grey.
      const QImage shown = window.grab().toImage();
      // x 200 lies far to the right of the 16 pixel wide picture, so a match shows that the band
      // is spread across the window. The mask drops the alpha byte, which is not part of the
      // check.
      EXPECT_EQ(shown.pixel(200, 2) & 0xFFFFFF, band->PixelArgb(0, 2) & 0xFFFFFF);
      EXPECT_EQ(shown.pixel(450, 100) & 0xFFFFFF, 0x5E9FC1u);
      ui_.Click(2);
    });
    CLangue langue(nullptr, band.get(), logo.get());
    ui_.RunModal([&] { return int(langue.DoModal({})); }, [&] {
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(),
                                                LanguageDialogShot(std::string("langue_544_") + language)));
      ui_.Click(2);
    });
  }
}

}  // namespace
