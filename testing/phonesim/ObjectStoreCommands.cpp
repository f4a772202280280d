#include "testing/phonesim/ObjectStoreCommands.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace nuvtest {
namespace {

constexpr int kNotFound = 22;
constexpr int kNoSuchObject = 65512;

ObjectStoreState& Store(CommandContext& ctx) { return ctx.state.objectStore; }

// A transfer answer: the size line, CONNECT, the bytes, NO CARRIER.
void Transfer(Reply& reply, std::string_view prefix, const std::string& data, std::uint64_t announced) {
  reply.Line(std::string(prefix) + ": " + std::to_string(announced));
  reply.Result("CONNECT");
  reply.after = data + "\r\nNO CARRIER\r\n";
}

// The category named by the first argument, or the error already set.
std::optional<int> CategoryArg(const AtCommand& command, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> text = args.ok() ? args.Text(0) : std::nullopt;
  const std::optional<int> category = text ? ObjectStoreState::CategoryOf(*text) : std::nullopt;
  if (!category) reply.Cme(cme::kIncorrectParameters);
  return category;
}

// The category an object of a +KPSW format goes to.
int CategoryOfFormat(const std::string& format, std::string_view data) {
  if (format == "VCRD") return 4;
  if (format == "VCAL") return data.find("BEGIN:VTODO") != std::string_view::npos ? 6 : 5;
  if (format == "CGPS") return 3;
  if (format == "WAV" || format == "MIDI" || format == "IMEL" || format == "MRV1" || format == "MRV2") return 1;
  if (format == "EMSA") return 2;
  return 0;
}

bool IsFormat(const std::string& format) {
  static constexpr const char* kFormats[] = {"WBMP", "BMP",  "PNG",  "FGIF", "JPEG", "EMSG", "OBWP", "WAV", "MIDI",
                                             "IMEL", "MRV1", "MRV2", "AGIF", "EMSA", "VCRD", "VCAL", "CGPS"};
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
    book->entries[position] = PhoneBookEntry{"", "vCard " + std::to_string(position)};
  } else {
    book->entries.erase(position);
  }
}

}  // namespace

bool ObjectStoreCommands::Execute(const AtCommand& command, CommandContext& context, Reply& reply) {
  static constexpr HandlerEntry<ObjectStoreCommands> kTable[] = {
      {"+KPSV", &ObjectStoreCommands::Version},       {"+KPSL", &ObjectStoreCommands::List},
      {"+KPSR", &ObjectStoreCommands::ReadObject},    {"+KPSA", &ObjectStoreCommands::ChangeLog},
      {"+KPSCAP", &ObjectStoreCommands::Capabilities}, {"+KPSW", &ObjectStoreCommands::WriteObject},
      {"+KPSD", &ObjectStoreCommands::DeleteObject},  {"+KPSC", &ObjectStoreCommands::SetAnchor},
      {"+KPBR", &ObjectStoreCommands::ReadVCard},     {"+KPBW", &ObjectStoreCommands::WriteVCard},
  };
  bool known = false;
  for (const auto& entry : kTable) known = known || command.name == entry.first;
  if (!known) return false;
  ObjectStoreState& store = Store(context);
  if (store.version.empty()) {
    reply.Error();
    return true;
  }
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
  if (command.form != AtForm::Read) return reply.Error();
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
    if (VersionOf(store) < 2.02 - 1e-9) return reply.Error();
    reply.Line("+KPSL: " + std::to_string(objects.size()) + "," + std::to_string(store.capacity));
    return;
  }
  for (const StoredObject* o : objects) {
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
  Transfer(reply, "+KPSR", object->data, announced != store.announcedSize.end() ? announced->second : object->data.size());
}

void ObjectStoreCommands::ChangeLog(const AtCommand& command, CommandContext& context, Reply& reply) {
  if (command.form != AtForm::Set) return reply.Error();
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const std::string block = Store(context).ChangeLog(*category);
  Transfer(reply, "+KPSA", block, block.size());
}

