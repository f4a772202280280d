/*
 * Loads skins, attaches their sections to windows and answers questions about their objects,
 * working on the one state that Kit() returns. A load parses into a local LoadedSkin and replaces
 * the current skin only on success; it then raises the generation and has the recorded windows
 * drawn again. Object queries turn a handle back into an index into the description's object list,
 * and the generation inside the handle makes those of earlier skins fail. SkinKitStart has to run
 * first: until then, loading and skinning answer 0.
 */
#include "platform/skin/SkinKit.h"

#include <cctype>
#include <charconv>

#include "platform/core/DebugOutput.h"
#include "platform/resources/ResourceTable.h"
#include "platform/skin/SkinFile.h"
#include "platform/skin/SkinKitState.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Window.h"

namespace plat {

namespace skinkit {

// A function-local static is built on the first call, so callers do not depend on the order in
// which source files initialise their globals.
KitState& Kit() {
  static KitState state;
  return state;
}

namespace {

// Folds only A to Z, so the result does not depend on the locale, and bytes of non-ASCII
// characters must match exactly.
bool SameSkinName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Format_ARGB32 stores one QRgb per pixel, which is what lets each scan line be filled through a
// QRgb pointer.
QImage SkinBitmapToImage(const Bitmap& bitmap) {
  QImage image(static_cast<int>(bitmap.Width()), static_cast<int>(bitmap.Height()), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) row[x] = bitmap.PixelArgb(x, y);
  }
  return image;
}

}  // namespace

// The first match in list order wins when a name repeats. The pointer leads into the current skin,
// so it must not be kept across a load or a stop.
const SkinObjectData* FindSection(std::string_view name) {
  const KitState& kit = Kit();
  if (!kit.started || !kit.skin) return nullptr;
  for (const SkinObjectData& o : kit.skin->description.objects) {
    if (o.parent < 0 && SameSkinName(o.name, name)) return &o;
  }
  return nullptr;
}

// Compares the id's decimal text exactly: 60100 matches a child named "60100" but not "060100".
// The section must belong to the current skin, because its children are indices into that skin's
// object list.
const SkinObjectData* FindSectionButton(const SkinObjectData& section, int controlId) {
  const KitState& kit = Kit();
  if (!kit.skin) return nullptr;
  const std::string name = std::to_string(controlId);
  for (int index : section.children) {
    const SkinObjectData& child = kit.skin->description.objects[static_cast<std::size_t>(index)];
    if (child.name == name) return &child;
  }
  return nullptr;
}

// A ratio of 1.5 takes the double-scale image, 1.25 the normal one; without a double-scale form
// the normal one serves every ratio. Names are compared with case, unlike section names.
const QImage* PictureFor(const std::string& name, qreal devicePixelRatio) {
  const KitState& kit = Kit();
  if (name.empty() || !kit.skin) return nullptr;
  auto it = kit.skin->pictures.find(name);
  if (it == kit.skin->pictures.end()) return nullptr;
  if (devicePixelRatio >= 1.5 && !it->second.doubled.isNull()) return &it->second.doubled;
  return &it->second.normal;
}

}  // namespace skinkit

using skinkit::Kit;
using skinkit::KitState;

namespace {

constexpr std::size_t kMaxDefaultSkinName = 50;

// The generation fills the upper 32 bits and index + 1 the lower ones: generation 3 and index 0
// give 0x0000000300000001. The + 1 keeps the lower half of a real handle from being 0.
SkinObject MakeSkinHandle(std::size_t index) {
  return (static_cast<SkinObject>(Kit().generation) << 32) | static_cast<SkinObject>(index + 1);
}

const SkinObjectData* ResolveSkinHandle(SkinObject object) {
  const KitState& kit = Kit();
  if (object == 0 || !kit.started || !kit.skin) return nullptr;
  // Checked before the index is used, because an index from an earlier skin may well be in range
  // in the present one and would name a different object.
  if (static_cast<std::uint32_t>(object >> 32) != kit.generation) return nullptr;
  // A lower half of 0 wraps to the largest size_t here, so the range check below refuses it as
  // well.
  const std::size_t index = static_cast<std::size_t>(object & 0xFFFFFFFFu) - 1;
  if (index >= kit.skin->description.objects.size()) return nullptr;
  return &kit.skin->description.objects[index];
}

const std::string* FindSkinProperty(const SkinObjectData& object, std::string_view name) {
  for (const auto& [key, value] : object.properties) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
      // be; hence the casts.
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return &value;
  }
  return nullptr;
}

