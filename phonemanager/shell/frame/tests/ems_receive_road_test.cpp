// Received EMS messages on the road from a real phone (the simulator behind
// a pty) into the program as it starts: a message of two parts and one of
// a single part, each with a predefined melody, a predefined animation and
// a small picture, keep their media tags in the document, in the profile
// file the program saves and reads again, and in the exports; the received
// tab's preview draws their media.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/messages/EMSViewer.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "phonemanager/ui/messages/MessagePreview.h"
#include "testing/TempDir.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel::frametest {
namespace {

class EmsReceiveRoadTest : public RealPhoneFixture {
 protected:
  // An EMS header element: identifier, length, data.
  static std::string Element(unsigned char id, const std::string& data) {
    return std::string(1, static_cast<char>(id)) + static_cast<char>(data.size()) + data;
  }
  static std::string Predefined(unsigned char id, int position, int number) {
    return Element(id, {static_cast<char>(position), static_cast<char>(number)});
  }
  // A 16 x 16 picture (small picture element) at `position`.
  static std::string SmallPicture(int position) {
    std::string bits(1, static_cast<char>(position));
    for (int row = 0; row < 32; ++row) bits += static_cast<char>(row % 2 == 0 ? 0xAA : 0x55);
    return Element(0x11, bits);
  }
  static std::string Pdu(const std::string& text, const std::string& header, std::optional<nuvtest::SmsConcat> concat) {
    nuvtest::SmsMessage sms;
    sms.smsc = "+491710760000";
    sms.address = "+4930123456";
    sms.text = text;
    sms.concat = concat;
    sms.otherHeader = header;
    sms.timestamp = {2024, 3, 1, 12, 0, 0, 0};
    const std::optional<nuvtest::EncodedPdu> pdu = nuvtest::EncodePdu(sms);
    EXPECT_TRUE(pdu.has_value());
    return pdu ? pdu->hex : std::string();
  }
  std::vector<std::string> ReceivedTexts() {
    std::vector<std::string> texts;
    for (const auto& m : Frame().Document()->messages()) {
      if (m->status != 4) texts.push_back(m->text());
    }
    return texts;
  }
};

TEST_F(EmsReceiveRoadTest, PicturesMelodiesAndAnimationsKeepTheirTagsThroughSaveReopeningAndExport) {
  ASSERT_NO_FATAL_FAILURE(PreparePhone(Cable::Pty));
  constexpr unsigned char kPredefinedSound = 0x0B;
  constexpr unsigned char kPredefinedAnimation = 0x0D;
  const std::string twoFirst = "Happy birthday ";
  const std::string twoSecond = "from all of us";
  const std::string single = "See you";
  phone_->WithState([&](nuvtest::PhoneState& s) {
    s.memories[0].size = 10;
    s.memories[0].messages[1] = {nuvtest::MessageStatus::ReceivedRead,
                                 Pdu(twoFirst, Predefined(kPredefinedSound, 0, 3) + SmallPicture(6),
                                     nuvtest::SmsConcat{77, 2, 1})};
    s.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedRead,
                                 Pdu(twoSecond, Predefined(kPredefinedAnimation, 4, 2), nuvtest::SmsConcat{77, 2, 2})};
    s.memories[0].messages[3] = {
        nuvtest::MessageStatus::ReceivedRead,
        Pdu(single, Predefined(kPredefinedSound, 0, 1) + Predefined(kPredefinedAnimation, 3, 2) + SmallPicture(7),
            std::nullopt)};
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto tagged = [&](const std::string& text) {
    return text.find("<S>") != std::string::npos && text.find("<A>") != std::string::npos;
  };
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<std::string> texts = ReceivedTexts();
    return texts.size() == 2 && tagged(texts[0]) && tagged(texts[1]);
  })) << ::testing::PrintToString(ReceivedTexts());

  const CEMSMelody* tune1 = Frame().GetEmsMelodies().FindByPredefinedNumber(1);
  const CEMSMelody* tune3 = Frame().GetEmsMelodies().FindByPredefinedNumber(3);
  const CEMSAnimation* animation = Frame().GetEmsAnimations().FindByPredefinedNumber(2);
  ASSERT_NE(tune1, nullptr);
  ASSERT_NE(tune3, nullptr);
  ASSERT_NE(animation, nullptr);
  const std::string tag1 = "<S>" + tune1->GetName() + "<!S>";
  const std::string tag3 = "<S>" + tune3->GetName() + "<!S>";
  const std::string animationTag = "<A>" + animation->GetName() + "<!A>";
  const auto expectTags = [&](const std::string& text, const std::string& what) {
    EXPECT_NE(text.find(tag3 + "Happy"), std::string::npos) << what << "\n" << text;
    EXPECT_NE(text.find("from" + animationTag), std::string::npos) << what << "\n" << text;
    EXPECT_NE(text.find(tag1 + "See" + animationTag), std::string::npos) << what << "\n" << text;
    // A picture no library holds has no name: its place shows.
    std::size_t pictures = 0;
    for (std::size_t at = text.find("<Unknown EMS>"); at != std::string::npos; at = text.find("<Unknown EMS>", at + 1)) {
      ++pictures;
    }
    EXPECT_GE(pictures, 2u) << what << "\n" << text;
  };
  std::string all;
  for (const std::string& t : ReceivedTexts()) all += t + "\n";
  expectTags(all, "read from the phone");

  // The message shown in the received tab's preview: its viewer draws the
  // media, not the tags' names nor a text without them.
  Frame().SendCommand(tabcmd::kReceived);
  auto* list = dynamic_cast<CMessageList*>(Frame().GetTabView()->GetList(tabkind::kReceived));
  ASSERT_NE(list, nullptr);
  CMessageRecord* shown = nullptr;
  for (const auto& m : Frame().Document()->messages()) {
    if (m->status != 4 && m->text().find(tag1 + "See") != std::string::npos) shown = m.get();
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_GE(list->SelectMessage(shown, true), 0);
  ui.Pump();
  CMessagePreview* preview = Frame().GetTabView()->GetInfoView()->GetMessagePreview(true);
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->GetMessage(), shown);
  ASSERT_NE(preview->GetViewer(), nullptr);
  std::vector<int> kinds;
  for (int p = 0; p < preview->GetViewer()->GetPageCount(); ++p) {
    for (const EmsViewElement* e : preview->GetViewer()->GetPage(p)->elements()) kinds.push_back(e->kind);
  }
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), EmsTextPiece::kAnimation), kinds.end()) << "the animation is drawn";
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), EmsTextPiece::kSound), kinds.end()) << "the melody's icon is drawn";

  CGSMSyncDoc* document = Frame().Document();
  ASSERT_TRUE(app_->GetSyncManager()->SaveProfileFile());
  const std::filesystem::path profileFile = document->GetSyncManager()->GetProfileFilePath();
  app_->ExitInstance();
  app_.reset();
  ui.Pump();

  // The file the program saved, read by a document of its own.
  CGSMSyncDoc reread(nullptr);
  ASSERT_TRUE(reread.LoadExportFile(profileFile, 6, false));
  all.clear();
  for (const auto& m : reread.messages()) {
    if (m->status != 4) all += m->text() + "\n";
  }
  expectTags(all, "profile file");

  // The program started again on the same phone and profile.
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(PumpUntil([&] { return ReceivedTexts().size() == 2; })) << ::testing::PrintToString(ReceivedTexts());
  all.clear();
  for (const std::string& t : ReceivedTexts()) all += t + "\n";
  expectTags(all, "reopened");

  const nuvtest::TempDir dir;
  document = Frame().Document();
  ASSERT_TRUE(document->ExportText(dir / "messages.txt", exportmode::kMessages, false));
  expectTags(test::ReadFileText(dir / "messages.txt"), "text export");
  ASSERT_TRUE(document->WriteExportFile(dir / "messages.dvz", exportmode::kMessages, false));
  CGSMSyncDoc exported(nullptr);
  ASSERT_TRUE(exported.LoadExportFile(dir / "messages.dvz", 4, false));
  all.clear();
  for (const auto& m : exported.messages()) all += m->text() + "\n";
  expectTags(all, "own export");
}

}  // namespace
}  // namespace dravinsel::frametest
