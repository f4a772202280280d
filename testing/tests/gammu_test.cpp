// The proof that the simulator speaks real AT: the gammu command, a general
// phone tool written by others, reads the phonesim program on a pty and must
// see exactly what the phone holds - its identity, both phone books and
// every message, as gammu decodes the PDUs.
//
// gammu is a Debian package the set-up installs; without it this test fails
// (it is never skipped). The three reads run in one gammu batch, so that
// gammu's slow start (it writes its first commands byte by byte with long
// pauses) is paid once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock/SystemTime.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhoneScenario.h"
#include "testing/tests/ChildProcess.h"
#include "testing/tests/GammuOutput.h"

namespace nuvtest {
namespace {

using namespace std::string_literals;

constexpr const char* kGammu = "/usr/bin/gammu";
// Bounds the whole reading of gammu's output, in milliseconds of real time.
constexpr int kGammuTimeoutMs = 60'000;

// "Memory SM, Location 3" blocks: position -> entry.
std::map<int, PhoneBookEntry> Memory(const std::vector<std::string>& lines) {
  std::map<int, PhoneBookEntry> entries;
  // Points at the entry being filled; map elements do not move, so it stays valid while later
  // entries are added.
  PhoneBookEntry* current = nullptr;
  std::string key;
  std::string value;
  for (const std::string& line : lines) {
    if (line.starts_with("Memory ")) {
      // The nine skipped characters are "Location ", so "Memory SM, Location 3" gives 3. The entry
      // exists from here on, even when no field follows it.
      current = &entries[std::stoi(line.substr(line.find("Location ") + 9))];
    } else if (current && gammuout::Field(line, key, value)) {
      // Only number and name are kept; other fields gammu prints are passed over.
      if (key == "General number") current->number = value;
      if (key == "Name") current->text = value;
    }
  }
  return entries;
}

// One message as read from the listing. An empty kind also serves the parser as the sign that the
// kind line is still to come.
struct GammuMessage {
  std::string kind;  // "SMS message", "SMS status report"
  std::map<std::string, std::string> fields;
  std::string text;
};

// "Location 100002, folder ..." blocks: gammu's location -> message.
std::map<int, GammuMessage> Messages(const std::vector<std::string>& lines, std::string& summary) {
  // The lines are read as a small state machine: a location line opens a message, the next line
  // that is not empty is its kind, then come fields up to an empty line, then the text.
  std::map<int, GammuMessage> messages;
  GammuMessage* current = nullptr;
  bool inText = false;
  std::string key;
  std::string value;
  for (const std::string& line : lines) {
    if (line.starts_with("Location ")) {
      // The number ends at the comma, so "Location 100002, folder ..." gives 100002.
      current = &messages[std::stoi(line.substr(9))];
      inText = false;
    } else if (line.find("SMS parts in") != std::string::npos) {
      summary = line;
      // Ends the last message, so that nothing printed after the summary is added to its text.
      current = nullptr;
    } else if (!current) {
      continue;
    } else if (current->kind.empty()) {
      current->kind = line;
    } else if (!inText && line.empty()) {
      // Only the first empty line separates fields from text; later ones belong to the text, as do
      // text lines that look like fields.
      inText = true;
    } else if (!inText && gammuout::Field(line, key, value)) {
      current->fields[key] = value;
    } else if (inText) {
      // The line feeds removed by the splitting are put back between lines: "a", "", "b" becomes
      // "a\n\nb". Empty lines before the first text are dropped.
      current->text += (current->text.empty() ? "" : "\n") + line;
    }
  }
  // Empty lines gammu prints after a text were collected with it and are removed here, so a stored
  // text must not itself end in a line feed to compare equal.
  for (auto& [location, m] : messages) {
    while (m.text.ends_with("\n")) m.text.pop_back();
  }
  return messages;
}

// A time stamp as gammu prints it: "Fri Mar  1 12:00:00 2024 +0100".
std::string GammuTime(const SmsTime& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Only the date is filled in: the weekday, the third member, is left 0 and worked out by the
  // conversion to a file time and back. 1 March 2024 comes back as 5, "Fri". The date must be a
  // valid one, as both results are dereferenced unchecked.
  const plat::SystemTime st{static_cast<std::uint16_t>(t.year), static_cast<std::uint16_t>(t.month), 0,
                            static_cast<std::uint16_t>(t.day), 0, 0, 0, 0};
  const int day = plat::ToSystemTime(*plat::ToFileTime(st))->dayOfWeek;
  // The zone counts quarter hours, and its sign is printed separately: 4 gives 60 minutes and
  // "+0100", -14 gives 210 minutes and "-0330".
  const int minutes = (t.zoneQuarters < 0 ? -t.zoneQuarters : t.zoneQuarters) * 15;
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d %c%02d%02d", kDays[day], kMonths[t.month - 1], t.day, t.hour,
                t.minute, t.second, t.year, t.zoneQuarters < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

// The words must be gammu's own, letter for letter, because the whole field is compared.
std::string GammuStatus(MessageStatus status) {
  switch (status) {
    case MessageStatus::ReceivedUnread: return "UnRead";
    case MessageStatus::ReceivedRead: return "Read";
    case MessageStatus::StoredUnsent: return "UnSent";
    case MessageStatus::StoredSent: return "Sent";
  }
  return "";
}

std::string GammuCoding(SmsCoding coding) {
  switch (coding) {
    case SmsCoding::Gsm7: return "Default GSM alphabet (no compression)";
    case SmsCoding::Ucs2: return "Unicode (no compression)";
    case SmsCoding::EightBit: return "8-bit";
  }
  return "";
}

// What gammu must show of one stored message.
void ExpectMessage(const GammuMessage& seen, const StoredMessage& stored, const std::string& where) {
  SCOPED_TRACE(where);
  // The expected values come from our own decoder on the stored PDU, so the test sets two
  // independent decoders against each other.
  const std::optional<SmsMessage> m = DecodePdu(stored.pdu);
  // A failure here leaves only this function; the caller goes on to the next message.
  ASSERT_TRUE(m);
  // A key gammu did not print yields a marker, so the comparison fails readably instead of
  // throwing.
  const auto field = [&seen](const char* key) {
    const auto it = seen.fields.find(key);
    return it == seen.fields.end() ? std::string("(missing)") : it->second;
  };
  EXPECT_EQ(field("Remote number"), m->address);
  EXPECT_EQ(field("Status"), GammuStatus(stored.status));
  // A report is checked by its reference, its two times and its delivery status; it returns before
  // the coding and text checks meant for ordinary messages.
  if (m->type == SmsType::StatusReport) {
    EXPECT_EQ(seen.kind, "SMS status report");
    EXPECT_EQ(field("Reference number"), std::to_string(m->reference));
    EXPECT_EQ(field("Sent"), GammuTime(m->timestamp));
    EXPECT_EQ(field("SMSC response"), GammuTime(m->discharge));
    EXPECT_EQ(field("Delivery status"), m->reportStatus == 0 ? "Delivered" : "(not delivered)");
    return;
  }
  EXPECT_EQ(seen.kind, "SMS message");
  EXPECT_EQ(field("Coding"), GammuCoding(m->coding));
  EXPECT_EQ(seen.text, m->text);
  if (m->type == SmsType::Deliver) {
    EXPECT_EQ(field("SMSC number"), m->smsc);
    EXPECT_EQ(field("Sent"), GammuTime(m->timestamp));
  } else {
    EXPECT_EQ(seen.fields.count("Sent"), 0u) << "a message to send has no time stamp";
  }
  if (m->concat) {
    EXPECT_EQ(field("User Data Header"), "Concatenated (linked) message, ID (8 bit) " + std::to_string(m->concat->reference) +
                                             ", part " + std::to_string(m->concat->sequence) + " of " +
                                             std::to_string(m->concat->total));
  }
}

TEST(GammuProof, ReadsBackWhatThePhoneHolds) {
  ASSERT_EQ(::access(kGammu, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  const std::string scenarioFile = std::string(NUVTEST_PHONESIM_SCENARIOS) + "/generic.phone";
  std::string why;
  // The test loads the same scenario file as the simulator, so the expected contents need no copy
  // in the test.
  const std::optional<PhoneScenario> scenario = PhoneScenario::Load(scenarioFile, &why);
  ASSERT_TRUE(scenario) << why;
  const PhoneState& phone = scenario->state;

  TempDir dir("gammuproof");
  const std::string log = (dir / "dialogue.log").string();
  phonesimtest::ChildProcess sim({(phonesimtest::ProgramDir() / "phonesim").string(), "--log", log, scenarioFile});
  // The simulator's first line names its pty. Its standard error shares the pipe, so a start-up
  // complaint shows up in the failure message.
  const std::optional<std::string> pty = sim.ReadLine(5000);
  ASSERT_TRUE(pty && pty->starts_with("/dev/")) << pty.value_or("phonesim printed no pty");
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before gammu starts.
  std::ofstream(dir / "gammurc") << "[gammu]\ndevice = " << *pty << "\nconnection = at\n";
  std::ofstream(dir / "batch") << "identify\ngetallmemory SM\ngetallmemory ME\ngetallsms\n";

  // The UTF-8 locale lets texts outside ASCII be compared byte for byte; the home folder is a
  // temporary one, apart from the user's.
  phonesimtest::ChildProcess gammu({kGammu, "-c", (dir / "gammurc").string(), "batch", (dir / "batch").string()},
                                   {"LC_ALL=C.UTF-8", "HOME=" + dir.path().string()});
  // With its input at an end, gammu cannot sit waiting for an answer.
  gammu.CloseInput();
  // The output is drained before the exit code is asked for; a child facing a full pipe would
  // block and never exit.
  const std::string output = gammu.ReadAll(kGammuTimeoutMs);
  EXPECT_EQ(gammu.Wait(5000), 0) << output;
  const auto dialogue = [&log] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  SCOPED_TRACE("gammu said:\n" + output);
  // Not const, because the sections are looked up with the subscript operator: one that is absent
  // reads as empty and fails its comparisons.
  auto sections = gammuout::BatchSections(output);

  const std::map<std::string, std::string> id = gammuout::Fields(sections["identify"]);
  EXPECT_EQ(id.count("Manufacturer") ? id.at("Manufacturer") : "", phone.identity.manufacturer);
  // gammu prints the model among other text, so the phone's own name is searched for in its
  // parentheses.
  EXPECT_NE((id.count("Model") ? id.at("Model") : "").find("(" + phone.identity.model + ")"), std::string::npos);
  EXPECT_EQ(id.count("Firmware") ? id.at("Firmware") : "", phone.identity.revision);
  EXPECT_EQ(id.count("IMEI") ? id.at("IMEI") : "", phone.identity.serialNumber);
  EXPECT_EQ(id.count("SIM IMSI") ? id.at("SIM IMSI") : "", phone.identity.imsi);

  for (const char* book : {"SM", "ME"}) {
    // Whole maps are compared, so an extra entry fails as well as a lost or altered one.
    EXPECT_EQ(Memory(sections["getallmemory "s + book]), phone.FindPhoneBook(book)->entries) << book;
  }

  std::string summary;
  const std::map<int, GammuMessage> seen = Messages(sections["getallsms"], summary);
  std::size_t stored = 0;
  for (const char* memory : {"SM", "ME"}) {
    const int base = std::string(memory) == "SM" ? 0 : 100'000;  // gammu numbers the phone memory from 100000
    for (const auto& [index, message] : phone.FindMemory(memory)->messages) {
      ++stored;
      const auto it = seen.find(base + index);
      if (it == seen.end()) {
        ADD_FAILURE() << "gammu does not list " << memory << " " << index;
        // The loop goes on, so one run reports every message that is absent.
        continue;
      }
      ExpectMessage(it->second, message, std::string(memory) + " " + std::to_string(index));
    }
  }
  // Catches messages listed by gammu that the phone does not hold, which the loop above cannot
  // notice.
  EXPECT_EQ(seen.size(), stored);
  // Parts of a long message count as sequences of their own here, so both numbers are the same.
  EXPECT_EQ(summary, std::to_string(stored) + " SMS parts in " + std::to_string(stored) + " SMS sequences");

  // The end of its input is what tells the simulator to finish, and it must do so by itself with
  // code 0.
  sim.CloseInput();
  EXPECT_EQ(sim.Wait(5000), 0);
  // The log is read only now, after the simulator was waited for, and only when a check has
  // failed.
  if (HasFailure()) ADD_FAILURE() << "the dialogue:\n" << dialogue();
}

}  // namespace
}  // namespace nuvtest
