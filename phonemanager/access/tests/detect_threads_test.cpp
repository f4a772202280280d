// The device detection end to end on virtual time: simulated phones behind
// fake COM ports, TAPI modem lines and infrared links, probed by the
// detector's threads; the batches, the port ranges, the lines left out, the
// texts per kind, ports held by another user, one phone seen as a COM port
// and as a TAPI line, and a cancel and the batch time limit that end every
// probe without killing one. Also run under ThreadSanitizer.
#include "phonemanager/access/detect/DeviceDetector.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/detect/PortClaims.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/serial/ComPortMap.h"
#include "testing/SilentPty.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

// The wizard page: what the detection wrote on it.
class RecordingDetectView : public IDetectView {
 public:
  void SetItemText(int id, std::string_view text) override { texts[id].emplace_back(text); }
  void EnableItem(int id, bool enable) override { enabled[id] = enable; }
  bool HandleDialogMessage(const plat::Message&) override {
    ++messages;
    return false;
  }
  std::map<int, std::vector<std::string>> texts;
  std::map<int, bool> enabled;
  int messages = 0;
};

class RecordingDetectProgress : public IDetectProgress {
 public:
  void SetRange(int low, int high) override { ranges.emplace_back(low, high); }
  void SetPos(int position) override {
    positions.push_back(position);
    if (onPosition) onPosition(position);
  }
  void Show() override { shown = true; }
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> positions;
  bool shown = false;
  std::function<void(int)> onPosition;
};

struct DetectTexts {
  std::string tapi, com, irda;
};

class DetectThreadsTest : public transporttest::TransportFixture {
 protected:
  void TearDown() override {
    lines_.clear();
    phones_.clear();
    TransportFixture::TearDown();
  }
  // A phone (or a silent device when `phone` is false) on COM<n>.
  nuvtest::PhoneSim* PhoneOnPort(std::uint32_t com, bool phone = true, nuvtest::PhoneSettings settings = attest::QuietLine(),
                                 nuvtest::PhoneState state = {}) {
    auto line = std::make_unique<attest::PhoneOnCom>(com);
    nuvtest::PhoneSim* sim = nullptr;
    if (phone) {
      phones_.push_back(std::make_unique<nuvtest::PhoneSim>(state, settings));
      sim = phones_.back().get();
      line->Attach(*sim);
    }
    lines_.push_back(std::move(line));
    return sim;
  }
  nuvtest::PhoneSim& IrdaPhone(std::uint32_t id, std::string name) {
    phones_.push_back(std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, attest::QuietLine()));
    irda_.AddPhone(id, std::move(name), *phones_.back());
    return *phones_.back();
  }
  DetectTexts Detect(CDeviceDetector& detector) {
    DetectTexts texts;
    detector.DetectDevices(&texts.tapi, &texts.com, &texts.irda);
    return texts;
  }
  static std::vector<std::uint16_t> PortsFound(const CDeviceDetector& detector) {
    std::vector<std::uint16_t> ports;
    for (const SerialDetectResult& r : detector.serialResults()) ports.push_back(r.comPort);
    return ports;
  }

  tapitest::ScopedTapiLines tapi_;
  irdatest::ScopedIrdaDevices irda_;
  std::vector<std::unique_ptr<nuvtest::PhoneSim>> phones_;
  std::vector<std::unique_ptr<attest::PhoneOnCom>> lines_;
  RecordingDetectView view_;
  RecordingDetectProgress progress_;
};

constexpr std::uint32_t kAllKinds[3] = {1, 1, 1};
constexpr std::uint32_t kComOnly[3] = {0, 1, 0};
constexpr std::uint32_t kTapiOnly[3] = {1, 0, 0};

