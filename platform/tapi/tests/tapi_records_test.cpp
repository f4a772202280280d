// The helpers of the telephony records: port names, record growth and texts
// within their record, the drivers' control blocks, and the table of live
// message receivers (a message for one that is gone reaches nothing; a
// receiver going away waits for its message being handled).
#include "platform/tapi/TapiRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tapi/LineTargets.h"
#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {
namespace {

// Checks the record helpers with fixed inputs, mostly at the edges where a length, range or offset
// stops being valid, and then the table that leads messages to their receivers. A receiver
// registers and gets a number, a message is delivered by that number, and unregistering ends it.
// The last test uses two threads, because what matters there is the order in which delivery and
// unregistering finish.
TEST(TapiRecordsTest, PortNamesGiveTheirComNumber) {
  struct PortNameCase {
    std::string text;
    std::uint32_t port;
  };
  // A name counts only if it is COM in any case followed by nothing but digits, up to 255.
  // Everything else gives 0, including a leading blank, a trailing colon and a number too long for
  // 32 bits, which must not wrap into a valid port.
  const std::vector<PortNameCase> cases = {
      {"COM3", 3}, {"com3", 3},  {"Com12", 12}, {"COM255", 255}, {"COM256", 0}, {"COM", 0},
      {"COMx", 0}, {"COM3:", 0}, {"LPT1", 0},   {"", 0},         {" COM3", 0},  {"COM99999999999", 0},
  };
  for (const PortNameCase& c : cases) EXPECT_EQ(ParseComPort(c.text), c.port) << c.text;
}

TEST(TapiRecordsTest, RecordsGrowToWhatTheOldOneNeededAndTextsStayInside) {
  // Without an old record the size is the minimum plus the extra, 24 + 1024 = 1048, and it is
  // written into the new record's head.
  const TapiRecord first = ReallocTapiStruct(nullptr, 24, 1024);
  ASSERT_EQ(first.size(), 1048u);
  VarRecordHead head{};
  std::memcpy(&head, first.data(), sizeof head);
  EXPECT_EQ(head.totalSize, 1048u);

  TapiRecord asked = first;
  // The old record's neededSize wins when it is larger: 5000 against a minimum of 252. With 100
  // the minimum holds.
  head.neededSize = 5000;
  std::memcpy(asked.data(), &head, sizeof head);
  EXPECT_EQ(ReallocTapiStruct(&asked, 252, 0).size(), 5000u);
  head.neededSize = 100;
  std::memcpy(asked.data(), &head, sizeof head);
  EXPECT_EQ(ReallocTapiStruct(&asked, 252, 0).size(), 252u) << "never below the minimum";
  // Even a request for nothing leaves room for the head, which has to hold the size.
  EXPECT_EQ(ReallocTapiStruct(nullptr, 0, 0).size(), sizeof(VarRecordHead));

  TapiRecord record(32, 0);
  // The 8 bytes lie at 20 to 27 of a 32-byte record. The text ends at its first zero, so the two
  // letters behind it are dropped.
  std::memcpy(record.data() + 20, "Modem\0xx", 8);
  EXPECT_EQ(RecordText(record, 20, 8), "Modem");
  EXPECT_EQ(RecordText(record, 20, 3), "Mod");
  EXPECT_EQ(RecordText(record, 20, 13), "") << "past the record's end";
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 16, which would seem to lie inside the record; the range
  // check must not be fooled by that.
  EXPECT_EQ(RecordText(record, 0xFFFFFFF0u, 0x20), "");
  EXPECT_EQ(RecordText(record, 20, 0), "");
}

TEST(TapiRecordsTest, OnlyAWholeDriverBlockGivesASpeed) {
  // Buffer size and stated length are set separately, so each can be wrong alone. Fields that do
  // not fit into a short buffer are left out.
  const auto block = [](std::size_t size, std::uint32_t length, std::uint32_t rate) {
    std::vector<std::uint8_t> dcb(size, 0);
    if (size >= 4) std::memcpy(dcb.data(), &length, 4);
    if (size >= 8) std::memcpy(dcb.data() + 4, &rate, 4);
    return dcb;
  };
  EXPECT_EQ(DriverDcbBaudRate(block(28, 28, 115200)), 115200u);
  // Extra bytes behind the block do no harm, but one byte too few, or a stated length of 12, gives
  // no speed.
  EXPECT_EQ(DriverDcbBaudRate(block(32, 28, 57600)), 57600u);
  EXPECT_EQ(DriverDcbBaudRate(block(27, 28, 115200)), std::nullopt);
  EXPECT_EQ(DriverDcbBaudRate(block(28, 12, 115200)), std::nullopt);
  EXPECT_EQ(DriverDcbBaudRate({}), std::nullopt);
}

TEST(TapiRecordsTest, ModeNamesListTheBitsSet) {
  // The function fixes the order of the names, and a blank follows each one, the last included.
  EXPECT_EQ(BearerModeNames(kBearerVoice | kBearerPassThrough), "PassThrough Voice ");
  EXPECT_EQ(MediaModeNames(kMediaDataModem | kMediaUnknown), "DataModem Unknown ");
  EXPECT_EQ(MediaModeNames(0), "");
}

TEST(LineTargetsTest, MessagesReachOnlyLiveReceivers) {
  std::vector<std::uint32_t> seen;
  const std::uintptr_t id = LineTargets::Register([&](const LineMessage& m) { seen.push_back(m.messageId); });
  const std::uintptr_t thrower = LineTargets::Register([](const LineMessage&) { throw std::runtime_error("no"); });
  EXPECT_EQ(LineTargets::Deliver(id, {0, 7, id, 0, 0, 0}), LineTargets::Delivery::Delivered);
  // The exception stays inside Deliver and comes back as a result, so one failing receiver does
  // not unwind the code that delivers.
  EXPECT_EQ(LineTargets::Deliver(thrower, {0, 8, thrower, 0, 0, 0}), LineTargets::Delivery::HandlerThrew);
  LineTargets::Unregister(id);
  EXPECT_FALSE(LineTargets::IsLive(id));
  EXPECT_EQ(LineTargets::Deliver(id, {0, 9, id, 0, 0, 0}), LineTargets::Delivery::NoTarget);
  EXPECT_EQ(LineTargets::Deliver(0, {0, 9, 0, 0, 0, 0}), LineTargets::Delivery::NoTarget);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{7});
  // Numbers keep rising, so a late message for a receiver that has gone cannot reach a newer one.
  const std::uintptr_t next = LineTargets::Register([](const LineMessage&) {});
  EXPECT_GT(next, thrower) << "ids are not used again";
  LineTargets::Unregister(thrower);
  LineTargets::Unregister(next);
}

