/*
 * The fakes are nested by ownership: the frame holds the synchronisation manager, that holds the
 * device, and that holds the ring watcher, and each is handed out as a bare pointer or reference,
 * so the frame must outlive the dialogs opened on it. A test sets the public fields before it
 * opens a dialog and reads the recorded calls and counters afterwards. The fakes never clear their
 * records, so a test that opens several dialogs has to empty what it compares as a whole.
 */
#pragma once
// Stand-ins for the main frame, the synchronisation manager, the device
// object and its ring watcher, as the dialogs see them: they record what the
// dialogs asked and answer as a test scripts them. The remembered codes are
// the real SecretProfileCodes on a secret store and registry of the test's
// own data root.
#include <QWidget>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/RingWatcherServices.h"
#include "phonemanager/shell/dialogs/SecretProfileCodes.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceTable.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/Window.h"

namespace dialogtest {

// SecretProfileCodes gets this path from FakeSync, and the dialog tests use it again to open the
// registry key and to look up the secret named by this path plus "/SIM PIN".
inline constexpr char kProfileSection[] = "Software\\NUV\\Dravinsel\\Profile_0";

class FakeRingWatcher : public dravinsel::RingWatcherServices {
 public:
  void SetProgressWindow(const void* dialog) override { window_ = dialog; }
  [[nodiscard]] const void* ProgressWindow() const override { return window_; }

 private:
  // Atomic, so that setting and reading it from different threads is no data race; the fake keeps
  // the address and never follows it.
  std::atomic<const void*> window_{nullptr};
};

// Plays both the connected phone and the target of the PIN dialog. Both roles write to the one
// list of calls, so a test can compare their order exactly.
class FakeDevice : public dravinsel::PhoneDeviceServices, public dravinsel::CodeEntryTarget {
 public:
  int ChangeCode(std::string_view facility, std::string_view previousCode, std::string_view newCode) override {
    // The arguments are joined by single spaces, as in "ChangeCode P2 0000 13579".
    calls.push_back("ChangeCode " + std::string(facility) + " " + std::string(previousCode) + " " + std::string(newCode));
    return result;
  }
  int SetCodeLock(std::string_view facility, bool on, std::string_view code) override {
    calls.push_back("SetCodeLock " + std::string(facility) + (on ? " on " : " off ") + std::string(code));
    return result;
  }
  bool PausePolling() override {
    // Logged in the same list as the requests, which is how a test sees that a request lies
    // between pause and resume.
    calls.push_back("PausePolling");
    return true;
  }
  void ResumePolling() override { calls.push_back("ResumePolling"); }
  int GetCodeAttemptsLeft(int /*kind*/) override { return attemptsLeft; }
  bool IsVCardEnabled() override { return vcard; }
  dravinsel::RingWatcherServices* GetRingWatcher() override { return &watcher; }
  // With a PUK, the first argument is the new PIN and not the code being checked, giving "EnterPin
  // puk 87654321 new 2468". The answer is 1 whatever the result field holds.
  int EnterPin(std::string_view code, const std::string_view* puk) override {
    calls.push_back(puk != nullptr ? "EnterPin puk " + std::string(*puk) + " new " + std::string(code)
                                   : "EnterPin " + std::string(code));
    return 1;
  }

  // Answer of both ChangeCode and SetCodeLock: 1 is success, while a refusal has the phone's error
  // number in the upper 16 bits and 2 in the lower, so error 16 is 16 * 65536 + 2 = 1048578.
  int result = 1;
  // With -1 the refusal message has no line about tries; with 2 it ends in "2 attempt(s) left."
  int attemptsLeft = -1;  // what the phone tells after a refusal
  bool vcard = false;
  std::vector<std::string> calls;
  FakeRingWatcher watcher;
};

class FakeSync : public dravinsel::SyncManagerServices {
 public:
  FakeSync() : store_("Dravinsel"), codes_(store_, plat::HKeyCurrentUser, kProfileSection) {}

