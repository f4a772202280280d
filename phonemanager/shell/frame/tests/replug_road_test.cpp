// A phone on USB unplugged and plugged back while the kernel still held its
// old node: it comes back under another name (ttyACM1), and the program,
// started on the profile made with it, finds it at its COM number and reads
// it. The sysfs tree is faked (the kernel's USB folders of the phone), the
// line is the phone simulator behind a real pty that the faked device node
// leads to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/serial/ComPortMap.h"
#include "testing/FakeSysfsTree.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

class ReplugRoadTest : public frametest::RealPhoneFixture {
 protected:
  void TearDown() override {
    RealPhoneFixture::TearDown();
    ::unsetenv("NUV_DEV_ROOT");
  }
  // The phone's USB port appears as `tty`, its node leading to the pty.
  void Plug(const std::string& tty) {
    tree_.AddUsbSerial(tty, nuvtest::FakeUsbDevice{.vendorId = 0x1e0e, .serial = "VX2-000042", .devicePath = "2"});
    const fs::path node = tree_.Options().devRoot / tty;
    fs::remove(node);
    fs::create_symlink(pty_->slavePath(), node);
  }
  nuvtest::FakeSysfsTree tree_;
};

TEST_F(ReplugRoadTest, APhoneBackUnderAnotherKernelNameKeepsItsComNumberAndTheProfileConnects) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "KALDRUN";
  state.identity.model = "RB3";
  state.phoneBooks[0].size = 5;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
  pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
  ::setenv("NUV_SYSFS_ROOT", tree_.root().c_str(), 1);
  ::setenv("NUV_DEV_ROOT", tree_.Options().devRoot.c_str(), 1);

  Plug("ttyACM0");
  std::vector<plat::ComPortMap::Entry> entries;
  ASSERT_EQ(plat::ComPortMap().Refresh(&entries), plat::err::Success);
  ASSERT_EQ(entries.size(), 1u);
  const std::uint16_t port = entries[0].number;
  ASSERT_NO_FATAL_FAILURE(frametest::WriteRealPhoneProfile(port));

  // Unplugged while the old node is held, and back as ttyACM1.
  tree_.Remove("ttyACM0");
  Plug("ttyACM1");
  ASSERT_EQ(plat::ComPortMap().Refresh(&entries), plat::err::Success);
  ASSERT_EQ(entries.size(), 1u) << "no second number for the same phone";
  EXPECT_EQ(entries[0], (plat::ComPortMap::Entry{port, (tree_.Options().devRoot / "ttyACM1").string(), true}));

  Start();
  ASSERT_TRUE(PumpUntil([&] { return app_->GetSyncManager()->IsPhoneDataAvailable(); }))
      << "the profile on COM" << port << " did not reach the phone";
  EXPECT_TRUE(ui.MessageBoxes().empty()) << ui.MessageBoxes().front().text;
  bool anna = false;
  for (const auto& contact : Frame().Document()->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) anna = anna || contact->GetNumber(i).GetName() == "Anna";
  }
  EXPECT_TRUE(anna) << "the phone book was read";
}

}  // namespace
}  // namespace dravinsel
