// The device search with its jobs on their threads, on virtual time: 70
// COM ports in passes of 62 and 8, infrared devices one per pass after the
// COM and TAPI jobs, a phone reachable as a TAPI line and a COM port probed
// by one job after the other, the reports and captions of every kind, a
// search cancelled while a job waits for its port, wireless LAN adapters
// from the adapter access, a COM port that socat (another program, not
// ours) holds open, which counts as in use, and an empty port beside a
// phone, left after one "AT" per speed.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connect/device/DetectJobs.h"
#include "connect/device/DeviceDetector.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/LayerServices.h"
#include "connect/network/WirelessAdapterAccess.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "testing/SilentPty.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

// POSIX leaves this declaration to the program. SocatHolder passes it on so that socat runs with
// the environment of the test.
extern char** environ;

namespace nuvgprs {
namespace {

// The order is fixed by DetectDevices: TAPI, COM, infrared, wireless LAN. So 1026 shows the TAPI
// count and 1004 the COM count, which the caption checks below rely on.
constexpr std::array<int, 4> kSearchCaptions = {1026, 1004, 1003, 1005};
constexpr int kSearchStatus = 1007;

// The device-type page: what the search wrote and enabled.
class RecordingSearchPage : public IDetectView {
 public:
  // Texts are appended and not replaced, so a test can check both the first text of an item
  // ("Searching ...") and its final one.
  void SetItemText(int id, std::string_view text) override { texts[id].emplace_back(text); }
  void EnableItem(int id, bool enable) override { enabled[id] = enable; }
  bool HandleDialogMessage(const plat::Message&) override { return false; }
  // Gives an empty string for an item that was never written, so looking up an unknown id neither
  // fails nor adds an entry to the map.
  [[nodiscard]] std::string Last(int id) const {
    const auto it = texts.find(id);
    return it == texts.end() || it->second.empty() ? std::string() : it->second.back();
  }
  std::map<int, std::vector<std::string>> texts;
  std::map<int, bool> enabled;
};

// A progress bar whose owner may press Cancel once the jobs run.
class SearchProgress : public IDetectProgress {
 public:
  // Counts the calls as well as keeping the range, because the cancelling test recognises the
  // start of the jobs by the second range being set.
  void SetRange(int low, int high) override { range = {low, high}; ++ranges; }
  void SetPos(int position) override {
    positions.push_back(position);
    // slices goes up only once the earlier conditions hold, so it counts positions reported after
    // the chosen range. With cancelAfterRanges 2, the first position after the second range makes
    // it 1 and the next makes it 2, which calls Stop. Later positions make it 3 and more, so Stop
    // is called once.
    if (cancelAfterRanges != 0 && ranges >= cancelAfterRanges && detector != nullptr && ++slices == 2) detector->Stop();
  }
  void Show() override { shown = true; }
  std::pair<int, int> range{0, 0};
  int ranges = 0;
  int slices = 0;
  // 0 means that the bar never cancels the search.
  int cancelAfterRanges = 0;
  std::vector<int> positions;
  bool shown = false;
  // Not owned. It is needed only for cancelling, and must be set before the search starts.
  CDeviceDetector* detector = nullptr;
};

// The four report texts in the order in which DetectDevices takes its output pointers.
struct SearchReports {
  std::string tapi;
  std::string com;
  std::string irda;
  std::string wifi;
};

// Plays the wireless adapter access without hardware: the medium detection stays pending for a
// chosen number of polls, then two adapters are listed.
class FakeAdapterKit : public IWirelessAdapterAccess {
 public:
  explicit FakeAdapterKit(int pendingPolls) : pendingPolls_(pendingPolls) {}
  int DetectMedium() override { return pendingPolls_ > 0 ? kPending : kDone; }
  // The counter drops before it is compared. Starting from 3, the first two polls leave 2 and 1
  // and answer kPending, and the third leaves 0 and answers 2, which ends the wait.
  int GetMediumDetectionState() override { return --pendingPolls_ > 0 ? kPending : 2; }
  std::vector<WirelessAdapterRecord> CopyAdapters() override {
    WirelessAdapterRecord a;
    a.name = "Velmoran WLAN 11b";
    a.address = {0x00, 0x0B, 0x6B, 0x01, 0x02, 0x03, 0, 0};
    a.deviceText[0] = 'x';
    // The second adapter is a copy with another name, so both carry the same address and are told
    // apart by name.
    WirelessAdapterRecord b = a;
    b.name = "Kaldrun Air 54g";
    return {a, b};
  }

