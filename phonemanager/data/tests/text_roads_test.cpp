// Text of every script through the data library's files and back: the
// profile file (contacts, messages with their side files, the call journal
// and the calendar) saved and reopened; contacts exported as vCards and read
// by python3-gammu's vCard decoder run as a process, and by our reader;
// INI files written, copied into a second file and read. On a UTF-8 page
// every script travels; on Windows-1252 every script the page holds does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"
#include "testing/ScriptTexts.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using nuvtest::Scripts;
using nuvtest::ScriptText;

std::string Ansi(const std::string& utf8) { return plat::WideToAnsi(plat::Utf8ToWide(utf8)); }
bool FitsPage(const std::string& utf8) { return plat::FitsCodePage(plat::Utf8ToWide(utf8)); }

const plat::CodePageId kPages[] = {plat::kCodePageUtf8, plat::kCodePageWestern};

// The scripts the current page holds.
std::vector<ScriptText> ScriptsOfThePage() {
  std::vector<ScriptText> kept;
  for (const ScriptText& c : Scripts()) {
    if (FitsPage(c.utf8)) kept.push_back(c);
  }
  return kept;
}

// A contact whose texts are all `text`, its number kept in `storage`.
std::unique_ptr<CContact> ContactIn(const std::string& text, int storage = storage::kComputer) {
  auto c = std::make_unique<CContact>(text, text, text);
  c->SetFullName(text + " " + text);
  c->SetText(ContactField::City, text);
  c->SetText(ContactField::Comment, text + "\r\n" + text);
  c->AddNumber(text, "+33612345678", storage, storage == storage::kComputer ? -1 : 1, numtype::kMobile);
  return c;
}

class TextRoads : public test::ContactTest {
 protected:
  nuvtest::TempDir dir_;
};

TEST_F(TextRoads, EveryScriptIsSavedInTheProfileFileAndReopened) {
  for (const plat::CodePageId id : kPages) {
    const nuvtest::ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    std::vector<std::unique_ptr<CContact>> contacts;
    std::vector<std::unique_ptr<CMessageRecord>> messages;
    std::vector<std::unique_ptr<CCallJournalRecord>> calls;
    std::vector<std::unique_ptr<CCalendarItem>> calendar;
    const std::vector<ScriptText> scripts = ScriptsOfThePage();
    for (const ScriptText& c : scripts) {
      const std::string text = Ansi(c.utf8);
      contacts.push_back(ContactIn(text));
      messages.push_back(test::SampleMessage(1, 4, 1, text, "+33612345678", 1700000000));
      // Long enough for the message's side file.
      std::string longText;
      while (longText.size() <= 5000) longText += text + " ";
      messages.push_back(test::SampleMessage(2, 7, 3, longText, "0611111111", 1700000200));
      calls.push_back(std::make_unique<CCallJournalRecord>(0, 0, 1, 1700000300, "0611111111", text));
      calendar.push_back(test::SampleCalendarItem(CCalendarItem::kEvent, text));
    }
    const fs::path path = dir_ / ("profile-" + std::to_string(id) + ".dvz");
    ExportWriteOptions options;
    options.mode = exportmode::kProfile;
    options.positions = {1, 1, 0, 0};
    std::string error;
    ASSERT_TRUE(CExportFileWriter::Write(path, {contacts, messages, calls, calendar, {}}, options, &error)) << error;
    EXPECT_TRUE(fs::exists(dir_ / (path.filename().string() + ".1.txt"))) << "a side file was written";

    ExportReadOptions read;
    read.type = readtype::kAll;
    read.ownFile = true;
    read.current = {1, 1, 0, 0};
    ExportFileContent back;
    ASSERT_EQ(CExportFileReader::Read(path, read, back, &error), ExportReadStatus::Read) << error;
    ASSERT_EQ(back.contacts.size(), contacts.size());
    ASSERT_EQ(back.messages.size(), messages.size());
    ASSERT_EQ(back.calls.size(), calls.size());
    ASSERT_EQ(back.calendar.size(), calendar.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      const std::string what = std::string(scripts[i].name) + " on " + std::to_string(id);
      test::ExpectSameContact(*contacts[i], *back.contacts[i], what);
      test::ExpectSameMessage(*messages[2 * i], *back.messages[2 * i], true, what);
      test::ExpectSameMessage(*messages[2 * i + 1], *back.messages[2 * i + 1], true, what + " (side file)");
      EXPECT_EQ(*back.calls[i], *calls[i]) << what;
      test::ExpectSameCalendarItem(*calendar[i], *back.calendar[i], what);
    }
  }
}

