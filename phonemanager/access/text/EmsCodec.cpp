/*
 * Turns composer text with media tags into the user data blocks of a message, and a received block
 * back into text runs and media objects. On the way out the text is walked tag by tag into an
 * ordered object list, a Segmenter spreads that list over blocks, and each block is packed with
 * its header; the concatenation fields are filled in last, when the number of blocks is known. The
 * size helpers at the top are shared by both directions and must agree with each other. A separate
 * path cuts composer text into pieces for a viewer, using the same tag walk.
 */
#include "phonemanager/access/text/EmsCodec.h"

#include <algorithm>
#include <optional>

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/SeptetPacking.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

// ---------------------------------------------------------------- sizes

unsigned Fill(std::size_t headerOctets) {
  // Padding bits that bring 7-bit text after a header to the next septet boundary. A 6-octet
  // header has 48 bits, 48 % 7 is 6, so 1 bit is added; a 7-octet header ends on a boundary and
  // the outer % 7 turns 7 into 0.
  return headerOctets == 0 ? 0u : static_cast<unsigned>((7 - (8 * headerOctets) % 7) % 7);
}

// UCS-2 blocks are sized as 8-bit ones: `codes` counts octets, two per unit.
bool Octets(EmsSendCoding coding) { return coding != EmsSendCoding::SevenBit; }

// Rounds the bit count up to whole octets: 10 codes behind a 6-octet header are 70 + 48 + 1 = 119
// bits, so 15 octets.
std::size_t OctetsInUse(std::size_t codes, std::size_t header, EmsSendCoding coding) {
  if (Octets(coding)) return codes + header;
  return (7 * codes + 8 * header + Fill(header) + 7) / 8;
}

// The length field counts septets in 7-bit coding, header and fill included: the same 119 bits
// give 17, of which 7 cover the header. In the other codings it counts octets.
std::size_t Udl(std::size_t codes, std::size_t header, EmsSendCoding coding) {
  if (Octets(coding)) return codes + header;
  return (7 * codes + 8 * header + Fill(header)) / 7;
}

// The inverse of OctetsInUse: the largest number of codes that still fits behind the header. The
// early return keeps the unsigned subtractions from wrapping, and UCS-2 is rounded down to an even
// count so that no unit is split between blocks.
std::size_t Capacity(std::size_t header, EmsSendCoding coding) {
  if (header >= kMaxUserData) return 0;
  if (coding == EmsSendCoding::Ucs2) return (kMaxUserData - header) & ~std::size_t{1};
  if (coding == EmsSendCoding::EightBit) return kMaxUserData - header;
  return ((kMaxUserData - header) * 8 - Fill(header)) / 7;
}

// ---------------------------------------------------------------- objects

std::vector<std::uint8_t> Inverted(const std::vector<std::uint8_t>& bits, std::size_t count) {
  // The sent form has a set bit for black, the library's bitmaps the opposite, so each bit is
  // flipped. `count` must not exceed the size of `bits`; callers check that first.
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(~bits[i]);
  return out;
}

bool HasSize(const EmsMonoBitmap& bitmap, unsigned width, unsigned height) {
  // Surplus octets are accepted, because callers copy just the count they need: 32 for 16 x 16
  // pixels, 128 for 32 x 32.
  return bitmap.width == width && bitmap.height == height && bitmap.bits.size() >= width / 8 * height;
}

// Builds an element whose data starts with a position octet, so `length` is one more than the
// payload: 33 for a small picture of 32 octets. Segmenter::AddElement relies on this first octet
// being there.
EmsObject Element(std::uint8_t type, std::vector<std::uint8_t> payload) {
  EmsObject object;
  object.type = type;
  object.data.reserve(payload.size() + 1);
  object.data.push_back(0);  // position, set when the element is written
  object.data.insert(object.data.end(), payload.begin(), payload.end());
  object.length = static_cast<std::uint16_t>(object.data.size());
  return object;
}

// Lays out six fixed octets in front of the object's bytes. `length` also counts the reference
// octet that `data` lacks, so 200 bytes give 206 octets of data and a length of 207. The size
// limit keeps that sum within 16 bits.
std::optional<EmsObject> Extended(std::uint32_t kind, std::uint8_t extendedType, std::vector<std::uint8_t> bytes) {
  // Object length (2 octets), control, type, position (2 octets), then the
  // object's data; the reference octet is added when the element is written.
  if (bytes.size() > 0xFFFF - 7) return std::nullopt;
  EmsObject object;
  object.type = ems::kExtendedObject;
  object.extendedKind = kind;
  const auto length = static_cast<std::uint16_t>(bytes.size());
  object.data = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF), 0, extendedType, 0,
                 0};
  object.data.insert(object.data.end(), bytes.begin(), bytes.end());
  object.length = static_cast<std::uint16_t>(length + 7);
  return object;
}

