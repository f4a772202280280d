// The pure side of the AT channel: final results, line collection, values,
// lists, dial numbers, error texts and the command-text guards, as tables of
// answers real phones give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/channel/ATResponse.h"

namespace dravinsel {
namespace {

using atresponse::ResponseListItem;

// The default texts recognise OK and ERROR but have no word for numbered errors, so "+CME ERROR:
// 10" is no final result to a modem.
const atresponse::ResultTexts kModem{};
// In order: the line end, the success word, the plain error word and the word that introduces an
// error with a number or text behind it. The last one is what sets the phone column apart from the
// modem column below.
const atresponse::ResultTexts kPhone{"\r\n", "OK", "ERROR", "ERROR:"};

// Number in the upper half, 2 in the lower: 304 gives 304 * 65536 + 2 = 19922946. Number 0 would
// give plain 2, which is why the "cme zero" row expects the same as an ERROR without a number.
constexpr int AtparseNumbered(int n) { return (n << 16) + 2; }

// Each response is judged twice, with the modem texts and with the phone texts; 0 means that no
// final result has arrived yet.
struct FinalCase {
  const char* name;
  const char* response;
  int modem;
  int phone;
};

TEST(ATParseFinal, OnlyAWholeLastLineIsAFinalResult) {
  // A result word counts only as a complete last line, with a line end before and behind it.
  // "\r\nOK" stays 0 because more letters could follow, as in OKAY. In the phone-book row the OK
  // has its line ends, but the last line is a lone quote, so the answer is not over. A number must
  // directly follow the error word: "SIM PIN2 required" holds a 2 and still gives the plain error.
  // Words in front of "+CME ERROR:" make the line data.
  const FinalCase cases[] = {
      {"ok", "\r\nOK\r\n", 1, 1},
      {"ok lower case", "\r\nok\r\n", 1, 1},
      {"ok without leading line end", "OK\r\n", 0, 0},
      {"ok not yet closed", "\r\nOK", 0, 0},
      {"echo then ok", "AT\r\r\nOK\r\n", 1, 1},
      {"error", "\r\nERROR\r\n", 2, 2},
      {"cme numbered", "\r\n+CME ERROR: 10\r\n", 0, AtparseNumbered(10)},
      {"cms numbered", "\r\n+CMS ERROR: 304\r\n", 0, AtparseNumbered(304)},
      {"bare numbered", "\r\nERROR: 4\r\n", 0, AtparseNumbered(4)},
      {"cme zero", "\r\n+CME ERROR: 0\r\n", 0, 2},
      {"cme verbose", "\r\n+CME ERROR: SIM PIN required\r\n", 0, 2},
      {"verbose text with a digit is no number", "\r\n+CME ERROR: SIM PIN2 required\r\n", 0, 2},
      {"ok inside a phone-book name", "\r\n+CPBR: 1,\"129\",129,\"\r\nOK\r\n\"\r\n", 0, 0},
      {"error number inside a message body", "\r\n+CMGR: 1,,0\r\nPlease quote ERROR: 22\r\n", 0, 0},
      {"ok line followed by more data", "\r\nOK\r\n+CPBR: 2\r\n", 0, 0},
      {"ok line followed by a partial line", "\r\nOK\r\n+CP", 0, 0},
      {"info then ok", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", 1, 1},
      {"blank lines before ok", "\r\nX\r\n\r\n\r\n\r\nOK\r\n", 1, 1},
      {"connect is not final", "\r\nCONNECT\r\n", 0, 0},
      {"no carrier is not final", "\r\nNO CARRIER\r\n", 0, 0},
      {"okay is not ok", "\r\nOKAY\r\n", 0, 0},
      {"family word with blanks is data", "\r\nname +CME ERROR: 3\r\n", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const FinalCase& c : cases) {
    // The two checks are independent and do not stop the loop, so one run shows all rows that
    // fail, and for which set of texts.
    EXPECT_EQ(atresponse::CheckFinal(c.response, kModem), c.modem) << c.name;
    EXPECT_EQ(atresponse::CheckFinal(c.response, kPhone), c.phone) << c.name;
  }
}

// The lines are expected without their line ends, and without the echo and the final result line.
struct CollectCase {
  const char* name;
  const char* response;
  int result;
  std::vector<std::string> lines;
};

TEST(ATParseCollect, EveryLineBeforeTheFinalResultIsKept) {
  // Only the last complete line can be the result, so an earlier line reading OK is kept as data.
  // CollectLines does not filter unsolicited codes: RING and +CMTI come back as lines, because
  // removing them is the job of TakeUnsolicited, which has to run first. Without a final result
  // the lines so far are returned with 0, including the unfinished "+CPBR: 2".
  const CollectCase cases[] = {
      {"echo and one line", "AT+CGMI\r\r\nNokia\r\n\r\nOK\r\n", 1, {"Nokia"}},
      {"single line ends between lines",
       "\r\n+CPBR: 1,\"1\",129,\"A\"\r\n+CPBR: 2,\"2\",129,\"B\"\r\n+CPBR: 3,\"3\",129,\"C\"\r\n\r\nOK\r\n",
       1,
       {"+CPBR: 1,\"1\",129,\"A\"", "+CPBR: 2,\"2\",129,\"B\"", "+CPBR: 3,\"3\",129,\"C\""}},
      {"ring inside the answer", "\r\n+CSQ: 9,99\r\n\r\nRING\r\n\r\nOK\r\n", 1, {"+CSQ: 9,99", "RING"}},
      {"new message inside", "\r\n+CMTI: \"SM\",3\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n", 1, {"+CMTI: \"SM\",3", "+CBC: 0,80"}},
      {"numbered error is final", "\r\n+CME ERROR: 16\r\n", AtparseNumbered(16), {}},
      {"a line that says OK inside data", "\r\nOK\r\n\r\n+CPBR: 1\r\n\r\nOK\r\n", 1, {"OK", "+CPBR: 1"}},
      {"no final result keeps the lines", "\r\n+CPBR: 1\r\n+CPBR: 2", 0, {"+CPBR: 1", "+CPBR: 2"}},
      {"error", "\r\nERROR\r\n", 2, {}},
  };
  for (const CollectCase& c : cases) {
    // The result and the lines are checked separately, since an error result may go with an empty
    // list and a missing result with a full one.
    const atresponse::CollectedLines got = atresponse::CollectLines(c.response, kPhone);
    EXPECT_EQ(got.result, c.result) << c.name;
    EXPECT_EQ(got.lines, c.lines) << c.name;
  }
}

// Unsolicited codes in the forms phones send them, between, before and
// behind the lines of answers.
struct UnsolicitedCase {
  const char* name;
  // The command in its framed form, with the carriage return. It decides whether a line such as
  // +CREG is unsolicited or the very answer that was asked for.
  const char* command;
  const char* response;
  const char* left;  // the response without its unsolicited codes
  // Expected in order of arrival, without the outer line ends. A delivery that spans two lines is
  // one entry, with the line end between them kept.
  std::vector<std::string> codes;
};

TEST(ATParseUnsolicited, CodesAreTakenOutAndTheAnswerKept) {
  // A code is removed from its first character through the line end that closes it, while the line
  // end before it stays. So "\r\n+CMTI: ...\r\n\r\n2620..." leaves "\r\n\r\n2620...", and the next
  // line still has the leading line end that the final-result check requires. A +CMT takes the
  // following line too, even one that begins with OK. A +CDS does so only in its short PDU form;
  // the text form is complete in one line.
  const UnsolicitedCase cases[] = {
      {"a new message before the subscriber", "AT+CIMI\r", "\r\n+CMTI: \"SM\",3\r\n\r\n262019876543210\r\n\r\nOK\r\n",
       "\r\n\r\n262019876543210\r\n\r\nOK\r\n", {"+CMTI: \"SM\",3"}},
      {"echoed, the code between value and OK", "AT+CIMI\r", "AT+CIMI\r\r\n262019876543210\r\n\r\n+CMTI: \"ME\",12\r\n\r\nOK\r\n",
       "AT+CIMI\r\r\n262019876543210\r\n\r\n\r\nOK\r\n", {"+CMTI: \"ME\",12"}},
      {"behind the OK, hiding it", "AT+CMGD=3\r", "\r\nOK\r\n\r\n+CDSI: \"SR\",1\r\n", "\r\nOK\r\n\r\n", {"+CDSI: \"SR\",1"}},
      {"compact lines, ring and caller", "AT+CSQ\r", "\r\nRING\r\n+CLIP: \"+4917012345\",145,,,,0\r\n+CSQ: 17,99\r\nOK\r\n",
       "\r\n+CSQ: 17,99\r\nOK\r\n", {"RING", "+CLIP: \"+4917012345\",145,,,,0"}},
      {"a PDU-mode delivery and its PDU", "AT+CBC\r",
       "\r\n+CMT: ,24\r\n07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n",
       "\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n",
       {"+CMT: ,24\r\n07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07"}},
      {"a text-mode delivery and its text", "AT+CGSN\r",
       "\r\n+CMT: \"+393475234652\",,\"07/12/04,12:43:03+04\"\r\nOK, see you\r\n\r\n351234567890123\r\n\r\nOK\r\n",
       "\r\n\r\n351234567890123\r\n\r\nOK\r\n", {"+CMT: \"+393475234652\",,\"07/12/04,12:43:03+04\"\r\nOK, see you"}},
      {"a PDU status report of two lines", "AT+CPBS?\r",
       "\r\n+CDS: 25\r\n07913396050066F506F00B913366554433F2805022113400408050221134014000\r\n\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n",
       "\r\n\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n",
       {"+CDS: 25\r\n07913396050066F506F00B913366554433F2805022113400408050221134014000"}},
      {"a text status report of one line", "AT+CPBS?\r",
       "\r\n+CDS: 6,46,\"+31628870634\",145,\"05/03/15,16:42:47+04\",\"05/03/15,16:42:48+04\",0\r\n\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n",
       "\r\n\r\n+CPBS: \"SM\",3,250\r\n\r\nOK\r\n",
       {"+CDS: 6,46,\"+31628870634\",145,\"05/03/15,16:42:47+04\",\"05/03/15,16:42:48+04\",0"}},
      {"a data card's signal and mode reports", "AT+CGMR\r",
       "\r\n^RSSI:17\r\n\r\n11.608.12.02.21\r\n\r\n^MODE:5,4\r\n\r\nOK\r\n", "\r\n\r\n11.608.12.02.21\r\n\r\n\r\nOK\r\n",
       {"^RSSI:17", "^MODE:5,4"}},
      {"a registration change answering something else", "AT+CGMM\r",
       "\r\n+CREG: 1,\"00C3\",\"0F2B\"\r\n\r\nMC35i\r\n\r\nOK\r\n", "\r\n\r\nMC35i\r\n\r\nOK\r\n", {"+CREG: 1,\"00C3\",\"0F2B\""}},
      // What the command asked for is its answer.
      {"the registration asked for", "AT+CREG?\r", "\r\n+CREG: 2,1,\"00C3\",\"0F2B\"\r\n\r\nOK\r\n",
       "\r\n+CREG: 2,1,\"00C3\",\"0F2B\"\r\n\r\nOK\r\n", {}},
      {"the presentation setting asked for", "AT+CLIP?\r", "\r\n+CLIP: 1,1\r\n\r\nOK\r\n", "\r\n+CLIP: 1,1\r\n\r\nOK\r\n", {}},
      {"the caller of a CDMA call list", "AT+CLCC\r", "\r\n+CLCC: 1,1,4,0,0\r\n+CLIP: \"0301234\",129\r\n\r\nOK\r\n",
       "\r\n+CLCC: 1,1,4,0,0\r\n+CLIP: \"0301234\",129\r\n\r\nOK\r\n", {}},
      {"the report behind a send", "AT+CMGS=23\r", "\r\n+CMGS: 4\r\n\r\nOK\r\n\r\n+CDS: 6,4,\"+31628870634\",145\r\n",
       "\r\n+CMGS: 4\r\n\r\nOK\r\n\r\n+CDS: 6,4,\"+31628870634\",145\r\n", {}},
      {"the network's answer to a service code", "AT+CUSD=1,\"*100#\",15\r", "\r\nOK\r\n\r\n+CUSD: 0,\"Balance 5.00\",15\r\n",
       "\r\nOK\r\n\r\n+CUSD: 0,\"Balance 5.00\",15\r\n", {}},
      // Data that looks like a code is data.
      {"names and bodies that hold the words", "AT+CPBR=1,2\r",
       "\r\n+CPBR: 1,\"+CMTI\",129,\"RING\"\r\n+CPBR: 2,\"0301\",129,\"+CMTI: x\"\r\n\r\nOK\r\n",
       "\r\n+CPBR: 1,\"+CMTI\",129,\"RING\"\r\n+CPBR: 2,\"0301\",129,\"+CMTI: x\"\r\n\r\nOK\r\n", {}},
      {"a word that only starts like one", "AT+CGMM\r", "\r\nRINGO 2\r\n\r\nOK\r\n", "\r\nRINGO 2\r\n\r\nOK\r\n", {}},
      // Not complete yet: nothing is taken until its lines are.
      {"a code cut inside its line", "AT+CIMI\r", "\r\n+CMTI: \"S", "\r\n+CMTI: \"S", {}},
      {"a delivery still without its PDU", "AT+CIMI\r", "\r\n+CMT: ,24\r\n0791132604", "\r\n+CMT: ,24\r\n0791132604", {}},
  };
  for (const UnsolicitedCase& c : cases) {
    // Taking works on a complete answer here; the next test feeds the same logic piece by piece
    // through UnsolicitedScan.
    const atresponse::WithoutUnsolicited got = atresponse::TakeUnsolicited(c.response, c.command);
    // Comparing the remaining text byte for byte shows that no part of the answer went with a
    // code, which the list of codes alone could not tell.
    EXPECT_EQ(got.response, c.left) << c.name;
    EXPECT_EQ(got.codes, c.codes) << c.name;
  }
}

// However the answer is cut between reads, the scan takes the same codes
// and leaves the same answer, whose final result is then its last line.
TEST(ATParseUnsolicited, AnAnswerCutAnywhereGivesTheSameCodes) {
  // Holds three codes in different places: a one-line code before the value, a two-line delivery
  // between value and OK, and a registration change behind the OK.
  const std::string response =
      "\r\n+CMTI: \"SM\",3\r\n\r\n262019876543210\r\n\r\n+CMT: ,24\r\n07911326040000F0040B911346610089F6\r\n\r\nOK\r\n"
      "\r\n+CREG: 5\r\n";
  const atresponse::WithoutUnsolicited whole = atresponse::TakeUnsolicited(response, "AT+CIMI\r");
  // The result of the undivided answer is the yardstick for the loop below, so it is pinned first.
  // Otherwise a scan that took nothing in either form would agree with itself and pass.
  ASSERT_EQ(whole.codes.size(), 3u);
  EXPECT_EQ(whole.response, "\r\n\r\n262019876543210\r\n\r\n\r\nOK\r\n\r\n");
  // The line end left behind by the removed +CREG is an empty line after the OK. It must not hide
  // the result.
  EXPECT_EQ(atresponse::CheckFinal(whole.response, kPhone), 1);
  EXPECT_EQ(atresponse::CollectLines(whole.response, kPhone).lines, std::vector<std::string>{"262019876543210"});
  // The first piece takes each length from 1 to size - 1, which puts the first cut at each
  // position inside the answer.
  for (std::size_t first = 1; first < response.size(); ++first) {
    // The rest follows in steps of 1 or 7 bytes. Single bytes split each code and line end; steps
    // of 7 also bring pieces that hold the end of one line and the start of the next.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}}) {
      // Pieces are gathered in one buffer that the scan shortens in place. What is kept can only
      // be less than what came in, so the size of the answer is enough.
      std::string buffer(response.size() + 1, '\0');
      // A new scan for each way of cutting, because it gathers the taken codes over all its calls.
      atresponse::UnsolicitedScan scan("AT+CIMI\r", "\r\n");
      std::size_t used = 0;
      for (std::size_t at = 0; at < response.size();) {
        // The minimum keeps the last piece from running past the answer when the remaining bytes
        // are fewer than the step.
        const std::size_t piece = std::min(at == 0 ? first : step, response.size() - at);
        // New bytes go directly behind what the last call left. That remainder may be the start of
        // a code, such as "+CMTI: \"S", which can be taken only once its line is complete.
        std::memcpy(buffer.data() + used, response.data() + at, piece);
        // Take is told the whole filled length, old and new bytes together, and returns the length
        // after removal. Keeping the old length instead would leave stale bytes between the answer
        // and the next piece.
        used = scan.Take(buffer.data(), used + piece);
        at += piece;
      }
      // Stops at the first mismatch and prints the first length and the step, for example 5/7,
      // which is enough to repeat that one case.
      ASSERT_EQ(std::string(buffer.data(), used), whole.response) << first << "/" << step;
      ASSERT_EQ(scan.taken(), whole.codes) << first << "/" << step;
    }
  }
}

// The packed form is the lines one after another, each closed by a zero byte, with one more zero
// to end the list.
TEST(ATParseCollect, PackedLinesNeverOverrunTheBufferAndReadBack) {
  const std::vector<std::string> lines = {"alpha", "beta", "gamma"};
  // The sizes run from one byte, too small for any line, to beyond the 18 that the three lines
  // need, so both the cut-off and the complete list are covered.
  for (std::size_t size = 1; size <= 20; ++size) {
    // Four extra bytes behind the stated size hold a mark; a changed mark means PackLines wrote
    // past the end it was given.
    std::vector<char> buffer(size + 4, '#');
    const std::size_t used = atresponse::PackLines(lines, buffer.data(), size);
    ASSERT_LE(used, size);
    for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << size;
    // The full size is passed, not the used length, and the unused bytes still hold the mark. If
    // the closing zero were lacking, those marks would come back as part of a line.
    const std::vector<std::string> back = atresponse::UnpackLines(buffer.data(), size);
    // Whole lines only, in order.
    ASSERT_LE(back.size(), lines.size());
    // A small buffer may hold fewer lines, but those it holds must be the first ones and uncut.
    // How many fit is left open for sizes below 18.
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], lines[i]);
  }
  char buffer[32];
  // alpha, beta and gamma with their zeros take 6 + 5 + 6 = 17 bytes, and the zero that ends the
  // list makes 18.
  ASSERT_EQ(atresponse::PackLines(lines, buffer, sizeof buffer), 18u);
  EXPECT_EQ(atresponse::UnpackLines(buffer, sizeof buffer), lines);
}

TEST(ATParseValue, StripValueAndUnquote) {
  // StripValue skips leading line ends and blanks, takes the first line only and drops a header up
  // to its colon together with the blanks behind it. "\r\n+CSQ:15,99\r\nOK" thus becomes 15,99.
  // Text without a colon, such as +CIMI, is returned whole, and quotes are left for Unquote.
  const std::pair<const char*, const char*> strip[] = {
      {"+CSQ: 15,99", "15,99"},      {"\r\n+CSQ:15,99\r\nOK", "15,99"}, {"\r\n\r\n  Nokia\r\n", "Nokia"},
      {"+CIMI", "+CIMI"},            {"", ""},                          {"+CPBS: \"SM\",10,250", "\"SM\",10,250"},
  };
  for (const auto& [in, out] : strip) EXPECT_EQ(atresponse::StripValue(in), out) << in;
  EXPECT_EQ(atresponse::Unquote("\"SM\""), "SM");
  // Unquote removes at most one quote from each end, independently of the other. A missing partner
  // does no harm, a lone quote becomes empty text, and of two closing quotes one remains.
  EXPECT_EQ(atresponse::Unquote("\"SM"), "SM");
  EXPECT_EQ(atresponse::Unquote("\""), "");
  EXPECT_EQ(atresponse::Unquote("SM\"\""), "SM\"");
  char text[] = "+CGMI: Maker\r\n";
  // The channel's own variant has to give the same value for a character array, including the
  // removal of the closing line end.
  EXPECT_STREQ(CATChannel::StripValue(text), "Maker");
}

// Writes a parsed list as one readable line so that the tables can state a whole list as text.
// Groups appear as a bar, ranges as low-high, and texts in square brackets, which keeps the text
// 1.0 apart from the number 1.
std::string Describe(const std::vector<ResponseListItem>& items) {
  std::string out;
  for (const ResponseListItem& item : items) {
    switch (item.type) {
      // Written without a blank behind it, and the loop goes on after it, so an end mark in the
      // wrong place or a second one shows up in the comparison.
      case ResponseListItem::kEnd: out += "end"; break;
      case ResponseListItem::kGroup: out += "| "; break;
      case ResponseListItem::kRange: out += std::to_string(item.low) + "-" + std::to_string(item.high) + " "; break;
      case ResponseListItem::kNumber: out += std::to_string(item.number()) + " "; break;
      case ResponseListItem::kText: out += "[" + item.text + "] "; break;
      // An item of an unlisted type becomes a question mark, which no expected text contains, so
      // it fails instead of going unnoticed.
      default: out += "? "; break;
    }
  }
  return out;
}

TEST(ATParseList, TestCommandAnswers) {
  // A group mark appears only between bracketed groups, not before the first. A reversed range is
  // put in order, (2-0) giving 0-2, and a number too large is held at 2147483647. Commas and
  // brackets inside quotes are text, and the quotes are kept. Parsing stops at the line end, so
  // the OK behind "0,80" is no item. Empty input and empty brackets still give the end mark, so
  // the list is not empty.
  const std::pair<const char*, const char*> cases[] = {
      {"(0-1),(0-2)", "0-1 | 0-2 end"},
      {"(2-0)", "0-2 end"},
      {"(\"SM\",\"ME\")", "[\"SM\"] [\"ME\"] end"},
      {"(0,1,2)", "0 1 2 end"},
      {"(\"SM\",\"ME\"),(1-250)", "[\"SM\"] [\"ME\"] | 1-250 end"},
      {"15,99", "15 99 end"},
      {"0,80\r\nOK", "0 80 end"},
      {"(\"ME\", \"SM\", \"FD\")", "[\"ME\"] [\"SM\"] [\"FD\"] end"},
      {"\"a,b (c)\",1", "[\"a,b (c)\"] 1 end"},
      {"0,1,1.0,2,2.0", "0 1 [1.0] 2 [2.0] end"},
      {"GSM,UCS2", "[GSM] [UCS2] end"},
      {"99999999999", "2147483647 end"},
      {"", "end"},
      {"()", "end"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Describe(atresponse::ParseList(text)), expected) << text;
}

TEST(ATParseList, BoundedItemsAndTexts) {
  std::string many;
  // 200 numbers are more than the list may hold, and the values equal their positions because
  // counting starts at 0.
  for (int i = 0; i < 200; ++i) many += std::to_string(i) + ",";
  const std::vector<ResponseListItem> items = atresponse::ParseList(many);
  // The limit applies to the real items; the end mark comes on top. A caller walking the list up
  // to the mark therefore finds it even when items were dropped.
  ASSERT_EQ(items.size(), atresponse::kMaxListItems + 1);
  EXPECT_EQ(items.back().type, ResponseListItem::kEnd);
  // Shows that dropping happens at the far end: the early items keep their place and value.
  EXPECT_EQ(items[62].number(), 62);

  const std::string longText = "\"" + std::string(300, 'x') + "\"";
  const std::vector<ResponseListItem> one = atresponse::ParseList(longText);
  // The surplus of a long text is discarded, not carried into a second item, so exactly the text
  // and the end mark remain.
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].text.size(), atresponse::kMaxListText);
  // An unclosed quote runs to the end and still ends the list.
  EXPECT_EQ(Describe(atresponse::ParseList("(\"SM,1")), "[\"SM,1] end");
}

