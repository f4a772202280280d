// What an import file offers the migration wizard, by its extension and
// its contents: vCalendar texts of several forms and export files written
// as the export writer lays them out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "phonemanager/shell/wizards/MigrateImportFile.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

TEST(MigrateImportFile, ContentsFollowTheExtensionAndTheText) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    int flags;
  };
  const Case cases[] = {
      {"book.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n", importflag::kAddressBook},
      {"BOOK.VCF", nullptr, importflag::kAddressBook},
      {"events.vcs", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", importflag::kEvents},
      {"mixed.VcS", "begin:vcalendar\nbegin:vtodo\nend:vtodo\nBegin:VEvent\nend:vevent\n",
       importflag::kEvents | importflag::kTasks},
      {"tasks.vcs", "BEGIN:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n", importflag::kTasks},
      {"empty.vcs", "", 0},
      {"missing.vcs", nullptr, 0},
      {"tasks.dvz", "[VCALENDAR]\n0=1;a\n1=1;b\n", importflag::kTasks},
      {"calendar.dvz", "[VCALENDAR]\n0=1;a\n1=0;b\n3=0;c\n", importflag::kEvents | importflag::kTasks},
      {"gap.dvz", "[VCALENDAR]\n1=0;b\n", 0},
      {"contacts.dvz", "[0]\nFN=Anna Berger\n", importflag::kAddressBook},
      {"numbers.dvz", "[NULL]\n0=+4930;x\n[SMS]\n0=1;20240301;+49;Hi\n",
       importflag::kAddressBook | importflag::kMessages},
      {"count.dvz", "[0]\nNB=2\n", importflag::kAddressBook},
      {"nothing.dvz", "[1]\nFN=Later\n", 0},
      {"notes.txt", "BEGIN:VEVENT", 0},
      {"noextension", "BEGIN:VEVENT", 0},
  };
  nuvtest::TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir.path() / c.name;
    if (c.text != nullptr) std::ofstream(path, std::ios::binary) << c.text;
    EXPECT_EQ(GetImportFileContents(path), c.flags) << c.name;
  }
}

}  // namespace
}  // namespace dravinsel
