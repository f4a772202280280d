// The exported functions' frame: bad references give their codes (2010 to
// 2013) and change nothing, every error record is cleared on entry, null
// pointers are reported and never followed (with and without an error
// record), the information records are written no further than the
// caller's cbSize, an error text of 300 characters reaches the caller cut
// to 255 and terminated, and the object operations' refusals at the start
// (category, extension, identifier, missing file). The phone is a
// simulated one on a fake serial device, found by the library's own
// discovery, on virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

// Stands in for a session, device, driver or channel reference alike; the code expected back
// depends on which argument it fills, for example 2011 as a session and 2012 as a device.
constexpr unsigned int kApiNoRef = 0x7FFF0001u;

// Device events of the test's session.
struct ApiEvents {
  // The user pointer comes back as const void*, so the casts restore the collector given to
  // KvsStartDetection. The lock keeps the list whole when an event arrives while the test is
  // reading it in WaitFor.
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<ApiEvents*>(const_cast<void*>(user));
    std::lock_guard lock(self->mutex);
    self->codes.emplace_back(code, a1);
  }
  // Polls up to 3000 times with 100 ms between looks, so it gives up after 300 seconds of virtual
  // time. Events are not removed: a second call with the same code returns the first recorded one
  // again.
  std::optional<std::uintptr_t> WaitFor(std::uint32_t code) {
    for (int i = 0; i < 3000; ++i) {
      {
        // The lock ends with this inner block, before the sleep. Held across the sleep, it would
        // keep Callback from adding the very event being waited for.
        std::lock_guard lock(mutex);
        for (const auto& [c, a1] : codes) {
          if (c == code) return a1;
        }
      }
      plat::Sleep(100);
    }
    return std::nullopt;
  }
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> codes;
};

// A finished operation of a channel.
struct ApiDone {
  // Events other than the end of an operation are dropped before the lock. The record behind a1 is
  // copied, so the test can read it after the callback has returned without depending on how long
  // the pointer stays valid.
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<ApiDone*>(const_cast<void*>(user));
    if (code != kKvsEvent_ReadDone) return;
    std::lock_guard lock(self->mutex);
    self->records.push_back(*reinterpret_cast<const KvsErrorRecord*>(a1));
  }
  // Uses the same 300 second limit as ApiEvents::WaitFor. True means at least one record is there,
  // which makes records.at(0) valid afterwards.
  bool Wait() {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!records.empty()) return true;
      }
      plat::Sleep(100);
    }
    return false;
  }
  std::mutex mutex;
  std::vector<KvsErrorRecord> records;
};

// Each field gets a value that no case expects, so a call that leaves the record alone shows up as
// 77, 88 or "junk" instead of passing by chance on zeros.
KvsErrorRecord ApiJunkRecord() {
  KvsErrorRecord record{};
  record.cbSize = 0xDEAD;
  record.Error = 77;
  record.ExtError = 88;
  std::strcpy(record.AddInfo, "junk");
  return record;
}