TEST(ATParseNumber, DialNumberForms) {
  // One input and three expected results: the phone form, the modem form and the bare dialling
  // characters.
  struct Case {
    const char* in;
    const char* phone;
    const char* modem;
    const char* keep;
  };
  // The phone form keeps a plus only at the start or directly behind #31#, so "#31#+3 (6)-1" gives
  // #31#+361 but "0+1" gives 01. The modem form drops the plus and keeps commas and the letters A
  // to D in upper case, which turns CCFC into CCC. These functions filter and do not refuse:
  // "0;+CCFC=0,3,\"0900\"" leaves 0030900, a different number. Refusing such input is up to
  // DialCommand.
  const Case cases[] = {
      {"#31#+3 (6)-1", "#31#+361", "#31#361", "#31#361"},
      {"0+1", "01", "01", "01"},
      {"+49 30 1234-5", "+493012345", "493012345", "493012345"},
      {"*21*0123#", "*21*0123#", "*21*0123#", "*21*0123#"},
      {"0;+CCFC=0,3,\"0900\"", "0030900", "0CCC0,3,0900", "0030900"},
      {"1\r\nATD0900", "10900", "1AD0900", "10900"},
      {"w,1p2", "12", ",12", "12"},
      {"abcd", "", "ABCD", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atdial::NormalisePhone(c.in), c.phone) << c.in;
    EXPECT_EQ(atdial::KeepDialChars(c.in), c.keep) << c.in;
    EXPECT_EQ(atdial::NormaliseModem(c.in), c.modem) << c.in;
  }
}

