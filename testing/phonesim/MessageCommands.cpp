/*
 * Answers the short-message commands of a simulated phone and plays the network's side when a
 * message arrives. Messages are kept as PDU hex under numbered positions in named memories; text
 * mode is only a view, decoded on listing and encoded on entry. Handlers check the form and
 * arguments first, then reach a memory through Memory() or Stored(), which put the error in the
 * reply themselves, so a null result means just return. Write and Send work in two steps: the
 * command line is checked, then a callback takes the entry after the prompt. Send and SendStored
 * meet in Transmit(), and settings live in ctx.session and ctx.state.
 */
#include "testing/phonesim/MessageCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace nuvtest {
namespace {

// The filter value for all messages: the number 4 in PDU mode, and in text mode the position of
// "ALL" in kTextStatus. The two must stay equal, since StatusFilter returns either one.
constexpr int kAllMessages = 4;
// The order is fixed: the first four words stand at the numeric values of MessageStatus, and the
// code casts in both directions. "ALL" is a filter and no status, so it must stay last.
constexpr std::array<std::string_view, 5> kTextStatus = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT", "ALL"};

bool TextMode(const CommandContext& ctx) { return ctx.session.messageFormat == 1; }
// The same mistake has a different error code in each mode, so handlers ask here instead of naming
// a code.
int ParameterError(const CommandContext& ctx) { return TextMode(ctx) ? cms::kInvalidTextParameter : cms::kInvalidPduParameter; }

// A memory by name, checked for the SIM; the error in the reply otherwise.
MessageMemory* Memory(CommandContext& ctx, const std::string& name, Reply& reply) {
  MessageMemory* memory = ctx.state.FindMemory(name);
  if (!memory) {
    reply.Cms(cms::kNotAllowed);
    return nullptr;
  }
  // The SIM is asked on every access, not just when +CPMS chooses the memory, so a memory chosen
  // earlier still gives an error once the SIM is not ready.
  if (memory->onSim) {
    if (const std::optional<int> problem = ctx.SimProblemForMessages()) {
      reply.Cms(*problem);
      return nullptr;
    }
  }
  return memory;
}

// The message at the position the first argument names; the error in the reply otherwise.
StoredMessage* Stored(CommandContext& ctx, const std::string& memoryName, const ArgList& args, Reply& reply) {
  // The pointer returned points into the memory's own map, so a caller changes the kept message
  // through it. It must not be held across a prompt, as the message may be deleted meanwhile.
  MessageMemory* memory = Memory(ctx, memoryName, reply);
  if (!memory) return nullptr;
  const std::optional<long> index = args.Number(0);
  if (!args.ok() || !index) {
    reply.Cms(ParameterError(ctx));
    return nullptr;
  }
  // Positions are keys, not a running count: after a deletion the gap stays, and asking for it
  // gives kInvalidIndex.
  const auto it = memory->messages.find(static_cast<int>(*index));
  if (it == memory->messages.end()) {
    reply.Cms(cms::kInvalidIndex);
    return nullptr;
  }
  return &it->second;
}

// Counts octets, not hex digits, and leaves out the service centre in front, as the length field
// of the PDU-mode answers requires. A PDU that cannot be split counts as 0.
std::size_t TpduLength(const std::string& pdu) { return TpduOctets(pdu).value_or("").size(); }

// The PDU as the phone lists it.
std::string ListedPdu(const CommandContext& ctx, const std::string& pdu) {
  // With the quirk the service centre is cut from the listed PDU. The length from TpduLength()
  // fits both forms, because it never counts that part.
  if (!ctx.quirks().pduWithoutServiceCentre) return pdu;
  return ToHex(TpduOctets(pdu).value_or(""));
}

// The quirk changes only the number shown for a read message. Other statuses show their enum
// value, and filtering in List still goes by the real status.
int PduStatus(const CommandContext& ctx, MessageStatus status) {
  return status == MessageStatus::ReceivedRead ? ctx.quirks().readStatusCode : static_cast<int>(status);
}

// The <stat> filter of +CMGL: 0..3, or 4 for all; nullopt when malformed.
std::optional<int> StatusFilter(const CommandContext& ctx, const AtCommand& c) {
  // A bare +CMGL lists the received unread messages, status 0, in both modes.
  if (c.form == AtForm::Action) return 0;
  const ArgList args(c.args);
  if (!args.ok() || args.size() != 1) return std::nullopt;
  if (!TextMode(ctx)) {
    const std::optional<long> n = args.Number(0);
    if (!n || *n < 0 || *n > kAllMessages) return std::nullopt;
    return static_cast<int>(*n);
  }
  // Text mode takes the words exactly as they stand in kTextStatus, so a number or a word in lower
  // case is malformed here.
  const std::optional<std::string> word = args.Text(0);
  for (std::size_t i = 0; word && i < kTextStatus.size(); ++i) {
    if (*word == kTextStatus[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string TextData(const CommandContext& ctx, const SmsMessage& m, const PduFields& f) {
  // Bit 0x40 of the first octet says that the user data begins with a header. Such data, like
  // 8-bit and UCS2 data, goes out as hex; only plain GSM text is converted to the host's character
  // set.
  if ((f.firstOctet & 0x40) != 0 || m.coding != SmsCoding::Gsm7) return ToHex(f.userData);
  return ctx.Te(m.text);
}

std::string TypeOf(const std::string& address) { return std::to_string(AddressType(address)); }

// The part that +CMGL, +CMGR and +CDS share for a status report. There is no data line, as a
// report carries no text.
std::string StatusReportFields(const SmsMessage& m, const PduFields& f) {
  return std::to_string(f.firstOctet) + "," + std::to_string(m.reference) + "," + Quoted(m.address) + "," +
         TypeOf(m.address) + "," + Quoted(FormatAtTime(m.timestamp)) + "," + Quoted(FormatAtTime(m.discharge)) + "," +
         std::to_string(m.reportStatus);
}

// One message in text mode: the header fields of +CMGL (listed) or +CMGR,
// and the data line; nullopt for a PDU that does not decode.
std::optional<std::string> TextEntry(const CommandContext& ctx, const StoredMessage& stored, bool listed) {
  PduFields f;
  const std::optional<SmsMessage> decoded = DecodePdu(stored.pdu, true, nullptr, &f);
  if (!decoded) return std::nullopt;
  const SmsMessage& m = *decoded;
  // Works only because the status values are the positions of the words in kTextStatus.
  const std::string stat = Quoted(kTextStatus[static_cast<std::size_t>(stored.status)]);
  if (m.type == SmsType::StatusReport) return stat + "," + StatusReportFields(m, f);
  const bool headers = ctx.session.showTextHeaders;
  const std::string length = std::to_string(f.userDataLength);
  // The comma after the address opens the empty name field. A received message then reads
  // address,,time, and a stored one in a listing address,, with the time left empty.
  std::string line = stat + "," + ctx.QuotedTe(m.address) + ",";
  if (m.type == SmsType::Deliver) {
    line += "," + Quoted(FormatAtTime(m.timestamp));
  } else if (listed) {
    line += ",";
  }
  if (headers && listed) line += "," + TypeOf(m.address) + "," + length;
  // +CMGR gives more header fields than +CMGL: first octet, protocol, coding and service centre as
  // well. The validity field exists only for a SUBMIT, and stays empty when the message has none
  // (negative).
  if (headers && !listed) {
    line += "," + TypeOf(m.address) + "," + std::to_string(f.firstOctet) + "," + std::to_string(m.protocolId) + "," +
            std::to_string(f.dataCoding) + ",";
    if (m.type == SmsType::Submit) line += (m.validity >= 0 ? std::to_string(m.validity) : std::string()) + ",";
    line += ctx.QuotedTe(m.smsc) + "," + TypeOf(m.smsc) + "," + length;
  }
  return line + "\r\n" + TextData(ctx, m, f);
}

// The PDU the host wrote after the prompt, checked against its announced TPDU length.
std::optional<std::string> CheckedPdu(std::string_view entry, long length) {
  std::string hex;
  // Line breaks and blanks are dropped and letters put in upper case, so the same PDU is kept in
  // one form however the host typed it.
  for (char c : entry) {
    if (c != '\r' && c != '\n' && c != ' ') hex.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  const std::optional<std::string> tpdu = TpduOctets(hex);
  // The announced length counts the TPDU alone. For a PDU of "00" (no service centre) and 14 more
  // octets the host must announce 14, not 15.
  if (!tpdu || static_cast<long>(tpdu->size()) != length || !DecodePdu(hex)) return std::nullopt;
  return hex;
}

// A text-mode message from its entry and the +CSMP parameters.
std::optional<SmsMessage> TextSubmit(const CommandContext& ctx, const std::string& address, std::string_view entry) {
  const Session& s = ctx.session;
  SmsMessage m;
  m.type = SmsType::Submit;
  m.address = address;
  m.smsc = ctx.state.serviceCentre;
  // Bits 3 and 4 of the first octet give the validity format, and only format 2, relative, uses
  // the stored validity. For 17, (17 >> 3) & 3 is 2, so it counts; for 1 it is 0 and the message
  // has no validity. With 49, bit 0x20 asks for a report as well.
  m.validity = ((s.textFirstOctet >> 3) & 3) == 2 ? s.textValidity : -1;
  m.reportRequest = (s.textFirstOctet & 0x20) != 0;
  m.replyPath = (s.textFirstOctet & 0x80) != 0;
  m.protocolId = s.textProtocol;
  const unsigned dcs = static_cast<unsigned>(s.textCoding);
  // Bits 2 and 3 of the coding choose the alphabet: 0 gives GSM text, 4 gives 1 and so 8-bit data,
  // 8 gives 2 and so UCS2. Bit 0x10 says that the low two bits hold a class, so 17 is GSM text of
  // class 1.
  const unsigned alphabet = (dcs >> 2) & 3;
  if (dcs & 0x10) m.messageClass = static_cast<int>(dcs & 3);
  if (alphabet == 0) {
    const std::optional<std::string> text = FromTe(entry, s.charset);
    if (!text) return std::nullopt;
    // Characters without a GSM form go as '?', as phones do.
    m.text = GsmToUtf8(ToTe(*text, TeCharset::Gsm)).value_or("");
    return m;
  }
  // For 8-bit and UCS2 the host writes hex digits, not characters, so the session's character set
  // plays no part. Anything that is not hex fails the whole entry.
  const std::optional<std::string> octets = FromHex(entry);
  if (!octets) return std::nullopt;
  if (alphabet == 1) {
    m.coding = SmsCoding::EightBit;
    m.data = *octets;
    return m;
  }
  const std::optional<std::string> text = Utf16BeToUtf8(*octets);
  if (!text) return std::nullopt;
  m.coding = SmsCoding::Ucs2;
  m.text = *text;
  return m;
}

// The destination of a text-mode command: the address and its type.
std::optional<std::string> Destination(const CommandContext& ctx, const ArgList& args) {
  const std::optional<std::string> te = args.Text(0);
  // No address is an empty string, while nullopt means an address that cannot be converted.
  // Callers need the difference: Write stores a message without a destination, Send refuses it.
  if (!te) return std::string();
  std::optional<std::string> address = FromTe(*te, ctx.session.charset);
  if (!address) return std::nullopt;
  const std::optional<long> type = args.Number(1);
  // Type 145 is an international number, marked here by a leading plus: "123" with 145 becomes
  // "+123", and "+123" stays as it is.
  if (type && *type == 145 && !address->starts_with("+")) *address = "+" + *address;
  return address;
}

// Hands out the current reference and steps to the next. 254 is followed by 255, and 255 by 255 %
// 255 + 1 = 1, so a step never leads to 0 or past one octet.
int NextReference(PhoneState& state) {
  const int reference = state.nextReference;
  state.nextReference = state.nextReference % 255 + 1;
  return reference;
}

// The network takes a message: recorded, with the reference the phone gives it.
std::optional<int> Transmit(CommandContext& ctx, SmsMessage message, Reply& reply) {
  const NetworkState& net = ctx.state.network;
  const auto fail = [&reply](int code) {
    reply.Cms(code);
    return std::optional<int>();
  };
  // All refusals come before NextReference(), so a message that was not sent uses up no reference
  // and leaves no record.
  if (!net.Current() || net.functionality != 1) return fail(cms::kNoNetwork);
  // A service centre in the message itself goes before the phone's own. The message is a copy, so
  // filling it in does not touch the caller's.
  if (message.smsc.empty()) message.smsc = ctx.state.serviceCentre;
  if (message.smsc.empty()) return fail(cms::kSmscUnknown);
  const int reference = NextReference(ctx.state);
  // A message that cannot be encoded is still recorded, with an empty TPDU, so callers must check
  // beforehand. The reference is set after encoding: it appears in the record's message and
  // reference, but is not put into the recorded TPDU.
  const std::optional<EncodedPdu> pdu = EncodePdu(message);
  const std::string tpdu = pdu ? ToHex(TpduOctets(pdu->hex).value_or("")) : std::string();
  message.reference = reference;
  ctx.state.sent.push_back(SentMessage{tpdu, message, reference});
  return reference;
}

// Each flag removes what the one before it does and more: 1 read, 2 also sent, 3 also unsent, 4
// also unread. Flag 0 means a single position and is handled in Delete before this is called.
bool Removable(MessageStatus status, long flag) {
  switch (flag) {
    case 1: return status == MessageStatus::ReceivedRead;
    case 2: return status == MessageStatus::ReceivedRead || status == MessageStatus::StoredSent;
    case 3: return status != MessageStatus::ReceivedUnread;
    default: return true;
  }
}

}  // namespace

bool MessageCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // A new command needs an entry here and a handler of the same signature. Handlers get all they
  // work on through ctx, as the class declares no fields of its own.
  static constexpr HandlerEntry<MessageCommands> kHandlers[] = {
      {"+CMGF", &MessageCommands::Format},         {"+CPMS", &MessageCommands::Memories},
      {"+CMGL", &MessageCommands::List},           {"+CMGR", &MessageCommands::ReadOne},
      {"+CMGW", &MessageCommands::Write},          {"+CMGS", &MessageCommands::Send},
      {"+CMSS", &MessageCommands::SendStored},     {"+CMGD", &MessageCommands::Delete},
      {"+CNMI", &MessageCommands::Indication},     {"+CSCA", &MessageCommands::ServiceCentre},
      {"+CSMP", &MessageCommands::TextParameters}, {"+CSDH", &MessageCommands::ShowHeaders},
      {"+CSMS", &MessageCommands::Service},
  };
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void MessageCommands::Format(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const PhoneState& st = ctx.state;
  if (c.form == AtForm::Read) return reply.Line("+CMGF: " + std::to_string(ctx.session.messageFormat));
  if (c.form == AtForm::Test) {
    // Names only the modes this phone has: "(0,1)" for both, "(0)" or "(1)" for one.
    return reply.Line(std::string("+CMGF: (") + (st.pduMode ? "0" : "") + (st.pduMode && st.textMode ? "," : "") +
                      (st.textMode ? "1" : "") + ")");
  }
  const ArgList args(c.args);
  bool bad = !args.ok();
  const long mode = args.NumberOr(0, 0, bad);
  if (c.form != AtForm::Set || bad) return reply.Error();
  if ((mode == 0 && !st.pduMode) || (mode == 1 && !st.textMode) || mode < 0 || mode > 1) return reply.Cms(cms::kNotSupported);
  ctx.session.messageFormat = static_cast<int>(mode);
  // Set even when the mode does not change, because List and ReadOne look at this flag, not at the
  // mode, on phones that want +CMGF first.
  ctx.session.messageFormatSet = true;
}

void MessageCommands::Memories(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  Session& s = ctx.session;
  if (c.form == AtForm::Test) {
    std::string names;
    for (const MessageMemory& m : ctx.state.memories) names += (names.empty() ? "" : ",") + Quoted(m.name);
    return reply.Line("+CPMS: (" + names + "),(" + names + "),(" + names + ")");
  }
  // The order is that of the command's arguments and of the counts in the answer.
  std::string* slots[] = {&s.readMemory, &s.writeMemory, &s.receiveMemory};
  if (c.form == AtForm::Set) {
    const ArgList args(c.args);
    if (!args.ok() || !args.Present(0) || args.size() > 3) return reply.Cms(cms::kNotAllowed);
    // Names are gathered in a copy, so an unknown second or third name leaves all three choices as
    // they were. An argument left out keeps its memory: "SM","ME" changes reading and writing but
    // not receiving.
    std::string chosen[3] = {s.readMemory, s.writeMemory, s.receiveMemory};
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!args.Present(i)) continue;
      if (!Memory(ctx, *args.Text(i), reply)) return;
      chosen[i] = *args.Text(i);
    }
    for (std::size_t i = 0; i < 3; ++i) *slots[i] = chosen[i];
  } else if (c.form != AtForm::Read) {
    return reply.Error();
  } else if (const MessageMemory* reading = ctx.state.FindMemory(s.readMemory); reading && reading->onSim) {
    // A SIM not ready (busy after the PIN, locked) has no counts to give.
    if (const std::optional<int> problem = ctx.SimProblemForMessages()) return reply.Cms(*problem);
  }
  // Set and Read share this answer. Read names each memory before its used and total counts; Set
  // gives the bare numbers, such as 3,10,3,10,3,10, unless the quirk asks for names. The line is
  // sent only after all three memories are found, so an error never follows half an answer.
  std::string line = "+CPMS: ";
  for (std::size_t i = 0; i < 3; ++i) {
    const MessageMemory* m = Memory(ctx, *slots[i], reply);
    if (!m) return;
    if (i > 0) line += ",";
    if (c.form == AtForm::Read || ctx.quirks().storageAnswerNamed) line += Quoted(m->name) + ",";
    line += std::to_string(m->messages.size()) + "," + std::to_string(m->size);
  }
  reply.Line(line);
}

void MessageCommands::List(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) {
    if (!TextMode(ctx)) return reply.Line("+CMGL: (0-4)");
    std::string words;
    for (std::string_view w : kTextStatus) words += (words.empty() ? "" : ",") + Quoted(w);
    return reply.Line("+CMGL: (" + words + ")");
  }
  if (c.form == AtForm::Read) return reply.Error();
  if (ctx.quirks().needsFormatBeforeListing && !ctx.session.messageFormatSet) return reply.Cms(cms::kNotAllowed);
  MessageMemory* memory = Memory(ctx, ctx.session.readMemory, reply);
  if (!memory) return;
  const std::optional<int> filter = StatusFilter(ctx, c);
  if (!filter) return reply.Cms(ParameterError(ctx));
  for (auto& [index, stored] : memory->messages) {
    if (*filter != kAllMessages && static_cast<int>(stored.status) != *filter) continue;
    const std::string head = "+CMGL: " + std::to_string(index) + ",";
    if (TextMode(ctx)) {
      // A PDU that does not decode is left out and the listing goes on, whereas ReadOne answers an
      // error for it.
      if (const std::optional<std::string> entry = TextEntry(ctx, stored, true)) reply.Line(head + *entry);
    } else {
      // The two commas enclose the name field, which is always empty here.
      reply.Line(head + std::to_string(PduStatus(ctx, stored.status)) + ",," + std::to_string(TpduLength(stored.pdu)) +
                 "\r\n" + ListedPdu(ctx, stored.pdu));
    }
    // Done after the line is built, so this listing still shows the message as unread and the next
    // one shows it as read.
    if (stored.status == MessageStatus::ReceivedUnread) stored.status = MessageStatus::ReceivedRead;
  }
}

void MessageCommands::ReadOne(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form != AtForm::Set) return reply.Error();
  if (ctx.quirks().needsFormatBeforeListing && !ctx.session.messageFormatSet) return reply.Cms(cms::kNotAllowed);
  StoredMessage* found = Stored(ctx, ctx.session.readMemory, ArgList(c.args), reply);
  if (!found) return;
  StoredMessage& stored = *found;
  if (TextMode(ctx)) {
    const std::optional<std::string> entry = TextEntry(ctx, stored, false);
    if (!entry) return reply.Cms(cms::kPhoneFailure);  // a PDU the phone itself cannot read
    reply.Line("+CMGR: " + *entry);
  } else {
    reply.Line("+CMGR: " + std::to_string(PduStatus(ctx, stored.status)) + ",," + std::to_string(TpduLength(stored.pdu)) +
               "\r\n" + ListedPdu(ctx, stored.pdu));
  }
  // Reached only when the message was shown: a text-mode failure returns earlier and leaves it
  // unread.
  if (stored.status == MessageStatus::ReceivedUnread) stored.status = MessageStatus::ReceivedRead;
}

void MessageCommands::Write(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Read) return reply.Error();
  // Checked before the prompt, so the host learns of an unusable memory before it writes the
  // message.
  if (!Memory(ctx, ctx.session.writeMemory, reply)) return;
  const ArgList args(c.args);
  const bool text = TextMode(ctx);
  bool bad = !args.ok();
  MessageStatus stat = MessageStatus::StoredUnsent;
  long length = 0;
  std::optional<std::string> address;
  if (text) {
    address = Destination(ctx, args);
    bad = bad || !address;
    if (args.Present(2)) {
      // The search ends before "ALL", which cannot be the status of a message.
      const auto known = kTextStatus.begin() + 4;
      const auto it = std::find(kTextStatus.begin(), known, *args.Text(2));
      bad = bad || it == known;
      if (it != known) stat = static_cast<MessageStatus>(it - kTextStatus.begin());
    }
  } else {
    length = args.NumberOr(0, -1, bad);
    // A status left out is 2, stored unsent, the same default as in text mode.
    const long status = args.NumberOr(1, 2, bad);
    bad = bad || length <= 0 || status < 0 || status > 3;
    if (!bad) stat = static_cast<MessageStatus>(status);
  }
  if (bad) return reply.Cms(ParameterError(ctx));
  // The callback runs after this handler has returned, so it captures copies only and takes ctx
  // and the reply as its own parameters. The mode is that of the command line, and the memory is
  // looked up again because the SIM or the choice may have changed by then.
  reply.Prompt([length, address, stat, text](std::string_view entry, bool cancelled, CommandContext& ctx, Reply& done) {
    if (cancelled) return;
    MessageMemory* memory = Memory(ctx, ctx.session.writeMemory, done);
    if (!memory) return;
    std::string pdu;
    if (text) {
      const std::optional<SmsMessage> m = TextSubmit(ctx, *address, entry);
      const std::optional<EncodedPdu> encoded = m ? EncodePdu(*m) : std::nullopt;
      if (!encoded) return done.Cms(cms::kInvalidTextParameter);
      pdu = encoded->hex;
    } else {
      const std::optional<std::string> checked = CheckedPdu(entry, length);
      if (!checked) return done.Cms(cms::kInvalidPduParameter);
      pdu = *checked;
      // Needs no check of its own, since CheckedPdu has already decoded this PDU.
      const SmsType type = DecodePdu(pdu)->type;
      const bool received = stat == MessageStatus::ReceivedUnread || stat == MessageStatus::ReceivedRead;
      // A SUBMIT may only be stored as unsent or sent, other types only as received. Both
      // mismatches make the sides equal: a SUBMIT with status 1 gives true and true, a DELIVER
      // with status 2 false and false.
      if ((type == SmsType::Submit) == received) return done.Cms(cms::kInvalidPduParameter);
    }
    const std::optional<int> index = memory->FirstFree();
    if (!index) return done.Cms(cms::kMemoryFull);
    memory->messages[*index] = StoredMessage{stat, pdu};
    done.Line("+CMGW: " + std::to_string(*index));
  });
}

