// The converters against independent decoders run as child processes:
// Python's cp1252 and utf-16-le codecs, iconv (CP1252, UCS-2LE, UCS-2BE with
// xxd for the hexadecimal form) and python3-gammu for the GSM alphabet. The
// inputs are generated: every byte value, every character of the basic
// plane but the surrogates, every septet and every escape code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commserver/frameworklib/tests/ConverterHelpers.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/text/GsmSeptets.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"
#include "testing/tests/ChildProcess.h"

namespace {

using kvfrmkltest::Conv;
using kvfrmkltest::HexOf;
using kvfrmkltest::RunConversion;

// One item per line in hexadecimal; one answer per line, "ERR" when the
// codec refused the item. GSM items are unpacked septets, packed here into
// the user data of an SMS-DELIVER that gammu decodes.
constexpr const char* kOracleScript = R"PY(
import sys
mode = sys.argv[1]
items = open(sys.argv[2]).read().split()

def pack(septets):
    out = bytearray(); acc = 0; bits = 0
    for s in septets:
        acc |= (s & 0x7F) << bits; bits += 7
        while bits >= 8:
            out.append(acc & 0xFF); acc >>= 8; bits -= 8
    if bits: out.append(acc & 0xFF)
    return bytes(out)

def gsm(septets):
    import gammu
    pdu = bytes([0x00, 0x04, 0x0B, 0x91]) + bytes.fromhex('1032547698F0') + bytes([0, 0])
    pdu += bytes.fromhex('42105121000000') + bytes([len(septets)]) + pack(septets)
    return gammu.DecodePDU(pdu)['Text'].rstrip('\x00').encode('utf-8')

codecs = {
    'cp1252-decode': lambda b: b.decode('cp1252', errors='ignore').encode('utf-8'),
    'cp1252-encode': lambda b: b.decode('utf-8').encode('cp1252', errors='replace'),
    'utf16le-decode': lambda b: b.decode('utf-16-le', errors='ignore').encode('utf-8'),
    'utf16le-encode': lambda b: b.decode('utf-8').encode('utf-16-le'),
    'gsm-decode': gsm,
}
out = []
for item in items:
    try:
        out.append(codecs[mode](bytes.fromhex(item[1:])).hex().upper())
    except Exception:
        out.append('ERR')
sys.stdout.write('\n'.join(out) + '\n')
)PY";

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ConverterOracleTest : public kvfrmkltest::FrameworkTest {
 protected:
  // The oracle's answers to the items, in order.
  std::vector<std::string> AskPython(const std::string& mode, const std::vector<std::string>& items) {
    std::string lines;
    // A leading "x" keeps an empty item a word of its own.
    for (const std::string& item : items) lines += "x" + HexOf(item) + "\n";
    WriteFile(dir_ / "items", lines);
    WriteFile(dir_ / "oracle.py", kOracleScript);
    phonesimtest::ChildProcess child({"/usr/bin/python3", (dir_ / "oracle.py").string(), mode,
                                      (dir_ / "items").string()},
                                     {}, false);
    EXPECT_TRUE(child.Started());
    const std::string answer = child.ReadAll(60000);
    EXPECT_EQ(child.Wait(10000), 0) << "the oracle failed for " << mode;
    std::vector<std::string> answers;
    std::istringstream in(answer);
    for (std::string line; std::getline(in, line);) answers.push_back(line);
    EXPECT_EQ(answers.size(), items.size()) << mode;
    answers.resize(items.size());
    return answers;
  }
  // A shell pipeline (iconv, xxd) over the bytes, read from a file so that
  // a large output never waits on our input.
  std::string RunPipeline(const std::string& command, const std::string& input) {
    WriteFile(dir_ / "input", input);
    phonesimtest::ChildProcess child({"/bin/sh", "-c", "(" + command + ") < '" + (dir_ / "input").string() + "'"}, {}, false);
    EXPECT_TRUE(child.Started());
    std::string out = child.ReadAll(60000);
    EXPECT_EQ(child.Wait(10000), 0) << command;
    return out;
  }

  nuvtest::TempDir dir_{"kvfrmkl-oracle"};
};

