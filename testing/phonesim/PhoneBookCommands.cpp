/*
 * Answers the phone book commands from the books held in the phone's state. Execute picks a
 * handler by command name; the handler sorts out the form of the command, gets the book in use
 * through Selected, checks the arguments and only then touches the entries, leaving lines or an
 * error in the reply. The session keeps just the name of the selected book, the state keeps the
 * entries. Names go through EncodeName on the way out and DecodeName on the way in, so the phone's
 * quirks shape the wire text and not what is stored.
 */
#include "testing/phonesim/PhoneBookCommands.h"

#include <algorithm>

#include <cctype>
#include <utility>

namespace nuvtest {
namespace {

// The selected phone book, or the error that keeps the host from it.
PhoneBook* Selected(CommandContext& ctx, Reply& reply) {
  // The book is looked up by name for each command, so no pointer into the state outlives a
  // command, and a name that matches no book is refused here.
  PhoneBook* book = ctx.state.FindPhoneBook(ctx.session.phoneBook);
  if (!book) {
    reply.Cme(cme::kNotAllowed);
    return nullptr;
  }
  // Only a book on the SIM depends on the SIM's condition; one in the phone's own memory still
  // answers when the SIM does not.
  if (book->onSim) {
    if (const std::optional<int> problem = ctx.SimProblem()) {
      reply.Cme(*problem);
      return nullptr;
    }
  }
  return book;
}

// The cast matters: where char is signed, a byte from 0x80 up would be negative and pass as ASCII.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first quirk that applies wins, in the order plain, "80" prefix, eight-bit hex; without one
// the text takes the line's character set.
std::string EncodeName(const CommandContext& ctx, const std::string& text) {
  const PhoneQuirks& q = ctx.quirks();
  std::string encoded;
  if (ctx.session.charset == TeCharset::Ucs2 && q.ucs2TextPlain) {
    encoded = text;
  } else if (ctx.session.charset == TeCharset::Ucs2 && q.ucs2TextWith80) {
    encoded = "80" + ctx.Te(text);
  } else if (ctx.session.charset == TeCharset::Ucs2 && q.ucs2EightBitHexWithNul && IsAscii(text)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The NUL is added as a string of length one, because a "\0" literal would add nothing. "Ab"
    // becomes "416200".
    for (const char c : text + std::string(1, '\0')) {
      encoded += kDigits[static_cast<unsigned char>(c) >> 4];
      encoded += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
  } else {
    encoded = ctx.Te(text);
  }
  return q.phoneBookTextPrefix + encoded;
}

// Gives nothing when the text does not decode. With the plain quirk UCS2 is still tried first, and
// only a text that is not valid UCS2 is read as UTF-8.
std::optional<std::string> DecodeName(const CommandContext& ctx, std::string_view te) {
  const PhoneQuirks& q = ctx.quirks();
  if (ctx.session.charset == TeCharset::Ucs2) {
    if (q.ucs2TextWith80 && te.substr(0, 2) == "80") te.remove_prefix(2);
    if (q.ucs2TextPlain && !FromTe(te, TeCharset::Ucs2)) return FromTe(te, TeCharset::Utf8);
  }
  return FromTe(te, ctx.session.charset);
}

// The type is derived from the stored number: a leading '+' gives 145, anything else 129. When the
// quirk drops the plus, "+123" goes out as "123" with type 145, so the host can still tell it is
// international.
std::string EntryLine(const CommandContext& ctx, std::string_view prefix, int index, const PhoneBookEntry& e) {
  const PhoneQuirks& q = ctx.quirks();
  const bool international = !e.number.empty() && e.number.front() == '+';
  std::string number = international && q.plusDroppedFor145 ? e.number.substr(1) : e.number;
  if (q.phoneBookNumbersInCharset) number = ctx.Te(number);
  const std::string name = EncodeName(ctx, e.text);
  std::string line = std::string(prefix) + std::to_string(index) + "," + Quoted(number) + "," +
                     (international ? "145" : "129") + "," + (q.phoneBookTextUnquoted ? name : Quoted(name));
  if (!q.phoneBookExtraField.empty()) line += "," + q.phoneBookExtraField;
  return line;
}

// '+' is not among these characters: CheckNumber takes off a leading one first, so a plus further
// in makes the number invalid.
bool IsDialChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#' || c == 'p' || c == 'P' || c == 'w' ||
         c == 'W' || c == ',';
}

// A number from the host, '+' in front when international; the error when it is not one.
std::optional<std::string> CheckNumber(const CommandContext& ctx, const PhoneBook& book, std::string number, long type,
                                       Reply& reply) {
  // Queues the error and gives the empty result in one step; a caller that gets nothing must not
  // add an error of its own.
  const auto fail = [&reply](int code) {
    reply.Cme(code);
    return std::optional<std::string>();
  };
  if (ctx.quirks().phoneBookNumbersInCharset) {
    const std::optional<std::string> plain = FromTe(number, ctx.session.charset);
    if (!plain) return fail(cme::kInvalidDialString);
    number = *plain;
  }
  const bool plus = !number.empty() && number.front() == '+';
  const std::string digits = plus ? number.substr(1) : number;
  for (char c : digits) {
    if (!IsDialChar(c)) return fail(cme::kInvalidDialString);
  }
  // The plus is not counted: with a number length of 20, '+' and 20 digits still fit.
  if (static_cast<int>(digits.size()) > book.numberLength) return fail(cme::kDialStringTooLong);
  // An empty number is a valid result, not a failure, and stays empty even with type 145, so a
  // lone "+" is never stored.
  if (digits.empty()) return std::string();
  // Either sign of an international number is enough: "+123" with type 129 and "123" with type 145
  // are both stored as "+123".
  return (plus || type == 145 ? "+" : "") + digits;
}

// A septet count means the name fits the GSM alphabet; without one the name is counted in code
// points against the shorter limit.
bool NameFits(const PhoneBook& book, const std::string& text) {
  if (const std::optional<std::size_t> septets = GsmSeptetCount(text)) return static_cast<int>(*septets) <= book.textLength;
  return static_cast<int>(DecodeUtf8(text).size()) <= book.UnicodeTextLength();
}

std::u32string Folded(std::string_view utf8) {
  std::u32string text = DecodeUtf8(utf8);
  for (char32_t& c : text) {
    // Only ASCII letters are folded, as tolower is not defined for larger values; "Ä" and "ä" stay
    // different.
    if (c < 0x80) c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
  }
  return text;
}

std::string Range(const PhoneBook& b) { return "(" + std::to_string(b.first) + "-" + std::to_string(b.last()) + ")"; }

}  // namespace

bool PhoneBookCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  static constexpr HandlerEntry<PhoneBookCommands> kHandlers[] = {
      {"+CPBS", &PhoneBookCommands::Select},
      {"+CPBR", &PhoneBookCommands::Read},
      {"+CPBW", &PhoneBookCommands::Write},
      {"+CPBF", &PhoneBookCommands::Find},
  };
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void PhoneBookCommands::Select(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Test) {
    std::string list;
    for (const PhoneBook& b : ctx.state.phoneBooks) list += (list.empty() ? "" : ",") + Quoted(b.name);
    return reply.Line("+CPBS: (" + list + ")");
  }
  if (c.form == AtForm::Read) {
    const PhoneBook* book = Selected(ctx, reply);
    if (!book) return;
    return reply.Line("+CPBS: " + Quoted(book->name) + "," + std::to_string(book->entries.size()) + "," +
                      std::to_string(book->size));
  }
  const ArgList args(c.args);
  const std::optional<std::string> name = args.Text(0);
  // A malformed selection gets a plain ERROR, whereas the other commands answer bad parameters
  // with a +CME code.
  if (c.form != AtForm::Set || !args.ok() || !name) return reply.Error();
  const PhoneBook* book = ctx.state.FindPhoneBook(*name);
  if (!book) return reply.Cme(cme::kNotAllowed);
  // The SIM is checked before the session changes, so a refused selection leaves the former book
  // selected.
  if (book->onSim) {
    if (const std::optional<int> problem = ctx.SimProblem()) return reply.Cme(*problem);
  }
  ctx.session.phoneBook = *name;
}