// Returns 0 so that a loader can record the reason and leave in one statement. It does not touch
// kit.skin, which is how the earlier skin survives a failed load.
int FailSkinLoad(const std::string& reason) {
  Kit().lastError = reason;
  OutputDebugText("Skin: " + reason + "\n");
  return 0;
}

// Builds the whole new skin, images included, before changing the kit, so the old one stays in use
// until the replacement is complete.
int TakeLoadedSkin(LoadedSkin& loaded, bool builtIn) {
  auto skin = std::make_unique<skinkit::CurrentSkin>();
  skin->description = std::move(loaded.description);
  skin->builtIn = builtIn;
  for (auto& [name, picture] : loaded.pictures) {
    skinkit::SkinImages images;
    images.normal = skinkit::SkinBitmapToImage(*picture.normal);
    if (picture.doubled) {
      images.doubled = skinkit::SkinBitmapToImage(*picture.doubled);
      images.doubled.setDevicePixelRatio(2.0);
    }
    skin->pictures.emplace(name, std::move(images));
  }
  KitState& kit = Kit();
  // Frees the previous skin, so object and picture pointers taken from it end here; raising the
  // generation does the same for handles.
  kit.skin = std::move(skin);
  ++kit.generation;
  kit.lastError.clear();
  // Has to follow the swap, because each window's section is looked up by name in the skin that is
  // current at that moment.
  skinkit::ReapplyAllWindows();
  return 1;
}

int SkinWindowBySection(ui::Window* window, std::string_view skinName) {
  if (!Kit().started || window == nullptr || window->widget() == nullptr) return 0;
  // SkinWidget would record the window under a name that has no section, so an unknown name is
  // turned away before it.
  if (skinkit::FindSection(skinName) == nullptr) return 0;
  return skinkit::SkinWidget(window->widget(), skinName) ? 1 : 0;
}

}  // namespace

// A second start answers 1 and changes nothing, so the loaded skin and its handles stay good.
int SkinKitStart(const void*) {
  KitState& kit = Kit();
  if (kit.started) return 1;
  kit.started = true;
  ++kit.generation;
  // InstallRenderer does nothing while no application object exists, so this comes first.
  ui::EnsureQtApplication();
  skinkit::InstallRenderer();
  return 1;
}

int SkinKitStop() {
  KitState& kit = Kit();
  if (!kit.started) return 0;
  // Windows get their palettes and sizes back from their own records, and the skin is freed only
  // after the event filter that reads it has been removed.
  skinkit::UnskinAllWindows();
  skinkit::RemoveRenderer();
  kit.started = false;
  kit.skin.reset();
  kit.defaultDialogSkin.clear();
  kit.lastError.clear();
  ++kit.generation;
  return 1;
}

bool SkinKitStarted() { return Kit().started; }

int SkinLoadFromResource(const void*, std::string_view name, std::string_view type) {
  if (!Kit().started) return 0;
  // Takes the place of a file name in messages, for example "resource SKINFILE DEFAULT_SKINFILE:
  // not in the program".
  const std::string where = "resource " + std::string(type) + " " + std::string(name);
  const auto bytes = LoadNamedResource(type, name);
  if (!bytes) return FailSkinLoad(where + ": not in the program");
  LoadedSkin loaded;
  SkinError error;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  if (!LoadSkinFromBytes({data, bytes->size()}, where, loaded, error)) return FailSkinLoad(error.Text());
  return TakeLoadedSkin(loaded, true);
}

