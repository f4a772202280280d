// Detection from scripted reports, delivered on threads of their own as
// kvcomml delivers them: cache phones marked connected, lost and in use,
// new phones named in the new-phone dialog (answered by the test driver)
// and added to the real cache, unsupported phones listed, cancelled phones
// not asked again until forced, hostile serial numbers making nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/window/DetectionDlg.h"
#include "cache/kvcachl/CacheXml.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshxtest::ScriptedPhone;

// The fields are device reference, maker, model, serial number and driver value. The tests expect
// the reference and the driver value back in the phone's record, here 11 and 3.
const ScriptedPhone kCachedPhone{11, "MARVO", "M09 GPRS", "351234567890123", 3};
const ScriptedPhone kNewPhone{12, "MARVO", "M12", "351234567890555", 4};
// Driver value 0, and reported below with the supported flag false.
const ScriptedPhone kOtherMaker{13, "Nokia", "6230", "356938035643809", 0};

// Detection tests that also drive the dialogs. A test gives RunModal two functions: the first
// makes the report and waits while the new-phone dialog is up, the second answers that dialog.
class DeviceDetectionTest : public kvshxtest::DetectionFixture {
 protected:
  // The new-phone dialog is up: checks what it shows, names the phone and confirms.
  void NameInDialog(const std::string& name, const ScriptedPhone& phone) {
    // Controls 1103 to 1105 show maker, model and serial number, 1106 takes the name, button 1
    // confirms and button 2 cancels. The checks are EXPECT, not ASSERT: an ASSERT would leave
    // before the click and the dialog would stay unanswered.
    EXPECT_EQ(ui_.Text(1103), phone.manufacturer);
    EXPECT_EQ(ui_.Text(1104), phone.model);
    EXPECT_EQ(ui_.Text(1105), phone.serial);
    ui_.Retype(1106, name);
    ui_.Click(1);
  }
  // The root file read by xmllint: the screen names of its phones.
  std::string RootFileScreenNames() {
    const std::filesystem::path root = kvcache::xml::FileSystemPath(CacheRoot()->get_RootRepository()) / "CacheRoot.xml";
    const std::filesystem::path scratch = dataRoot() / "xmllint";
    std::filesystem::create_directories(scratch);
    // Without string(), which would give the first phone's name alone, xmllint prints each
    // attribute as screen-name="...", so callers search the output for that form.
    const nuvtest::OracleRun run = nuvtest::RunOracle({NUV_XMLLINT, "--xpath", "//device/@screen-name", root.string()}, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  nuvtest::UiDriver ui_;
};

TEST_F(DeviceDetectionTest, ReportsOfCachePhonesAndUnsupportedPhones) {
  phones_.AddPhone(kCachedPhone);
  phones_.AddPhone(kOtherMaker);
  phones_.AddPhone(ScriptedPhone{14, "Zeta", "Z1", "000000000000001", 0});
  PutInCache(kCachedPhone, "Mon M09");
  kvshx::CDevice* record = updater_->GetDeviceByScreenName(u"Mon M09");
  ASSERT_NE(record, nullptr);
  // Connected at the start: kvcomml lists it.
  EXPECT_EQ(record->GetState(), kvshx::kDeviceConnected);
  // Set back to not connected, and the broadcasts so far taken out, so that the first step has a
  // real change to make and its broadcast list holds that change alone.
  record->SetConnection(0, kvshx::kDeviceNotConnected);
  (void)TakeBroadcasts();

  // One report and all that must hold after it. Steps build on each other, so their order counts.
  // Codes: 101 detected, 102 lost, 103 in use, 104 busy.
  struct StepCase {
    const char* what;
    std::uint32_t code;
    ScriptedPhone phone;
    bool supported;
    // Model and status of each listed phone, in list order: 2 is a phone in the cache, 3 an
    // unsupported one. Other tests also meet 1, a supported phone not yet added.
    std::vector<std::string> listed;
    std::uint32_t recordState;
    // The device reference stays 11 while the record is connected and is 0 once the phone is in
    // use or lost.
    std::uint32_t recordRef;
    // What was sent since the step before; a report that leaves the record's state as it was sends
    // nothing.
    std::vector<std::intptr_t> broadcasts;
  };
  // Busy and in use differ: busy takes the phone off the list but leaves its record connected with
  // reference 11 and sends nothing, while in use also clears the reference to 0 and sends a state
  // change. A phone that comes back goes to the end of the list, hence 6230 before M09 GPRS in the
  // later step.
  const std::vector<StepCase> steps = {
      {"a cache phone detected: installed, connected, no question", 101, kCachedPhone, true, {"M09 GPRS:2"},
       kvshx::kDeviceConnected, 11, {kvshx::kMobileStateChanged}},
      {"reported again: nothing changes", 101, kCachedPhone, true, {"M09 GPRS:2"}, kvshx::kDeviceConnected, 11, {}},
      {"an unsupported phone: listed with its names, never asked", 101, kOtherMaker, false,
       {"M09 GPRS:2", "6230:3"}, kvshx::kDeviceConnected, 11, {}},
      {"the cache phone busy: it leaves the list", 104, kCachedPhone, true, {"6230:3"}, kvshx::kDeviceConnected, 11, {}},
      {"the cache phone in use", 103, kCachedPhone, true, {"6230:3"}, kvshx::kDeviceInUse, 0,
       {kvshx::kMobileStateChanged}},
      {"the cache phone lost", 102, kCachedPhone, true, {"6230:3"}, kvshx::kDeviceNotConnected, 0,
       {kvshx::kMobileStateChanged}},
      {"a phone unknown to the cache lost: nothing, and not listed", 102, ScriptedPhone{14, "Zeta", "Z1", "000000000000001", 0}, true,
       {"6230:3"}, kvshx::kDeviceNotConnected, 0, {}},
      {"the cache phone back", 101, kCachedPhone, true, {"6230:3", "M09 GPRS:2"}, kvshx::kDeviceConnected, 11,
       {kvshx::kMobileStateChanged}},
      {"the unsupported phone lost: it leaves the list", 102, kOtherMaker, false, {"M09 GPRS:2"},
       kvshx::kDeviceConnected, 11, {}},
  };
  for (const StepCase& step : steps) {
    SCOPED_TRACE(step.what);
    // The report is handled on another thread, so the checks below hold only after this wait.
    ReportAndWait(step.code, step.phone.devRef, step.phone.serial, step.supported);
    EXPECT_EQ(Listed(), step.listed);
    EXPECT_EQ(record->GetState(), step.recordState);
    EXPECT_EQ(record->GetDeviceRef(), step.recordRef);
    EXPECT_EQ(TakeBroadcasts(), step.broadcasts);
  }
  // Neither the unsupported phone nor the unknown one reported lost was added to the cache.
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), 1u);
  // A channel lost is only traced: nothing is queued.
  const std::uint64_t handled = updater_->HandledEvents();
  const std::string serial = kCachedPhone.serial;
  // The callback gets the serial number as an address held in an integer, so the string must
  // outlive the call.
  kvshx::pfnSessionCallBack(context_, kvshx::kChannelLost, 11, 2, reinterpret_cast<std::uintptr_t>(serial.c_str()));
  EXPECT_EQ(updater_->HandledEvents(), handled);
  EXPECT_EQ(Listed(), std::vector<std::string>{"M09 GPRS:2"});
}

