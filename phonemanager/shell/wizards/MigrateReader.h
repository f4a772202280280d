#pragma once
// CMigrateReader: the migration wizard's connection to the *source* phone
// and its reading engine. It opens the phone of a device record through the
// access layer (connection, identification, model object, and the maker's
// object store for phones that have one, created without a profile), asks
// the sizes of its memories, and reads the SIM and phone memories of the
// phone book and of the messages, the contact memory as vCards, the events
// and the tasks into the wizard's buffers. Phone-book entries are built
// with the numbers as the phone stored them and checked against the
// source's own memory ranges (GetPhoneBookInfo finds them); the raw
// messages are kept beside their records, for the document to join long
// messages.
//
// The source phone's codes are asked without remembering: a code typed for
// it never reaches the secret store or the registry, so neither the current
// profile's nor any other profile's remembered code changes. The end of the
// object session resets the store's own anchors; no anchor of the profile
// is touched.
//
// Failure modes: Open is false when no transport opens, the phone is not
// identified, its SIM is blocked or its code is not given (the port is
// closed again). A read is successful when the phone layer answers 1 or a
// communication code (upper 16 bits 0x16); what was read before a failure
// stays in the buffers.
//
// Threads: the wizard's (user-interface) thread; the reads are synchronous.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/data/document/MigrationImport.h"

namespace nuvgprs {
class CLogClient;
}

namespace dravinsel {

class CDeviceConnection;
class CDeviceIdentifier;
class CObjectStoreView;
class GSM_Generic;
class MainFrameServices;

// What a memory of the source phone holds: its capacity (0 when it is not
// there or cannot be selected), its used count (-1 when the phone does not
// tell) and its index range.
struct MigrateMemoryInfo {
  int capacity = 0;
  int used = -1;
  int first = -1;
  int last = -1;
  // The count the reading will step through: the used count when known,
  // else the capacity.
  [[nodiscard]] int Expected() const { return used >= 0 ? used : capacity; }
  [[nodiscard]] bool Empty() const { return capacity <= 0 || used == 0; }
};

class CMigrateReader {
 public:
  // `frame`: the message boxes and the code dialog (may be null: a phone
  // that asks a code then cannot be opened).
  CMigrateReader(nuvgprs::CLogClient* log, MainFrameServices* frame);
  virtual ~CMigrateReader();
  CMigrateReader(const CMigrateReader&) = delete;
  CMigrateReader& operator=(const CMigrateReader&) = delete;

  // Opens the phone of a copy of the record at the forced speed (0: the
  // record's own); true when it answers and its SIM is ready.
  [[nodiscard]] bool Open(const CNUVLine& device, std::uint32_t forcedSpeed);
  void Close();
  [[nodiscard]] bool IsOpen() const { return model_ != nullptr; }

  // The storages: 1 SIM, 2 phone.
  [[nodiscard]] MigrateMemoryInfo GetPhoneBookInfo(int storage);
  [[nodiscard]] MigrateMemoryInfo GetMessageInfo(int storage);
  [[nodiscard]] MigrateMemoryInfo GetVCardBookInfo();
  [[nodiscard]] MigrateMemoryInfo GetEventInfo();
  [[nodiscard]] MigrateMemoryInfo GetTaskInfo();
  [[nodiscard]] bool HasVCardMemory() const;
  [[nodiscard]] bool IsVCardIndexed() const;
  [[nodiscard]] bool SupportsEvents() const;
  [[nodiscard]] bool SupportsTasks() const;

  // Each read record calls the step (the progress bar's next position).
  void SetStep(std::function<void()> step) { step_ = std::move(step); }

  [[nodiscard]] bool ReadPhoneBook(int storage, int first, int last, MigrationImport& into);
  [[nodiscard]] bool ReadMessages(int storage, MigrationImport& into);
  [[nodiscard]] virtual bool ReadEvents(MigrationImport& into);
  [[nodiscard]] virtual bool ReadTasks(MigrationImport& into);
  [[nodiscard]] virtual bool ReadVCardContacts(int first, int last, MigrationImport& into);
  virtual void EndObjectSession();

  // The identity of the opened phone ("" before).
  [[nodiscard]] std::string Manufacturer() const;
  [[nodiscard]] std::string Model() const;

 private:
  [[nodiscard]] bool HandleCodeState();
  [[nodiscard]] bool SelectPhoneBook(int storage);
  [[nodiscard]] bool ReadCalendar(bool tasks, MigrationImport& into);
  void Step() const {
    if (step_) step_();
  }
  void Tell(std::uint32_t textId, unsigned type) const;

  nuvgprs::CLogClient* log_;
  MainFrameServices* frame_;
  std::unique_ptr<CDeviceConnection> connection_;
  std::unique_ptr<CDeviceIdentifier> identifier_;
  GSM_Generic* model_ = nullptr;          // owned by the identifier
  CObjectStoreView* objectStore_ = nullptr;  // owned by the identifier
  int phoneBookStorage_ = -1;
  int messageStorage_ = -1;
  // The source's phone-book memories as GetPhoneBookInfo found them.
  MigrateMemoryInfo simBook_;
  MigrateMemoryInfo phoneBook_;
  std::function<void()> step_;
};

}  // namespace dravinsel
