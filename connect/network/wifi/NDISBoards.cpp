/*
 * Turns an adapter's friendly name into a board object in two steps. ChooseBoard applies substring
 * rules from top to bottom and yields a kind, or nothing when no rule fits; MakeBoard then
 * constructs the class for that kind and hands its ownership to the caller. No rule yields
 * BoardKind::Unknown, so a caller that wants the fallback board for an unmatched name has to pass
 * that kind to MakeBoard itself. BoardClassName gives the matching class name without building
 * anything.
 */
#include "connect/network/wifi/NDISBoards.h"

#include "connect/app/tracelog/LogClient.h"

namespace nuvgprs {
namespace {

bool NameHas(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

}  // namespace

// className_ is a view, not a copy, so the text passed in must outlive the board. The derived
// classes pass string literals, which do. The base is constructed first, so log() is already
// usable in the body.
CNDISBoard::CNDISBoard(std::string_view className, const CNDISInfos* record, std::string_view kitLibrary,
                       CLogClient* channel)
    : CNDIS_Generic(kitLibrary, channel), className_(className) {
  LogTrace(log(), 'T', 2, "WiFi : %s constructor.", std::string(className));
  // A null record is allowed and leaves record_ empty.
  if (record != nullptr) record_ = *record;
}

// The first match wins, so a new rule that overlaps an old one has to stand above it to take
// effect.
std::optional<BoardKind> ChooseBoard(std::string_view name) {
  if (NameHas(name, "DWL-520+")) return BoardKind::DLINK_DWL520p;
  // A DWL-610 shares the class of the DWL-520+.
  if (NameHas(name, "DWL-610")) return BoardKind::DLINK_DWL520p;
  // The vendor name alone is not enough: "Sony Ericsson" must come with "802.11b" or "Wireless",
  // in either order.
  if (NameHas(name, "Sony Ericsson") && (NameHas(name, "802.11b") || NameHas(name, "Wireless")))
    return BoardKind::SONY_ERICSSON_802_11b;
  if (NameHas(name, "Intel(R) PRO/Wireless 2200BG Network Connection")) return BoardKind::INTEL_PRO_WIRELESS;
  if (NameHas(name, "Intel(R) PRO/Wireless LAN")) return BoardKind::INTEL_PRO_WIRELESS;
  if (NameHas(name, "NETGEAR MA311")) return BoardKind::NetGearMA;
  if (NameHas(name, "Cisco Systems") && NameHas(name, "Wireless LAN Adapter")) return BoardKind::CiscoSystems;
  if (NameHas(name, "ZD1201") && NameHas(name, "802.11b")) return BoardKind::AcerWLan;
  if (NameHas(name, "GPRS+Wireless LAN")) return BoardKind::LightSpeed;
  if (NameHas(name, "Trekvalor Combo 802.11g Wireless LAN Adapter")) return BoardKind::ZentaxTrekvalor;
  if (NameHas(name, "Meldrix") && NameHas(name, "802.11b/g")) return BoardKind::ZentaxMeldrix;
  return std::nullopt;
}

std::string_view BoardClassName(BoardKind kind) {
  switch (kind) {
    case BoardKind::DLINK_DWL520p: return "CNDIS51_DLINK_DWL520p";
    case BoardKind::SONY_ERICSSON_802_11b: return "CNDIS51_SONY_ERICSSON_802_11b";
    case BoardKind::INTEL_PRO_WIRELESS: return "CNDIS51_INTEL_PRO_WIRELESS";
    case BoardKind::NetGearMA: return "CNDIS51_NetGearMA";
    case BoardKind::CiscoSystems: return "CNDIS51_CiscoSystems";
    case BoardKind::AcerWLan: return "CNDIS51_AcerWLan";
    case BoardKind::LightSpeed: return "CNDIS51_LightSpeed";
    case BoardKind::ZentaxTrekvalor: return "CNDIS51_ZentaxTrekvalor";
    case BoardKind::ZentaxMeldrix: return "CNDIS51_ZentaxMeldrix";
    case BoardKind::Unknown: return "CNDIS_UnknownBoard";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn about an unhandled kind.
  return "CNDIS_UnknownBoard";
}

std::unique_ptr<CNDISBoard> MakeBoard(BoardKind kind, const CNDISInfos* record, std::string_view kitLibrary,
                                      CLogClient* channel) {
  switch (kind) {
    case BoardKind::DLINK_DWL520p: return std::make_unique<CNDIS51_DLINK_DWL520p>(record, kitLibrary, channel);
    case BoardKind::SONY_ERICSSON_802_11b:
      return std::make_unique<CNDIS51_SONY_ERICSSON_802_11b>(record, kitLibrary, channel);
    case BoardKind::INTEL_PRO_WIRELESS:
      return std::make_unique<CNDIS51_INTEL_PRO_WIRELESS>(record, kitLibrary, channel);
    case BoardKind::NetGearMA: return std::make_unique<CNDIS51_NetGearMA>(record, kitLibrary, channel);
    case BoardKind::CiscoSystems: return std::make_unique<CNDIS51_CiscoSystems>(record, kitLibrary, channel);
    case BoardKind::AcerWLan: return std::make_unique<CNDIS51_AcerWLan>(record, kitLibrary, channel);
    case BoardKind::LightSpeed: return std::make_unique<CNDIS51_LightSpeed>(record, kitLibrary, channel);
    case BoardKind::ZentaxTrekvalor: return std::make_unique<CNDIS51_ZentaxTrekvalor>(record, kitLibrary, channel);
    case BoardKind::ZentaxMeldrix: return std::make_unique<CNDIS51_ZentaxMeldrix>(record, kitLibrary, channel);
    case BoardKind::Unknown: return std::make_unique<CNDIS_UnknownBoard>(record, kitLibrary, channel);
  }
  // A value outside the enumeration gives a null pointer, unlike BoardKind::Unknown, which gives a
  // real board.
  return nullptr;
}

}  // namespace nuvgprs