std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Every character of the basic plane but the surrogates, in UTF-8.
std::vector<std::string> BmpCharacters() {
  std::vector<std::string> chars;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) chars.push_back(Utf8Of(cp));
  }
  return chars;
}

std::vector<std::string> EveryByte() {
  std::vector<std::string> bytes;
  for (int b = 0; b < 256; ++b) bytes.emplace_back(1, static_cast<char>(b));
  return bytes;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string all;
  for (const std::string& s : items) all += s;
  return all;
}

// Compares item by item; `ours` gives our bytes, `expected` may adjust the
// oracle's answer for a documented difference. Reports the first mismatches.
template <class Ours>
void ExpectAgreement(const char* what, const std::vector<std::string>& items, const std::vector<std::string>& theirs,
                     Ours ours) {
  int mismatches = 0;
  for (std::size_t i = 0; i < items.size() && i < theirs.size(); ++i) {
    const std::string mine = HexOf(ours(items[i]));
    if (mine != theirs[i] && ++mismatches <= 10) {
      ADD_FAILURE() << what << ": item " << HexOf(items[i]) << " ours " << mine << " theirs " << theirs[i];
    }
  }
  EXPECT_EQ(mismatches, 0) << what;
}

TEST_F(ConverterOracleTest, Latin1AgreesWithPythonCp1252) {
  const std::vector<std::string> bytes = EveryByte();
  std::vector<std::string> theirs = AskPython("cp1252-decode", bytes);
  theirs[0] = "";  // a zero byte is dropped by the converter
  ExpectAgreement("cp1252 to UTF-8", bytes, theirs,
                  [](const std::string& b) { return RunConversion(Conv::Latin1, true, b).bytes; });

  const std::vector<std::string> chars = BmpCharacters();
  const std::vector<std::string> encoded = AskPython("cp1252-encode", chars);
  System::Text::Latin1Conv::Instance()->SetMissingChar('?');
  ExpectAgreement("UTF-8 to cp1252", chars, encoded,
                  [](const std::string& c) { return RunConversion(Conv::Latin1, false, c).bytes; });
  System::Text::Latin1Conv::Instance()->SetMissingChar(0);
}

TEST_F(ConverterOracleTest, Latin1AgreesWithIconvCp1252) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  EXPECT_EQ(HexOf(RunConversion(Conv::Latin1, true, bytes).bytes),
            HexOf(RunPipeline("iconv -c -f CP1252 -t UTF-8", bytes)));
}

TEST_F(ConverterOracleTest, NativeOn1252AgreesWithPythonButKeepsTheUndefinedBytes) {
  nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  ASSERT_TRUE(page.ok());
  const std::vector<std::string> bytes = EveryByte();
  std::vector<std::string> theirs = AskPython("cp1252-decode", bytes);
  // The ANSI page carries 1252's undefined bytes as the C1 controls of the
  // same number, so they survive a trip through wide text.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) theirs[b] = HexOf(Utf8Of(static_cast<char32_t>(b)));
  ExpectAgreement("ANSI to UTF-8", bytes, theirs,
                  [](const std::string& b) { return RunConversion(Conv::Native, true, b).bytes; });

  const std::vector<std::string> chars = BmpCharacters();
  std::vector<std::string> encoded = AskPython("cp1252-encode", chars);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) encoded[b] = HexOf(std::string(1, static_cast<char>(b)));
  ExpectAgreement("UTF-8 to ANSI", chars, encoded,
                  [](const std::string& c) { return RunConversion(Conv::Native, false, c).bytes; });
}

// UTF-16 units (little-endian bytes) for tables of surrogate forms.
std::string Units(std::initializer_list<char16_t> units) {
  std::string s;
  for (char16_t u : units) {
    s += static_cast<char>(u & 0xFF);
    s += static_cast<char>(u >> 8);
  }
  return s;
}

