/*
 * Carries the choices, the search and its results between the wizard's pages. DoModal loads the
 * choices into the pages, runs the sheet and stores them after a finish. In between, a page calls
 * StartDetection, which replaces the detector and has it fill the four reports; ApplySelection
 * later reads the chosen entry from that detector's result lists. An entry therefore belongs to
 * the search it was made from and must not be used after a newer one has started.
 */
#include "connect/device/wizard/AddWizardBase.h"

#include "connect/device/DeviceLayerServices.h"
#include "connect/device/wizard/AddWizDetectPage.h"
#include "connect/device/wizard/AddWizTypePage.h"
#include "platform/core/SystemVersion.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"

namespace nuvgprs {
namespace {
// The line record type of a wireless LAN adapter.
constexpr std::int32_t kWizardWiFiType = 7;
}  // namespace

// An empty text from the linking program counts as missing, so that program cannot blank a text by
// supplying an empty one.
std::string AddWizardText(std::uint32_t id) {
  std::string text = DeviceLayerServices().LoadString(id);
  if (!text.empty()) return text;
  return plat::LoadResourceString(id).value_or(std::string());
}

bool HideComPortsOfTapiLines() {
  const plat::SystemVersion version = plat::SystemVersion::Current();
  // The minor version matters: NT 5.2 gives false, as does 6.0 or later.
  return version.ntPlatform && version.major == 5 && (version.minor == 0 || version.minor == 1);
}

CAddWizardBase::CAddWizardBase(CLogClient* log, bool hide, std::string_view caption, bool irda, bool wifi,
                               plat::ui::Window* parent, int startPage, bool persist, std::string applicationKey,
                               AddWizardIds ids)
    : PropertySheet(caption, parent),
      m_irda(irda),
      m_wifi(wifi),
      m_hide(hide),
      m_persist(persist),
      log_(log),
      applicationKey_(std::move(applicationKey)),
      ids_(ids) {
  // Both records are reset at the start because ApplySelection may return its line untouched.
  m_line.Reset();
  m_line2.Reset();
  SetActivePage(startPage);
}

// The detector goes first, while the report strings whose addresses it was given still exist.
CAddWizardBase::~CAddWizardBase() { detector_.reset(); }

std::uint32_t CAddWizardBase::ReadChoice(std::string_view name) const {
  const plat::RegKey key =
      plat::RegKey::Open(plat::HKeyCurrentUser, applicationKey_ + "\\" + std::string(kSection));
  // A value that is missing or not a DWORD reads as the default.
  return key.valid() ? key.GetDword(name, 1) : 1;
}

void CAddWizardBase::WriteChoice(std::string_view name, std::uint32_t value) const {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, applicationKey_ + "\\" + std::string(kSection));
  (void)key.SetDword(name, value);
}

int CAddWizardBase::DoModal() {
  // The choices must be in the pages before the sheet runs, since the type page copies m_enabled
  // into its boxes on first activation. Without persistence they all start at 1.
  if (m_page1 != nullptr) m_page1->m_automatic = m_persist ? ReadChoice("AutoDetect") : 1;
  if (m_page2 != nullptr) {
    static constexpr std::string_view kItems[4] = {"Item1", "Item2", "Item3", "Item4"};
    for (std::size_t i = 0; i < 4; ++i) m_page2->m_enabled[i] = m_persist ? ReadChoice(kItems[i]) : 1;
  }
  const int result = PropertySheet::DoModal();
  if (result == plat::ui::ID_WIZFINISH && m_persist) {
    if (m_page1 != nullptr) WriteChoice("AutoDetect", m_page1->m_automatic);
    // The values written are those RunDetection last recorded, not the live check marks; if no
    // search ran, they are the ones loaded above.
    if (m_page2 != nullptr) {
      WriteChoice("Item1", m_page2->m_enabled[0]);
      WriteChoice("Item2", m_page2->m_enabled[1]);
      WriteChoice("Item3", m_page2->m_enabled[2]);
      WriteChoice("Item4", m_page2->m_enabled[3]);
    }
  }
  return result;
}

void CAddWizardBase::StartDetection(const std::uint32_t* enabled, const std::uint8_t* kinds, std::size_t count,
                                    IDetectView* page, IDetectProgress* progress, std::uint16_t firstPort,
                                    std::uint16_t lastPort) {
  // Destroys the old detector before the new one is built. Assignment alone would construct the
  // new one while the old still existed, and both are given the same report strings.
  detector_.reset();
  detector_ = std::make_unique<CDeviceDetector>(log_, enabled, kinds, count, firstPort, lastPort, page, progress);
  const std::array<int, 4> captions = ids_.typeBoxes;
  detector_->DetectDevices(&m_tapiReport, &m_comReport, &m_irdaReport, &m_wifiReport, captions, ids_.typeStatus);
}

void CAddWizardBase::StopDetection() {
  // Before the first search there is nothing to stop. During one this only sets a flag, and
  // StartDetection returns later on its own.
  if (detector_ != nullptr) detector_->Stop();
}

void CAddWizardBase::PostWizardButtons(unsigned flags) {
  // Before the sheet is on screen (a page's first activation) the flags
  // wait in the sheet.
  if (IsWindow()) {
    (void)PostMessage(kSetWizardButtons, 0, static_cast<plat::LParam>(flags));
  } else {
    SetWizardButtons(flags);
  }
}

CNUVLine& CAddWizardBase::ApplySelection(std::uint32_t item, CNUVLine& line) {
  // For the item 0x00020004 the kind is 4, a COM port, and the index is 2, the third COM result.
  // Bits 8 to 15 are ignored.
  const std::uint32_t kind = item & 0xFF;
  const std::size_t index = item >> 16;
  if (detector_ == nullptr || kind == 0 || kind > 7) return line;
  // An entry whose index lies past its list (a stale or forged entry)
  // changes nothing.
  switch (kind) {
    case nuvline::kTypeTapi: {
      const auto& results = detector_->tapiResults();
      if (index >= results.size()) return line;
      line.SetTypeAndName(nuvline::kTypeTapi, results[index].lineName);
      line.SetTapiDevice(results[index].permanentLineId, results[index].port);
      break;
    }
    case nuvline::kTypeIrda: {
      const auto& results = detector_->irdaResults();
      if (index >= results.size()) return line;
      line.SetTypeAndName(nuvline::kTypeIrda, results[index].description);
      line.SetIrdaDevice(results[index].deviceIndex);
      break;
    }
    case nuvline::kTypeCom: {
      const auto& results = detector_->comResults();
      if (index >= results.size()) return line;
      line.SetTypeAndName(nuvline::kTypeCom, results[index].description);
      line.SetComDevice(results[index].port, results[index].speed);
      break;
    }
    case kWizardWiFiType: {
      const auto& results = detector_->wifiResults();
      if (index >= results.size()) return line;
      line.SetTypeAndName(kWizardWiFiType, results[index].adapterName);
      line.SetParamBlock(results[index].deviceText);
      break;
    }
    // Kinds 2, 5 and 6 pass the range check above but have no result list, so they leave the line
    // as it was.
    default:
      break;
  }
  return line;
}

}  // namespace nuvgprs
