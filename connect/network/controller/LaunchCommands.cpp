/*
 * Turns a numeric view code into phone manager options, options into argument words, and words
 * into a command line and back. DecodeViewCode fills the view that PhoneManagerArguments spells
 * out, and SplitProgramAndWords builds on SplitWords. The functions keep no state, so each result
 * depends on the arguments alone.
 */
#include "connect/network/controller/LaunchCommands.h"

namespace nuvgprs {

// Separate masks pick out the fields, so one code can set several: 0x3012 gives view 2 and
// newMessage 1, while 0x3050 gives view 0 and dial 1.
PhoneManagerView DecodeViewCode(std::uint32_t code) {
  PhoneManagerView view;
  if ((code & 0x1000u) == 0) return view;
  view.phoneManager = true;
  switch (code & 0x100Fu) {
    case 0x1001u: view.view = 1; break;
    case 0x1002u: view.view = 2; break;
    case 0x1003u: view.view = 3; break;
    default: break;
  }
  if ((code & 0x4F00u) == 0x4100u) view.smsEmsOnly = 1;
  if ((code & 0x3000u) == 0x3000u) {
    if ((code & 0x30F0u) == 0x3010u) {
      view.newMessage = 1;
    } else if ((code & 0x30F0u) == 0x3020u) {
      view.newMessage = 2;
    } else if ((code & 0x3040u) == 0x3040u) {
      view.dial = 1;
    }
  }
  return view;
}

namespace {

std::string LineKeyName() { return "HKEY_CURRENT_USER\\" + std::string(kLineKeyPath); }

}  // namespace

std::vector<std::string> PhoneManagerArguments(const PhoneManagerView& view) {
  return {"/ProfileType", "GPRS",
          "/SMSEMSOnly",  std::to_string(view.smsEmsOnly),
          "/View",        std::to_string(view.view),
          "/NewMsg",      std::to_string(view.newMessage),
          "/RegLine",     LineKeyName(),
          "/Dial",        std::to_string(view.dial)};
}

std::vector<std::string> EmergencyCallArguments() {
  return {"/ProfileType", "GPRS", "/View", "10", "/RegLine", LineKeyName()};
}

std::string ArgumentsText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    // An empty word needs quotes too, or it would vanish when the line is split again.
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) {
      text += '"' + word + '"';
    } else {
      text += word;
    }
  }
  return text;
}

bool SplitWords(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      inWord = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // inWord, not the text's length, marks a word: a quoted empty word is kept, and a run of
      // blanks adds none.
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    words.clear();
    return false;
  }
  if (inWord) words.push_back(std::move(word));
  return !words.empty();
}

bool SplitProgramAndWords(std::string_view line, std::string& program, std::vector<std::string>& words) {
  program.clear();
  // SplitWords succeeds only with at least one word, which makes front() valid; a quoted empty
  // program name is refused.
  if (!SplitWords(line, words) || words.front().empty()) {
    words.clear();
    return false;
  }
  program = std::move(words.front());
  words.erase(words.begin());
  return true;
}

}  // namespace nuvgprs
