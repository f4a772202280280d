#pragma once
// What the simulated phone holds: identity, SIM and its codes, phone books,
// message memories, network, calls and call settings. Plain data, filled by
// a scenario (PhoneScenario.h) or by a test, changed by the AT commands
// (StatefulPhone.h) and read back by tests to check what the host did.
//
// Texts are UTF-8. Phone numbers are kept as dialled, with a leading '+'
// when international (the type of address 145 follows from it).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/phonesim/PacketDataState.h"
#include "testing/phonesim/ObjectStoreState.h"
#include "testing/phonesim/PhoneText.h"
#include "testing/phonesim/SmsPdu.h"

namespace nuvtest {

struct PhoneIdentity {
  std::string manufacturer = "Velmoran";
  std::string model = "VX-1";
  std::string revision = "1.00";     // may hold line breaks: several answer lines
  std::string serialNumber = "351234567890125";  // IMEI
  std::string imsi = "262019876543210";
  std::map<int, std::vector<std::string>> infoLines;  // ATI<n>; ATI/ATI0 default to maker, model, revision
  bool plainInfoRefused = false;     // a bare ATI (and ATI0 without lines of its own) gives ERROR
  std::string faxClasses = "0";      // the +FCLASS=? answer
  std::string capabilities = "+CGSM,+FCLASS,+DS";  // the +GCAP answer
};

enum class SimState { Ready, PinNeeded, PukNeeded, Blocked, Missing };

struct SimCard {
  SimState state = SimState::Ready;
  std::string pin = "0000";
  std::string puk = "12345678";
  std::string pin2 = "1111";
  std::string puk2 = "87654321";
  std::string phoneCode = "0000";        // facility "PS"
  std::string barringPassword = "0000";  // network facilities ("AO", "OI", ...)
  int pinAttempts = 3;     // left before the PUK is needed
  int pukAttempts = 10;    // left before the SIM is blocked
  int pin2Attempts = 3;
  bool pinLock = false;    // facility "SC": the PIN is asked at power-on
  bool fixedDialling = false;  // facility "FD"
  bool phoneLock = false;      // facility "PS"
  std::set<std::string> barred;  // active barring facilities

  static constexpr int kPinAttempts = 3;
  static constexpr int kPukAttempts = 10;
};

struct PhoneBookEntry {
  std::string number;  // "+49170..." for an international number
  std::string text;    // UTF-8

  friend bool operator==(const PhoneBookEntry&, const PhoneBookEntry&) = default;
};

struct PhoneBook {
  std::string name;  // "SM", "ME", "ON", "MN", "FD", ...
  int first = 1;
  int size = 100;
  int numberLength = 20;
  int textLength = 14;          // GSM septets
  bool onSim = true;            // needs the SIM ready
  std::map<int, PhoneBookEntry> entries;

  [[nodiscard]] int last() const { return first + size - 1; }
  // A phone that keeps fewer characters of a Unicode name than its record
  // holds (a coding of its own): that many; -1 the record's rule.
  int unicodeChars = -1;
  // Characters of a name that needs UCS2 on the SIM (the 0x80 coding).
  [[nodiscard]] int UnicodeTextLength() const {
    if (unicodeChars >= 0) return unicodeChars;
    return textLength > 1 ? (textLength - 1) / 2 : 0;
  }
};

// 27.005 <stat> values in PDU mode.
enum class MessageStatus { ReceivedUnread = 0, ReceivedRead = 1, StoredUnsent = 2, StoredSent = 3 };

struct StoredMessage {
  MessageStatus status = MessageStatus::ReceivedUnread;
  std::string pdu;  // hexadecimal, with the service-centre part
};

struct MessageMemory {
  std::string name;  // "SM", "ME", "MT", "SR", ...
  int size = 30;
  bool onSim = true;
  std::map<int, StoredMessage> messages;  // 1-based index

  [[nodiscard]] std::optional<int> FirstFree() const;
};

struct Operator {
  std::string longName;
  std::string shortName;
  std::string numeric;  // "26201"
  int status = 1;       // 27.007: 0 unknown, 1 available, 2 current, 3 forbidden
};

struct NetworkState {
  int registration = 1;  // +CREG <stat>: 0 not, 1 home, 2 searching, 3 denied, 5 roaming
  std::string areaCode = "00C3";
  std::string cellId = "1A2B";
  std::vector<Operator> operators{{"Velnet Mobile", "Velnet", "26201", 2}, {"Orvant", "Orvant", "26202", 1}};
  int selectionMode = 0;  // +COPS <mode>
  int signal = 20;        // +CSQ <rssi>
  int bitErrors = 0;      // +CSQ <ber>
  int powerSource = 0;    // +CBC <bcs>
  int charge = 80;        // +CBC <bcl>
  int functionality = 1;  // +CFUN
  bool packetAttached = true;

