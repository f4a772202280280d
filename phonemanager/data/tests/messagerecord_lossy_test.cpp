// A received text that the ANSI page could not hold: the record made from the
// phone's message says so, the profile file keeps the mark across a save and
// a reopening (an older file without it reads as whole), and the document
// queues no copy of such a text for sending.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "platform/text/CodePage.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// SMS-DELIVER PDUs as a phone lists them (no service centre, from
// +33612345678, 15 Dec 2023 12:34 UTC).
constexpr const char* kLossyUcs2Pdu = "00040B913316325476F80008322151214300000C041F04400438043204350442";  // "Привет"
// For 7-bit text the length octet counts septets, so 0B announces eleven characters although they
// are packed into ten octets.
constexpr const char* kWholePlainPdu = "00040B913316325476F80000322151214300000BC8329BFD06D1D1657919";      // "Hello there"
// These three capitals belong to the GSM default alphabet, so a text can lose characters on the
// ANSI page without having been sent as UCS-2.
constexpr const char* kLossyGreekPdu = "00040B913316325476F80000322151214300000310C904";                    // "ΔΦΓ"

// Decodes the PDU and then sets by hand the memory, index and status, which belong to the phone's
// listing and not to the PDU itself. A failed decode is reported with the PDU, but the record is
// still returned, so the test runs on.
RawMessageRecord LossyTestRaw(const char* pdu) {
  RawMessageRecord raw;
  EXPECT_TRUE(DecodePdu(pdu, raw)) << pdu;
  raw.memory = 1;
  raw.index = 3;
  raw.status = 1;
  return raw;
}

// The document is given pointers to the two fakes, so they are declared before it: members are
// built in this order and destroyed in reverse, which keeps the fakes alive as long as the
// document.
class LossyMessageTest : public nuvtest::VirtualTimeTest {
 protected:
  test::FakeDocumentSync sync_;
  test::ScriptedPrompts prompts_;
  CGSMSyncDoc doc_{&sync_, &prompts_};
  nuvtest::TempDir dir_;
};

TEST_F(LossyMessageTest, TheRecordTellsWhetherTheReceivedTextWasReadWhole) {
  struct Case {
    const char* what;
    plat::CodePageId page;
    const char* pdu;
    const char* text;
    bool lossy;
  } const cases[] = {
      {"UCS-2 Cyrillic on 1252", plat::kCodePageWestern, kLossyUcs2Pdu, "??????", true},
      {"7-bit Greek capitals on 1252", plat::kCodePageWestern, kLossyGreekPdu, "???", true},
      {"plain 7-bit text on 1252", plat::kCodePageWestern, kWholePlainPdu, "Hello there", false},
      {"UCS-2 Cyrillic on UTF-8", plat::kCodePageUtf8, kLossyUcs2Pdu,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
      {"7-bit Greek capitals on UTF-8", plat::kCodePageUtf8, kLossyGreekPdu, "\xCE\x94\xCE\xA6\xCE\x93", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    const CMessageRecord message(LossyTestRaw(c.pdu));
    EXPECT_EQ(message.text(), c.text);
    EXPECT_EQ(message.IsTextLossy(), c.lossy);
    const CMessageRecord copy = CMessageRecord::CopyForRecipient(&message, nullptr, 1700000000);
    EXPECT_EQ(copy.IsTextLossy(), c.lossy) << "a copy holds the same '?'";
    CMessageRecord retyped = message;
    const std::string typed = "typed on the computer";
    // New text replaces the damaged one, so the mark must go with it; otherwise a message the user
    // has retyped would still count as lossy.
    retyped.SetTextAndEncoding(&typed);
    EXPECT_FALSE(retyped.IsTextLossy());
  }
}

TEST_F(LossyMessageTest, TheMarkSurvivesTheProfileFileAndAnOlderFileReadsAsWhole) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  ASSERT_TRUE(page.ok());
  // The lossy message goes first on purpose: the search for the mark below takes the first match
  // after [SMS], and the checks expect messages[0] to be the lossy one.
  const RawMessageRecord raws[] = {LossyTestRaw(kLossyUcs2Pdu), LossyTestRaw(kWholePlainPdu)};
  ASSERT_EQ(doc_.AddMessages(raws), 2);
  const fs::path path = dir_.path() / "profile.dvz";
  ASSERT_TRUE(doc_.WriteExportFile(path, exportmode::kProfile, false));

  std::ifstream in(path, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  in.close();
  const std::string file = written.str();
  // If the section is missing, the inner search gives npos and the outer one then finds nothing
  // either, so the single assertion below covers both cases.
  const std::size_t mark = file.find(";1\r\n", file.find("[SMS]"));
  ASSERT_NE(mark, std::string::npos) << file;
  std::string older = file;
  // Takes out ";1" but leaves the line end, so the entry simply stops one field earlier.
  older.erase(mark, 2);
  const fs::path olderPath = dir_.path() / "older.dvz";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read; binary mode keeps the CRLF line ends as they are.
  std::ofstream(olderPath, std::ios::binary) << older;

  struct Case {
    const char* what;
    fs::path file;
    bool firstLossy;
  } const cases[] = {
      {"reopened", path, true},
      {"older file without the field", olderPath, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportReadOptions options;
    options.type = readtype::kAll;
    options.ownFile = true;
    ExportFileContent back;
    std::string error;
    ASSERT_EQ(CExportFileReader::Read(c.file, options, back, &error), ExportReadStatus::Read) << error;
    ASSERT_EQ(back.messages.size(), 2u);
    EXPECT_EQ(back.messages[0]->text(), "??????");
    EXPECT_EQ(back.messages[0]->IsTextLossy(), c.firstLossy);
    EXPECT_EQ(back.messages[0]->memory, 1) << "the fields before the mark are read as before";
    EXPECT_EQ(back.messages[1]->text(), "Hello there");
    EXPECT_FALSE(back.messages[1]->IsTextLossy());
  }
}

TEST_F(LossyMessageTest, ACopyOfALossyTextIsNotQueuedForSending) {
  const nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  ASSERT_TRUE(page.ok());
  const RawMessageRecord raws[] = {LossyTestRaw(kLossyUcs2Pdu), LossyTestRaw(kWholePlainPdu)};
  ASSERT_EQ(doc_.AddMessages(raws), 2);
  const std::vector<std::string> recipients = {"0611", "0622"};
  struct Case {
    std::size_t source;
    bool queued;
  } const cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::size_t before = doc_.messages().size();
    // Prompts are counted per case, so those of the previous case are dropped first.
    prompts_.told.clear();
    CMessageRecord forward = CMessageRecord::CopyForRecipient(doc_.messages()[c.source].get(), nullptr, 0);
    forward.memory = 0;
    forward.position = -1;
    forward.status = 2;
    // Action 3 with memory 0 is a request to store and send, the kind of copy the document has to
    // turn down when the text is lossy.
    forward.pendingAction = 3;
    (void)doc_.AddSentMessage(forward, recipients);
    // The whole text adds one record per recipient, two here, without a prompt; the lossy one adds
    // none and tells the user once.
    EXPECT_EQ(doc_.messages().size(), before + (c.queued ? recipients.size() : 0));
    EXPECT_EQ(prompts_.told.size(), c.queued ? 0u : 1u);
  }
}

}  // namespace
}  // namespace dravinsel
