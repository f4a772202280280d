// The detected-phone record filled from a scripted kvcomml (detected
// phones, lost ones, the model driver's record with bad indexes and too many
// formats), its connection posts, the phone error texts; the capability
// snapshot's decisions on pictures PIL writes, on sound formats, and its
// extension, default and table look-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/tests/DriverRecordFixtures.h"
#include "kvshx/shell/ShellMessages.h"
#include "platform/messages/Messages.h"
#include "testing/OracleProcess.h"
#include "platform/text/Unicode.h"
#include "testing/TempDir.h"

namespace {

using kvshx::CDevice;
using kvshx::CDeviceCaps;
using kvshx::CFormatAnswer;

// Copies up to the first zero unit, so the stored array has to be zero-terminated. What follows
// the terminator does not take part in the comparisons.
std::u16string CapsExtensionsOf(const kvshx::CMediaFormat& format) { return std::u16string(format.extensions.data()); }
std::u16string CapsTargetOf(const kvshx::CMediaFormat& format) { return std::u16string(format.targetExtension.data()); }

// Gives the record a fixed identity without a cache behind it. The detected phone is found by
// comparing imei with the serial numbers ScriptedDetectionComm hands out, and the manufacturer and
// phone name form the driver query, so changing any of them changes which phone or query the tests
// expect.
class ScriptedPhoneRepository : public kvshx::IDeviceRepositoryLink {
 public:
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectByOID(std::u16string_view) override { return nullptr; }
  std::u16string IMEI() const override { return imei; }
  std::u16string Manufacturer() const override { return u"Velmoran"; }
  std::u16string PhoneName() const override { return u"V600"; }
  std::u16string ScreenName() const override { return screenName; }
  std::u16string imei = u"356938035643809";
  std::u16string screenName = u"Mon V600";
};

// kvcomml as the record sees it: detected phones by reference, one driver.
class ScriptedDetectionComm : public kvshx::ICommLibrary {
 public:
  // One entry of the detected list. The serial is compared with the repository's IMEI, and ref is
  // what the record must then return from GetDeviceRef.
  struct Phone {
    std::uint32_t ref;
    std::string serial;
    bool described;  // false: a lost phone kvcomml still counts
  };
  std::vector<Phone> phones;
  // Null stands for a model without a driver: KvsFindDriver then returns 0 and KvsGetDriverInfo
  // fails. Tests change this record before they build a CDevice, because a device already built
  // keeps the capabilities it read.
  std::unique_ptr<KvsDrvInfoRecord> driver;
  // One "manufacturer/model" entry per driver query, in order of arrival, so a test can check
  // which names the record asked for.
  std::vector<std::string> calls;