void MessageCommands::Send(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form != AtForm::Set) return reply.Error();
  // Sending does not go through Memory(), so the SIM has to be asked here.
  if (const std::optional<int> problem = ctx.SimProblemForMessages()) return reply.Cms(*problem);
  const ArgList args(c.args);
  const bool text = TextMode(ctx);
  bool bad = !args.ok();
  long length = 0;
  std::optional<std::string> address;
  if (text) {
    address = Destination(ctx, args);
    if (!address || address->empty()) bad = true;
  } else {
    length = args.NumberOr(0, -1, bad);
    if (length <= 0) bad = true;
  }
  if (bad) return reply.Cms(ParameterError(ctx));
  reply.Prompt([length, address, text](std::string_view entry, bool cancelled, CommandContext& ctx, Reply& done) {
    if (cancelled) return;
    std::optional<SmsMessage> message;
    if (text) {
      message = TextSubmit(ctx, *address, entry);
      // A trial encoding whose result is dropped. It keeps a message without a PDU from
      // Transmit(), which would record it all the same.
      if (!message || !EncodePdu(*message)) return done.Cms(cms::kInvalidTextParameter);
    } else {
      const std::optional<std::string> checked = CheckedPdu(entry, length);
      if (checked) message = DecodePdu(*checked);
      if (!message || message->type != SmsType::Submit) return done.Cms(cms::kInvalidPduParameter);
    }
    // On failure Transmit() has already put the error in the reply, so nothing more is said.
    if (const std::optional<int> reference = Transmit(ctx, *message, done)) done.Line("+CMGS: " + std::to_string(*reference));
  });
}

