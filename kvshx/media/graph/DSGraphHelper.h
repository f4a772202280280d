#pragma once
// CDSGraphHelper: the one wrapper through which the media engine builds,
// runs, seeks and tears down media graphs (platform/media). One object per
// open media object; used from the thread that owns its windows, where the
// graph's events arrive as WM_APP + 1 (SetEventWindow) and are drained with
// ProcessEvents.
//
// It keeps a play state of its own (0 stopped, 1 paused, 2 running) that
// only Run, Pause and Stop move, not the graph's own end of stream. Every
// step is traced to the borrowed channel (null: nothing is traced), every
// failed graph call once at level E, sub-level 2, as message 10000 "Error
// Method %s / Function %s" with the system text of the HRESULT. Results are
// HRESULTs: E_FAIL for an object whose graph manager could not be made,
// E_POINTER for a missing graph or argument, E_UNEXPECTED for a missing
// event or control interface, otherwise the failing call's own code.
// Nothing throws.
//
// SaveGraphFile writes a file of this system's own form (no program reads it
// back): the text "NUV compound file 1", then for the one stream a line
// `stream "ActiveMovieGraph" <bytes>` and the stream's bytes, which are the
// graph's description: "NUV media graph 1", one "filter <n> <CLSID>
// \"<name>\"" line per filter, "source"/"sink" lines with their files,
// "connect <from> \"<pin>\" <to> \"<pin>\" \"<media type>\"" per connection,
// "end". The file is replaced whole or not at all.
#include <cstdint>

#include "connect/app/tracelog/LogClient.h"
#include "platform/media/MediaInterfaces.h"

namespace kvshx {

using HRESULT = plat::HRESULT;

// The graph's events as ProcessEvents hands them on.
using DSEventCallback = void (*)(std::int32_t code, std::intptr_t user, std::intptr_t param1, std::intptr_t param2);

// Where the video goes in a client area of W x H for a source of w x h:
// smaller in both dimensions keeps its size, centred; otherwise the aspect
// is kept and the video fills the width or the height.
struct VideoPlacement {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};
[[nodiscard]] VideoPlacement PlaceVideo(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t clientWidth,
                                        std::int32_t clientHeight);

class CDSGraphHelper {
 public:
  explicit CDSGraphHelper(nuvgprs::CLogClient* log);
  CDSGraphHelper(const CDSGraphHelper&) = delete;
  CDSGraphHelper& operator=(const CDSGraphHelper&) = delete;
  virtual ~CDSGraphHelper();

  virtual int GetState();
  virtual HRESULT SetEventWindow(plat::WindowHandle window);
  virtual HRESULT ProcessEvents(DSEventCallback fn, std::intptr_t user);
  virtual HRESULT SetVideoWindow(plat::WindowHandle owner);
  virtual HRESULT RenderFile(const char16_t* path);
  virtual HRESULT Stop(bool keepPosition);
  virtual HRESULT Pause();
  virtual HRESULT Run();
  virtual HRESULT WaitForCompletion(std::int32_t timeoutMs, std::int32_t* code);
  virtual HRESULT GetDuration(std::int64_t* duration);
  virtual HRESULT GetCurrentPosition(std::int64_t* position);
  virtual HRESULT SetCurrentPosition(std::int64_t position);
  virtual HRESULT SetStartStopPosition(std::int64_t start, std::int64_t stop);
  virtual HRESULT GetVideoSize(std::int32_t* width, std::int32_t* height);
  virtual bool IsSeekable();
  virtual HRESULT ShowVideoWindow(bool show);
  virtual HRESULT SaveGraphFile(const char16_t* path);
  virtual bool IsAudioOnly();

  HRESULT CreateGraphBuilder();
  // Takes `graph` (a reference of its own) and its interfaces; null detaches.
  HRESULT SetFilterGraph(plat::IGraphBuilder* graph);
  HRESULT EraseGraph();
  HRESULT AddFilterByCLSID(const plat::CLSID& clsid, const char16_t* name, plat::IBaseFilter** filter);
  HRESULT GetUnconnectedPin(plat::IBaseFilter* filter, plat::PinDirection direction, plat::IPin** pin);
  HRESULT ConnectFilters(plat::IPin* outputPin, plat::IBaseFilter* downstream);
  HRESULT RenderFilterOutput(plat::IBaseFilter* filter);
  HRESULT ReconnectWholeStreamFromPin(plat::IPin* pin);
  HRESULT ReconnectWholeStreamFromFilter(plat::IBaseFilter* filter, plat::PinDirection direction);

  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] plat::IGraphBuilder* graph() const { return graph_.Get(); }
  // The trace channel the helper was given (null: none).
  [[nodiscard]] nuvgprs::CLogClient* log() const { return log_; }

 private:
  // The seeking sequence around one call made in media time.
  template <class Call>
  HRESULT InMediaTime(const char* method, const char* function, Call call);
  void TraceFailure(const char* method, const char* function, HRESULT hr);

  nuvgprs::CLogClient* log_;
  bool valid_ = false;
  int state_ = 0;
  plat::ComPtr<plat::IGraphBuilder> graph_;
  plat::ComPtr<plat::IMediaEventEx> events_;
  plat::ComPtr<plat::IMediaControl> control_;
  plat::ComPtr<plat::IMediaSeeking> seeking_;
  plat::ComPtr<plat::IVideoWindow> videoWindow_;
  plat::ComPtr<plat::IBasicVideo> basicVideo_;
};

}  // namespace kvshx