// gammu reads our vCards in both forms with every value's characters: the
// phone form labels its UTF-8, and the portable form labels it on a UTF-8
// page (on 1252 its values are Windows bytes, read as such). Our reader
// reads both back to the same texts.
TEST_F(TextRoads, GammuReadsEveryScriptInOurVCards) {
  test::FakeContactDevice device(true, 10);
  PhoneVCardContext phoneContext;
  phoneContext.device = &device;
  phoneContext.numberTypes = NumberTypeMap{0, 4, 3, -1, 1, 2, -1};
  for (const plat::CodePageId id : kPages) {
    const nuvtest::ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    for (const ScriptText& c : ScriptsOfThePage()) {
      for (const bool phoneForm : {false, true}) {
        // Latin-1 has no euro sign: gammu cannot read it from Windows bytes
        // that carry no label.
        if (!phoneForm && id == plat::kCodePageWestern && c.utf8.find("\xE2\x82\xAC") != std::string::npos) continue;
        SCOPED_TRACE(std::string(c.name) + (phoneForm ? " phone form" : " portable form") + " on " +
                     std::to_string(id));
        const std::string text = Ansi(c.utf8);
        auto contact = ContactIn(text, storage::kVCard);
        const std::string card = phoneForm ? CContactVCardWriter::WriteVCard(*contact, phoneContext).value_or("")
                                           : CContactVCardWriter::GetVCard(*contact, NumberSelection::All);
        // What a reader that honours CHARSET sees: on 1252 the portable
        // form's bytes are Windows text, which gammu takes as Latin-1 bytes.
        const bool windowsBytes = !phoneForm && id == plat::kCodePageWestern;
        std::string raw;
        const std::vector<test::GammuEntry> e = test::RunGammuDecode(
            dir_, "vcard", card, windowsBytes ? "ansi" : "utf-8", &raw, windowsBytes ? "latin-1" : "utf-8");
        const std::string seen = windowsBytes ? text : c.utf8;
        EXPECT_EQ(test::GammuValues(e, "Text_LastName"), std::vector<std::string>{seen}) << raw;
        EXPECT_EQ(test::GammuValues(e, "Text_FirstName"), std::vector<std::string>{seen}) << raw;
        EXPECT_EQ(test::GammuValues(e, "Text_Company"), std::vector<std::string>{seen}) << raw;
        EXPECT_EQ(test::GammuValues(e, "Text_FormalName"), std::vector<std::string>{seen + " " + seen}) << raw;
        EXPECT_EQ(test::GammuValues(e, "Text_City"), std::vector<std::string>{seen}) << raw;
        EXPECT_EQ(test::GammuValues(e, "Text_Note"), std::vector<std::string>{seen + "\r\n" + seen}) << raw;

        CVersitObject reader(card);
        ASSERT_EQ(reader.Parse(), versitobject::kContact) << card;
        const CContact& ours = *reader.GetContact();
        EXPECT_EQ(ours.GetLastName(), text);
        EXPECT_EQ(ours.GetFirstName(), text);
        EXPECT_EQ(ours.GetCompany(), text);
        EXPECT_EQ(ours.GetFullName(), text + " " + text);
        EXPECT_EQ(ours.GetText(ContactField::City), text);
      }
    }
  }
}

// The vCard of a number kept without contact is labelled as a contact's
// portable form is: gammu reads its name with every script's characters.
TEST_F(TextRoads, GammuReadsEveryScriptInTheVCardOfANumberWithoutContact) {
  for (const plat::CodePageId id : kPages) {
    const nuvtest::ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    for (const ScriptText& c : ScriptsOfThePage()) {
      if (id == plat::kCodePageWestern && c.utf8.find("\xE2\x82\xAC") != std::string::npos) continue;
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(id));
      const std::string text = Ansi(c.utf8);
      CContactNumber entry(text, "+33612345678", storage::kComputer, -1, numtype::kMobile);
      const std::string card = entry.GetVCardText();
      const bool windowsBytes = id == plat::kCodePageWestern;
      std::string raw;
      const std::vector<test::GammuEntry> e = test::RunGammuDecode(
          dir_, "vcard", card, windowsBytes ? "ansi" : "utf-8", &raw, windowsBytes ? "latin-1" : "utf-8");
      const std::string seen = windowsBytes ? text : c.utf8;
      EXPECT_EQ(test::GammuValues(e, "Text_FormalName"), std::vector<std::string>{seen}) << card << raw;
      EXPECT_EQ(test::GammuValues(e, "Text_Name"), std::vector<std::string>{seen}) << card << raw;
      EXPECT_EQ(test::GammuValues(e, "Number_Mobile"), std::vector<std::string>{"+33612345678"}) << raw;
    }
  }
}

// An INI file of the phone manager holds every script as section, key and
// value; a copy of it made section by section into a second file reads the
// same.
TEST_F(TextRoads, EveryScriptIsCopiedThroughTheIniFiles) {
  for (const plat::CodePageId id : kPages) {
    const nuvtest::ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    const std::vector<ScriptText> scripts = ScriptsOfThePage();
    const fs::path first = dir_ / ("first-" + std::to_string(id) + ".ini");
    const fs::path copy = dir_ / ("copy-" + std::to_string(id) + ".ini");
    {
      CIniFile ini(first);
      ASSERT_TRUE(ini.Open(true));
      for (const ScriptText& c : scripts) {
        ASSERT_TRUE(ini.WriteString("Texts", c.name, Ansi(c.utf8))) << c.name;
        ASSERT_TRUE(ini.WriteString(Ansi(c.utf8), "Name", c.name)) << c.name;
      }
      ASSERT_TRUE(ini.Close());
    }
    {
      CIniFile from(first);
      ASSERT_TRUE(from.Open(false));
      CIniFile to(copy);
      ASSERT_TRUE(to.Open(true));
      for (const CIniSection& section : from.sections()) {
        for (const auto& [key, value] : section.values().entries()) {
          ASSERT_TRUE(to.WriteString(section.GetName(), key, value));
        }
      }
      ASSERT_TRUE(to.Close());
    }
    for (const fs::path& path : {first, copy}) {
      CIniFile ini(path);
      ASSERT_TRUE(ini.Open(false)) << path;
      for (const ScriptText& c : scripts) {
        const std::string what = std::string(c.name) + " in " + path.filename().string();
        EXPECT_EQ(ini.GetString("Texts", c.name, "-"), Ansi(c.utf8)) << what;
        EXPECT_EQ(ini.GetString(Ansi(c.utf8), "Name", "-"), c.name) << what;
      }
    }
    if (id == plat::kCodePageUtf8) {
      const std::string bytes = test::ReadFileText(copy);
      EXPECT_TRUE(plat::IsValidUtf8(bytes)) << "a file written on a UTF-8 page is UTF-8";
    }
  }
}

}  // namespace
}  // namespace dravinsel
