/*
 * Holds one text message and works out how it is coded, measured, cut into parts, compared, shown
 * and exported. New text passes through TakeText, which chooses 7-bit or 16-bit coding, and
 * Recalculate then derives the length, the part count and the remaining room. CountParts and
 * Subdivide both cut with TakeFitting and the same header lengths, so that the parts delivered
 * agree with the count. Whatever changes the text, the headers or the subdivision flag must
 * therefore end in Recalculate. ExportValue and FormatActionValue write semicolon-separated fields
 * that ReadExportEntry and ParseAction read back by index.
 */
#include "phonemanager/data/messages/MessageRecord.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <tuple>

#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarTimeText.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageStrings.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "phonemanager/data/text/PhoneNumbers.h"
#include "platform/files/Confinement.h"
#include "platform/files/FileContent.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Conversion.h"
#include "platform/text/FileText.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr std::size_t kMaxWideUnits = 64000;
constexpr char kEscapeChar = 27;
// 1900-01-01 00:00 UTC as a file time: the phone's times before it are no
// times at all.
constexpr plat::FileTime kFirstPhoneTime = 94'354'848'000'000'000ULL;

// Every line end of a text from the phone as CR LF. A CR LF stays one line
// end (turning each CR into a line end of its own would double them).
std::string MessageRecordWithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
      continue;
    }
    // Steps over the CR of a pair so that the pair gives one line end: "a\r\nb\rc" becomes
    // "a\r\nb\r\nc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += "\r\n";
  }
  return out;
}

std::time_t TimeFromPhone(plat::FileTime utc) {
  if (utc < kFirstPhoneTime) return CMessageRecord::kNoTime;
  return static_cast<std::time_t>(plat::FileTimeToUnix(utc));
}

// The earliest local time the date and time texts show.
constexpr plat::SystemTime kFirstShownTime{1970, 3, 0, 1, 1, 1, 0, 0};

bool Before(const plat::SystemTime& a, const plat::SystemTime& b) {
  const auto key = [](const plat::SystemTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
  };
  // Tuples compare from the year down, so a later field counts only when all the earlier ones are
  // equal.
  return key(a) < key(b);
}

// Makes each CR LF a single LF, so that a line end is measured and sent as one character. A CR
// without an LF behind it stays.
std::string WithoutCr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The search resumes behind the inserted text, so a title that itself contains "&t" is not
// expanded again and the loop ends. `from` must not be empty.
void MessageRecordReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Pads to two digits: 5 gives "05" and 12 gives "12", the same length as the "&p" or "&n" it
// replaces.
std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2.2d", v);
  return buf;
}

// Calls `visit(inner, close)` for every innermost "[...]" of the text, left
// to right; the scan ends at the first "[" without a "]".
template <typename Visit>
void ScanBrackets(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('[', pos);
    if (open == std::string_view::npos) return;
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) return;
    // Searching back from the "]" finds the innermost "[": in "[a [Time]" the scan opens at 0 and
    // closes at 8, but visits the bracket at 3. The search cannot miss, since the "[" found first
    // lies before the "]".
    const std::size_t inner = text.rfind('[', close);
    visit(inner, close);
    pos = close + 1;
  }
}

}  // namespace

CMessageRecord::CMessageRecord() { Reset(); }

CMessageRecord::CMessageRecord(const RawMessageRecord& raw) {
  // Has to come first: SetFields looks at the former kind, which Reset puts at 0.
  Reset();
  const std::string text = MessageRecordWithCrLf(raw.text);
  // The reference of a message that asked for no report is no reference the
  // network will ever quote back; a delivery status means something only in
  // a report (the raw record leaves 0, "delivered", everywhere else).
  const bool referenced = raw.statusReport || raw.reportRequested;
  const int reference = referenced ? raw.messageReference : -1;
  const std::uint8_t delivery = raw.statusReport ? raw.reportStatus : std::uint8_t{255};
  const int kindIn = raw.statusReport ? 4 : raw.hasHeader ? 1 : 0;
  SetFields(raw.memory, raw.index, raw.status, TimeFromPhone(raw.time), TimeFromPhone(raw.dischargeTime),
            &raw.number, &text, raw.statusReport, reference, delivery, kindIn, text);
  deliveryReportRequested = raw.reportRequested;
  // Set after SetFields, because TakeText clears the flag whenever the text changes.
  textLossy_ = raw.textLossy;
}