TEST_F(DetectThreadsTest, NoKindTickedGivesTheZeroCounts) {
  PhoneOnPort(3);
  constexpr std::uint32_t none[3] = {0, 0, 0};
  CDeviceDetector detector(log(), none, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, &view_, &progress_);
  const DetectTexts texts = Detect(detector);
  EXPECT_EQ(texts.tapi, "0 GSM TAPI devices detected.");
  EXPECT_EQ(texts.com, "0 GSM devices.");
  EXPECT_EQ(texts.irda, "0 GSM IrCOMM devices detected.");
  EXPECT_TRUE(detector.batches().empty());
  ASSERT_EQ(progress_.ranges.size(), 2u);
  EXPECT_EQ(progress_.ranges[0], (std::pair{0, 300}));
  EXPECT_EQ(progress_.ranges[1], (std::pair{0, 0}));
  EXPECT_EQ(progress_.positions.back(), 0);
  EXPECT_TRUE(progress_.shown);
  EXPECT_EQ(view_.texts[1007], std::vector<std::string>{"Searching for devices ... "});
  for (int box : {1001, 1004, 1003}) {
    SCOPED_TRACE(box);
    ASSERT_EQ(view_.texts[box].size(), 2u);
    EXPECT_EQ(view_.texts[box][0], "Searching ...");
    EXPECT_FALSE(view_.enabled[box]) << "left disabled";
  }
  EXPECT_EQ(view_.texts[1004][1], "0 GSM devices.");
  EXPECT_TRUE(trace().Has("Start of device detection"));
  EXPECT_TRUE(trace().Has("End of device detection"));
}

TEST_F(DetectThreadsTest, SeventyPortsRunAsTwoBatchesAndInfraredDevicesAlone) {
  for (std::uint32_t com = 1; com <= 70; ++com) PhoneOnPort(com, com == 3 || com == 70);
  IrdaPhone(0x11, "Phone of Ann");
  IrdaPhone(0x12, "Phone of Bob");
  CDeviceDetector detector(log(), kAllKinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, &view_, &progress_);
  const DetectTexts texts = Detect(detector);
  using Batch = CDeviceDetector::Batch;
  EXPECT_EQ(detector.batches(), (std::vector<Batch>{{62, 0, 0}, {8, 0, 0}, {0, 0, 1}, {0, 0, 1}}));
  EXPECT_EQ(PortsFound(detector), (std::vector<std::uint16_t>{3, 70}));
  EXPECT_EQ(detector.serialResults()[0].label, "Velmoran VX-1 GPRS");
  EXPECT_GT(detector.serialResults()[0].dteSpeed, 0u);
  ASSERT_EQ(detector.irdaResults().size(), 2u);
  EXPECT_EQ(detector.irdaResults()[0].name, "Phone of Ann GPRS");
  EXPECT_EQ(detector.irdaResults()[1].deviceIndex, 1u);
  EXPECT_EQ(texts.com, "2 GSM devices.");
  EXPECT_EQ(texts.irda, "2 GSM IrCOMM devices detected.");
  EXPECT_EQ(texts.tapi, "No TAPI device detected on the machine. Check you have installed the Windows drivers.  Refer to "
                        "the manufacturer's manual. ");
  EXPECT_EQ(progress_.ranges.back(), (std::pair{0, 70 * 3 + 2 * 2}));
  EXPECT_EQ(progress_.positions.back(), 70 * 3 + 2 * 2);
  // Each probe traces on a channel of its own, titled after its port.
  EXPECT_TRUE(trace().Has("Serial(COM 3) Thread"));
  EXPECT_TRUE(trace().Has("Serial(COM 70) Thread"));
  EXPECT_TRUE(trace().Has("IRDA (id 1001) Thread"));
  EXPECT_GE(trace().Count("Start of thread for function CDetectThread::WorkerThread"), 72u);
}

