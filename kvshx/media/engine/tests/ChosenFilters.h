#pragma once
// A filter snapshot of chosen filters for the managers' tests: the CLSIDs
// that count as installed and the media types a filter offers.
#include <map>
#include <set>
#include <vector>

#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/media/MediaType.h"

namespace enginetest {

class ChosenFilters final : public kvshx::IFilterSnapshot {
 public:
  ChosenFilters() = default;
  ChosenFilters(std::initializer_list<plat::CLSID> installed) : installed_(installed) {}

  void Install(const plat::CLSID& clsid) { installed_.insert(clsid); }
  // A media type with a wave format of `formatBytes` bytes (18: a WAVEFORMATEX; 0: no block).
  void OfferWave(const plat::CLSID& clsid, std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                 std::size_t formatBytes = 18) {
    const plat::WaveFormatEx wf = plat::MakePcmFormat(rate, bits, channels);
    kvshx::DSMediaTypeRecord record;
    record.mediaType.majortype = plat::kMediaTypeAudio;
    record.mediaType.subtype = plat::kMediaSubtypePcm;
    record.mediaType.formattype = plat::kFormatWaveFormatEx;
    record.format.resize(formatBytes);
    std::memcpy(record.format.data(), &wf, std::min(formatBytes, sizeof wf));
    offered_[clsid].push_back(std::move(record));
    // The records moved: point every type at its own block again.
    for (kvshx::DSMediaTypeRecord& r : offered_[clsid]) {
      r.mediaType.pbFormat = r.format.empty() ? nullptr : r.format.data();
      r.mediaType.cbFormat = static_cast<std::uint32_t>(r.format.size());
    }
  }

  [[nodiscard]] bool IsFilterRegistered(const plat::CLSID& clsid) const override {
    return installed_.count(clsid) != 0;
  }
  std::uint32_t GetFilterMediaTypes(const plat::CLSID& clsid, const kvshx::DSMediaTypeRecord** types) const override {
    const auto it = offered_.find(clsid);
    if (it == offered_.end() || it->second.empty()) return 0;
    *types = it->second.data();
    return static_cast<std::uint32_t>(it->second.size());
  }

 private:
  struct GuidLess {
    bool operator()(const plat::GUID& a, const plat::GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
  };
  std::set<plat::CLSID, GuidLess> installed_;
  std::map<plat::CLSID, std::vector<kvshx::DSMediaTypeRecord>, GuidLess> offered_;
};

}  // namespace enginetest