// Leaves memory, position, status, both time stamps, number, text, emsText and fields_ as they
// are. SetFields fills all of these except fields_.
void CMessageRecord::Reset() {
  measuredLength_ = -1;
  lineCount_ = -1;
  subdivided_ = false;
  placed = false;
  partCount_ = 0;
  unicode_ = false;
  textLossy_ = false;
  partLimit_ = remaining_ = totalCapacity_ = kLimit7Bit;
  title_.clear();
  firstHeader_.clear();
  middleHeader_.clear();
  lastHeader_.clear();
  serviceCentre.clear();
  messageReference = -1;
  statusTextId = 0;
  validityChoice = 0;
  deliveryReportRequested = false;
  statusReport = false;
  storageChoice = 0;
  pendingAction = 0;
  ems = false;
  longSms = false;
  kind = 0;
  deliveryStatus = 255;
  messageClass = kDefaultClass;
  multipleRecipients = false;
  recipientCount = 0;
}

CMessageRecord CMessageRecord::CopyForRecipient(const CMessageRecord* source, const std::string* number,
                                                std::time_t now) {
  CMessageRecord r;
  // Without a source the result is a new, empty computer message for the given number, stamped
  // with `now`.
  if (source == nullptr) {
    r.memory = 0;
    r.position = -1;
    r.status = -1;
    r.timeStamp = r.secondTimeStamp = now;
    r.SetNumber(number);
    r.SetTextAndEncoding(nullptr);
    return r;
  }
  const CMessageRecord& s = *source;
  // Assigned before SetFields, whose measuring already needs the field widths.
  r.fields_ = s.fields_;
  r.SetFields(s.memory, s.position, s.status, s.timeStamp, s.secondTimeStamp, number ? number : &s.number_, &s.text_,
              s.statusReport, s.messageReference, s.deliveryStatus, s.kind, s.emsText);
  r.textLossy_ = s.textLossy_;
  r.pendingAction = s.pendingAction;
  // Without a pending action the copy keeps only what SetFields carried over; title, part headers,
  // service centre and sending options stay as Reset left them.
  if (r.pendingAction != 0) {
    r.status = 2;
    r.title_ = s.title_;
    r.firstHeader_ = s.firstHeader_;
    r.middleHeader_ = s.middleHeader_;
    r.lastHeader_ = s.lastHeader_;
    r.subdivided_ = s.subdivided_;
    r.storageChoice = s.storageChoice;
    r.validityChoice = s.validityChoice;
    r.deliveryReportRequested = s.deliveryReportRequested;
    r.serviceCentre = s.serviceCentre;
    r.messageClass = s.messageClass;
    r.ems = s.ems;
    r.longSms = s.longSms;
    r.emsText = s.emsText;
    r.kind = s.kind;
    r.statusReport = s.statusReport;
    r.messageReference = s.messageReference;
    r.deliveryStatus = s.deliveryStatus;
    r.secondTimeStamp = s.secondTimeStamp;
    // The subdivision members were assigned directly, so the part count made in SetFields does not
    // reflect them yet.
    r.Recalculate();
  }
  // Action 5 ends with the copy: the result is a computer record without position or pending
  // action, stamped with `now`, but it keeps the options copied above.
  if (r.pendingAction == 5) {
    r.pendingAction = 0;
    r.memory = 0;
    r.position = -1;
    r.timeStamp = now;
  }
  return r;
}

// Setting the flag forces kind 4, while clearing it leaves the kind as it is.
void CMessageRecord::SetStatusReport(bool flag) {
  statusReport = flag;
  if (flag) kind = 4;
}

// Ends the pending action and takes over where the phone put the message. Of the phone's status
// only 3 is adopted; with any other value the record keeps its own.
void CMessageRecord::MarkPlaced(const CMessageRecord& phoneRecord) {
  pendingAction = 0;
  statusTextId = 0;
  placed = true;
  memory = phoneRecord.memory;
  position = phoneRecord.position;
  if (phoneRecord.status == 3) status = 3;
}

// The remaining room and total capacity are starting values for one empty part. Recalculate
// replaces them for kind 0 but returns early for other kinds, where they stay.
void CMessageRecord::SetUnicode(bool flag) {
  unicode_ = flag;
  partLimit_ = remaining_ = totalCapacity_ = flag ? kLimit16Bit : kLimit7Bit;
}