 private:
  int pendingPolls_;
};

// Holds what a detector points to but does not own: the page, the progress bar and the arrays of
// kinds. As fixture members they outlive the detector that each test creates locally.
class DetectJobsTest : public devicetest::DeviceFixture {
 protected:
  void TearDown() override {
    // The maker is set through a free function and not through the fixture, so it is cleared here
    // to keep a fake kit from reaching the next test.
    SetWirelessAdapterAccessMaker({});
    tapi_.Reset();
    DeviceFixture::TearDown();
  }
  SearchReports Search(CDeviceDetector& detector) {
    SearchReports r;
    detector.DetectDevices(&r.tapi, &r.com, &r.irda, &r.wifi, kSearchCaptions, kSearchStatus);
    return r;
  }
  // The detector receives raw pointers into kinds_ and enabled_. A second call refills both
  // vectors, so a detector made earlier must not be used after it. Leaving first and last at
  // 0xFFFF sets no port range, while the tests on pseudo terminals pass the numbers of their own
  // ports.
  std::unique_ptr<CDeviceDetector> Detector(std::vector<std::uint8_t> kinds, std::uint16_t first = 0xFFFF,
                                            std::uint16_t last = 0xFFFF) {
    kinds_ = std::move(kinds);
    // One flag for each kind asked for, all switched on.
    enabled_.assign(kinds_.size(), 1);
    return std::make_unique<CDeviceDetector>(log(), enabled_.data(), kinds_.data(), kinds_.size(), first, last,
                                             &page_, &progress_);
  }