class KvsApiTest : public kvcommltest::TransportFixture {
 protected:
  // The order matters: the clock comes before the phone and port, the port is attached before
  // detection starts, and the driver is looked up last. A failed ASSERT here skips the test body,
  // but TearDown still runs, with any references not yet obtained still 0.
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    m_Clock.emplace();
    m_Phone = std::make_unique<nuvtest::PhoneSim>(kvcommltest::DevicePhoneState("351234567890123"), PhoneLine());
    m_Port = std::make_unique<kvcommltest::FakePhonePort>(3);
    m_Port->Attach(*m_Phone);
    KvsErrorRecord error{};
    ASSERT_TRUE(KvsInit(nullptr, &error));
    m_Session = KvsInitSession(&error);
    ASSERT_NE(m_Session, 0u);
    ASSERT_TRUE(KvsStartDetection(m_Session, &ApiEvents::Callback, &m_Events, &error));
    // Detection reports through the callback, so the device reference is known only once this
    // event has arrived; its first argument is the reference.
    const std::optional<std::uintptr_t> device = m_Events.WaitFor(kKvsEvent_DeviceDiscovered);
    ASSERT_TRUE(device.has_value());
    m_Device = static_cast<unsigned int>(*device);
    m_Driver = KvsFindDriver(m_Session, "MARVO", "M09 GPRS", &error);
    ASSERT_NE(m_Driver, 0u);
  }
  void TearDown() override {
    // The session ends first, while the phone, its port and the virtual clock still exist. The
    // port then goes before the phone it is attached to, and the clock last. The channel is 0 when
    // the test never opened one.
    kvcommltest::EndKvsSession(m_Channel, m_Session);
    m_Port.reset();
    m_Phone.reset();
    m_Clock.reset();
    TransportFixture::TearDown();
  }
  // Called from SetUp and not from the constructor, so a derived fixture's override takes effect
  // before the phone is built.
  virtual nuvtest::PhoneSettings PhoneLine() { return kvcommltest::DevicePhoneLine(); }
  // A channel open for commands whose init has ended.
  unsigned int OpenChannel() {
    // The channel is opened once and kept for later calls and for TearDown. A failed opening
    // leaves 0, so the next call tries again.
    if (m_Channel == 0) m_Channel = kvcommltest::OpenReadyChannel(m_Session, m_Device);
    return m_Channel;
  }

  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  std::unique_ptr<nuvtest::PhoneSim> m_Phone;
  std::unique_ptr<kvcommltest::FakePhonePort> m_Port;
  ApiEvents m_Events;
  unsigned int m_Session = 0;
  unsigned int m_Device = 0;
  unsigned int m_Driver = 0;
  unsigned int m_Channel = 0;
  nuvtest::TempDir m_Files{"kvsapi"};
};

