#pragma once
// Shared pieces of the document and export-file tests: sample records with
// texts that are hard for a line-based file, field-by-field comparisons,
// and an independent reading of a written file by Python's configparser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "testing/TempDir.h"

namespace dravinsel::test {

inline std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A contact with many fields set; `tag` makes its texts its own.
inline std::unique_ptr<CContact> SampleContact(const std::string& tag) {
  auto c = std::make_unique<CContact>("Dupont " + tag, "Jean", "ACME;" + tag);
  c->SetText(ContactField::FullName, "  " + tag + " Dupont\t=x");
  c->SetText(ContactField::Email, tag + "@example.org");
  c->SetText(ContactField::Street, "1 rue de la Paix\r\nB\xE2t. A");
  c->SetText(ContactField::City, "Paris");
  c->SetText(ContactField::Comment, "line 1\r\n[0]\r\nLN=injected");
  c->SetText(ContactField::Url, "http://example.org/?a=1&b=2;c");
  c->SetAddress1Type(2);
  c->SetBirthday({1971, 2, 0, 3, 4, 5, 6, 0});
  c->AddNumber("Dupont;M", "0612345678", storage::kSim, 3, numtype::kMobile);
  c->AddNumber(" bureau", "+33140000000", storage::kPhone, 1, numtype::kMain);
  c->AddNumber("", "0140000001", storage::kComputer, -1, numtype::kHomeFax);
  return c;
}

// A contact that has none of the usual name keys: only a URL, a birthday
// and a number.
inline std::unique_ptr<CContact> BareContact() {
  auto c = std::make_unique<CContact>();
  c->SetText(ContactField::Url, "http://bare.example.org");
  c->SetBirthday({1980, 1, 0, 1, 0, 0, 0, 0});
  c->AddNumber("", "0699999999", storage::kComputer, -1, numtype::kMobile);
  return c;
}

inline std::unique_ptr<CMessageRecord> SampleMessage(int memory, int position, int status, const std::string& text,
                                                     const std::string& number, std::time_t time) {
  auto m = std::make_unique<CMessageRecord>();
  m->SetFields(memory, position, status, time, 0, &number, &text, false, 12, 0, 0, "");
  return m;
}

// Every field of the two contacts, compared key by key through the lines
// of their file sections (each field has its own key line there, every
// number its own number line).
inline void ExpectSameContact(const CContact& a, const CContact& b, const std::string& what) {
  EXPECT_EQ(a.IsUnnamedGroup(), b.IsUnnamedGroup()) << what;
  std::string left;
  std::string right;
  (void)a.WritePhonebookFile("S", left, NumberSelection::All);
  (void)b.WritePhonebookFile("S", right, NumberSelection::All);
  std::istringstream l(left);
  std::istringstream r(right);
  std::string x;
  std::string y;
  while (std::getline(l, x)) {
    ASSERT_TRUE(static_cast<bool>(std::getline(r, y))) << what << ": missing " << x;
    EXPECT_EQ(x, y) << what;
  }
  EXPECT_FALSE(static_cast<bool>(std::getline(r, y))) << what << ": more lines from " << y;
}

// Every field the [SMS] entry carries; `withPlace` also memory, position
// and the pending action's fields.
inline void ExpectSameMessage(const CMessageRecord& a, const CMessageRecord& b, bool withPlace,
                              const std::string& what) {
  EXPECT_EQ(a.text(), b.text()) << what;
  EXPECT_EQ(a.IsTextLossy(), b.IsTextLossy()) << what;
  EXPECT_EQ(a.number(), b.number()) << what;
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.timeStamp, b.timeStamp) << what;
  EXPECT_EQ(a.secondTimeStamp, b.secondTimeStamp) << what;
  EXPECT_EQ(a.kind, b.kind) << what;
  EXPECT_EQ(a.emsText, b.emsText) << what;
  EXPECT_EQ(a.messageReference, b.messageReference) << what;
  EXPECT_EQ(a.deliveryStatus, b.deliveryStatus) << what;
  if (!withPlace) return;
  EXPECT_EQ(a.memory, b.memory) << what;
  EXPECT_EQ(a.position, b.position) << what;
  EXPECT_EQ(a.pendingAction, b.pendingAction) << what;
  EXPECT_EQ(a.storageChoice, b.storageChoice) << what;
  EXPECT_EQ(a.validityChoice, b.validityChoice) << what;
  EXPECT_EQ(a.serviceCentre, b.serviceCentre) << what;
  EXPECT_EQ(a.messageClass, b.messageClass) << what;
}