  bool KvsInit(KvsErrorRecord*) override { return true; }
  std::uint32_t KvsInitSession(KvsErrorRecord*) override { return 9; }
  bool KvsStartDetection(std::uint32_t, KvsCallbackProc, const void*, KvsErrorRecord*) override { return true; }
  bool KvsStopDetection(std::uint32_t, KvsErrorRecord*) override { return true; }
  bool KvsTerminateSession(std::uint32_t, KvsErrorRecord*) override { return true; }
  bool KvsDispose() override { return true; }
  std::uint32_t KvsDevicesCount(std::uint32_t, KvsErrorRecord*) override { return std::uint32_t(phones.size()); }
  // Writes at most max references, and fewer when fewer phones are listed. Lost phones are handed
  // out too, in line with KvsDevicesCount, so a caller learns that a phone is gone only when
  // KvsGetDeviceInfo fails for its reference.
  std::uint32_t KvsGetDevices(std::uint32_t, std::uint32_t* refs, std::uint32_t max, KvsErrorRecord*) override {
    std::uint32_t n = 0;
    for (; n < max && n < phones.size(); ++n) refs[n] = phones[n].ref;
    return n;
  }
  bool KvsGetDeviceInfo(std::uint32_t, std::uint32_t ref, KvsDevInfoRecord* info, KvsErrorRecord*) override {
    for (const Phone& phone : phones) {
      if (phone.ref != ref || !phone.described) continue;
      // strncpy fills the field except for its last byte, padding a short serial with zeros. That
      // last byte stays as the caller set it.
      std::strncpy(info->SerialNumber, phone.serial.c_str(), sizeof info->SerialNumber - 1);
      return true;
    }
    return false;
  }
  // Any manufacturer and model get the same driver handle, 31, as long as a record is set. The
  // names only matter through calls.
  std::uint32_t KvsFindDriver(std::uint32_t, const char* manufacturer, const char* model, KvsErrorRecord*) override {
    calls.push_back(std::string(manufacturer) + "/" + model);
    return driver ? 31 : 0;
  }
  bool KvsGetDriverInfo(std::uint32_t, std::uint32_t ref, KvsDrvInfoRecord* info, KvsErrorRecord*) override {
    // The caller must set cbSize before the call, as with the real structure-size convention; a
    // wrong size, a wrong handle or no driver leaves the record untouched.
    if (!driver || ref != 31 || info->cbSize != sizeof(KvsDrvInfoRecord)) return false;
    // The copy replaces the whole record, cbSize included, which is why PhoneDriverRecord fills in
    // that field as well.
    std::memcpy(info, driver.get(), sizeof(KvsDrvInfoRecord));
    return true;
  }
};

using shelltest::SetDriverFormat;

// A model driver's record: JPEG (.JPG 100 and .JPEG 101 apart), PNG, still GIF,
// a sound and a video record, and sound formats.
std::unique_ptr<KvsDrvInfoRecord> PhoneDriverRecord() {
  auto d = std::make_unique<KvsDrvInfoRecord>();
  // Everything not set below stays zero, so the codec, version and frame-size counts of a format
  // are zero unless a test or SetDriverFormat gives them.
  std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
  d->cbSize = sizeof(KvsDrvInfoRecord);
  std::strcpy(d->PictureFile, "v600.png");
  // The screen is given as a rectangle and the record has to subtract: 148 - 20 = 128 wide and 200
  // - 40 = 160 high, with its origin at 20, 40.
  d->ScreenLeft = 20;
  d->ScreenTop = 40;
  d->ScreenRight = 148;
  d->ScreenBottom = 200;
  // Sizes are reached in two steps: a kind picks an entry of SizeIndexes, and that entry picks a
  // width and height. Kind 4, for example, reads SizeIndexes[1] = 1 and so gets 176 x 208.
  // SizeCount bounds the second step.
  d->SizeCount = 3;
  const std::uint32_t widths[] = {128, 176, 96};
  const std::uint32_t heights[] = {160, 208, 65};
  for (int i = 0; i < 3; ++i) {
    d->SizeWidths[i] = widths[i];
    d->SizeHeights[i] = heights[i];
  }
  d->SizeIndexes[0] = 0;  // wallpaper
  d->SizeIndexes[1] = 1;  // kind 4
  d->SizeIndexes[2] = 2;  // kind 2
  d->SizeIndexes[3] = 7;  // kind 1: past the model's count
  // The entries hold a codec followed by indexes for rate, sample size and channels, not plain
  // values. Judging by the checks in SoundFormatChoices, {26, 1, 2, 0} is 11025 Hz, 16 bits, mono,
  // {26, 2, 1, 1} is 16000 Hz, 8 bits, stereo, and {26, 4, 2, 1} is 44100 Hz, 16 bits, stereo.
  d->SoundFormatCount = 3;
  d->SoundFormats[0] = KvsSoundFormat{26, 1, 2, 0};
  d->SoundFormats[1] = KvsSoundFormat{26, 2, 1, 1};
  d->SoundFormats[2] = KvsSoundFormat{26, 4, 2, 1};
  d->ModelValue = 42;
  d->FormatCount = 6;
  // The third argument is the category: 1 for pictures, 2 for sounds, 8 for videos. The closing 1
  // marks the default of its category, here .JPG for pictures and .AMR for sounds; the video
  // record has none, so look-ups by category must fall back to the first one listed.
  SetDriverFormat(d->Formats[0], 100, 1, ".JPG", 60000, 128, 160, 0, 1);
  SetDriverFormat(d->Formats[1], 101, 1, ".JPEG", 60000, 128, 160);
  SetDriverFormat(d->Formats[2], 103, 1, ".PNG", 60000, 128, 160);
  SetDriverFormat(d->Formats[3], 104, 1, ".GIF", 60000, 128, 160, 203);
  SetDriverFormat(d->Formats[4], 23, 2, ".AMR;.MIDI", 100000, 0, 0, 0, 1);
  SetDriverFormat(d->Formats[5], 12, 8, ".3GP", 300000, 0, 0, 36);
  return d;
}

// Wires the application object to a scripted kvcomml before each test. That object holds pointers
// to own_ and comm_, so TearDown deletes it while both members still exist. A test sets
// comm_.driver and comm_.phones first and builds its CDevice afterwards.
class DeviceCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_ = kvshx::CResourceModule::LoadOwn();
    app_ = kvshx::CAppDatas::GetInstance();
    app_->SetModuleInstance(own_.get());
    app_->SetLibraries(&comm_, nullptr);
    ASSERT_TRUE(app_->InitComm());
  }
  void TearDown() override {
    // A test may install a look-up that refers to its own local CDevice, so the look-up must not
    // survive into the next test.
    kvshx::SetDeviceLookup({});
    kvshx::CAppDatas::DeleteInstance();
  }
  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  ScriptedDetectionComm comm_;
  ScriptedPhoneRepository repository_;
};