  devicetest::TestLayerServices services_;
  dravinsel::tapitest::ScopedTapiLines tapi_;
  dravinsel::irdatest::ScopedIrdaDevices irda_;
  RecordingSearchPage page_;
  SearchProgress progress_;
  std::vector<std::uint8_t> kinds_;
  std::vector<std::uint32_t> enabled_;
};

TEST_F(DetectJobsTest, SeventyComPortsRunInPassesOf62And8) {
  // Every port is held by another program: each job ends at its open.
  std::vector<std::unique_ptr<plat::FakeComPortRegistration>> ports;
  // These handles keep the ports occupied and have to live until the search is over. If one closed
  // early, its job would open the port and start probing.
  std::vector<std::unique_ptr<plat::SerialPort>> holders;
  for (std::uint32_t n = 1; n <= 70; ++n) {
    auto device = plat::FakeSerialDevice::Create("COM " + std::to_string(n));
    holders.push_back(device->Open());
    ports.push_back(std::make_unique<plat::FakeComPortRegistration>(n, device));
  }
  auto detector = Detector({CDeviceDetector::kKindCom});
  const SearchReports r = Search(*detector);
  ASSERT_EQ(detector->passes().size(), 2u);
  // The first number is the COM jobs of the pass, the second the TAPI jobs and the last the
  // infrared jobs. 70 ports do not fit in one pass, so 62 run first and the remaining 8 follow.
  EXPECT_EQ(detector->passes()[0], (CDeviceDetector::Pass{62, 0, 0, 0}));
  EXPECT_EQ(detector->passes()[1], (CDeviceDetector::Pass{8, 0, 0, 0}));
  EXPECT_EQ(detector->portsInUse(), 70u);
  // A port in use is counted but gives no result record, and for that reason the report speaks of
  // ports in use while the caption still says 0 devices.
  EXPECT_TRUE(detector->comResults().empty());
  EXPECT_EQ(r.com,
            "No peripherals detected but there are 70 port(s) in use that could not be accessed. Close all "
            "applications using communication ports and restart the detection.");
  EXPECT_EQ(page_.Last(1004), "0 GSM devices.");
  // The progress bar: 3 per COM job, all of them done at the end.
  EXPECT_EQ(progress_.range, std::make_pair(0, 210));
  EXPECT_EQ(progress_.positions.back(), 210);
}

TEST_F(DetectJobsTest, InfraredDevicesRunOnePerPassAfterTheComJobs) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim onCom(state, attest::QuietLine());
  nuvtest::PhoneSim ann(nuvtest::PhoneState{}, attest::QuietLine());
  nuvtest::PhoneSim bob(nuvtest::PhoneState{}, attest::QuietLine());
  nuvtest::PhoneSim eve(nuvtest::PhoneState{}, attest::QuietLine());
  attest::PhoneOnCom com3(3);
  com3.Attach(onCom);
  irda_.AddPhone(0x11, "Phone of Ann", ann);
  irda_.AddPhone(0x12, "Phone of Bob", bob);
  irda_.AddPhone(0x13, "Phone of Eve", eve);
  auto detector = Detector({CDeviceDetector::kKindCom, CDeviceDetector::kKindIrda});
  const SearchReports r = Search(*detector);
  // One pass for the single COM job plus one for each of the three infrared phones.
  ASSERT_EQ(detector->passes().size(), 4u);
  EXPECT_EQ(detector->passes()[0], (CDeviceDetector::Pass{1, 0, 0, 0}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(detector->passes()[i], (CDeviceDetector::Pass{0, 0, 0, 1})) << i;
  }
  ASSERT_EQ(detector->comResults().size(), 1u);
  EXPECT_EQ(detector->comResults()[0].port, 3u);
  // rfind with start position 0 can match only at the beginning, so this checks the prefix and
  // leaves open what the description holds after the model.
  EXPECT_EQ(detector->comResults()[0].description.rfind("Velmoran VX-9", 0), 0u)
      << detector->comResults()[0].description;
  EXPECT_NE(detector->comResults()[0].speed, 0u);
  ASSERT_EQ(detector->irdaResults().size(), 3u);
  EXPECT_EQ(detector->irdaResults()[1].deviceIndex, 1u);
  // An infrared result is described by the name the device announced, while the COM result above
  // starts with the identity the phone reported.
  EXPECT_EQ(detector->irdaResults()[1].description.rfind("Phone of Bob", 0), 0u);
  EXPECT_EQ(r.irda, "3 GSM IrCOMM devices detected.");
  EXPECT_EQ(r.com, "1 GSM devices.");
  // One connection for each device: no phone was contacted twice.
  EXPECT_EQ(irda_->connections(), 3);
  com3.Detach();
}

TEST_F(DetectJobsTest, APhoneSeenAsTapiLineAndComPortIsProbedByOneJobAfterTheOther) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  attest::PhoneOnCom com5(5);
  com5.Attach(phone);
  // The modem line is tied to COM5, the port the phone is attached to, so the two jobs compete for
  // one port. The permanent id 0x5A is 90 in decimal, which is where the line name "Modem 90"
  // comes from.
  tapi_.AddModem(0x5A, 5);
  auto detector = Detector({CDeviceDetector::kKindTapi, CDeviceDetector::kKindCom});
  const SearchReports r = Search(*detector);
  // Both jobs belong to the same pass, so it is not the passes that keep them apart but the
  // waiting of one job for the port the other has taken.
  ASSERT_EQ(detector->passes().size(), 1u);
  EXPECT_EQ(detector->passes()[0], (CDeviceDetector::Pass{1, 1, 0, 0}));
  // Had both opened the port at once, one would have found it in use.
  EXPECT_EQ(detector->portsInUse(), 0u);
  ASSERT_EQ(detector->comResults().size(), 1u) << r.com;
  ASSERT_EQ(detector->tapiResults().size(), 1u) << r.tapi;
  EXPECT_EQ(detector->tapiResults()[0].permanentLineId, 0x5Au);
  EXPECT_EQ(detector->tapiResults()[0].port, 5u);
  EXPECT_EQ(detector->tapiResults()[0].lineName, "Modem 90");
  EXPECT_EQ(r.tapi, "1 GSM TAPI devices detected.");
  EXPECT_EQ(TraceCount("Serial(COM 5) Thread"), 1u);
  EXPECT_EQ(TraceCount("TAPI (id 10) Thread"), 1u) << "the channel of TAPI device 0 is named 0x10";
  com5.Detach();
}

TEST_F(DetectJobsTest, TheSystemsOwnMobileLinesAreNotProbedThroughTapi) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  attest::PhoneOnCom com5(5);
  com5.Attach(phone);
  plat::tapi::TapiLineConfig line;
  // The name is what rules the line out: the modem has the same id and port as in the test before,
  // where it was probed and found.
  line.name = "Mobile 57600";
  tapi_.AddModem(0x5A, 5, line);
  auto detector = Detector({CDeviceDetector::kKindTapi});
  (void)Search(*detector);
  // No pass at all means that the line was dropped before a job was made for it, not that a job
  // ran and failed.
  EXPECT_TRUE(detector->passes().empty());
  EXPECT_TRUE(detector->tapiResults().empty());
  com5.Detach();
}

