// A profile file and its backup survive a crash at any point of a save: a
// forked child saves both again and again and is killed (SIGKILL) after a
// different delay each round; the files read back whole every time, either
// as they were before or as the child last wrote them.
#include <gtest/gtest.h>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/KilledSaves.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "testing/DataRootFixture.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;

void Fill(CGSMSyncDoc& document, int contacts, const std::string& tag) {
  for (int i = 0; i < contacts; ++i) {
    auto contact = std::make_unique<CContact>();
    contact->SetText(ContactField::LastName, tag + std::to_string(i));
    contact->AddNumber(tag, "06" + std::to_string(10000000 + i), storage::kComputer, -1, numtype::kMobile);
    document.AddUser(std::move(contact));
  }
}

// The number of contacts of a file, -1 when it cannot be read whole.
int ContactsIn(const fs::path& path) {
  ExportFileContent content;
  if (CExportFileReader::Read(path, ExportReadOptions{}, content) != ExportReadStatus::Read) return -1;
  return static_cast<int>(content.contacts.size());
}

class ProfileFileCrashTest : public nuvtest::DataRootFixture {};

TEST_F(ProfileFileCrashTest, ASaveKilledAtAnyPointLeavesAWholeFile) {
  CSyncManager manager(nullptr, nullptr);
  ASSERT_TRUE(manager.CreateVirtualProfile());
  CGSMSyncDoc before(&manager);
  manager.SetDocument(&before);
  Fill(before, 300, "old");
  ASSERT_TRUE(manager.SaveProfileFile());
  ASSERT_TRUE(manager.SaveBackupFile());
  const fs::path profile = manager.GetProfileFilePath(-1);
  const fs::path backup = manager.GetBackupFilePath(-1);
  ASSERT_EQ(ContactsIn(profile), 300);

  CGSMSyncDoc after(&manager);
  Fill(after, 800, "new");
  manager.SetDocument(&after);
  bool sawNew = false;
  KillSavesAtAnyPoint([&] { return manager.SaveProfileFile() && manager.SaveBackupFile(); },
                      [&] {
                        for (const fs::path& file : {profile, backup}) {
                          const int count = ContactsIn(file);
                          EXPECT_TRUE(count == 300 || count == 800) << file << " holds " << count << " contacts";
                          sawNew = sawNew || count == 800;
                        }
                      });
  EXPECT_TRUE(sawNew);
  manager.SetDocument(nullptr);
}

}  // namespace
}  // namespace dravinsel::synctest