TEST_F(DeviceDetectionTest, ANewPhoneIsNamedAddedToTheCacheAndKnownAtOnce) {
  phones_.AddPhone(kCachedPhone);
  phones_.AddPhone(kNewPhone);
  PutInCache(kCachedPhone, "Mon M09");
  (void)TakeBroadcasts();
  ui_.RunModal([&] { ReportAndWait(101, kNewPhone.devRef, kNewPhone.serial); return 0; }, [&] {
    // The name of the phone already in the cache is taken: the dialog stays.
    ui_.AnswerNextMessageBox(plat::ui::IDOK);
    // The answer to the message box is set up before this call, because the confirming click
    // inside it is what brings the box up.
    NameInDialog("Mon M09", kNewPhone);
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].text, "Le nom que vous avez donné à ce mobile existe déjà.");
    // This also checks that the dialog still shows the same phone after the refusal. The accented
    // name then has to come through the cache, the XML file and the UTF-16 record unchanged.
    NameInDialog("Le M12 de Zoé", kNewPhone);
  });
  EXPECT_EQ(Listed(), std::vector<std::string>{"M12:2"});
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), 2u);
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Le M12 de Zoé", device));
  EXPECT_EQ(device->get_IMEI(), kNewPhone.serial);
  EXPECT_TRUE(std::filesystem::is_directory(kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath())));
  const std::string names = RootFileScreenNames();
  EXPECT_NE(names.find("screen-name=\"Mon M09\""), std::string::npos) << names;
  EXPECT_NE(names.find("screen-name=\"Le M12 de Zoé\""), std::string::npos) << names;
  EXPECT_EQ(context_->GetLastNewDeviceName(), u"Le M12 de Zoé");
  // Its record exists and is connected, so its capabilities are known now.
  kvshx::CDevice* record = updater_->GetDeviceByScreenName(u"Le M12 de Zoé");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->IsConnected());
  EXPECT_EQ(record->GetDeviceRef(), kNewPhone.devRef);
  EXPECT_EQ(record->GetDriverValue(), 4);
  // The size is in bytes and counts the closing null: 13 characters and the null make 14 UTF-16
  // units, so 28 bytes.
  EXPECT_TRUE(kvshx::CDeviceCaps(u"Le M12 de Zoé", 28).HasDevice());
  const std::vector<std::intptr_t> got = TakeBroadcasts();
  // Other broadcasts may come with the addition, so the list is searched rather than compared
  // whole.
  EXPECT_NE(std::find(got.begin(), got.end(), kvshx::kMobileAdded), got.end());
}