// Report and caption are different texts. Where nothing was found the report gives the reason,
// such as missing drivers or ports, while the caption keeps to the plain count.
TEST_F(DetectJobsTest, ReportsAndCaptionsSayWhatEachKindFound) {
  irda_->SetStackPresent(false);
  // With 3 pending polls the detection starts as pending and is done at the third poll, which
  // gives the three loop lines counted in the trace below.
  SetWirelessAdapterAccessMaker([] { return std::make_unique<FakeAdapterKit>(3); });
  auto detector = Detector({CDeviceDetector::kKindTapi, CDeviceDetector::kKindCom, CDeviceDetector::kKindIrda,
                            CDeviceDetector::kKindWiFi});
  const SearchReports r = Search(*detector);
  EXPECT_EQ(r.tapi,
            "No TAPI device detected on the machine. Check you have installed the Windows drivers.  Refer to the "
            "manufacturer's manual. ");
  EXPECT_EQ(r.com, "No serial ports detected on this machine. ");
  EXPECT_EQ(r.irda.rfind("The infrared drivers are not installed on this system", 0), 0u) << r.irda;
  EXPECT_EQ(r.wifi, "2 WiFi devices detected.");
  ASSERT_EQ(detector->wifiResults().size(), 2u);
  EXPECT_EQ(detector->wifiResults()[1].adapterName, "Kaldrun Air 54g");
  EXPECT_EQ(detector->wifiResults()[0].address[2], 0x6B);
  EXPECT_EQ(TraceCount("WiFi : CDetectThreadWiFi::DetectMedium in loop."), 3u);  // done at the third poll
  // The page: the status text, "Searching ..." then the count on each caption,
  // every caption left disabled.
  EXPECT_EQ(page_.texts[kSearchStatus].front(), "Searching for devices ... ");
  EXPECT_EQ(page_.texts[1026].front(), "Searching ...");
  EXPECT_EQ(page_.Last(1026), "0 GSM TAPI devices detected.");
  EXPECT_EQ(page_.Last(1004), "0 GSM devices.");
  EXPECT_EQ(page_.Last(1003), "0 GSM IrCOMM devices detected.");
  EXPECT_EQ(page_.Last(1005), "2 WiFi devices detected.");
  // The captions are written during the search, but each must be disabled again once it has ended.
  for (const int caption : kSearchCaptions) {
    EXPECT_FALSE(page_.enabled.at(caption)) << caption;
  }
  EXPECT_TRUE(progress_.shown);
  EXPECT_EQ(TraceCount("T0 Starting peripheral detection"), 1u);
  EXPECT_EQ(TraceCount("T0 Peripheral detection ended"), 1u);
}

// A kind that was not asked for is reported as a count of 0. The longer advice about drivers and
// ports belongs to kinds that were searched without result.
TEST_F(DetectJobsTest, KindsNotAskedForEndWithTheirCountText) {
  auto detector = Detector({CDeviceDetector::kKindCom});
  const SearchReports r = Search(*detector);
  EXPECT_EQ(r.tapi, "0 GSM TAPI devices detected.");
  EXPECT_EQ(r.irda, "0 GSM IrCOMM devices detected.");
  EXPECT_EQ(r.wifi, "0 WiFi devices detected.");
  EXPECT_EQ(irda_->enumQueries(), 0) << "no infrared search was made";
}

TEST_F(DetectJobsTest, WirelessLanDetectionThatStaysPendingOrFailsGivesNoAdapter) {
  struct WiFiFailureCase {
    const char* name;
    int pendingPolls;
    bool kit;
    const char* trace;
  };
  // 20 pending polls outlast the ten that the job waits for, so the first case gives up while the
  // fake still answers kPending. The second has no kit to ask.
  const WiFiFailureCase cases[] = {
      {"still pending after ten polls", 20, true, "Function DetectMediumDone"},
      {"no adapter kit", 0, false, "Function DetectMedium"},
  };
  for (const WiFiFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kit) {
      // Copied so that the lambda holds its own value: the maker stays installed until TearDown,
      // when the table of cases is already gone.
      const int polls = c.pendingPolls;
      SetWirelessAdapterAccessMaker([polls] { return std::make_unique<FakeAdapterKit>(polls); });
    } else {
      // Needed to remove the maker of the case before, which would otherwise still supply a kit.
      SetWirelessAdapterAccessMaker({});
    }
    auto detector = Detector({CDeviceDetector::kKindWiFi});
    const SearchReports r = Search(*detector);
    EXPECT_TRUE(detector->wifiResults().empty());
    EXPECT_EQ(r.wifi, "0 WiFi devices detected.");
    EXPECT_GE(TraceCount(c.trace), 1u) << Trace();
  }
}