std::optional<EmsObject> PictureObject(const EmsPictureInfo& info) {
  const EmsMonoBitmap& bm = info.bitmap;
  if (info.kind == 0) {
    if (!HasSize(bm, 16, 16)) return std::nullopt;
    return Element(ems::kSmallPicture, Inverted(bm.bits, 32));
  }
  if (info.kind == 1) {
    if (!HasSize(bm, 32, 32)) return std::nullopt;
    return Element(ems::kLargePicture, Inverted(bm.bits, 128));
  }
  // The width must fill whole octets and both sides must fit one octet, since they are written as
  // such in front of the pixels.
  if (info.kind != 2 || bm.width == 0 || bm.width % 8 != 0 || bm.width > 255 || bm.height == 0 ||
      bm.height > 255) {
    return std::nullopt;
  }
  const std::size_t bytes = static_cast<std::size_t>(bm.width) / 8 * bm.height;
  if (bm.bits.size() < bytes) return std::nullopt;
  std::vector<std::uint8_t> payload = Inverted(bm.bits, bytes);
  // Up to 128 octets of pixels fit a variable picture, which gives its width in octets; larger
  // ones become an extended object, which gives it in pixels. So 64 x 16 (128 octets) is written
  // with width 8, and 64 x 24 (192 octets) with width 64.
  if (bytes <= 128) {
    payload.insert(payload.begin(), {static_cast<std::uint8_t>(bm.width / 8), static_cast<std::uint8_t>(bm.height)});
    return Element(ems::kVariablePicture, std::move(payload));
  }
  // A black-and-white bitmap object: width and height in pixels, then the
  // pixels, a set bit black.
  payload.insert(payload.begin(), {static_cast<std::uint8_t>(bm.width), static_cast<std::uint8_t>(bm.height)});
  return Extended(ems::kExtendedPicture, 0x02, std::move(payload));
}

std::optional<EmsObject> AnimationObject(const EmsAnimationInfo& info) {
  if (info.kind == 2) {
    if (info.predefinedNumber < 0 || info.predefinedNumber > 255) return std::nullopt;
    return Element(ems::kPredefinedAnimation, {static_cast<std::uint8_t>(info.predefinedNumber)});
  }
  const unsigned side = info.kind == 1 ? 16 : 8;
  if (info.kind != 0 && info.kind != 1) return std::nullopt;
  const std::size_t frameBytes = side / 8 * side;
  std::vector<std::uint8_t> payload;
  // Frames are joined in order without separators, 8 octets each for side 8 and 32 for side 16.
  // One frame of the wrong size rejects the whole animation.
  for (const EmsMonoBitmap& frame : info.frames) {
    if (!HasSize(frame, side, side)) return std::nullopt;
    const std::vector<std::uint8_t> inverted = Inverted(frame.bits, frameBytes);
    payload.insert(payload.end(), inverted.begin(), inverted.end());
  }
  return Element(info.kind == 1 ? ems::kLargeAnimation : ems::kSmallAnimation, std::move(payload));
}

std::optional<EmsObject> SoundObject(const EmsMelodyInfo& info) {
  if (info.kind == 0) {
    if (info.predefinedNumber < 0 || info.predefinedNumber > 255) return std::nullopt;
    return Element(ems::kPredefinedSound, {static_cast<std::uint8_t>(info.predefinedNumber)});
  }
  std::vector<std::uint8_t> bytes(info.imelody.begin(), info.imelody.end());
  // The kind of object depends on size alone: a melody above kMaxUserSound goes out as an extended
  // object, which may be spread over several blocks.
  if (bytes.size() <= ems::kMaxUserSound) return Element(ems::kUserSound, std::move(bytes));
  return Extended(ems::kExtendedMelody, 0x01, std::move(bytes));
}

// Empty both when the name is not found and when the item found cannot be encoded. In either case
// EmsBuildObjects leaves the tag in the text as typed.
std::optional<EmsObject> MediaObject(char letter, std::string_view name, const EmsAnimationLibrary* animations,
                                     const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies) {
  const std::string key(name);
  if (letter == 'I' && pictures != nullptr) {
    if (auto info = pictures->FindByName(key)) return PictureObject(*info);
  } else if (letter == 'A' && animations != nullptr) {
    if (auto info = animations->FindByName(key)) return AnimationObject(*info);
  } else if (letter == 'S' && melodies != nullptr) {
    if (auto info = melodies->FindByName(key)) return SoundObject(*info);
  }
  return std::nullopt;
}

// Looks for the name alone and builds no object, which is enough for EmsSplitText, whose pieces
// carry just the name.
bool InLibrary(char letter, std::string_view name, const EmsAnimationLibrary* animations,
               const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies) {
  const std::string key(name);
  if (letter == 'I') return pictures != nullptr && pictures->FindByName(key).has_value();
  if (letter == 'A') return animations != nullptr && animations->FindByName(key).has_value();
  return letter == 'S' && melodies != nullptr && melodies->FindByName(key).has_value();
}

// The default-alphabet codes of one character of a 7-bit message: its code
// or escape pair, a letter the alphabet lacks as its nearest unaccented
// letter ('c' for a small c-cedilla: the code 0x09 reads as the capital on
// receiving phones). A character with no form (a control code, a form feed,
// '`', a sign the alphabet lacks) is left out rather than shown as a space.
gsm::GsmCodes SevenBitCodes(char32_t c) {
  if (c == U'\u00E7') return gsm::GsmCodes{1, {'c', 0}, false};
  if (c == U'\f' || c == U'\u0015') return gsm::GsmCodes{};
  return gsm::EncodeChar(c);
}

