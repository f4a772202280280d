/*
 * Holds the state the wizard pages share and ties them to the device detector. DoModal seeds the
 * pages' choices before the dialog opens and stores them after Finish. In between, a page calls
 * RunDetection, which leaves its results in detector_ and its texts in m_diagnosis. The device
 * page then names a result by its entry, and FillRecord copies that result into a device line
 * record. The page pointers must be set before DoModal, which skips null ones.
 */
#include "phonemanager/shell/wizards/AddWizardBase.h"

#include "connect/app/edition/EditionStrings.h"
#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/wizards/DetectPages.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {
namespace {

constexpr std::string_view kAddWizardSection = "AddWizard";
constexpr std::string_view kAutoDetectValue = "AutoDetect";
constexpr std::string_view kKindValues[3] = {"Item1", "Item2", "Item3"};

}  // namespace

CAddWizardBase::CAddWizardBase(std::string_view caption, plat::ui::Window* parent, nuvgprs::CLogClient* log,
                               bool infrared, bool persistent)
    : PropertySheet(caption, parent), log_(log), infrared_(infrared), persistent_(persistent) {
  SetWizardMode();
}

CAddWizardBase::~CAddWizardBase() = default;

int CAddWizardBase::DoModal() {
  CAppProfile profile;
  // A missing value reads as 1, so every choice starts switched on; without persistence the
  // registry is not read at all.
  const auto stored = [&](std::string_view name) {
    return persistent_ ? profile.GetProfileInt(kAddWizardSection, name, 1) : 1;
  };
  if (m_startPage != nullptr) m_startPage->m_automatic = stored(kAutoDetectValue) != 0 ? 1 : 0;
  if (m_paramsPage != nullptr) {
    for (std::size_t i = 0; i < 3; ++i) m_paramsPage->m_kinds[i] = stored(kKindValues[i]) != 0 ? 1 : 0;
  }
  const int result = PropertySheet::DoModal();
  if (result == plat::ui::ID_WIZFINISH && persistent_) {
    if (m_startPage != nullptr) (void)profile.WriteProfileInt(kAddWizardSection, kAutoDetectValue, m_startPage->m_automatic);
    if (m_paramsPage != nullptr) {
      for (std::size_t i = 0; i < 3; ++i) {
        (void)profile.WriteProfileInt(kAddWizardSection, kKindValues[i], static_cast<int>(m_paramsPage->m_kinds[i]));
      }
    }
  }
  return result;
}

void CAddWizardBase::RunDetection(const std::uint32_t* kindFlags, std::size_t kindCount, IDetectView* status,
                                  IDetectProgress* progress, std::uint16_t firstPort, std::uint16_t lastPort) {
  // The old detector is destroyed before the new one is built; make_unique alone would construct
  // the second while the first still existed. References into earlier results dangle from here on.
  detector_.reset();
  detector_ = std::make_unique<CDeviceDetector>(log_, kindFlags, kindCount, firstPort, lastPort, status, progress);
  detector_->DetectDevices(&m_diagnosis[0], &m_diagnosis[1], &m_diagnosis[2]);
}

std::string CAddWizardBase::AppTitle() const {
  constexpr std::uint32_t kAppTitleId = 57344;
  if (m_frame != nullptr) return m_frame->EditionTexts().LoadString(kAppTitleId);
  return nuvedition::EditionDefaultString(kAppTitleId);
}

std::string CAddWizardBase::NoDeviceText() const {
  constexpr std::uint32_t kNoDeviceId = 187;
  std::string text = plat::LoadResourceString(kNoDeviceId).value_or(std::string());
  if (m_frame != nullptr) text = m_frame->EditionTexts().Substitute(text);
  // The serial diagnosis is added only when the run found no serial device and ports were passed
  // over; a serial result means the ports were reachable.
  if (detector_ != nullptr && detector_->serialResults().empty() && detector_->PortsPassedOver() && !m_diagnosis[1].empty()) {
    text += "\n\n" + m_diagnosis[1];
  }
  return text;
}

void CAddWizardBase::StopDetection() {
  if (detector_ != nullptr) detector_->Cancel();
}

void CAddWizardBase::SetWizardButtonsPosted(unsigned flags) {
  (void)PostMessage(kSetWizardButtons, 0, static_cast<plat::LParam>(flags));
}

void CAddWizardBase::FillRecord(std::uint32_t entry, CNUVLine& record) const {
  if (detector_ == nullptr) return;
  // The entry 131076 is 2 * 65536 + 4, so kind is 4 and index 2: the third serial result. The
  // index is checked against the current results, because an entry from an earlier run may lie
  // beyond them.
  const std::uint32_t kind = entry & 0xFFFF;
  const std::size_t index = entry >> 16;
  if (kind == devicekind::kTapi && index < detector_->tapiResults().size()) {
    const TapiDetectResult& r = detector_->tapiResults()[index];
    record.SetTypeAndName(nuvline::kTypeTapi, r.name);
    record.SetParameters(r.permanentLineId, r.comPort);
  } else if (kind == devicekind::kInfrared && index < detector_->irdaResults().size()) {
    const IrDADetectResult& r = detector_->irdaResults()[index];
    record.SetTypeAndName(nuvline::kTypeIrda, r.name);
    record.SetParameters(r.deviceIndex, 0);
  } else if (kind == devicekind::kSerial && index < detector_->serialResults().size()) {
    const SerialDetectResult& r = detector_->serialResults()[index];
    record.SetTypeAndName(nuvline::kTypeCom, r.label);
    record.SetParameters(r.comPort, r.dteSpeed);
  }
}

}  // namespace dravinsel