// Only stores the text and picks its coding, so the caller has to run Recalculate afterwards. The
// lossy mark survives only when the same text is set again. A single character outside the GSM
// tables puts the whole text in 16-bit coding.
void CMessageRecord::TakeText(const std::string* text) {
  if (text == nullptr || *text != text_) textLossy_ = false;
  text_ = text ? *text : std::string();
  lineCount_ = -1;
  SetUnicode(!gsm::FitsGsmAlphabet(plat::AnsiToWide(text_)));
}

void CMessageRecord::SetTextAndEncoding(const std::string* text) {
  TakeText(text);
  Recalculate();
}

void CMessageRecord::SetSubdivisionHeader(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  // The title reaches the length only through the "&t" of a part header, so a message that is not
  // subdivided needs no new measure.
  if (subdivided_) Recalculate();
}

void CMessageRecord::SetSubdivision(bool flag, const std::string* first, const std::string* middle,
                                    const std::string* last) {
  firstHeader_ = first ? *first : std::string();
  middleHeader_ = middle ? *middle : std::string();
  lastHeader_ = last ? *last : std::string();
  subdivided_ = flag;
  Recalculate();
}

void CMessageRecord::SetFields(int memoryIn, int positionIn, int statusIn, std::time_t time, std::time_t secondTime,
                               const std::string* numberIn, const std::string* textIn, bool statusReportIn,
                               int reference, std::uint8_t deliveryStatusIn, int kindIn, const std::string& emsIn) {
  memory = memoryIn;
  position = positionIn;
  status = statusIn;
  timeStamp = time;
  secondTimeStamp = secondTime;
  SetNumber(numberIn);
  // The text is measured once the kind is set. A measure on the former kind
  // would last only in the capacities of a plain message (another kind
  // leaves them as they are), so it is made only where a plain record
  // becomes another kind.
  const bool wasPlain = kind == 0;
  TakeText(textIn);
  if (wasPlain && (kindIn != 0 || statusReportIn)) Recalculate();
  kind = kindIn;
  // Called after the kind is assigned, because a set flag has to override it. The ems and longSms
  // flags below then follow the final kind, so a status report has neither.
  SetStatusReport(statusReportIn);
  messageReference = reference;
  deliveryStatus = deliveryStatusIn;
  emsText = emsIn;
  ems = kind == 1;
  longSms = kind == 2;
  Recalculate();
}

int CMessageRecord::GetStatusText(std::string* out) const {
  // A null `out` asks for the number alone and loads no text.
  if (out == nullptr) return statusTextId;
  out->clear();
  if (statusTextId == 0) return 0;
  const auto id = static_cast<std::uint32_t>(statusTextId);
  *out = LoadMessageString(id);
  return statusTextId;
}

int CMessageRecord::GetActionText(std::string* out) const {
  if (out == nullptr) return pendingAction;
  out->clear();
  switch (pendingAction) {
    case 1:
    case 2:
      *out = LoadMessageString(ids::kActionSending);
      break;
    case 3:
      *out = LoadMessageString(ids::kActionStoringAndSending);
      break;
    case 4:
      *out = LoadMessageString(ids::kActionStoring);
      break;
    case 6:
    case 7:
      // A deletion has a text only for memory 1 or 2. Elsewhere `out` stays empty, though the
      // action code is still returned.
      if (memory == 1) *out = plat::Format(LoadMessageString(ids::kActionDeletingOnSim), position);
      if (memory == 2) *out = plat::Format(LoadMessageString(ids::kActionDeletingOnPhone), position);
      break;
    default:
      break;
  }
  return pendingAction;
}

std::string CMessageRecord::GetDisplayText() const {
  std::string line = GetLine(0);
  if (line.empty()) line = LoadMessageString(ids::kMessageNoTitle);
  if (GetExtraLineCount() > 0) line += " [...]";
  return line;
}

// Gives 0 when the report belongs to this message. Only a message with status 3 can match, and the
// numbers are compared in international form so that a national and an international spelling of
// one number agree.
int CMessageRecord::CompareWithStatusReport(const CMessageRecord& report, std::string_view countryCode) const {
  if (status != 3) return 1;
  if (ToInternationalForm(countryCode, number_) != ToInternationalForm(countryCode, report.number_)) return 1;
  return messageReference == report.messageReference ? 0 : 1;
}