void PhoneBookCommands::Read(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Action || c.form == AtForm::Read) return reply.Error();
  const PhoneBook* book = Selected(ctx, reply);
  if (!book) return;
  if (c.form == AtForm::Test) {
    return reply.Line("+CPBR: " + Range(*book) + "," + std::to_string(book->numberLength) + "," +
                      std::to_string(book->textLength));
  }
  const ArgList args(c.args);
  const std::optional<long> first = args.Number(0);
  // Without a second argument the range is the one position. A second argument that is no number
  // leaves this empty and is refused below.
  const std::optional<long> last = args.Present(1) ? args.Number(1) : first;
  if (!args.ok() || !first || !last) return reply.Cme(cme::kIncorrectParameters);
  // Compared as long, before the casts to int below, so a huge number cannot wrap into the range.
  if (*first < book->first || *last > book->last() || *first > *last) return reply.Cme(cme::kInvalidIndex);
  const int limit = ctx.quirks().phoneBookMaxPerCommand;
  int count = 0;
  for (auto it = book->entries.lower_bound(static_cast<int>(*first)); it != book->entries.end() && it->first <= *last; ++it) {
    // A limit of 0 means none. With limit 2 and entries at 1, 4 and 9, reading 1 to 10 gives 1 and
    // 4 and no error.
    if (limit > 0 && count == limit) break;
    reply.Line(EntryLine(ctx, "+CPBR: ", it->first, it->second));
    ++count;
  }
  if (count == 0 && ctx.quirks().emptyReadNotFound) reply.Cme(cme::kNotFound);
}