// The codes of a stretch of ANSI text: default-alphabet codes (an escape
// pair for the extension table), or UTF-16 units most significant octet
// first. Callers choose UCS-2 for texts that do not fit (EmsCodingFor), so a
// character the alphabet lacks reaches the 7-bit form only when the caller
// asked for it.
EmsObject TextRun(std::string_view ansiText, EmsSendCoding coding) {
  // `type` is not set in this function, so EmsSegment recognises the run only because a fresh
  // EmsObject already counts as kTextRun.
  const std::u16string wide = ansi::ToWide(ansiText);
  EmsObject run;
  if (coding == EmsSendCoding::Ucs2) {
    run.coding = EmsCoding::Ucs2;
    run.data.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
      run.data.push_back(static_cast<std::uint8_t>(unit >> 8));
      run.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    // `length` is capped to what 16 bits can hold; the segmenter goes by data.size() instead.
    run.length = static_cast<std::uint16_t>(std::min<std::size_t>(run.data.size(), 0xFFFF));
    return run;
  }
  run.data.reserve(wide.size());
  for (std::size_t pos = 0; pos < wide.size();) {
    // The composer may hold the euro sign as its escape pair already.
    if (wide[pos] == gsm::kEscape && pos + 1 < wide.size() && wide[pos + 1] == u'e') {
      run.data.push_back(gsm::kEscape);
      run.data.push_back(gsm::kEuroCode);
      pos += 2;
      continue;
    }
    const plat::Utf16Char ch = plat::DecodeUtf16At(wide, pos);
    // The position moves on before the validity test, so an unpaired surrogate is passed over and
    // adds no code.
    pos += ch.length;
    const gsm::GsmCodes codes = ch.valid ? SevenBitCodes(ch.codePoint) : gsm::GsmCodes{};
    if (codes.count == 0) continue;
    run.data.insert(run.data.end(), codes.codes, codes.codes + codes.count);
  }
  run.length = static_cast<std::uint16_t>(std::min<std::size_t>(run.data.size(), 0xFFFF));
  return run;
}

// One media tag found in a composer text.
struct Tag {
  std::size_t open = std::string_view::npos;  // where "<X>" starts
  char letter = 0;
  std::size_t close = std::string_view::npos;  // where "<!X>" starts, npos when missing
  // In "Hi<I>cat<!I>" the tag opens at 2 and closes at 8, so the name is the 3 characters from 5,
  // "cat". A missing closing tag gives an empty name, which WalkTags treats like any tag without a
  // name.
  [[nodiscard]] std::string_view Name(std::string_view text) const {
    return close == std::string_view::npos ? std::string_view{} : text.substr(open + 3, close - open - 3);
  }
};

// Finds the earliest opening tag at or after `from`. Since npos is the largest value, a letter
// that is not found never wins the comparison. The closing tag must have the same letter, so a
// name may itself contain other tags.
Tag NextTag(std::string_view text, std::size_t from) {
  Tag tag;
  for (const char letter : {'I', 'A', 'S'}) {
    const char open[] = {'<', letter, '>', '\0'};
    const std::size_t at = text.find(open, from);
    if (at < tag.open) {
      tag.open = at;
      tag.letter = letter;
    }
  }
  if (tag.open == std::string_view::npos) return tag;
  const char close[] = {'<', '!', tag.letter, '>', '\0'};
  tag.close = text.find(close, tag.open + 3);
  return tag;
}

// Walks a composer text. `media` is asked for each tag with a name
// (letter, name, the text before the tag); when it takes the tag as an
// object it answers true and the walk goes on behind the closing tag.
// Everything else reaches `onText`, a tag that is not taken included.
template <typename Media, typename OnText>
void WalkTags(std::string_view text, Media media, OnText onText) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Tag tag = NextTag(text, pos);
    if (tag.open == std::string_view::npos) {
      onText(text.substr(pos));
      return;
    }
    const std::string_view name = tag.Name(text);
    // `before` goes to `media` and not to `onText`, so a callback that takes the tag must emit
    // that text itself, ahead of its object.
    if (!name.empty() && media(tag.letter, name, text.substr(pos, tag.open - pos))) {
      pos = tag.close + 4;
    } else {
      // A declined tag passes as text up to its '>' only, and the search resumes right behind it,
      // so tags inside the supposed name are still found. "a<I>b" reaches onText as "a<I>" and
      // then "b".
      onText(text.substr(pos, tag.open + 3 - pos));
      pos = tag.open + 3;
    }
  }
}

// ---------------------------------------------------------------- segmenting

struct Block {
  // Complete elements, each with its identifier and length octets. elementOctets must stay the sum
  // of their sizes, because the header size is computed from it.
  std::vector<std::vector<std::uint8_t>> elements;
  std::size_t elementOctets = 0;
  std::vector<std::uint8_t> codes;
  // Characters in `codes`, where an escape pair counts once and a surrogate pair twice. Element
  // positions are measured in this unit.
  std::size_t chars = 0;
};

