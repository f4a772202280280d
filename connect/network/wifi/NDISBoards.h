#pragma once
// The board classes: one per family of wireless adapter the connection
// manager knows by its friendly name, and CNDIS_UnknownBoard for the rest.
// They behave alike (the adapter access of CNDIS_Generic); each keeps a
// copy of its adapter's record and writes to the detector's channel
// rather than a start-up log of its own.
//
// ChooseBoard picks the class by the first rule the friendly name meets
// (case-sensitive substrings, in the rules' order); MakeBoard builds it.
#include <memory>
#include <optional>
#include <string_view>

#include "connect/network/wifi/NDISGeneric.h"

namespace nuvgprs {

class CNDISBoard : public CNDIS_Generic {
 public:
  CNDISBoard(std::string_view className, const CNDISInfos* record, std::string_view kitLibrary, CLogClient* channel);
  [[nodiscard]] std::string_view className() const { return className_; }
  // The adapter's record as the board was given it (none when made by name).
  [[nodiscard]] const std::optional<CNDISInfos>& record() const { return record_; }

 private:
  std::string_view className_;
  std::optional<CNDISInfos> record_;
};

enum class BoardKind {
  DLINK_DWL520p,
  SONY_ERICSSON_802_11b,
  INTEL_PRO_WIRELESS,
  NetGearMA,
  CiscoSystems,
  AcerWLan,
  LightSpeed,
  ZentaxTrekvalor,
  ZentaxMeldrix,
  Unknown,
};

// The class of a friendly name, or none when no rule matches.
[[nodiscard]] std::optional<BoardKind> ChooseBoard(std::string_view friendlyName);
[[nodiscard]] std::string_view BoardClassName(BoardKind kind);
[[nodiscard]] std::unique_ptr<CNDISBoard> MakeBoard(BoardKind kind, const CNDISInfos* record,
                                                    std::string_view kitLibrary, CLogClient* channel);

#define NUV_DECLARE_NDIS_BOARD(name)                                                                  \
  class name final : public CNDISBoard {                                                            \
   public:                                                                                          \
    name(const CNDISInfos* record, std::string_view kitLibrary, CLogClient* channel)                \
        : CNDISBoard(#name, record, kitLibrary, channel) {}                                          \
  };
NUV_DECLARE_NDIS_BOARD(CNDIS51_AcerWLan)
NUV_DECLARE_NDIS_BOARD(CNDIS51_CiscoSystems)
NUV_DECLARE_NDIS_BOARD(CNDIS51_DLINK_DWL520p)
NUV_DECLARE_NDIS_BOARD(CNDIS51_INTEL_PRO_WIRELESS)
NUV_DECLARE_NDIS_BOARD(CNDIS51_LightSpeed)
NUV_DECLARE_NDIS_BOARD(CNDIS51_NetGearMA)
NUV_DECLARE_NDIS_BOARD(CNDIS51_ZentaxMeldrix)
NUV_DECLARE_NDIS_BOARD(CNDIS51_ZentaxTrekvalor)
NUV_DECLARE_NDIS_BOARD(CNDIS51_SONY_ERICSSON_802_11b)
NUV_DECLARE_NDIS_BOARD(CNDIS_UnknownBoard)
#undef NUV_DECLARE_NDIS_BOARD

}  // namespace nuvgprs