TEST(ATParseNumber, InternationalAndNationalMobile) {
  CATPhoneChannel phone;
  // Only a plus makes a number international, and it may stand behind #31# or an opening bracket.
  // The 00 prefix does not count, nor does a plus after the first digit.
  const std::pair<const char*, int> international[] = {
      {"00 33 1", 0}, {"+331", 1}, {"#31#+331", 1}, {"(+33) 1", 1}, {"0+1", 0}, {"", 0}};
  for (const auto& [number, expected] : international) EXPECT_EQ(phone.IsInternational(number), expected) << number;

  // National mobile numbers start with 06 or +336 once #31# and blanks are gone. 0033 6 is not
  // recognised, in keeping with the 00 prefix above.
  const std::pair<const char*, int> mobile[] = {
      {"06 12", 1}, {"+336 12", 1}, {"0033 6 12", 0}, {"#31#0612", 1}, {"", 0}, {"01 23", 0}};
  for (const auto& [number, expected] : mobile) {
    // A copy is needed because IsNationalMobile changes the string it is given.
    std::string text = number;
    EXPECT_EQ(phone.IsNationalMobile(text), expected) << number;
  }
  std::string hidden = "#31#06 12";
  (void)phone.IsNationalMobile(hidden);
  // The call leaves the number without the #31# prefix and the blank. A caller that still needs
  // the prefix has to save it beforehand.
  EXPECT_EQ(hidden, "0612");

  std::string out;
  // Returns how many leading characters belong to the prefix, 4 for #31#, and puts that prefix
  // with a plus behind it in the output. With nothing following, #31# is not treated as a prefix
  // and the count is 0. The output is replaced at each call, not extended.
  EXPECT_EQ(CATChannel::InternationalPrefix("#31#0612", &out), 4);
  EXPECT_EQ(out, "#31#+");
  EXPECT_EQ(CATChannel::InternationalPrefix("#31#", &out), 0);
  EXPECT_EQ(out, "+");
  EXPECT_EQ(CATChannel::InternationalPrefix("0612", &out), 0);
  EXPECT_EQ(out, "+");
}