TEST_F(KvsApiTest, BadReferencesAndNullPointersGiveTheirCodesAndChangeNothing) {
  struct ApiCase {
    const char* name;
    // The record is a parameter so that one row can run both with a record and with nullptr.
    // Results are widened to 64 bits so that bools, counts and references fit one column.
    std::function<std::uint64_t(KvsErrorRecord*)> call;
    std::uint64_t result;
    std::uint32_t error;
  };
  const unsigned int session = m_Session;
  const unsigned int driver = m_Driver;
  unsigned int refs[4] = {};
  KvsDevInfoRecord info{};
  info.cbSize = sizeof info;
  auto capabilities = std::make_unique<KvsDrvInfoRecord>();
  // The full size is set so that the driver row can fail only on its reference; a size too small
  // would give 2000 instead of 2013.
  capabilities->cbSize = sizeof(KvsDrvInfoRecord);
  // Result 0 covers both false and "no reference". The channel rows also pass null callbacks and
  // still expect 2010. KvsTerminateSession yields no value for the table, so its row returns 0
  // itself and only the error code counts. The last row expects 1, the single simulated phone.
  const std::vector<ApiCase> cases = {
      {"a session that is none: start detection", [](KvsErrorRecord* e) { return std::uint64_t{KvsStartDetection(kApiNoRef, &ApiEvents::Callback, nullptr, e)}; }, 0, 2011},
      {"stop detection", [](KvsErrorRecord* e) { return std::uint64_t{KvsStopDetection(kApiNoRef, e)}; }, 0, 2011},
      {"devices count", [](KvsErrorRecord* e) { return std::uint64_t{KvsDevicesCount(kApiNoRef, e)}; }, 0, 2011},
      {"devices", [&](KvsErrorRecord* e) { return std::uint64_t{KvsGetDevices(kApiNoRef, refs, 4, e)}; }, 0, 2011},
      {"find driver", [](KvsErrorRecord* e) { return std::uint64_t{KvsFindDriver(kApiNoRef, "MARVO", "M09 GPRS", e)}; }, 0, 2011},
      {"free channel", [&](KvsErrorRecord* e) { return std::uint64_t{KvsGetFreeChannel(kApiNoRef, m_Device, e)}; }, 0, 2011},
      {"terminate", [](KvsErrorRecord* e) { KvsTerminateSession(kApiNoRef, e); return std::uint64_t{0}; }, 0, 2011},
      {"a device that is none: free channel", [=](KvsErrorRecord* e) { return std::uint64_t{KvsGetFreeChannel(session, kApiNoRef, e)}; }, 0, 2012},
      {"device information (no error, as callers expect)", [&](KvsErrorRecord* e) { return std::uint64_t{KvsGetDeviceInfo(session, kApiNoRef, &info, e)}; }, 0, 0},
      {"a driver that is none", [&](KvsErrorRecord* e) { return std::uint64_t{KvsGetDriverInfo(session, kApiNoRef, capabilities.get(), e)}; }, 0, 2013},
      {"a channel that is none: release", [](KvsErrorRecord* e) { return std::uint64_t{KvsReleaseChannel(kApiNoRef, e)}; }, 0, 2010},
      {"reset", [](KvsErrorRecord* e) { return std::uint64_t{KvsResetAlea(kApiNoRef, 1, nullptr, nullptr, e)}; }, 0, 2010},
      {"clock", [](KvsErrorRecord* e) { return std::uint64_t{KvsUpdateClock(kApiNoRef, nullptr, nullptr, e)}; }, 0, 2010},
      {"list", [](KvsErrorRecord* e) { return std::uint64_t{KvsListObjects(kApiNoRef, 1, "", nullptr, nullptr, e)}; }, 0, 2010},
      {"read", [](KvsErrorRecord* e) { return std::uint64_t{KvsReadObject(kApiNoRef, "1", 1, "/tmp/a", "", nullptr, nullptr, e)}; }, 0, 2010},
      {"write", [](KvsErrorRecord* e) { return std::uint64_t{KvsWriteObject(kApiNoRef, 1, "jpg", "a", "/tmp/a", "", nullptr, nullptr, e)}; }, 0, 2010},
      {"delete", [](KvsErrorRecord* e) { return std::uint64_t{KvsDeleteObject(kApiNoRef, "1", 1, nullptr, nullptr, e)}; }, 0, 2010},
      {"unlock", [](KvsErrorRecord* e) { return std::uint64_t{KvsUnlockMobile(kApiNoRef, nullptr, nullptr, e)}; }, 0, 2010},
      {"channel 0", [](KvsErrorRecord* e) { return std::uint64_t{KvsListObjects(0, 1, "", nullptr, nullptr, e)}; }, 0, 2010},
      {"null device list", [=](KvsErrorRecord* e) { return std::uint64_t{KvsGetDevices(session, nullptr, 4, e)}; }, 0, 2000},
      {"null device record", [&](KvsErrorRecord* e) { return std::uint64_t{KvsGetDeviceInfo(session, m_Device, nullptr, e)}; }, 0, 2000},
      {"null driver record", [=](KvsErrorRecord* e) { return std::uint64_t{KvsGetDriverInfo(session, driver, nullptr, e)}; }, 0, 2000},
      {"null manufacturer", [=](KvsErrorRecord* e) { return std::uint64_t{KvsFindDriver(session, nullptr, "M09 GPRS", e)}; }, 0, 2000},
      {"null model", [=](KvsErrorRecord* e) { return std::uint64_t{KvsFindDriver(session, "MARVO", nullptr, e)}; }, 0, 2000},
      {"a good call clears the record", [=](KvsErrorRecord* e) { return std::uint64_t{KvsDevicesCount(session, e)}; }, 1, 0},
  };
  for (const ApiCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh junk record for each row, so that a record cleared by the previous call cannot hide
    // one that this call failed to clear.
    KvsErrorRecord error = ApiJunkRecord();
    EXPECT_EQ(c.call(&error), c.result);
    // The junk cbSize of 0xDEAD must be replaced as well: the library sets the size itself and
    // does not keep the caller's value.
    EXPECT_EQ(error.cbSize, 268u);
    EXPECT_EQ(error.Error, c.error);
    EXPECT_EQ(error.ExtError, 0u);
    // Null pointer refusals may carry a text naming the argument, so the empty text is required
    // only of the other rows.
    if (c.error != 2000) {
      EXPECT_STREQ(error.AddInfo, "");
    }
    // Without a record: the same answer, nothing written anywhere.
    EXPECT_EQ(c.call(nullptr), c.result);
  }
  EXPECT_FALSE(KvsCancelAsyncCmd(kApiNoRef, 1));
  EXPECT_FALSE(KvsIsAsyncCmdRunning(kApiNoRef, 1));
  // A reference that names no channel counts as busy, 0 included, while the two command queries
  // above answer false for it.
  EXPECT_TRUE(KvsIsChannelBusy(0));
  EXPECT_TRUE(KvsIsChannelBusy(kApiNoRef));
  // Nothing changed: the session, its device and its detection are intact.
  KvsErrorRecord error{};
  EXPECT_EQ(KvsDevicesCount(m_Session, &error), 1u);
  EXPECT_EQ(error.Error, 0u);
}

