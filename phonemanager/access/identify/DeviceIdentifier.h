#pragma once
// CDeviceIdentifier: asks a connected phone, modem or data card who made it
// and what it is, picks its model class by the identification rule
// (ModelRule.h), creates the model object on the same transport and, for the
// phones with a maker's object store, the object-store object beside it. It
// owns both and destroys them.
//
//   CDeviceIdentifier identifier(&serialChannel);     // no AT traffic yet
//   GSM_Generic* phone = identifier.IdentifyAndCreateDevice(true);
//   CObjectStoreView* store = identifier.CreateObjectStore(profile, true);
//   ...
//   identifier.IdentifyAndCreateDevice(false);        // destroys the model object
//
// Identity. Each missing text is asked with "+CGMI" / "+CGMM", then "+GMI" /
// "+GMM"; on a serial port a device that still gave none is asked once more
// with flow control off (software, then none), and the port ends with
// hardware flow control whatever it answered. A text is taken only from an
// OK answer and kept (at most 127 characters) for the life of the object: a
// second identification asks nothing that is already known.
// CreateDeviceForModel fills in texts the caller knows, so that nothing is
// asked. SetKnownIdentity takes what the connection's identification just
// read: the texts it got are not asked again, and the model object takes its
// revision and serial-number answers (SetKnownAnswer), so the connection's
// identity questions are each asked once.
//
// The model object is handed out as its GSM_Generic base and stays owned
// here; a new identification replaces it. The object-store object refers to
// the model object, so it is released whenever the model object goes.
// Pointers handed out are valid until the next call that replaces or
// releases what they point at, or the identifier's end.
//
// Failure modes: a query that times out or answers ERROR leaves its text
// empty and the next fallback runs; an unidentified device is not an error
// (it gets GSM_Generic); every selected class is built as itself
// (CreateModelObject). CreateObjectStore answers
// null for a phone of another maker (without asking it) and for a phone
// whose "+KPSV?" fails.
//
// Threads: one operation at a time, as every user of a transport.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/channel/DeviceIdentity.h"
#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/models/ObjectStoreView.h"

namespace dravinsel {

class CDeviceIdentifier : public virtual CATPhoneChannel {
 public:
  // Characters kept of each identity text.
  static constexpr std::size_t kIdentityMax = 127;

  explicit CDeviceIdentifier(IPortChannel* transport);
  ~CDeviceIdentifier() override;

  // create: reads the missing identity, builds the selected model object and
  // gives it the two texts; the model object, never null. !create: destroys
  // the model object; null.
  GSM_Generic* IdentifyAndCreateDevice(bool create);
  // Takes the two texts (cut to 127 characters) and identifies: with both
  // non-empty, no AT command is sent.
  GSM_Generic* CreateDeviceForModel(std::string_view manufacturer, std::string_view model);
  // The answers the connection's identification got on this transport
  // (DeviceIdentity::answers): missing texts are filled from them, and the
  // next model object is handed the revision and serial number. No AT
  // traffic.
  void SetKnownIdentity(const DeviceIdentity& identity);
  // create: the object-store object of a MARVO, Gradiente or WONU phone that
  // answers "+KPSV?"; context is what the caller hands on (its profile
  // number). !create: releases it. Null when there is none.
  CObjectStoreView* CreateObjectStore(std::int32_t context, bool create);

  [[nodiscard]] const std::string& manufacturer() const noexcept { return manufacturer_; }
  [[nodiscard]] const std::string& model() const noexcept { return model_; }
  // The class the rule chose at the last identification.
  [[nodiscard]] ModelClass selectedClass() const noexcept { return selected_; }
  [[nodiscard]] GSM_Generic* modelObject() const noexcept { return device_.get(); }

 private:
  // Query into `text` when it is empty; true when it is set afterwards.
  bool QueryIfMissing(std::string_view command, std::string& text);
  // The flow-control retry of a serial port for one missing text.
  void QueryWithoutFlowControl(std::string_view command, std::string& text);
  void ReadIdentity();
  // Hands the identity to the model object just created.
  void ApplyIdentity();
  void ReleaseDevice();
  void ReleaseObjectStore();

  std::unique_ptr<GSM_Generic> device_;
  std::unique_ptr<CObjectStoreView> objectStore_;
  std::string manufacturer_;
  std::string model_;
  std::optional<std::string> knownRevision_;
  std::optional<std::string> knownSerial_;
  ModelClass selected_ = ModelClass::Generic;
};

}  // namespace dravinsel