  dravinsel::PhoneDeviceServices* Device() override { return connected ? &device : nullptr; }
  bool WriteProfileInt(std::string_view name, int value) override {
    profileInts[std::string(name)] = value;
    return true;
  }
  // These three reach the real code store, so a code remembered through one dialog is offered by
  // the next one on the same frame.
  void SetProfileField(int kind, bool remember, std::string_view code) override { codes_.SetProfileField(kind, remember, code); }
  void GetProfileField(int kind, std::string& code, bool& remember) override { codes_.GetProfileField(kind, code, remember); }
  bool GetCheckedProfileField(int kind, std::string_view code) override { return codes_.GetCheckedProfileField(kind, code); }
  void GetCodeStateBlock(dravinsel::CodeStateBlock& block) override { block = codeStates; }
  // Counts the request and leaves codeStates as the test set it.
  void ReadCodeStates() override { ++codeStateReads; }
  bool HasNumberTypeMapping(int type) override { return mappedTypes.count(type) != 0; }
  // A name that was never written reads as an empty string, just like one written empty.
  std::string GetProfileText(std::string_view name) override {
    const auto it = profileTexts.find(std::string(name));
    return it != profileTexts.end() ? it->second : std::string();
  }
  bool WriteProfileText(std::string_view name, std::string_view value) override {
    profileTexts[std::string(name)] = std::string(value);
    return true;
  }
  bool DeleteProfileValue(std::string_view name) override {
    profileTexts.erase(std::string(name));
    return true;
  }

  bool connected = true;
  std::map<std::string, std::string> profileTexts;
  FakeDevice device;
  std::map<std::string, int> profileInts;
  dravinsel::CodeStateBlock codeStates;
  int codeStateReads = 0;
  std::set<int> mappedTypes;

 private:
  // Must stay declared before codes_, which is constructed from it: members are initialised in the
  // order of their declaration.
  plat::SecretStore store_;
  dravinsel::SecretProfileCodes codes_;
};

// The edition table of the tests: the program's strings, with the app
// title of the framework's string 57344 and the edition's names.
inline std::string TestString(std::uint32_t id) {
  // The sources are tried in order: this fixed answer comes before the string table, and the
  // edition's default serves the ids that the table lacks.
  if (id == 57344) return "%$PRODUIT_SYNCHRONISATION";
  if (auto text = plat::LoadResourceString(id)) return *text;
  return nuvedition::EditionDefaultString(id);
}

class FakeFrame : public dravinsel::MainFrameServices {
 public:
  // The widget has to exist before the window is attached to it, and Qt needs its QApplication
  // before a QWidget is created. The widget starts hidden; a test that needs a shown main window
  // calls ShowWindow itself.
  FakeFrame() : edition_(nuvedition::PhoneManagerEditionIds(), TestString), widget_(new QWidget()) {
    widget_->resize(600, 400);
    window_.Attach(widget_.get());
  }

  plat::ui::Window* MainWindow() override { return &window_; }
  const nuvedition::CEditionTexts& EditionTexts() override { return edition_; }
  // Both message box methods open the real standard box on the fake window, so the UI driver
  // records its final text and caption.
  int MessageBoxRes(std::uint32_t textId, unsigned type) override {
    return dravinsel::StandardMessageBoxRes(&window_, edition_, textId, type);
  }
  int MessageBoxStr(std::string_view text, unsigned type) override {
    return dravinsel::StandardMessageBoxStr(&window_, edition_, text, type);
  }
  // Null plays a frame without a document.
  dravinsel::SyncManagerServices* ActiveSyncManager() override { return hasDocument ? &sync : nullptr; }
  dravinsel::CAppSettings& Settings() override { return settings; }
  void SaveSettings() override { ++settingsSaved; }
  std::string PresetNewPin() override { return presetPin; }
  void ShowBusyPrompt(std::string_view text) override { busyPrompts.emplace_back(text); }

  bool hasDocument = true;
  std::vector<std::string> busyPrompts;  // each prompt the progress windows asked for
  FakeSync sync;
  dravinsel::CAppSettings settings;
  int settingsSaved = 0;
  std::string presetPin = "7391";

 private:
  nuvedition::CEditionTexts edition_;
  std::unique_ptr<QWidget> widget_;
  // Declared after widget_ and therefore destroyed first, while the widget it is attached to still
  // exists.
  plat::ui::Window window_;
};

}  // namespace dialogtest