// Fills one open block at a time and closes it when the next thing does not fit. Objects must be
// added in message order, because their positions come from the characters placed so far. Finish
// moves the closed blocks out, so it ends the segmenter's use.
class Segmenter {
 public:
  // The concatenation element takes identifier, length, reference, total and sequence: 5 octets,
  // or 6 with a two-octet reference. This must match the space that Pack leaves.
  Segmenter(EmsSendCoding coding, bool concatenated, bool wideReference)
      : coding_(coding), concatenated_(concatenated), concatSize_(concatenated ? (wideReference ? 6 : 5) : 0) {}

  void AddText(const EmsObject& run);
  void AddElement(const EmsObject& element);
  void AddExtended(const EmsObject& object, std::uint8_t reference);
  std::vector<Block> Finish() {
    if (current_) Close();
    return std::move(closed_);
  }
  [[nodiscard]] std::size_t HeaderOctets(const Block& b) const {
    // The leading 1 is the header's own length octet. A concatenated block without elements has 1
    // + 5 = 6 header octets; a single block without elements has no header at all.
    return concatenated_ || !b.elements.empty() ? 1 + concatSize_ + b.elementOctets : 0;
  }
  [[nodiscard]] std::size_t ConcatSize() const { return concatSize_; }

 private:
  // Opens a block on demand. A reference obtained here is dead after Close, which resets current_,
  // so it has to be fetched again.
  Block& Current() {
    if (!current_) current_.emplace();
    return *current_;
  }
  void Close() {
    // Counted before the block is moved away; AddExtended needs the characters of all closed
    // blocks for its message-wide position.
    charsBefore_ += current_->chars;
    closed_.push_back(std::move(*current_));
    current_.reset();
  }
  [[nodiscard]] static bool IsEmpty(const Block& b) { return b.codes.empty() && b.elements.empty(); }
  // The header octets a block has once it holds an element.
  [[nodiscard]] std::size_t HeaderWithElements(const Block& b) const { return 1 + concatSize_ + b.elementOctets; }
  // How many more header octets the block can take.
  [[nodiscard]] std::size_t Room(const Block& b) const {
    // Tries sizes downwards instead of solving for one, because in 7-bit coding the fill bits
    // change with the header size. The result includes the new element's identifier and length
    // octets. Codes already in the block stay, so they limit the room as well.
    const std::size_t base = HeaderWithElements(b);
    for (std::size_t r = kMaxUserData; r > 0; --r) {
      if (base + r <= kMaxUserData && OctetsInUse(b.codes.size(), base + r, coding_) <= kMaxUserData) return r;
    }
    return 0;
  }

  EmsSendCoding coding_;
  bool concatenated_;
  std::size_t concatSize_;
  std::optional<Block> current_;
  std::vector<Block> closed_;
  std::size_t charsBefore_ = 0;
};

void Segmenter::AddText(const EmsObject& run) {
  const std::vector<std::uint8_t>& codes = run.data;
  // Which octets may not end a block: an escape (followed by the code it
  // escapes); in UCS-2 the first octet of every unit and the whole of a high
  // surrogate, so that a surrogate pair stays in one part. `starts` marks
  // where a character of the element positions begins (a unit in UCS-2).
  std::vector<bool> lead(codes.size(), false);
  std::vector<bool> starts(codes.size(), true);
  if (coding_ == EmsSendCoding::Ucs2) {
    // Both marks work per octet. For a surrogate pair the first three octets may not end a block
    // and the fourth may, while `starts` is set on the first and third, so the pair counts as two
    // characters.
    for (std::size_t i = 0; i < codes.size(); i += 2) {
      lead[i] = true;
      if (i + 1 < codes.size()) starts[i + 1] = false;
      if (codes[i] >= 0xD8 && codes[i] <= 0xDB && i + 1 < codes.size()) lead[i + 1] = true;
    }
  } else {
    for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
      if (codes[i] == gsm::kEscape) {
        lead[i] = true;
        starts[i + 1] = false;
        // Skips the escaped code, so that it is never taken for an escape of its own.
        ++i;
      }
    }
  }
  std::size_t i = 0;
  while (i < codes.size()) {
    Block& block = Current();
    const std::size_t capacity = Capacity(HeaderOctets(block), coding_);
    // Elements added after earlier text shrink the capacity; the comparison keeps the subtraction
    // from wrapping.
    const std::size_t room = capacity > block.codes.size() ? capacity - block.codes.size() : 0;
    std::size_t take = std::min(room, codes.size() - i);
    // Needed only when something is left over. With room for 3 of the codes 'a', 'b', escape, 'e',
    // the cut moves back to 2 and the pair opens the next block. If everything fits, a final
    // escape is taken as it is.
    if (take < codes.size() - i) {
      while (take > 0 && lead[i + take - 1]) --take;  // keep escape and surrogate pairs whole
    }
    for (std::size_t k = i; k < i + take; ++k) {
      block.codes.push_back(codes[k]);
      if (starts[k]) ++block.chars;
    }
    i += take;
    // Codes left over mean the block is full. A block that has elements but could take no code is
    // closed too, and the text goes on in a fresh one.
    if (i < codes.size()) {
      if (IsEmpty(block)) return;  // nothing can ever fit
      Close();
    }
  }
}

