/*
 * Decides from either the carrier-detect bit or the received bytes that a call has ended; the text
 * search keeps its partial match in the object, so blocks must be given in the order they arrived.
 */
#include "platform/ras/CarrierWatch.h"

#include "platform/ras/PppFraming.h"
#include "platform/serial/SerialTypes.h"

namespace plat::ras {
namespace {

constexpr std::string_view kNoCarrier = "NO CARRIER";

}  // namespace

bool CarrierWatch::LostByLines(std::uint32_t modemStatus) const {
  return dcdLine_ && (modemStatus & modem::RlsdOn) == 0;
}

bool CarrierWatch::LostByText(std::string_view block) {
  if (dcdLine_) return false;
  for (const char c : block) {
    if (static_cast<unsigned char>(c) == ppp::kFlag) {
      candidate_ = true;
      words_.clear();
      continue;
    }
    if (!candidate_) continue;
    if ((c == '\r' || c == '\n') && words_.empty()) continue;
    // The match may span blocks: "NO CAR" and then "RIER" returns true on the second.
    words_.push_back(c);
    if (words_ == kNoCarrier) return true;
    // Anything that cannot become the modem's line is a frame's content.
    if (!kNoCarrier.starts_with(words_)) {
      candidate_ = false;
      words_.clear();
    }
  }
  return false;
}

}  // namespace plat::ras
