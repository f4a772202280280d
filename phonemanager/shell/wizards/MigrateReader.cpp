/*
 * Opens the source phone and turns what its memories hold into the entries of a MigrationImport.
 * Open builds a chain of connection, transport, identifier, model and object store, and a failure
 * on the way closes the whole chain again. The size queries come before the phone-book reads,
 * because GetPhoneBookInfo leaves behind the index ranges that ReadPhoneBook puts in force. The
 * reads append to the buffers and call the step callback as they go. The two remembered storage
 * numbers spare a repeated selection, so they must be dropped whenever the phone's selection is
 * changed in another way.
 */
#include "phonemanager/shell/wizards/MigrateReader.h"

#include <algorithm>

#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/identify/DeviceIdentifier.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/models/ObjectStoreView.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "phonemanager/data/contacts/ContactField.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/PinCodeDlg.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

// A source phone's commands may wait long for a busy SIM.
constexpr std::uint32_t kSourceOpenTimeoutMs = 20000;

// Gives the model as its phone-book base, so that SelectStorage is looked up in that part of the
// model.
GSMPhoneBook_Generic& SourceBookOf(GSM_Generic& model) { return model; }

// The code dialog enters the code on the source phone's model.
class SourceCodeEntry : public CodeEntryTarget {
 public:
  // Keeps a reference only, so the model must outlive the dialog that enters codes through this
  // object.
  explicit SourceCodeEntry(GSM_Generic& model) : model_(model) {}
  int EnterPin(std::string_view code, const std::string_view* puk) override {
    // With a PUK the call unblocks the card: the PUK goes first and the typed code second, as the
    // new PIN.
    return puk != nullptr ? model_.EnterPuk(*puk, code) : model_.EnterPin(code, "");
  }

 private:
  GSM_Generic& model_;
};

// What ReadAll hands through its untyped context to TakeSourceEntry. It points at objects of the
// running ReadPhoneBook call and is valid only during it.
struct SourceBookReading {
  MigrationImport* into;
  int storage;
  const CMigrateReader* reader;
  std::function<void()>* step;
};

// Turns one phone-book record into a number entry. A record with neither number nor text is passed
// over without a step of the progress bar, and the answer is 1 in both cases, so ReadAll sees no
// difference between them.
int TakeSourceEntry(const PhoneBookEntry& entry, void* context) {
  auto* reading = static_cast<SourceBookReading*>(context);
  if (entry.number.empty() && entry.text.empty()) return 1;
  // Built once at the first entry and used only to classify numbers: a mobile number gets the
  // mobile type, any other number the main type.
  static const CContact kTypeProbe;
  const int type = kTypeProbe.IsMobileNumber(entry.number) ? numtype::kMobile : numtype::kMain;
  reading->into->phonebook.push_back(std::make_unique<CContactNumber>(
      entry.text, entry.number, reading->storage == 1 ? storage::kSim : storage::kPhone, entry.index, type));
  if (*reading->step) (*reading->step)();
  return 1;
}

// While the source's entries are built they are checked against the source
// phone's own memory ranges (an entry the profile's phone could not hold at
// that position still belongs to the source's memory); the profile's ranges
// come back afterwards, so the move to the profile's positions is checked
// against them.
class SourceRangesScope {
 public:
  // Only the four range values are replaced; the other limits stay the profile's while the
  // source's entries are built.
  SourceRangesScope(const MigrateMemoryInfo& sim, const MigrateMemoryInfo& phone) : saved_(GetPhonebookLimits()) {
    PhonebookLimits source = saved_;
    source.simFirst = sim.first;
    source.simLast = sim.last;
    source.phoneFirst = phone.first;
    source.phoneLast = phone.last;
    SetPhonebookLimits(source);
  }
  // The restore sits in the destructor so that the profile's limits return on every way out of the
  // read.
  ~SourceRangesScope() { SetPhonebookLimits(saved_); }
  SourceRangesScope(const SourceRangesScope&) = delete;
  SourceRangesScope& operator=(const SourceRangesScope&) = delete;

 private:
  PhonebookLimits saved_;
};

}  // namespace

