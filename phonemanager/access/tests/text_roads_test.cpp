// Text of every script through the phone's roads, against the stateful
// phone simulator: names written into its phone book in each character set
// it offers and read back; messages sent and stored-and-sent through the
// message actions (plain and EMS), whose PDUs as written on the line are
// read by python3-gammu run as a process. On a UTF-8 page every script
// travels; on Windows-1252 every script the page holds does.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "phonemanager/access/actions/MessageActions.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/SmsOracle.h"
#include "phonemanager/access/tests/sms_phone.h"
#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/ScriptTexts.h"

namespace dravinsel {
namespace {

using nuvtest::ScopedAnsiPage;
using nuvtest::Scripts;
using nuvtest::ScriptText;

std::string TextRoadsAnsi(const std::string& utf8) { return plat::WideToAnsi(plat::Utf8ToWide(utf8)); }
bool FitsPage(const std::string& utf8) { return plat::FitsCodePage(plat::Utf8ToWide(utf8)); }

const plat::CodePageId kPages[] = {plat::kCodePageUtf8, plat::kCodePageWestern};

// --- the phone book ---------------------------------------------------------

int TextRoadsCollect(const PhoneBookEntry& entry, void* context) {
  (*static_cast<std::map<int, PhoneBookEntry>*>(context))[entry.index] = entry;
  return 1;
}

class PhoneBookRoads : public transporttest::TransportFixture {};

// Each script's name written at its own position holds on the phone as the
// same characters, and reads back as the text that was written, whichever
// of its character sets the phone offers.
TEST_F(PhoneBookRoads, EveryScriptIsWrittenAndReadBackWhole) {
  const std::vector<std::vector<nuvtest::TeCharset>> offers = {
      {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2},
      {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Utf8, nuvtest::TeCharset::Ucs2},
  };
  for (const plat::CodePageId id : kPages) {
    const ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    for (const auto& offered : offers) {
      SCOPED_TRACE("page " + std::to_string(id) + ", " + std::to_string(offered.size()) + " sets");
      nuvtest::PhoneState state;
      state.charsets = offered;
      state.FindPhoneBook("SM")->textLength = 81;  // 40 characters under UCS2
      auto line = infotest::StatefulLine<GSMPhoneBook_Generic>(log(), state);
      GSMPhoneBook_Generic& book = line->part();
      ASSERT_EQ(book.SelectStorage(phonebook::kStorageSim), 1);
      ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
      std::map<int, std::string> written;
      int index = 0;
      for (const ScriptText& c : Scripts()) {
        ++index;
        if (!FitsPage(c.utf8)) continue;  // such a name cannot be typed on this page
        const std::string text = TextRoadsAnsi(c.utf8);
        EXPECT_EQ(book.WriteEntry("+4930100" + std::to_string(index), text, index, -1,
                                  CGSMCharset::NeedsUnicode(text, true) ? 1 : 0),
                  1)
            << c.name;
        written[index] = c.utf8;
      }
      line->State([&](nuvtest::PhoneState& s) {
        for (const auto& [at, utf8] : written) {
          const nuvtest::PhoneBookEntry& held = s.FindPhoneBook("SM")->entries[at];
          EXPECT_EQ(held.text, utf8) << "position " << at;
          EXPECT_EQ(held.number, "+4930100" + std::to_string(at));
        }
      });
      std::map<int, PhoneBookEntry> read;
      ASSERT_EQ(book.ReadAll(&TextRoadsCollect, &read, -1, -1), 1);
      ASSERT_EQ(read.size(), written.size());
      for (const auto& [at, utf8] : written) EXPECT_EQ(read[at].text, TextRoadsAnsi(utf8)) << "position " << at;
      for (const auto& [at, utf8] : written) {
        std::string number;
        std::string text;
        ASSERT_EQ(book.ReadEntry(&number, 40, &text, PhoneBookEntry::kTextMax, at), 1);
        EXPECT_EQ(text, TextRoadsAnsi(utf8)) << "position " << at;
      }
    }
  }
}

// A name written in UCS2 keeps its first 64 characters, what a phone's name
// field holds in that set, even where the phone would take more; an emoji
// across the 64th unit goes whole or not at all.
TEST_F(PhoneBookRoads, AUnicodeNameKeepsItsFirst64Characters) {
  const ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  const std::string zhe = "\xD0\x96";             // one UTF-16 unit
  const std::string cat = "\xF0\x9F\x98\xBA";   // a surrogate pair
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string name;
    std::string held;
  } const cases[] = {
      {times(zhe, 64), times(zhe, 64)},
      {times(zhe, 99), times(zhe, 64)},
      {times(zhe, 63) + cat, times(zhe, 63)},        // the pair would be units 64 and 65
      {times(zhe, 62) + cat + zhe, times(zhe, 62) + cat},
  };
  nuvtest::PhoneState state;
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2};
  state.FindPhoneBook("SM")->textLength = 200;  // 99 characters under UCS2
  auto line = infotest::StatefulLine<GSMPhoneBook_Generic>(log(), state);
  GSMPhoneBook_Generic& book = line->part();
  ASSERT_EQ(book.SelectStorage(phonebook::kStorageSim), 1);
  ASSERT_EQ(book.GetLimits(nullptr, nullptr, nullptr, nullptr), 1);
  int index = 0;
  for (const Case& c : cases) {
    ++index;
    EXPECT_EQ(book.WriteEntry("+4930200" + std::to_string(index), c.name, index, -1, 1), 1) << index;
  }
  line->State([&](nuvtest::PhoneState& s) {
    index = 0;
    for (const Case& c : cases) {
      ++index;
      EXPECT_EQ(s.FindPhoneBook("SM")->entries[index].text, c.held) << index;
    }
  });
}