int SkinLoadFromFile(const std::filesystem::path& path) {
  if (!Kit().started) return 0;
  LoadedSkin loaded;
  SkinError error;
  if (!LoadSkinFromPath(path, loaded, error)) return FailSkinLoad(error.Text());
  return TakeLoadedSkin(loaded, false);
}

// Written only by loads and by SkinKitStop, so a refused skinning call leaves the text of the last
// load in place.
std::string SkinLastError() { return Kit().lastError; }

bool SkinCurrentIsBuiltIn() {
  const KitState& kit = Kit();
  return kit.started && kit.skin && kit.skin->builtIn;
}

int SkinFrameWindow(ui::Window* window, std::string_view skinName) { return SkinWindowBySection(window, skinName); }

int SkinDialogWindow(ui::Window* window, std::string_view skinName) { return SkinWindowBySection(window, skinName); }

int SkinChangeWindowSkin(ui::Window* window, std::string_view skinName, int flags) {
  if (flags != 0 || !SkinIsWindowSkinned(window)) return 0;
  return SkinWindowBySection(window, skinName);
}

int SkinRemoveWindow(ui::Window* window) {
  if (!SkinIsWindowSkinned(window)) return 0;
  skinkit::UnskinWidget(window->widget());
  return 1;
}

// The map is keyed by address, and a new widget can be given the address of a destroyed one. The
// QPointer in the old record is null by then, so comparing it keeps the new widget from passing as
// skinned.
bool SkinIsWindowSkinned(const ui::Window* window) {
  const KitState& kit = Kit();
  if (!kit.started || window == nullptr || window->widget() == nullptr) return false;
  auto it = kit.windows.find(window->widget());
  return it != kit.windows.end() && it->second.widget.data() == window->widget();
}

// The section is not looked up here but when a dialog is polished, so the default may be set
// before its skin is loaded. The limit counts bytes.
int SkinDialogsDefault(std::string_view skinName) {
  KitState& kit = Kit();
  if (!kit.started || skinName.empty() || skinName.size() > kMaxDefaultSkinName) return 0;
  kit.defaultDialogSkin = std::string(skinName);
  return 1;
}

int SkinDialogsDefaultClear() {
  KitState& kit = Kit();
  if (!kit.started) return 0;
  kit.defaultDialogSkin.clear();
  return 1;
}

SkinObject SkinFindObject(std::string_view name) {
  const KitState& kit = Kit();
  if (!kit.started || !kit.skin || name.empty()) return 0;
  const auto& objects = kit.skin->description.objects;
  const std::size_t slash = name.find('/');
  // Split at the first slash. When the section or its child is not found the answer is 0, with no
  // second try under the whole name.
  if (slash != std::string_view::npos) {
    const SkinObjectData* section = skinkit::FindSection(name.substr(0, slash));
    if (section == nullptr) return 0;
    for (int index : section->children) {
      if (skinkit::SameSkinName(objects[static_cast<std::size_t>(index)].name, name.substr(slash + 1))) {
        return MakeSkinHandle(static_cast<std::size_t>(index));
      }
    }
    return 0;
  }
  // Two passes over the same list, so that a section wins over a button of the same name even if
  // the button comes earlier.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].parent < 0 && skinkit::SameSkinName(objects[i].name, name)) return MakeSkinHandle(i);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].parent >= 0 && skinkit::SameSkinName(objects[i].name, name)) return MakeSkinHandle(i);
  }
  return 0;
}

int SkinObjectKind(SkinObject object) {
  const SkinObjectData* o = ResolveSkinHandle(object);
  return o != nullptr ? o->kind : 0;
}

