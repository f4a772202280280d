// The player panel's mixer access against the platform's mixers: a model in
// memory of the usual sound card (speakers with volume and mute, a
// recording destination with a multiplexer over three sources), the
// machines without mixers or without a mute control, the narrow platform's
// refusals, the change notices to the panel's window (also for another
// program's change), the failure traces; and, where this machine has an
// ALSA mixer, amixer moving Master under the panel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kvshx/media/player/ZrqMixer.h"
#include "platform/core/SystemVersion.h"
#include "platform/messages/Messages.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"

namespace {

using kvshx::CZrqMixer;
using plat::MixerModel;

// What the usual card is made of, with the ids the model gave.
struct UsualCard {
  std::shared_ptr<MixerModel> model = std::make_shared<MixerModel>();
  std::uint32_t speakers = 0, recording = 0, microphone = 0, line = 0, cd = 0;
  std::uint32_t volume = 0, mute = 0, mux = 0, micVolume = 0, micMeter = 0;
};

// `muxNames`: the multiplexer's item texts (a driver may spell them in
// another case than its lines).
UsualCard MakeUsualCard(bool withMute = true, std::vector<std::u16string> muxNames = {u"Microphone", u"Line In", u"CD Audio"}) {
  UsualCard c;
  MixerModel& m = *c.model;
  const std::uint32_t d = m.AddDevice(u"Intel 82801AA-ICH");
  c.speakers = m.AddDestination(d, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, u"Volume Control", 2,
                                plat::MIXERLINE_TARGETTYPE_WAVEOUT);
  c.volume = m.AddControl(d, c.speakers, plat::MIXERCONTROL_CONTROLTYPE_VOLUME, u"Volume", 0, 65535, 40000);
  if (withMute) c.mute = m.AddControl(d, c.speakers, plat::MIXERCONTROL_CONTROLTYPE_MUTE, u"Mute", 0, 1, 0, {}, true);
  c.recording = m.AddDestination(d, plat::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, u"Recording Control", 2,
                                 plat::MIXERLINE_TARGETTYPE_WAVEIN, 0);
  c.microphone = m.AddSource(d, c.recording, plat::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, u"Microphone", 1);
  c.line = m.AddSource(d, c.recording, plat::MIXERLINE_COMPONENTTYPE_SRC_LINE, u"Line In", 2);
  c.cd = m.AddSource(d, c.recording, plat::MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, u"CD Audio", 2);
  c.micVolume = m.AddControl(d, c.microphone, plat::MIXERCONTROL_CONTROLTYPE_VOLUME, u"Mic Volume", 0, 100, 50);
  c.micMeter = m.AddControl(d, c.microphone, plat::MIXERCONTROL_CONTROLTYPE_SIGNEDMETER, u"Mic Meter", -32768, 32767, 0);
  std::vector<plat::MixerListText> items = {{c.microphone, 0, muxNames[0]}, {c.line, 0, muxNames[1]}, {c.cd, 0, muxNames[2]}};
  c.mux = m.AddControl(d, c.recording, plat::MIXERCONTROL_CONTROLTYPE_MUX, u"Recording Source", 0, 1, 0, items);
  // The microphone records.
  m.devices[d].destinations[1].controls[0].values[0] = 1;
  m.devices[d].destinations[1].controls[0].values[1] = 1;
  m.devices[d].waveIn.szPname = u"Intel 82801AA-ICH";
  m.devices[d].waveIn.dwFormats = plat::WAVE_FORMAT_1M16 | plat::WAVE_FORMAT_4S16;
  return c;
}

class ZrqMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered once per process; a second registration is refused, which is fine.
    (void)plat::RegisterClass(plat::WindowClass{"ZrqMixerTestPanel", {}, false});
    window_ = plat::CreateWindow("ZrqMixerTestPanel");
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    plat::SetMixerModel(nullptr);
    plat::SystemVersion::SetCurrent(previousVersion_);
    (void)plat::DestroyWindow(window_);
  }
  // The control ids of the change notices waiting for the panel.
  std::vector<std::int64_t> Notices() {
    std::vector<std::int64_t> ids;
    plat::Message msg;
    while (plat::PeekMessage(msg, window_, plat::MM_MIXM_CONTROL_CHANGE, plat::MM_MIXM_CONTROL_CHANGE, plat::PM_REMOVE))
      ids.push_back(msg.lParam);
    return ids;
  }

  plat::WindowHandle window_;
  plat::SystemVersion previousVersion_ = plat::SystemVersion::Current();
  nuvtest::TempDir dir_{"zrqmixer"};
  nuvtest::TraceCapture trace_{dir_.path()};
};

