/*
 * Steps through a dialogue by comparing each line from the host with the step at next_ and
 * queueing that step's answer. The greeting is queued on construction, before any line is seen.
 * The first mismatch freezes next_, so Report and Finished keep showing where the dialogue broke.
 */
#include "testing/phonesim/ScriptedPhone.h"

namespace nuvtest {

ScriptedPhone::ScriptedPhone(DialogueScript script, Reporter reporter, OutputQueue& output)
    : script_(std::move(script)), reporter_(std::move(reporter)), output_(output) {
  Play(script_.greeting);
}

LineRules ScriptedPhone::Rules() const {
  LineRules rules;
  rules.echo = false;
  rules.anyEndEndsLine = true;
  return rules;
}

void ScriptedPhone::Play(const std::vector<DialogueScript::Chunk>& chunks) {
  for (const DialogueScript::Chunk& chunk : chunks) output_.Push(chunk.bytes, chunk.delayMs);
}

void ScriptedPhone::OnLine(std::string_view line, char end) {
  std::string received(line);
  // Another end character stays part of the text, so "Hi" ended by Ctrl-Z matches only a step that
  // includes the Ctrl-Z.
  if (end != '\r') received.push_back(end);
  const bool more = next_ < script_.steps.size();
  // Comes before the mismatch handling, so a skipped blank line gets no ERROR.
  if (received.empty() && (!more || !script_.steps[next_].expected.empty())) return;
  if (mismatches_.empty() && more && script_.steps[next_].expected == received) {
    Play(script_.steps[next_++].answer);
    return;
  }
  const std::string report =
      more ? "script line " + std::to_string(script_.steps[next_].lineNumber) + ": expected \"" +
                 Escape(script_.steps[next_].expected) + "\", received \"" + Escape(received) + "\""
           : "the dialogue had ended, received \"" + Escape(received) + "\"";
  // Must run before the push below, which makes the list non-empty and so silences later reports.
  if (mismatches_.empty() && reporter_) reporter_(report);
  mismatches_.push_back(report);
  output_.Push("\r\nERROR\r\n");
}

std::string ScriptedPhone::Report() const {
  if (!mismatches_.empty()) return mismatches_.front();
  if (next_ < script_.steps.size()) {
    return "script line " + std::to_string(script_.steps[next_].lineNumber) + ": still waiting for \"" +
           Escape(script_.steps[next_].expected) + "\"";
  }
  return "the dialogue was played to its end";
}

}  // namespace nuvtest