void Segmenter::AddElement(const EmsObject& element) {
  // Adds the identifier and length octets: a small picture with length 33 takes 35.
  const std::size_t size = element.length + 2u;
  // Too large for any block: left out of the message.
  if (element.data.empty() || OctetsInUse(0, 1 + concatSize_ + size, coding_) > kMaxUserData) return;
  // The header grows by the element while the codes stay, so both are measured together. An empty
  // block is never closed here, which would send a part without content.
  if (!IsEmpty(Current()) &&
      OctetsInUse(Current().codes.size(), HeaderWithElements(Current()) + size, coding_) > kMaxUserData) {
    Close();
  }
  Block& block = Current();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  bytes.push_back(static_cast<std::uint8_t>(element.type));
  bytes.push_back(static_cast<std::uint8_t>(element.length));
  // Replaces the placeholder in data[0]. The position counts from the start of this block, not of
  // the message, and is capped to one octet.
  bytes.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(block.chars, 255)));
  bytes.insert(bytes.end(), element.data.begin() + 1, element.data.end());
  block.elements.push_back(std::move(bytes));
  block.elementOctets += size;
}

// Splits an extended object over as many blocks as it needs. With 200 data octets and room for 100
// in each block, the pieces carry 91, 98 and 11 of them.
void Segmenter::AddExtended(const EmsObject& object, std::uint8_t reference) {
  if (object.data.size() < 6) return;
  const std::span<const std::uint8_t> fixed(object.data.data(), 6);
  const std::span<const std::uint8_t> bytes(object.data.data() + 6, object.data.size() - 6);
  // Ten octets are the smallest useful first piece: nine of fixed fields and one of data. With
  // less room the object starts in a new block.
  if (!IsEmpty(Current()) && Room(Current()) < 10) Close();
  // Counted over the whole message, unlike the position of a plain element. Closing a block just
  // before does not alter the sum, as Close moves its characters into charsBefore_.
  const std::size_t position = charsBefore_ + Current().chars;
  std::size_t placed = 0;
  bool first = true;
  while (first || placed < bytes.size()) {
    // The previous piece used up its block's room, so each continuation starts a new one.
    if (!first) Close();
    Block& block = Current();
    const std::size_t room = Room(block);
    std::vector<std::uint8_t> piece;
    if (first) {
      const std::size_t e = std::min(room, bytes.size() + 9);
      // Also reached by an object without data, which asks for 9 octets and is left out.
      if (e < 10) return;
      piece = {ems::kExtendedObject, static_cast<std::uint8_t>(e - 2), reference, fixed[0], fixed[1], fixed[2],
               fixed[3], static_cast<std::uint8_t>(position >> 8), static_cast<std::uint8_t>(position & 0xFF)};
      piece.insert(piece.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(e - 9));
      placed = e - 9;
    } else {
      // A continuation repeats just the identifier and length, so 2 octets are overhead and the
      // rest is data.
      const std::size_t e = std::min(room, bytes.size() - placed + 2);
      if (e < 3) return;
      piece = {ems::kExtendedObject, static_cast<std::uint8_t>(e - 2)};
      piece.insert(piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(placed),
                   bytes.begin() + static_cast<std::ptrdiff_t>(placed + e - 2));
      placed += e - 2;
    }
    block.elementOctets += piece.size();
    block.elements.push_back(std::move(piece));
    first = false;
  }
}

// `header` must be what Segmenter::HeaderOctets gave for this block, because the text is written
// right behind it.
EmsUserData Pack(const Block& block, std::size_t header, bool concatenated, bool wideReference,
                 EmsSendCoding coding) {
  EmsUserData out;
  std::size_t at = 0;
  if (header > 0) {
    // The length octet does not count itself.
    out.data[at++] = static_cast<std::uint8_t>(header - 1);
    if (concatenated) {
      out.data[at++] = wideReference ? ems::kConcat16 : ems::kConcat8;
      out.data[at++] = wideReference ? 4 : 3;
      at += wideReference ? 4 : 3;  // reference, total and sequence are set at the end
    }
    for (const auto& element : block.elements) {
      std::copy(element.begin(), element.end(), out.data.begin() + static_cast<std::ptrdiff_t>(at));
      at += element.size();
    }
  }
  // In 7-bit coding the packer gets the fill as a bit offset, so the first code starts on a septet
  // boundary counted from the start of the user data.
  const std::span<std::uint8_t> text(out.data.data() + header, kMaxUserData - header);
  if (Octets(coding)) {
    std::copy(block.codes.begin(), block.codes.end(), text.begin());
  } else {
    (void)Pack7BitAt(block.codes, text, Fill(header));
  }
  out.octetsInUse = static_cast<std::uint8_t>(OctetsInUse(block.codes.size(), header, coding));
  out.udl = static_cast<std::uint8_t>(Udl(block.codes.size(), header, coding));
  return out;
}