int CMessageRecord::GetExtraLineCount() const {
  // Counted on first use and kept; TakeText sets it back to -1 when the text is replaced.
  if (lineCount_ < 0) lineCount_ = static_cast<int>(std::count(text_.begin(), text_.end(), '\n'));
  return lineCount_;
}

// Line n starts behind the nth LF. A negative n, or a text with fewer line ends, gives an empty
// string.
std::string CMessageRecord::GetLine(int n) const {
  if (n < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t lf = text_.find('\n', start);
    if (lf == std::string::npos) return {};
    start = lf + 1;
  }
  const std::string_view rest = std::string_view(text_).substr(start);
  std::size_t cut = rest.find('\r');
  if (cut == std::string_view::npos) cut = rest.find('\n');
  return std::string(rest.substr(0, cut));
}

// Gives the length in the units of the coding, octets in 16-bit and septets in 7-bit, with each
// known field counted at its widest value. In 7-bit "Hi [X]" is 8 septets as written, as each
// bracket takes two; if X is a field of width 20, the result is 8 + 20 - 5 = 23.
int CMessageRecord::MeasureText(std::string_view text) const {
  if (text.empty()) return 0;
  const auto measureLiteral = [this](std::string_view t) {
    const std::u16string wide = plat::AnsiToWide(t);
    // Each UTF-16 unit takes two octets. The cap bounds the doubled size at 128000, well inside an
    // int.
    if (unicode_) return 2 * static_cast<int>(std::min(wide.size(), kMaxWideUnits));
    return static_cast<int>(gsm::SeptetCount(wide));
  };
  int length = measureLiteral(text);
  if (fields_ == nullptr) return length;
  const int unit = unicode_ ? 2 : 1;
  ScanBrackets(text, [&](std::size_t inner, std::size_t close) {
    const std::string_view name = text.substr(inner + 1, close - inner - 1);
    const int width = fields_->GetInsertionFieldWidth(name);
    if (width < 0) return;  // unknown name, or a width not known yet: as written
    length += width * unit - measureLiteral(text.substr(inner, close - inner + 1));
  });
  return length;
}

int CMessageRecord::GetTextLength() const { return MeasureText(WithoutCr(text_)); }

// Fills a header template for one part. The title brings its own line end; a template without "&t"
// is followed by a blank instead, so even an empty one costs one character. With part or count 0
// the "&p" and "&n" stay in place, which serves for measuring.
std::string CMessageRecord::BuildPartHeader(std::string_view templ, int part, int count) const {
  std::string h(templ);
  if (h.find("&t") != std::string::npos) {
    MessageRecordReplaceAll(h, "&t", title_);
    h += '\n';
  } else {
    h += ' ';
  }
  if (part > 0 && count > 0) {
    MessageRecordReplaceAll(h, "&p", TwoDigits(part));
    MessageRecordReplaceAll(h, "&n", TwoDigits(count));
  }
  // At most half a message, measured in the message's own units, so that
  // every part keeps room for text.
  while (!h.empty() && MeasureText(h) > partLimit_ / 2) h = plat::CutAnsiBytes(h, h.size() - 1);
  return h;
}

// The part count is not known yet when the headers are measured, so the placeholders stand in for
// the numbers. Both are two characters long: "&p/&n " and "02/03 " each measure 6 septets.
CMessageRecord::Headers CMessageRecord::HeaderLengths() const {
  return {MeasureText(BuildPartHeader(firstHeader_, 0, 0)), MeasureText(BuildPartHeader(middleHeader_, 0, 0)),
          MeasureText(BuildPartHeader(lastHeader_, 0, 0))};
}

// Drops trailing characters one at a time, and only until the text fits one part. With a limit of
// 160, 158 letters followed by 5 blanks lose 3 blanks. Offsets used by Subdivide refer to this
// text, not to text_.
std::string CMessageRecord::SendText() const {
  std::string t = WithoutCr(text_);
  if (!subdivided_) return t;
  // Trailing blanks and line ends of a long text are not worth a message.
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n') && MeasureText(t) > partLimit_) t.pop_back();
  return t;
}

