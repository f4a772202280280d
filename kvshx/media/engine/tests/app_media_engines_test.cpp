// The application context's engines made through the media side's factory,
// and a catalogue that takes them, its texts and its range flag from there.
#include <gtest/gtest.h>

#include "kvshx/media/engine/AppMediaEngines.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/media/DirectXInfo.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"

namespace {

// Gives each test virtual time, a data root and an application context of its own. The root is
// optional so that it can be made after the base SetUp and removed before the base TearDown,
// rather than living as long as the fixture object.
class AppMediaEnginesTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    root_.emplace();
  }
  void TearDown() override {
    // The context goes first, while its data root still exists. Deleting it also keeps one test's
    // engines out of the next, which the null checks before InitDirectX rely on.
    kvshx::CAppDatas::DeleteInstance();
    root_.reset();
    VirtualTimeTest::TearDown();
  }
  std::optional<nuvtest::ScopedDataRoot> root_;
  nuvtest::TempDir dir_{"app-engines"};
};

TEST_F(AppMediaEnginesTest, InitDirectXMakesTheThreeEnginesTheCatalogueThenUses) {
  kvshx::CAppDatas* app = kvshx::CAppDatas::GetInstance();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(kvshx::AppMediaConverter(), nullptr);
  EXPECT_EQ(kvshx::MediaConvertContext::FromApplication().converter, nullptr);
  const auto own = kvshx::CResourceModule::LoadOwn();
  ASSERT_NE(own, nullptr);
  app->SetResourceModule(own.get());

  // The factory has to be set before InitDirectX, which makes the engines through it.
  app->SetMediaEngineFactory(kvshx::MakeMediaEngineFactory());
  app->InitDirectX();
  ASSERT_NE(kvshx::AppFilterEnumerator(), nullptr);
  EXPECT_TRUE(kvshx::AppFilterEnumerator()->valid());
  ASSERT_NE(kvshx::AppMediaProbe(), nullptr);
  ASSERT_NE(kvshx::AppMediaConverter(), nullptr);
  EXPECT_EQ(kvshx::AppMediaConverter()->filterEnumerator(), kvshx::AppFilterEnumerator());
  EXPECT_EQ(app->m_bDirectXUsable, 1);  // the platform answers 9.0c
  // A second call keeps them.
  kvshx::CMediaConverter* converter = kvshx::AppMediaConverter();
  app->InitDirectX();
  // The same pointer after the second call shows the converter was not made anew, so a context
  // that already holds it stays usable.
  EXPECT_EQ(kvshx::AppMediaConverter(), converter);

  const kvshx::MediaConvertContext context = kvshx::MediaConvertContext::FromApplication();
  EXPECT_EQ(context.converter, converter);
  EXPECT_EQ(context.probe, kvshx::AppMediaProbe());
  EXPECT_TRUE(context.rangeEditing);
  EXPECT_EQ(context.loadString(kvshx::kTextStereo), u"Stéréo");

  // A conversion through the context's converter.
  const auto tone = dir_ / "tone.wav";
  mediaobjecttest::MakeTone(tone, 22050, 16, 1, 1, dir_.path());
  const auto target = dir_ / "out.wav";
  kvshx::CMediaConvert convert;
  EXPECT_EQ(convert.Convert(nullptr, false, mediaobjecttest::WidePath(tone).c_str(),
                            mediaobjecttest::WidePath(target).c_str(), mediaobjecttest::WavSettings(26, 8000, 16, 1),
                            -1, -1, 0),
            1);
  // The source has 22050 Hz, so 8000 shows that the sound went through the given settings and was
  // not just copied.
  EXPECT_EQ(mediaobjecttest::ProbeField(target, "sample_rate", dir_.path()), "8000");
  // The module belongs to this test and is freed when it returns, before TearDown deletes the
  // context, so the context must let go of it here.
  app->SetResourceModule(nullptr);
}

TEST_F(AppMediaEnginesTest, AnOldDirectXLeavesRangeEditingOff) {
  // The diagnostics are global to the process. They are replaced before InitDirectX reads them and
  // put back at the end, or later tests would see the old DirectX too.
  const plat::DirectXDiagnostics previous = plat::SetDirectXDiagnostics({true, 7, 0, u"a"});
  kvshx::CAppDatas* app = kvshx::CAppDatas::GetInstance();
  app->SetMediaEngineFactory(kvshx::MakeMediaEngineFactory());
  app->InitDirectX();
  EXPECT_EQ(app->m_bDirectXUsable, 0);
  EXPECT_FALSE(kvshx::MediaConvertContext::FromApplication().rangeEditing);
  plat::SetDirectXDiagnostics(previous);
}

TEST_F(AppMediaEnginesTest, TheApplicationsWaitDialogShowsItsBarAndAnswersCancel) {
  plat::ui::EnsureQtApplication();
  ASSERT_NE(kvshx::CAppDatas::GetInstance(), nullptr);
  nuvtest::UiDriver ui;
  const kvshx::MediaConvertContext context = kvshx::MediaConvertContext::FromApplication();
  ASSERT_TRUE(context.makeWaitDialog);
  auto wait = context.makeWaitDialog(nullptr);
  ASSERT_NE(wait, nullptr);
  ui.Pump();
  // Positions are absolute, not percentages: two fifths of the range read back as 200.
  wait->SetProgress(kvshx::kWaitDialogRangeEnd * 2 / 5);
  EXPECT_EQ(wait->GetProgress(), 200);
  EXPECT_FALSE(wait->IsCancelled());
  ASSERT_EQ(plat::ui::Dialog::OpenDialogs().size(), 1u);
  // The wait dialog's interface offers just progress and cancel, so the window behind it is
  // fetched from the list of open dialogs to check its texts and press its button.
  plat::ui::Dialog* shown = plat::ui::Dialog::OpenDialogs().front();
  EXPECT_EQ(shown->GetDlgItemText(2), "Annuler");
  EXPECT_EQ(shown->GetDlgItemText(1098), "Veuillez patienter...");
#ifdef NUV_SCREENSHOT_DIR
  const auto shot = std::filesystem::path(NUV_SCREENSHOT_DIR) / "kvshx_convert_wait_577.png";
  std::filesystem::create_directories(shot.parent_path());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*shown->widget(), shot));
#endif
  ui.Click(2);
  ui.Pump();
  EXPECT_TRUE(wait->IsCancelled());
  // Destroying the object is what closes the window here, so the caller has to drop it even after
  // a cancel.
  wait.reset();
  EXPECT_TRUE(plat::ui::Dialog::OpenDialogs().empty());
}

}  // namespace
