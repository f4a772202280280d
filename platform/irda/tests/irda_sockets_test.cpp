// The IrDA socket calls over the simulated provider: the socket interface's
// rules (start-up first, the family, the list as big as the buffer, IAS
// entries a device lacks, sends before a connection) and waits on virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/irda/IrdaSockets.h"
#include "platform/irda/SimulatedIrda.h"
#include "testing/VirtualTime.h"

namespace plat::irda {
namespace {

// Answers every byte sent with the same byte, after 40 ms.
class EchoAfterDelay : public DeviceStream {
 public:
  void Receive(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    pending_.append(bytes);
  }
  // With nothing pending, waits out the whole timeout and returns 0. Otherwise it waits 40 ms, or
  // the timeout if that is shorter, and hands over at most max bytes; the rest stays pending for
  // the next call.
  std::size_t Read(char* buffer, std::size_t max, std::uint32_t timeoutMs) override {
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        Sleep(timeoutMs);
        return 0;
      }
    }
    // The lock is released during this wait, so more bytes can be received and go out in the same
    // read.
    Sleep(std::min<std::uint32_t>(40, timeoutMs));
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(max, pending_.size());
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return n;
  }

 private:
  std::mutex mutex_;
  std::string pending_;
};

class IrdaSocketsTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    // The provider outlives each test, so what an earlier one left is dropped here. This must come
    // before Startup, which fails while no stack is in place.
    SimulatedIrda::Instance().Clear();
    ASSERT_EQ(Startup(0x0202), 0);
  }
  void TearDown() override {
    (void)Cleanup();
    SimulatedIrda::Instance().Clear();
    VirtualTimeTest::TearDown();
  }
  // Without a stream the device is listed and answers IAS queries, but refuses connections.
  static void AddIrdaDevice(std::uint32_t id, std::string name, std::shared_ptr<DeviceStream> stream = nullptr) {
    SimulatedDevice d;
    d.deviceId = id;
    d.name = std::move(name);
    d.iasParameters = NineWireParameters();
    d.stream = std::move(stream);
    SimulatedIrda::Instance().AddDevice(std::move(d));
  }
};

TEST_F(IrdaSocketsTest, SocketsNeedStartUpAndTheIrdaFamily) {
  // Startup returns its error number directly, while the calls below return a failure value and
  // leave the number in LastSocketError. This failed start needs no Cleanup of its own: the single
  // one further down ends the layer.
  EXPECT_EQ(Startup(0x0101), kWsaVerNotSupported);
  EXPECT_EQ(OpenSocket(2, kSockStream, 0), kInvalidSocket);
  EXPECT_EQ(LastSocketError(), kWsaEAfNoSupport);
  const Socket s = OpenSocket(kAfIrda, kSockStream, 0);
  ASSERT_NE(s, kInvalidSocket);
  EXPECT_EQ(CloseSocket(s), 0);
  // The handle is no longer valid after the first close, so closing it twice is reported.
  EXPECT_EQ(CloseSocket(s), kSocketError);
  EXPECT_EQ(LastSocketError(), kWsaENotSock);
  ASSERT_EQ(Cleanup(), 0);
  EXPECT_EQ(OpenSocket(kAfIrda, kSockStream, 0), kInvalidSocket);
  EXPECT_EQ(LastSocketError(), kWsaNotInitialised);
  // Started again so that the Cleanup in TearDown has something to end.
  ASSERT_EQ(Startup(0x0202), 0);
}

TEST_F(IrdaSocketsTest, WithoutAStackInPlaceTheSocketLayerDoesNotStart) {
  // SetUp has already started the layer, so it is stopped first; otherwise OpenSocket below would
  // not show the effect of the failed Startup.
  ASSERT_EQ(Cleanup(), 0);
  SimulatedIrda::Instance().SetStackPresent(false);
  EXPECT_EQ(Startup(0x0202), kWsaSysNotReady);
  EXPECT_EQ(OpenSocket(kAfIrda, kSockStream, 0), kInvalidSocket);
  EXPECT_EQ(LastSocketError(), kWsaNotInitialised);
  EXPECT_FALSE(SocketErrorText(kWsaSysNotReady).empty());
  // A device put in range puts the stack in place again.
  AddIrdaDevice(7, "Phone");
  EXPECT_TRUE(SimulatedIrda::Instance().stackPresent());
  ASSERT_EQ(Startup(0x0202), 0);
}