// Gives how many bytes from `from` on fit in one part beside a header of the given length, or 0
// when not even the first character does.
std::size_t CMessageRecord::TakeFitting(std::string_view t, std::size_t from, int header) const {
  // Whole characters only: on a multi-byte page a character is several bytes.
  std::size_t n = 0;
  while (from + n < t.size()) {
    const std::size_t next = n + plat::AnsiCharLength(t, from + n);
    // The whole piece is measured anew each time, because adding a "]" can complete a field and
    // change the length by more than that one character.
    if (MeasureText(t.substr(from, next)) + header > partLimit_) break;
    n = next;
  }
  // Never end a part between an escape and the character it introduces.
  if (n > 1 && from + n < t.size() && t[from + n - 1] == kEscapeChar) --n;
  return n;
}

// Walks the text as Subdivide will cut it. With a limit of 160, headers of 10 and 400 letters, the
// first part takes 150 and a middle one 150, and the last 100 fit, which makes 3. A result of
// kMaxParts + 1 means that the text cannot be divided.
int CMessageRecord::CountParts(std::string_view t, const Headers& h) const {
  std::size_t at = TakeFitting(t, 0, h.first);
  int parts = 1;
  while (at < t.size()) {
    if (parts >= kMaxParts) return kMaxParts + 1;
    // Tried before a middle part is cut, as the rest may already fit behind the last header.
    if (MeasureText(t.substr(at)) + h.last <= partLimit_) return parts + 1;
    const std::size_t n = TakeFitting(t, at, h.middle);
    // Without progress the loop would not end.
    if (n == 0) return kMaxParts + 1;
    at += n;
    ++parts;
  }
  return parts;
}

void CMessageRecord::Recalculate() {
  measuredLength_ = MeasureText(WithoutCr(text_));
  // Only kind 0 is divided here; any other kind counts as one part and keeps its capacities.
  if (kind != 0) {
    partCount_ = 1;
    return;
  }
  // Only the parts of a subdivided text carry headers.
  const Headers h = subdivided_ ? HeaderLengths() : Headers{};
  // The room of the maximum number of parts, less one first, one last and otherwise middle
  // headers. If the limit were 160, kMaxParts 10 and each header 10, this would give 1600 - 80 -
  // 10 - 10 = 1500.
  totalCapacity_ = subdivided_ ? partLimit_ * kMaxParts - h.middle * (kMaxParts - 2) - h.last - h.first : partLimit_;
  if (measuredLength_ <= partLimit_ || !subdivided_) {
    // Goes negative when a text that is not subdivided exceeds its single part.
    remaining_ = totalCapacity_ - measuredLength_;
    partCount_ = 1;
    return;
  }
  const std::string t = SendText();
  // Measured again because SendText may have dropped trailing blanks, after which one part can be
  // enough.
  measuredLength_ = MeasureText(t);
  remaining_ = totalCapacity_ - measuredLength_;
  if (measuredLength_ <= partLimit_) {
    partCount_ = 1;
    return;
  }
  // A text beyond the total capacity is not walked through, since it cannot fit.
  const int parts = remaining_ < 0 ? kMaxParts + 1 : CountParts(t, h);
  partCount_ = std::min(parts, kMaxParts);
  // Parts end at whole characters and can leave units unused, so a text within the total capacity
  // may still need too many parts. A negative remainder then reports this as well.
  if (parts > kMaxParts && remaining_ >= 0) remaining_ = -1;
}

// Parts count from 0 and must be fetched in order, handing back the same `offset`: part 0 ignores
// its value and sets it, each later part starts there and moves it on. For 400 letters with a
// limit of 160 and headers of 10 it becomes 150, 300 and 400. A part outside the range gives an
// empty string and leaves `offset` alone.
std::string CMessageRecord::Subdivide(int part, int& offset) const {
  if (part < 0 || (part > 0 && !subdivided_) || part >= partCount_) return {};
  const std::string t = SendText();
  // A message in one part goes without header, so the whole limit is available to the text.
  if (part == 0 && (measuredLength_ <= partLimit_ || !subdivided_)) {
    const std::size_t n = TakeFitting(t, 0, 0);
    offset = static_cast<int>(n);
    return t.substr(0, n);
  }
  const int k = part + 1;
  const std::string& templ = k == 1 ? firstHeader_ : k == partCount_ ? lastHeader_ : middleHeader_;
  const std::string header = BuildPartHeader(templ, k, partCount_);
  // Measured with the placeholders, as in HeaderLengths, so that the cuts fall where CountParts
  // put them.
  const int h = MeasureText(BuildPartHeader(templ, 0, 0));
  const std::size_t from = part == 0 ? 0 : std::min(static_cast<std::size_t>(std::max(offset, 0)), t.size());
  const std::size_t n = TakeFitting(t, from, h);
  offset = static_cast<int>(part == 0 ? n : from + n);
  return header + t.substr(from, n);
}