  [[nodiscard]] const Operator* Current() const;
};

struct Call {
  int id = 1;
  bool incoming = false;
  int state = 0;  // +CLCC <stat>: 0 active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting
  int mode = 0;   // 0 voice, 1 data
  bool multiparty = false;
  std::string number;
};

// What the far end of an outgoing call does.
enum class RemoteAnswer { Answers, Busy, NoAnswer, Rejects };

struct CallForwarding {
  int reason = 0;
  int classes = 7;
  bool active = false;
  std::string number;
  int noReplyTime = 20;
};

struct CallSettings {
  RemoteAnswer remoteAnswer = RemoteAnswer::Answers;
  std::map<std::string, RemoteAnswer> remoteAnswerByNumber;
  std::uint32_t remoteAnswerMs = 2000;  // dialling -> answered, busy, ...
  int waitingClasses = 0;               // +CCWA: classes with call waiting on
  std::vector<CallForwarding> forwardings;
  int clirProvision = 4;                // +CLIR <m>: temporary mode, presentation allowed
  int clipProvision = 1;                // +CLIP <m>
  std::string keysPressed;              // every +CKPD key sequence, in order
};

// A message the host sent (+CMGS, +CMSS), as the network received it.
struct SentMessage {
  std::string tpdu;  // hexadecimal, without the service-centre part
  SmsMessage message;
  int reference = 0;
};

// What the host set with the maker commands (MakerCommands.h).
struct MakerState {
  int authType = 0;            // ^SGAUTH
  int handsFreeMode = -1;      // ^SNFS (-1: never set)
  std::string handsFreeProfile;  // the ^SNFO values as sent
  int ringIndicator = 0;       // _ONRI
  int voiceMailIndication = 0; // _OCVMI=
  int voiceMailFirst = 0;      // the waiting messages _OCVMI? reports
  int voiceMailSecond = 0;
  int receiveGain = -1;        // +VGR (-1: never set)
  int speaker = -1;            // +SPEAKER
};

struct PhoneState {
  PhoneIdentity identity;
  SimCard sim;
  std::vector<PhoneBook> phoneBooks{PhoneBook{"SM", 1, 250, 20, 14, true, {}}, PhoneBook{"ME", 1, 500, 40, 30, false, {}}};
  std::vector<MessageMemory> memories{MessageMemory{"SM", 30, true, {}}, MessageMemory{"ME", 100, false, {}}};
  std::vector<TeCharset> charsets{TeCharset::Gsm, TeCharset::Ucs2, TeCharset::Utf8, TeCharset::Ira};
  bool pduMode = true;   // +CMGF=0 offered
  bool textMode = true;  // +CMGF=1 offered
  std::string serviceCentre = "+491710760000";
  NetworkState network;
  PacketDataState packet;
  std::vector<Call> calls;
  CallSettings callSettings;
  // Commands ("+CCWA") the network or the subscription refuses for now:
  // every form of them is answered "+CME ERROR: <n>" with this number.
  std::map<std::string, int> refusedCommands;
  std::vector<SentMessage> sent;
  int nextReference = 1;
  int volume = 2;
  bool mute = false;
  // The phone's clock: its local time at `clockSetTick` (TickCount64), as
  // Unix seconds of the wall-clock reading, and its zone in quarter hours.
  std::optional<std::int64_t> clockLocalSeconds;  // unset: the platform's UTC time
  std::uint64_t clockSetTick = 0;
  int clockZoneQuarters = 0;
  ObjectStoreState objectStore;  // the maker's object store (empty version: none)
  MakerState maker;

  [[nodiscard]] PhoneBook* FindPhoneBook(const std::string& name);
  [[nodiscard]] MessageMemory* FindMemory(const std::string& name);
  [[nodiscard]] const PhoneBook* FindPhoneBook(const std::string& name) const;
  [[nodiscard]] const MessageMemory* FindMemory(const std::string& name) const;
};

}  // namespace nuvtest
