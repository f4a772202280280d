/*
 * Turns the text of a skin description into a SkinDescription, or into one error with file, line
 * and message. ParseSkinDescription clears the result and hands the text to a SkinParser, which
 * reads it once from top to bottom: the signature line first, then section headings and the key
 * lines below them. Each key line belongs to the section opened last, so order matters: a parent
 * comes before its children, and "kind" before the other plain keys. When the text ends, Finish
 * checks that each section got a kind and lists the pictures the sections name. The first failure
 * stops the reading and empties the result, so a caller never sees half a description.
 */
#include "platform/skin/SkinDescription.h"

#include <charconv>
#include <map>

namespace plat {

namespace {

constexpr std::string_view kSkinSignature = "NUVSKIN";
// Counted in bytes, without the line's ending. Run's message spells the number out again, so the
// two must change together.
constexpr std::size_t kSkinMaxLine = 4096;

// '/' must stay out of this set: Section splits headings at it, and picture names rely on its
// absence to stay plain file names.
bool IsSkinNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

bool IsSkinKeyChar(char c) { return IsSkinNameChar(c); }

// The result is a view into the same text, so it lives no longer than that text does.
std::string_view TrimSkinSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters alone, whatever the locale. Names and keys are compared in this form, so
// [Main] and [main] count as the same section.
std::string LowerSkinText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Dots are allowed inside a name but not in front. The length limit comes from the caller, because
// sections and their children have different ones.
bool ValidSkinObjectName(std::string_view name, std::size_t maxLength) {
  if (name.empty() || name.size() > maxLength || name.front() == '.') return false;
  for (char c : name) {
    if (!IsSkinNameChar(c)) return false;
  }
  return true;
}

// Decimal integers separated by commas and/or spaces; exactly `count` of them.
bool ParseSkinIntegers(std::string_view value, int* out, int count) {
  int found = 0;
  while (true) {
    // A run of separators counts as one, so "1, 2", "1 2" and "1,,2" all give 1 and 2, and a
    // trailing comma is accepted.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == ',')) {
      value.remove_prefix(1);
    }
    if (value.empty()) break;
    // Text is left although `count` numbers are stored; stopping here also keeps the write below
    // inside the caller's array.
    if (found == count) return false;
    int v = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // from_chars also reports a number too large for int here, and it takes no leading '+'.
    if (ec != std::errc() || ptr == begin) return false;
    // A number must end at a separator or at the end of the value, so "12px" is refused instead of
    // being read as 12.
    if (ptr != end && *ptr != ' ' && *ptr != '\t' && *ptr != ',') return false;
    out[found++] = v;
    value.remove_prefix(static_cast<std::size_t>(ptr - begin));
  }
  return found == count;
}

// Exactly '#' and six hex digits, red in the high byte: "#1A2B3C" gives 0x1A2B3C. On failure `rgb`
// keeps its old value.
bool ParseSkinColour(std::string_view value, std::uint32_t& rgb) {
  if (value.size() != 7 || value[0] != '#') return false;
  std::uint32_t v = 0;
  for (char c : value.substr(1)) {
    int d = 0;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Each digit moves the earlier ones up by four bits; six digits fill 24 bits, so nothing
    // overflows.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  rgb = v;
  return true;
}

// Holds references to the caller's result and error and a view of the file name, so these must
// outlive the parser. One parser serves one text, since the line count and the maps are not reset
// between runs.
class SkinParser {
 public:
  SkinParser(std::string_view fileName, SkinDescription& out, SkinError& error)
      : file_(fileName), out_(out), error_(error) {}

  bool Run(std::string_view text) {
    if (text.size() > kSkinMaxDescriptionBytes) return FailFile("the description is larger than 256 KiB");
    // A UTF-8 byte order mark would otherwise stand in front of the signature and make it fail to
    // match.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool signed_ = false;
    while (!text.empty()) {
      // Blank and comment lines count too, so the reported number is the one an editor shows.
      ++line_;
      const std::size_t end = text.find('\n');
      std::string_view raw = text.substr(0, end);
      // The last line may have no newline. npos + 1 would wrap round to 0, remove nothing and loop
      // for ever.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      if (raw.size() > kSkinMaxLine) return Fail("line longer than 4096 bytes");
      if (raw.find('\0') != std::string_view::npos) return Fail("NUL byte in the text");
      const std::string_view lineText = TrimSkinSpaces(raw);
      // Comments take whole lines: '#' counts as one only at the start, which is why "color =
      // #102030" still works as a value.
      if (lineText.empty() || lineText.front() == '#' || lineText.front() == ';') continue;
      // The first line that is neither blank nor a comment must be the signature; nothing else is
      // read before it.
      if (!signed_) {
        if (!Signature(lineText)) return false;
        signed_ = true;
        continue;
      }
      if (lineText.front() == '[') {
        if (!Section(lineText)) return false;
      } else if (!KeyLine(lineText)) {
        return false;
      }
    }
    if (!signed_) return FailFile("not a skin description (no \"NUVSKIN 1\" line)");
    return Finish();
  }

 private:
  bool Signature(std::string_view s) {
    if (s.substr(0, kSkinSignature.size()) != kSkinSignature) {
      return Fail("not a skin description (expected \"NUVSKIN 1\")");
    }
    // The version is compared as text, so "01" or "1.0" is refused like any other version.
    const std::string_view version = TrimSkinSpaces(s.substr(kSkinSignature.size()));
    if (version != "1") return Fail("unsupported skin version \"" + std::string(version) + "\" (expected 1)");
    return true;
  }

  bool Section(std::string_view s) {
    // This also refuses a lone "[", so the text has at least two characters when the brackets are
    // cut off below.
    if (s.back() != ']') return Fail("missing ']' after the section name");
    const std::string_view inner = TrimSkinSpaces(s.substr(1, s.size() - 2));
    if (out_.objects.size() >= kSkinMaxObjects) return Fail("more than 512 sections");
    SkinObjectData object;
    object.line = line_;
    const std::size_t slash = inner.find('/');
    // Without a slash it is a top-level section; "Main/ok" is the child "ok" of "Main". Nesting
    // ends there, because a second slash would land in the child's name, where it is not allowed.
    if (slash == std::string_view::npos) {
      if (!ValidSkinObjectName(inner, kSkinMaxSectionName)) {
        return Fail("bad section name \"" + std::string(inner) + "\" (1 to 50 letters, digits, '_', '-', '.')");
      }
      object.name = std::string(inner);
      auto [it, fresh] = topLines_.emplace(LowerSkinText(inner), line_);
      if (!fresh) return Fail("section " + object.name + " is already given on line " + std::to_string(it->second));
      // The size before the push_back below is the index the new object will get. Indices are kept
      // rather than pointers because they stay right while `objects` grows.
      topIndex_[LowerSkinText(inner)] = static_cast<int>(out_.objects.size());
    } else {
      const std::string_view parent = inner.substr(0, slash);
      const std::string_view child = inner.substr(slash + 1);
      // The parent may be any earlier top-level section, not just the one directly above.
      auto p = topIndex_.find(LowerSkinText(parent));
      if (p == topIndex_.end()) return Fail("section " + std::string(parent) + " is not given before its child");
      if (!ValidSkinObjectName(child, kSkinMaxChildName)) {
        return Fail("bad object name \"" + std::string(child) + "\" (1 to 29 letters, digits, '_', '-', '.')");
      }
      object.name = std::string(child);
      object.parent = p->second;
      const std::string key = LowerSkinText(parent) + "/" + LowerSkinText(child);
      auto [it, fresh] = childLines_.emplace(key, line_);
      if (!fresh) {
        return Fail("object " + std::string(inner) + " is already given on line " + std::to_string(it->second));
      }
      out_.objects[static_cast<std::size_t>(p->second)].children.push_back(static_cast<int>(out_.objects.size()));
    }
    out_.objects.push_back(std::move(object));
    // Repeated keys are refused within one section; the next section may use the same keys again.
    keys_.clear();
    return true;
  }

  bool KeyLine(std::string_view s) {
    if (out_.objects.empty()) return Fail("a key before the first section");
    // Splits at the first '=', so the value may contain more of them.
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return Fail("expected \"key = value\" or a [section]");
    const std::string_view key = TrimSkinSpaces(s.substr(0, eq));
    std::string value;
    if (!Value(TrimSkinSpaces(s.substr(eq + 1)), value)) return false;
    if (key.empty()) return Fail("missing key before '='");
    for (char c : key) {
      if (!IsSkinKeyChar(c)) return Fail("bad key \"" + std::string(key) + "\"");
    }
    auto [it, fresh] = keys_.emplace(LowerSkinText(key), line_);
    if (!fresh) return Fail("key " + std::string(key) + " is already given on line " + std::to_string(it->second));
    // Measured after the quotes and escapes are gone, so "\\" counts as one byte.
    if (value.size() > kSkinMaxValueBytes) return Fail("value of " + std::string(key) + " is longer than 255 bytes");
    return Apply(out_.objects.back(), LowerSkinText(key), key, value);
  }

  // A bare value as written, or a quoted one with \" and \\ escapes.
  bool Value(std::string_view v, std::string& out) {
    if (v.empty() || v.front() != '"') {
      out = std::string(v);
      return true;
    }
    v.remove_prefix(1);
    while (true) {
      if (v.empty()) return Fail("missing closing quote");
      const char c = v.front();
      v.remove_prefix(1);
      if (c == '"') break;
      if (c == '\\') {
        if (v.empty() || (v.front() != '"' && v.front() != '\\')) return Fail("unknown escape in a quoted value");
        out += v.front();
        v.remove_prefix(1);
        continue;
      }
      out += c;
    }
    if (!TrimSkinSpaces(v).empty()) return Fail("unexpected text after the closing quote");
    return true;
  }

  bool Apply(SkinObjectData& o, const std::string& key, std::string_view written, const std::string& value) {
    // A key with a dot is a free property: it is stored unchecked, with the spelling as written,
    // and may stand before "kind" or under any kind.
    if (key.find('.') != std::string::npos) {
      if (o.properties.size() >= kSkinMaxProperties) return Fail("more than 64 properties in one section");
      o.properties.emplace_back(std::string(written), value);
      return true;
    }
    if (key == "kind") return Kind(o, value);
    // Kind 0 means none was given yet. The checks below depend on the kind, so a key cannot be
    // judged before it is known.
    if (o.kind == 0) return Fail("\"kind\" must come first in a section");
    const bool button = o.kind == kSkinKindButton;
    if (key == "color" || key == "text-color") {
      std::uint32_t rgb = 0;
      if (!ParseSkinColour(value, rgb)) return Fail("bad colour \"" + value + "\" (expected #RRGGBB)");
      (key == "color" ? o.color : o.textColor) = rgb;
      return true;
    }
    if (key == "label") {
      if (!button) return NotFor(key, o);
      o.label = value;
      return true;
    }
    if (key == "rect") {
      if (!button) return NotFor(key, o);
      int v[4];
      if (!ParseSkinIntegers(value, v, 4)) return Fail("bad rect \"" + value + "\" (expected left, top, right, bottom)");
      for (int c : v) {
        if (c < 0 || c > kSkinMaxCoordinate) return Fail("rect \"" + value + "\" leaves 0 to 4096");
      }
      // Right and bottom must lie beyond left and top: "10, 10, 10, 20" has no width and is
      // refused.
      if (v[2] <= v[0] || v[3] <= v[1]) return Fail("rect \"" + value + "\" is empty");
      o.rect = {v[0], v[1], v[2], v[3]};
      o.rectSet = true;
      return true;
    }
    if (key == "size") {
      if (button) return NotFor(key, o);
      int v[2];
      if (!ParseSkinIntegers(value, v, 2)) return Fail("bad size \"" + value + "\" (expected width, height)");
      if (v[0] < 1 || v[1] < 1 || v[0] > kSkinMaxCoordinate || v[1] > kSkinMaxCoordinate) {
        return Fail("size \"" + value + "\" leaves 1 to 4096");
      }
      o.width = v[0];
      o.height = v[1];
      return true;
    }
    if (key == "states") {
      if (!button) return NotFor(key, o);
      int v = 0;
      // `v` is tested after the parse has succeeded, so its starting 0 is never taken for a given
      // number.
      if (!ParseSkinIntegers(value, &v, 1) || v < 1 || v > kSkinMaxStates) {
        return Fail("bad states \"" + value + "\" (1 to 4)");
      }
      o.states = v;
      return true;
    }
    if (key == "image" || key == "levels") {
      if (!button) return NotFor(key, o);
      return Picture(key == "image" ? o.image : o.levels, value);
    }
    if (key == "background" || key == "button") {
      if (button) return NotFor(key, o);
      return Picture(key == "background" ? o.background : o.button, value);
    }
    return Fail("unknown key \"" + std::string(written) + "\"");
  }

  bool Kind(SkinObjectData& o, const std::string& value) {
    const std::string v = LowerSkinText(value);
    int kind = 0;
    if (v == "frame") kind = kSkinKindFrame;
    else if (v == "dialog") kind = kSkinKindDialog;
    else if (v == "button") kind = kSkinKindButton;
    else return Fail("unknown kind \"" + value + "\" (frame, dialog or button)");
    const bool child = o.parent >= 0;
    if (child && kind != kSkinKindButton) return Fail("an object inside a section must be a button");
    if (!child && kind == kSkinKindButton) return Fail("a button must be inside a dialog section ([Dialog/id])");
    // The parent's kind is final by now, as a section cannot be opened twice. A parent that never
    // got a kind is also refused here.
    if (child && out_.objects[static_cast<std::size_t>(o.parent)].kind != kSkinKindDialog) {
      return Fail("buttons belong to dialog sections only");
    }
    o.kind = kind;
    return true;
  }

  bool Picture(std::string& slot, const std::string& value) {
    if (!IsSkinPictureName(value)) {
      return Fail("bad picture name \"" + value + "\" (a file name ending in .png, .jpg or .jpeg, no folder)");
    }
    slot = value;
    return true;
  }

  bool NotFor(const std::string& key, const SkinObjectData& o) {
    const char* kind = o.kind == kSkinKindButton ? "a button" : o.kind == kSkinKindFrame ? "a frame" : "a dialog";
    return Fail("key " + key + " does not apply to " + kind);
  }

  bool Finish() {
    for (const SkinObjectData& o : out_.objects) {
      if (o.kind == 0) {
        // The text has been read to its end, so the error is pointed back at the heading of the
        // section at fault.
        line_ = o.line;
        return Fail("section " + o.name + " has no kind");
      }
    }
    // Every picture with the cells it is cut into, for the loader's checks.
    for (const SkinObjectData& o : out_.objects) {
      // Runs after the whole text is read because "states" may follow "image" in a section. A name
      // used twice is listed twice, each time with the line of its section's heading, not of the
      // key.
      auto add = [&](const std::string& name, int cells) {
        if (!name.empty()) out_.pictures.push_back({name, o.line, cells});
      };
      add(o.background, 1);
      add(o.button, kSkinMaxStates);
      add(o.image, o.states);
      add(o.levels, kSkinLevelCells);
    }
    return true;
  }

  // Returns false so that callers can write "return Fail(...)". Clearing out_ destroys the objects
  // that callers such as Apply hold references to, so they must return at once; the message is
  // passed by value and survives the clearing.
  bool Fail(std::string message) {
    error_ = {std::string(file_), line_, std::move(message)};
    out_ = {};
    return false;
  }
  bool FailFile(std::string message) {
    line_ = 0;
    return Fail(std::move(message));
  }

  std::string_view file_;
  SkinDescription& out_;
  SkinError& error_;
  int line_ = 0;
  std::map<std::string, int> topLines_;
  // Lower-case section name to its index in out_.objects, where children find their parent;
  // topLines_ holds the heading's line for the message about a repeated name.
  std::map<std::string, int> topIndex_;
  // Keyed "parent/child" in lower case, so two dialogs may each have a child of the same name.
  std::map<std::string, int> childLines_;
  std::map<std::string, int> keys_;
};

}  // namespace

std::string SkinError::Text() const {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
  return file + ": " + message;
}

bool IsSkinPictureName(std::string_view name) {
  if (name.empty() || name.size() > kSkinMaxPictureName || name.front() == '.') return false;
  for (char c : name) {
    if (!IsSkinNameChar(c) && c != '@') return false;
  }
  const std::string lower = LowerSkinText(name);
  auto endsWith = [&](std::string_view ext) {
    // Strictly longer than the ending, so something must stand before it.
    return lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0;
  };
  return endsWith(".png") || endsWith(".jpg") || endsWith(".jpeg");
}

std::string SkinDoubleScaleName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + "@2x";
  return std::string(name.substr(0, dot)) + "@2x" + std::string(name.substr(dot));
}

// On success `error` is left as it was, so callers must go by the returned value.
bool ParseSkinDescription(std::string_view text, std::string_view fileName, SkinDescription& out, SkinError& error) {
  out = {};
  SkinParser parser(fileName, out, error);
  return parser.Run(text);
}

}  // namespace plat