CMigrateReader::CMigrateReader(nuvgprs::CLogClient* log, MainFrameServices* frame) : log_(log), frame_(frame) {}

CMigrateReader::~CMigrateReader() { Close(); }

void CMigrateReader::Close() {
  // The model and the object store belong to the identifier, and the identifier works on the
  // connection's transport. The raw pointers are therefore cleared first, then the identifier
  // goes, and the connection goes last.
  objectStore_ = nullptr;
  model_ = nullptr;
  identifier_.reset();
  connection_.reset();
  phoneBookStorage_ = -1;
  messageStorage_ = -1;
  simBook_ = MigrateMemoryInfo{};
  phoneBook_ = MigrateMemoryInfo{};
}

void CMigrateReader::Tell(std::uint32_t textId, unsigned type) const {
  if (frame_ != nullptr) (void)frame_->MessageBoxRes(textId, type);
}

bool CMigrateReader::Open(const CNUVLine& device, std::uint32_t forcedSpeed) {
  // Whatever an earlier Open left is dropped first, so a repeated call never mixes two phones.
  Close();
  connection_ = std::make_unique<CDeviceConnection>(log_, device);
  connection_->SetForcedSpeed(forcedSpeed);
  plat::ErrorCode code = 0;
  IPortChannel* transport = connection_->Open(&code);
  // A serial port that did not answer is tried once more with the record's
  // other setting (as the profile's own phone is: a phone moved between
  // the first two ports is found).
  if (transport == nullptr && device.devType() == nuvline::kTypeCom) {
    connection_->TogglePort();
    transport = connection_->Open(&code);
  }
  if (transport == nullptr) {
    Close();
    return false;
  }
  identifier_ = std::make_unique<CDeviceIdentifier>(transport);
  identifier_->SetKnownIdentity(connection_->identity());
  model_ = identifier_->IdentifyAndCreateDevice(true);
  if (model_ == nullptr) {
    Close();
    return false;
  }
  (void)model_->SetErrorFormat(true);
  // The character set is already tried before the SIM's code is entered. The answer is kept,
  // because a refusal here is made up for at the end of Open.
  const int charset = model_->SetCharSetCode(model_->GetBestCharSet(true));
  // The code state is checked three times in Open: here, after the preparation that follows the
  // PIN, and after the waits for SIM and network. A code that the phone asks for only at a later
  // stage is thus still caught.
  bool ready = HandleCodeState();
  if (ready) {
    // Functionality 0 is the phone's minimum state and 1 its full one; only a model that wants
    // this check is switched on.
    if (model_->NeedsRadioOnCheck() == 1 && model_->GetFunctionality() == 0) (void)model_->SetFunctionality(1);
    (void)model_->PrepareAfterPin();
    ready = HandleCodeState();
  }
  if (ready) {
    (void)model_->WaitSimReady();
    (void)model_->WaitForNetwork();
    // The longer timeout covers the last code check and the creation of the object store. The
    // previous value is put back even when the check fails.
    const std::uint32_t previous = model_->SetTimeout(kSourceOpenTimeoutMs);
    ready = HandleCodeState();
    // Created without a profile: no anchor of any profile is read or kept.
    if (ready && objectStore_ == nullptr) objectStore_ = identifier_->CreateObjectStore(-1, true);
    (void)model_->SetTimeout(previous);
  }
  if (!ready) {
    Close();
    return false;
  }
  // Tried again now that the phone is ready. The result does not decide whether Open succeeds.
  if (charset != 1) (void)model_->SetCharSetCode(model_->GetBestCharSet(true));
  return true;
}