TEST_F(ZrqMixerTest, MasterVolumeAndMuteFollowTheMixerBothWays) {
  UsualCard card = MakeUsualCard();
  plat::SetMixerModel(card.model);
  CZrqMixer mixer(window_, trace_.client());
  ASSERT_EQ(mixer.GetMixerCount(), 1);
  EXPECT_EQ(mixer.CurrentMixer(), 0);
  EXPECT_EQ(mixer.GetMasterVolumeControlId(), std::int32_t(card.volume));
  EXPECT_EQ(mixer.GetMasterMuteControlId(), std::int32_t(card.mute));
  EXPECT_EQ(mixer.GetMasterVolumeMin(), 0);
  EXPECT_EQ(mixer.GetMasterVolumeMax(), 65535);
  EXPECT_TRUE(trace_.Has("Mixer \"Intel 82801AA-ICH\" found, 2 connected destination line(s)")) << trace_.All();

  std::int32_t value = -1;
  ASSERT_EQ(mixer.GetMasterVolume(&value), 1);
  EXPECT_EQ(value, 40000);
  ASSERT_EQ(mixer.SetMasterVolume(1234), 1);
  // Uniform: both channels of the speakers take it.
  EXPECT_EQ(card.model->Values(0, card.volume), (std::vector<std::int32_t>{1234, 1234}));
  ASSERT_EQ(mixer.SetMasterMute(1), 1);
  ASSERT_EQ(mixer.GetMasterMute(&value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Notices(), (std::vector<std::int64_t>{card.volume, card.mute}));

  // Another program moves the volume: the panel is told, and reads it.
  card.model->ChangeFromOutside(0, card.volume, 50000);
  EXPECT_EQ(Notices(), (std::vector<std::int64_t>{card.volume}));
  ASSERT_EQ(mixer.GetMasterVolume(&value), 1);
  EXPECT_EQ(value, 50000);
  // The same value again changes nothing and tells nothing.
  ASSERT_EQ(mixer.SetMasterVolume(50000), 1);
  EXPECT_TRUE(Notices().empty());

  // Out-of-range values and bad indexes fail.
  EXPECT_EQ(mixer.SetMasterVolume(70000), 0);
  EXPECT_TRUE(trace_.Has("Error Method CZrqMixer::SetValue / Function mixerSetControlDetails (1026)")) << trace_.All();
  EXPECT_EQ(mixer.GetMasterVolume(&value, 1), 0);
  EXPECT_EQ(mixer.GetMasterVolumeControlId(1), -1);
  EXPECT_EQ(mixer.FindMixerByName(u"intel 82801aa-ich"), 0);
  EXPECT_EQ(mixer.FindMixerByName(u"Intel"), -1);
}

TEST_F(ZrqMixerTest, LineControlsByTypeAndByComponentTypes) {
  UsualCard card = MakeUsualCard();
  plat::SetMixerModel(card.model);
  CZrqMixer mixer(window_, trace_.client());
  std::int32_t low = 0, high = 0;
  EXPECT_EQ(mixer.GetLineVolume(card.microphone, &low, &high), std::int32_t(card.micVolume));
  EXPECT_EQ(high, 100);
  EXPECT_EQ(mixer.GetLineMeter(card.microphone, &low, &high), std::int32_t(card.micMeter));
  EXPECT_EQ(low, -32768);
  EXPECT_EQ(mixer.GetLineMeter(card.line, &low, &high), -1);
  EXPECT_EQ(mixer.GetLineMux(card.recording), std::int32_t(card.mux));
  EXPECT_EQ(mixer.GetLineMux(0x12345), -1);
  plat::MixerControl control;
  ASSERT_EQ(mixer.GetControl(-1, plat::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, plat::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                             plat::MIXERCONTROL_CONTROLTYPE_VOLUME, &control),
            1);
  EXPECT_EQ(control.dwControlID, card.micVolume);
  EXPECT_EQ(mixer.GetControl(-1, plat::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, plat::MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
                             plat::MIXERCONTROL_CONTROLTYPE_VOLUME, &control),
            0);
}

TEST_F(ZrqMixerTest, RecordingLinesAndTheirSelection) {
  struct RecordingCase {
    const char* name;
    std::vector<std::u16string> muxNames;
  };
  const RecordingCase cases[] = {
      {"names as the lines", {u"Microphone", u"Line In", u"CD Audio"}},
      {"names differing in case", {u"MICROPHONE", u"line in", u"Cd Audio"}},
  };
  for (const RecordingCase& c : cases) {
    SCOPED_TRACE(c.name);
    UsualCard card = MakeUsualCard(true, c.muxNames);
    plat::SetMixerModel(card.model);
    CZrqMixer mixer(window_, trace_.client());
    std::uint32_t formats = 0;
    ASSERT_EQ(mixer.GetWaveInDeviceFormats(&formats), 1);
    EXPECT_EQ(formats, plat::WAVE_FORMAT_1M16 | plat::WAVE_FORMAT_4S16);

    std::unique_ptr<kvshx::CZrqRecordingLine[]> lines;
    std::uint32_t count = 0, destination = 0;
    ASSERT_EQ(mixer.EnumerateWaveInLines(lines, &count, &destination), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(destination, card.recording);
    EXPECT_EQ(lines[1].line.szName, u"Line In");
    EXPECT_EQ(lines[0].m_bSelected, 0) << "not read by the enumeration";

    ASSERT_EQ(mixer.UpdateWaveInLinesSelection(lines.get(), count), 1);
    EXPECT_EQ(lines[0].m_bSelected, 1);
    EXPECT_EQ(lines[1].m_bSelected, 0);
    EXPECT_EQ(lines[2].m_bSelected, 0);

    lines[0].m_bSelected = 0;
    lines[2].m_bSelected = 1;
    ASSERT_EQ(mixer.SetWaveInLinesSelection(lines.get(), count), 1);
    // Item-major, two channels each: first and last channel of each item.
    EXPECT_EQ(card.model->Values(0, card.mux), (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(Notices(), (std::vector<std::int64_t>{card.mux}));
    EXPECT_EQ(mixer.UpdateWaveInLinesSelection(lines.get(), 0), 1);
  }
}

TEST_F(ZrqMixerTest, MachinesWithoutMixersWithoutMuteAndTheNarrowPlatform) {
  // No mixer at all.
  plat::SetMixerModel(std::make_shared<MixerModel>());
  {
    CZrqMixer mixer(window_, trace_.client());
    EXPECT_FALSE(mixer.Init());
    EXPECT_EQ(mixer.GetMixerCount(), 0);
    EXPECT_EQ(mixer.CurrentMixer(), -1);
    std::int32_t value = 7;
    EXPECT_EQ(mixer.GetMasterVolume(&value), 0);
    EXPECT_EQ(mixer.SetMasterMute(1), 0);
    EXPECT_EQ(mixer.GetMasterVolumeMax(), 0);
    EXPECT_EQ(mixer.GetMasterMuteControlId(), -1);
    EXPECT_EQ(value, 7);
  }
  // A card without a mute control: mute fails, volume works.
  UsualCard noMute = MakeUsualCard(false);
  plat::SetMixerModel(noMute.model);
  {
    CZrqMixer mixer(window_, trace_.client());
    std::int32_t value = 0;
    EXPECT_EQ(mixer.GetMasterMute(&value), 0);
    EXPECT_EQ(mixer.SetMasterMute(1), 0);
    EXPECT_EQ(mixer.GetMasterVolume(&value), 1);
    EXPECT_TRUE(trace_.Has("Error Method CZrqMixer::GetMasterOutControl / Function mixerGetLineControls (1025)"))
        << trace_.All();
  }
  // A device that cannot be opened is traced and skipped; the next one serves.
  UsualCard two = MakeUsualCard();
  two.model->AddDevice(u"Second");
  two.model->devices[0].openError = plat::MMSYSERR_ALLOCATED;
  two.model->AddDestination(1, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, u"Out", 2, plat::MIXERLINE_TARGETTYPE_WAVEOUT);
  plat::SetMixerModel(two.model);
  {
    CZrqMixer mixer(window_, trace_.client());
    EXPECT_EQ(mixer.GetMixerCount(), 2);
    EXPECT_EQ(mixer.OpenedCount(), 1);
    EXPECT_EQ(mixer.FindMixerByName(u"second"), 0);
    EXPECT_EQ(mixer.FindMixerByName(u"Intel 82801AA-ICH"), -1);
    EXPECT_TRUE(trace_.Has("Error Method CZrqMixer::Init / Function mixerOpen (4)")) << trace_.All();
  }
  // The narrow platform: volume and mute work, the recording side is refused.
  plat::SystemVersion::SetCurrent(plat::SystemVersion::Windows98());
  UsualCard card = MakeUsualCard();
  plat::SetMixerModel(card.model);
  CZrqMixer mixer(window_, trace_.client());
  EXPECT_TRUE(mixer.NarrowMode());
  std::int32_t value = 0;
  EXPECT_EQ(mixer.GetMasterVolume(&value), 1);
  EXPECT_EQ(mixer.SetMasterMute(1), 1);
  std::uint32_t formats = 0, count = 0, destination = 0;
  std::unique_ptr<kvshx::CZrqRecordingLine[]> lines;
  kvshx::CZrqRecordingLine one;
  EXPECT_EQ(mixer.GetWaveInDeviceFormats(&formats), 0);
  EXPECT_EQ(mixer.EnumerateWaveInLines(lines, &count, &destination), 0);
  EXPECT_EQ(mixer.UpdateWaveInLinesSelection(&one, 1), 0);
  EXPECT_EQ(mixer.SetWaveInLinesSelection(&one, 1), 0);
  plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsMe());
  CZrqMixer me(window_, trace_.client());
  EXPECT_TRUE(me.NarrowMode());
  plat::SystemVersion::SetCurrent(previousVersion_);
  CZrqMixer here(window_, trace_.client());
  EXPECT_FALSE(here.NarrowMode());
}

TEST_F(ZrqMixerTest, DestroyingTheMixerClosesEveryHandle) {
  UsualCard card = MakeUsualCard();
  plat::SetMixerModel(card.model);
  auto mixer = std::make_unique<CZrqMixer>(window_, trace_.client());
  ASSERT_EQ(mixer->SetMasterVolume(10), 1);
  mixer.reset();
  (void)Notices();
  // No handle is left to tell the window anything.
  card.model->ChangeFromOutside(0, card.volume, 99);
  EXPECT_TRUE(Notices().empty());
}

// Another program's changes come from its own thread while the panel's
// thread reads the volume and takes the notices (run under
// ThreadSanitizer too).
TEST_F(ZrqMixerTest, ChangesFromAnotherThreadReachThePanelsThread) {
  UsualCard card = MakeUsualCard();
  plat::SetMixerModel(card.model);
  CZrqMixer mixer(window_, trace_.client());
  constexpr int kChanges = 200;
  std::thread other([&] {
    for (int i = 1; i <= kChanges; ++i) card.model->ChangeFromOutside(0, card.volume, i);
  });
  int notices = 0;
  std::int32_t value = 0;
  while (value != kChanges) {
    plat::Message msg;
    if (plat::PeekMessage(msg, window_, plat::MM_MIXM_CONTROL_CHANGE, plat::MM_MIXM_CONTROL_CHANGE, plat::PM_REMOVE)) {
      ++notices;
      ASSERT_EQ(msg.lParam, std::int64_t(card.volume));
    }
    ASSERT_EQ(mixer.GetMasterVolume(&value), 1);
  }
  other.join();
  while (!Notices().empty()) ++notices;
  EXPECT_GE(notices, 1);
  EXPECT_LE(notices, kChanges);
}

// The system's mixers: on a machine with an ALSA card, amixer changing
// Master moves what the panel reads and tells the panel.
TEST_F(ZrqMixerTest, AmixerMovesMasterOnAMachineWithAnAlsaMixer) {
  plat::SetMixerModel(nullptr);
  CZrqMixer mixer(window_, trace_.client());
  if (mixer.GetMixerCount() == 0 || mixer.GetMasterVolumeControlId() == -1)
    GTEST_SKIP() << "this machine has no ALSA mixer with a Master or PCM control";
  std::int32_t before = 0;
  ASSERT_EQ(mixer.GetMasterVolume(&before), 1);
  const std::int32_t low = mixer.GetMasterVolumeMin(), high = mixer.GetMasterVolumeMax();
  const std::int32_t wanted = before == low ? high : low;
  const auto set = texttest::RunProcess({"amixer", "-q", "set", "Master", std::to_string(wanted)}, "");
  ASSERT_EQ(set.exitCode, 0);
  std::int32_t now = before;
  for (int i = 0; i < 100 && now == before; ++i) {
    plat::Message msg;
    if (plat::PeekMessage(msg, window_, plat::MM_MIXM_CONTROL_CHANGE, plat::MM_MIXM_CONTROL_CHANGE, plat::PM_REMOVE))
      (void)mixer.GetMasterVolume(&now);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the card's watcher is a real thread
  }
  EXPECT_EQ(now, wanted);
  (void)texttest::RunProcess({"amixer", "-q", "set", "Master", std::to_string(before)}, "");
}

}  // namespace