// Expects every block to be packed with room for the concatenation element. One new reference is
// drawn per message and shared by all its parts, which is how they are recognised as belonging
// together.
void SetConcatenation(std::vector<EmsUserData>& blocks, bool wideReference, EmsReferenceCounters& counters) {
  std::uint16_t reference = 0;
  if (wideReference) {
    reference = ++counters.concat16;
  } else {
    reference = ++counters.concat8;
  }
  const auto total = static_cast<std::uint8_t>(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Skips the header length and the element's identifier and length, to land on the reference.
    std::uint8_t* p = blocks[i].data.data() + 3;
    if (wideReference) {
      *p++ = static_cast<std::uint8_t>(reference >> 8);
    }
    *p++ = static_cast<std::uint8_t>(reference & 0xFF);
    *p++ = total;
    *p = static_cast<std::uint8_t>(i + 1);
  }
}

// ---------------------------------------------------------------- decoding

std::optional<EmsObject> DecodeElement(std::uint8_t id, std::span<const std::uint8_t> d) {
  const std::size_t len = d.size();
  // Copies the first n octets, position included; anything beyond them is cut off.
  const auto keep = [&](std::size_t n) {
    EmsObject object;
    object.type = id;
    object.data.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
    object.length = static_cast<std::uint16_t>(n);
    return std::optional<EmsObject>(std::move(object));
  };
  switch (id) {
    case ems::kConcat8:
    case ems::kConcat16:
    case ems::kTextFormatting:
      return std::nullopt;
    case ems::kPredefinedSound:
    case ems::kPredefinedAnimation:
      return len >= 2 ? keep(2) : std::nullopt;
    case ems::kUserSound:
      return len >= 1 && len - 1 <= ems::kMaxUserSound ? keep(len) : std::nullopt;
    case ems::kLargeAnimation:
    case ems::kLargePicture:
      // One position octet and 128 of pixels; the small forms below have 1 + 32.
      return len >= 129 ? keep(129) : std::nullopt;
    case ems::kSmallAnimation:
    case ems::kSmallPicture:
      return len >= 33 ? keep(33) : std::nullopt;
    case ems::kVariablePicture:
      // Three octets for position, width in octets and height, then at most 128 of pixels. The
      // product must not exceed what the element really holds.
      if (len < 3 || len > 131 || static_cast<std::size_t>(d[1]) * d[2] > len - 3) return std::nullopt;
      return keep(len);
    default: {
      EmsObject unknown;
      unknown.type = ems::kUnknownElement;
      return unknown;
    }
  }
}

// The characters of a part's text, and how many octets one character takes
// in them.
struct PartText {
  std::vector<std::uint8_t> data;
  std::size_t width = 1;
  [[nodiscard]] std::size_t Chars() const { return data.size() / width; }
};

// The caller must make sure that header <= octets, or the span's length would wrap.
PartText DecodeText(const EmsUserData& block, std::size_t header, std::size_t octets, EmsCoding coding) {
  PartText text;
  const std::span<const std::uint8_t> body(block.data.data() + header, octets - header);
  if (coding == EmsCoding::SevenBit) {
    const unsigned fill = Fill(header);
    // The septets covered by header and fill are part of udl and must come off: for a 6-octet
    // header (48 + 1) / 7 = 7, so a udl of 17 leaves 10 codes.
    const std::size_t headerSeptets = (8 * header + fill) / 7;
    const std::size_t septets = block.udl > headerSeptets ? block.udl - headerSeptets : 0;
    const std::vector<std::uint8_t> codes = Unpack7BitAt(body, fill, septets);
    text.data.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] != gsm::kEscape) {
        text.data.push_back(codes[i]);
      } else if (i + 1 < codes.size()) {
        const std::uint8_t next = codes[++i];
        // An escape pair is folded into one octet above 0x7F, so that octets and characters stay
        // in step and element positions can index the data. Escape and 0x3C become 0xBC; the euro
        // sign gets 0x80. An escape with nothing behind it is dropped.
        text.data.push_back(next == gsm::kEuroCode ? std::uint8_t{0x80} : static_cast<std::uint8_t>(0x80 + next));
      }
    }
    return text;
  }
  std::size_t n = block.udl > header ? block.udl - header : 0;
  // The length field may claim more than the block has in use, so it is limited to the octets
  // present; for UCS-2 an odd last octet goes as well.
  n = std::min(n, body.size());
  if (coding == EmsCoding::Ucs2) {
    text.width = 2;
    n -= n % 2;
  }
  text.data.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
  return text;
}

