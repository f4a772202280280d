/*
 * Cuts one answer line into typed fields in a single pass from left to right. Splitter holds the
 * position and the fields found so far: Run picks a reader by the character at the position, the
 * reader stops behind what it took, and AfterField then consumes at most one comma. Unquoted
 * pieces get their kind from Classify, while quoted ones stay text whatever they hold. Run moves
 * the fields out, so a Splitter serves for one run.
 */
#include "phonemanager/access/info/AnswerFields.h"

#include <cctype>
#include <utility>

namespace dravinsel::info {
namespace {

bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }
bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
// The cast is needed because isdigit is undefined for negative values, which a plain char above
// 127 may have.
bool AnswerFieldsIsDigit(char c) noexcept { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Digits with an optional '-' in front, short enough for 64 bits.
bool ReadNumber(std::string_view text, std::int64_t& value) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Eighteen digits stay below 10^18, so the loop cannot overflow 64 bits. Nineteen digits are
  // refused even where the value would fit. `value` is written only on success.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (!AnswerFieldsIsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

AnswerField Classify(std::string_view raw) {
  AnswerField field;
  if (raw.empty()) return field;
  field.text = std::string(raw);
  if (ReadNumber(raw, field.number)) {
    field.kind = AnswerField::Kind::Number;
    return field;
  }
  // The search starts at index 1 so that a leading minus is not taken for the joining dash: "-5-3"
  // splits into -5 and 3. "2024-01-02" splits at its first dash, "01-02" is no number, and the
  // whole stays text.
  const std::size_t dash = raw.find('-', 1);
  std::int64_t low = 0;
  std::int64_t high = 0;
  if (dash != std::string_view::npos && ReadNumber(raw.substr(0, dash), low) && ReadNumber(raw.substr(dash + 1), high)) {
    field.kind = AnswerField::Kind::Range;
    // The ends are put in order, so "4-0" also gives low 0 and high 4.
    field.number = low < high ? low : high;
    field.high = low < high ? high : low;
    return field;
  }
  field.kind = AnswerField::Kind::Text;
  return field;
}

class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  AnswerFields Run() {
    SkipBlanks();
    while (!AtEnd()) {
      const char c = text_[pos_];
      // No field is made here, so "(0-4),(0-2)" yields Range, GroupEnd, Range, GroupEnd. Callers
      // that index fields must count the group ends.
      if (c == '(') {
        ++pos_;
        SkipBlanks();
        continue;
      }
      // AfterField has already taken the comma behind the previous field, so a comma met here
      // stands for an empty field: "1,,2" gives 1, Empty, 2.
      if (c == ',') {  // nothing between two commas
        fields_.push_back(AnswerField{});
        AfterField();
        continue;
      }
      if (c == ')') {
        ++pos_;
        AnswerField end;
        end.kind = AnswerField::Kind::GroupEnd;
        fields_.push_back(std::move(end));
        AfterField();
        continue;
      }
      fields_.push_back(c == '"' ? Quoted() : Bare());
      AfterField();
    }
    return std::move(fields_);
  }

 private:
  [[nodiscard]] bool AtEnd() const noexcept { return pos_ >= text_.size() || IsLineEnd(text_[pos_]); }
  void SkipBlanks() noexcept {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  // Behind a field: blanks, then one comma; a comma at the end of the
  // answer leaves an empty field behind it.
  void AfterField() {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != ',') return;
    ++pos_;
    SkipBlanks();
    // Run would stop here without another pass, so the last empty field is added now; a lone ","
    // therefore gives two empty fields.
    if (AtEnd()) fields_.push_back(AnswerField{});
  }

  AnswerField Quoted() {
    ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') ++pos_;
    AnswerField field;
    // Classify is not asked, so a quoted "123" is Text and NumberAt does not return it.
    field.kind = AnswerField::Kind::Text;
    field.quoted = true;
    field.text = std::string(text_.substr(start, pos_ - start));
    if (pos_ < text_.size()) ++pos_;
    // Characters stuck to the closing quote belong to the same field.
    SkipBlanks();
    // Text behind the closing quote is joined on without the blanks between: "Al" followed by ice
    // becomes Alice.
    std::string stuck;
    while (!AtEnd() && text_[pos_] != ',' && text_[pos_] != ')') stuck += text_[pos_++];
    while (!stuck.empty() && IsBlank(stuck.back())) stuck.pop_back();
    field.text += stuck;
    return field;
  }

  // Run calls this only on a character that is neither blank nor separator, so at least one is
  // consumed and the loop moves on. A quote further inside the piece is an ordinary character and
  // does not protect a comma.
  AnswerField Bare() {
    const std::size_t start = pos_;
    while (!AtEnd() && text_[pos_] != ',' && text_[pos_] != ')' && text_[pos_] != '(') ++pos_;
    std::string_view raw = text_.substr(start, pos_ - start);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    if (!AtEnd() && text_[pos_] == '(') ++pos_;  // "a(b" : the group start ends the field
    return Classify(raw);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  AnswerFields fields_;
};

}  // namespace

AnswerFields SplitAnswerFields(std::string_view value) { return Splitter(value).Run(); }

const AnswerField* NumberAt(const AnswerFields& fields, std::size_t i) noexcept {
  // The pointer leads into `fields` and is valid only while that vector lives unchanged.
  return i < fields.size() && fields[i].IsNumber() ? &fields[i] : nullptr;
}

const AnswerField* TextAt(const AnswerFields& fields, std::size_t i) noexcept {
  return i < fields.size() && fields[i].IsText() ? &fields[i] : nullptr;
}

std::string_view AnswerValue(std::string_view line) noexcept {
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) line.remove_prefix(colon + 1);
  while (!line.empty() && (IsBlank(line.front()) || IsLineEnd(line.front()))) line.remove_prefix(1);
  return line.substr(0, LineEnd(line));
}

// Quotes are counted from `from`, which must therefore lie outside a quoted text. A lone line feed
// between quotes is passed over, while "\r\n" ends the line at its '\r' in either state.
std::size_t LineEnd(std::string_view text, std::size_t from) noexcept {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (IsLineEnd(c) && (!quoted || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
      return i;
    }
  }
  return text.size();
}

}  // namespace dravinsel::info