TEST_F(DeviceCapsTest, RecordFromRepositoryDetectionAndDriver) {
  struct ConnectionCase {
    const char* what;
    std::vector<ScriptedDetectionComm::Phone> phones;
    std::uint32_t ref;
    std::uint32_t state;
  };
  // The match is on the serial, not on the presence of a phone. In the last case the search must
  // go on after reference 5, whose information call fails, and end at 6; stopping at the first
  // failure would report the phone as not connected.
  const std::vector<ConnectionCase> cases = {
      {"not detected", {}, 0, kvshx::kDeviceNotConnected},
      {"another phone", {{5, "111111111111111", true}}, 0, kvshx::kDeviceNotConnected},
      {"lost but still counted", {{5, "356938035643809", false}}, 0, kvshx::kDeviceNotConnected},
      {"detected after a lost one", {{5, "356938035643809", false}, {6, "356938035643809", true}}, 6, kvshx::kDeviceConnected},
  };
  for (const ConnectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    comm_.phones = c.phones;
    comm_.driver = PhoneDriverRecord();
    // Built anew for each case, since the constructor is where detection and driver are read.
    CDevice device(repository_);
    EXPECT_EQ(device.GetIMEI(), u"356938035643809");
    EXPECT_EQ(device.GetScreenName(), u"Mon V600");
    EXPECT_EQ(device.GetState(), c.state);
    EXPECT_EQ(device.GetDeviceRef(), c.ref);
    EXPECT_EQ(device.IsConnected(), c.state == kvshx::kDeviceConnected);
    // Capabilities come whether or not the phone is connected.
    EXPECT_EQ(device.GetPictureFile(), u"v600.png");
    EXPECT_EQ(device.GetScreenSize(), (kvshx::CResolution{128, 160}));
    EXPECT_EQ(device.GetScreenOrigin(), (kvshx::CResolution{20, 40}));
    EXPECT_EQ(device.GetWallpaperSize(), (kvshx::CResolution{128, 160}));
    EXPECT_EQ(device.GetDriverValue(), 42);
  }
  // The driver query uses the repository's manufacturer and phone name, so it works for a phone
  // that is not detected.
  EXPECT_EQ(comm_.calls.back(), "Velmoran/V600");

  // Resolutions: kinds at their own indexes, a driver index past the model's count gives none.
  comm_.driver = PhoneDriverRecord();
  CDevice device(repository_);
  // Kinds 4 and 2 resolve to 176 x 208 and 96 x 65. Kind 1 leads to index 7 while the model has 3
  // sizes, so it must give 0 x 0 instead of reading past the table; the remaining kinds, the
  // negative one included, have no size either.
  const std::vector<std::pair<int, kvshx::CResolution>> kinds = {
      {4, {176, 208}}, {2, {96, 65}}, {1, {0, 0}}, {3, {0, 0}}, {16, {0, 0}}, {17, {0, 0}}, {-1, {0, 0}}};
  for (const auto& [kind, size] : kinds) EXPECT_EQ(device.GetResolution(kind), size) << kind;
  EXPECT_EQ(device.GetResolutionCount(), 3);
  kvshx::CSoundFormat sound;
  // Indexes count from 0: with three sound formats, 2 is the last valid one, while 3 and -1 must
  // be refused.
  EXPECT_TRUE(device.GetSoundFormat(2, sound));
  EXPECT_EQ(sound.rateIndex, 4);
  EXPECT_FALSE(device.GetSoundFormat(3, sound));
  EXPECT_FALSE(device.GetSoundFormat(-1, sound));
  kvshx::CMediaFormat format;
  ASSERT_TRUE(device.GetMediaFormat(4, format));
  EXPECT_EQ(CapsExtensionsOf(format), u".AMR;.MIDI");
  EXPECT_FALSE(device.GetMediaFormat(6, format));

  // A driver listing 60 formats and 60 sound formats: the first 50 of each.
  comm_.driver = PhoneDriverRecord();
  // Only the counts are raised, with no further entries filled in. The record must cap what the
  // driver claims before it copies, or it would run past its own 50 places.
  comm_.driver->FormatCount = 60;
  comm_.driver->SoundFormatCount = 60;
  CDevice many(repository_);
  EXPECT_EQ(many.GetFormatCount(), 50);
  EXPECT_EQ(many.GetSoundFormatCount(), 50);

  // No driver: identity only.
  comm_.driver.reset();
  CDevice bare(repository_);
  EXPECT_EQ(bare.GetScreenName(), u"Mon V600");
  EXPECT_EQ(bare.GetFormatCount(), 0);
  EXPECT_EQ(bare.GetResolutionCount(), 0);

  // The screen name into a byte buffer: zero-filled, cut and terminated.
  char16_t buffer[6];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The size is in bytes: 12 bytes are six units, which leaves room for the five characters "Mon
  // V" and the closing zero. The '#' filling makes a missing terminator show.
  bare.GetScreenName(buffer, sizeof buffer);
  EXPECT_EQ(std::u16string(buffer), u"Mon V");
}

TEST_F(DeviceCapsTest, ConnectionChangesArePostedToTheViews) {
  std::vector<std::pair<plat::MessageId, plat::LParam>> posted;
  // The window procedure captures nothing, and a static can be named in it without a capture. It
  // points at this test's local vector, so the window must be gone before the test returns.
  static std::vector<std::pair<plat::MessageId, plat::LParam>>* sink = nullptr;
  sink = &posted;
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{"DeviceCapsView", [](plat::WindowHandle, plat::MessageId m,
                                                                           plat::WParam, plat::LParam l) -> plat::LResult {
                                                      if (m == kvshx::WM_SV_UPDATE_MOBILES) sink->push_back({m, l});
                                                      return 0;
                                                    },
                                                    false}));
  const plat::WindowHandle view = plat::CreateWindow("DeviceCapsView");
  app_->RegisterViewWindow(1, view, u"Mon V600", 8);
  CDevice device;
  struct ConnectionStep {
    std::uint32_t ref, state;
    std::size_t postsAfter;
  };
  // postsAfter is a running total. Setting the initial state again posts nothing, and neither does
  // repeating {12, connected}. The last step keeps reference 0 and changes only the state, which
  // is enough for a third post.
  const std::vector<ConnectionStep> steps = {
      {0, kvshx::kDeviceNotConnected, 0}, {12, kvshx::kDeviceConnected, 1}, {12, kvshx::kDeviceConnected, 1},
      {0, kvshx::kDeviceInUse, 2},        {0, kvshx::kDeviceNotConnected, 3}};
  for (const ConnectionStep& step : steps) {
    device.SetConnection(step.ref, step.state);
    // Posts wait in the queue until they are dispatched, so the count would lag behind the step
    // without this call.
    plat::DispatchPendingMessages();
    EXPECT_EQ(posted.size(), step.postsAfter) << step.state;
  }
  EXPECT_EQ(posted.back(), (std::pair<plat::MessageId, plat::LParam>{kvshx::WM_SV_UPDATE_MOBILES, kvshx::kMobileStateChanged}));
  app_->UnregisterViewWindow(1);
  plat::DestroyWindow(view);
  (void)plat::UnregisterClass("DeviceCapsView");
}