void PhoneBookCommands::Write(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Action || c.form == AtForm::Read) return reply.Error();
  PhoneBook* book = Selected(ctx, reply);
  if (!book) return;
  if (c.form == AtForm::Test) {
    return reply.Line("+CPBW: " + Range(*book) + "," + std::to_string(book->numberLength) + ",(129,145)," +
                      std::to_string(book->textLength));
  }
  const ArgList args(c.args);
  bool bad = !args.ok();
  const long index = args.NumberOr(0, -1, bad);
  const long type = args.NumberOr(2, 129, bad);
  // Type 161 is taken besides the two the test form offers; CheckNumber adds no plus for it.
  if (bad || (args.Present(2) && type != 129 && type != 145 && type != 161)) return reply.Cme(cme::kIncorrectParameters);
  if (args.Present(0) && (index < book->first || index > book->last())) return reply.Cme(cme::kInvalidIndex);
  // Neither number nor text means erase, so "+CPBW=5" clears position 5; erasing a free position
  // is no error.
  if (!args.Present(1) && !args.Present(3)) {
    if (!args.Present(0)) return reply.Cme(cme::kIncorrectParameters);
    book->entries.erase(static_cast<int>(index));
    return;
  }
  // Number and name are both checked before anything is written, so a refused command leaves the
  // old entry as it was.
  const std::optional<std::string> number = CheckNumber(ctx, *book, args.Text(1).value_or(""), type, reply);
  if (!number) return;
  const std::optional<std::string> text = DecodeName(ctx, args.Text(3).value_or(""));
  if (!text) return reply.Cme(cme::kInvalidText);
  if (!NameFits(*book, *text)) return reply.Cme(cme::kTextTooLong);
  int at = static_cast<int>(index);
  if (!args.Present(0)) {
    // The lowest free position is taken: with 1, 2 and 4 in use the entry goes to 3.
    at = book->first;
    while (at <= book->last() && book->entries.contains(at)) ++at;
    if (at > book->last()) return reply.Cme(cme::kMemoryFull);
  }
  book->entries[at] = PhoneBookEntry{*number, *text};
}

void PhoneBookCommands::Find(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (c.form == AtForm::Action || c.form == AtForm::Read) return reply.Error();
  const PhoneBook* book = Selected(ctx, reply);
  if (!book) return;
  if (c.form == AtForm::Test) {
    return reply.Line("+CPBF: " + std::to_string(book->numberLength) + "," + std::to_string(book->textLength));
  }
  const ArgList args(c.args);
  const std::optional<std::string> wanted = args.Text(0);
  if (!args.ok() || !wanted) return reply.Cme(cme::kIncorrectParameters);
  const std::optional<std::string> text = DecodeName(ctx, *wanted);
  if (!text) return reply.Cme(cme::kInvalidText);
  // Both sides are folded to code points, so a match cannot end inside a UTF-8 sequence; an empty
  // prefix matches any name.
  const std::u32string prefix = Folded(*text);
  for (const auto& [index, entry] : book->entries) {
    if (Folded(entry.text).starts_with(prefix)) reply.Line(EntryLine(ctx, "+CPBF: ", index, entry));
  }
  // The lines themselves serve as the match count, so nothing may add a line to the reply before
  // this loop.
  if (reply.lines.empty()) reply.Cme(cme::kNotFound);
}

}  // namespace nuvtest
