// The AT channel and the answer readers on answers of hostile size and
// shape, read as a phone sends them: tens of thousands of small reads,
// one endless line in small pieces, nothing but line ends. Each answer is
// read to its final result, kept whole, in work proportional to its size;
// this test case's ctest time-out is the bound (a channel that searches the
// whole answer again after every read never gets through these).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "phonemanager/access/sms/SmsAnswers.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

// Hands out the pieces of an answer, one per read, as a serial line does
// when the phone writes faster than it is read or slower: the text read
// form (terminated, zero bytes as 255).
class PiecesTransport : public IPortChannel {
 public:
  explicit PiecesTransport(std::vector<std::string> pieces) : pieces_(pieces.begin(), pieces.end()) {}
  int WriteString(std::string_view) override { return 1; }
  int WriteBytes(const void*, std::uint32_t) override { return 1; }
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    if (count != nullptr) *count = 0;
    if (pieces_.empty() || size < 2) return 0;
    std::string& piece = pieces_.front();
    const std::size_t n = std::min<std::size_t>(piece.size(), size - 1);
    std::copy_n(piece.data(), n, buffer);
    buffer[n] = '\0';
    if (n == piece.size()) {
      pieces_.pop_front();
    } else {
      piece.erase(0, n);
    }
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    return 1;
  }
  void ResetDefaults() override {}
  std::uint16_t SetReadTimeout(std::uint16_t ms) override { return std::exchange(timeout_, ms); }
  int IsIrDA() override { return 0; }
  int IsSerial() override { return 0; }
  int IsOpen() override { return 1; }
  nuvgprs::CLogClient* GetLogger() override { return nullptr; }

 private:
  std::deque<std::string> pieces_;
  std::uint16_t timeout_ = 3000;
};

std::vector<std::string> Cut(const std::string& text, std::size_t piece) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size(); at += piece) out.push_back(text.substr(at, piece));
  return out;
}

std::string Listing(std::size_t lines) {
  std::string text = "\r\n";
  for (std::size_t i = 1; i <= lines; ++i) text += "+CPBR: " + std::to_string(i) + ",\"0612345678\",129,\"Name\"\r\n";
  return text;
}

struct HostileAnswer {
  const char* name;
  std::string answer;  // without its final result
  std::size_t piece;   // bytes per read
};

std::vector<HostileAnswer> HostileAnswers() {
  return {
      {"40 000 listing lines, one per read", Listing(40000), 0},
      {"40 000 listing lines in 7-byte reads", Listing(40000), 7},
      {"a 2 MB line in 64-byte reads", "\r\n+CPBR: 1,\"" + std::string(2u << 20, '7') + "\"\r\n", 64},
      {"512 KB of line ends, one per read", std::string("\r\n") + [] {
         std::string ends;
         for (int i = 0; i < (256 << 10); ++i) ends += "\r\n";
         return ends;
       }(),
       2},
  };
}

std::vector<std::string> Pieces(const HostileAnswer& a, const std::string& final) {
  std::vector<std::string> pieces;
  if (a.piece == 0) {
    // One read per line.
    for (std::size_t at = 0; at < a.answer.size();) {
      const std::size_t end = a.answer.find("\r\n", at + 1);
      const std::size_t next = end == std::string::npos ? a.answer.size() : end + 2;
      pieces.push_back(a.answer.substr(at, next - at));
      at = next;
    }
  } else {
    pieces = Cut(a.answer, a.piece);
  }
  pieces.push_back(final);
  return pieces;
}

class ATChannelSizesTest : public nuvtest::VirtualTimeTest {};

