#include "phonemanager/access/phonebook/PhoneBookAnswers.h"

#include <cctype>

#include "phonemanager/access/info/AnswerFields.h"
#include "platform/text/StringUtil.h"

namespace dravinsel::phonebook {
namespace {

using info::AnswerField;
using info::AnswerFields;

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::optional<int> StoragePosition(std::string_view name, StorageTable table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (plat::AsciiEqualNoCase(name, table[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

int StoragePositionOfMask(int mask, std::size_t tableSize) noexcept {
  int position = 0;
  for (unsigned m = static_cast<unsigned>(mask); m > 1; m >>= 1) ++position;
  return static_cast<std::size_t>(position) < tableSize ? position : 0;
}

StorageList StoragesFromValue(std::string_view value, StorageTable table) {
  StorageList list;
  for (const AnswerField& field : info::SplitAnswerFields(value)) {
    if (field.IsGroupEnd()) continue;
    if (!field.IsText()) {
      ++list.badFields;
      continue;
    }
    const std::optional<int> position = StoragePosition(field.text, table);
    if (position) {
      list.mask |= 1 << *position;
    } else {
      list.unknownNames.push_back(field.text);
    }
  }
  return list;
}

CurrentStorage CurrentStorageFromValue(std::string_view value, StorageTable table) {
  CurrentStorage current;
  const AnswerFields f = info::SplitAnswerFields(value);
  const AnswerField* name = info::TextAt(f, 0);
  if (!name) return current;
  current.name = name->text;
  current.position = StoragePosition(name->text, table);
  if (info::NumberAt(f, 1) && info::NumberAt(f, 2)) {
    current.used = static_cast<int>(f[1].number);
    current.total = static_cast<int>(f[2].number);
  }
  return current;
}

Limits LimitsFromValue(std::string_view value) {
  Limits limits;
  const AnswerFields f = info::SplitAnswerFields(value);
  if (f.empty() || !f[0].IsRange()) return limits;
  limits.hadRange = true;
  limits.first = static_cast<int>(f[0].number);
  limits.last = static_cast<int>(f[0].high);
  std::size_t i = 1;
  while (i < f.size() && f[i].IsGroupEnd()) ++i;
  if (i >= f.size() || !f[i].IsNumber() || f[i].number == 0) return limits;
  limits.numberLength = static_cast<int>(f[i].number);
  // Behind the number length: the list of number types, then the text length.
  for (++i; i < f.size() && !f[i].IsGroupEnd(); ++i) {
  }
  if (i + 1 < f.size() && f[i + 1].IsNumber() && f[i + 1].number != 0) limits.textLength = static_cast<int>(f[i + 1].number);
  return limits;
}

std::optional<EntryFields> EntryFromValue(std::string_view value, bool textMayBeNumber) {
  const AnswerFields f = info::SplitAnswerFields(value);
  if (f.size() < 4 || !f[0].IsNumber() || !f[1].IsText() || !f[2].IsNumber()) return std::nullopt;
  EntryFields entry;
  entry.index = static_cast<int>(f[0].number);
  entry.number = f[1].text;
  entry.type = static_cast<int>(f[2].number);
  if (f[3].IsText()) {
    entry.text = f[3].text;
  } else if (textMayBeNumber && f[3].IsNumber()) {
    entry.text = std::to_string(f[3].number);
  } else {
    return std::nullopt;
  }
  return entry;
}

std::string DeliveredNumber(std::string_view number, int type) {
  if (type != kTypeInternational || (!number.empty() && number.front() == '+')) return std::string(number);
  static constexpr std::string_view kHidden = "#31#";
  if (number.size() > kHidden.size() && number.starts_with(kHidden)) {
    return std::string(kHidden) + "+" + std::string(number.substr(kHidden.size()));
  }
  return "+" + std::string(number);
}

int QuotesInLine(std::string_view buffer, std::size_t from) noexcept {
  int quotes = 0;
  for (std::size_t i = from; i < buffer.size() && buffer[i] != '\r' && buffer[i] != '\n'; ++i) quotes += buffer[i] == '"' ? 1 : 0;
  return quotes;
}

void RepairQuotes(std::string& buffer, std::size_t lineStart, std::size_t lineEnd) {
  int quotes = QuotesInLine(std::string_view(buffer).substr(0, lineEnd), lineStart);
  std::size_t i = lineEnd;
  while (i > lineStart && buffer[i - 1] != '"') --i;
  if (i == lineStart) return;
  --i;  // the line's last quote stays
  while (i > lineStart && quotes > 4) {
    --i;
    if (buffer[i] == '"') {
      buffer[i] = '\'';
      --quotes;
    }
  }
}

int IsEntryAnswerComplete(std::string& buffer, std::string_view prefix, const EntryLineRule& rule) {
  const std::size_t lastEnd = buffer.rfind(kLineEnd);
  if (lastEnd == std::string::npos) return 0;
  const std::string_view tail = std::string_view(buffer).substr(lastEnd + kLineEnd.size());
  if (!tail.empty() && tail.find(prefix) == std::string_view::npos) return 0;
  const auto wellFormed = [&](std::size_t at) {
    return EntryFromValue(info::AnswerValue(std::string_view(buffer).substr(at)), rule.textMayBeNumber) ? 1 : 0;
  };
  int answer = 1;
  for (std::size_t at = buffer.find(prefix); at != std::string::npos; at = buffer.find(prefix, at + 1)) {
    const std::size_t behind = at + prefix.size();
    const std::size_t end = buffer.find_first_of("\r\n", behind);
    if (behind >= buffer.size()) {
      answer = 0;
    } else if (!rule.countQuotes) {
      answer = end == std::string::npos ? 0 : wellFormed(at);
    } else if (const int quotes = QuotesInLine(buffer, behind); quotes == rule.quotes) {
      answer = wellFormed(at);
    } else if (quotes <= 4) {
      answer = 0;
    } else if (rule.repair) {
      RepairQuotes(buffer, behind, end == std::string::npos ? buffer.size() : end);
    } else {
      answer = 0;
    }
  }
  return answer;
}

std::optional<int> FinalResultOfLine(std::string_view line) {
  const std::string text = plat::Trim(line);
  if (text == "OK") return 1;
  if (text == "ERROR") return 2;
  if (!text.starts_with("+CME ERROR:") && !text.starts_with("+CMS ERROR:")) return std::nullopt;
  const std::string number = plat::Trim(text.substr(11));
  if (number.empty() || number.size() > 5) return 2;
  int n = 0;
  for (char c : number) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 2;
    n = n * 10 + (c - '0');
  }
  return n == 0 ? 2 : (n << 16) + 2;
}

}  // namespace dravinsel::phonebook
