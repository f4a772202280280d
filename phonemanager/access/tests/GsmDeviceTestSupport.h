#pragma once
// What the real-phone device, thread and message-action tests share: a
// stateful simulated phone on a fake COM port, a profile whose device record
// names that port, a main frame with a window of its own on the test
// thread's queue (the poll and ring threads post to it), a code dialog that
// enters the code the test gives, and a synchronisation manager that keeps
// what the device hands it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/access/actions/EmsPartList.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "testing/phonesim/CommandFamily.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel::gsmtest {

inline constexpr int kProfile = 1;

struct Box {
  std::uint32_t id;
  std::uint32_t type;
  friend bool operator==(const Box&, const Box&) = default;
};

class FakeFrame : public IMainFrame {
 public:
  FakeFrame() {
    static std::atomic<int> serial{0};
    className_ = "GsmDeviceTestFrame" + std::to_string(++serial);
    EXPECT_TRUE(plat::RegisterClass({className_, {}, false}));
    hwnd_ = plat::CreateWindow(className_);
  }
  ~FakeFrame() override {
    (void)plat::DestroyWindow(hwnd_);
    (void)plat::UnregisterClass(className_);
  }

  std::vector<Box> boxes;
  std::vector<int> dialogs;             // the SIM states a code was asked for
  std::optional<std::string> code;      // what the user types; none: Cancel
  std::optional<std::string> newPin;    // for a PUK
  std::atomic<bool> callWindow{false};
  std::vector<std::vector<OperatorEntry>> operatorLists;  // what each operator dialog showed
  std::optional<OperatorEntry> operatorChoice;           // what the user picks; none: Cancel

  int MessageBoxRes(std::uint32_t id, std::uint32_t type, int) override {
    boxes.push_back({id, type});
    return 1;
  }
  [[nodiscard]] plat::WindowHandle GetSafeHwnd() const override { return hwnd_; }
  int ShowPinCodeDialog(int state, CGSMInfo_Generic& model) override {
    dialogs.push_back(state);
    if (!code) return 0;
    if (newPin) (void)model.EnterPuk(*code, *newPin);
    else (void)model.EnterPin(*code, "");
    return kIdOk;
  }
  int ShowOperatorDialog(const std::vector<OperatorEntry>& operators, OperatorEntry* chosen) override {
    operatorLists.push_back(operators);
    if (!operatorChoice) return 0;
    *chosen = *operatorChoice;
    return kIdOk;
  }
  [[nodiscard]] bool IsCallWindowOpen() const override { return callWindow.load(); }

  // The frame's messages of that number so far, in order.
  std::vector<plat::Message> Take(plat::MessageId id) {
    Pump();
    std::vector<plat::Message> got;
    for (auto it = received_.begin(); it != received_.end();) {
      if (it->message != id) {
        ++it;
        continue;
      }
      got.push_back(*it);
      it = received_.erase(it);
    }
    return got;
  }
  // Waits (virtual time) until a message of that number arrives.
  std::optional<plat::Message> WaitFor(plat::MessageId id, std::uint32_t timeoutMs) {
    const std::uint64_t end = plat::TickCount64() + timeoutMs;
    for (;;) {
      Pump();
      for (auto it = received_.begin(); it != received_.end(); ++it) {
        if (it->message != id) continue;
        const plat::Message m = *it;
        received_.erase(it);
        return m;
      }
      const std::uint64_t now = plat::TickCount64();
      if (now >= end) return std::nullopt;
      (void)plat::MsgWaitForMultipleObjects({}, static_cast<std::uint32_t>(end - now));
    }
  }

 private:
  void Pump() {
    plat::Message m;
    while (plat::PeekMessage(m, hwnd_, 0, 0, plat::PM_REMOVE)) received_.push_back(m);
  }

  std::vector<plat::Message> received_;
  std::string className_;
  plat::WindowHandle hwnd_;
};

struct ReadEntry {
  int memory;
  int index;
  std::string text;
  std::string number;
  friend bool operator==(const ReadEntry&, const ReadEntry&) = default;
};

class FakeManager : public ISyncManager {
 public:
  std::vector<ReadEntry> entries;
  std::vector<RawMessageRecord> messages;
  std::vector<std::string> steps;
  int identityReads = 0;
  int stepsAllowed = -1;  // progress steps before the user closes the window (-1: never)
  bool document = false;
  std::vector<std::pair<int, std::size_t>> pdus;  // memory, entries
  std::vector<bool> assignedPositions;  // the indexed flag of each AssignPhoneContactPositions

  [[nodiscard]] std::filesystem::path GetVirtualPhoneIniPath(int) const override { return {}; }
  void ReadDeviceIdentity() override { ++identityReads; }
  void AssignPhoneContactPositions(bool indexed) override { assignedPositions.push_back(indexed); }
  int OnPhonebookEntryRead(int memory, int index, std::string_view text, std::string_view number) override {
    entries.push_back({memory, index, std::string(text), std::string(number)});
    return 1;
  }
  int OnMessageRead(const RawMessageRecord& message) override {
    messages.push_back(message);
    return 1;
  }
  // Objects of the object store: 'c' contact, 'e' event, 't' task.
  struct ObjectRead {
    char kind;
    int position;
    bool hasText;
    std::string text;
    std::string id;
    int change;
    friend bool operator==(const ObjectRead&, const ObjectRead&) = default;
  };
  std::vector<ObjectRead> objects;
  int OnVCardContactRead(int position, const std::string* text, std::string_view id, int change) override {
    objects.push_back({'c', position, text != nullptr, text != nullptr ? *text : std::string(), std::string(id), change});
    return 1;
  }
  int OnEventRead(const std::string* text, std::string_view id, int change) override {
    objects.push_back({'e', -1, text != nullptr, text != nullptr ? *text : std::string(), std::string(id), change});
    return 1;
  }
  int OnTaskRead(const std::string* text, std::string_view id, int change) override {
    objects.push_back({'t', -1, text != nullptr, text != nullptr ? *text : std::string(), std::string(id), change});
    return 1;
  }
  [[nodiscard]] bool HasDocument() const override { return document; }
  void AddPdus(int memory, const std::vector<UserDataEntry>& list) override { pdus.emplace_back(memory, list.size()); }
  bool StepProgress(std::string_view text) override {
    if (stepsAllowed >= 0 && static_cast<int>(steps.size()) >= stepsAllowed) return false;
    steps.emplace_back(text);
    return true;
  }

