// The view registry shared between the user-interface thread, which opens
// and closes views, and the detection and synchronisation threads, which
// broadcast to them. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/messages/Messages.h"

namespace {

class ViewBroadcastThreadsTest : public kvshxtest::ShellHostFixture {};

TEST_F(ViewBroadcastThreadsTest, BroadcastsWhileViewsComeAndGo) {
  kvshx::CAppDatas* context = Attach();
  std::atomic<int> received{0};
  plat::WindowClass windowClass;
  windowClass.name = "BroadcastThreadsView";
  windowClass.proc = [&](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam lParam) {
    if (message == kvshx::WM_SV_UPDATE_MOBILES && lParam == kvshx::kMobileAdded) ++received;
    return plat::LResult(0);
  };
  ASSERT_TRUE(plat::RegisterClass(windowClass));
  const plat::WindowHandle kept = plat::CreateWindow("BroadcastThreadsView");
  context->RegisterViewWindow(1, kept, u"Anna", 4);

  constexpr int kBroadcasts = 2000;
  std::atomic<bool> done{false};
  std::thread detection([&] {
    for (int i = 0; i < kBroadcasts; ++i) context->BroadcastToViews(kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileAdded);
    done = true;
  });
  // Meanwhile views open and close on this thread, and the messages are
  // handled as they come.
  std::int64_t key = 100;
  plat::Message message;
  while (!done) {
    const plat::WindowHandle view = plat::CreateWindow("BroadcastThreadsView");
    context->RegisterViewWindow(key, view, u"Bert", 4);
    std::u16string name;
    EXPECT_TRUE(context->GetViewPhoneName(view, name, 520));
    context->UnregisterViewWindow(key++);
    plat::DestroyWindow(view);
    while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(message);
  }
  detection.join();
  while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(message);
  // The view that stayed open got every broadcast; the others some.
  EXPECT_GE(received.load(), kBroadcasts);
  plat::DestroyWindow(kept);
  plat::UnregisterClass("BroadcastThreadsView");
}

TEST_F(ViewBroadcastThreadsTest, RegistryRules) {
  kvshx::CAppDatas* context = Attach();
  context->RegisterViewWindow(5, plat::WindowHandle(11), u"Anna", 4);
  context->RegisterViewWindow(5, plat::WindowHandle(12), u"Bert", 4);
  context->RegisterViewWindow(-3, plat::WindowHandle(12), u"Carla's phone", 5);
  context->RegisterViewWindow(9, plat::WindowHandle(13), u"Dora", 0x80000000u);
  std::u16string name = u"untouched";
  EXPECT_FALSE(context->GetViewPhoneName(plat::WindowHandle(99), name, 520));
  EXPECT_EQ(name, u"untouched");
  ASSERT_TRUE(context->GetViewPhoneName(plat::WindowHandle(11), name, 520));
  EXPECT_EQ(name, u"Anna");
  // Key order is signed: -3 comes first and names window 12.
  ASSERT_TRUE(context->GetViewPhoneName(plat::WindowHandle(12), name, 520));
  EXPECT_EQ(name, u"Carla");
  ASSERT_TRUE(context->GetViewPhoneName(plat::WindowHandle(13), name, 520));
  EXPECT_EQ(name, u"");
  ASSERT_TRUE(context->GetViewPhoneName(plat::WindowHandle(11), name, 6));
  EXPECT_EQ(name, u"An");

  context->ViewClosed();
  EXPECT_EQ(context->get_ShellViewOpen(), 0);
  context->put_InterfaceState(1);
  context->ViewOpened();
  EXPECT_EQ(context->get_InterfaceState(), 0u);
  context->put_InterfaceState(1);
  context->ViewOpened();
  EXPECT_EQ(context->get_InterfaceState(), 1u);
  EXPECT_EQ(context->get_ShellViewOpen(), 2);
}

}  // namespace
