#pragma once
// A phone that replays a DialogueScript exactly: each line the host sends
// must be the script's next expected line, and is answered with that step's
// chunks at their delays. Anything else is a mismatch: reported at once
// through the reporter (a test failure naming the script line, what was
// expected and what came), answered ERROR, and from then on every line is
// answered ERROR without further reports, since the dialogue is lost.
//
// Empty lines (a bare carriage return) are passed over unless the script
// expects one. No echo: a script that wants echo writes it in its answers.
//
// Not thread-safe: PhoneSim serialises every call.
#include <functional>
#include <string>
#include <vector>

#include "testing/phonesim/DialogueScript.h"
#include "testing/phonesim/OutputQueue.h"
#include "testing/phonesim/PhoneEngine.h"

namespace nuvtest {

class ScriptedPhone : public PhoneEngine {
 public:
  using Reporter = std::function<void(const std::string& report)>;

  ScriptedPhone(DialogueScript script, Reporter reporter, OutputQueue& output);

  [[nodiscard]] LineRules Rules() const override;
  void OnLine(std::string_view line, char end) override;

  // Every step was played and nothing went wrong.
  [[nodiscard]] bool Finished() const { return mismatches_.empty() && next_ == script_.steps.size(); }
  [[nodiscard]] const std::vector<std::string>& mismatches() const { return mismatches_; }
  // What is still expected, or the first mismatch, in words.
  [[nodiscard]] std::string Report() const;

 private:
  void Play(const std::vector<DialogueScript::Chunk>& chunks);

  DialogueScript script_;
  Reporter reporter_;
  OutputQueue& output_;
  std::size_t next_ = 0;
  std::vector<std::string> mismatches_;
};

}  // namespace nuvtest