TEST_F(IrdaSocketsTest, TheDeviceListHoldsWhatItsBufferHolds) {
  AddIrdaDevice(1, "First");
  AddIrdaDevice(2, "A name longer than twenty-two characters");
  const Socket s = OpenSocket(kAfIrda, kSockStream, 0);
  DeviceList list{};
  // Room for the count and one record, 4 + 29 = 33 bytes, so only the first of the two devices is
  // listed.
  int length = 4 + sizeof(DeviceInfo);
  ASSERT_EQ(GetSockOpt(s, kSolIrlmp, kIrlmpEnumDevices, &list, &length), 0);
  EXPECT_EQ(list.numDevice, 1u);
  EXPECT_EQ(length, 4 + 29);
  // The call takes the buffer size in length and writes back the bytes used, so it is set anew
  // before the second query.
  length = kDeviceListSize;
  ASSERT_EQ(GetSockOpt(s, kSolIrlmp, kIrlmpEnumDevices, &list, &length), 0);
  ASSERT_EQ(list.numDevice, 2u);
  // The name is cut to the 22 characters of its field, with no terminating zero, hence the
  // explicit size.
  EXPECT_EQ(std::string(list.device[1].deviceName, sizeof list.device[1].deviceName), "A name longer than twe");
  EXPECT_EQ(SimulatedIrda::Instance().enumQueries(), 2);
  (void)CloseSocket(s);
}

TEST_F(IrdaSocketsTest, IasQueriesAnswerOnlyTheIrcommParameters) {
  AddIrdaDevice(5, "Phone");
  const Socket s = OpenSocket(kAfIrda, kSockStream, 0);
  IasQuery query{};
  // The id is compared as four bytes in memory order; on a little-endian machine the first byte
  // alone makes 5.
  query.deviceId[0] = 5;
  std::strcpy(query.className, "IrDA:IrCOMM");
  std::strcpy(query.attribName, "Parameters");
  int length = sizeof query;
  ASSERT_EQ(GetSockOpt(s, kSolIrlmp, kIrlmpIasQuery, &query, &length), 0);
  EXPECT_EQ(query.attribType, kIasAttribOctetSeq);
  // Built with the length from the answer, since the parameters contain a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(query.attribute.octets.octetSeq), query.attribute.octets.len),
            NineWireParameters());
  // The device is known but has no such class, which gives a different error from the unknown
  // device below.
  std::strcpy(query.className, "OBEX");
  EXPECT_EQ(GetSockOpt(s, kSolIrlmp, kIrlmpIasQuery, &query, &length), kSocketError);
  EXPECT_EQ(LastSocketError(), kWsaIrasNoAttrib);
  query.deviceId[0] = 6;
  // The valid class is put back so that only the device id can be the cause of the failure.
  std::strcpy(query.className, "IrDA:IrCOMM");
  EXPECT_EQ(GetSockOpt(s, kSolIrlmp, kIrlmpIasQuery, &query, &length), kSocketError);
  EXPECT_EQ(LastSocketError(), kWsaEHostUnreach);
  (void)CloseSocket(s);
}

TEST_F(IrdaSocketsTest, DataFlowsOnlyOverAConnectionAndWaitsRunOnTheClock) {
  auto echo = std::make_shared<EchoAfterDelay>();
  AddIrdaDevice(9, "Echo", echo);
  AddIrdaDevice(10, "Refuses");
  const Socket s = OpenSocket(kAfIrda, kSockStream, 0);
  std::uint32_t moved = 0;
  EXPECT_EQ(Send(s, "x", 1, &moved), kSocketError);
  EXPECT_EQ(LastSocketError(), kWsaENotConn);

  SockAddrIrda address{};
  address.addressFamily = kAfIrda;
  // Device 10 was added without a stream, so it is found but turns the connection down.
  address.deviceId[0] = 10;
  EXPECT_EQ(Connect(s, address), kSocketError);
  EXPECT_EQ(LastSocketError(), kWsaEConnRefused);
  // The same socket is used again: a refused connection must not make it unusable.
  address.deviceId[0] = 9;
  const std::int32_t on = 1;
  // Set before Connect, because the provider records the mode at the moment of connecting.
  ASSERT_EQ(SetSockOpt(s, kSolIrlmp, kIrlmp9WireMode, &on, sizeof on), 0);
  ASSERT_EQ(Connect(s, address), 0);
  EXPECT_TRUE(SimulatedIrda::Instance().lastConnectNineWire());

  nuvtest::VirtualStopwatch watch;
  // Nothing has been sent, so the echo has nothing to return and the wait lasts its full 700 ms.
  EXPECT_EQ(WaitReadable(s, 700), 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 700);
  ASSERT_EQ(Send(s, "ping", 4, &moved), 0);
  EXPECT_EQ(moved, 4u);
  watch.Restart();
  // Four bytes are pending now, so the wait ends after the echo's 40 ms and not at the 700 ms
  // limit.
  ASSERT_EQ(WaitReadable(s, 700), 1);
  EXPECT_VIRTUAL_ELAPSED(watch, 40);
  // Smaller than the four bytes echoed: the first Receive gives "pin", and the "g" left over must
  // be kept for the second.
  char buffer[3];
  ASSERT_EQ(Receive(s, buffer, sizeof buffer, &moved), 0);
  EXPECT_EQ(std::string(buffer, moved), "pin");
  ASSERT_EQ(Receive(s, buffer, sizeof buffer, &moved), 0);
  EXPECT_EQ(std::string(buffer, moved), "g");
  (void)CloseSocket(s);
}

}  // namespace
}  // namespace plat::irda