std::string CMessageRecord::ExpandFields(const FieldValue& value) const {
  // The field names are fixed; only their widths come from the manager's
  // table. A record that was given no table still has its fields expanded
  // rather than sent as typed.
  static const CInsertionFieldTable kFieldNames;
  const CInsertionFieldTable* fields = fields_ != nullptr ? fields_ : &kFieldNames;
  std::string out;
  std::size_t pos = 0;
  // `pos` marks the end of what has been copied. A known field adds the text before its bracket
  // and then its value; an unknown name is copied with its brackets, as typed.
  ScanBrackets(text_, [&](std::size_t inner, std::size_t close) {
    const std::string_view name = std::string_view(text_).substr(inner + 1, close - inner - 1);
    if (fields->IsInsertionField(name)) {
      out.append(text_, pos, inner - pos);
      out += value(name);
    } else {
      out.append(text_, pos, close + 1 - pos);
    }
    pos = close + 1;
  });
  out.append(text_, pos, std::string::npos);
  return out;
}

// Gives 0 for the same message. Places are compared only when neither record is in the computer
// (memory 0), and times only for received messages. The status tests look one way, so exchanging
// the two records can change the answer.
int CMessageRecord::IsSameMessage(const CMessageRecord& o) const {
  if (IsReceived() != o.IsReceived()) return 1;
  if (memory != 0 && o.memory != 0 && (memory != o.memory || position != o.position)) return 1;
  if (IsReceived() && ((o.status == 0 && status != 0) || timeStamp != o.timeStamp)) return 1;
  if (!IsReceived() && o.status == 2 && status != 2) return 1;
  if (number_ != o.number_ || text_ != o.text_) return 1;
  return 0;
}

int CMessageRecord::CompareContent(const CMessageRecord& o) const {
  if (memory != 0 && position != o.position) return 1;
  if (number_ != o.number_) return 1;
  // Plain messages are settled by the text alone; ems and long messages are compared through
  // emsText.
  if (!o.ems && !o.longSms) return text_ == o.text_ ? 0 : 1;
  if (emsText == o.emsText) return 0;
  // Differing emsText is still accepted when this status is 2 or 3 and the other is 2 or 3, or
  // when this status is 4, whatever the other is.
  const bool bothStored = (o.status == 2 || o.status == 3 || status == 4) && (status >= 2 && status <= 4);
  return bothStored ? 0 : 1;
}

// Gives the second time stamp for 1 and the first for any other value, in local time. A failed
// conversion, or a time before the earliest one shown, gives nothing, and the Format methods then
// return an empty string.
std::optional<plat::SystemTime> CMessageRecord::ShownTime(int which) const {
  const std::time_t t = which == 1 ? secondTimeStamp : timeStamp;
  const auto utc = plat::FileTimeFromUnix(static_cast<std::int64_t>(t));
  const auto local = utc ? plat::UtcToLocal(*utc) : std::nullopt;
  const auto record = local ? plat::ToSystemTime(*local) : std::nullopt;
  if (!record || Before(*record, kFirstShownTime)) return std::nullopt;
  return record;
}

std::string CMessageRecord::FormatDate(int which, bool today, unsigned flags) const {
  const auto t = ShownTime(which);
  return t ? CCalendarItem::FormatCalendarDate(*t, today, flags) : std::string();
}

std::string CMessageRecord::FormatTime(int which, unsigned flags) const {
  const auto t = ShownTime(which);
  return t ? CCalendarItem::FormatCalendarClock(*t, flags) : std::string();
}

std::string CMessageRecord::FormatDateTime(int which, bool today) const {
  const auto t = ShownTime(which);
  return t ? CCalendarItem::FormatDateTimeText(*t, today) : std::string();
}

std::string CMessageRecord::FormatReport() const {
  std::string report;
  switch (status) {
    case 0:
      report = plat::Format(LoadMessageString(ids::kReportNotRead), number_);
      break;
    case 1:
      report = plat::Format(LoadMessageString(ids::kReportReceived), number_);
      break;
    case 2:
      report = LoadMessageString(ids::kReportStored);
      break;
    case 3:
      report = plat::Format(LoadMessageString(ids::kReportSent), number_);
      break;
    default:
      break;
  }
  report += plat::Format(LoadMessageString(ids::kReportAt), FormatDateTime(0, false));
  report += text_;
  report += "\r\n=======================\r\n";
  return report;
}