// Takes the half-open range from fromChar to toChar; an empty one adds nothing. `length` counts
// characters here, whereas TextRun counts octets.
void AppendRun(const PartText& text, std::size_t fromChar, std::size_t toChar, EmsCoding coding,
               EmsObjectList& out) {
  if (toChar <= fromChar) return;
  EmsObject run;
  run.type = ems::kTextRun;
  run.coding = coding;
  run.length = static_cast<std::uint16_t>(toChar - fromChar);
  run.data.assign(text.data.begin() + static_cast<std::ptrdiff_t>(fromChar * text.width),
                  text.data.begin() + static_cast<std::ptrdiff_t>(toChar * text.width));
  out.push_back(std::move(run));
}

}  // namespace

EmsSendCoding EmsCodingFor(std::string_view text) {
  return CGSMCharset::NeedsUnicode(text, true) ? EmsSendCoding::Ucs2 : EmsSendCoding::SevenBit;
}

EmsObjectList EmsBuildObjects(std::string_view text, const EmsAnimationLibrary* animations,
                              const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies) {
  return EmsBuildObjects(text, EmsSendCoding::SevenBit, animations, pictures, melodies);
}

EmsObjectList EmsBuildObjects(std::string_view text, EmsSendCoding coding, const EmsAnimationLibrary* animations,
                              const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies) {
  EmsObjectList objects;
  const auto addRun = [&](std::string_view stretch) {
    EmsObject run = TextRun(stretch, coding);
    // Skips stretches that are empty or whose characters were all left out.
    if (!run.data.empty()) objects.push_back(std::move(run));
  };
  WalkTags(
      text,
      [&](char letter, std::string_view name, std::string_view before) {
        // The object is made before anything is added. If the tag is declined, WalkTags hands the
        // preceding text to addRun itself, and adding it here as well would double it.
        std::optional<EmsObject> object = MediaObject(letter, name, animations, pictures, melodies);
        if (!object) return false;
        addRun(before);
        objects.push_back(std::move(*object));
        return true;
      },
      addRun);
  return objects;
}

// Works in two passes: the first sums the sizes as if all went into one block, the second places
// the objects.
std::optional<std::vector<EmsUserData>> EmsSegment(const EmsObjectList& objects, EmsSendCoding coding,
                                                   EmsReferenceCounters& counters, bool& needsHeader) {
  std::size_t header = 0;
  std::size_t codes = 0;
  bool extended = false;
  for (const EmsObject& object : objects) {
    if (object.type == ems::kTextRun) {
      codes += object.data.size();
    } else {
      header += object.length + 2u;
      extended = extended || object.type == ems::kExtendedObject;
    }
  }
  if (header > 0) ++header;
  // Decided up front because the concatenation element takes space in every block. In 7-bit coding
  // 160 codes without a header take 140 octets and 161 take 141.
  const bool concatenated = header > kMaxUserData || OctetsInUse(codes, header, coding) > kMaxUserData;
  // The longer reference is used only for split messages with an extended object; it costs one
  // more octet per block.
  const bool wide = concatenated && extended;
  Segmenter segmenter(coding, concatenated, wide);
  for (const EmsObject& object : objects) {
    if (object.type == ems::kTextRun) {
      segmenter.AddText(object);
    } else if (object.type == ems::kExtendedObject) {
      segmenter.AddExtended(object, ++counters.extendedObject);
    } else {
      segmenter.AddElement(object);
    }
  }
  const std::vector<Block> blocks = segmenter.Finish();
  needsHeader = false;
  // Returns before a concatenation reference is drawn, though extended objects have already taken
  // theirs.
  if (blocks.size() > 255) return std::nullopt;  // the concatenation element cannot count them
  std::vector<EmsUserData> out;
  out.reserve(blocks.size());
  for (const Block& block : blocks) {
    const std::size_t h = segmenter.HeaderOctets(block);
    needsHeader = needsHeader || h > 0;
    out.push_back(Pack(block, h, concatenated, wide, coding));
  }
  if (concatenated && !out.empty()) SetConcatenation(out, wide, counters);
  return out;
}

bool EmsEncodeText(std::string_view text, EmsSendCoding coding, const EmsAnimationLibrary* animations,
                   const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                   std::vector<EmsUserData>& blocks, bool& needsHeader, EmsReferenceCounters& counters) {
  needsHeader = false;
  if (text.empty()) return false;
  const EmsObjectList objects = EmsBuildObjects(text, coding, animations, pictures, melodies);
  const std::optional<std::vector<EmsUserData>> made = EmsSegment(objects, coding, counters, needsHeader);
  if (!made) return false;
  // Appends, so blocks from earlier calls stay; on failure `blocks` is left untouched.
  blocks.insert(blocks.end(), made->begin(), made->end());
  return true;
}

bool EmsEncodeText(std::string_view text, EmsSendCoding coding, const EmsAnimationLibrary* animations,
                   const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                   std::vector<EmsUserData>& blocks, bool& needsHeader) {
  static EmsReferenceCounters counters;  // the process's references: user-interface thread only
  return EmsEncodeText(text, coding, animations, pictures, melodies, blocks, needsHeader, counters);
}