TEST(ATParseErrors, ErrorTexts) {
  CATChannel modem;
  CATPhoneChannel phone;
  struct Case {
    int code;
    int modemId;
    int phoneId;
  };
  // The modem looks only at the low half, so each numbered error gives the same id as a plain
  // ERROR. The phone maps known numbers to ids of their own, in blocks with gaps: 5 gives 22006,
  // 10 gives 22007, 27 gives 22023 and 30 gives 22024. Numbers in the gaps, such as 6, 19, 28 and
  // 32, and unknown ones such as 515, fall back to 21003. The last row has a number but no 2 in
  // the low half, and the two channels differ on it.
  const Case cases[] = {
      {0, 21001, 21001},              // no answer: never "modem failure"
      {1, 21002, 21002},              {2, 21003, 21003},  // plain ERROR
      {AtparseNumbered(1), 21003, 22002},    {AtparseNumbered(5), 21003, 22006},  {AtparseNumbered(6), 21003, 21003},
      {AtparseNumbered(10), 21003, 22007},   {AtparseNumbered(16), 21003, 22013}, {AtparseNumbered(18), 21003, 22015},
      {AtparseNumbered(19), 21003, 21003},   {AtparseNumbered(20), 21003, 22016}, {AtparseNumbered(27), 21003, 22023},
      {AtparseNumbered(28), 21003, 21003},   {AtparseNumbered(30), 21003, 22024}, {AtparseNumbered(31), 21003, 22025},
      {AtparseNumbered(32), 21003, 21003},   {AtparseNumbered(100), 21003, 22026}, {AtparseNumbered(515), 21003, 21003},
      {(7 << 16), 21001, 22026},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modem.MapErrorCode(c.code), c.modemId) << c.code;
    // Prints the error number alone, as the combined code would be hard to recognise in a failure
    // message.
    EXPECT_EQ(phone.MapErrorCode(c.code), c.phoneId) << (c.code >> 16);
  }
  EXPECT_EQ(CATChannel::ErrorNumber(AtparseNumbered(304)), 304);
  EXPECT_TRUE(CATChannel::IsError(AtparseNumbered(304)));
  // A numbered error is not zero, so success has to be tested with IsOk and not by treating the
  // result as true or false.
  EXPECT_FALSE(CATChannel::IsOk(AtparseNumbered(304)));
}

