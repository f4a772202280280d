/*
 * Recalculates the composer's part and character counts whenever given the edit text, and brings
 * the message record's encoding and subdivision in line. The subdivision is both input and output:
 * Unicode text can change its mode.
 */
#include "phonemanager/ui/messages/ComposerCounts.h"

#include <vector>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {

constexpr int kComposerConcatenatedKind = 2;

}  // namespace

void SetComposerSubdivision(CMessageRecord& message, const ComposerSubdivision& subdivision) {
  // Mode 1 counts only while concatenation is allowed. If the flag and all three headers already
  // match, the message is left untouched.
  const bool standard = subdivision.concatenationAllowed && subdivision.mode == 1;
  if (standard == message.IsSubdivided() && subdivision.first == message.firstHeader() &&
      subdivision.next == message.middleHeader() && subdivision.last == message.lastHeader()) {
    return;
  }
  message.SetSubdivision(standard, &subdivision.first, &subdivision.next, &subdivision.last);
}

std::string ComposerTextWithoutCr(std::string_view editText) {
  std::string text;
  text.reserve(editText.size());
  for (std::size_t i = 0; i < editText.size(); ++i) {
    // Drops a CR only before an LF: "a", CR, LF, "b" becomes three characters, while a lone CR
    // stays.
    if (editText[i] == '\r' && i + 1 < editText.size() && editText[i + 1] == '\n') continue;
    text += editText[i];
  }
  return text;
}

ComposerCounts RecountComposerText(CMessageRecord& message, std::string_view editText,
                                   ComposerSubdivision& subdivision) {
  ComposerCounts counts;
  message.kind = 0;
  message.longSms = false;
  const std::string text = ComposerTextWithoutCr(editText);
  counts.unicode = CGSMCharset::NeedsUnicode(text, true);
  message.SetUnicode(counts.unicode);
  // Read after SetUnicode, since a Unicode SMS part holds fewer characters.
  const int limit = message.GetPartLimit();

  counts.standardisedEnabled = !counts.unicode && subdivision.concatenationAllowed;
  // After this switch, mode 0 with concatenation allowed means the text is not Unicode, so the
  // concatenated branch below sees no Unicode text.
  if (counts.unicode && subdivision.concatenationAllowed && subdivision.mode == 0) {
    subdivision.mode = 1;
    counts.modeSwitched = true;
  }
  counts.storeEnabled = !(subdivision.concatenationAllowed && subdivision.mode == 1);
  SetComposerSubdivision(message, subdivision);

  counts.measured = message.MeasureText(text);
  if (counts.measured > limit && subdivision.concatenationAllowed && subdivision.mode == 0) {
    message.kind = kComposerConcatenatedKind;
    message.longSms = true;
    counts.concatenated = true;
    std::vector<EmsUserData> blocks;
    bool needsHeader = false;
    const bool encoded =
        EmsEncodeText(text, EmsCodingFor(text), nullptr, nullptr, nullptr, blocks, needsHeader);
    // A failed encoding reports 0 parts. This branch returns before SetTextAndEncoding, so the
    // counts come from the encoded blocks and the measured length.
    counts.parts = encoded ? static_cast<int>(blocks.size()) : 0;
    counts.partText = std::to_string(counts.parts);
    counts.charText = std::to_string(counts.measured);
    return counts;
  }

  message.SetTextAndEncoding(&text);
  counts.parts = message.GetPartCount();
  counts.multiPart = counts.parts > 1;
  counts.titleVisible = counts.multiPart;
  counts.excess = message.GetRemaining() < 0;
  counts.partText = std::to_string(counts.parts);
  // A remainder of -5 shows as "5 excess char."; otherwise the text length is shown.
  counts.charText = counts.excess ? plat::Format("%d excess char.", -message.GetRemaining())
                                  : std::to_string(message.GetTextLength());
  return counts;
}

}  // namespace dravinsel