// On a 0 answer the caller's `rect` and `set` are left untouched; an object without a rectangle
// answers 1 with `set` false and a default rectangle.
int SkinObjectRect(SkinObject object, ui::Rect& rect, bool& set) {
  const SkinObjectData* o = ResolveSkinHandle(object);
  if (o == nullptr) return 0;
  set = o->rectSet;
  rect = o->rectSet ? ui::Rect{o->rect.left, o->rect.top, o->rect.right, o->rect.bottom} : ui::Rect{};
  return 1;
}

int SkinObjectIntProperty(SkinObject object, std::string_view name) {
  const SkinObjectData* o = ResolveSkinHandle(object);
  if (o == nullptr) return 0;
  const std::string* value = FindSkinProperty(*o, name);
  if (value == nullptr) return 0;
  int v = 0;
  const char* begin = value->data();
  const char* end = begin + value->size();
  auto [ptr, ec] = std::from_chars(begin, end, v);
  // The whole value must be the number: "12px" stops short of the end and a value too large for
  // int sets ec, so both give 0.
  if (ec != std::errc() || ptr != end) return 0;
  return v;
}

std::string SkinObjectTextProperty(SkinObject object, std::string_view name) {
  const SkinObjectData* o = ResolveSkinHandle(object);
  if (o == nullptr) return {};
  const std::string* value = FindSkinProperty(*o, name);
  return value != nullptr ? *value : std::string();
}

int SkinChildCount(SkinObject dialog, int kind) { return static_cast<int>(SkinChildNames(dialog, kind).size()); }

std::vector<std::string> SkinChildNames(SkinObject dialog, int kind) {
  std::vector<std::string> names;
  const SkinObjectData* o = ResolveSkinHandle(dialog);
  if (o == nullptr) return names;
  for (int index : o->children) {
    // Kit().skin can be followed without a test because ResolveSkinHandle answers null when there
    // is no skin.
    const SkinObjectData& child = Kit().skin->description.objects[static_cast<std::size_t>(index)];
    if (child.kind == kind) names.push_back(child.name);
  }
  return names;
}

// Measures the whole text first, then finds the longest cut by binary search over the character
// ends. This relies on a longer beginning never being narrower than a shorter one.
int SkinFitText(SkinObject object, std::string_view text, std::string& fitted, ui::DeviceContext& dc,
                const ui::Rect& rect) {
  fitted.clear();
  if (ResolveSkinHandle(object) == nullptr) return 0;
  constexpr std::size_t kMaxFitted = 255;
  constexpr std::string_view kEllipsis = "...";
  const int width = rect.Width();
  // Character boundaries of the UTF-8 text: a cut never splits a character.
  std::vector<std::size_t> ends;
  // A byte that is not a UTF-8 continuation starts a character, so its index ends the one before.
  // The bytes 61 C3 A9 give 1 here, and the size 3 is added after the loop.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 && i > 0) ends.push_back(i);
  }
  ends.push_back(text.size());
  if (text.size() <= kMaxFitted && dc.GetTextExtent(text).cx <= width) {
    fitted = std::string(text);
    return 1;
  }
  // The longest beginning of at least one character that fits with "...".
  std::size_t lo = 0, hi = ends.size();  // candidates ends[0 .. hi-1]
  std::size_t best = 0;
  bool found = false;
  // Cuts below lo are known to fit, the last of them held in `best`; cuts from hi on are known not
  // to.
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t cut = ends[mid];
    std::string candidate = std::string(text.substr(0, cut)) + std::string(kEllipsis);
    // The 255 bytes include the dots, leaving at most 252 for text. The full length is no
    // candidate, since dots after it would claim a cut that was not made. Measuring comes last, so
    // it is skipped when a cheaper test fails.
    const bool fits = candidate.size() <= kMaxFitted && cut < text.size() && dc.GetTextExtent(candidate).cx <= width;
    if (fits) {
      best = cut;
      found = true;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // When not even one character fits, `fitted` stays empty and the answer is still 1, because the
  // object exists.
  if (found) fitted = std::string(text.substr(0, best)) + std::string(kEllipsis);
  return 1;
}

}  // namespace plat