void MessageCommands::SendStored(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  StoredMessage* stored = Stored(ctx, ctx.session.writeMemory, args, reply);
  if (!stored) return;
  std::optional<SmsMessage> message = DecodePdu(stored->pdu);
  // Only a SUBMIT can go out; a received message or a status report in the write memory is
  // refused.
  if (!message || message->type != SmsType::Submit) return reply.Cms(cms::kNotAllowed);
  if (args.Present(1)) {
    // Cuts off the index so that Destination() finds the address and type at positions 0 and 1:
    // 3,"+123",145 becomes "+123",145. The new address goes into the decoded copy, and the stored
    // PDU keeps its own.
    ArgList destination(c.args.substr(c.args.find(',') + 1));
    const std::optional<std::string> address = Destination(ctx, destination);
    if (!address) return reply.Cms(ParameterError(ctx));
    message->address = *address;
  }
  const std::optional<int> reference = Transmit(ctx, *message, reply);
  if (!reference) return;
  // Changed only once the network has taken the message, so a failed attempt leaves the status as
  // it was.
  stored->status = MessageStatus::StoredSent;
  reply.Line("+CMSS: " + std::to_string(*reference));
}

void MessageCommands::Delete(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // The memory comes before the forms are told apart, because the test answer needs it too: it
  // lists the positions in use.
  MessageMemory* memory = Memory(ctx, ctx.session.readMemory, reply);
  if (!memory) return;
  if (c.form == AtForm::Test) {
    std::string used;
    for (const auto& [index, stored] : memory->messages) used += (used.empty() ? "" : ",") + std::to_string(index);
    return reply.Line("+CMGD: (" + used + "),(0-4)");
  }
  const ArgList args(c.args);
  bool bad = !args.ok() || c.form != AtForm::Set;
  const long index = args.NumberOr(0, 0, bad);
  const long flag = args.NumberOr(1, 0, bad);
  if (bad || flag < 0 || flag > 4) return reply.Cms(ParameterError(ctx));
  // The index matters only with flag 0. Left out, it is 0 and fails the range check below; with
  // flags 1 to 4 it is ignored.
  if (flag == 0) {
    if (index < 1 || index > memory->size) return reply.Cms(cms::kInvalidIndex);
    // Deleting a free position within the range succeeds silently, unless the quirk makes it an
    // error.
    if (memory->messages.erase(static_cast<int>(index)) == 0 && ctx.quirks().deleteEmptyFails) reply.Cms(cms::kInvalidIndex);
    return;
  }
  std::erase_if(memory->messages, [flag](const auto& item) { return Removable(item.second.status, flag); });
}