TEST_F(DeviceCapsTest, PhoneErrorTexts) {
  const std::vector<std::pair<std::uint32_t, std::u16string>> cases = {
      {11, u"SIM-PIN requis"},           {20, u"Mémoire pleine"},       {100, u"Erreur inconnue"},
      {999, u"Echec du mobile"},        {1008, u"Annulé par l'utilisateur"}, {1009, u"Le mobile est occupé"},
      {1025, u"La catégorie n'est pas supportée"}, {19, u""}, {0, u""}, {8, u""}, {1011, u""}, {1023, u""}, {1026, u""}};
  // A number without an entry gives an empty text, not the text for an unknown error, which
  // belongs to number 100. The empty cases include 0 and numbers close to known ones.
  for (const auto& [number, text] : cases) EXPECT_EQ(kvshx::PhoneErrorText(number), text) << number;
  int inTable = 0;
  // Counts the numbers below 2000 that have a string, which catches an entry added or lost that
  // the samples above do not touch.
  for (std::uint32_t n = 0; n < 2000; ++n) inTable += kvshx::PhoneErrorStringId(n) ? 1 : 0;
  EXPECT_EQ(inTable, 62);
}

// Pictures written by PIL, judged against the phone's formats.
TEST_F(DeviceCapsTest, PictureDecisionsOnFilesPilWrites) {
  nuvtest::TempDir dir;
  // Each picture aims at one limit of the record: 60000 bytes and 128 x 160. Random pixels hardly
  // compress, so heavy.png stays near its 128 * 160 * 3 = 61440 raw bytes, and the fixed seed
  // keeps it the same on each run. In mono.wbmp the bytes 81 48 mean 1 * 128 + 72 = 200 and 81 16
  // mean 128 + 22 = 150. The raw string lets the backslashes reach Python.
  const char* script = R"(
import sys
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (200, 100), (10, 20, 30)).save(d + '/wide.jpg', quality=90)
Image.new('RGB', (100, 200), (10, 20, 30)).save(d + '/high.JPEG', quality=90)
Image.new('RGB', (300, 300), (10, 20, 30)).save(d + '/both.png')
Image.new('RGB', (64, 64), (200, 20, 30)).save(d + '/small.png')
Image.new('RGB', (64, 64), (200, 20, 30)).save(d + '/small.bmp')
Image.new('P', (40, 40), 3).save(d + '/still.gif')
frames = [Image.new('P', (40, 40), i) for i in range(3)]
frames[0].save(d + '/moving.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
import random
random.seed(7)
noisy = Image.new('RGB', (128, 160))
noisy.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(128 * 160)])
noisy.save(d + '/heavy.png')
open(d + '/broken.jpg', 'wb').write(b'\xff\xd8\xff\xe0 not a picture at all')
# WBMP as phones' tools write it: type 0, 200 x 150 in multi-byte integers, one bit a pixel.
open(d + '/mono.wbmp', 'wb').write(b'\x00\x00\x81\x48\x81\x16' + b'\x55' * (25 * 150))
open(d + '/broken.wbmp', 'wb').write(b'\x07\x00 no picture')
)";
  const nuvtest::OracleRun made = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, dir.path().string()}, dir.path());
  // Stops here with Python's error output, as without the files each decision below would fail for
  // a misleading reason.
  ASSERT_EQ(made.exitCode, 0) << made.err;

  comm_.driver = PhoneDriverRecord();
  // The phone also takes WBMP, under a record that gives no picture sides.
  comm_.driver->FormatCount = 7;
  SetDriverFormat(comm_.driver->Formats[6], 107, 1, ".WBMP", 8192, 0, 0);
  CDevice device(repository_);
  CDeviceCaps caps(&device);
  struct PictureCase {
    const char* file;
    bool found;
    std::int32_t status, reason;
    std::int32_t formatCode;
  };
  // Too many pixels only adds a remark to an accepted picture: 200 x 100 is too wide for 128, 100
  // x 200 too high for 160. Too many bytes asks for conversion. The .bmp has no record of its own,
  // so it is answered with the default picture format, 100, as the target. The script does not
  // write notes.xyz, and no record lists its extension.
  const std::vector<PictureCase> cases = {
      {"small.png", true, kvshx::kFormatAccepted, kvshx::kReasonNone, 103},
      {"wide.jpg", true, kvshx::kFormatAccepted, kvshx::kReasonTooWide, 100},
      {"high.JPEG", true, kvshx::kFormatAccepted, kvshx::kReasonTooHigh, 101},
      {"both.png", true, kvshx::kFormatAccepted, kvshx::kReasonTooWideAndHigh, 103},
      {"heavy.png", true, kvshx::kFormatConvert, kvshx::kReasonTooLarge, 103},
      {"small.bmp", true, kvshx::kFormatConvert, kvshx::kReasonMustConvert, 100},
      {"still.gif", true, kvshx::kFormatAccepted, kvshx::kReasonNone, 104},
      // Only the still GIF record: taken as a picture to convert, then refused for being animated.
      {"moving.gif", true, kvshx::kFormatRefused, kvshx::kReasonNotSupported, 100},
      {"broken.jpg", true, kvshx::kFormatRefused, kvshx::kReasonCannotOpen, 100},
      // Read from its header whether or not Qt has a WBMP plugin; no sides, no size remark.
      {"mono.wbmp", true, kvshx::kFormatAccepted, kvshx::kReasonNone, 107},
      {"broken.wbmp", true, kvshx::kFormatRefused, kvshx::kReasonCannotOpen, 107},
      {"notes.xyz", false, kvshx::kFormatRefused, kvshx::kReasonNone, 0},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.file);
    CFormatAnswer answer;
    const std::u16string path = (dir.path() / c.file).u16string();
    EXPECT_EQ(caps.IsFormatSupported(path, answer), c.found);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.reason, c.reason);
    // Without a matching record the answer's format is not checked, so the 0 in the last case is
    // only a filler.
    if (c.found) {
      EXPECT_EQ(answer.format.formatCode, c.formatCode);
      EXPECT_EQ(CapsTargetOf(answer.format), u".JPG") << "the default picture format's extension";
    }
  }
  EXPECT_TRUE(CDeviceCaps::IsAnimatedPicture((dir.path() / "moving.gif").u16string()));
  EXPECT_FALSE(CDeviceCaps::IsAnimatedPicture((dir.path() / "still.gif").u16string()));

  // A phone without a record: everything refused.
  CDeviceCaps none(nullptr);
  CFormatAnswer answer;
  EXPECT_FALSE(none.IsFormatSupported((dir.path() / "small.png").u16string(), answer));
  EXPECT_EQ(answer.status, kvshx::kFormatRefused);
}