inline std::unique_ptr<CCalendarItem> SampleCalendarItem(int kind, const std::string& summary) {
  auto item = std::make_unique<CCalendarItem>(kind);
  item->summary = summary;
  item->description = "first line\r\n[VCALENDAR]\r\n0=x;y";
  item->location = " Room; 4=B";
  item->phoneId = "ID-" + summary;
  item->start = {2024, 3, 0, 1, 9, 30, 0, 0};
  item->end = {2024, 3, 0, 1, 10, 0, 0, 0};
  item->due = {2024, 3, 0, 2, 18, 0, 0, 0};
  item->hasDue = kind == CCalendarItem::kTask;
  return item;
}

// The fields of the two items' export lines, one by one, leaving out those
// that the record does not keep for its kind (an event's task text and due
// date, a task's recurrence, start and end).
inline void ExpectSameCalendarItem(const CCalendarItem& a, const CCalendarItem& b, const std::string& what) {
  EXPECT_EQ(a.kind, b.kind) << what;
  const std::set<int> skipped =
      a.kind == CCalendarItem::kEvent ? std::set<int>{7, 10, 16} : std::set<int>{6, 14, 15};
  std::istringstream l(a.FormatExportValue());
  std::istringstream r(b.FormatExportValue());
  std::string x;
  std::string y;
  for (int field = 0; std::getline(l, x, ';'); ++field) {
    y.clear();
    std::getline(r, y, ';');
    if (skipped.count(field) != 0) continue;
    EXPECT_EQ(x, y) << what << ": field " << field;
  }
}

// Python's configparser reads the file on its own; for each request
// "section|key|field" it prints the field (";"-separated, counted from 0,
// -1 for the whole value), "=XX" escapes decoded, or "<absent>". Bytes are
// kept as they are (latin-1 in and out).
inline std::vector<std::string> ReadWithConfigParser(const nuvtest::TempDir& dir, const std::string& file,
                                                     const std::vector<std::string>& requests) {
  static const char* kScript = R"PY(
import configparser, re, sys
p = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',), comment_prefixes=(';',))
p.optionxform = str.upper
with open(sys.argv[1], encoding='latin-1', newline='') as f:
    p.read_file(f)
def unesc(t):
    return re.sub(r'=([0-9A-Fa-f]{2})', lambda m: chr(int(m.group(1), 16)), t)
out = sys.stdout.buffer
for req in sys.argv[2:]:
    section, key, field = req.split('|')
    if not p.has_section(section) or not p.has_option(section, key):
        out.write(b'<absent>\n'); continue
    value = p.get(section, key)
    text = value if int(field) < 0 else (value.split(';') + [''] * 40)[int(field)]
    out.write(unesc(text).encode('latin-1').replace(b'\\', b'\\\\').replace(b'\r', b'\\r').replace(b'\n', b'\\n') + b'\n')
)PY";
  std::string args = "'" + file + "'";
  for (const std::string& r : requests) args += " '" + r + "'";
  int status = 0;
  const std::string out = RunPython(dir, kScript, args, &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::string v;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        v += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
      } else {
        v += line[i];
      }
    }
    lines.push_back(v);
  }
  return lines;
}

// Concatenated parts as the phone stores them, made by python3-gammu.
inline std::vector<std::string> GammuDeliverParts(const nuvtest::TempDir& dir, const std::string& text) {
  const char* script = R"PY(
import gammu, datetime, sys
parts = gammu.EncodeSMS({'Class': -1, 'Unicode': False,
                         'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': sys.argv[1]}]})
for p in parts:
    p['SMSC'] = {'Location': 0, 'Number': '+33609001390'}
    p['Number'] = '+33612345678'
    p['Type'] = 'Deliver'
    p['DateTime'] = datetime.datetime(2024, 3, 1, 12, 0, 0)
    print(gammu.EncodePDU(p, 'Deliver').hex().upper())
)PY";
  int status = 0;
  const std::string out = RunPython(dir, script, "'" + text + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace dravinsel::test
