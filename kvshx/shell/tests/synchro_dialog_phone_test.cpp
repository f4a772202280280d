// The synchronisation end to end with the real library stack: a simulated
// phone with pictures, found by kvcomml behind a fake serial port and named
// through the new-phone dialog, then synchronised from the context's one
// path (the view's command 2034 calls it): the wait, the channel, the
// cache server's synchroniser, its events through the cache client's
// stream to the dialog's task rows, the cache files, the result, and the
// close that unlocks the views. On virtual time.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/KvsCommLibrary.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/sync/SynchroDlg.h"
#include "kvshx/shell/tests/PhoneStackFixture.h"
#include "kvshx/shell/tests/PumpUntil.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "platform/clock/Clock.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
#include "testing/OracleProcess.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshxtest::PumpUntil;

constexpr const char* kSyncPhoneImei = "351234567890123";
constexpr int kSyncPictures = 5;

std::string SyncPictureBytes(int i) { return "picture bytes " + std::to_string(i) + std::string(3000 + 700 * i, 'p'); }

class SynchroDialogPhoneTest : public kvshxtest::PhoneStackFixture {
 protected:
  void SetUp() override {
    nuvtest::PhoneState state = kvcommltest::DevicePhoneState(kSyncPhoneImei);
    for (int i = 0; i < kSyncPictures; ++i)
      (void)state.objectStore.Add(0, SyncPictureBytes(i), "Photo " + std::to_string(i), "JPEG");
    state.objectStore.changes.clear();
    StartStack(std::move(state));
    if (HasFatalFailure()) return;
    bool installed = false;
    m_Ui.RunModal([&] { return int(installed = PumpUntil([&] { return Installed(); })); }, [&] {
      m_Ui.Retype(1106, "Mon Marvo");
      m_Ui.Click(1);
    });
    ASSERT_TRUE(installed);
    m_Ui.PassOver(kvshx::IDD_SYNCHRO);
    m_Ui.PassOver(kvshx::IDD_SYNC_TASKS);
    m_Ui.PassOver(kvshx::IDD_SYNC_ERRORS);
    m_Ui.PassOver(577);  // the wait dialog
  }

  bool Installed() {
    for (const kvshx::DetectedPhoneRow& row : m_Context->GetDeviceUpdater()->DetectedPhones())
      if (row.isAdded) return true;
    return false;
  }
  kvshx::CSynchroDlg* Dialog() const { return m_Context->GetSynchroDlg(); }
  bool Finished() const { return Dialog() != nullptr && Dialog()->IsFinished(); }
  std::vector<std::u16string> Row(int row) const { return Dialog()->TasksPage()->RowTexts(row); }
  void Close() {
    ASSERT_TRUE(Dialog()->m_hWnd);
    (void)plat::SendMessage(Dialog()->m_hWnd, kvshx::WM_NS_COMMAND, 1, 1);
    EXPECT_TRUE(PumpUntil([&] { return !Dialog()->IsActive(); }));
  }
  kvcache::ICacheDevice* CacheDevice() {
    kvcache::ICacheDevice* device = nullptr;
    EXPECT_TRUE(kvcache::CCacheManager::Instance()->GetActiveRoot()->GetDeviceByScreenName("Mon Marvo", device));
    return device;
  }
};