TEST_F(DeviceCapsTest, SoundFormatChoices) {
  comm_.driver = PhoneDriverRecord();
  CDevice device(repository_);
  CDeviceCaps caps(&device);
  struct GeneralSoundCase {
    int kind;
    std::int32_t codec;
    std::uint32_t rate, bits, channels;
    bool supported;
  };
  // All values must match within one listed format. 11025 Hz, 8 bits, mono is refused although
  // 11025 Hz occurs in the first entry and 8 bits in the second.
  const std::vector<GeneralSoundCase> general = {
      {1, 26, 44100, 16, 2, true}, {1, 26, 11025, 16, 1, true}, {1, 26, 11025, 8, 1, false},
      {1, 27, 11025, 16, 1, false}, {6, 26, 44100, 16, 2, false},
  };
  for (const GeneralSoundCase& c : general)
    EXPECT_EQ(caps.IsSoundFormatSupported(c.kind, c.codec, c.rate, c.bits, c.channels), c.supported) << c.rate << " " << c.bits;
  // 44100 Hz is not taken by the encoder check, though the general check takes it.
  EXPECT_FALSE(caps.IsFormatSoundSupported(8, 44100, 16, 2));
  // The first argument is an encoder number, not a codec: 8 goes with codec 26 and 16 with codec
  // 27. The phone lists no format of codec 27, so the same values are refused for 16.
  EXPECT_TRUE(caps.IsFormatSoundSupported(8, 16000, 8, 2));
  EXPECT_FALSE(caps.IsFormatSoundSupported(16, 16000, 8, 2));

  struct BestCase {
    const char* what;
    std::vector<KvsSoundFormat> formats;
    std::uint32_t encoder;
    bool found;
    std::uint32_t rate, bits, channels;
  };
  // A later format replaces the current best only if none of its three indexes is lower. {2, 1, 1}
  // beats {1, 2, 0} in rate and channels but loses in sample size, so the first stays; {3, 2, 1}
  // is at least equal to {1, 1, 0} throughout and wins.
  const std::vector<BestCase> best = {
      {"the second has a smaller sample size", {{26, 1, 2, 0}, {26, 2, 1, 1}}, 8, true, 11025, 16, 1},
      {"each index at least as high", {{26, 1, 1, 0}, {26, 3, 2, 1}}, 8, true, 22050, 16, 2},
      {"ADPCM", {{26, 4, 2, 1}, {27, 0, 0, 0}}, 16, true, 8000, 4, 1},
      {"nothing of the encoder: the caller's values stay", {{27, 2, 2, 1}}, 8, false, 11025, 8, 1},
      {"an unknown encoder", {{26, 2, 2, 1}}, 3, false, 11025, 8, 1},
  };
  for (const BestCase& c : best) {
    SCOPED_TRACE(c.what);
    comm_.driver = PhoneDriverRecord();
    comm_.driver->SoundFormatCount = std::uint32_t(c.formats.size());
    for (std::size_t i = 0; i < c.formats.size(); ++i) comm_.driver->SoundFormats[i] = c.formats[i];
    CDevice phone(repository_);
    CDeviceCaps phoneCaps(&phone);
    // These double as the values that must survive when nothing is found. In the first case only
    // bits moves, from 8 to 16, so that value shows that a format was taken.
    std::uint32_t rate = 11025, bits = 8, channels = 1;
    EXPECT_EQ(phoneCaps.Get_Best_FormatSound(c.encoder, rate, bits, channels), c.found);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    // The phone lists codec 27 in just two cases, the one for encoder 16 and the one whose label
    // starts with 'n'. The expectation reads that letter, so relabelling a case can change it.
    EXPECT_EQ(phoneCaps.HasAdpcmSoundFormat(), c.encoder == 16 || c.what[0] == 'n');
  }
}