TEST_F(ATChannelSizesTest, LongAnswersInSmallReadsAreReadInOnePass) {
  const std::string finals[] = {"OK\r\n", "+CME ERROR: 22\r\n"};
  const int codes[] = {1, (22 << 16) + 2};
  for (const HostileAnswer& a : HostileAnswers()) {
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(std::string(a.name) + " then " + finals[f]);
      const std::string whole = a.answer + finals[f];
      std::vector<char> buffer(whole.size() + 16);
      {
        PiecesTransport port(Pieces(a, finals[f]));
        CATPhoneChannel at(&port);
        ATSyntax syntax = at.GetSyntax();
        syntax.readCount = 1;  // the bound is in time, which stands still here
        at.SetSyntax(syntax);
        ASSERT_EQ(at.ReadResponse(buffer.data(), static_cast<std::uint32_t>(buffer.size()), false, true), 1);
        EXPECT_EQ(std::string_view(buffer.data()), whole);  // nothing a slow phone sent is dropped
        EXPECT_EQ(at.CheckResult(buffer.data()), codes[f]);
      }
      {
        PiecesTransport port(Pieces(a, finals[f]));
        CATPhoneChannel at(&port);
        EXPECT_EQ(at.ReadUntilResult(buffer.data(), static_cast<std::uint32_t>(buffer.size()), 1 << 30), codes[f]);
      }
    }
  }
}

// The scan gives what the whole-text test gives after every read, however
// the answer is cut: at each byte, and with a line end of its own.
TEST(FinalResultScanTest, AgreesWithTheWholeAnswerAfterEveryRead) {
  const atresponse::ResultTexts phone{"\r\n", "OK", "ERROR", "ERROR:"};
  const atresponse::ResultTexts modem{"\r", "OK", "ERROR", {}};
  const std::string answers[] = {
      "AT+CGMI\r\r\n+CGMI: Maker\r\n\r\nOK\r\n",
      "\r\n+CPBR: 1,\"OK\",129,\"OK\"\r\n\r\nOK\r\n\r\n",
      "\r\nOK\r\nRING\r\n",
      "\r\n+CME ERROR: 10\r\n",
      "OK\r\n",
      "\r\r\n\r\n\r\nERROR\r\n",
      "\r\nok\r\nmore\rOK\r",
  };
  for (const atresponse::ResultTexts* texts : {&phone, &modem}) {
    for (const std::string& answer : answers) {
      for (std::size_t piece = 1; piece <= 3; ++piece) {
        SCOPED_TRACE(answer + " in pieces of " + std::to_string(piece));
        atresponse::FinalResultScan scan(*texts);
        for (std::size_t end = piece;; end += piece) {
          const std::string_view sofar = std::string_view(answer).substr(0, std::min(end, answer.size()));
          EXPECT_EQ(scan.Check(sofar), atresponse::CheckFinal(sofar, *texts)) << "after " << sofar.size() << " bytes";
          EXPECT_EQ(scan.LineEnds(), atresponse::CountMatches(sofar, texts->lineEnd));
          if (end >= answer.size()) break;
        }
      }
    }
  }
}

// The readers of whole answers on the listing of a phone that sends
// 200 000 entries: each is read once.
TEST(AnswerReadersSizesTest, WholeAnswersOfManyLinesAreReadInOnePass) {
  const std::string answer = Listing(200000) + "\r\nOK\r\n";
  const atresponse::ResultTexts texts{"\r\n", "OK", "ERROR", "ERROR:"};
  const atresponse::CollectedLines lines = atresponse::CollectLines(answer, texts);
  EXPECT_EQ(lines.result, 1);
  ASSERT_EQ(lines.lines.size(), 200000u);
  EXPECT_EQ(lines.lines.back(), "+CPBR: 200000,\"0612345678\",129,\"Name\"");
  EXPECT_EQ(atresponse::CountMatches(answer, "+CPBR:"), 200000u);

  std::string block = Listing(200000);
  EXPECT_EQ(phonebook::IsEntryAnswerComplete(block), 1);
  block += "+CPBR: 200001,\"06";  // a line still arriving
  EXPECT_EQ(phonebook::IsEntryAnswerComplete(block), 0);

  // A text-mode message whose data line is 8 MB: the entry takes what its
  // length announces, the body is made harmless in one pass.
  const std::string body(8u << 20, 'b');
  const std::string entry = " 1,\"REC READ\",\"+33612345678\",,0,160\r\n" + body + "\r\n";
  EXPECT_EQ(sms::TextModeEntrySize(entry), entry.find("\r\n") + 2 + 160);
  const std::optional<sms::TextModeEntry> parsed = sms::ParseTextModeEntry(entry);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->data, std::string(160, 'b'));
  EXPECT_EQ(sms::NeutraliseTextBody(body).size(), body.size());
}

}  // namespace
}  // namespace dravinsel