  // The document's EMS side: parts built by the codec without media
  // libraries, the free places the last reading counted (-1 unknown), the
  // groups and further-part records the device hands back.
  EmsPartList emsParts;
  int reloads = 0;
  int freePlaces[2] = {-1, -1};
  std::vector<std::pair<int, std::vector<int>>> groups;
  std::vector<CMessageRecord> added;
  std::map<std::string, std::string> fieldValues;  // empty: no expansion

  FieldValues InsertionFieldValues(const CMessageRecord&) override {
    if (fieldValues.empty()) return {};
    return [this](std::string_view name) { return fieldValues[std::string(name)]; };
  }
  bool ReloadPduFile(std::string_view text) override {
    ++reloads;
    emsParts = {};
    emsParts.text = std::string(text);
    std::vector<EmsUserData> blocks;
    bool header = false;
    // As the document does: UCS-2 for a text the GSM alphabet cannot carry.
    const EmsSendCoding coding = EmsCodingFor(text);
    if (!EmsEncodeText(text, coding, nullptr, nullptr, nullptr, blocks, header, counters_)) return false;
    const EmsCoding partCoding = coding == EmsSendCoding::Ucs2 ? EmsCoding::Ucs2 : EmsCoding::SevenBit;
    for (const EmsUserData& block : blocks) emsParts.parts.push_back({header, partCoding, block});
    return !emsParts.parts.empty();
  }
  EmsPartList* GetEmsParts() override { return &emsParts; }
  [[nodiscard]] int FreeMessagePlaces(int memory) const override { return freePlaces[memory - 1]; }
  bool AddMultipartGroup(int memory, const std::vector<int>& indices) override {
    groups.emplace_back(memory, indices);
    return true;
  }
  void AddMessage(const CMessageRecord& message) override { added.push_back(message); }

 private:
  EmsReferenceCounters counters_;
};

// A command family put in front of the phone's own: answers the named
// command with the given final result text ("ERROR", "+CMS ERROR: 500").
class FailingCommand : public nuvtest::CommandFamily {
 public:
  FailingCommand(std::string name, std::string result) : name_(std::move(name)), result_(std::move(result)) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (command.name != name_) return false;
    reply.Result(result_);
    return true;
  }

 private:
  std::string name_;
  std::string result_;
};

inline CNUVLine ComLine(std::uint32_t port, std::uint32_t speed = 115200) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone");
  line.SetParameters(port, speed);
  return line;
}

class GsmDeviceFixture : public transporttest::TransportFixture {
 protected:
  explicit GsmDeviceFixture(nuvtest::RegistryKind registry = nuvtest::RegistryKind::Memory)
      : TransportFixture(false, registry) {}
  void TearDown() override {
    device_.reset();
    lines_.clear();
    phone_.reset();
    frame_.reset();
    TransportFixture::TearDown();
  }

  // The simulated phone, heard on COM `port`.
  nuvtest::PhoneSim& Phone(nuvtest::PhoneState state = {}, std::uint32_t port = 4,
                           nuvtest::PhoneSettings settings = attest::QuietLine()) {
    if (device_) device_->Disconnect();
    lines_.clear();  // the pump goes before the phone it reads
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    lines_.push_back(std::make_unique<attest::PhoneOnCom>(port));
    lines_.back()->Attach(*phone_);
    return *phone_;
  }
  // The profile's section with its device record.
  plat::RegKey Profile(const CNUVLine& line) {
    CPhoneProfile p;
    p.Bind(kProfile);
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, p.KeyPath());
    CNUVLine copy = line;
    EXPECT_EQ(copy.Save(key.handle()), 0u);
    return key;
  }
  CGSMPhoneDevice& Device() {
    if (!frame_) frame_ = std::make_unique<FakeFrame>();
    device_ = std::make_unique<CGSMPhoneDevice>(log(), frame_.get());
    device_->SetProfile(&manager_, kProfile);
    return *device_;
  }
  // A profile on COM4, a phone there and a connected device.
  CGSMPhoneDevice& Connected(nuvtest::PhoneState state = {}) {
    Phone(std::move(state));
    (void)Profile(ComLine(4));
    CGSMPhoneDevice& device = Device();
    EXPECT_EQ(device.ConnectProfile(nullptr), 1);
    return device;
  }

  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::vector<std::unique_ptr<attest::PhoneOnCom>> lines_;
  std::unique_ptr<FakeFrame> frame_;
  FakeManager manager_;
  std::unique_ptr<CGSMPhoneDevice> device_;
};

}  // namespace dravinsel::gsmtest