TEST_F(DeviceCapsTest, LookUpsByExtensionCodeAndTable) {
  comm_.driver = PhoneDriverRecord();
  CDevice device(repository_);
  // Names are resolved through this function when a CDeviceCaps is built from a name; a null
  // return leaves the snapshot without a device.
  kvshx::SetDeviceLookup([&](std::u16string_view name) { return name == u"Mon V600" ? &device : nullptr; });
  const char16_t name[] = u"Mon V600";
  CDeviceCaps caps(name, sizeof name);
  ASSERT_TRUE(caps.HasDevice());
  EXPECT_EQ(caps.DriverValue(), 42);
  EXPECT_EQ(caps.Resolution(4), (kvshx::CResolution{176, 208}));
  // The size is in bytes: five letters of two bytes each, without the closing zero. With no device
  // behind it, DriverValue falls back to 30.
  CDeviceCaps unknown(u"Autre", 10);
  EXPECT_FALSE(unknown.HasDevice());
  EXPECT_EQ(unknown.DriverValue(), 30);

  struct ExtensionCase {
    std::u16string extension;
    bool found;
    std::int32_t code;
  };
  // Case is ignored, but a whole entry of the ';' list must match: .MIDI is found as the second
  // entry of ".AMR;.MIDI", while .MID and .JP are mere beginnings and must fail.
  const std::vector<ExtensionCase> byExtension = {
      {u".jpg", true, 100}, {u".JPEG", true, 101}, {u".JP", false, 0}, {u"", false, 0},
      {u".MIDI", true, 23}, {u".MID", false, 0}, {u".amr", true, 23}, {u".3GP", true, 12}};
  for (const ExtensionCase& c : byExtension) {
    CFormatAnswer answer;
    EXPECT_EQ(caps.GetFormatByExtension(c.extension, answer), c.found) << std::string(c.extension.begin(), c.extension.end());
    if (c.found) EXPECT_EQ(answer.format.formatCode, c.code);
  }
  CFormatAnswer answer;
  ASSERT_TRUE(caps.GetFormatByCode(2, answer));
  EXPECT_EQ(CapsExtensionsOf(answer.format), u".AMR") << "cut at its first ';'";
  ASSERT_TRUE(caps.GetFormatByCode(8, answer));
  EXPECT_EQ(answer.format.formatCode, 12) << "the first of the category without a default";
  EXPECT_FALSE(caps.GetFormatByCode(4, answer));

  // A format can be named by extension with code 0, or by code with an empty extension.
  EXPECT_TRUE(caps.IsFormatEnabled(0, u".png"));
  EXPECT_TRUE(caps.IsFormatEnabled(104, u""));
  EXPECT_FALSE(caps.IsFormatEnabled(0, u".AMR")) << "sounds are not pictures";
  std::u16string target;
  EXPECT_FALSE(caps.GetTargetExtension(u".JPEG", target)) << "the phone lists it";
  EXPECT_FALSE(caps.GetTargetExtension(u".BMP", target));
  // The devices and snapshots built earlier keep their six formats; caps is still used below and
  // must find them. Only jpegOnly sees the count of 1, which hides the other entries left in the
  // record.
  comm_.driver = PhoneDriverRecord();
  comm_.driver->FormatCount = 1;
  CDevice jpegOnly(repository_);
  CDeviceCaps jpegCaps(&jpegOnly);
  // A target is given only when the phone does not list the extension itself and a substitute is
  // known: .jpeg becomes .JPG here, whereas the full phone above lists .JPEG. The .MIDI case shows
  // that the phone need not list the substitute.
  EXPECT_TRUE(jpegCaps.GetTargetExtension(u".jpeg", target));
  EXPECT_EQ(target, u".JPG");
  EXPECT_TRUE(jpegCaps.GetTargetExtension(u".MIDI", target));
  EXPECT_EQ(target, u".MID");

  std::u16string extensions;
  // The return value is the position to pass in next, one past the entry found, so 0 starts a walk
  // and -1 ends it. From 3 the fourth entry, .GIF, is found and 4 returned; from 4 only a sound
  // and a video remain. A start past the end or below 0 also gives -1.
  EXPECT_EQ(caps.GetNextPictureFormat(0, extensions), 1);
  EXPECT_EQ(caps.GetNextPictureFormat(3, extensions), 4);
  EXPECT_EQ(extensions, u".GIF");
  EXPECT_EQ(caps.GetNextPictureFormat(4, extensions), -1);
  EXPECT_EQ(caps.GetNextSoundFormat(0, extensions), 5);
  EXPECT_EQ(caps.GetNextVideoFormat(0, extensions), 6);
  EXPECT_EQ(caps.GetNextVideoFormat(28, extensions), -1);
  EXPECT_EQ(caps.GetNextVideoFormat(-1, extensions), -1);

  // Index 0 gives 1 and index 15 gives 16; the first index past the range gives 0, which thus
  // stands for no format.
  EXPECT_EQ(CDeviceCaps::FormatIdentifier(0), 1);
  EXPECT_EQ(CDeviceCaps::FormatIdentifier(15), 16);
  EXPECT_EQ(CDeviceCaps::FormatIdentifier(16), 0);
  EXPECT_EQ(CDeviceCaps::CodecRow(13).code, 34);
  EXPECT_EQ(app_->LoadString(CDeviceCaps::CodecRow(11).stringId), u"MPEG Version 1 Layer 3 (MP3)");
  EXPECT_EQ(CDeviceCaps::CodecRow(14).code, 0);
  // Either the extension or the codec number is enough. MP3, by .mp3 or by 32, passes only the
  // wider check, and an empty extension with code 0 passes neither.
  EXPECT_TRUE(CDeviceCaps::IsStillImageOrWave(u".jpeg", 0));
  EXPECT_FALSE(CDeviceCaps::IsStillImageOrWave(u"", 0));
  EXPECT_FALSE(CDeviceCaps::IsStillImageOrWave(u".MP3", 0));
  EXPECT_TRUE(CDeviceCaps::IsStillImageOrWaveOrMp3(u".mp3", 0));
  EXPECT_TRUE(CDeviceCaps::IsStillImageOrWaveOrMp3(u"", 32));
  EXPECT_TRUE(CDeviceCaps::IsStillImageOrWave(u"", 27));
}

