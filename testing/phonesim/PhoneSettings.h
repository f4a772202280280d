#pragma once
// How the simulated phone behaves, apart from what it holds (PhoneState.h):
// the timing of its answers, the line settings it starts with, and the
// quirks of real models, each a named setting so that a test describes the
// phone it needs ("echo that cannot be turned off", "SIM busy for 5 s")
// instead of copying a model. A default-constructed PhoneSettings is a
// well-behaved 3GPP TS 27.007 / 27.005 phone.
//
// A new quirk is a field here, read at the one place of the command family
// (testing/phonesim/*Commands.cpp) or of the answer formatting
// (StatefulPhone.cpp) where the model differs, and a key of the scenario
// file (PhoneScenario.cpp, README.md).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/phonesim/PhoneText.h"

namespace nuvtest {

// When the bytes of an answer reach the host. All times are on the platform
// clock (virtual in tests that install one).
struct AnswerTiming {
  std::uint32_t latencyMs = 0;        // before the first byte of an answer
  std::vector<std::size_t> cutAt;     // the answer is cut into chunks at these byte offsets
  std::size_t chunkSize = 0;          // or into chunks of this size (0: not)
  std::uint32_t chunkGapMs = 0;       // between two chunks
  std::uint32_t bytesPerSecond = 0;   // line speed; each chunk also waits its transfer time (0: instant)
};

struct PhoneQuirks {
  bool echoAlwaysOn = false;          // E0 is answered OK but the phone goes on echoing
  std::set<std::string> missingFinalOk;  // commands ("+CPBR") whose OK never comes
  int extraBlankLines = 0;            // empty lines before every final result
  bool compactInfoLines = false;      // info lines separated by one line end, not wrapped each
  bool identityPrefix = false;        // "+CGMI: Maker" instead of "Maker"
  std::uint32_t simBusyMs = 0;        // SIM commands answer "SIM busy" (14 / 314) this long after start
  bool needsFormatBeforeListing = false;  // +CMGL/+CMGR refused until +CMGF was set on this line
  bool phoneBookTextUnquoted = false; // +CPBR/+CPBF names written without quotes
  int phoneBookMaxPerCommand = 0;     // a +CPBR listing ends after this many entries (0: no limit)
  std::string phoneBookExtraField;    // appended as a fifth field of every +CPBR line ("" : none)
  std::string phoneBookTextPrefix;    // written in front of every name (two bytes on some cards)
  bool phoneBookNumbersInCharset = false;  // numbers written in the +CSCS set like names
  bool ucs2TextPlain = false;         // in UCS2 the names travel as plain UTF-8, not hexadecimal
  bool ucs2TextWith80 = false;        // in UCS2 the names are "80" and the hexadecimal text
  bool ucs2EightBitHexWithNul = false;  // in UCS2 an ASCII name goes as the hex of its bytes and a NUL
  bool plusDroppedFor145 = false;     // international numbers read back without '+' (type 145 says so)
  bool emptyReadNotFound = false;     // +CPBR of empty positions gives +CME ERROR: 22, not OK
  std::string operatorNamePrefix;     // in front of the name in +COPS?
  bool operatorGroupsWithoutCommas = false;   // "+COPS: (...)(...)"
  bool operatorGroupsOnLines = false;         // "+COPS: (...),\r\n(...)"
  int readStatusCode = 1;             // the <stat> of a read message in PDU mode (25 on some phones)
  bool pduWithoutServiceCentre = false;  // listed and read PDUs start with the TPDU
  bool deleteEmptyFails = false;      // +CMGD of an empty position gives +CMS ERROR: 321
  bool storageAnswerNamed = false;    // +CPMS= answers with each memory's name first, as +CPMS? does
  bool clockRejectsZone = false;      // +CCLK= with a time zone is refused
  std::string dataCallAnswer = "NO CARRIER";  // what a data call (ATD without ';') answers
  // Call dialects of some models.
  bool voiceDialWithoutSemicolon = false;  // "ATD<number>" is a voice call too
  // +CCFC queries answered a line per class, in the full 27.007 form
  // (number, type, empty subaddress of type 128, the time for "no reply").
  bool forwardingPerClass = false;
  bool callListUnderscore = false;
  // The CDMA module's call reports: "+WORG: <number>" behind a dial's OK,
  // "+WCNT: 1" when the far end answers, "+WEND: 1" when it hangs up; +CLCC
  // lists "+CLIP:" and "+CLCC: <1 active, 2 dialling, 3 incoming>,9,0" lines
  // ("+CLCC: 0,9,0" without a call).
  bool cdmaCallReports = false;    // "_OLCC" lists the calls as "_OLCC:" lines, numbers unquoted
  // Maker commands taken and answered OK ("^SM20", "^SNFS", "^SNFO",
  // "+SPEAKER", "_ONRI"); each line stays in the host's trace.
  std::set<std::string> acceptedCommands;
  // Makers' commands (MakerCommands.h), each family off unless set.
  std::string makerVersion;           // "%V" answers this text
  std::set<int> authTypes;            // "^SGAUTH=<type>" takes these types
  bool handsFreeCommands = false;     // "^SNFS=", "^SNFO="
  bool indicationCommands = false;    // "_ONRI=", "_OCVMI=", "_OCVMI?"
  int applicationState = -1;          // "+WAIP?" answers it (-1: unknown command)
  bool receiveGainCommands = false;   // "+VGR", "+SPEAKER"
  // The module restarts after a code or +CFUN=1 and says so with
  // "+WIND: 8" this long after the command (0: no report).
  std::uint32_t restartReportMs = 0;
  bool uimCard = false;               // an R-UIM card: +CPIN? says "UIM PIN", "UIM PUK"
  bool operatorLinePerGroup = false;
  // "+KIPR=0" switches a phone fixed at one rate (PhoneSettings::requiredLineSpeed)
  // to detecting the host's rate, until it is switched off.
  bool automaticRateCommand = false;  // +COPS=? writes one "+COPS: (...),,(0-4),(0-2)" line per operator
};

// The line settings the phone starts with and returns to on Z and &F.
struct LineDefaults {
  bool echo = true;
  bool verbose = true;
  bool quiet = false;
  int errorMode = 0;  // +CMEE
  TeCharset charset = TeCharset::Gsm;
  int messageFormat = 0;  // +CMGF
};

struct PhoneSettings {
  AnswerTiming timing;
  // By the first command of the line: its form ("+COPS=?", "+COPS?") before
  // the command in every form ("+COPS")
  std::map<std::string, AnswerTiming> commandTiming;
  // The answer to the text entered after a "> " prompt (the network's
  // confirmation of a send), by the command that opened the prompt ("+CMGS").
  std::map<std::string, AnswerTiming> entryTiming;
  // How unsolicited results (RING, +CLIP, +CCWA, NO CARRIER, ...) arrive:
  // later than due by the latency, cut at cutAt / chunkSize with gaps.
  AnswerTiming unsolicitedTiming;
  PhoneQuirks quirks;
  LineDefaults line;
  std::uint32_t requiredLineSpeed = 0;  // bit/s the phone listens at before any +IPR (0: it detects any)
};

}  // namespace nuvtest