void MessageCommands::Indication(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  int* values = ctx.session.newMessage;
  if (c.form == AtForm::Test) return reply.Line("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
  if (c.form == AtForm::Read) {
    std::string line = "+CNMI: ";
    for (int i = 0; i < 5; ++i) line += (i ? "," : "") + std::to_string(values[i]);
    return reply.Line(line);
  }
  const ArgList args(c.args);
  // The highest value of each field. The third also has a gap, 0 or 2 but not 1, which the loop
  // tests apart.
  static constexpr long kMax[5] = {2, 3, 2, 2, 1};
  bool bad = !args.ok() || c.form != AtForm::Set || args.size() > 5;
  // Values left out become 0 and do not keep their setting, unlike in TextParameters: 2,1 sets
  // 2,1,0,0,0. The session changes only after all five have passed.
  int fresh[5] = {};
  for (std::size_t i = 0; i < 5 && !bad; ++i) {
    const long v = args.NumberOr(i, 0, bad);
    if (v < 0 || v > kMax[i] || (i == 2 && v == 1)) bad = true;
    fresh[i] = static_cast<int>(v);
  }
  if (bad) return reply.Cms(cms::kNotSupported);
  std::copy(fresh, fresh + 5, values);
}

void MessageCommands::ServiceCentre(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Action) return reply.Error();
  if (const std::optional<int> problem = ctx.SimProblemForMessages()) return reply.Cms(*problem);
  std::string& centre = ctx.state.serviceCentre;
  if (c.form == AtForm::Read) return reply.Line("+CSCA: " + ctx.QuotedTe(centre) + "," + TypeOf(centre));
  const ArgList args(c.args);
  const std::optional<std::string> address = args.ok() ? Destination(ctx, args) : std::nullopt;
  // 208 is the type of an alphanumeric address, which cannot be a service centre. 21 characters
  // leave room for a plus and 20 digits.
  if (!address || AddressType(*address) == 208 || address->size() > 21) return reply.Cms(ParameterError(ctx));
  centre = *address;
}