// A phone whose device file is of another version is asked about as new;
// once named, it starts afresh, and the user is told at once where its old
// folder (with a picture only the PC has) was set aside.
TEST_F(DeviceDetectionTest, APhoneWhoseListCannotBeReadStartsAfreshAndTheUserIsToldWhereItsFilesAre) {
  phones_.AddPhone(kNewPhone);
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->AddDevice(kNewPhone.serial, kNewPhone.manufacturer, kNewPhone.model, "Old M12", 0x0B, device));
  // Taken now, since after the reload below the cache no longer finds this phone and cannot be
  // asked for its folder.
  const std::filesystem::path folder = kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath());
  // Overwrites the phone's own device file, named after its serial number, with one of protocol
  // version 0.2.
  std::ofstream(folder / (kNewPhone.serial + ".dev"), std::ios::binary)
      << "<?xml version=\"1.0\"?>\r\n<object-list protocol-ver=\"0.2\"/>";
  std::ofstream(folder / "O-1.jpg", std::ios::binary) << "a picture only the PC has";
  // One unreadable device file does not make the whole load fail; the phone is just missing
  // afterwards.
  ASSERT_TRUE(CacheRoot()->LoadConfig());
  ASSERT_FALSE(CacheRoot()->GetDeviceByIMEI(kNewPhone.serial, device));
  context_->LoadCacheDevices();
  ui_.RunModal([&] { ReportAndWait(101, kNewPhone.devRef, kNewPhone.serial); return 0; }, [&] {
    ui_.AnswerNextMessageBox(plat::ui::IDOK);
    NameInDialog("Le M12", kNewPhone);
  });
  ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Le M12", device));
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  const std::string text = ui_.MessageBoxes()[0].text;
  EXPECT_NE(text.find("« Old M12 »"), std::string::npos) << text;
  // The message ends with the folder's path, after a colon and a line break. Skipping these two
  // characters leaves the path alone, and reading the picture through it shows that the files were
  // moved and that the path told is the right one.
  const std::size_t at = text.find(":\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(nuvtest::ReadWholeFile(std::filesystem::path(text.substr(at + 2)) / "O-1.jpg"), "a picture only the PC has");
}