TEST_F(DetectJobsTest, CancelWhileAJobWaitsForItsPortEndsTheSearchWithoutProbingIt) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  attest::PhoneOnCom com7(7);
  com7.Attach(phone);
  // Another job of the process holds COM7's claim for the whole search.
  ASSERT_EQ(CDetectThread::ClaimPort(7), 1);
  auto detector = Detector({CDeviceDetector::kKindCom});
  // The bar needs the detector before Search, since the cancel comes from within a progress call
  // while Search is still running.
  progress_.detector = detector.get();
  progress_.cancelAfterRanges = 2;  // once the jobs' range is set
  const std::uint64_t start = Elapsed();
  const SearchReports r = Search(*detector);
  // The claim belongs to the process and not to the detector, so the test must give it back
  // itself, or a later job on COM7 would wait for it.
  CDetectThread::ReleasePort(7);
  EXPECT_TRUE(detector->stopped());
  EXPECT_TRUE(detector->comResults().empty());
  // The phone is attached and would have answered, so zero writes show that the job stopped at the
  // claim and not at a silent port.
  EXPECT_EQ(com7.device().writeCalls(), 0u) << "the job never opened its port";
  EXPECT_EQ(r.com, "0 GSM devices.");
  EXPECT_EQ(page_.Last(1004), "0 GSM devices.");
  EXPECT_EQ(progress_.positions.back(), 0) << "a job stopped at its claim does not count as finished";
  // The cancel has to end the wait for the claim, which is never released while the search runs.
  EXPECT_LT(Elapsed() - start, 5000u);
  EXPECT_GE(TraceCount("CDetectThread::Terminate"), 1u);
  com7.Detach();
}

TEST_F(DetectJobsTest, AJobStoppedBeforeItsThreadRunsNeverProbes) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  attest::PhoneOnCom com4(4);
  com4.Attach(phone);
  DetectCounters counters;
  ComDetectResult record;
  record.port = 4;
  CDetectThreadCOM job(log(), record, &counters);
  // Terminate comes before Start on purpose. The thread still starts and leaves its trace line,
  // but it has to notice the stop before it touches the port.
  job.Terminate();
  ASSERT_NE(job.Start(), nullptr);
  // The result and the counters are read after the join, when the thread can no longer change
  // them.
  ASSERT_TRUE(job.thread()->Join());
  EXPECT_FALSE(job.found());
  EXPECT_EQ(counters.com.load(), 0u);
  EXPECT_EQ(com4.device().writeCalls(), 0u);
  EXPECT_EQ(TraceCount("Serial(COM 4) Thread"), 1u);
  com4.Detach();
}

