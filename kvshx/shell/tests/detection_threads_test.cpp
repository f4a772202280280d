// Reports delivered at once on several of kvcomml's threads while the
// user-interface thread reads the detected list, the phone records and
// their capability snapshots and takes the views' broadcasts: every report
// handled, in order per phone, and the records' last states those of each
// phone's last report. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/tests/DetectionFixture.h"

namespace {

using kvshxtest::ScriptedPhone;

class DetectionThreadsTest : public kvshxtest::DetectionFixture {};

TEST_F(DetectionThreadsTest, ReportsFromManyThreadsWhileTheUserInterfaceReads) {
  // No view is open: new phones are listed, never asked about.
  context_->ViewClosed();
  std::vector<ScriptedPhone> cached, fresh;
  for (std::uint32_t i = 0; i < 4; ++i) {
    cached.push_back(ScriptedPhone{1 + i, "MARVO", "M0" + std::to_string(i), "35000000000000" + std::to_string(i), 3});
    fresh.push_back(ScriptedPhone{11 + i, "MARVO", "N0" + std::to_string(i), "35100000000000" + std::to_string(i), 4});
  }
  const ScriptedPhone foreign{21, "Nokia", "6230", "356938035643809", 0};
  for (const auto* group : {&cached, &fresh}) {
    for (const ScriptedPhone& phone : *group) phones_.AddPhone(phone);
  }
  phones_.AddPhone(foreign);
  for (const ScriptedPhone& phone : cached) PutInCache(phone, "Mon " + phone.model);

  // Each thread reports its own phone in this cycle, ending detected.
  const std::vector<std::uint32_t> cycle = {101, 104, 103, 102, 101, 101, 102, 101};
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  std::atomic<int> running{0};
  const auto reporter = [&](const ScriptedPhone& phone, bool supported) {
    for (int round = 0; round < kRounds; ++round) {
      for (std::uint32_t code : cycle) phones_.Deliver(code, phone.devRef, phone.serial, supported);
    }
    --running;
  };
  const std::uint64_t before = updater_->HandledEvents();
  running = int(cached.size() + fresh.size() + 1);
  for (const ScriptedPhone& phone : cached) threads.emplace_back(reporter, std::cref(phone), true);
  for (const ScriptedPhone& phone : fresh) threads.emplace_back(reporter, std::cref(phone), true);
  threads.emplace_back(reporter, std::cref(foreign), false);

  std::size_t reads = 0;
  while (running.load() > 0 || updater_->HandledEvents() < before + threads.size() * kRounds * cycle.size()) {
    for (const kvshx::DetectedPhoneRow& row : updater_->DetectedPhones()) reads += row.model.size();
    for (const ScriptedPhone& phone : cached) {
      const std::u16string name = plat::Utf8ToWide("Mon " + phone.model);
      if (const kvshx::CDevice* record = updater_->GetDeviceByScreenName(name)) reads += record->IsConnected() ? 1 : 0;
      kvshx::CDeviceCaps caps(name.c_str(), (name.size() + 1) * sizeof(char16_t));
      reads += caps.HasDevice() ? 1 : 0;
    }
    (void)TakeBroadcasts();
    std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  WaitHandled(before + threads.size() * kRounds * cycle.size());
  EXPECT_GT(reads, 0u);

  for (const ScriptedPhone& phone : cached) {
    const kvshx::CDevice* record = updater_->GetDeviceByScreenName(plat::Utf8ToWide("Mon " + phone.model));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsConnected()) << phone.model;
    EXPECT_EQ(record->GetDeviceRef(), phone.devRef);
  }
  std::vector<std::string> listed = Listed();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"6230:3", "M00:2", "M01:2", "M02:2", "M03:2", "N00:1", "N01:1",
                                              "N02:1", "N03:1"}));
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), cached.size());
}

}  // namespace