TEST_F(KvsApiTest, InformationRecordsAreWrittenNoFurtherThanTheCallersSize) {
  struct SizeCase {
    const char* name;
    bool driver;
    std::uint32_t cbSize;
    bool result;
    std::uint32_t error;
  };
  // 100 bytes is a shortened record and is still filled as far as it goes. 3 bytes cannot even
  // hold the four-byte cbSize, so it is refused with 2000.
  for (const SizeCase c : {SizeCase{"device record of 100 bytes", false, 100, true, 0},
                           SizeCase{"device record whole", false, sizeof(KvsDevInfoRecord), true, 0},
                           SizeCase{"device record of 3 bytes", false, 3, false, 2000},
                           SizeCase{"driver record of 100 bytes", true, 100, true, 0},
                           SizeCase{"driver record whole", true, sizeof(KvsDrvInfoRecord), true, 0},
                           SizeCase{"driver record of 3 bytes", true, 3, false, 2000}}) {
    SCOPED_TRACE(c.name);
    const std::size_t whole = c.driver ? sizeof(KvsDrvInfoRecord) : sizeof(KvsDevInfoRecord);
    // The 64 bytes behind the largest record catch a write past its end inside memory the test
    // owns. The 0xAB pattern makes changed bytes countable.
    std::vector<unsigned char> memory(whole + 64, 0xAB);
    // Relies on cbSize being the first member of both records, since the caller's size is placed
    // at offset 0 and read back from there.
    std::memcpy(memory.data(), &c.cbSize, sizeof c.cbSize);
    KvsErrorRecord error = ApiJunkRecord();
    const bool result = c.driver ? KvsGetDriverInfo(m_Session, m_Driver, reinterpret_cast<KvsDrvInfoRecord*>(memory.data()), &error)
                                 : KvsGetDeviceInfo(m_Session, m_Device, reinterpret_cast<KvsDevInfoRecord*>(memory.data()), &error);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error.Error, c.error);
    std::uint32_t written = 0;
    std::memcpy(&written, memory.data(), sizeof written);
    EXPECT_EQ(written, c.cbSize);
    // After success, everything from cbSize on must still be 0xAB: for 100, that is index 100 to
    // the end of the buffer. After a refusal, only the first four bytes may differ, because the
    // test wrote them itself.
    const std::size_t untouchedFrom = c.result ? c.cbSize : sizeof(std::uint32_t);
    std::size_t changed = 0;
    for (std::size_t i = untouchedFrom; i < memory.size(); ++i) changed += memory[i] != 0xAB ? 1 : 0;
    EXPECT_EQ(changed, 0u) << "bytes written past cbSize";
    if (c.result && !c.driver) {
      const auto* info = reinterpret_cast<const KvsDevInfoRecord*>(memory.data());
      // Compares five characters without needing a terminator. The 100-byte row gets here too, so
      // the manufacturer must start early enough to fit a shortened record.
      EXPECT_EQ(std::string(info->Manufacturer, 5), "MARVO");
    }
  }
}