// A phone the cache found again in its folder after its root file was lost
// has only its serial number: once connected, it gets its maker and model
// back from the phone, in the cache and its root file, and with them its
// model driver (formats, picture), without a new-phone question.
TEST_F(DeviceDetectionTest, APhoneFoundAgainInItsFolderGetsItsModelWhenConnected) {
  phones_.AddPhone(kCachedPhone);
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->AddDevice(kCachedPhone.serial, kCachedPhone.manufacturer, kCachedPhone.model, "Mon M09",
                                     0x0B, device));
  const std::string rootFolder = CacheRoot()->get_RootRepository();
  const std::filesystem::path rootFile = kvcache::xml::FileSystemPath(CacheRoot()->get_ConfigFileName());
  std::filesystem::remove(rootFile);
  // The saved copy goes too, so that only the phone's folder is left to find it by.
  std::filesystem::remove(kvcache::xml::LastCopyOf(rootFile));
  ASSERT_TRUE(kvcache::CCacheManager::Instance()->CreateRoot(rootFolder, "CacheRoot.xml", "temp\\"));
  ASSERT_TRUE(CacheRoot()->LoadConfig());
  ASSERT_TRUE(CacheRoot()->GetDeviceByIMEI(kCachedPhone.serial, device));
  ASSERT_EQ(device->get_Model(), "");
  context_->LoadCacheDevices();
  kvshx::CDevice* record = updater_->GetDeviceByIMEI(plat::Utf8ToWide(kCachedPhone.serial));
  ASSERT_NE(record, nullptr);
  // Without maker and model no driver can be matched, so the value is 0 until the phone is
  // connected; the same record must then hold 3.
  EXPECT_EQ(record->GetDriverValue(), 0);

  // Called without RunModal, as no dialog is expected that would need an answer.
  ReportAndWait(101, kCachedPhone.devRef, kCachedPhone.serial);
  EXPECT_EQ(ui_.MessageBoxes().size(), 0u);
  EXPECT_EQ(Listed(), std::vector<std::string>{"M09 GPRS:2"});
  EXPECT_EQ(record->GetManufacturer(), u"MARVO");
  EXPECT_EQ(record->GetPhoneName(), u"M09 GPRS");
  EXPECT_EQ(record->GetDriverValue(), 3);
  EXPECT_EQ(device->get_Manufacturer(), "MARVO");
  // string() gives the bare attribute value, to which xmllint adds a line break. Reading the file
  // shows the model was saved, not just held in memory.
  const nuvtest::OracleRun run =
      nuvtest::RunOracle({NUV_XMLLINT, "--xpath", "string(//device/@model)", rootFile.string()}, dataRoot());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "M09 GPRS\n");
}

TEST_F(DeviceDetectionTest, ACancelledPhoneIsNotAskedAgainUntilForced) {
  phones_.AddPhone(kNewPhone);
  ui_.RunModal([&] { ReportAndWait(101, kNewPhone.devRef, kNewPhone.serial); return 0; }, [&] { ui_.Click(2); });
  EXPECT_TRUE(updater_->HasUserCancelledInstallation(u"351234567890555"));
  // A cancelled phone stays listed with status 1, which lets the user pick it later in the
  // detection dialog.
  EXPECT_EQ(Listed(), std::vector<std::string>{"M12:1"});
  // Reported again, and a view opening: no question.
  ReportAndWait(101, kNewPhone.devRef, kNewPhone.serial);
  context_->ViewClosed();
  context_->ViewOpened();
  context_->OfferPendingDevices();
  EXPECT_EQ(plat::ui::Dialog::OpenDialogs().size(), 0u);
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), 0u);

  // Forced from the detection dialog.
  context_->ShowDetectionDialog();
  kvshx::CDetectionDlg* dlg = updater_->GetDetectionDlg();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->IsOpen());
  EXPECT_EQ(ui_.Text(1100), "Status des mobiles détectés.");
  // The install button stays disabled until a row of list 1127 is selected.
  EXPECT_FALSE(ui_.IsEnabled(1129));
  ui_.SelectRow(1127, 0);
  EXPECT_TRUE(ui_.IsEnabled(1129));
  // Read before the click: the forced installation counts as one more handled event, and the wait
  // for handled + 1 must not miss it.
  const std::uint64_t handled = updater_->HandledEvents();
  ui_.RunModal([&] { ui_.Click(1129); WaitHandled(handled + 1); return 0; },
               [&] { NameInDialog("Mon M12", kNewPhone); });
  EXPECT_FALSE(dlg->IsOpen());
  EXPECT_EQ(Listed(), std::vector<std::string>{"M12:2"});
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), 1u);
}

