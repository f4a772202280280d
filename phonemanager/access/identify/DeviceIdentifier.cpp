/*
 * Finds out a device's maker and model through a chain of AT queries, builds the matching model
 * object and, for some makers, an object store tied to it. The two texts steer everything: one
 * that is already set is not asked again, so SetKnownIdentity has to run before
 * IdentifyAndCreateDevice to save any traffic. CreateObjectStore belongs after identification,
 * because it hands the current model object to the store.
 */
#include "phonemanager/access/identify/DeviceIdentifier.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "phonemanager/access/models/ModelFactory.h"
#include "phonemanager/access/models/PhoneObjectStore.h"
#include "phonemanager/access/transport/SerialChannel.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kAnswerBuffer = 1024;

bool NamesObjectStoreMaker(std::string_view manufacturer) {
  for (std::string_view maker : {"MARVO", "Gradiente", "WONU"}) {
    if (atresponse::FindAfter(manufacturer, maker) != atresponse::kNoMatch) return true;
  }
  return false;
}

// The object-store object of a phone with the given object-store version.
std::unique_ptr<CObjectStoreView> MakeObjectStore(float version, std::int32_t context, IPortChannel* transport,
                                                  GSM_Generic* model) {
  return std::make_unique<CPhoneObjectStore>(version, context, transport, model);
}

}  // namespace

CDeviceIdentifier::CDeviceIdentifier(IPortChannel* transport) : CATPhoneChannel(transport) {}

CDeviceIdentifier::~CDeviceIdentifier() {
  // The object store refers to the model object: it goes first.
  (void)CreateObjectStore(0, false);
  (void)IdentifyAndCreateDevice(false);
}

bool CDeviceIdentifier::QueryIfMissing(std::string_view command, std::string& text) {
  if (!text.empty()) return true;
  std::vector<char> buffer(kAnswerBuffer, '\0');
  if (QueryValue(command, buffer.data(), kAnswerBuffer) == 1) {
    // The last byte is forced to zero so that reading the buffer as a C string ends inside it even
    // when an answer fills it.
    buffer.back() = '\0';
    text = std::string(buffer.data()).substr(0, kIdentityMax);
  }
  return !text.empty();
}

void CDeviceIdentifier::QueryWithoutFlowControl(std::string_view command, std::string& text) {
  // Does nothing for a text already known or a transport that is not serial, so the port's flow
  // control is changed only when a retry is really needed.
  if (!text.empty() || !transport() || !transport()->IsSerial()) return;
  auto* serial = dynamic_cast<CSerialChannel*>(transport());
  if (!serial) return;
  serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
  (void)QueryIfMissing(command, text);
  // Runs whether or not the query succeeded, so later commands do not inherit the port without
  // flow control.
  serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
}

void CDeviceIdentifier::ReadIdentity() {
  (void)QueryIfMissing("+CGMI", manufacturer_);
  (void)QueryIfMissing("+CGMM", model_);
  (void)QueryIfMissing("+GMI", manufacturer_);
  (void)QueryIfMissing("+GMM", model_);
  QueryWithoutFlowControl("+CGMI", manufacturer_);
  QueryWithoutFlowControl("+CGMM", model_);
  // CDMA handsets that refuse all of these name themselves in the ATI
  // identity block ("Manufacturer: ...", "Model: ..."); some only in one of
  // the numbered blocks (ATI0 to ATI9), refusing the bare ATI.
  static constexpr std::string_view kBlocks[] = {"I", "I0", "I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9"};
  for (const std::string_view block : kBlocks) {
    // Checked before each block, so the loop ends as soon as both texts are known. If "I" yields
    // only the maker, "I0" and the following blocks are still asked for the model.
    if (!manufacturer_.empty() && !model_.empty()) return;
    std::vector<char> buffer(kAnswerBuffer, '\0');
    if (ExecuteCollect(block, buffer.data(), static_cast<std::uint32_t>(buffer.size())) != 1) continue;
    const std::vector<std::string> lines = Lines(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    const auto fill = [&lines](std::string& text, std::string_view command) {
      if (!text.empty()) return;
      if (const std::optional<std::string> value = info::InfoBlockValue(lines, command)) text = value->substr(0, kIdentityMax);
    };
    fill(manufacturer_, "+CGMI");
    fill(model_, "+CGMM");
  }
}

void CDeviceIdentifier::ReleaseDevice() {
  ReleaseObjectStore();
  device_.reset();
}

void CDeviceIdentifier::ReleaseObjectStore() { objectStore_.reset(); }

GSM_Generic* CDeviceIdentifier::IdentifyAndCreateDevice(bool create) {
  // The old objects go before any query is sent, so pointers handed out earlier are dead from here
  // on, also when create is false.
  ReleaseDevice();
  if (!create) return nullptr;
  ReadIdentity();
  selected_ = SelectModelClass(manufacturer_, model_);
  device_ = CreateModelObject(selected_, transport());
  ApplyIdentity();
  return device_.get();
}

// Needs a model object in device_, so it must follow CreateModelObject directly. The known answers
// stay stored here and are given to each later model object as well.
void CDeviceIdentifier::ApplyIdentity() {
  device_->SetManufacturer(manufacturer_);
  device_->SetModel(model_);
  if (knownRevision_) device_->SetKnownAnswer("+CGMR", *knownRevision_);
  if (knownSerial_) device_->SetKnownAnswer("+CGSN", *knownSerial_);
}

void CDeviceIdentifier::SetKnownIdentity(const DeviceIdentity& identity) {
  const auto fill = [](std::string& text, const std::optional<std::string>& answer) {
    if (text.empty() && answer) text = answer->substr(0, kIdentityMax);
  };
  fill(manufacturer_, identity.answers.manufacturer);
  fill(model_, identity.answers.model);
  // Unlike the two texts, which are filled only when empty, these are replaced on each call, and
  // an absent answer clears the earlier one.
  knownRevision_ = identity.answers.revision;
  knownSerial_ = identity.answers.serialNumber;
}

GSM_Generic* CDeviceIdentifier::CreateDeviceForModel(std::string_view manufacturer, std::string_view model) {
  // Overwrites texts already known. An empty argument therefore makes ReadIdentity ask the device
  // for that text again.
  manufacturer_ = std::string(manufacturer.substr(0, kIdentityMax));
  model_ = std::string(model.substr(0, kIdentityMax));
  return IdentifyAndCreateDevice(true);
}

CObjectStoreView* CDeviceIdentifier::CreateObjectStore(std::int32_t context, bool create) {
  if (create) {
    ReleaseObjectStore();
    (void)QueryIfMissing("+CGMI", manufacturer_);
    (void)QueryIfMissing("+CGMM", model_);
  } else if (!objectStore_) {
    return nullptr;
  }
  if (!NamesObjectStoreMaker(manufacturer_)) return nullptr;
  if (create) {
    std::vector<char> buffer(kAnswerBuffer, '\0');
    if (QueryValue("+KPSV?", buffer.data(), kAnswerBuffer) == 1) {
      buffer.back() = '\0';
      // Reads the number at the start of the answer, so "1.20" gives 1.2. An answer without a
      // leading number gives 0, and the store is still created with that version.
      const float version = std::strtof(buffer.data(), nullptr);
      objectStore_ = MakeObjectStore(version, context, transport(), device_.get());
      return objectStore_.get();
    }
  }
  // Shared by two paths: a release request, and a creation whose version query failed.
  ReleaseObjectStore();
  return nullptr;
}

}  // namespace dravinsel