// --- messages ----------------------------------------------------------------

// The PDUs the host wrote for +CMGS and +CMGW (each ends with Ctrl-Z).
class WrittenPdus {
 public:
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(mutex_);
      for (char c : bytes) {
        if (c == '\x1A') {
          pdus_.push_back(pending_);
          pending_.clear();
        } else if (c == '\r' || c == '\n') {
          pending_.clear();  // a command line, not a PDU
        } else {
          pending_ += c;
        }
      }
    });
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(pdus_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::string pending_;
  std::vector<std::string> pdus_;
};

class MessageRoads : public gsmtest::GsmDeviceFixture {
 protected:
  void SetUp() override {
    GsmDeviceFixture::SetUp();
    const auto probe = oracle_.Ask("decode", {{"pdu", "0011000181F10000FF0141"}}, true);
    ASSERT_EQ(probe.count("error"), 0u) << probe.at("error");
  }
  oracletest::Oracle oracle_;
};

struct Road {
  const char* name;
  int action;
  bool ems;
};

// Every script, alone and twelve times over (a concatenated message), sent
// and stored-and-sent, plain and EMS: gammu reads in the PDUs written on the
// line the coding the text needs (UCS-2 only for a character outside the GSM
// alphabet and its extension table), one plain message for a short text,
// parts that agree on reference and count for a long one, and the whole text.
TEST_F(MessageRoads, EveryScriptIsSentWholeInTheCodingItNeeds) {
  const Road roads[] = {
      {"send", msgaction::kSend, false},
      {"store and send", msgaction::kStoreAndSend, false},
      {"EMS send", msgaction::kSend, true},
      {"EMS store and send", msgaction::kStoreAndSend, true},
  };
  for (const plat::CodePageId id : kPages) {
    const ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    nuvtest::PhoneState state;
    state.memories[0].size = 250;
    state.memories[1].size = 250;
    CGSMPhoneDevice& device = Connected(state);
    WrittenPdus written;
    written.Attach(*phone_);
    for (const Road& road : roads) {
      for (const ScriptText& c : Scripts()) {
        if (!FitsPage(c.utf8)) continue;
        for (const int copies : {1, 12}) {
          SCOPED_TRACE(std::string(road.name) + ", " + c.name + " x" + std::to_string(copies) + " on " +
                       std::to_string(id));
          std::string utf8;
          for (int i = 0; i < copies; ++i) utf8 += c.utf8;
          CMessageRecord m = devtest::NewMessage(road.action, msgpreference::kSimThenPhone, TextRoadsAnsi(utf8));
          m.ems = road.ems;
          const std::size_t before = phone_->WithState([](nuvtest::PhoneState& s) { return s.sent.size(); });
          ASSERT_EQ(device.ProcessMessage(&m), 1);
          EXPECT_EQ(m.status, msgtype::kStoredSent);
          const std::vector<std::string> pdus = written.Take();
          // The network's reading (the simulator's own decoder) of what went out.
          const std::string delivered = phone_->WithState([&](nuvtest::PhoneState& s) {
            std::string text;
            for (std::size_t i = before; i < s.sent.size(); ++i) text += s.sent[i].message.text;
            return text;
          });
          EXPECT_EQ(delivered, utf8);
          const std::u16string wide = plat::Utf8ToWide(utf8);
          const std::size_t septets = gsm::SeptetCount(wide);
          const std::size_t expectedParts = c.unicode ? (wide.size() <= 70 ? 1 : (wide.size() + 66) / 67)
                                                      : (septets <= 160 ? 1 : (septets + 152) / 153);
          ASSERT_EQ(pdus.size(), expectedParts);
          std::string joined;
          std::string all;
          for (const std::string& pdu : pdus) {
            const auto part = oracle_.Ask("decode", {{"pdu", pdu}}, true);
            ASSERT_EQ(part.count("error"), 0u) << part.at("error") << " " << pdu;
            EXPECT_EQ(oracle_.Text(part, "coding"), c.unicode ? "Unicode_No_Compression" : "Default_No_Compression");
            if (pdus.size() > 1) {
              EXPECT_EQ(oracle_.Text(part, "parts"), std::to_string(pdus.size()));
            } else {
              EXPECT_EQ(oracle_.Text(part, "udhtype"), "NoUDH");
            }
            joined += oracle_.Text(part, "text");
            all += (all.empty() ? "" : ",") + pdu;
          }
          if (pdus.size() == 1) {
            // gammu's 7-bit decoder reads on past the end of a text that
            // holds escape pairs: only what it read up to there is its answer.
            const bool escapes = !c.unicode && septets != wide.size();
            EXPECT_EQ(escapes ? joined.substr(0, utf8.size()) : joined, utf8);
            continue;
          }
          // gammu's own joining reads every part's header and text.
          const auto linked = oracle_.Ask("link", {{"pdus", all}}, true);
          EXPECT_EQ(oracletest::Unhex(linked.count("groups") ? linked.at("groups") : ""), "1");
          EXPECT_EQ(linked.count("entries") ? linked.at("entries") : "",
                    "Text:" + oracletest::Lower(oracletest::Hex(utf8)));
        }
      }
    }
  }
}