bool EmsSplitText(std::size_t maxLength, std::string_view text, const EmsAnimationLibrary* animations,
                  const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                  std::vector<EmsTextPiece>& pieces) {
  // A limit of 0 would cut empty chunks and the loop over a line would never end.
  if (maxLength == 0) maxLength = 1;
  // The viewer draws the text as it stands: the codec sends every character
  // (as UCS-2 when the alphabet lacks one).
  const auto keepable = [](std::string_view chunk) { return std::string(chunk); };
  const auto addText = [&](std::string_view stretch) {
    std::size_t start = 0;
    while (start < stretch.size()) {
      std::size_t end = stretch.find('\n', start);
      const bool lineEnd = end != std::string_view::npos;
      if (!lineEnd) end = stretch.size();
      std::string_view line = stretch.substr(start, end - start);
      if (lineEnd && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Runs at least once, so that an empty line still gives an empty piece: "ab\r\n\ncd" becomes
      // "ab", "" and "cd". With a limit of 3, "abcdefg" becomes "abc", "def" and "g".
      do {
        // maxLength counts characters, whatever their bytes in the page.
        const std::string_view chunk = line.substr(0, plat::CutAnsiChars(line, maxLength).size());
        line.remove_prefix(chunk.size());
        EmsTextPiece piece;
        piece.data = keepable(chunk);
        // Counted in bytes, although the cut above counts characters.
        piece.length = static_cast<std::uint16_t>(piece.data.size());
        pieces.push_back(std::move(piece));
      } while (!line.empty());
      start = end + 1;
    }
  };
  WalkTags(
      text,
      [&](char letter, std::string_view name, std::string_view before) {
        if (!InLibrary(letter, name, animations, pictures, melodies)) return false;
        addText(before);
        EmsTextPiece piece;
        piece.kind = letter == 'I'   ? EmsTextPiece::kPicture
                     : letter == 'A' ? EmsTextPiece::kAnimation
                                     : EmsTextPiece::kSound;
        piece.data = std::string(name);
        piece.length = static_cast<std::uint16_t>(piece.data.size());
        pieces.push_back(std::move(piece));
        return true;
      },
      addText);
  // `pieces` is not cleared at the start, so entries already in it make the answer true as well.
  return !pieces.empty();
}

void EmsParseUserData(const EmsUserData& block, bool hasHeader, EmsCoding coding, EmsObjectList& out) {
  const std::size_t octets = std::min<std::size_t>(block.octetsInUse, kMaxUserData);
  // Without a header the first octet is already text, so it is read as a length only when the
  // caller says there is one.
  const std::size_t header = hasHeader ? block.data[0] + 1u : 0u;
  if (header > octets) return;
  const PartText text = DecodeText(block, header, octets, coding);
  std::size_t taken = 0;
  const std::uint8_t udhl = block.data[0];
  // A header of length 5 or 6 is taken to hold just the concatenation element and is not walked.
  if (header > 0 && udhl != 5 && udhl != 6) {
    std::size_t at = 1;
    while (at + 2 <= header) {
      const std::uint8_t id = block.data[at];
      const std::size_t len = block.data[at + 1];
      if (at + 2 + len > header) break;  // runs past its header: nothing after it can be trusted
      std::optional<EmsObject> object = DecodeElement(id, {block.data.data() + at + 2, len});
      // Advances before the test below, so a skipped element cannot stall the loop.
      at += 2 + len;
      if (!object) continue;
      if (object->type != ems::kUnknownElement) {
        // Positions past the end are pulled back to the end of the text. For "Hello" with an
        // element at 2 the result is "He", the object, "llo"; a position before text already
        // emitted puts the object right after that text.
        const std::size_t position = std::min<std::size_t>(object->data[0], text.Chars());
        if (position > taken) {
          AppendRun(text, taken, position, coding, out);
          taken = position;
        }
      }
      out.push_back(std::move(*object));
    }
  }
  AppendRun(text, taken, text.Chars(), coding, out);
}

// Reads runs in the form DecodeText makes, with an extension character as one octet of 0x80 or
// above, not the escape pairs that TextRun writes. Eight-bit runs are passed on byte for byte.
std::string EmsTextRunToAnsi(const EmsObject& run) {
  if (run.type != ems::kTextRun) return {};
  if (run.coding == EmsCoding::EightBit) return std::string(run.data.begin(), run.data.end());
  if (run.coding == EmsCoding::Ucs2) return ansi::FromWide(ansi::WideFromBigEndian(run.data));
  std::u16string wide;
  wide.reserve(run.data.size());
  for (const std::uint8_t c : run.data) {
    std::optional<char16_t> ch;
    if (c < 0x80) {
      ch = gsm::GsmToUnicode(c);
    } else if (c == 0x80) {
      ch = u'\u20AC';
    } else {
      // An escaped code the extension table does not define reads as the
      // character of the main table.
      ch = gsm::GsmExtensionToUnicode(static_cast<std::uint8_t>(c - 0x80));
      if (!ch) ch = gsm::GsmToUnicode(static_cast<std::uint8_t>(c - 0x80));
    }
    if (ch) wide.push_back(*ch);
  }
  // Converted in one go rather than per character, so that FromWide sees the whole text when it
  // composes letters.
  return ansi::FromWide(wide);
}

}  // namespace dravinsel