void MessageCommands::TextParameters(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  Session& s = ctx.session;
  int* fields[] = {&s.textFirstOctet, &s.textValidity, &s.textProtocol, &s.textCoding};
  if (c.form == AtForm::Test) return;
  if (c.form == AtForm::Read) {
    return reply.Line("+CSMP: " + std::to_string(s.textFirstOctet) + "," + std::to_string(s.textValidity) + "," +
                      std::to_string(s.textProtocol) + "," + std::to_string(s.textCoding));
  }
  const ArgList args(c.args);
  bool bad = !args.ok() || c.form != AtForm::Set || args.size() > 4;
  int fresh[4] = {};
  for (std::size_t i = 0; i < 4 && !bad; ++i) {
    // A parameter left out keeps its present value: ,,0,8 changes only protocol and coding. All
    // four are written together at the end, so one bad value changes nothing.
    const long v = args.NumberOr(i, *fields[i], bad);
    if (v < 0 || v > 255) bad = true;
    fresh[i] = static_cast<int>(v);
  }
  if (bad) return reply.Cms(cms::kInvalidTextParameter);
  for (std::size_t i = 0; i < 4; ++i) *fields[i] = fresh[i];
}

void MessageCommands::ShowHeaders(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CSDH: (0,1)");
  if (c.form == AtForm::Read) return reply.Line(std::string("+CSDH: ") + (ctx.session.showTextHeaders ? "1" : "0"));
  const ArgList args(c.args);
  bool bad = !args.ok();
  const long v = args.NumberOr(0, 0, bad);
  if (bad || v < 0 || v > 1) return reply.Error();
  // Read by TextEntry, so it changes the text-mode answers of +CMGL and +CMGR.
  ctx.session.showTextHeaders = v == 1;
}