TEST_F(DeviceDetectionTest, WithoutAViewOrDuringASynchronisationThePhoneWaitsForTheFirstView) {
  const ScriptedPhone second{15, "MARVO", "M15", "351234567890777", 5};
  phones_.AddPhone(kNewPhone);
  phones_.AddPhone(second);
  // Two reasons to put off the question, one for each phone: no view open for the M12, a
  // synchronisation running for the M15.
  context_->ViewClosed();
  ReportAndWait(101, kNewPhone.devRef, kNewPhone.serial);
  context_->ViewOpened();
  context_->put_SynchroRunning(true);
  ReportAndWait(101, second.devRef, second.serial);
  context_->put_SynchroRunning(false);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"M12:1", "M15:1"}));
  EXPECT_EQ(plat::ui::Dialog::OpenDialogs().size(), 0u);

  // With a second view open nothing is offered; the only view offers both, in order.
  context_->ViewOpened();
  context_->OfferPendingDevices();
  EXPECT_EQ(plat::ui::Dialog::OpenDialogs().size(), 0u);
  context_->ViewClosed();
  // One OfferPendingDevices call opens two dialogs in turn, so two RunModal calls are nested: the
  // inner script cancels the first, for the M12, and the outer one names the second, for the M15.
  // Cancelling one phone must not stop the offer of the next.
  ui_.RunModal(
      [&] {
        return ui_.RunModal([&] { context_->OfferPendingDevices(); return 0; },
                            [&] {
                              EXPECT_EQ(ui_.Text(1104), "M12");
                              ui_.Click(2);
                            });
      },
      [&] { NameInDialog("Mon M15", second); });
  EXPECT_EQ(Listed(), (std::vector<std::string>{"M12:1", "M15:2"}));
  EXPECT_TRUE(updater_->HasUserCancelledInstallation(u"351234567890555"));
  EXPECT_FALSE(updater_->HasUserCancelledInstallation(u"351234567890777"));
  EXPECT_EQ(CacheRoot()->GetDeviceCount(), 1u);
}

TEST_F(DeviceDetectionTest, HostileSerialNumbersMakeNothing) {
  struct HostileCase {
    const char* what;
    std::string reported;  // by the callback
    std::string described;  // by the device information
    // False when the reported serial number is refused in the callback, before anything is queued.
    // True when the report looks well formed and the bad serial number appears only in the device
    // information, read later on the detection thread.
    bool reachesTheThread;
  };
  const std::vector<HostileCase> cases = {
      {"a path in the report", "../x", "../x", false},
      {"200 characters", std::string(200, '7'), std::string(200, '7'), false},
      {"a space", "35 12", "35 12", false},
      {"empty", "", "", false},
      {"a path in the device information", "351234567890999", "..\\..\\evil", true},
      {"a slash in the device information", "351234567890998", "a/b", true},
  };
  const auto cacheFiles = [&] {
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheFolder()))
      made.push_back(entry.path().string());
    // Directory iteration has no fixed order, so the paths are sorted to make the two lists
    // comparable.
    std::sort(made.begin(), made.end());
    return made;
  };
  const std::vector<std::string> before = cacheFiles();
  std::uint32_t ref = 40;
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reference for each case, from 41 on, so that no case finds the phone of an earlier
    // one.
    phones_.AddPhone(ScriptedPhone{++ref, "MARVO", "M09 GPRS", c.described, 3});
    const std::uint64_t handled = updater_->HandledEvents();
    phones_.Report(101, ref, c.reported, true);
    // Waits only where an event is expected; for a refused report the count would never reach
    // handled + 1.
    if (c.reachesTheThread) WaitHandled(handled + 1);
    EXPECT_EQ(updater_->HandledEvents(), handled + (c.reachesTheThread ? 1 : 0));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(plat::ui::Dialog::OpenDialogs().size(), 0u);
    EXPECT_EQ(CacheRoot()->GetDeviceCount(), 0u);
  }
  // Beyond the device count staying 0, no file or folder may have appeared or gone anywhere below
  // the cache folder.
  EXPECT_EQ(cacheFiles(), before);
}

}  // namespace