// Sounds and videos are judged from what the media engine tells of the
// file: here a probe that answers from a table, the files only giving sizes.
TEST_F(DeviceCapsTest, SoundAndVideoDecisionsFromTheEnginesAnswers) {
  comm_.driver = PhoneDriverRecord();
  KvsDrvInfoRecord& d = *comm_.driver;
  d.SoundFormatCount = 2;
  d.SoundFormats[0] = KvsSoundFormat{26, 1, 2, 0};  // 11025 Hz, 16 bits, mono
  d.SoundFormats[1] = KvsSoundFormat{32, 2, 0, 0};  // MP3 at 16000 Hz
  d.FormatCount = 9;
  // Overwrites entry i with a sound format of at most 1000 bytes and a single codec of its own.
  // Entry 0 becomes the default sound format.
  const auto sound = [&](int i, std::uint32_t id, const char* extension, std::uint32_t own) {
    SetDriverFormat(d.Formats[i], id, 2, extension, 1000, 0, 0, 0, i == 0 ? 1 : 0);
    d.Formats[i].AudioCodecs[0] = own;
    d.Formats[i].AudioCodecCount = 1;
  };
  sound(0, 25, ".AAC", 20);
  sound(1, 26, ".AMR", 22);
  sound(2, 20, ".WAV", 26);
  sound(3, 21, ".MP3", 32);
  sound(4, 33, ".MID", 33);
  // The file may be of type 0 or 1, so n.mid with type 1 passes and o.mid with type 2 is refused.
  d.Formats[4].MidiFileTypes[0] = 0;
  d.Formats[4].MidiFileTypes[1] = 1;
  d.Formats[4].MidiFileTypeCount = 2;
  sound(5, 34, ".IMY", 34);
  // Major and minor are paired by index into version 1.2. p.imy carries 1, 2 and passes; q.imy
  // carries 2, 1 and must fail, which a swapped pair would let through.
  d.Formats[5].VersionMajors[0] = 1;
  d.Formats[5].VersionMinors[0] = 2;
  d.Formats[5].VersionCount = 1;
  sound(6, 35, ".MMF", 35);
  sound(7, 23, ".SND", 40);
  SetDriverFormat(d.Formats[8], 12, 8, ".3GP", 1000, 0, 0, 16, 1);
  d.Formats[8].AudioCodecs[0] = 20;
  d.Formats[8].AudioCodecCount = 1;
  // Widths and heights pair up by index: 176 x 144 and 128 x 96.
  d.Formats[8].FrameWidths[0] = 176;
  d.Formats[8].FrameWidths[1] = 128;
  d.Formats[8].FrameHeights[0] = 144;
  d.Formats[8].FrameHeights[1] = 96;
  d.Formats[8].FrameSizeCount = 2;
  CDevice device(repository_);
  CDeviceCaps caps(&device);

  // Writes each value with its lowest byte first in width bytes, whatever the machine's own order:
  // le({1, 2}, 2) gives 01 00 02 00.
  const auto le = [](std::initializer_list<std::uint32_t> values, std::size_t width) {
    std::vector<std::uint8_t> block;
    for (std::uint32_t v : values)
      for (std::size_t b = 0; b < width; ++b) block.push_back(std::uint8_t(v >> (8 * b)));
    return block;
  };
  // Eight bytes: the rate in four, then sample size and channels in two each. k.wav has a block of
  // only two bytes and must be refused, not read beyond its end.
  const auto wav = [&](std::uint32_t rate, std::uint32_t bits, std::uint32_t channels) {
    std::vector<std::uint8_t> block = le({rate}, 4);
    const std::vector<std::uint8_t> rest = le({bits, channels}, 2);
    block.insert(block.end(), rest.begin(), rest.end());
    return block;
  };
  struct Case {
    const char* file;
    std::size_t bytes;
    kvshx::CMediaFileFacts facts;  // decodable, has information, codecs, blocks
    std::int32_t status, reason;
  };
  // The byte limit is 1000. Over it, a decodable sound is to be converted and one that cannot be
  // decoded is refused, as b.aac and d.aac show. x.3gp, at exactly 1000 bytes, already counts as
  // too large. The block must fit the codec: AAC needs one where AMR does not. In u.3gp the block
  // holds height 120, then width 160, which fits 176 x 144; 288 by 352 fits neither size.
  const std::vector<Case> cases = {
      {"a.aac", 100, {true, true, 20, 0, {1}, {}}, kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"b.aac", 2000, {true, true, 20, 0, {1}, {}}, kvshx::kFormatConvert, kvshx::kReasonTooLarge},
      {"c.aac", 100, {false, true, 20, 0, {1}, {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"d.aac", 2000, {false, true, 20, 0, {1}, {}}, kvshx::kFormatRefused, kvshx::kReasonTooLarge},
      {"e.aac", 100, {true, true, 20, 0, {}, {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"f.amr", 100, {true, true, 22, 0, {}, {}}, kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"g.amr", 100, {true, true, 24, 0, {}, {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"h.wav", 100, {true, true, 26, 0, wav(11025, 16, 1), {}}, kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"i.wav", 100, {true, true, 26, 0, wav(8000, 8, 1), {}}, kvshx::kFormatConvert, kvshx::kReasonMustConvert},
      {"j.wav", 100, {false, true, 26, 0, wav(8000, 8, 1), {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"k.wav", 100, {true, true, 26, 0, {1, 2}, {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"l.mp3", 100, {true, true, 32, 0, le({0x10001, 16000}, 4), {}}, kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"m.mp3", 100, {true, true, 32, 0, le({0x10001, 44100}, 4), {}}, kvshx::kFormatConvert, kvshx::kReasonMustConvert},
      {"n.mid", 100, {true, true, 33, 0, le({1}, 2), {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"o.mid", 100, {true, true, 33, 0, le({2}, 2), {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"p.imy", 100, {true, true, 34, 0, le({1, 2}, 2), {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"q.imy", 100, {true, true, 34, 0, le({2, 1}, 2), {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"r.mmf", 100, {true, true, 35, 0, {}, {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"s.snd", 100, {false, false, 0, 0, {}, {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"t.wav", 0, {false, false, 0, 0, {}, {}}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      // Videos: a frame within the record's sizes (codec 16: width at 2, height at 0), a taken sound codec.
      {"u.3gp", 100, {true, true, 0, 16, {}, le({120, 160}, 2)}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"v.3gp", 100, {true, true, 0, 16, {}, le({288, 352}, 2)}, kvshx::kFormatRefused, kvshx::kReasonNotSupported},
      {"w.3gp", 100, {true, true, 20, 0, {}, {}}, kvshx::kFormatAcceptedAsIs, kvshx::kReasonNone},
      {"x.3gp", 1000, {true, true, 20, 0, {}, {}}, kvshx::kFormatRefused, kvshx::kReasonTooLarge},
  };
  nuvtest::TempDir dir("caps-sounds");
  std::map<std::string, kvshx::CMediaFileFacts> answers;
  for (const Case& c : cases) {
    // The content is filler, since the probe answers for it. The temporary stream is closed at the
    // end of the statement, so the size is on disk before the checks run.
    std::ofstream(dir / c.file) << std::string(c.bytes, 'x');
    answers[(dir / c.file).string()] = c.facts;
  }
  // Keeps the probe that was set before, which is put back at the end so that later tests do not
  // call one that refers to this test's answers.
  const kvshx::MediaFileProbe before = kvshx::SetMediaFileProbe(
      [&answers](std::u16string_view path, kvshx::CMediaFileFacts& facts) {
        const auto found = answers.find(plat::WideToUtf8(path));
        if (found != answers.end()) facts = found->second;
        return true;
      });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFormatAnswer answer;
    // True here means that the phone has a record for the extension, even when the file is
    // refused; the verdict is in status.
    EXPECT_TRUE(caps.IsFormatSupported(plat::Utf8ToWide((dir / c.file).string()), answer));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.reason, c.reason);
  }
  // Without the media engine's converter nothing of the kind is taken.
  (void)kvshx::SetMediaFileProbe({});
  CFormatAnswer answer;
  // h.wav was accepted in the loop, so the refusal comes from the missing probe and not from the
  // file or the record.
  EXPECT_TRUE(caps.IsFormatSupported(plat::Utf8ToWide((dir / "h.wav").string()), answer));
  EXPECT_EQ(answer.status, kvshx::kFormatRefused);
  (void)kvshx::SetMediaFileProbe(before);
}

}  // namespace