// The value is checked but not kept: setting 0 or 1 gives the same answer, and Read reports
// service 0 either way.
void MessageCommands::Service(const AtCommand& c, CommandContext&, Reply& reply) {
  if (c.form == AtForm::Test) return reply.Line("+CSMS: (0,1)");
  if (c.form == AtForm::Read) return reply.Line("+CSMS: 0,1,1,1");
  const ArgList args(c.args);
  const std::optional<long> v = args.Number(0);
  if (!args.ok() || !v || *v < 0 || *v > 1) return reply.Cms(cms::kNotSupported);
  reply.Line("+CSMS: 1,1,1");
}

std::optional<int> MessageCommands::Receive(const SmsMessage& message, CommandContext& ctx) {
  // Encoded before anything else, so a message without a PDU throws while memories and host are
  // still untouched.
  const std::optional<EncodedPdu> pdu = EncodePdu(message);
  if (!pdu) throw std::invalid_argument("the simulated network cannot carry this message");
  const int* cnmi = ctx.session.newMessage;
  const bool announce = cnmi[0] != 0;
  // The second +CNMI value 2 sends a message straight to the host, 3 only one of class 3. With 3,
  // a class 1 message is stored and announced by +CMTI. If the first value is 0, nothing goes to
  // the host and the message is stored.
  const bool direct = cnmi[1] == 2 || (cnmi[1] == 3 && message.messageClass == 3);
  if (announce && direct) {
    if (TextMode(ctx)) {
      // The PDU just made is decoded again only to fill the fields, from which TextData takes the
      // first octet and the raw user data.
      PduFields f;
      (void)DecodePdu(pdu->hex, true, nullptr, &f);
      ctx.unsolicited.Send("+CMT: " + ctx.QuotedTe(message.address) + ",," + Quoted(FormatAtTime(message.timestamp)) +
                               "\r\n" + TextData(ctx, message, f),
                           ctx.now);
    } else {
      ctx.unsolicited.Send("+CMT: ," + std::to_string(pdu->tpduLength) + "\r\n" + pdu->hex, ctx.now);
    }
    return std::nullopt;
  }
  // There is no reply here to carry an error, so the memory is looked up directly and the SIM is
  // not asked.
  MessageMemory* memory = ctx.state.FindMemory(ctx.session.receiveMemory);
  const std::optional<int> index = memory ? memory->FirstFree() : std::nullopt;
  // With no free position the message is dropped without any announcement.
  if (!index) return std::nullopt;
  memory->messages[*index] = StoredMessage{MessageStatus::ReceivedUnread, pdu->hex};
  if (announce && cnmi[1] != 0) ctx.unsolicited.Send("+CMTI: " + Quoted(memory->name) + "," + std::to_string(*index), ctx.now);
  return index;
}

