/*
 * Simulates a phone's object store and its vCard memory behind the maker's AT commands. Execute
 * decides whether the model knows the command at all, lets a scripted error replace the real
 * answer, and otherwise passes the command to its handler. Reads answer through Transfer with a
 * size and the raw bytes. Writes come in two steps: the handler checks the arguments and asks the
 * reply for a number of bytes, and a callback stores them and shapes the final answer. A change
 * log read can lock the store, and setting an anchor is what unlocks it.
 */
#include "testing/phonesim/ObjectStoreCommands.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/phonesim/PhoneText.h"

namespace nuvtest {
namespace {

// This number is sent as it stands; the three below go through MakerError, which adds the model's
// error base.
constexpr int kNotFound = 22;
constexpr int kNoSuchObject = 65512;
constexpr int kStoreLocked = 65506;   // the maker's "the store is locked by an earlier synchronisation"
constexpr int kBadObjectData = 65509;  // the maker's "a parameter is missing or malformed"

ObjectStoreState& Store(CommandContext& ctx) { return ctx.state.objectStore; }

// A transfer answer: the size line, CONNECT, the bytes, NO CARRIER.
void Transfer(Reply& reply, std::string_view prefix, const std::string& data, std::uint64_t announced) {
  // The announced size can differ from the bytes that follow: ReadObject passes on a size set for
  // the object, if there is one.
  reply.Line(std::string(prefix) + ": " + std::to_string(announced));
  reply.Result("CONNECT");
  reply.after = data + "\r\nNO CARRIER\r\n";
}

// The category named by the first argument, or the error already set.
std::optional<int> CategoryArg(const AtCommand& command, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> text = args.ok() ? args.Text(0) : std::nullopt;
  const std::optional<int> category = text ? ObjectStoreState::CategoryOf(*text) : std::nullopt;
  // The error is set here for a malformed argument list, a missing text and an unknown name alike,
  // so callers just return on nullopt.
  if (!category) reply.Cme(cme::kIncorrectParameters);
  return category;
}

// The category an object of a +KPSW format goes to.
int CategoryOfFormat(const std::string& format, std::string_view data) {
  if (format == "VCRD") return 4;
  // Events and tasks share this format, so the content decides: a BEGIN:VTODO anywhere in the data
  // makes it category 6, otherwise 5.
  if (format == "VCAL") return data.find("BEGIN:VTODO") != std::string_view::npos ? 6 : 5;
  if (format == "CGPS") return 3;
  if (format == "WAV" || format == "MIDI" || format == "MP3" || format == "AMR" || format == "IMEL" || format == "MRV1" || format == "MRV2") return 1;
  if (format == "EMSA" || format == "3GPP" || format == "MPG4") return 2;
  // The picture formats end here, and so does any format not named above.
  return 0;
}

// The comparison is exact, so lower-case names are not accepted. WriteObject allows further
// formats on models with parted blocks.
bool IsFormat(const std::string& format) {
  static constexpr const char* kFormats[] = {"WBMP", "BMP",  "PNG",  "FGIF", "JPEG", "EMSG", "OBWP", "WAV", "MIDI",
                                             "IMEL", "MRV1", "MRV2", "AGIF", "EMSA", "VCRD", "VCAL", "CGPS",
                                             "MP3",  "AMR",  "3GPP", "MPG4"};
  for (const char* f : kFormats) {
    if (format == f) return true;
  }
  return false;
}

// The version as a number (0 when it is not one).
double VersionOf(const ObjectStoreState& store) { return std::strtod(store.version.c_str(), nullptr); }

// Keeps the "ME" phone book's position in step with the vCard memory.
void MirrorVCard(CommandContext& ctx, int position, bool used) {
  PhoneBook* book = ctx.state.FindPhoneBook("ME");
  if (book == nullptr) return;
  if (used) {
    // The entry holds a made-up text, such as "vCard 5" for position 5, and not the name inside
    // the card.
    book->entries[position] = PhoneBookEntry{"", "vCard " + std::to_string(position)};
  } else {
    book->entries.erase(position);
  }
}

// A maker's error number in the model's numbering.
int MakerError(const ObjectStoreState& store, int number) { return static_cast<int>(store.protocol.errorBase + number); }

std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  // Starts at the highest byte and works down: the bytes 34 12 (hex) give 0x1234. The cast keeps
  // bytes above 127 from turning negative. The range is not checked here, so callers make sure
  // that at + width lies within the block.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// A written block of parts taken apart; nullopt when it is not one (its
// length field is not the rest of the block, a part runs past the end, the
// protocol word is another, or it holds no content part).
struct PartedObject {
  std::string label;  // UTF-8
  int typeCode = 0;
  std::string content;
  std::string optional;
};

std::optional<PartedObject> TakePartedBlock(std::string_view block) {
  // The size test comes first because the length and protocol reads need these 8 bytes. The length
  // field does not count itself: one part with 5 content bytes makes 8 + 8 + 5 = 21 bytes and a
  // length field of 17.
  if (block.size() < 8 || ReadLittleEndian(block, 0, 4) != block.size() - 4) return std::nullopt;
  if (ReadLittleEndian(block, 4, 4) != 0x00010001u) return std::nullopt;
  PartedObject object;
  // A flag and not a test for empty content, because a content part of length 0 still counts as
  // present.
  bool content = false;
  for (std::size_t at = 8; at < block.size();) {
    // Each part starts with 8 bytes: a 2-byte code, a 2-byte nature and a 4-byte length. Fewer
    // bytes than that at the end make the whole block invalid.
    if (block.size() - at < 8) return std::nullopt;
    const int code = static_cast<int>(ReadLittleEndian(block, at, 2));
    const int nature = static_cast<int>(ReadLittleEndian(block, at + 2, 2));
    const std::uint64_t length = ReadLittleEndian(block, at + 4, 4);
    at += 8;
    // Compared with what is left after the part's header, so a huge length cannot run past the end
    // or overflow a sum.
    if (length > block.size() - at) return std::nullopt;
    const std::string_view bytes = block.substr(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    if (nature == 0) {
      // UCS-2, low byte first.
      std::string big(bytes);
      // The converter wants the high byte first, so each pair is swapped; an odd last byte stays
      // where it is.
      for (std::size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
      // A label that cannot be converted becomes empty and does not spoil the block.
      object.label = Utf16BeToUtf8(big).value_or("");
    } else if (nature == 1) {
      // The code is kept from the content part alone. If a nature occurs twice, the later part
      // replaces the earlier one.
      object.typeCode = code;
      object.content = std::string(bytes);
      content = true;
    } else if (nature == 2) {
      object.optional = std::string(bytes);
    } else {
      return std::nullopt;
    }
  }
  if (!content) return std::nullopt;
  return object;
}

// The Latin-1 part of Windows-1252, as the second write command's labels come.
std::string LatinToUtf8(std::string_view bytes) {
  std::u32string text;
  // Each byte becomes the code point of the same value, so E9 (hex) turns into U+00E9. Without the
  // cast a negative char would become a huge code point.
  for (char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return EncodeUtf8(text);
}

}  // namespace

bool ObjectStoreCommands::Execute(const AtCommand& command, CommandContext& context, Reply& reply) {
  static constexpr HandlerEntry<ObjectStoreCommands> kTable[] = {
      {"+KPSV", &ObjectStoreCommands::Version},       {"+KPSL", &ObjectStoreCommands::List},
      {"+KPSR", &ObjectStoreCommands::ReadObject},    {"+KPSA", &ObjectStoreCommands::ChangeLog},
      {"+KPSCAP", &ObjectStoreCommands::Capabilities}, {"+KPSW", &ObjectStoreCommands::WriteObject},
      {"+KPSD", &ObjectStoreCommands::DeleteObject},  {"+KPSC", &ObjectStoreCommands::SetAnchor},
      {"+KPBR", &ObjectStoreCommands::ReadVCard},     {"+KPBW", &ObjectStoreCommands::WriteVCard},
      {"+KDOBJ", &ObjectStoreCommands::SecondWrite},
  };
  ObjectStoreState& store = Store(context);
  bool known = false;
  for (const auto& entry : kTable) known = known || command.name == entry.first;
  // On a model without the second write command the name is treated as unknown, and the result is
  // false with no reply written.
  if (command.name == "+KDOBJ" && !store.protocol.secondWriteCommand) known = false;
  if (!known) return false;
  // An empty version stands for a phone without the store: its commands are known but answered
  // with ERROR. This comes before the scripted answers, so none of those is used up.
  if (store.version.empty()) {
    reply.Error();
    return true;
  }
  // Each call takes one scripted answer from the command's queue: a negative number gives a plain
  // ERROR, any other that CME number. The handler does not run, so the store stays unchanged; once
  // the queue is empty, the real answers return.
  if (auto scripted = store.answers.find(command.name); scripted != store.answers.end() && !scripted->second.empty()) {
    const int n = scripted->second.front();
    scripted->second.pop_front();
    if (n < 0) {
      reply.Error();
    } else {
      reply.Cme(n);
    }
    return true;
  }
  return Dispatch(*this, kTable, command, context, reply);
}

void ObjectStoreCommands::Version(const AtCommand& command, CommandContext& context, Reply& reply) {
  // The read form works on every model, the bare command only on those whose protocol allows it.
  const bool asked = command.form == AtForm::Read || (command.form == AtForm::Action && Store(context).protocol.versionAsAction);
  if (!asked) return reply.Error();
  reply.Line("+KPSV: " + Store(context).version);
}

void ObjectStoreCommands::List(const AtCommand& command, CommandContext& context, Reply& reply) {
  ObjectStoreState& store = Store(context);
  if (command.form == AtForm::Test) {
    std::string list;
    for (int category : store.offered) {
      if (!list.empty()) list += ",";
      list += Quoted(ObjectStoreState::kCategories[category]);
    }
    reply.Line("+KPSL: (" + list + "),(0-2)");
    return;
  }
  if (command.form != AtForm::Set) return reply.Error();
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const ArgList args(command.args);
  bool bad = false;
  const long mode = args.NumberOr(1, 0, bad);
  if (bad || mode < 0 || mode > 2) return reply.Cme(cme::kIncorrectParameters);
  const std::vector<const StoredObject*> objects = store.InCategory(*category);
  if (mode == 2) {
    // Counting needs version 2.02 or later. The small margin keeps rounding from shutting out 2.02
    // itself.
    if (VersionOf(store) < 2.02 - 1e-9) return reply.Error();
    reply.Line("+KPSL: " + std::to_string(objects.size()) + "," + std::to_string(store.capacity));
    return;
  }
  for (const StoredObject* o : objects) {
    // Two layouts for the detailed list. This one shows the object's hidden flag and sends the
    // name through the context's own quoting; the other puts a fixed 0 in that place and gives the
    // name twice.
    if (mode == 1 && store.protocol.flaggedListLines) {
      reply.Line("+KPSL: " + Quoted(o->id) + "," + (o->hidden ? "1" : "0") + "," + std::to_string(o->data.size()) + ",," +
                 Quoted(o->format) + ",,," + context.QuotedTe(o->name));
      continue;
    }
    // Mode 0 stops after id and size. For a 1234-byte JPEG with id A1 and name cat, mode 1
    // continues with 0, "JPEG", an empty text, "cat", an empty text and "cat".
    std::string line = "+KPSL: " + Quoted(o->id) + "," + std::to_string(o->data.size());
    if (mode == 1) line += ",0," + Quoted(o->format) + ",\"\"," + Quoted(o->name) + ",\"\"," + Quoted(o->name);
    reply.Line(std::move(line));
  }
}

void ObjectStoreCommands::ReadObject(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> id = args.ok() ? args.Text(0) : std::nullopt;
  if (command.form != AtForm::Set || !id) return reply.Cme(cme::kIncorrectParameters);
  ObjectStoreState& store = Store(context);
  const StoredObject* object = store.Find(*id);
  if (object == nullptr) return reply.Cme(kNotFound);
  const auto announced = store.announcedSize.find(*id);
  // On models with parted blocks the size covers the whole block, part headers included, unless a
  // size was set for this id.
  const std::string block = store.protocol.partedBlocks ? store.PartedBlock(*object) : object->data;
  Transfer(reply, "+KPSR", block, announced != store.announcedSize.end() ? announced->second : block.size());
}

void ObjectStoreCommands::ChangeLog(const AtCommand& command, CommandContext& context, Reply& reply) {
  if (command.form != AtForm::Set) return reply.Error();
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  ObjectStoreState& store = Store(context);
  if (store.protocol.syncLock) {
    // One lock serves all categories: a second log read, even of another category, fails until
    // SetAnchor releases it. It is taken only after the category has been accepted, so a bad
    // argument does not lock the store.
    if (store.locked) return reply.Cme(MakerError(store, kStoreLocked));
    store.locked = true;
    ++store.lockCount;
  }
  const std::string block = store.ChangeLog(*category);
  Transfer(reply, "+KPSA", block, block.size());
}

void ObjectStoreCommands::Capabilities(const AtCommand& command, CommandContext& context, Reply& reply) {
  if (command.form != AtForm::Set) return reply.Error();
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const ObjectStoreState& store = Store(context);
  const auto text = store.capabilities.find(*category);
  // A valid category with no capability text gets "not found", not a parameter error.
  if (text == store.capabilities.end()) return reply.Cme(kNotFound);
  Transfer(reply, "+KPSCAP", text->second, text->second.size());
}

void ObjectStoreCommands::WriteObject(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> format = args.ok() ? args.Text(0) : std::nullopt;
  // A missing length becomes -1 and fails the test for a positive length below, as 0 does.
  const long length = args.ok() ? args.Number(1).value_or(-1) : -1;
  const bool parted = Store(context).protocol.partedBlocks;
  const bool knownFormat = format && (IsFormat(*format) || (parted && ObjectStoreState::TypeCodeOf(*format) != 0));
  if (command.form != AtForm::Set || !knownFormat || length <= 0 || args.size() > 3) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  // The third argument is optional. Models with parted blocks take it as the id of the object to
  // replace, since the name comes inside the block.
  const std::string name = args.Text(2).value_or("");
  if (parted) return WritePartedObject(*format, name, static_cast<std::size_t>(length), reply);
  // Format and name are captured by value, because the callback must not depend on this call's
  // locals.
  reply.ReceiveData(static_cast<std::size_t>(length), [format = *format, name](std::string_view data, bool, CommandContext& ctx, Reply& done) {
    ObjectStoreState& store = Store(ctx);
    store.received.emplace_back(data);
    std::string id;
    // If the third argument finds an object, only its data is replaced and its id is reported
    // again; the format in the command is not applied to it. Otherwise a new object is added and
    // logged.
    if (StoredObject* existing = store.Find(name); existing != nullptr) {
      id = existing->id;
      (void)store.Modify(id, std::string(data));
    } else {
      id = store.NewId();
      const int category = CategoryOfFormat(format, data);
      store.objects.push_back(StoredObject{id, category, format, name, std::string(data), false, 0, {}});
      store.Log(category, 1, id);
    }
    // No final result here: the answer ends with NO CARRIER, and the +KPSW line after it tells the
    // object's id.
    done.final = FinalResult::None;
    done.after = "\r\nNO CARRIER\r\n\r\n+KPSW: " + Quoted(id) + "\r\n";
  });
}

void ObjectStoreCommands::WritePartedObject(const std::string& format, const std::string& id, std::size_t length,
                                            Reply& reply) {
  reply.ReceiveData(length, [format, id](std::string_view data, bool, CommandContext& ctx, Reply& done) {
    ObjectStoreState& store = Store(ctx);
    // The raw bytes are recorded before the block is examined, so a refused block is kept here
    // too.
    store.received.emplace_back(data);
    const std::optional<PartedObject> parted = TakePartedBlock(data);
    if (!parted) {
      done.Line("NO CARRIER");
      done.Cme(MakerError(store, kBadObjectData));
      return;
    }
    // An empty id means a new object and is not looked up. An id that finds nothing also creates
    // one, under a new id.
    StoredObject* object = id.empty() ? nullptr : store.Find(id);
    if (object != nullptr) {
      (void)store.Modify(object->id, parted->content);
      object->format = format;
    } else {
      // The category is worked out from the content part alone, not from the block around it.
      const int category = CategoryOfFormat(format, parted->content);
      store.objects.push_back(StoredObject{store.NewId(), category, format, {}, parted->content, false, 0, {}});
      // Points at the stored element, so that the label, code and optional part below end up in
      // the store.
      object = &store.objects.back();
      store.Log(category, 1, object->id);
    }
    // Set for new and replaced objects alike. A block without a label or optional part therefore
    // empties what an older object had there.
    object->name = parted->label;
    object->typeCode = parted->typeCode;
    object->optional = parted->optional;
    done.final = FinalResult::None;
    done.after = "\r\nNO CARRIER\r\n\r\n+KPSW: " + Quoted(object->id) + "\r\n";
    // Some models close with OK after the id line, the others send nothing more.
    if (store.protocol.writeFinalOk) done.after += "\r\nOK\r\n";
  });
}

// AT+KDOBJ=1,1 opens the session and =1,0 ends it; =2,1,3,0,<n> takes the
// label's n bytes and =2,1,0,1,<m> the object's m bytes, each after
// "CONNECT" and answered OK. The object is stored with the session's label,
// in the pictures, its format unknown (the commands do not carry it).
void ObjectStoreCommands::SecondWrite(const AtCommand& command, CommandContext& context, Reply& reply) {
  ObjectStoreState& store = Store(context);
  const ArgList args(command.args);
  if (command.form != AtForm::Set || !args.ok()) return reply.Cme(cme::kIncorrectParameters);
  std::vector<long> n;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::optional<long> value = args.Number(i);
    if (!value) return reply.Cme(cme::kIncorrectParameters);
    n.push_back(*value);
  }
  // Opening and closing both clear the label, so one from an earlier session cannot end up on a
  // new object.
  if (n.size() == 2 && n[0] == 1 && (n[1] == 0 || n[1] == 1)) {
    store.kdobjOpen = n[1] == 1;
    store.kdobjLabel.clear();
    return;
  }
  // Data is taken only in an open session. The size is limited to 0 up to 64 MiB (67108864); a
  // negative one would become enormous in the cast below.
  if (!store.kdobjOpen || n.size() != 5 || n[0] != 2 || n[1] != 1 || n[4] < 0 || n[4] > 64L * 1024 * 1024) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  const auto size = static_cast<std::size_t>(n[4]);
  if (n[2] == 3 && n[3] == 0) {
    // The label is held as raw bytes until the object arrives, so it has to be sent first;
    // otherwise the object gets the session's empty label.
    reply.ReceiveData(size, [](std::string_view data, bool, CommandContext& ctx, Reply&) { Store(ctx).kdobjLabel = std::string(data); });
    return;
  }
  if (n[2] == 0 && n[3] == 1) {
    // The label is not cleared here: a second object in the same session gets it again unless a
    // new one is sent.
    reply.ReceiveData(size, [](std::string_view data, bool, CommandContext& ctx, Reply&) {
      ObjectStoreState& s = Store(ctx);
      s.received.emplace_back(data);
      (void)s.Add(0, std::string(data), LatinToUtf8(s.kdobjLabel), "");
    });
    return;
  }
  reply.Cme(cme::kIncorrectParameters);
}

void ObjectStoreCommands::DeleteObject(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> id = args.ok() ? args.Text(0) : std::nullopt;
  if (command.form != AtForm::Set || !id) return reply.Cme(cme::kIncorrectParameters);
  // An unknown id gives the maker's own error number here, whereas ReadObject answers the same
  // case with "not found".
  if (!Store(context).Remove(*id)) reply.Cme(MakerError(Store(context), kNoSuchObject));
}

void ObjectStoreCommands::SetAnchor(const AtCommand& command, CommandContext& context, Reply& reply) {
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const ArgList args(command.args);
  const std::optional<std::string> anchor = args.Text(1);
  // An anchor is exactly 20 hex digits, in either case.
  if (!anchor || anchor->size() != 20 || anchor->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  ObjectStoreState& store = Store(context);
  // Any accepted anchor releases the lock, whichever category was read; a refused one leaves it in
  // place.
  store.locked = false;
  // For the all-categories name only a counter moves: the anchors and the recorded changes stay as
  // they are.
  if (*category == ObjectStoreState::kAll) {
    ++store.allResets;
    return;
  }
  store.anchors[*category] = *anchor;
  // The new anchor makes the category's recorded changes obsolete, so they are dropped with it.
  store.changes.erase(*category);
}

void ObjectStoreCommands::ReadVCard(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const long index = args.ok() ? args.Number(0).value_or(-1) : -1;
  ObjectStoreState& store = Store(context);
  if (command.form != AtForm::Set || index < 0) return reply.Cme(cme::kIncorrectParameters);
  // A well-formed number outside the vCard range gets the index error, a missing or malformed one
  // the parameter error above.
  if (index < store.vcardFirst || index > store.vcardLast) return reply.Cme(cme::kInvalidIndex);
  const auto vcard = store.vcards.find(static_cast<int>(index));
  if (vcard == store.vcards.end()) {
    // An empty position within the range is no error: it answers size 0, with no CONNECT and no
    // bytes.
    reply.Line("+KPBR: 0");
    return;
  }
  Transfer(reply, "+KPBR", vcard->second, vcard->second.size());
}

void ObjectStoreCommands::WriteVCard(const AtCommand& command, CommandContext& context, Reply& reply) {
  ObjectStoreState& store = Store(context);
  if (command.form == AtForm::Test) {
    reply.Line("+KPBW: (" + std::to_string(store.vcardFirst) + "-" + std::to_string(store.vcardLast) + ")," +
               std::to_string(store.vcardNumberLength) + ",(129,145)," + std::to_string(store.vcardTextLength));
    return;
  }
  const ArgList args(command.args);
  const long index = args.ok() ? args.Number(0).value_or(-1) : -1;
  const long length = args.ok() ? args.Number(1).value_or(-1) : -1;
  // A length of 0 is allowed, unlike in WriteObject, because it is how a card is deleted.
  if (command.form != AtForm::Set || index < 0 || length < 0) return reply.Cme(cme::kIncorrectParameters);
  if (index < store.vcardFirst || index > store.vcardLast) return reply.Cme(cme::kInvalidIndex);
  const int position = static_cast<int>(index);
  reply.ReceiveData(static_cast<std::size_t>(length), [position](std::string_view data, bool, CommandContext& ctx, Reply& done) {
    ObjectStoreState& s = Store(ctx);
    done.final = FinalResult::None;
    // Deleting clears the card and its phone book entry, is not recorded among the received data,
    // and ends with NO CARRIER alone; a stored card is followed by OK as well.
    if (data.empty()) {
      s.vcards.erase(position);
      MirrorVCard(ctx, position, false);
      done.after = "\r\nNO CARRIER\r\n";
      return;
    }
    s.received.emplace_back(data);
    s.vcards[position] = std::string(data);
    // The phone book must follow each change of the cards, or its "ME" entries would no longer
    // match them.
    MirrorVCard(ctx, position, true);
    done.after = "\r\nNO CARRIER\r\n\r\nOK\r\n";
  });
}

}  // namespace nuvtest
