// The road of an EMS from the EMS composer's window to the phone: a text
// with a picture of the picture library and a tune of the melody library,
// composed in the window, queued by the document, sent by the message
// synchronisation to the simulated phone behind a pty, and read back from
// the PDUs the phone received by python3-gammu (an independent decoder run
// as a process), which must find the picture, the tune and the text, each
// at its place in the text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "phonemanager/access/text/HexText.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/messages/EMSPageMain.h"
#include "phonemanager/ui/messages/EMSSendProp.h"
#include "testing/TempDir.h"

namespace dravinsel::synctest {
namespace {

// The EMS of the sent PDUs (hexadecimal, without the service-centre part)
// as gammu reads them: the header elements of each part ("IE <id> <octets>"),
// then one line per element of the joined message ("<ID> <detail>").
std::vector<std::string> GammuEmsElements(const std::vector<std::string>& tpdus, const nuvtest::TempDir& dir) {
  constexpr const char* kEmsDecoder = R"PY(
import sys, gammu
parts = [[gammu.DecodePDU(bytes.fromhex('00' + tpdu), True)] for tpdu in sys.argv[1:]]
# The information elements of each part's user-data header, as gammu split the PDU.
for [sms] in parts:
    udh = sms['UDH'].get('Text') or b''
    at = 1
    while at + 1 < len(udh):
        ie, size = udh[at], udh[at + 1]
        print('IE %02X' % ie, udh[at + 2:at + 2 + size].hex().upper())
        at += 2 + size
for group in gammu.LinkSMS(parts):
    decoded = gammu.DecodeSMS(group)
    if decoded is None:
        print('Text', ''.join(p['Text'] for p in group).encode('utf-8').hex().upper())
        continue
    for entry in decoded['Entries']:
        detail = ''
        if entry.get('Buffer'):
            detail = entry['Buffer'].encode('utf-8').hex().upper() if isinstance(entry['Buffer'], str) else entry['Buffer'].hex().upper()
        if entry.get('Bitmap'):
            bitmap = entry['Bitmap'][0]
            xpm = [line.decode() if isinstance(line, bytes) else line for line in (bitmap.get('XPM') or [''])]
            detail = 'x'.join(xpm[0].split()[:2]) if xpm[0] else ','.join(sorted(bitmap))
        print(entry['ID'], detail or '-')
)PY";
  std::string args;
  for (const std::string& tpdu : tpdus) args += " '" + tpdu + "'";
  int status = 0;
  const std::string out = test::RunPython(dir, kEmsDecoder, args, &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string EmsRoadHexText(std::string_view text) {
  std::string out;
  hex::AppendOctets(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return out;
}

class EmsSendRoadTest : public PtyProfileTest {
 protected:
  void SetUp() override {
    PtyProfileTest::SetUp();
    // A 16 x 16 one-bit picture (PIL) and a user tune beside the predefined ones.
    int status = 0;
    const std::string made = test::RunPython(
        media_, "import sys\nfrom PIL import Image\nimg = Image.new('1', (16, 16), 1)\n"
                "for i in range(16): img.putpixel((i, i), 0)\nimg.save(sys.argv[1])\n",
        " '" + (media_.path() / "Diagonal.bmp").string() + "'", &status);
    ASSERT_EQ(status, 0) << made;
    std::ofstream(media_.path() / "Tune.imy") << "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Tune\r\n"
                                                 "MELODY:c2d2e2f2\r\nEND:IMELODY\r\n";
    ASSERT_EQ(pictures_.LoadFolder(media_.path(), ""), 1);
    ASSERT_EQ(melodies_.LoadFolder(media_.path(), ""), 11);
    ASSERT_EQ(animations_.LoadFolder(media_.path() / "none", ""), 15);
  }
  SmsComposerServices Services() {
    SmsComposerServices services;
    services.emsAbility = [] { return 0; };
    services.hasFreeSmsSlot = [this](int memory) { return manager_->HasFreeSmsSlot(memory); };
    services.centreFile.emplace(media_.path() / "program" / "csca.inf", media_.path() / "user" / "csca.inf");
    services.emsMedia = {&animations_, &pictures_, &melodies_, nullptr};
    return services;
  }

  nuvtest::TempDir media_{"emsroad"};
  CEMSAnimationList animations_;
  CEMSPictureList pictures_;
  CEMSMelodyList melodies_;
};

TEST_F(EmsSendRoadTest, AnEmsWithAPictureAndATuneReachesThePhoneWithBoth) {
  nuvtest::PhoneState state;
  state.memories[0].size = 5;
  state.memories[1].size = 5;
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(state));
  CGSMSyncDoc::EmsMedia media;
  media.pictures = &pictures_.Codec();
  media.animations = &animations_.Codec();
  media.melodies = &melodies_.Codec();
  document_->SetEmsMedia(std::move(media));

  CEMSSendProp sheet("New message", Services());
  sheet.mainPage().m_text = "Look <I>Diagonal<!I> and hear <S>Tune<!S>";
  ASSERT_EQ(ui_.RunModal([&] { return sheet.Run(document_.get()); }, [&] {
    ui_.Type(1025, "+4917011");
    ui_.Click(1017);
    ui_.Click(plat::ui::IDOK);
  }), 1);
  ASSERT_TRUE(sheet.message().ems);
  ASSERT_TRUE(document_->AddSentMessage(sheet.message(), sheet.RecipientNumbers()));
  ASSERT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);

  const std::vector<std::string> tpdus = SentTpdus();
  ASSERT_FALSE(tpdus.empty()) << "nothing reached the phone";
  const std::vector<std::string> elements = GammuEmsElements(tpdus, media_);
  std::string all;
  for (const std::string& e : elements) all += e + "\n";
  const auto has = [&](const std::string& start) {
    return std::any_of(elements.begin(), elements.end(), [&](const std::string& e) { return e.rfind(start, 0) == 0; });
  };
  // The picture as gammu decodes the joined message, after "Look " (its
  // small-picture element at text position 5).
  EXPECT_TRUE(has("EMSFixedBitmap 16x16")) << all;
  EXPECT_TRUE(has("IE 11 05")) << all;
  // gammu's joining leaves user-defined sounds out: the tune is read from the
  // header elements gammu split off, the iMelody whole at text position 15.
  const std::string tune = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Tune\r\nMELODY:c2d2e2f2\r\nEND:IMELODY\r\n";
  EXPECT_TRUE(has("IE 0C 0F" + EmsRoadHexText(tune))) << all;
  EXPECT_NE(all.find(EmsRoadHexText("Look ")), std::string::npos) << all;
  EXPECT_NE(all.find(EmsRoadHexText(" and hear ")), std::string::npos) << all;
  const std::vector<CMessageRecord*> sent = [&] {
    std::vector<CMessageRecord*> out;
    for (const auto& m : document_->messages()) out.push_back(m.get());
    return out;
  }();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->pendingAction, 0) << "the message is sent";
}

}  // namespace
}  // namespace dravinsel::synctest