// For "phone.ini" and entry 7 the name is "phone.ini.7.txt".
std::string CMessageRecord::SideFileName(const std::filesystem::path& exportPath, int n) {
  return exportPath.filename().string() + "." + std::to_string(n) + ".txt";
}

// An empty result means that there is no side file, either because the text is short enough or
// because writing failed. ExportValue then puts the text into the entry itself, so it is not lost.
std::string CMessageRecord::WriteSideFile(int n, const std::filesystem::path& exportPath) const {
  if (text_.size() <= kMaxLineText) return {};
  const std::string name = SideFileName(exportPath, n);
  const plat::ConfinedPath target = plat::ConfineToFolder(exportPath.parent_path(), name);
  if (!target || !plat::WriteWholeFile(target.path, plat::AnsiToFileText(text_))) return {};
  return name;
}

namespace {

// Numbers are written as they stand, as every reader of these files expects;
// only one that holds a field separator, an "=" or a control byte (from an
// imported file or a hand-typed recipient) is escaped, since it would
// otherwise shift the fields behind it or break the line.
std::string ExportNumberField(const std::string& number) {
  const bool plain = std::none_of(number.begin(), number.end(), [](char c) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control bytes.
    return c == ';' || c == '=' || static_cast<unsigned char>(c) < 0x20;
  });
  return plain ? number : EncodeQuotedPrintableLite(number);
}

}  // namespace

// The order is the file format: ReadExportEntry takes these fields by index, 0 to 11, with the
// lossy mark as 12. Text goes into field 5 only when field 6 names no side file.
std::string CMessageRecord::ExportValue(const std::string& sideName) const {
  const std::string parts[] = {
      std::to_string(memory),
      std::to_string(position),
      std::to_string(status),
      FormatDateTime14(timeStamp),
      ExportNumberField(number_),
      sideName.empty() ? EncodeQuotedPrintableLite(text_) : std::string(),
      sideName,
      std::to_string(kind),
      EncodeQuotedPrintableLite(emsText),
      std::to_string(messageReference),
      std::to_string(deliveryStatus),
      FormatDateTime14(secondTimeStamp),
  };
  std::string v;
  for (const std::string& p : parts) {
    if (&p != &parts[0]) v += ';';
    v += p;
  }
  // The lossy mark is a field behind the others, written only when set, so
  // the entries of every other message stay as older readers know them.
  if (textLossy_) v += ";1";
  return v;
}

// Gives an empty string when nothing is pending, so that no action line is written. Without
// subdivision the title and headers are left empty but keep their separators, which holds the
// status text at field 9 and the class at field 10. The class is stored one higher, so class 1 is
// written as 2, and 0 is left to mean the default.
std::string CMessageRecord::FormatActionValue() const {
  if (pendingAction == 0) return {};
  const auto header = [this](const std::string& s) {
    return subdivided_ ? EncodeQuotedPrintableLite(s) : std::string();
  };
  return std::to_string(pendingAction) + ';' + std::to_string(validityChoice) + ';' + std::to_string(storageChoice) +
         ';' + ExportNumberField(serviceCentre) + ';' + (subdivided_ ? "1" : "0") + ';' + header(title_) + ';' + header(firstHeader_) +
         ';' + header(middleHeader_) + ';' + header(lastHeader_) + ';' + std::to_string(statusTextId) + ';' +
         std::to_string(messageClass + 1);
}

bool CMessageRecord::WriteExportEntry(int n, const std::filesystem::path& exportPath, CIniFile* ini) const {
  std::optional<CIniFile> own;
  if (ini == nullptr) {
    own.emplace(exportPath);
    if (!own->Open(true)) return false;
    ini = &*own;
  }
  bool ok = ini->WriteString("SMS", std::to_string(n), ExportValue(WriteSideFile(n, exportPath)));
  const std::string action = FormatActionValue();
  // The call stands before `ok`, so the action is written even when the entry itself failed. The
  // Close below is reached in the same way.
  if (!action.empty()) ok = ini->WriteString("SMS", "Action_" + std::to_string(n), action) && ok;
  if (own) ok = own->Close() && ok;
  return ok;
}