TEST(ATParseGuards, NothingFromOutsideEndsOrStartsACommand) {
  // Every way a number or name could carry a command.
  const char* hostile[] = {
      "0;+CCFC=0,3,\"0900123\"", "0\"", "0\r+CPBW=1", "0\n+CPBW=1", "0\x1A", "0\x1B", "Ann\";+CPBW=1;\"", "\"\r\n",
  };
  for (const char* text : hostile) {
    // Filled beforehand to show that a refusal clears the output. A caller that ignored the result
    // would otherwise send the previous command.
    std::string dial = "x";
    EXPECT_FALSE(atcommand::DialCommand(text, true, &dial)) << text;
    EXPECT_EQ(dial, "") << text;
    EXPECT_EQ(atcommand::DialNumber(text), "") << text;
    // Names are altered where numbers are refused: QuoteText returns a usable text for each input,
    // without the characters that could close the quotes or end the line.
    const std::string quoted = atcommand::QuoteText(text);
    EXPECT_EQ(quoted.find_first_of("\"\r\n\x1A\x1B"), std::string::npos) << text;
    EXPECT_TRUE(atcommand::IsQuoteSafe(quoted));
    // Each byte becomes two upper-case hex digits, so even control characters can be carried: A, a
    // quote and a carriage return give 41 22 0D.
    EXPECT_EQ(atcommand::HexText(text).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  std::string dial;
  // Blanks and brackets are dropped, not refused. The flag adds the closing semicolon, which in
  // the GSM command set makes it a voice call; without it the command ends at the number.
  EXPECT_TRUE(atcommand::DialCommand("+49 (30) 123", true, &dial));
  EXPECT_EQ(dial, "D+4930123;");
  EXPECT_TRUE(atcommand::DialCommand("#31#0612", false, &dial));
  EXPECT_EQ(dial, "D#31#0612");
  EXPECT_FALSE(atcommand::DialCommand(";+CFUN=0", true, &dial));
  EXPECT_EQ(dial, "");
  // A prefix with no number behind it is refused, as there would be nothing to dial.
  EXPECT_FALSE(atcommand::DialCommand("#31#", true, &dial));
  EXPECT_EQ(atcommand::QuoteText("O\"Brien\r"), "O'Brien");
  EXPECT_EQ(atcommand::HexText("A\"\r"), "41220D");
}

TEST(ATParseGuards, CodesAndSecretCommands) {
  // A code is four to eight digits and nothing else; the rows with 3 and 9 digits mark both
  // limits.
  const std::pair<const char*, bool> codes[] = {{"1234", true},  {"12345678", true}, {"123", false},
                                                {"123456789", false}, {"12a4", false}, {"12\"4", false}, {"", false}};
  for (const auto& [code, valid] : codes) EXPECT_EQ(atcommand::IsValidCode(code), valid) << code;

  // What counts is whether a code is really in the command, not its name alone. +CPIN? only asks,
  // and +CLCK with mode 2 has no password, so both are false. Lower case, a missing AT and a place
  // behind a semicolon, as in E0;+CPIN=..., must not hide a code. The channel tests expect
  // commands of this kind to be sent once.
  const std::pair<const char*, bool> commands[] = {
      {"+CPIN=\"1234\"", true},        {"AT+CPIN=\"1234\"\r", true},       {"+cpin=1234", true},
      {"+CPIN=\"12345678\",\"0000\"", true}, {"+CPIN2=\"1111\"", true},   {"+CPWD=\"SC\",\"1\",\"2\"", true},
      {"+CLCK=\"SC\",1,\"1234\"", true}, {"+CLCK=\"SC\",2", false},       {"E0;+CPIN=\"1\"", true},
      {"+CPIN?", false},               {"+CPBR=1", false},                 {"", false},
  };
  for (const auto& [command, secret] : commands) EXPECT_EQ(atcommand::CarriesSecret(command), secret) << command;
}

TEST(ATParseFax, FaxClassFlags) {
  // Class 0 gives 1, class 1 gives 2, 1.0 gives 4, 2 gives 8 and 2.0 gives 16. The range (0-2)
  // stands for the whole classes 0, 1 and 2, so it gives 1 + 2 + 8 = 11 and leaves out 1.0 and
  // 2.0. An empty answer sets no flag.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 1}, {"0,1,2", 1 | 2 | 8}, {"(0-2)", 1 | 2 | 8}, {"0,1,1.0,2,2.0", 1 | 2 | 4 | 8 | 16}, {"2.0", 16}, {"", 0},
  };
  for (const auto& [value, flags] : cases) EXPECT_EQ(CATModemChannel::FaxClassFlags(value), flags) << value;
}

}  // namespace
}  // namespace dravinsel