class ReceiveRoads : public transporttest::TransportFixture {
 protected:
  oracletest::Oracle oracle_;
};

// gammu's messages of every script, alone and concatenated, kept in the
// phone's SIM memory: listed from the phone and joined, each reads as its
// text on a UTF-8 page; on 1252 what the page holds is kept and what it
// lacks shows as '?', never as another letter.
TEST_F(ReceiveRoads, EveryScriptIsListedFromThePhoneAndJoinedWhole) {
  for (const plat::CodePageId id : kPages) {
    const ScopedAnsiPage page(id);
    ASSERT_TRUE(page.ok());
    nuvtest::PhoneState state;
    state.memories[0].size = 250;
    std::vector<std::string> texts;
    int at = 0;
    for (const ScriptText& c : Scripts()) {
      for (const int copies : {1, 8}) {
        std::string utf8;
        for (int i = 0; i < copies; ++i) utf8 += c.utf8;
        const auto made =
            oracle_.Ask("encodelong", {{"text", oracletest::Hex(utf8)}, {"unicode", c.unicode ? "1" : "0"}}, true);
        ASSERT_EQ(made.count("error"), 0u) << made.at("error");
        std::stringstream pdus(made.at("pdus"));
        for (std::string pdu; std::getline(pdus, pdu, ',');) {
          state.memories[0].messages[++at] = {nuvtest::MessageStatus::ReceivedRead, pdu};
        }
        texts.push_back(utf8);
      }
    }
    smstest::SmsLine<GSMSMS_Generic> line(log(), state);
    std::vector<RawMessageRecord> records;
    ASSERT_EQ(line.model.ListMessages("SM", records, 4), 1);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(at));
    EmsMessageTable table;
    for (const RawMessageRecord& r : records) {
      ASSERT_TRUE(table.AddPart(r.hasHeader, r.userData, static_cast<std::uint32_t>(r.index), r.coding, r.number, 1));
    }
    ASSERT_EQ(table.GetMessageCount(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const EmsMessage* message = table.GetMessage(i);
      ASSERT_NE(message, nullptr);
      EXPECT_TRUE(message->complete) << texts[i];
      std::string shown;
      for (const EmsObject& o : message->objects) shown += EmsTextRunToAnsi(o);
      EXPECT_EQ(shown, ansi::FromWide(plat::Utf8ToWide(texts[i]))) << texts[i] << " on " << id;
      if (id == plat::kCodePageUtf8) EXPECT_EQ(shown, texts[i]);
    }
  }
}

}  // namespace
}  // namespace dravinsel