TEST_F(KvsApiTest, TheObjectOperationsRefuseAtTheStartAndCutLongTexts) {
  ASSERT_NE(OpenChannel(), 0u);
  // The directory plus 300 letters is longer than 300 characters, so the cut leaves exactly 300.
  // The refusal repeats the path as its text, which is why the first 255 characters are expected
  // back.
  const std::string longPath = (m_Files.path() / std::string(300, 'p')).string().substr(0, 300);
  // This file has to exist, so that the extension row is refused for its extension and not with
  // 2023 for a missing file.
  const std::string good = (m_Files / "good.M").string();
  { std::FILE* f = std::fopen(good.c_str(), "wb"); std::fputs("bytes", f); std::fclose(f); }
  struct RefusalCase {
    const char* name;
    std::function<unsigned int(KvsErrorRecord*)> call;
    std::uint32_t error;
    std::uint32_t extError;
    std::string addInfo;
  };
  const unsigned int channel = m_Channel;
  // Rows with 2002 tell their reasons apart by the extended code: 1001, 1025 or 1007. The
  // identifier row holds a quote and a carriage return, which inside an AT command would close the
  // string and end the line, leaving the rest as a command of its own.
  const std::vector<RefusalCase> cases = {
      {"a missing file named by 300 characters", [&](KvsErrorRecord* e) { return KvsWriteObject(channel, 1, "jpg", "x", longPath.c_str(), "", nullptr, nullptr, e); },
       2023, 0, longPath.substr(0, 255)},
      {"an extension the model does not take", [&](KvsErrorRecord* e) { return KvsWriteObject(channel, 1, "xyz", "x", good.c_str(), "", nullptr, nullptr, e); },
       2002, 1001, ""},
      {"a category bit the device does not name", [=](KvsErrorRecord* e) { return KvsListObjects(channel, 0x4000, "", nullptr, nullptr, e); }, 2002, 1025, ""},
      {"an identifier that ends the command", [=](KvsErrorRecord* e) { return KvsReadObject(channel, "1\"\r\nATD123;\r", 1, "/tmp/x", "", nullptr, nullptr, e); },
       2002, 1007, ""},
      {"a null identifier", [=](KvsErrorRecord* e) { return KvsDeleteObject(channel, nullptr, 1, nullptr, nullptr, e); }, 2000, 0, "objectId is null"},
      {"a null path", [=](KvsErrorRecord* e) { return KvsWriteObject(channel, 1, "jpg", "x", nullptr, nullptr, nullptr, nullptr, e); }, 2000, 0, "path is null"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvsErrorRecord error = ApiJunkRecord();
    EXPECT_EQ(c.call(&error), 0u);
    EXPECT_EQ(error.Error, c.error);
    EXPECT_EQ(error.ExtError, c.extError);
    EXPECT_EQ(std::string(error.AddInfo), c.addInfo);
    EXPECT_EQ(c.call(nullptr), 0u);
    // A refused start must not leave the channel occupied; the next row uses the same channel.
    EXPECT_FALSE(KvsIsChannelBusy(channel));
  }
}

// A phone that takes two seconds to answer a read.
class KvsApiSlowReadTest : public KvsApiTest {
 protected:
  nuvtest::PhoneSettings PhoneLine() override {
    nuvtest::PhoneSettings settings = kvcommltest::DevicePhoneLine();
    // Two seconds of virtual time keep the read running while the test asks about it and tries to
    // cancel it.
    settings.commandTiming["+KPSR"].latencyMs = 2000;
    return settings;
  }
};

TEST_F(KvsApiSlowReadTest, ACancelDuringAReadIsRefusedAndTheReadStillEnds) {
  m_Phone->WithState([](nuvtest::PhoneState& s) { (void)s.objectStore.Add(0, "picture bytes", "P", "JPEG"); });
  // The identifier is taken from the last stored object, the one just added, so the test does not
  // depend on how the store numbers its objects.
  const std::string id = m_Phone->WithState([](nuvtest::PhoneState& s) { return s.objectStore.objects.back().id; });
  ASSERT_NE(OpenChannel(), 0u);
  ApiDone done;
  KvsErrorRecord error{};
  const std::string file = (m_Files / "p.M").string();
  // The error record given here covers only the start. The outcome of the read itself arrives in
  // the record that ApiDone copies.
  const unsigned int command = KvsReadObject(m_Channel, id.c_str(), 1, file.c_str(), "", &ApiDone::Callback, &done, &error);
  ASSERT_NE(command, 0u) << error.Error;
  EXPECT_TRUE(KvsIsAsyncCmdRunning(m_Channel, command));
  // Only the exact command number counts as running: neither its successor nor 0 matches, although
  // the channel is busy.
  EXPECT_FALSE(KvsIsAsyncCmdRunning(m_Channel, command + 1));
  EXPECT_FALSE(KvsIsAsyncCmdRunning(m_Channel, 0));
  EXPECT_TRUE(KvsIsChannelBusy(m_Channel));
  // The refusal must leave the read untouched: it still ends with error 0 and the file holds the
  // whole object.
  EXPECT_FALSE(KvsCancelAsyncCmd(m_Channel, command));
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(done.records.at(0).Error, 0u) << done.records.at(0).AddInfo;
  EXPECT_EQ(nuvtest::ReadWholeFile(file), "picture bytes");
}

}  // namespace