TEST_F(ConverterOracleTest, UcsAgreesWithPythonUtf16) {
  const std::vector<std::string> chars = BmpCharacters();
  const std::vector<std::string> units = AskPython("utf16le-encode", chars);
  ExpectAgreement("UTF-8 to UCS-2", chars, units,
                  [](const std::string& c) { return RunConversion(Conv::Ucs, false, c).bytes; });

  // Back: every character, plus surrogate pairs and lone surrogates where
  // they fall in real text (first, last, between letters).
  std::vector<std::string> wide;
  for (const std::string& c : chars) wide.push_back(RunConversion(Conv::Ucs, false, c).bytes);
  wide.push_back(Units({0xD83D, 0xDE00}));
  wide.push_back(Units({u'A', 0xDBFF, 0xDFFF, u'B'}));
  wide.push_back(Units({u'A', 0xD800}));
  wide.push_back(Units({0xDC00, u'B'}));
  wide.push_back(Units({u'A', 0xD83D, 0xD83D, 0xDE00}));
  const std::vector<std::string> decoded = AskPython("utf16le-decode", wide);
  ExpectAgreement("UCS-2 to UTF-8", wide, decoded,
                  [](const std::string& w) { return RunConversion(Conv::Ucs, true, w).bytes; });
}

TEST_F(ConverterOracleTest, UcsAgreesWithIconv) {
  const std::string text = Joined(BmpCharacters());
  const std::string ours = RunConversion(Conv::Ucs, false, text).bytes;
  const std::string theirs = RunPipeline("iconv -f UTF-8 -t UCS-2LE", text);
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs);
  const kvfrmkltest::Converted back = RunConversion(Conv::Ucs, true, RunPipeline("iconv -f UTF-8 -t UCS-2LE", text));
  EXPECT_EQ(back.result, 0);
  EXPECT_TRUE(back.bytes == text);
}

TEST_F(ConverterOracleTest, UcsHexAgreesWithIconvAndXxd) {
  const std::string text = Joined(BmpCharacters());
  const std::string ours = RunConversion(Conv::UcsHex, false, text).bytes;
  const std::string theirs = RunPipeline("iconv -f UTF-8 -t UCS-2BE | xxd -p -u | tr -d '\\n'", text);
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs);
  // Lower-case digits, as some phones answer, read the same.
  const kvfrmkltest::Converted back =
      RunConversion(Conv::UcsHex, true, RunPipeline("iconv -f UTF-8 -t UCS-2BE | xxd -p | tr -d '\\n'", text));
  EXPECT_EQ(back.result, 0);
  EXPECT_TRUE(back.bytes == text);
}

TEST_F(ConverterOracleTest, GsmAgreesWithGammuButAtSeptet09) {
  std::vector<std::string> septets;
  for (int s = 0; s < 128; ++s) {
    if (s != plat::kGsmEscape) septets.emplace_back(1, static_cast<char>(s));
  }
  for (const auto& [code, unit] : plat::kGsmExtensionTable) {
    septets.push_back(std::string{static_cast<char>(plat::kGsmEscape), static_cast<char>(code)});
  }
  // A whole message of every septet, as one text.
  std::string all;
  for (int s = 0; s < 128; ++s) {
    if (s != plat::kGsmEscape) all += static_cast<char>(s);
  }
  septets.push_back(all);
  std::vector<std::string> theirs = AskPython("gsm-decode", septets);
  // This stack reads septet 0x09 as the small c with cedilla.
  for (std::size_t i = 0; i < septets.size(); ++i) {
    std::string text = kvfrmkltest::Unhex(theirs[i]);
    for (std::size_t at = 0; (at = text.find("\xC3\x87", at)) != std::string::npos;) text.replace(at, 2, "\xC3\xA7");
    theirs[i] = HexOf(text);
  }
  ExpectAgreement("GSM to UTF-8", septets, theirs,
                  [](const std::string& s) { return RunConversion(Conv::Gsm, true, s).bytes; });

  // Their characters give our septets back.
  std::vector<std::string> hexSeptets;
  for (const std::string& s : septets) hexSeptets.push_back(HexOf(s));
  std::vector<std::string> theirTexts;
  for (const std::string& t : theirs) theirTexts.push_back(kvfrmkltest::Unhex(t));
  ExpectAgreement("UTF-8 to GSM", theirTexts, hexSeptets,
                  [](const std::string& t) { return RunConversion(Conv::Gsm, false, t).bytes; });
}

}  // namespace
