/*
 * Converts between GSM septets, held one per byte, and UTF-8. Decoding indexes kGsmToUnicode and
 * searches the extension table after an escape; encoding uses reverse tables that Init builds
 * before it starts the shared instance. A signed code carries both kinds of septet through the
 * encoder: zero or above is a plain septet, below zero an extension code that needs the escape in
 * front. The reverse tables outlive Terminate, so a later Init reuses them.
 */
#include "commserver/frameworklib/GsmConv.h"

#include <array>
#include <mutex>

#include "commserver/frameworklib/Utf8Codec.h"
#include "platform/text/GsmSeptets.h"

namespace System::Text {
namespace {

struct GsmHiCharRec {
  signed char code;  // septet, or the negated extension code
  char16_t unit;
};

// This is also the negation of 1, so an extension code of 1 could not be told from "no septet".
constexpr signed char kNone = -1;  // 255 as a byte
constexpr char16_t kSmallCCedilla = u'\u00E7';
constexpr unsigned char kCCedillaSeptet = 0x09;

// The standard table with this stack's 0x09.
constexpr std::array<char16_t, 128> kGsmToUnicode = [] {
  std::array<char16_t, 128> table = plat::kGsmDefaultAlphabet;
  table[kCCedillaSeptet] = kSmallCCedilla;
  return table;
}();

// Reverse tables, built by the first Init of the process and kept.
std::once_flag s_ReverseOnce;
std::array<signed char, 256> s_GsmReverseTable;
GsmHiCharRec s_GsmHiReverseTable[64];
unsigned s_GsmHiReverseCount = 0;

// Units below 0x100 are looked up by index; the few above it go into a short list that SeptetOf
// searches in order. A unit that finds the list full is reported and left out, so it encodes as a
// missing character.
void AddReverse(char16_t unit, signed char code) {
  if (unit < 0x100) {
    s_GsmReverseTable[unit] = code;
    return;
  }
  if (s_GsmHiReverseCount < sizeof(s_GsmHiReverseTable) / sizeof(GsmHiCharRec)) {
    s_GsmHiReverseTable[s_GsmHiReverseCount++] = {code, unit};
  } else {
    Diagnostics::CDebug::Assert(true, "s_GsmHiReverseCount < sizeof(s_GsmHiReverseTable) / sizeof(GsmHiCharRec)",
                                __FILE__, __LINE__);
  }
}

void BuildReverseTables() {
  s_GsmReverseTable.fill(kNone);
  for (unsigned code = 0; code < kGsmToUnicode.size(); ++code) {
    // The escape position stands for no character of its own, so it gets no reverse entry.
    if (code != plat::kGsmEscape) AddReverse(kGsmToUnicode[code], static_cast<signed char>(code));
  }
  for (const auto& [code, unit] : plat::kGsmExtensionTable) AddReverse(unit, static_cast<signed char>(-code));
}

signed char SeptetOf(char16_t unit) {
  if (unit < 0x100) return s_GsmReverseTable[unit];
  for (unsigned i = 0; i < s_GsmHiReverseCount; ++i) {
    if (s_GsmHiReverseTable[i].unit == unit) return s_GsmHiReverseTable[i].code;
  }
  return kNone;
}

// A septet, or the escape pair of a negative value; all or nothing.
bool PutSeptet(signed char code, detail::Utf8Out& out) {
  // Extension code 0x65 is stored as -101, so it comes out as the escape followed by 0x65.
  if (code >= 0) return out.PutByte(static_cast<char>(code));
  const char pair[2] = {static_cast<char>(plat::kGsmEscape), static_cast<char>(-code)};
  return out.Put(pair, 2);
}

}  // namespace

int GsmConv::s_InitCount = 0;
GsmConv* GsmConv::s_Instance = nullptr;

GsmConv::GsmConv() = default;
GsmConv::~GsmConv() = default;

GsmConv* GsmConv::Instance() { return detail::CheckedInstance(s_InitCount, s_Instance); }

void GsmConv::Init() {
  std::call_once(s_ReverseOnce, &BuildReverseTables);
  detail::StartConverter(s_InitCount, s_Instance, [] { return new GsmConv; });
}

void GsmConv::Terminate() {
  detail::StopConverter(s_InitCount, s_Instance, [](GsmConv* c) { delete c; });
}

bool GsmConv::IsValid(const char* data, unsigned length) const {
  // A null pointer is valid only as empty input. Otherwise just the 7-bit range is tested, not
  // whether an escape has a known code after it.
  if (data == nullptr) return length == 0;
  for (unsigned i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  }
  return true;
}

// One ASCII byte may need an escape pair, hence 2 per byte; one septet gives a single 16-bit unit,
// at most 3 bytes of UTF-8. Ten input bytes ask for 20 and 30. The products are 64-bit, so they
// cannot wrap before SizeOf receives them.
unsigned GsmConv::FromUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(2ull * length); }
unsigned GsmConv::ToUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(3ull * length); }

int GsmConv::ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                    unsigned& written) const {
  detail::Utf8Out out(output, outputSize);
  bool invalid = input == nullptr && inputLength != 0;
  if (input == nullptr) inputLength = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  for (unsigned i = 0; i < inputLength; ++i) {
    const unsigned char b = in[i];
    if (b >= 0x80) {
      // A byte outside the 7-bit range is skipped and the rest is still converted; the result
      // turns to kResultInvalid only at the end.
      invalid = true;
      continue;
    }
    char16_t unit = kGsmToUnicode[b];
    if (b == plat::kGsmEscape) {
      // An escape as the last byte has no code to combine with and is dropped without marking the
      // input invalid.
      if (i + 1 >= inputLength) break;
      bool found = false;
      for (const auto& [code, ext] : plat::kGsmExtensionTable) {
        if (code == in[i + 1]) {
          unit = ext;
          found = true;
        }
      }
      // An escape before a code the table lacks is dropped; the code reads
      // as itself.
      if (!found) continue;
      // Steps over the extension code, which would otherwise be read again as a plain septet.
      ++i;
    }
    if (!out.PutChar(unit)) {
      written = out.Written();
      return kResultTooSmall;
    }
  }
  written = out.Written();
  return invalid ? kResultInvalid : kResultOk;
}

int GsmConv::FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                      unsigned& written) const {
  // The cast lets the missing character be an extension too: 155 becomes -101 and is written as an
  // escape pair. The values 0 and 255 mean that characters without a septet are left out.
  const auto missing = static_cast<signed char>(MissingChar());
  const bool dropMissing = missing == 0 || missing == kNone;
  return detail::FromUtf8Loop(
      input, inputLength, output, outputSize, written,
      [&](char16_t unit, detail::Utf8Out& out) {
        const signed char code = SeptetOf(unit);
        if (code != kNone) return PutSeptet(code, out);
        return dropMissing || PutSeptet(missing, out);
      },
      [] {});
}

}  // namespace System::Text