void ObjectStoreCommands::Capabilities(const AtCommand& command, CommandContext& context, Reply& reply) {
  if (command.form != AtForm::Set) return reply.Error();
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const ObjectStoreState& store = Store(context);
  const auto text = store.capabilities.find(*category);
  if (text == store.capabilities.end()) return reply.Cme(kNotFound);
  Transfer(reply, "+KPSCAP", text->second, text->second.size());
}

void ObjectStoreCommands::WriteObject(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> format = args.ok() ? args.Text(0) : std::nullopt;
  const long length = args.ok() ? args.Number(1).value_or(-1) : -1;
  if (command.form != AtForm::Set || !format || !IsFormat(*format) || length <= 0 || args.size() > 3) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  const std::string name = args.Text(2).value_or("");
  reply.ReceiveData(static_cast<std::size_t>(length), [format = *format, name](std::string_view data, bool, CommandContext& ctx, Reply& done) {
    ObjectStoreState& store = Store(ctx);
    store.received.emplace_back(data);
    std::string id;
    if (StoredObject* existing = store.Find(name); existing != nullptr) {
      id = existing->id;
      (void)store.Modify(id, std::string(data));
    } else {
      id = store.NewId();
      const int category = CategoryOfFormat(format, data);
      store.objects.push_back(StoredObject{id, category, format, name, std::string(data)});
      store.Log(category, 1, id);
    }
    done.final = FinalResult::None;
    done.after = "\r\nNO CARRIER\r\n\r\n+KPSW: " + Quoted(id) + "\r\n";
  });
}

void ObjectStoreCommands::DeleteObject(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const std::optional<std::string> id = args.ok() ? args.Text(0) : std::nullopt;
  if (command.form != AtForm::Set || !id) return reply.Cme(cme::kIncorrectParameters);
  if (!Store(context).Remove(*id)) reply.Cme(kNoSuchObject);
}

void ObjectStoreCommands::SetAnchor(const AtCommand& command, CommandContext& context, Reply& reply) {
  const std::optional<int> category = CategoryArg(command, reply);
  if (!category) return;
  const ArgList args(command.args);
  const std::optional<std::string> anchor = args.Text(1);
  if (!anchor || anchor->size() != 20 || anchor->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  ObjectStoreState& store = Store(context);
  if (*category == ObjectStoreState::kAll) {
    ++store.allResets;
    return;
  }
  store.anchors[*category] = *anchor;
  store.changes.erase(*category);
}

void ObjectStoreCommands::ReadVCard(const AtCommand& command, CommandContext& context, Reply& reply) {
  const ArgList args(command.args);
  const long index = args.ok() ? args.Number(0).value_or(-1) : -1;
  ObjectStoreState& store = Store(context);
  if (command.form != AtForm::Set || index < 0) return reply.Cme(cme::kIncorrectParameters);
  if (index < store.vcardFirst || index > store.vcardLast) return reply.Cme(cme::kInvalidIndex);
  const auto vcard = store.vcards.find(static_cast<int>(index));
  if (vcard == store.vcards.end()) {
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
  if (command.form != AtForm::Set || index < 0 || length < 0) return reply.Cme(cme::kIncorrectParameters);
  if (index < store.vcardFirst || index > store.vcardLast) return reply.Cme(cme::kInvalidIndex);
  const int position = static_cast<int>(index);
  reply.ReceiveData(static_cast<std::size_t>(length), [position](std::string_view data, bool, CommandContext& ctx, Reply& done) {
    ObjectStoreState& s = Store(ctx);
    done.final = FinalResult::None;
    if (data.empty()) {
      s.vcards.erase(position);
      MirrorVCard(ctx, position, false);
      done.after = "\r\nNO CARRIER\r\n";
      return;
    }
    s.received.emplace_back(data);
    s.vcards[position] = std::string(data);
    MirrorVCard(ctx, position, true);
    done.after = "\r\nNO CARRIER\r\n\r\nOK\r\n";
  });
}

}  // namespace nuvtest
