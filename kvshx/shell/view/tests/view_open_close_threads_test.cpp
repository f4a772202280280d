// Broadcasts of the detection side reach the open views while the
// user-interface thread opens and closes views: the registry of views is
// shared, every view's work stays on its own thread (under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/view/tests/ViewFixture.h"

namespace {

using kvshx::CShellView;

class ViewOpenCloseThreadsTest : public kvshxtest::ViewFixture {};

TEST_F(ViewOpenCloseThreadsTest, BroadcastsWhileViewsOpenAndClose) {
  AddConnectedPhone("Mon M09");
  const std::thread::id uiThread = std::this_thread::get_id();
  std::atomic<int> updates{0};
  std::atomic<bool> offThread{false};
  (void)CShellView::SetMobileListUpdater([&](CShellView&, plat::WParam, plat::LParam) {
    if (std::this_thread::get_id() != uiThread) offThread = true;
    ++updates;
  });
  // One view stays open throughout; others open and close while the broadcasts arrive.
  CShellView* steady = Open(PhoneList(u"Mon M09"), 800, 600);
  ASSERT_NE(steady, nullptr);
  // A bounded stream of reports: the user-interface thread's pumping always catches up.
  constexpr int kBroadcasts = 300;
  std::atomic<int> sent{0};
  std::thread detection([&] {
    for (int i = 0; i < kBroadcasts; ++i) {
      context_->BroadcastToViews(kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileStateChanged);
      context_->BroadcastToViews(kvshx::WM_SV_REFRESH_LIST, 1, 0);
      ++sent;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20; ++round) {
    CShellView* view = Open(round % 2 == 0 ? nullptr : FolderList(u"Mon M09", u"Mes Sons"), 700, 500);
    EXPECT_NE(view, nullptr);
    if (view == nullptr) break;
    Close(view);
    (void)plat::DispatchPendingMessages(200);
  }
  detection.join();
  plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(offThread.load());
  // The steady view took every broadcast made while it was open.
  EXPECT_GE(updates.load(), sent.load());
  EXPECT_EQ(steady->MobileListBusy(), 0);
  EXPECT_EQ(context_->get_ShellViewOpen(), 1);
}

}  // namespace
