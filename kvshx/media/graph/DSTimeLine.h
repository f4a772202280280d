#pragma once
// CDSTimeLine: the editing timeline through which the media engine converts
// only a part of a file (the range the user selected in a player panel).
// The file goes on the timeline once per stream kind, trimmed to the range
// and moved to time 0; the render engine then builds the front end of a
// graph that delivers the trimmed, decoded sound and pictures on one output
// pin per group. The engine takes that graph (CDSGraphHelper::SetFilterGraph)
// and connects its encoders to the group pins.
//
// The engine's sequence: ClearAll; AddFileAsSource with kind 2 when the file
// has sound and with kind 1 when it has pictures, both with the same range;
// RenderTimeLine; GetFilterGraph; GetAudioOutputPin; GetVideoOutputPin.
//
// Times are media times (100 ns); -1 as a range bound means from the start
// or to the end. Failures are traced as message 10000 (level E, sub-level 2)
// with the method and the failing call, and returned; nothing throws. One
// object belongs to one media object and is used by one thread at a time.
#include <cstdint>

#include "connect/app/tracelog/LogClient.h"
#include "platform/media/EditingServices.h"

namespace kvshx {

class CDSTimeLine {
 public:
  explicit CDSTimeLine(nuvgprs::CLogClient* log);
  CDSTimeLine(const CDSTimeLine&) = delete;
  CDSTimeLine& operator=(const CDSTimeLine&) = delete;
  virtual ~CDSTimeLine();

  [[nodiscard]] bool IsValid() const { return valid_; }

  plat::HRESULT CreateTimeLine();
  plat::HRESULT ClearAll();
  // kind 2: the sound; any other kind: the pictures.
  plat::HRESULT AddFileAsSource(const char16_t* path, int kind, std::int64_t start, std::int64_t stop);
  plat::HRESULT RenderTimeLine();
  plat::HRESULT GetFilterGraph(plat::IGraphBuilder** graph);
  plat::HRESULT GetOutputPin(const plat::GUID& majorType, plat::IPin** pin);
  plat::HRESULT GetAudioOutputPin(plat::IPin** pin);
  plat::HRESULT GetVideoOutputPin(plat::IPin** pin);

 private:
  void TraceFailure(const char* method, const char* function, plat::HRESULT hr);

  bool valid_ = false;
  plat::ComPtr<plat::IAMTimeline> timeline_;
  plat::ComPtr<plat::IRenderEngine> renderEngine_;
  nuvgprs::CLogClient* log_;  // borrowed, may be null
};

}  // namespace kvshx