// The SIM's state: ready goes on; a blocked card ends it; any code asked
// for goes through the code dialog, which never remembers a source phone's
// code.
bool CMigrateReader::HandleCodeState() {
  if (model_ == nullptr) return false;
  // Only the answer 1 leads to the questions about codes; any other answer counts as ready.
  if (model_->TestPin() != 1) return true;
  int state = model_->GetPinState();
  bool entered = false;
  while (state != info::kSimReady) {
    // An unreadable SIM is told to the user and asked once more. If it is still unknown the loop
    // ends and opening goes on; any other state is handled by the next round.
    if (state == info::kSimUnknown) {
      Tell(devtext::kSimUnreadable, plat::ui::MB_OK);
      state = model_->GetPinState();
      if (state == info::kSimReady || state == info::kSimUnknown) break;
      continue;
    }
    if (state == info::kSimBlocked) {
      Tell(devtext::kSimBlocked, plat::ui::MB_OK);
      return false;
    }
    if (frame_ == nullptr) return false;
    // The dialog enters the code itself through this target. The state is read again afterwards,
    // so a phone that now wants another code, such as the PUK after wrong PINs, gets a new dialog
    // for that state.
    SourceCodeEntry target(*model_);
    CPinCodeDlg dialog(state, &target, *frame_);
    dialog.SetRemembering(false);
    if (dialog.DoModal() != plat::ui::IDOK) return false;
    entered = true;
    state = model_->GetPinState();
  }
  // The wait for the SIM to start is made here only when a code was really entered.
  if (entered) {
    const int starting = model_->WaitSimReady();
    if (starting == 1 || starting == 2) Tell(devtext::kPhoneStarting, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  }
  return true;
}

std::string CMigrateReader::Manufacturer() const { return model_ != nullptr ? model_->GetManufacturer() : std::string(); }
std::string CMigrateReader::Model() const { return model_ != nullptr ? model_->GetModel() : std::string(); }

bool CMigrateReader::SelectPhoneBook(int storage) {
  if (model_ == nullptr) return false;
  // The phone is not asked again for a memory that is already selected. The remembered number
  // changes only after a successful selection.
  if (phoneBookStorage_ == storage) return true;
  const int mask = model_->GetStorages();
  // The storage number is also its bit in the mask: a mask of 3 has both SIM (1) and phone (2).
  // The value -1 has every bit set and would pass the bit test, so it is excluded first.
  if (mask == -1 || (mask & storage) == 0) return false;
  if (SourceBookOf(*model_).SelectStorage(storage) != 1) return false;
  phoneBookStorage_ = storage;
  return true;
}

MigrateMemoryInfo CMigrateReader::GetPhoneBookInfo(int storage) {
  MigrateMemoryInfo info;
  // Forgetting the remembered storage forces a real selection. When that succeeds, the result is
  // also kept in simBook_ or phoneBook_, where ReadPhoneBook takes its ranges from.
  phoneBookStorage_ = -1;
  if (!SelectPhoneBook(storage)) return info;
  int used = -1;
  int total = -1;
  // The counts belong to whatever memory the phone names as current. If that is not the one asked
  // for, they are thrown away.
  if (model_->GetStorage(&used, &total) != storage) used = total = -1;
  int first = 0;
  int last = 0;
  int text = 0;
  int number = 0;
  if (model_->GetLimits(&first, &last, &text, &number) == 1) {
    info.first = first;
    info.last = last;
  }
  // Without a total the capacity comes from the index range: first 1 and last 250 give 250. With
  // neither, the range stays -1 to -1, fails the test for first and gives 0.
  info.capacity = total > 0 ? total : (info.last >= info.first && info.first >= 0 ? info.last - info.first + 1 : 0);
  info.used = used;
  (storage == 1 ? simBook_ : phoneBook_) = info;
  return info;
}

MigrateMemoryInfo CMigrateReader::GetMessageInfo(int storage) {
  MigrateMemoryInfo info;
  if (model_ == nullptr) return info;
  const int mask = model_->GetSupportedStorages();
  if (mask == -1 || (mask & storage) == 0) return info;
  // Cleared before the selection, so that after a failure ReadMessages does not take the old
  // memory for the selected one.
  messageStorage_ = -1;
  int used = -1;
  int total = -1;
  if (model_->SelectStorageByMask(storage, &used, &total) != 1) return info;
  messageStorage_ = storage;
  // A total of -1 becomes a capacity of 0, which Empty() takes as a memory with nothing in it. The
  // positions of messages count from 1.
  info.capacity = std::max(total, 0);
  info.used = used;
  info.first = 1;
  info.last = total;
  return info;
}

bool CMigrateReader::HasVCardMemory() const { return objectStore_ != nullptr && objectStore_->HasVCardMemory() != 0; }
bool CMigrateReader::IsVCardIndexed() const { return objectStore_ != nullptr && objectStore_->IsIndexedStore() != 0; }
bool CMigrateReader::SupportsEvents() const { return objectStore_ != nullptr && objectStore_->IsVEventEnabled() != 0; }
bool CMigrateReader::SupportsTasks() const { return objectStore_ != nullptr && objectStore_->IsVTodoEnabled() != 0; }

// The count and the index range are asked separately, and each keeps its defaults when its own
// question fails.
MigrateMemoryInfo CMigrateReader::GetVCardBookInfo() {
  MigrateMemoryInfo info;
  if (!HasVCardMemory()) return info;
  int used = -1;
  int total = -1;
  if (objectStore_->GetVCardCount(&used, &total) == 1) {
    info.used = used;
    info.capacity = std::max(total, 0);
  }
  int first = -1;
  int last = -1;
  if (objectStore_->GetVCardLimits(&first, &last, nullptr, nullptr) == 1) {
    info.first = first;
    info.last = last;
  }
  return info;
}

// First and last stay -1, because events and tasks are read as a whole and not by position.
MigrateMemoryInfo CMigrateReader::GetEventInfo() {
  MigrateMemoryInfo info;
  if (!SupportsEvents()) return info;
  int count = -1;
  int capacity = -1;
  if (objectStore_->GetEventCount(count, capacity) == 1) {
    info.used = count;
    info.capacity = std::max(capacity, 0);
  }
  return info;
}

MigrateMemoryInfo CMigrateReader::GetTaskInfo() {
  MigrateMemoryInfo info;
  if (!SupportsTasks()) return info;
  int count = -1;
  int capacity = -1;
  if (objectStore_->GetTaskCount(count, capacity) == 1) {
    info.used = count;
    info.capacity = std::max(capacity, 0);
  }
  return info;
}

bool CMigrateReader::ReadPhoneBook(int storage, int first, int last, MigrationImport& into) {
  if (!SelectPhoneBook(storage)) return false;
  // The context and both scopes below must live until ReadAll returns: the entries are built
  // inside its callback, where the raw-number mode and the source's ranges have to be in force.
  SourceBookReading reading{&into, storage, this, &step_};
  // Numbers as the source phone stored them, in the source's ranges.
  const ScopedRawNumberEntry asStored;
  const SourceRangesScope ranges(simBook_, phoneBook_);
  const int result = model_->ReadAll(&TakeSourceEntry, &reading, first, last);
  return devresult::IsReadSuccess(result);
}

bool CMigrateReader::ReadMessages(int storage, MigrationImport& into) {
  if (model_ == nullptr) return false;
  if (messageStorage_ != storage) {
    if (model_->SelectStorageByMask(storage, nullptr, nullptr) != 1) return false;
    messageStorage_ = storage;
  }
  auto& raw = storage == 1 ? into.rawSimMessages : into.rawPhoneMessages;
  const int result = model_->EnumMessages(
      [&](const RawMessageRecord& record) {
        if (record.status == RawMessageRecord::kDropped) return 1;
        // The record handed in is constant, so a copy gets the storage number where the phone left
        // the memory at 0.
        RawMessageRecord placed = record;
        if (placed.memory == 0) placed.memory = static_cast<std::uint16_t>(storage);
        raw.push_back(placed);
        auto message = std::make_unique<CMessageRecord>(placed);
        // IsSameMessage answers 0 for equal messages. A repeated message therefore stands twice
        // among the raw records but once in the message list, and it still moves the progress bar.
        const bool known = std::any_of(into.messages.begin(), into.messages.end(),
                                       [&](const auto& m) { return m->IsSameMessage(*message) == 0; });
        if (!known) into.messages.push_back(std::move(message));
        Step();
        return 1;
      },
      4);
  model_->FreeUserDataList(-1);
  return devresult::IsReadSuccess(result);
}

bool CMigrateReader::ReadVCardContacts(int first, int last, MigrationImport& into) {
  if (model_ != nullptr) (void)SourceBookOf(*model_).SelectStorage(2);
  // The selection above went past SelectPhoneBook, so the remembered number is dropped and the
  // next phone-book access selects anew.
  phoneBookStorage_ = -1;
  if (objectStore_ == nullptr) return false;
  // Numbers as the phone stored them, as for its phone book.
  const ScopedRawNumberEntry asStored;
  // The source's number types are not known here: the phone's vCard types
  // are read as they are named.
  const NumberTypeMap types{-1, -1, -1, -1, -1, -1, -1};
  // One text may hold several objects. The reader runs to its end, keeps the contacts and skips
  // everything else, while the progress moves once for the whole text.
  const auto take = [&](const std::string& vcard, int position, std::string_view identifier) {
    CPhoneVersitObject reader(types, vcard);
    while (!reader.AtEnd()) {
      if (reader.Parse() != versitobject::kContact) continue;
      std::unique_ptr<CContact> contact = reader.TakeContact();
      if (contact == nullptr) continue;
      contact->SetStoredInVCardMemory(1);
      // An indexed store gives a position, by which the contact is found again. Other stores pass
      // -1 here, and the contact keeps the object's identifier instead.
      if (position >= 0) {
        contact->SetVCardPosition(position);
      } else {
        contact->SetText(ContactField::Sid, identifier);
      }
      // A contact whose single number is empty has nothing to dial, so that number becomes a
      // placeholder at position -1. With two numbers read at position 12, both are marked as vCard
      // numbers at 12.
      const bool lone = contact->GetNumberCount() == 1 && contact->GetNumber(0).GetNumber().empty();
      for (int i = 0; i < contact->GetNumberCount(); ++i) {
        CContactNumber& number = contact->GetNumber(i);
        number.SetName(contact->GetFullName());
        number.SetStorage(lone ? storage::kPlaceholder : storage::kVCard);
        number.SetPosition(lone ? -1 : position);
      }
      into.vCardContacts.push_back(std::move(contact));
    }
    Step();
  };
  int result = 0;
  // Only an indexed store is read by range. For the other kind first and last play no part, and
  // objects that come without data are passed over.
  if (objectStore_->IsIndexedStore() != 0) {
    result = objectStore_->ReadVCards(
        [&](const std::string& vcard, int index) {
          take(vcard, index, {});
          return 1;
        },
        first, last);
  } else {
    result = objectStore_->ReadVCardObjects(
        [&](int, const std::string* data, std::string_view id) {
          if (data != nullptr) take(*data, -1, id);
          return 1;
        },
        true, -1);
  }
  return devresult::IsReadSuccess(result);
}

bool CMigrateReader::ReadCalendar(bool tasks, MigrationImport& into) {
  if (objectStore_ == nullptr) return false;
  const int kind = tasks ? CCalendarItem::kTask : CCalendarItem::kEvent;
  const bool dialect = objectStore_->HasVObjects() != 0;
  auto& target = tasks ? into.tasks : into.events;
  const auto take = [&](int, const std::string* data, std::string_view id) {
    if (data == nullptr) return 1;
    CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(*data, dialect);
    for (auto& item : read.items) {
      // One object may hold items of both kinds. Taking only the kind asked for keeps an item from
      // being taken twice when events and tasks are both read.
      if (item->kind != kind) continue;
      item->SetPhoneId(id);
      item->inPhone = true;
      target.push_back(std::move(item));
    }
    Step();
    return 1;
  };
  const int result = tasks ? objectStore_->ReadTaskObjects(take, true, -1) : objectStore_->ReadEventObjects(take, true, -1);
  return devresult::IsReadSuccess(result);
}

bool CMigrateReader::ReadEvents(MigrationImport& into) { return ReadCalendar(false, into); }
bool CMigrateReader::ReadTasks(MigrationImport& into) { return ReadCalendar(true, into); }

void CMigrateReader::EndObjectSession() {
  // Works only while the store exists, so it has to be called before Close or the destructor.
  if (objectStore_ != nullptr) (void)objectStore_->ResetSyncAnchors();
}

}  // namespace dravinsel