void MessageCommands::ReceiveStatusReport(const SmsMessage& report, CommandContext& ctx) {
  const std::optional<EncodedPdu> pdu = EncodePdu(report);
  if (!pdu) throw std::invalid_argument("the simulated network cannot carry this status report");
  const int* cnmi = ctx.session.newMessage;
  // The fourth +CNMI value decides for reports: 1 sends them straight to the host, 2 stores and
  // announces them, 0 stores them silently. With a first value of 0 they are stored in each case.
  if (cnmi[0] != 0 && cnmi[3] == 1) {
    if (TextMode(ctx)) {
      PduFields f;
      (void)DecodePdu(pdu->hex, true, nullptr, &f);
      ctx.unsolicited.Send("+CDS: " + StatusReportFields(report, f), ctx.now);
    } else {
      ctx.unsolicited.Send("+CDS: " + std::to_string(pdu->tpduLength) + "\r\n" + pdu->hex, ctx.now);
    }
    return;
  }
  // A phone with a memory named "SR" keeps reports there, whatever +CPMS chose; others put them in
  // the receive memory among the messages.
  MessageMemory* memory = ctx.state.FindMemory("SR");
  if (!memory) memory = ctx.state.FindMemory(ctx.session.receiveMemory);
  const std::optional<int> index = memory ? memory->FirstFree() : std::nullopt;
  if (!index) return;
  memory->messages[*index] = StoredMessage{MessageStatus::ReceivedUnread, pdu->hex};
  if (cnmi[0] != 0 && cnmi[3] == 2) ctx.unsolicited.Send("+CDSI: " + Quoted(memory->name) + "," + std::to_string(*index), ctx.now);
}

}  // namespace nuvtest