TEST_F(SynchroDialogPhoneTest, PicturesAreReadIntoTheCacheWithATaskRowEachThenNothingIsLeftToDo) {
  const std::uint32_t pictures = 1;
  ASSERT_TRUE(m_Context->SynchronizeCategory(u"Mon Marvo", pictures));
  EXPECT_TRUE(m_Context->get_SynchroRunning());
  // A second start while one runs is refused and changes nothing.
  EXPECT_FALSE(m_Context->SynchronizeCategory(u"Mon Marvo", pictures));
  EXPECT_TRUE(m_Context->get_SynchroRunning());
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_TRUE(Dialog()->IsSucceeded());
  EXPECT_EQ(Dialog()->HeldChannel(), 0u) << "the channel is released once the last category ended";
  EXPECT_EQ(Dialog()->ErrorsPage()->RowCount(), 0);

  // One row per picture, each received with its size.
  const std::vector<std::string> ids = m_Phone->WithState([](nuvtest::PhoneState& s) {
    std::vector<std::string> found;
    for (const auto& o : s.objectStore.objects) found.push_back(o.id);
    return found;
  });
  ASSERT_EQ(Dialog()->TasksPage()->RowCount(), kSyncPictures);
  kvcache::ICacheDevice* device = CacheDevice();
  ASSERT_NE(device, nullptr);
  for (int i = 0; i < kSyncPictures; ++i) {
    const std::vector<std::u16string> cells = Row(i);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], u"Reçu");
    // Each transfer is over before the channel's first progress report: the
    // row shows the size the cache holds, never the least kilobyte for all.
    EXPECT_EQ(plat::WideToUtf8(cells[3]), std::to_string(SyncPictureBytes(i).size() / 1024) + " Ko");
    const kvshx::SyncTaskRecord* record = Dialog()->TasksPage()->Record(i);
    EXPECT_EQ(plat::WideToUtf8(kvshx::NSFieldText(record->szObjectId)), ids[std::size_t(i)]);
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(device->GetObjectByOID(ids[std::size_t(i)], item));
    EXPECT_EQ(nuvtest::ReadWholeFile(kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath()) / item->get_TransferedFileName()), SyncPictureBytes(i));
  }
  Close();
  EXPECT_FALSE(m_Context->get_SynchroRunning());

  // Nothing changed since: one row telling so, and success.
  ASSERT_TRUE(m_Context->SynchronizeCategory(u"Mon Marvo", pictures));
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_TRUE(Dialog()->IsSucceeded());
  ASSERT_EQ(Dialog()->TasksPage()->RowCount(), 1);
  EXPECT_EQ(Row(0)[1], u"Aucune opération à effectuer");
  // Whole in its column, icon and text, at the list's font.
  const QTreeWidget* list = Dialog()->TasksPage()->List();
  ASSERT_NE(list, nullptr);
  // The list's own measure of the cell: its icon, its text and their margins.
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
  const QModelIndex cell = list->model()->index(0, 1);
  EXPECT_GE(list->columnWidth(1), list->itemDelegateForIndex(cell)->sizeHint(option, cell).width());
  Close();
}

TEST_F(SynchroDialogPhoneTest, APictureSentToThePhoneHasARowWithItsSize) {
  kvcache::ICacheDevice* device = CacheDevice();
  ASSERT_NE(device, nullptr);
  // A 150 KB photo put on the phone's folder on the PC, never sent.
  const std::string photo = "\xFF\xD8\xFF\xE0" + std::string(150 * 1024, 'j');
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(device->AddObject("NEW-1", "Vacances", ".jpg", 1, std::uint32_t(photo.size()), 0, item));
  item->put_CacheState(kvshx::kCacheStateNew);
  item->put_SyncState(kvshx::kSyncStateToSync);
  item->put_OriginalFileName("ONEW-1.jpg");
  item->put_WorkFileName("WNEW-1.jpg");
  item->put_TransferedFileName("TNEW-1.jpg");
  const std::filesystem::path folder = kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath());
  for (const char* name : {"ONEW-1.jpg", "WNEW-1.jpg", "TNEW-1.jpg"}) nuvtest::WriteWholeFile(folder / name, photo.data(), photo.size());
  ASSERT_TRUE(device->UpdateConfig());

  ASSERT_TRUE(m_Context->SynchronizeCategory(u"Mon Marvo", 1));
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_TRUE(Dialog()->IsSucceeded());
  const int rows = Dialog()->TasksPage()->RowCount();
  ASSERT_EQ(rows, kSyncPictures + 1) << "a row for each picture read and for the one sent";
  int sent = 0;
  for (int row = 0; row < rows; ++row) {
    const std::vector<std::u16string> cells = Row(row);
    if (cells[1] != u"Vacances.jpg") continue;
    ++sent;
    EXPECT_EQ(cells[0], u"Envoyé");
    EXPECT_EQ(cells[3], u"150 Ko");
  }
  EXPECT_EQ(sent, 1);
  const bool onThePhone = m_Phone->WithState([&](nuvtest::PhoneState& s) {
    for (const auto& o : s.objectStore.objects)
      if (o.data == photo) return true;
    return false;
  });
  EXPECT_TRUE(onThePhone);
  Close();
}

}  // namespace