TEST(LineTargetsTest, AReceiverGoingAwayWaitsForTheMessageItIsHandling) {
  std::atomic<bool> inHandler{false};
  std::atomic<bool> release{false};
  std::atomic<bool> handlerDone{false};
  const std::uintptr_t id = LineTargets::Register([&](const LineMessage&) {
    // The handler reports that it has started and then holds its thread until the test lets go,
    // which keeps the delivery in progress while the owner tries to unregister.
    inHandler = true;
    while (!release) std::this_thread::yield();
    handlerDone = true;
  });
  std::thread deliverer([&] { (void)LineTargets::Deliver(id, {0, 1, id, 0, 0, 0}); });
  while (!inHandler) std::this_thread::yield();
  std::atomic<bool> unregistered{false};
  std::thread owner([&] {
    LineTargets::Unregister(id);
    unregistered = true;
  });
  // The owner cannot be through while the handler runs.
  for (int i = 0; i < 1000 && !unregistered; ++i) std::this_thread::yield();
  // This must not be an ASSERT: leaving here would skip the release and the joins, and destroying
  // a joinable thread ends the process.
  EXPECT_FALSE(unregistered.load());
  release = true;
  owner.join();
  deliverer.join();
  EXPECT_TRUE(handlerDone.load());
  EXPECT_TRUE(unregistered.load());
  // A receiver may take itself away from its own handler.
  std::uintptr_t self = 0;
  // The handler reads the number through a reference, at delivery, when the assignment is done.
  // Unregister must not wait for a handler on its own thread, or this call would wait for itself.
  self = LineTargets::Register([&](const LineMessage&) { LineTargets::Unregister(self); });
  EXPECT_EQ(LineTargets::Deliver(self, {0, 1, self, 0, 0, 0}), LineTargets::Delivery::Delivered);
  EXPECT_FALSE(LineTargets::IsLive(self));
}

}  // namespace
}  // namespace plat::tapi
