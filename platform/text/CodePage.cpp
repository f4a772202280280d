/*
 * Turns code page numbers into shared page objects and converts between their bytes and Unicode.
 * Pseudo ids are resolved first, the ANSI one through an atomic setting filled from the
 * environment on first use; Find then builds the page once under a lock and hands it out as const.
 * A page works by 256-entry tables, by direct UTF-8 coding, or through iconv sessions opened for
 * each text. The forward table must be complete before IndexTable derives the reverse look-up and
 * the case tables from it.
 */
#include "platform/text/CodePage.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/core/Errors.h"
#include "platform/text/BuiltinTables.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/IconvSession.h"
#include "platform/text/Unicode.h"

namespace plat {

namespace {

constexpr CodePageId kDefaultAnsi = kCodePageWestern;
std::atomic<CodePageId> g_ansiPage{0};  // 0 until read from the environment or set

// The iconv name of a Windows page number: those Windows numbers apart from
// the "CPnnn" scheme by name, the rest as "CPnnn".
std::string IconvNameFor(CodePageId id) {
  struct Named {
    CodePageId id;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {20127, "ASCII"},        {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},
      {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
      {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
      {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"}, {10000, "MACINTOSH"},   {10007, "MAC-CYRILLIC"},
      {10029, "MAC-CENTRALEUROPE"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"}, {51936, "EUC-CN"},
      {51949, "EUC-KR"},       {54936, "GB18030"},     {kCodePageUtf7, "UTF-7"},
  };
  for (const Named& n : kNames) {
    if (n.id == id) return n.name;
  }
  // UTF-16 and UTF-32 are not byte pages.
  if (id == 1200 || id == 1201 || id == 12000 || id == 12001) return {};
  // Page 1251 becomes "CP1251". Whether iconv knows the name is found out only when FromIconv
  // tries to open it.
  return "CP" + std::to_string(id);
}

// Ids up to 3 are ruled out before Find is called. AnsiFromEnvironment asks while the setting is
// still 0, and resolving pseudo id 0 at that point would enter AnsiCodePage again without end.
bool UsableAsAnsi(CodePageId id) {
  return id > kCodePageThreadAnsi && id != kCodePageUtf7 && CodePage::Find(id) != nullptr;
}

const char* NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

CodePageId AnsiFromEnvironment() {
  const char* value = std::getenv("NUV_ANSI_CODEPAGE");
  if (value == nullptr) return LocaleAnsiCodePage();
  const std::string_view text(value);
  CodePageId id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The number must fill the whole value: for "1252x" from_chars stops at the x, end falls short,
  // and the locale decides instead. An empty or overflowing value is reported through ec and goes
  // the same way.
  if (ec != std::errc() || end != text.data() + text.size() || !UsableAsAnsi(id)) return LocaleAnsiCodePage();
  return id;
}

void AppendUtf16Le(std::string_view bytes, std::u16string& out) {
  // A last odd byte has no partner and is dropped. The bytes AC 20 give the unit 0x20AC; the casts
  // to unsigned char keep a byte above 0x7F from spreading its sign into the high half.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
}

// Shifts rather than a memory copy fix the byte order that the "UTF-32LE" sessions expect,
// whatever the host's order: U+20AC becomes AC 20 00 00.
std::string Utf32Le(char32_t cp) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
  return s;
}

// Windows gives the undefined bytes 0x80..0x9F of its 125x pages the C1
// control of the same number; iconv leaves them undefined.
bool MapsUndefinedToC1(CodePageId id) { return id >= 1250 && id <= 1258; }

}  // namespace

CodePageId CodePageOfLocaleName(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return kDefaultAnsi;
  std::string_view codeset = locale.substr(dot + 1);
  // Drops a modifier: "de_DE.UTF-8@euro" leaves "UTF-8", which folds to "utf8" below. Without an
  // '@' the find gives npos and substr keeps everything.
  codeset = codeset.substr(0, codeset.find('@'));
  std::string folded;
  for (const char c : codeset) {
    if (c != '-' && c != '_') folded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return folded == "utf8" ? kCodePageUtf8 : kDefaultAnsi;
}

CodePageId LocaleAnsiCodePage() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // The first variable that is set decides, even when it does not ask for UTF-8: LC_ALL=C gives
    // 1252 although LANG may be de_DE.UTF-8.
    if (const char* value = NonEmptyEnvironment(name)) return CodePageOfLocaleName(value);
  }
  return kDefaultAnsi;
}

CodePageId AnsiCodePage() {
  CodePageId page = g_ansiPage.load();
  if (page != 0) return page;
  CodePageId expected = 0;
  page = AnsiFromEnvironment();
  // Another thread may have stored a page while this one read the environment. The exchange then
  // fails and puts that page into expected, so callers agree on one value and a SetAnsiCodePage in
  // between is not overwritten.
  if (!g_ansiPage.compare_exchange_strong(expected, page)) return expected;
  return page;
}

bool SetAnsiCodePage(CodePageId page) {
  if (!UsableAsAnsi(page)) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  g_ansiPage.store(page);
  return true;
}

void ResetAnsiCodePage() { g_ansiPage.store(0); }

CodePageId OemCodePage() {
  switch (AnsiCodePage()) {
    case 1250: return 852;
    case 1251: return 866;
    case 1252: return 850;
    case 1253: return 737;
    case 1254: return 857;
    case 1255: return 862;
    case 1256: return 720;
    case 1257: return 775;
    // These double-byte pages serve as both the ANSI and the OEM page.
    case 932: case 936: case 949: case 950: return AnsiCodePage();
    default: return 437;
  }
}

CodePageId ResolveCodePage(CodePageId page) {
  if (page == kCodePageAnsi || page == kCodePageThreadAnsi) return AnsiCodePage();
  if (page == kCodePageOem) return OemCodePage();
  return page;
}

const CodePage* CodePage::Find(CodePageId page) {
  // Resolved before the caches are consulted, so they are keyed by real page numbers and a changed
  // ANSI page takes effect on the next call.
  page = ResolveCodePage(page);
  // Pages once made are never freed, so each thread keeps the last one it
  // was given: a file of thousands of keys asks for the same page for each,
  // and the shared table's lock would cost more than the case mapping.
  thread_local CodePageId lastId = 0;
  thread_local const CodePage* last = nullptr;
  if (last != nullptr && lastId == page) return last;
  static std::mutex mutex;
  static std::map<CodePageId, std::unique_ptr<CodePage>> pages;  // also remembers the unsupported ones
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = pages.find(page);
  // Build runs with the mutex held, so threads asking together still get one object. Nothing
  // reached from Build may call Find, since std::mutex is not recursive. A failed build is stored
  // as a null entry and not tried again.
  if (it == pages.end()) it = pages.emplace(page, Build(page)).first;
  // Only a supported page enters the thread's own cache; asking for an unsupported one takes the
  // lock and finds its null entry.
  if (it->second != nullptr) {
    lastId = page;
    last = it->second.get();
  }
  return it->second.get();
}

const CodePage& CodePage::Get(CodePageId page) {
  const CodePage* cp = Find(page);
  if (cp == nullptr) throw std::invalid_argument("code page " + std::to_string(page) + " is not supported");
  return *cp;
}

// The ASCII case tables set here are final for UTF-8 and iconv pages; for table pages IndexTable
// overwrites them.
CodePage::CodePage(CodePageId id, Kind kind) : id_(id), kind_(kind) { FillAsciiCase(); }
CodePage::~CodePage() = default;

std::unique_ptr<CodePage> CodePage::Build(CodePageId id) {
  if (id == kCodePageWestern) return FromTable(id, kWindows1252High);
  if (id == kCodePageCentralEurope) return FromTable(id, kWindows1250High);
  if (id == kCodePageUtf8) return std::unique_ptr<CodePage>(new CodePage(id, Kind::Utf8));
  const std::string name = IconvNameFor(id);
  if (name.empty()) return nullptr;
  return FromIconv(id, name);
}

std::unique_ptr<CodePage> CodePage::FromTable(CodePageId id, const char16_t* high) {
  std::unique_ptr<CodePage> cp(new CodePage(id, Kind::Table));
  // Byte 0x80 reads high[0] and byte 0xFF reads high[127], so the array must hold 128 units.
  for (unsigned b = 0; b < 256; ++b) cp->toWide_[b] = b < 0x80 ? static_cast<char16_t>(b) : high[b - 0x80];
  cp->defined_.set();
  cp->IndexTable();
  return cp;
}

// Asks iconv for every byte on its own. A page where each byte is a whole
// character (or undefined) gets a table; a page with lead bytes, or one that
// is stateful, keeps converting through iconv.
std::unique_ptr<CodePage> CodePage::FromIconv(CodePageId id, const std::string& name) {
  auto decoder = IconvSession::Open("UTF-16LE", name);
  // Opened only to make sure the page can be written as well as read. Each Encoder later opens a
  // session of its own.
  auto encoder = IconvSession::Open(name, "UTF-32LE");
  if (!decoder || !encoder) return nullptr;

  std::unique_ptr<CodePage> cp(new CodePage(id, Kind::Table));
  cp->iconvName_ = name;
  // UTF-7 is stateful, so it is kept from getting a table whatever the probe of single bytes
  // reports.
  bool singleByte = id != kCodePageUtf7;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::string units;
    std::size_t consumed = 0;
    // The byte before may have left a shift state or half a character behind, which would spoil
    // the answer for this one.
    decoder->Reset();
    const auto outcome = decoder->Convert(std::string_view(&byte, 1), units, consumed);
    // A converter may hold a character back until it sees what follows; flushing brings it out
    // before the units are counted.
    decoder->Flush(units);
    // The converter wants more input, so the byte opens a longer character, as 0x81 does on page
    // 932.
    if (outcome == IconvSession::Outcome::Incomplete) {
      cp->lead_.set(b);
      singleByte = false;
    } else if (outcome == IconvSession::Outcome::Invalid) {
      // On 1253, for instance, an undefined 0x81 becomes U+0081. Other invalid bytes stay
      // undefined and decode to U+FFFD or fail in strict mode.
      if (MapsUndefinedToC1(id) && b >= 0x80 && b <= 0x9F) {
        cp->toWide_[b] = static_cast<char16_t>(b);
        cp->defined_.set(b);
      }
    } else if (units.size() == 2) {
      cp->toWide_[b] = static_cast<char16_t>(static_cast<unsigned char>(units[0]) |
                                             (static_cast<unsigned char>(units[1]) << 8));
      cp->defined_.set(b);
    } else {
      singleByte = false;  // a byte that shifts state or yields more than one unit
    }
  }
  if (!singleByte) {
    // Conversions now go through iconv and ignore the partly filled table. The lead bytes found
    // above stay, because code that walks the text character by character asks for them.
    cp->kind_ = Kind::Iconv;
    cp->defined_.reset();
    return cp;
  }
  cp->IndexTable();
  return cp;
}

void CodePage::FillAsciiCase() {
  for (unsigned b = 0; b < 256; ++b) {
    upper_[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    lower_[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
}

// Builds the reverse table and the case of every byte from the forward table.
void CodePage::IndexTable() {
  fromWide_.clear();
  for (unsigned b = 0; b < 256; ++b) {
    if (defined_[b]) fromWide_.emplace_back(toWide_[b], static_cast<unsigned char>(b));
  }
  // Where two bytes give one character, the lower byte is the one written.
  std::stable_sort(fromWide_.begin(), fromWide_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  // The entries are 16 bits wide so that -1 can mark a missing character beside the byte values 0
  // to 255.
  fromLatin1_.fill(-1);
  for (auto it = fromWide_.rbegin(); it != fromWide_.rend(); ++it) {
    if (it->first < 0x100) fromLatin1_[it->first] = it->second;  // backwards, so the lowest byte wins
  }
  for (unsigned b = 0; b < 256; ++b) {
    // Each byte starts as its own upper and lower case and changes only if the page can encode the
    // other form. On 1252, 0xFF (ÿ) maps to U+0178 and so to 0x9F, while µ maps to U+039C, which
    // the page lacks, and stays. EncodeFromTable reads the reverse tables, so they must be built
    // before this loop.
    upper_[b] = lower_[b] = static_cast<unsigned char>(b);
    if (!defined_[b]) continue;
    unsigned char other = 0;
    if (EncodeFromTable(WideCharUpper(toWide_[b]), other)) upper_[b] = other;
    if (EncodeFromTable(WideCharLower(toWide_[b]), other)) lower_[b] = other;
  }
}

bool CodePage::EncodeFromTable(char32_t codePoint, unsigned char& byte) const {
  if (codePoint < 0x100) {
    if (fromLatin1_[codePoint] < 0) return false;
    byte = static_cast<unsigned char>(fromLatin1_[codePoint]);
    return true;
  }
  // Without this test the cast below would cut U+10041 down to 0x0041 and write it as "A".
  if (codePoint > 0xFFFF) return false;
  const auto unit = static_cast<char16_t>(codePoint);
  // Among equal units lower_bound stops at the first, which the stable sort made the one with the
  // lowest byte.
  const auto it = std::lower_bound(fromWide_.begin(), fromWide_.end(), unit,
                                   [](const auto& entry, char16_t u) { return entry.first < u; });
  if (it == fromWide_.end() || it->first != unit) return false;
  byte = it->second;
  return true;
}

bool CodePage::Decode(std::string_view bytes, bool strict, std::u16string& out) const {
  // Done only for an empty string: reserving an exact size on every append to a growing one could
  // force a reallocation each time.
  if (out.empty()) out.reserve(bytes.size());
  if (kind_ == Kind::Table) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (!defined_[b] && strict) return false;
      out.push_back(defined_[b] ? toWide_[b] : static_cast<char16_t>(kReplacementChar));
    }
    return true;
  }
  if (kind_ == Kind::Utf8) {
    for (std::size_t pos = 0; pos < bytes.size();) {
      if (const auto b = static_cast<unsigned char>(bytes[pos]); b < 0x80) {
        out.push_back(static_cast<char16_t>(b));  // ASCII is itself
        ++pos;
        continue;
      }
      const Utf8Char c = DecodeUtf8At(bytes, pos);
      if (!c.valid && strict) return false;
      AppendUtf16(out, c.codePoint);
      pos += c.length;
    }
    return true;
  }
  // A session carries conversion state and the page is shared between threads, so each call opens
  // its own. If that fails the result is false even in lenient mode.
  auto session = IconvSession::Open("UTF-16LE", iconvName_);
  if (!session) return false;
  std::string units;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t consumed = 0;
    const auto outcome = session->Convert(bytes.substr(pos), units, consumed);
    pos += consumed;
    // The units converted last are still waiting here; they are appended after the flush below.
    if (outcome == IconvSession::Outcome::Done) break;
    if (strict) {
      AppendUtf16Le(units, out);
      return false;
    }
    AppendUtf16Le(units, out);
    // These units are already in out and would be appended a second time by the next round.
    units.clear();
    out.push_back(static_cast<char16_t>(kReplacementChar));
    // Incomplete means the text ends inside a character, so the whole rest becomes one U+FFFD.
    // After an invalid sequence only one byte is skipped and conversion tries again from the next.
    pos = outcome == IconvSession::Outcome::Incomplete ? bytes.size() : pos + 1;
  }
  session->Flush(units);
  AppendUtf16Le(units, out);
  return true;
}

CodePage::Encoder::Encoder(const CodePage& page) : page_(page) {
  // Table and UTF-8 pages need no session. If opening fails for an iconv page, session_ stays null
  // and Put returns false for every character.
  if (page_.kind_ == Kind::Iconv) session_ = IconvSession::Open(page_.iconvName_, "UTF-32LE");
}

CodePage::Encoder::~Encoder() = default;

bool CodePage::Encoder::Put(char32_t codePoint, std::string& out) {
  if (page_.kind_ == Kind::Utf8) {
    AppendUtf8(out, codePoint);
    return true;
  }
  if (page_.kind_ == Kind::Table) {
    unsigned char byte = 0;
    if (!page_.EncodeFromTable(codePoint, byte)) return false;
    out.push_back(static_cast<char>(byte));
    return true;
  }
  if (!session_) return false;
  std::string bytes;
  std::size_t consumed = 0;
  // Converts into a separate string, so a failure leaves out untouched. The session lives on
  // between calls, which lets a stateful page such as ISO-2022-JP write an escape sequence only
  // where the character set changes.
  if (session_->Convert(Utf32Le(codePoint), bytes, consumed) != IconvSession::Outcome::Done) return false;
  out += bytes;
  return true;
}

void CodePage::Encoder::PutByte(char byte, std::string& out) {
  // On a stateful page an ASCII default must be written in the initial state.
  if (session_ && static_cast<unsigned char>(byte) < 0x80 && Put(static_cast<unsigned char>(byte), out)) return;
  // Reached on table and UTF-8 pages, for bytes from 0x80 up, and when Put fails; the byte is then
  // written as it is.
  out.push_back(byte);
}

void CodePage::Encoder::Finish(std::string& out) {
  // On ISO-2022-JP this writes the escape sequence back to ASCII if the text ended in another set.
  // It must come after the last Put.
  if (session_) session_->Flush(out);
}

}  // namespace plat
