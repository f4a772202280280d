/*
 * Turns the text of a scenario into the settings and starting state of a simulated phone. Parse
 * walks the lines and gives section headers to Parser::Section and "key = value" lines to
 * Parser::Key. A section loads a table of key names and setters bound by reference to the fields
 * they fill, and a key runs its setter from the table loaded last. Messages are the exception:
 * they wait as drafts until Finish stores them, when the memories are settled. The first refusal
 * ends the parse with its reason, so a half-filled scenario is never returned.
 */
#include "testing/phonesim/PhoneScenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/clock/SystemTime.h"
#include "testing/phonesim/ParseFile.h"

namespace nuvtest {
namespace {

using Setter = std::function<bool(const std::string& value, std::string& why)>;

// A text of blanks only gives "", since the start index then runs up to the end index. The casts
// keep bytes above 0x7F valid for isspace.
std::string Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Comma-separated items, each trimmed; an item in double quotes keeps its
// blanks and commas; \n, \r, \t, \\, \" and \xHH (any byte) are escapes
// everywhere.
std::optional<std::vector<std::string>> Items(std::string_view value, bool split = true) {
  // On success there is at least one item, since the last one is added after the loop even when
  // the value is empty. Setters built with ListOf rely on this when they read the first item
  // unchecked.
  std::vector<std::string> items;
  std::string current;
  bool quoted = false;
  // Remembers that the current item had quotes, so that its blanks are kept when it is stored; it
  // is reset at each splitting comma.
  bool wasQuoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      // A backslash as the last character has nothing to escape and refuses the value.
      if (++i >= value.size()) return std::nullopt;
      const char e = value[i];
      if (e == 'n') current.push_back('\n');
      else if (e == 'r') current.push_back('\r');
      else if (e == 't') current.push_back('\t');
      else if (e == '\\' || e == '"') current.push_back(e);
      else if (e == 'x' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
        // Both digits were checked above, so stoi cannot throw: "\x41" gives 'A'. The index then
        // moves past the two digits.
        current.push_back(static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else return std::nullopt;
    } else if (c == '"') {
      if (!quoted && !wasQuoted) current = Trim(current);  // blanks before the opening quote
      quoted = !quoted;
      wasQuoted = true;
    } else if (c == ',' && !quoted && split) {
      items.push_back(wasQuoted ? current : Trim(current));
      current.clear();
      wasQuoted = false;
    } else {
      current.push_back(c);
    }
  }
  // A quote left open refuses the value instead of swallowing the commas after it.
  if (quoted) return std::nullopt;
  // The last item has no comma behind it. "a," therefore gives two items, the second empty.
  items.push_back(wasQuoted ? current : Trim(current));
  return items;
}

// One text: quoted or bare (a bare one may hold commas).
std::optional<std::string> Single(const std::string& value) {
  // Splitting is off, so a comma is ordinary text and the value comes back as one item.
  const std::optional<std::vector<std::string>> items = Items(value, false);
  if (!items || items->size() != 1) return std::nullopt;
  return items->front();
}

// Sets the reason and returns false, so that a setter can refuse in a single return statement.
bool Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

// The counterpart of Refuse: stores the value and returns true, so a setter that maps words to
// values can end in one return.
template <class T, class V>
bool Assign(T& target, V value) {
  target = value;
  return true;
}

// The whole text must be a number that fits a long: "12a", "" and "+5" give nothing, as from_chars
// takes no leading plus.
std::optional<long> Integer(std::string_view text) {
  const std::string t = Trim(text);
  long v = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// Upper and lower case are alike, and anything outside these eight words gives nothing, so a
// misspelt flag is an error and not "no".
std::optional<bool> Flag(std::string_view text) {
  const std::string t = Lower(Trim(text));
  if (t == "yes" || t == "true" || t == "on" || t == "1") return true;
  if (t == "no" || t == "false" || t == "off" || t == "0") return false;
  return std::nullopt;
}

// The setter keeps a reference, so the target must stay in place while the setter can still be
// called. A refused value leaves the target unchanged.
Setter TextOf(std::string& target) {
  return [&target](const std::string& value, std::string& why) {
    const std::optional<std::string> text = Single(value);
    if (!text) return Refuse(why, "a text is wanted");
    target = *text;
    return true;
  };
}

// The range is checked on the long before the cast, so low and high must themselves fit Int. The
// value is read without Items, so a number in quotes is refused.
template <class Int>
Setter NumberOf(Int& target, long low, long high) {
  return [&target, low, high](const std::string& value, std::string& why) {
    const std::optional<long> n = Integer(value);
    if (!n || *n < low || *n > high) return Refuse(why, "a number from " + std::to_string(low) + " to " + std::to_string(high) + " is wanted");
    target = static_cast<Int>(*n);
    return true;
  };
}

Setter FlagOf(bool& target) {
  return [&target](const std::string& value, std::string& why) {
    const std::optional<bool> f = Flag(value);
    if (!f) return Refuse(why, "yes or no is wanted");
    target = *f;
    return true;
  };
}

// "a, b, c" into a list of texts.
Setter ListOf(std::function<bool(const std::vector<std::string>&, std::string&)> take) {
  // The handler is copied into the setter, because the setter is called long after the function
  // that built it has returned. It runs only on a list that split without error.
  return [take](const std::string& value, std::string& why) {
    const std::optional<std::vector<std::string>> items = Items(value);
    if (!items) return Refuse(why, "a list is wanted");
    return take(*items, why);
  };
}

// Takes a short word, the text-mode name without its quotes, or the number: "unread", "REC UNREAD"
// and "0" mean the same.
std::optional<MessageStatus> StatusOf(const std::string& text) {
  const std::string t = Lower(text);
  if (t == "unread" || t == "rec unread" || t == "0") return MessageStatus::ReceivedUnread;
  if (t == "read" || t == "rec read" || t == "1") return MessageStatus::ReceivedRead;
  if (t == "unsent" || t == "sto unsent" || t == "2") return MessageStatus::StoredUnsent;
  if (t == "sent" || t == "sto sent" || t == "3") return MessageStatus::StoredSent;
  return std::nullopt;
}

// Reads the value as one text, because the time has a comma of its own between date and hour and
// must not be split there.
Setter TimeOf(SmsTime& target) {
  return [&target](const std::string& value, std::string& why) {
    const std::optional<std::string> text = Single(value);
    const std::optional<SmsTime> t = text ? ParseAtTime(*text) : std::nullopt;
    if (!t) return Refuse(why, "a time yy/MM/dd,hh:mm:ss+zz is wanted");
    target = *t;
    return true;
  };
}

// One [message] section as read so far. A non-empty pdu takes the place of the fields in message
// when Finish builds what is stored.
struct MessageDraft {
  std::string memory;
  int index = 0;
  // The line of the section header, kept because Finish runs after the last line and still has to
  // say which message is wrong.
  int line = 0;
  SmsMessage message;
  // Stays empty when the section names no status; Finish then chooses one by the message type.
  std::optional<MessageStatus> status;
  std::string pdu;
  // -1 means none was given, and Finish derives the reference from the position.
  long concatReference = -1;
};

// Fills the scenario it was given, which must outlive it. The setters in keys_ refer into that
// scenario, into drafts_ and partly to the parser itself, so they are good only for the section
// now open.
class Parser {
 public:
  explicit Parser(PhoneScenario& s) : s_(s) {}

  bool Section(const std::string& header, int line, std::string& why);
  bool Key(const std::string& key, const std::string& value, std::string& why);
  bool Finish(std::string& why);

 private:
  std::vector<std::pair<std::string, Setter>> IdentityKeys();
  std::vector<std::pair<std::string, Setter>> SimKeys();
  std::vector<std::pair<std::string, Setter>> PhoneKeys();
  std::vector<std::pair<std::string, Setter>> NetworkKeys();
  std::vector<std::pair<std::string, Setter>> CallKeys();
  std::vector<std::pair<std::string, Setter>> PacketKeys();
  std::vector<std::pair<std::string, Setter>> ObjectStoreKeys();
  std::vector<std::pair<std::string, Setter>> TimingKeys(AnswerTiming& t);
  std::vector<std::pair<std::string, Setter>> QuirkKeys();
  std::vector<std::pair<std::string, Setter>> PhoneBookKeys(PhoneBook& b);
  std::vector<std::pair<std::string, Setter>> MemoryKeys(MessageMemory& m);
  std::vector<std::pair<std::string, Setter>> MessageKeys(MessageDraft& d);

  // Replaces the keys of the section before, which also drops their references. It returns true so
  // that Section can return the call directly.
  bool Use(std::vector<std::pair<std::string, Setter>> keys) {
    keys_ = std::move(keys);
    return true;
  }

  PhoneScenario& s_;
  std::vector<std::pair<std::string, Setter>> keys_;
  bool operatorsGiven_ = false;  // the first "operator =" replaces the default list
  std::vector<MessageDraft> drafts_;
  bool inSection_ = false;
};

// The header arrives without its brackets. Its first word is the kind, in any case; the other
// words keep their case, so "SM" and "sm" are passed on as different names.
bool Parser::Section(const std::string& header, int line, std::string& why) {
  std::istringstream words(header);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  if (w.empty()) return Refuse(why, "a section needs a name");
  const std::string kind = Lower(w[0]);
  inSection_ = true;
  // "timing" alone sets the phone's general timing, while "timing" with a second word falls
  // through to the timing of that one command.
  if (w.size() == 1) {
    if (kind == "identity") return Use(IdentityKeys());
    if (kind == "sim") return Use(SimKeys());
    if (kind == "phone") return Use(PhoneKeys());
    if (kind == "network") return Use(NetworkKeys());
    if (kind == "calls") return Use(CallKeys());
    if (kind == "packet") return Use(PacketKeys());
    if (kind == "object-store") return Use(ObjectStoreKeys());
    if (kind == "timing") return Use(TimingKeys(s_.settings.timing));
    if (kind == "quirks") return Use(QuirkKeys());
  }
  if (kind == "timing" && w.size() == 2) return Use(TimingKeys(s_.settings.commandTiming[w[1]]));
  if (kind == "entry-timing" && w.size() == 2) return Use(TimingKeys(s_.settings.entryTiming[w[1]]));
  if ((kind == "phonebook" || kind == "memory") && w.size() == 2) {
    if (kind == "phonebook") {
      // A known book is reopened and keeps what it holds, so its keys may be spread over several
      // sections. An unknown name adds a book with default limits.
      PhoneBook* book = s_.state.FindPhoneBook(w[1]);
      // Adding a book may move the others in the vector. The setters of an earlier section would
      // then point at old storage, but Use replaces them before a key can run.
      if (!book) book = &s_.state.phoneBooks.emplace_back(PhoneBook{w[1], 1, 100, 20, 14, true, {}});
      return Use(PhoneBookKeys(*book));
    }
    // Handled like a phone book: an existing memory is changed in place, an unknown name adds one
    // for 30 messages.
    MessageMemory* memory = s_.state.FindMemory(w[1]);
    if (!memory) memory = &s_.state.memories.emplace_back(MessageMemory{w[1], 30, true, {}});
    return Use(MemoryKeys(*memory));
  }
  if (kind == "message" && w.size() == 3) {
    const std::optional<long> index = Integer(w[2]);
    // Only the lower bound is checked here; the memory's size may still change further down, so
    // Finish checks the upper one.
    if (!index || *index < 1) return Refuse(why, "a message needs its memory and position");
    drafts_.push_back(MessageDraft{w[1], static_cast<int>(*index), line, {}, {}, {}, -1});
    // Must follow the push_back directly: growing the vector may move the drafts, and the setters
    // have to refer to the new last element. For the same reason no draft may be added while a
    // section's keys are in use.
    keys_ = MessageKeys(drafts_.back());
    return true;
  }
  return Refuse(why, "unknown section [" + header + "]");
}

bool Parser::Key(const std::string& key, const std::string& value, std::string& why) {
  // Before the first header no keys are loaded, and this reason is clearer than an unknown key.
  if (!inSection_) return Refuse(why, "a key before the first section");
  // The key name comes in lower case from Parse, so the names in the tables must be written in
  // lower case to be found.
  for (auto& [name, set] : keys_) {
    if (name == key) return set(value, why);
  }
  return Refuse(why, "unknown key " + key);
}

std::vector<std::pair<std::string, Setter>> Parser::IdentityKeys() {
  PhoneIdentity& id = s_.state.identity;
  return {
      {"manufacturer", TextOf(id.manufacturer)},
      {"model", TextOf(id.model)},
      {"revision", TextOf(id.revision)},
      {"serial", TextOf(id.serialNumber)},
      {"imsi", TextOf(id.imsi)},
      {"fax-classes", TextOf(id.faxClasses)},
      {"capabilities", TextOf(id.capabilities)},
      {"info", [&id](const std::string& value, std::string& why) {
         // info = <n>, line, line, ...
         const std::optional<std::vector<std::string>> items = Items(value);
         const std::optional<long> n = items && !items->empty() ? Integer(items->front()) : std::nullopt;
         if (!n || *n < 0 || *n > 99) return Refuse(why, "info = <number>, <line>, ... is wanted");
         // "info = 3, first, second" makes "first" and "second" the lines under number 3. The same
         // number given again replaces them, and "info = 3" alone leaves an empty list.
         id.infoLines[static_cast<int>(*n)] = std::vector<std::string>(items->begin() + 1, items->end());
         return true;
       }},
  };
}

// Fills the SIM card, except for the service centre, which lives in the phone's state although its
// key belongs to this section.
std::vector<std::pair<std::string, Setter>> Parser::SimKeys() {
  SimCard& sim = s_.state.sim;
  return {
      {"state", [&sim](const std::string& value, std::string& why) {
         const std::string v = Lower(Trim(value));
         static const std::pair<std::string_view, SimState> kStates[] = {
             {"ready", SimState::Ready}, {"pin", SimState::PinNeeded}, {"puk", SimState::PukNeeded},
             {"blocked", SimState::Blocked}, {"missing", SimState::Missing}};
         for (const auto& [name, state] : kStates) {
           if (v == name) return Assign(sim.state, state);
         }
         return Refuse(why, "ready, pin, puk, blocked or missing is wanted");
       }},
      {"pin", TextOf(sim.pin)},
      {"puk", TextOf(sim.puk)},
      {"pin2", TextOf(sim.pin2)},
      {"puk2", TextOf(sim.puk2)},
      {"phone-code", TextOf(sim.phoneCode)},
      {"barring-password", TextOf(sim.barringPassword)},
      {"pin-attempts", NumberOf(sim.pinAttempts, 0, SimCard::kPinAttempts)},
      {"puk-attempts", NumberOf(sim.pukAttempts, 0, SimCard::kPukAttempts)},
      {"pin-lock", FlagOf(sim.pinLock)},
      {"service-centre", TextOf(s_.state.serviceCentre)},
  };
}

// Writes to two places: what the phone supports and holds goes to the state, while echo, verbose,
// error mode, message format and charset become the defaults of the line.
std::vector<std::pair<std::string, Setter>> Parser::PhoneKeys() {
  PhoneState& st = s_.state;
  LineDefaults& line = s_.settings.line;
  // Makes a setter for one character set. The name is only trimmed, not unquoted, so it has to be
  // written bare.
  const auto charset = [](TeCharset& target) {
    return [&target](const std::string& value, std::string& why) {
      const std::optional<TeCharset> set = CharsetFromName(Trim(value));
      if (!set) return Refuse(why, "GSM, UCS2, UTF-8, IRA or 8859-1 is wanted");
      target = *set;
      return true;
    };
  };
  return {
      {"charsets", ListOf([&st](const std::vector<std::string>& names, std::string& why) {
         // The list replaces the default sets and keeps the order given. A refusal after the clear
         // does no harm, as the whole scenario is then dropped.
         st.charsets.clear();
         for (const std::string& name : names) {
           const std::optional<TeCharset> set = CharsetFromName(name);
           if (!set) return Refuse(why, "unknown character set " + name);
           st.charsets.push_back(*set);
         }
         return true;
       })},
      {"charset", charset(line.charset)},
      {"sms-modes", ListOf([&st](const std::vector<std::string>& modes, std::string& why) {
         // The names must be in lower case. Others are passed over, and only a list with neither
         // of the two is refused.
         st.pduMode = std::find(modes.begin(), modes.end(), "pdu") != modes.end();
         st.textMode = std::find(modes.begin(), modes.end(), "text") != modes.end();
         if (!st.pduMode && !st.textMode) return Refuse(why, "pdu and/or text is wanted");
         return true;
       })},
      {"phonebooks", ListOf([&st](const std::vector<std::string>& names, std::string&) {
         // The new list is built aside, because known books are copied out of the old one while it
         // is still in place. Listed books keep their entries and limits, and books left out are
         // gone.
         std::vector<PhoneBook> books;
         for (const std::string& name : names) {
           const PhoneBook* known = st.FindPhoneBook(name);
           // A book the phone did not have starts on the SIM unless it is called "ME".
           books.push_back(known ? *known : PhoneBook{name, 1, 100, 20, 14, name != "ME", {}});
         }
         st.phoneBooks = std::move(books);
         return true;
       })},
      {"memories", ListOf([&st](const std::vector<std::string>& names, std::string&) {
         // Works like the phone books above: known memories are copied over, the rest are made
         // new, and the order given becomes the phone's order.
         std::vector<MessageMemory> memories;
         for (const std::string& name : names) {
           const MessageMemory* known = st.FindMemory(name);
           // Only "SM" and "SR" start on the SIM when new; the on-sim key of a memory section can
           // change that.
           memories.push_back(known ? *known : MessageMemory{name, 30, name == "SM" || name == "SR", {}});
         }
         st.memories = std::move(memories);
         return true;
       })},
      {"echo", FlagOf(line.echo)},
      {"verbose", FlagOf(line.verbose)},
      {"error-mode", NumberOf(line.errorMode, 0, 2)},
      {"message-format", NumberOf(line.messageFormat, 0, 1)},
      {"line-speed", NumberOf(s_.settings.requiredLineSpeed, 0, 4000000)},
  };
}

std::vector<std::pair<std::string, Setter>> Parser::NetworkKeys() {
  NetworkState& n = s_.state.network;
  PhoneState& st = s_.state;
  return {
      {"registration", NumberOf(n.registration, 0, 5)},
      {"operator", ListOf([this, &n](const std::vector<std::string>& f, std::string& why) {
         // Exactly four fields are wanted, so a name with a comma needs quotes. The status is read
         // only when the count is right, which keeps f[0] to f[3] in range.
         const std::optional<long> status = f.size() == 4 ? Integer(f[0]) : std::nullopt;
         if (!status || *status < 0 || *status > 3) return Refuse(why, "operator = <status>, <long>, <short>, <numeric> is wanted");
         // The first operator line drops the default operators, and later ones add to the list,
         // also when the network section is opened again.
         if (!std::exchange(operatorsGiven_, true)) n.operators.clear();
         // The scenario puts the status first, but Operator takes it last.
         n.operators.push_back(Operator{f[1], f[2], f[3], static_cast<int>(*status)});
         return true;
       })},
      {"area", TextOf(n.areaCode)},
      {"cell", TextOf(n.cellId)},
      {"signal", ListOf([&n](const std::vector<std::string>& f, std::string& why) {
         const std::optional<long> rssi = Integer(f[0]);
         // The error rate may be left out and is then 0: "signal = 17" sets 17 and 0.
         const std::optional<long> ber = f.size() > 1 ? Integer(f[1]) : 0;
         if (!rssi || !ber) return Refuse(why, "signal = <rssi>, <ber> is wanted");
         n.signal = static_cast<int>(*rssi);
         n.bitErrors = static_cast<int>(*ber);
         return true;
       })},
      {"battery", ListOf([&n](const std::vector<std::string>& f, std::string& why) {
         const std::optional<long> source = Integer(f[0]);
         // Unlike the error rate of the signal, the charge has no default: one number alone is
         // refused.
         const std::optional<long> charge = f.size() > 1 ? Integer(f[1]) : std::nullopt;
         if (!source || !charge) return Refuse(why, "battery = <source>, <charge> is wanted");
         n.powerSource = static_cast<int>(*source);
         n.charge = static_cast<int>(*charge);
         return true;
       })},
      {"functionality", NumberOf(n.functionality, 0, 4)},
      {"clock", [&st](const std::string& value, std::string& why) {
         SmsTime t;
         // The setter is made for the local time and run at once, so its reference does not
         // outlive t.
         if (!TimeOf(t)(value, why)) return false;
         const plat::SystemTime sys{static_cast<std::uint16_t>(t.year), static_cast<std::uint16_t>(t.month), 0,
                                    static_cast<std::uint16_t>(t.day), static_cast<std::uint16_t>(t.hour),
                                    static_cast<std::uint16_t>(t.minute), static_cast<std::uint16_t>(t.second), 0};
         // The date and time are converted as they stand, without taking off the zone. The seconds
         // therefore count local time, and the zone is stored beside them in quarter hours:
         // 03:00:00+04 keeps 03:00 and 4.
         const std::optional<plat::FileTime> ft = plat::ToFileTime(sys);
         if (!ft) return Refuse(why, "not a date");
         st.clockLocalSeconds = plat::FileTimeToUnix(*ft);
         st.clockZoneQuarters = t.zoneQuarters;
         return true;
       }},
  };
}

std::vector<std::pair<std::string, Setter>> Parser::CallKeys() {
  CallSettings& c = s_.state.callSettings;
  // Shared by the general answer and the answers by number. Both setters capture it by value,
  // since this function has returned by the time they run.
  const auto answerOf = [](const std::string& text) -> std::optional<RemoteAnswer> {
    const std::string t = Lower(Trim(text));
    if (t == "answers") return RemoteAnswer::Answers;
    if (t == "busy") return RemoteAnswer::Busy;
    if (t == "no-answer") return RemoteAnswer::NoAnswer;
    if (t == "rejects") return RemoteAnswer::Rejects;
    return std::nullopt;
  };
  return {
      {"remote-answer", [&c, answerOf](const std::string& value, std::string& why) {
         const std::optional<RemoteAnswer> a = answerOf(value);
         if (!a) return Refuse(why, "answers, busy, no-answer or rejects is wanted");
         c.remoteAnswer = *a;
         return true;
       }},
      {"remote-answer-for", ListOf([&c, answerOf](const std::vector<std::string>& f, std::string& why) {
         const std::optional<RemoteAnswer> a = f.size() == 2 ? answerOf(f[1]) : std::nullopt;
         if (!a) return Refuse(why, "remote-answer-for = <number>, <answer> is wanted");
         // The number is the key as written, so "+123" and "123" are two entries. A number given
         // twice keeps the later answer.
         c.remoteAnswerByNumber[f[0]] = *a;
         return true;
       })},
      {"remote-answer-ms", NumberOf(c.remoteAnswerMs, 0, 3'600'000)},
      {"waiting-classes", NumberOf(c.waitingClasses, 0, 255)},
      {"clir-provision", NumberOf(c.clirProvision, 0, 4)},
      {"clip-provision", NumberOf(c.clipProvision, 0, 2)},
  };
}

std::vector<std::pair<std::string, Setter>> Parser::PacketKeys() {
  PacketDataState& p = s_.state.packet;
  return {
      {"packet-data", FlagOf(p.supported)},
      {"r99-qos", FlagOf(p.r99Qos)},
      {"cdma", FlagOf(p.cdma)},
      {"contexts", NumberOf(p.contextCount, 1, 16)},
      {"context", ListOf([&p](const std::vector<std::string>& f, std::string& why) {
         const std::optional<long> cid = f.size() == 3 ? Integer(f[0]) : std::nullopt;
         // Checked against 16, the ceiling of the "contexts" key, and not against the phone's own
         // count, so the two keys may come in either order.
         if (!cid || *cid < 1 || *cid > 16) return Refuse(why, "context = <id>, <type>, <access point> is wanted");
         // Only type and access point come from the scenario: the address stays empty, as when the
         // host gave none, and both compressions are 0.
         p.contexts[static_cast<int>(*cid)] = PdpContextEntry{f[1], f[2], "", 0, 0};
         return true;
       })},
      {"bearer", TextOf(p.bearer)},
      {"connect", TextOf(p.connectText)},
  };
}

// A category by its text ("VCARDS") or its number (4); "ALL" is none.
std::optional<int> StoreCategory(const std::string& text) {
  // A number is tried first, and one out of range is refused at once without being looked up as a
  // name.
  if (const std::optional<long> n = Integer(text)) {
    if (*n >= 0 && *n < ObjectStoreState::kAll) return static_cast<int>(*n);
    return std::nullopt;
  }
  const std::optional<int> c = ObjectStoreState::CategoryOf(text);
  // "ALL" is a known name but no category an object can lie in, so it is refused like an unknown
  // one.
  if (c && *c == ObjectStoreState::kAll) return std::nullopt;
  return c;
}

std::vector<std::pair<std::string, Setter>> Parser::ObjectStoreKeys() {
  ObjectStoreState& o = s_.state.objectStore;
  // Fills in the reason itself, so that the setters below only have to return false.
  const auto category = [](const std::string& text, std::string& why) -> std::optional<int> {
    const std::optional<int> c = StoreCategory(text);
    if (!c) why = "a category (PICTURES ... RINGTONES, or 0 to 8) is wanted, not " + text;
    return c;
  };
  return {
      {"version", TextOf(o.version)},
      {"categories", ListOf([&o, category](const std::vector<std::string>& f, std::string& why) {
         // The list replaces the categories offered so far and keeps its order. Names and numbers
         // may be mixed.
         o.offered.clear();
         for (const std::string& item : f) {
           const std::optional<int> c = category(item, why);
           if (!c) return false;
           o.offered.push_back(*c);
         }
         return true;
       })},
      {"capacity", NumberOf(o.capacity, 0, 100'000)},
      {"capability", ListOf([&o, category](const std::vector<std::string>& f, std::string& why) {
         // Two fields exactly, so a capability text with commas has to stand in quotes.
         if (f.size() != 2) return Refuse(why, "capability = <category>, <text> is wanted");
         const std::optional<int> c = category(f[0], why);
         if (!c) return false;
         o.capabilities[*c] = f[1];
         return true;
       })},
      {"answer", ListOf([&o](const std::vector<std::string>& f, std::string& why) {
         // The empty check comes before the look at the first character, which would otherwise
         // read an empty command name.
         if (f.size() < 2 || f[0].empty() || f[0][0] != '+') return Refuse(why, "answer = <+command>, <error number>, ... is wanted");
         for (std::size_t i = 1; i < f.size(); ++i) {
           const std::optional<long> n = Integer(f[i]);
           if (!n || *n < -1 || *n > 65535) return Refuse(why, "error numbers from 0 to 65535, or -1 for ERROR, are wanted");
           // Numbers are added to those the command already has, so a second "answer" line for the
           // same command goes on where the first ended.
           o.answers[f[0]].push_back(static_cast<int>(*n));
         }
         return true;
       })},
      {"object", ListOf([&o, category](const std::vector<std::string>& f, std::string& why) {
         // Format and name are optional, but a name can only follow a format. Line breaks in the
         // data are written as \r\n, since a value takes a single line of the scenario.
         if (f.size() < 2 || f.size() > 4) return Refuse(why, "object = <category>, <data>[, <format>[, <name>]] is wanted");
         const std::optional<int> c = category(f[0], why);
         if (!c) return false;
         if (f[1].empty()) return Refuse(why, "an object needs its data");
         // Add takes the name before the format, the reverse of the scenario's order. Left out,
         // the name is empty and the format "VCRD".
         const std::string id = o.Add(*c, f[1], f.size() > 3 ? f[3] : std::string(), f.size() > 2 ? f[2] : "VCRD");
         // What the phone held before anyone looked: no change logged.
         std::erase_if(o.changes[*c], [&id](const auto& change) { return change.second == id; });
         return true;
       })},
      {"vcard-range", ListOf([&o](const std::vector<std::string>& f, std::string& why) {
         const std::optional<long> first = f.size() == 2 ? Integer(f[0]) : std::nullopt;
         // The count is tested again for both numbers, so that a list with a single item is not
         // read past its end.
         const std::optional<long> last = f.size() == 2 ? Integer(f[1]) : std::nullopt;
         if (!first || !last || *first < 1 || *last < *first || *last > 10'000) {
           return Refuse(why, "vcard-range = <first>, <last> (1 to 10000) is wanted");
         }
         o.vcardFirst = static_cast<int>(*first);
         o.vcardLast = static_cast<int>(*last);
         return true;
       })},
      {"flagged-list-lines", FlagOf(o.protocol.flaggedListLines)},
      {"parted-blocks", FlagOf(o.protocol.partedBlocks)},
      {"sync-lock", FlagOf(o.protocol.syncLock)},
      {"locked", FlagOf(o.locked)},
      {"write-final-ok", FlagOf(o.protocol.writeFinalOk)},
      {"second-write-command", FlagOf(o.protocol.secondWriteCommand)},
      {"version-as-action", FlagOf(o.protocol.versionAsAction)},
      {"error-base", NumberOf(o.protocol.errorBase, 0, 10'000'000)},
      {"deleted-first-change-codes", FlagOf(o.protocol.deletedFirstChangeCodes)},
      {"upper-case-ids", FlagOf(o.protocol.upperCaseIds)},
      {"vcard-number-length", NumberOf(o.vcardNumberLength, 1, 1000)},
      {"vcard-text-length", NumberOf(o.vcardTextLength, 1, 1000)},
      {"vcard", ListOf([&o](const std::vector<std::string>& f, std::string& why) {
         const std::optional<long> position = f.size() == 2 ? Integer(f[0]) : std::nullopt;
         // Only the fixed limits are checked here. Whether the position lies in the vcard-range is
         // left to Finish, as that key may follow later.
         if (!position || *position < 1 || *position > 10'000 || f[1].empty()) {
           return Refuse(why, "vcard = <position>, <data> is wanted");
         }
         o.vcards[static_cast<int>(*position)] = f[1];
         return true;
       })},
  };
}

// The same keys serve the general timing, the timing of one command and the entry timing; the
// caller chooses which one is filled.
std::vector<std::pair<std::string, Setter>> Parser::TimingKeys(AnswerTiming& t) {
  return {
      {"latency-ms", NumberOf(t.latencyMs, 0, 600'000)},
      {"chunk-size", NumberOf(t.chunkSize, 0, 65'536)},
      {"chunk-gap-ms", NumberOf(t.chunkGapMs, 0, 600'000)},
      {"bytes-per-second", NumberOf(t.bytesPerSecond, 0, 1'000'000)},
      {"cut-at", ListOf([&t](const std::vector<std::string>& f, std::string& why) {
         // A new list replaces the former one. The offsets are stored in the order written, and
         // zero or a negative number is refused.
         t.cutAt.clear();
         for (const std::string& item : f) {
           const std::optional<long> at = Integer(item);
           if (!at || *at <= 0) return Refuse(why, "byte offsets are wanted");
           t.cutAt.push_back(static_cast<std::size_t>(*at));
         }
         return true;
       })},
  };
}

// Fills the quirks of the settings, which start from their defaults, so a scenario names only
// those in which its phone differs.
std::vector<std::pair<std::string, Setter>> Parser::QuirkKeys() {
  PhoneQuirks& q = s_.settings.quirks;
  return {
      {"echo-always-on", FlagOf(q.echoAlwaysOn)},
      {"missing-final-ok", ListOf([&q](const std::vector<std::string>& names, std::string&) {
         // Names are added to those already there: giving the key twice joins both lists. The
         // names keep their case.
         for (const std::string& name : names) q.missingFinalOk.insert(name);
         return true;
       })},
      {"extra-blank-lines", NumberOf(q.extraBlankLines, 0, 10)},
      {"compact-info-lines", FlagOf(q.compactInfoLines)},
      {"identity-prefix", FlagOf(q.identityPrefix)},
      {"automatic-rate-command", FlagOf(q.automaticRateCommand)},
      {"sim-busy-ms", NumberOf(q.simBusyMs, 0, 3'600'000)},
      {"needs-format-before-listing", FlagOf(q.needsFormatBeforeListing)},
      {"phonebook-text-unquoted", FlagOf(q.phoneBookTextUnquoted)},
      {"phonebook-max-per-command", NumberOf(q.phoneBookMaxPerCommand, 0, 10'000)},
      {"phonebook-extra-field", TextOf(q.phoneBookExtraField)},
      {"phonebook-text-prefix", TextOf(q.phoneBookTextPrefix)},
      {"phonebook-numbers-in-charset", FlagOf(q.phoneBookNumbersInCharset)},
      {"ucs2-text-plain", FlagOf(q.ucs2TextPlain)},
      {"ucs2-text-with-80", FlagOf(q.ucs2TextWith80)},
      {"ucs2-eight-bit-hex-with-nul", FlagOf(q.ucs2EightBitHexWithNul)},
      {"plus-dropped-for-145", FlagOf(q.plusDroppedFor145)},
      {"empty-read-not-found", FlagOf(q.emptyReadNotFound)},
      {"operator-name-prefix", TextOf(q.operatorNamePrefix)},
      {"operator-groups-without-commas", FlagOf(q.operatorGroupsWithoutCommas)},
      {"operator-groups-on-lines", FlagOf(q.operatorGroupsOnLines)},
      {"read-status-code", NumberOf(q.readStatusCode, 0, 255)},
      {"pdu-without-service-centre", FlagOf(q.pduWithoutServiceCentre)},
      {"delete-empty-fails", FlagOf(q.deleteEmptyFails)},
      {"storage-answer-named", FlagOf(q.storageAnswerNamed)},
      {"clock-rejects-zone", FlagOf(q.clockRejectsZone)},
      {"data-call-answer", TextOf(q.dataCallAnswer)},
      {"voice-dial-without-semicolon", FlagOf(q.voiceDialWithoutSemicolon)},
      {"forwarding-per-class", FlagOf(q.forwardingPerClass)},
      {"call-list-underscore", FlagOf(q.callListUnderscore)},
      {"cdma-call-reports", FlagOf(q.cdmaCallReports)},
      {"accepted-commands", ListOf([&q](const std::vector<std::string>& names, std::string&) {
         // Adds to the set as well, so a long list may be spread over several lines.
         q.acceptedCommands.insert(names.begin(), names.end());
         return true;
       })},
      {"maker-version", TextOf(q.makerVersion)},
      {"auth-types", ListOf([&q](const std::vector<std::string>& items, std::string& why) {
         for (const std::string& item : items) {
           // Numbers before a bad one are already in the set when it is refused, which has no
           // effect as the parse then ends.
           const std::optional<long> type = Integer(item);
           if (!type || *type < 0 || *type > 255) return Refuse(why, "authentication types 0-255 are wanted");
           q.authTypes.insert(static_cast<int>(*type));
         }
         return true;
       })},
      {"hands-free-commands", FlagOf(q.handsFreeCommands)},
      {"indication-commands", FlagOf(q.indicationCommands)},
      {"voice-mail", ListOf([this](const std::vector<std::string>& items, std::string& why) {
         const std::optional<long> first = items.size() == 2 ? Integer(items[0]) : std::nullopt;
         const std::optional<long> second = items.size() == 2 ? Integer(items[1]) : std::nullopt;
         if (!first || !second) return Refuse(why, "two message counts are wanted");
         // The counts belong to the phone's state and not to its quirks. The setter reaches them
         // through the parser and so depends on it being alive.
         s_.state.maker.voiceMailFirst = static_cast<int>(*first);
         s_.state.maker.voiceMailSecond = static_cast<int>(*second);
         return true;
       })},
      {"application-state", NumberOf(q.applicationState, -1, 9)},
      {"receive-gain-commands", FlagOf(q.receiveGainCommands)},
      {"restart-report-ms", NumberOf(q.restartReportMs, 0, 600'000)},
      {"uim-card", FlagOf(q.uimCard)},
      {"operator-line-per-group", FlagOf(q.operatorLinePerGroup)},
  };
}

// The keys act in the order written, and an entry is checked against the limits as they are at
// that moment. Keys that change "first" or "size" therefore belong before the entries.
std::vector<std::pair<std::string, Setter>> Parser::PhoneBookKeys(PhoneBook& b) {
  return {
      {"first", NumberOf(b.first, 0, 65'535)},
      {"size", NumberOf(b.size, 1, 65'535)},
      {"number-length", NumberOf(b.numberLength, 1, 80)},
      {"text-length", NumberOf(b.textLength, 1, 255)},
      {"on-sim", FlagOf(b.onSim)},
      {"entry", ListOf([&b](const std::vector<std::string>& f, std::string& why) {
         // Three fields are wanted, but number and name may be empty: "entry = 3, , Ann" stores a
         // name alone.
         const std::optional<long> index = f.size() == 3 ? Integer(f[0]) : std::nullopt;
         if (!index) return Refuse(why, "entry = <position>, <number>, <name> is wanted");
         if (*index < b.first || *index > b.last()) return Refuse(why, "the position is outside the phone book");
         // The phone book commands read stored names as UTF-8, so bytes brought in by a \x escape
         // are checked here.
         if (!IsValidUtf8(f[2])) return Refuse(why, "the name is not UTF-8");
         // The number is stored as written, so an international one needs its '+': EntryLine
         // derives type 145 from it. A position given twice keeps the later entry.
         b.entries[static_cast<int>(*index)] = PhoneBookEntry{f[1], f[2]};
         return true;
       })},
  };
}

// The size may still change after messages for this memory were written down, as Finish compares
// them with the final one.
std::vector<std::pair<std::string, Setter>> Parser::MemoryKeys(MessageMemory& m) {
  return {{"size", NumberOf(m.size, 1, 65'535)}, {"on-sim", FlagOf(m.onSim)}};
}

// The setters fill the draft and not the memory. The order of the keys in the section does not
// matter, since nothing is encoded before Finish.
std::vector<std::pair<std::string, Setter>> Parser::MessageKeys(MessageDraft& d) {
  SmsMessage& m = d.message;
  return {
      {"type", [&m](const std::string& value, std::string& why) {
         const std::string t = Lower(Trim(value));
         if (t == "deliver") return Assign(m.type, SmsType::Deliver);
         if (t == "submit") return Assign(m.type, SmsType::Submit);
         if (t == "status-report") return Assign(m.type, SmsType::StatusReport);
         return Refuse(why, "deliver, submit or status-report is wanted");
       }},
      {"status", [&d](const std::string& value, std::string& why) {
         // The status is assigned before the check; an unknown word leaves it empty, and the
         // refusal then ends the parse.
         d.status = StatusOf(Trim(value));
         if (!d.status) return Refuse(why, "unread, read, unsent or sent is wanted");
         return true;
       }},
      {"coding", [&m](const std::string& value, std::string& why) {
         const std::string t = Lower(Trim(value));
         if (t == "gsm7") return Assign(m.coding, SmsCoding::Gsm7);
         if (t == "ucs2") return Assign(m.coding, SmsCoding::Ucs2);
         if (t == "8bit") return Assign(m.coding, SmsCoding::EightBit);
         return Refuse(why, "gsm7, ucs2 or 8bit is wanted");
       }},
      {"address", TextOf(m.address)},
      {"smsc", TextOf(m.smsc)},
      {"text", TextOf(m.text)},
      {"data", [&m](const std::string& value, std::string& why) {
         const std::optional<std::string> octets = FromHex(Trim(value));
         if (!octets) return Refuse(why, "hexadecimal octets are wanted");
         m.data = *octets;
         return true;
       }},
      {"time", TimeOf(m.timestamp)},
      {"discharge", TimeOf(m.discharge)},
      {"class", NumberOf(m.messageClass, -1, 3)},
      {"reference", NumberOf(m.reference, 0, 255)},
      {"report-status", NumberOf(m.reportStatus, 0, 255)},
      {"report-request", FlagOf(m.reportRequest)},
      {"validity", NumberOf(m.validity, -1, 255)},
      {"concat-reference", NumberOf(d.concatReference, 0, 255)},
      {"pdu", TextOf(d.pdu)},
  };
}

// Runs once, after the last line, for the checks that need the whole scenario: messages against
// their memories, and vCards against their range. Its reasons name the place themselves.
bool Parser::Finish(std::string& why) {
  for (const MessageDraft& d : drafts_) {
    const std::string where = "message at line " + std::to_string(d.line) + ": ";
    // Looked up only now, so a message may stand above the section that makes its memory. A
    // message does not create a memory itself.
    MessageMemory* memory = s_.state.FindMemory(d.memory);
    if (!memory) return Refuse(why, where + "no memory " + d.memory);
    std::vector<std::string> pdus;
    if (!d.pdu.empty()) {
      // A PDU from the scenario is decoded only to prove that it can be; what is stored is the
      // text as written.
      if (!DecodePdu(d.pdu)) return Refuse(why, where + "the PDU does not decode");
      pdus.push_back(d.pdu);
    } else {
      // The reference is a single octet, so the low byte of the position serves when none is
      // given: position 300 gives 44.
      const unsigned reference = d.concatReference >= 0 ? static_cast<unsigned>(d.concatReference) : static_cast<unsigned>(d.index & 0xFF);
      // A message too long for one PDU becomes several parts, all under the one reference, and
      // each part gets a PDU of its own.
      for (const SmsMessage& part : SplitLongMessage(d.message, reference)) {
        const std::optional<EncodedPdu> pdu = EncodePdu(part);
        if (!pdu) return Refuse(why, where + "the message has no PDU form");
        pdus.push_back(pdu->hex);
      }
    }
    // Used when the section gave no status. It goes by the type key even if a PDU was given, so a
    // PDU to be sent needs its type or status beside it.
    const MessageStatus fallback = d.message.type == SmsType::Submit ? MessageStatus::StoredUnsent : MessageStatus::ReceivedRead;
    for (std::size_t i = 0; i < pdus.size(); ++i) {
      // The parts take positions in a row: a message of three parts at position 5 fills 5, 6 and
      // 7.
      const int index = d.index + static_cast<int>(i);
      if (index > memory->size) return Refuse(why, where + "the position is outside the memory");
      // The later section loses when two meet, also through parts: a message of two parts at 1
      // collides with one written for position 2.
      if (memory->messages.contains(index)) return Refuse(why, where + "position " + std::to_string(index) + " is taken");
      memory->messages[index] = StoredMessage{d.status.value_or(fallback), pdus[i]};
    }
  }
  // A position of the indexed vCard memory is an entry of the "ME" phone
  // book too, as the phone lists it.
  const ObjectStoreState& store = s_.state.objectStore;
  for (const auto& [position, data] : store.vcards) {
    // Checked here because range and vCards may be given in any order.
    if (position < store.vcardFirst || position > store.vcardLast) {
      return Refuse(why, "vcard position " + std::to_string(position) + " is outside vcard-range");
    }
    // A phone without an "ME" book keeps its vCards and simply gets no entries for them.
    if (PhoneBook* book = s_.state.FindPhoneBook("ME")) {
      // Replaces an entry the scenario gave at the same position. The entry for position 3 has no
      // number and the name "vCard 3".
      book->entries[position] = PhoneBookEntry{"", "vCard " + std::to_string(position)};
    }
  }
  return true;
}

}  // namespace

std::optional<PhoneScenario> PhoneScenario::Parse(std::string_view text, std::string* error) {
  // Must stay in place while the parser is used, since the setters hold references into it.
  // Whatever the text does not set keeps its default.
  PhoneScenario scenario;
  Parser parser(scenario);
  std::istringstream in{std::string(text)};
  std::string raw;
  int number = 0;
  std::string why;
  // Puts the number of the line being read before the reason. A caller that passes no error string
  // just gets nothing back.
  const auto fail = [&](const std::string& message) {
    if (error) *error = "line " + std::to_string(number) + ": " + message;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++number;
    // Trimming also takes off the '\r' that getline leaves on lines ending in CR LF.
    const std::string line = Trim(raw);
    // '#' and ';' start a comment only as the first character of a line; further on they belong to
    // the value, so "*99#" can be written as it is.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, as it is its own last character; the length less two below
      // therefore cannot wrap.
      if (line.back() != ']') return fail("a section header ends with ']'");
      if (!parser.Section(Trim(std::string_view(line).substr(1, line.size() - 2)), number, why)) return fail(why);
      continue;
    }
    // The first '=' divides the line and later ones stay in the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("key = value is wanted");
    // Only the key is trimmed and lowered. The value goes on untouched, since blanks inside quotes
    // count and each setter trims as it needs.
    if (!parser.Key(Lower(Trim(std::string_view(line).substr(0, eq))), line.substr(eq + 1), why)) return fail(why);
  }
  if (!parser.Finish(why)) {
    // No line number is put in front: reading is over, and the number would be that of the last
    // line.
    if (error) *error = why;
    return std::nullopt;
  }
  return scenario;
}

std::optional<PhoneScenario> PhoneScenario::Load(const std::filesystem::path& file, std::string* error) {
  // Parse does the work, so a scenario from a file and one given as text obey the same rules and
  // report their errors alike.
  return ParseFile<PhoneScenario>(file, error);
}

}  // namespace nuvtest