TEST_F(DetectThreadsTest, TheRangeOfComPortsTakesItsBoundsInEitherOrder) {
  for (std::uint32_t com = 1; com <= 12; ++com) PhoneOnPort(com);
  struct RangeCase {
    std::uint16_t first, last;
    std::vector<std::uint16_t> ports;
  };
  const std::vector<RangeCase> cases = {
      {10, 3, {3, 4, 5, 6, 7, 8, 9, 10}},
      {0xFFFF, 0xFFFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {5, 0xFFFF, {5, 6, 7, 8, 9, 10, 11, 12}},
      {12, 12, {12}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    CDeviceDetector detector(log(), kComOnly, 3, c.first, c.last, nullptr, nullptr);
    const DetectTexts texts = Detect(detector);
    EXPECT_EQ(PortsFound(detector), c.ports);
    EXPECT_EQ(texts.com, std::to_string(c.ports.size()) + " GSM devices.");
    EXPECT_EQ(texts.tapi, "0 GSM TAPI devices detected.") << "a kind not run shows its count all the same";
  }
}

TEST_F(DetectThreadsTest, TheSystemsOwnPhoneLinesAreLeftOutByTheirExactName) {
  PhoneOnPort(4);
  PhoneOnPort(5);
  PhoneOnPort(6);
  plat::tapi::TapiLineConfig skipped;
  skipped.name = "Mobile 57600";
  tapi_.AddModem(0x40, 4, skipped);
  plat::tapi::TapiLineConfig probed;
  probed.name = "mobile 57600";
  tapi_.AddModem(0x50, 5, probed);
  plat::tapi::TapiLineConfig card;
  card.name = "Data card";
  tapi_.AddModem(0x60, 6, card);
  CDeviceDetector detector(log(), kTapiOnly, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, &view_, nullptr);
  const DetectTexts texts = Detect(detector);
  ASSERT_EQ(detector.tapiResults().size(), 2u);
  const TapiDetectResult& first = detector.tapiResults()[0];
  EXPECT_EQ(first.name, "mobile 57600");
  EXPECT_EQ(first.permanentLineId, 0x50u);
  EXPECT_EQ(first.comPort, 5);
  EXPECT_EQ(first.lineIndex, 1u);
  EXPECT_EQ(detector.tapiResults()[1].name, "Data card");
  EXPECT_EQ(texts.tapi, "2 GSM TAPI devices detected.");
  EXPECT_EQ(view_.texts[1001].back(), "2 GSM TAPI devices detected.");
  EXPECT_EQ(texts.com, "0 GSM devices.");
  EXPECT_TRUE(trace().Has("TAPI (id 11) Thread")) << "line 1 traces on channel 0x11";
  EXPECT_FALSE(trace().Has("TAPI (id 10) Thread")) << "line 0 is never probed";
}

TEST_F(DetectThreadsTest, APhoneSeenAsComPortAndAsTapiLineIsProbedOnceAfterTheOther) {
  // The fake port refuses a second open while one is open ("access
  // denied"), as a real port does: probes at it at once would lose one.
  PhoneOnPort(5);
  plat::tapi::TapiLineConfig line;
  line.name = "Phone modem";
  tapi_.AddModem(0x77, 5, line);
  constexpr std::uint32_t kinds[3] = {1, 1, 0};
  CDeviceDetector detector(log(), kinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  const DetectTexts texts = Detect(detector);
  EXPECT_EQ(detector.batches(), (std::vector<CDeviceDetector::Batch>{{1, 1, 0}}));
  EXPECT_EQ(PortsFound(detector), std::vector<std::uint16_t>{5});
  ASSERT_EQ(detector.tapiResults().size(), 1u);
  EXPECT_EQ(detector.tapiResults()[0].comPort, 5);
  EXPECT_EQ(texts.com, "1 GSM devices.");
  EXPECT_EQ(texts.tapi, "1 GSM TAPI devices detected.");
}

TEST_F(DetectThreadsTest, PortsHeldByAnotherUserAreCountedWhenNothingAnswers) {
  PhoneOnPort(3, false);
  PhoneOnPort(4, false);
  PhoneOnPort(5, false);
  auto held3 = lines_[0]->device().Open();
  auto held4 = lines_[1]->device().Open();
  ASSERT_TRUE(held3 && held4);
  CDeviceDetector detector(log(), kComOnly, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  DetectTexts texts = Detect(detector);
  EXPECT_TRUE(detector.serialResults().empty());
  EXPECT_EQ(texts.com,
            "No peripheral has been detected but there are 2 port(s) currently in use that could not be opened. Close "
            "all the applications using communication ports and start the detection again.");

  // With a device found, the count text stands.
  lines_[2]->Attach(*phones_.emplace_back(std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, attest::QuietLine())));
  CDeviceDetector again(log(), kComOnly, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  texts = Detect(again);
  EXPECT_EQ(texts.com, "1 GSM devices.");
}

TEST_F(DetectThreadsTest, WithoutPortsOrDriversTheTextsSayWhy) {
  irda_->FailNext(plat::irda::IrdaCall::Startup, 10047);
  tapi_->ScriptInitialize({plat::tapi::kLineErrNoDriver});
  CDeviceDetector detector(log(), kAllKinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  DetectTexts texts = Detect(detector);
  EXPECT_EQ(texts.com, "No serial ports detected on this machine. ");
  EXPECT_EQ(texts.tapi, "Initialization of TAPI functions failed.");
  EXPECT_EQ(texts.irda, "The infrared drivers are not installed on this system, or the IRDA address type is not managed.  "
                        "Check your Windows configuration supports the infrared interface. ");

  // The drivers are there, but nothing is in range.
  CDeviceDetector again(log(), kAllKinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  texts = Detect(again);
  EXPECT_EQ(texts.irda, "No device has been detected on the infrared port. Check that the port is active and the device "
                        "is within range of the sensor. ");
  EXPECT_EQ(texts.tapi, "No TAPI device detected on the machine. Check you have installed the Windows drivers.  Refer "
                        "to the manufacturer's manual. ");
}

// A phone that takes its time over every identity question: its probe is
// inside an AT exchange for most of its life.
nuvtest::PhoneSettings SlowIdentityPhone() {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  for (const char* command : {"+CGMI", "+CGMM", "+CGMR", "+CGSN", "+CGDCONT", "+CGEQREQ"}) {
    settings.commandTiming[command].latencyMs = 2800;
  }
  return settings;
}

TEST_F(DetectThreadsTest, ACancelEndsEveryProbeAndKeepsWhatWasFound) {
  PhoneOnPort(3);
  PhoneOnPort(4, true, SlowIdentityPhone());
  IrdaPhone(0x21, "Phone of Ann");
  std::uint64_t cancelledAt = 0;
  CDeviceDetector detector(log(), kAllKinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, &view_, &progress_);
  // The user cancels as soon as the progress shows the first port done.
  progress_.onPosition = [&](int position) {
    if (position >= 3 && cancelledAt == 0) {
      cancelledAt = plat::TickCount64();
      detector.Cancel();
    }
  };
  const DetectTexts texts = Detect(detector);
  ASSERT_NE(cancelledAt, 0u);
  EXPECT_EQ(PortsFound(detector), std::vector<std::uint16_t>{3}) << "the slow phone's probe ended unfinished";
  EXPECT_TRUE(detector.irdaResults().empty());
  EXPECT_EQ(detector.batches().size(), 1u) << "no batch starts after a cancel";
  EXPECT_EQ(texts.com, "1 GSM devices.");
  // The slow probe stops at the end of the exchange it was in (at most its
  // read time-out), not after the rest of its questions (about 2.8 s each).
  EXPECT_LT(plat::TickCount64() - cancelledAt, 3000u + 2 * CDeviceDetector::kWaitStepMs);
  EXPECT_TRUE(trace().Has("CDetectThread::Terminate"));
}

TEST_F(DetectThreadsTest, TheBatchTimeLimitEndsAProbeWaitingForItsPort) {
  PhoneOnPort(3);
  PhoneOnPort(5);
  // Another user of the claim table keeps COM5 for longer than a batch may take.
  ASSERT_TRUE(CPortClaims::ClaimPort(5));
  nuvtest::VirtualStopwatch watch;
  CDeviceDetector detector(log(), kComOnly, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  const DetectTexts texts = Detect(detector);
  const std::uint64_t elapsed = watch.ElapsedMs();
  CPortClaims::ReleasePort(5);
  EXPECT_EQ(PortsFound(detector), std::vector<std::uint16_t>{3});
  EXPECT_GE(elapsed, CDeviceDetector::kBatchLimitMs);
  EXPECT_LT(elapsed, CDeviceDetector::kBatchLimitMs + CDetectThread::kClaimRetryMs + 2 * CDeviceDetector::kWaitStepMs)
      << "the waiting probe returns at once when told to end";
  EXPECT_EQ(texts.com, "1 GSM devices.");
}

TEST_F(DetectThreadsTest, TheProbesWaitMessagesAreHandledThroughThePage) {
  PhoneOnPort(3);
  std::uint32_t seen = 0;
  // A message for the wizard's thread, as a click would bring. The thread
  // gets its queue from its first message call, which a test run on its
  // own has not made yet.
  plat::EnsureMessageQueue();
  ASSERT_TRUE(plat::PostThreadMessage(plat::CurrentThreadId(), plat::WM_USER + 7, 1, 2));
  CDeviceDetector detector(log(), kComOnly, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, &view_, nullptr);
  (void)Detect(detector);
  seen = static_cast<std::uint32_t>(view_.messages);
  EXPECT_GE(seen, 1u);
}

// A machine's COM1 with nothing plugged in, beside the phone, both real
// ptys: no modem line and no byte back to one "AT" per speed, the typed
// keys per speed, the escape and "ATQ0V1", so the port is left there (no
// resets, no long read time-outs: half a minute of waits before), and the
// phone is found as before.
TEST_F(DetectThreadsTest, AnEmptyPortIsLeftAfterEachWakeUpOnceAndThePhoneBesideItIsFound) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  nuvtest::EmptyPortBesidePhone ports(phone);
  ASSERT_TRUE(ports.ok());
  CDeviceDetector detector(log(), kComOnly, 3, ports.emptyCom(), ports.phoneCom(), &view_, &progress_);
  const DetectTexts texts = Detect(detector);
  EXPECT_EQ(PortsFound(detector), std::vector<std::uint16_t>{ports.phoneCom()});
  EXPECT_EQ(texts.com, "1 GSM devices.");
  std::string asked;
  for (int i = 0; i < 5; ++i) asked += "AT\r";
  for (int i = 0; i < 5; ++i) asked += "\rAT\r";
  EXPECT_EQ(ports.AskedOfEmptyPort(), asked + "+++ATQ0V1\r");
  EXPECT_TRUE(trace().Has("no modem line and no answer to AT or a wake-up, port left"));
}

// A phone behind a three-wire cable (no modem lines, a real pty) left
// inside a data call swallows every "AT" and answers only the escape: it
// is found, not taken for an empty port.
TEST_F(DetectThreadsTest, APhoneLeftInADataCallBehindThreeWiresIsFound) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  phone.EnterDataMode(true);
  nuvtest::PhonePty pty(phone);
  std::uint16_t com = 0;
  ASSERT_EQ(plat::ComPortMap().AddDevice(pty.slavePath(), &com), plat::err::Success);
  CDeviceDetector detector(log(), kComOnly, 3, com, com, &view_, &progress_);
  (void)Detect(detector);
  EXPECT_EQ(PortsFound(detector), std::vector<std::uint16_t>{com}) << trace().All();
  EXPECT_FALSE(phone.InDataMode());
  EXPECT_FALSE(trace().Has("port left"));
}

}  // namespace
}  // namespace dravinsel