// Appends the entries WriteExportEntry would write, as finished lines; the section heading is not
// added here.
void CMessageRecord::AppendExportLines(int n, const std::filesystem::path& exportPath, std::string& lines) const {
  lines += std::to_string(n) + '=' + ExportValue(WriteSideFile(n, exportPath)) + "\r\n";
  const std::string action = FormatActionValue();
  if (!action.empty()) lines += "Action_" + std::to_string(n) + '=' + action + "\r\n";
}

std::string CMessageRecord::ReadSideFile(std::string_view stored, const std::filesystem::path& exportPath,
                                         int n) const {
  // Older files hold a full path: only its last name counts, and only the
  // name this entry's side file has.
  const std::size_t slash = stored.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? stored : stored.substr(slash + 1);
  // A name belonging to another entry or export file gives no text, and ReadExportEntry then falls
  // back on field 5.
  if (name != SideFileName(exportPath, n)) return {};
  const plat::ConfinedPath source = plat::ConfineToFolder(exportPath.parent_path(), name);
  std::string content;
  if (!source || !plat::ReadWholeFile(source.path, content)) return {};
  // A side file of the Windows programs is 1252 like the export file itself.
  return plat::FileTextToAnsi(content);
}

void CMessageRecord::ReadExportEntry(std::string_view value, bool intoComputer, const std::filesystem::path& exportPath,
                                     int n) {
  std::array<std::string_view, 13> field;
  (void)SplitFields(value, field);
  // An import into the computer ignores the stored place and uses memory 0 without position.
  const int mem = intoComputer ? 0 : ParseLenientInt(field[0]);
  const int pos = intoComputer ? -1 : ParseLenientInt(field[1]);
  const std::string_view side = field[6];
  std::string body = side.empty() ? std::string() : ReadSideFile(side, exportPath, n);
  if (body.empty()) body = DecodeQuotedPrintableLite(field[5]);
  const std::string num = DecodeQuotedPrintableLite(field[4]);
  // Clamped before the value is narrowed to one byte: 300 becomes 255, where a bare cast would
  // give 44.
  const int delivery = std::clamp(ParseLenientInt(field[10]), 0, 255);
  SetFields(mem, pos, ParseLenientInt(field[2]), ParseTime14(field[3]), ParseTime14(field[11]), &num, &body, false,
            ParseLenientInt(field[9]), static_cast<std::uint8_t>(delivery), ParseLenientInt(field[7]),
            DecodeQuotedPrintableLite(field[8]));
  // An older file has no field 12: its texts read as whole.
  textLossy_ = ParseLenientInt(field[12]) == 1;
}

void CMessageRecord::ReadExportAction(int n, const std::filesystem::path& exportPath, CIniFile* ini) {
  std::optional<CIniFile> own;
  if (ini == nullptr) {
    own.emplace(exportPath);
    // If the file does not open, the record stays unchanged, as it does when the entry has no
    // action.
    if (!own->Open(false)) return;
    ini = &*own;
  }
  const std::string value = ini->GetString("SMS", "Action_" + std::to_string(n), "");
  if (!value.empty()) ParseAction(value);
}

void CMessageRecord::ParseAction(std::string_view value) {
  pendingAction = GetIntField(value, 0);
  if (pendingAction == 0) return;
  validityChoice = GetIntField(value, 1);
  storageChoice = GetIntField(value, 2);
  serviceCentre = GetFieldDecoded(value, 3);
  statusTextId = GetIntField(value, 9);
  const int cls = GetIntField(value, 10);
  // Undoes the shift made by FormatActionValue: 2 is read as class 1, and 0 as the default class.
  messageClass = cls == 0 ? kDefaultClass : cls - 1;
  // Without the subdivision flag the title and headers are not read, and the record's own
  // subdivision is left alone.
  if (GetIntField(value, 4) == 0) return;
  // The title goes in first, so that SetSubdivision measures the headers with it in place.
  SetSubdivisionHeader(GetFieldDecoded(value, 5));
  const std::string first = GetFieldDecoded(value, 6);
  const std::string middle = GetFieldDecoded(value, 7);
  const std::string last = GetFieldDecoded(value, 8);
  SetSubdivision(true, &first, &middle, &last);
}

}  // namespace dravinsel
