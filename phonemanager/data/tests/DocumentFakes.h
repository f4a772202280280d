/*
 * Records what a document asks of its synchronisation side as short strings in one ordered list,
 * so a test can check both the calls and their order. Results for synchronising, saving and the
 * port come from public fields that a test sets beforehand, while the const getters add nothing to
 * the list. User questions take their answers from a queue, one per question, and the told texts
 * are kept in order.
 */
#pragma once
// Stand-ins for the document's neighbours in tests: a synchronisation
// manager that records what it was asked, and the user's answers from a
// script.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "phonemanager/data/document/DocumentPrompts.h"
#include "phonemanager/data/document/DocumentSync.h"

namespace dravinsel::test {

class FakeDocumentSync : public IDocumentSync {
 public:
  bool OpenProfile(bool) override {
    calls.push_back("open");
    return true;
  }
  [[nodiscard]] std::string GetProfileName() const override { return "My phone"; }
  [[nodiscard]] std::filesystem::path GetProfileFilePath() const override { return profilePath; }
  [[nodiscard]] std::filesystem::path GetBackupFilePath() const override { return backupPath; }
  [[nodiscard]] bool SynchronizeAllAndSave(bool ask) override {
    calls.push_back(ask ? "sync-ask" : "sync");
    return syncResult;
  }
  [[nodiscard]] bool SaveProfileFile() override {
    calls.push_back("save");
    return saveResult;
  }
  void DeleteProfileAlea(int storage) override { calls.push_back("alea" + std::to_string(storage)); }
  bool ReloadContactsAndCalendar() override {
    calls.push_back("reload");
    return true;
  }
  void ClearRawMessageLists() override { calls.push_back("clear-raw"); }
  // The key comes first, then the other positions in the order given: memory 1, key 5 and others 6
  // and 7 give "group1:5,6,7", and an empty list gives "group1:5".
  void AddMultipartGroup(int memory, int key, const std::vector<int>& others) override {
    std::string text = "group" + std::to_string(memory) + ":" + std::to_string(key);
    for (const int p : others) text += "," + std::to_string(p);
    calls.push_back(text);
  }
  [[nodiscard]] int ReleasePortForMMSApp() override {
    calls.push_back("release-port");
    return port;
  }
  [[nodiscard]] ExportPositions GetExportPositions() const override { return positions; }
  // Types count as mapped unless the test lists them, so the empty default set maps them all.
  [[nodiscard]] bool IsNumberTypeMapped(int type) const override { return unmappedTypes.count(type) == 0; }
  [[nodiscard]] DocumentDeviceCaps GetDeviceCaps() const override { return caps; }
  [[nodiscard]] const IContactDevice* GetContactDevice() const override { return device; }
  [[nodiscard]] const CInsertionFieldTable* GetInsertionFieldTable() const override { return fieldTable; }

  std::vector<std::string> calls;
  bool syncResult = true;
  bool saveResult = true;
  ExportPositions positions{1, 1, 0, 0};
  int port = 3;
  // Both pointers are borrowed: the test keeps the objects alive while the fake can still be asked
  // for them.
  const IContactDevice* device = nullptr;
  const CInsertionFieldTable* fieldTable = nullptr;
  std::set<int> unmappedTypes;
  DocumentDeviceCaps caps;
  std::filesystem::path profilePath;
  std::filesystem::path backupPath;
};

// Answers questions from a queue (a question without an answer queued
// fails the test) and keeps what the document told the user.
class ScriptedPrompts : public IDocumentPrompts {
 public:
  PromptAnswer Ask(int stringId, std::string_view) override {
    asked.push_back(stringId);
    if (answers.empty()) {
      // ADD_FAILURE does not stop the test, so Cancel is returned to let the document run on;
      // front() on an empty deque would be undefined.
      ADD_FAILURE() << "unexpected question " << stringId;
      return PromptAnswer::Cancel;
    }
    const PromptAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void Tell(std::string_view text) override { told.emplace_back(text); }

  std::deque<PromptAnswer> answers;
  std::vector<int> asked;
  std::vector<std::string> told;
};

}  // namespace dravinsel::test