// socat, another program, holding the terminal open as a terminal program
// or a modem daemon would.
class SocatHolder {
 public:
  // Starts socat as a one-way copy (-u) from the device to /dev/null, which keeps the device open
  // without writing to it. noctty keeps the terminal from becoming socat's controlling terminal.
  explicit SocatHolder(const std::string& device) {
    const std::string source = "OPEN:" + device + ",rdonly,noctty";
    std::vector<std::string> args = {"socat", "-u", source, "OPEN:/dev/null,wronly"};
    // argv points into the strings of args, so args must not change until the spawn call returns.
    // The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp reports failure by its return value, and pid_ may then hold anything. Setting
    // it to -1 lets the destructor and Holds see that there is no process.
    if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~SocatHolder() {
    // kill with -1 would signal every process the user may signal, and with 0 the test's own
    // process group, so neither may get past this point.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting collects the ended process, and by then its handle on the device is closed.
    int status = 0;
    (void)::waitpid(pid_, &status, 0);
  }
  // A copy would hold the same process id, and both destructors would signal and wait for it.
  SocatHolder(const SocatHolder&) = delete;
  SocatHolder& operator=(const SocatHolder&) = delete;
  // Whether it has the device open (waits for it to start, at most 5 s).
  bool Holds(const std::string& device) const {
    struct stat wanted{};
    // Without a process or a device there is nothing to wait for, so the answer comes at once and
    // not after five seconds.
    if (pid_ <= 0 || ::stat(device.c_str(), &wanted) != 0) return false;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    // 500 attempts with a pause of 10 ms make the limit of 5 s.
    for (int attempt = 0; attempt < 500; ++attempt) {
      std::error_code error;
      // The entries are links to the files socat has open. With the error code passed in, a
      // directory that cannot be opened gives an empty loop instead of an exception, and the next
      // attempt tries again.
      for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        struct stat seen{};
        // stat follows the link, and st_rdev is the number of the device itself, so the terminal
        // is recognised whatever path it was opened by.
        if (::stat(entry.path().c_str(), &seen) == 0 && seen.st_rdev == wanted.st_rdev) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(DetectJobsTest, AComPortThatSocatHoldsOpenCountsAsInUse) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  nuvtest::PhonePty pty(phone);
  std::uint16_t com = 0;
  // Gives the pseudo terminal a COM number and stores it in com, which then serves as both ends of
  // the search range.
  ASSERT_EQ(plat::ComPortMap().AddDevice(pty.slavePath(), &com), plat::err::Success);
  SocatHolder socat(pty.slavePath());
  // The search must not start before socat really has the terminal open, or the port would be
  // found free.
  ASSERT_TRUE(socat.Holds(pty.slavePath())) << "socat did not start";
  {
    // Checks the channel on its own first: it must report the foreign handle as AccessDenied, the
    // state the search counts as in use. The inner block ends the channel's life before the search
    // begins.
    CSerialChannel serial(log(), com);
    plat::ErrorCode error = 0;
    EXPECT_EQ(serial.IsOpen(&error), 0);
    EXPECT_EQ(error, plat::err::AccessDenied);
  }
  auto detector = Detector({CDeviceDetector::kKindCom}, com, com);
  const SearchReports r = Search(*detector);
  EXPECT_EQ(detector->portsInUse(), 1u);
  EXPECT_EQ(r.com,
            "No peripherals detected but there are 1 port(s) in use that could not be accessed. Close all "
            "applications using communication ports and restart the detection.");
}

// A machine's COM1 with nothing plugged in, beside the phone: no modem line
// and no byte back to one "AT" per speed, the typed keys per speed, the
// escape and "ATQ0V1", so the port is left there - no reset, no long read
// time-outs (half a minute of waits before) - and the phone is found.
TEST_F(DetectJobsTest, AnEmptyPortIsLeftAfterEachWakeUpOnceAndThePhoneBesideItIsFound) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::EmptyPortBesidePhone ports(phone);
  ASSERT_TRUE(ports.ok());
  auto detector = Detector({CDeviceDetector::kKindCom}, ports.emptyCom(), ports.phoneCom());
  const SearchReports r = Search(*detector);
  ASSERT_EQ(detector->comResults().size(), 1u) << r.com;
  EXPECT_EQ(detector->comResults()[0].port, ports.phoneCom());
  EXPECT_EQ(detector->comResults()[0].description.rfind("Velmoran VX-9", 0), 0u);
  EXPECT_EQ(r.com, "1 GSM devices.");
  std::string asked;
  // Five plain wake-ups, one per speed, then five with a leading carriage return for the typed
  // keys, then the escape with "ATQ0V1". That makes 15 + 20 + 10 = 45 bytes, and the exact
  // comparison fails on any byte sent beyond them.
  for (int i = 0; i < 5; ++i) asked += "AT\r";
  for (int i = 0; i < 5; ++i) asked += "\rAT\r";
  EXPECT_EQ(ports.AskedOfEmptyPort(), asked + "+++ATQ0V1\r");
  EXPECT_EQ(TraceCount("no modem line and no answer to AT or a wake-up, port left"), 1u);
  // Two ports at 3 steps each. The port that was left early also counts in full, otherwise the bar
  // would stop short of 6.
  EXPECT_EQ(progress_.positions.back(), 6);
}

// A phone behind a three-wire line (no modem lines) left inside a data call
// swallows every "AT" and answers only the escape: it is found, not taken
// for an empty port.
TEST_F(DetectJobsTest, APhoneLeftInADataCallBehindThreeWiresIsFound) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  // Puts the simulator into the call before the search, so the first commands sent to it are taken
  // as call data.
  phone.EnterDataMode(true);
  nuvtest::PhonePty pty(phone);
  std::uint16_t com = 0;
  ASSERT_EQ(plat::ComPortMap().AddDevice(pty.slavePath(), &com), plat::err::Success);
  auto detector = Detector({CDeviceDetector::kKindCom}, com, com);
  const SearchReports r = Search(*detector);
  ASSERT_EQ(detector->comResults().size(), 1u) << r.com << "\n" << Trace();
  EXPECT_EQ(detector->comResults()[0].description.rfind("Velmoran VX-9", 0), 0u);
  // The escape brought the phone back to command mode, and the search does not leave it in the
  // call.
  EXPECT_FALSE(phone.InDataMode());
  EXPECT_EQ(TraceCount("port left"), 0u);
}

// The search's bar moves as the ports are probed, side by side: also while
// a phone slow to answer is still being identified (the bar stood still
// until the last port's job ended), never back, full at the end.
TEST_F(DetectJobsTest, TheBarMovesAsThePortsAreProbed) {
  // The two cases compare a slow phone alone with one among other ports. found counts phones and
  // not ports, so three ports with one of them empty give 2.
  struct BarCase {
    const char* name;
    bool fastPhoneAndEmptyPort;  // beside the slow phone
    std::size_t found;
  } const cases[] = {{"one slow phone", false, 1}, {"a slow phone, a quick one and an empty port", true, 2}};
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState slowState;
    slowState.identity.manufacturer = "Kaldrun";
    slowState.identity.model = "K-20";
    nuvtest::PhoneSettings slow = attest::QuietLine();
    // The delay applies to each answer, so identifying this phone takes long enough for positions
    // to be reported in the middle of its probe.
    slow.timing.latencyMs = 400;  // each answer
    nuvtest::PhoneSim slowPhone(slowState, slow);
    nuvtest::PhonePty slowPty(slowPhone);
    std::uint16_t slowCom = 0;
    ASSERT_EQ(plat::ComPortMap().AddDevice(slowPty.slavePath(), &slowCom), plat::err::Success);
    nuvtest::PhoneState quickState;
    quickState.identity.manufacturer = "Velmoran";
    quickState.identity.model = "VX-9";
    nuvtest::PhoneSim quickPhone(quickState, attest::QuietLine());
    // Filled only in the second case, so that the first one runs with the slow phone's port and no
    // other.
    std::optional<nuvtest::EmptyPortBesidePhone> others;
    std::uint16_t first = slowCom;
    std::uint16_t last = slowCom;
    if (c.fastPhoneAndEmptyPort) {
      others.emplace(quickPhone);
      ASSERT_TRUE(others->ok());
      // The COM numbers are handed out on registration and no order is assumed, so the range runs
      // from the lowest to the highest of the three.
      first = std::min({slowCom, others->emptyCom(), others->phoneCom()});
      last = std::max({slowCom, others->emptyCom(), others->phoneCom()});
    }
    // Drops the positions of the case before. Its last one was the full bar, and the first of this
    // case would look like a step back.
    progress_ = SearchProgress{};
    auto detector = Detector({CDeviceDetector::kKindCom}, first, last);
    const SearchReports r = Search(*detector);
    EXPECT_EQ(detector->comResults().size(), c.found) << r.com;
    const int full = progress_.range.second;
    // 3 steps per port: 3 for the slow phone alone, 9 with the quick phone and the empty port
    // beside it.
    EXPECT_EQ(full, static_cast<int>(3 * (c.fastPhoneAndEmptyPort ? 3 : 1)));
    ASSERT_FALSE(progress_.positions.empty());
    EXPECT_EQ(progress_.positions.back(), full);
    std::string drawn;
    bool withinAProbe = false;
    for (std::size_t i = 0; i < progress_.positions.size(); ++i) {
      // Collects the positions as text so that a failure message shows the whole course of the bar
      // up to that point.
      drawn += std::to_string(progress_.positions[i]) + " ";
      if (i > 0) EXPECT_GE(progress_.positions[i], progress_.positions[i - 1]) << "the bar went back: " << drawn;
      // A position between two ports' ends: a probe under way moved it.
      if (progress_.positions[i] % 3 != 0) withinAProbe = true;
    }
    EXPECT_TRUE(withinAProbe) << "the bar moved only when a port's job ended: " << drawn;
  }
}

}  // namespace
}  // namespace nuvgprs
