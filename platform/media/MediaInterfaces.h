#pragma once
// The interfaces of the media graph: filters with pins, the graph manager
// that connects and runs them, its control, event, seeking and video window
// faces, stream configuration, file sources and sinks, the system device
// enumerator with its monikers and property bags.
//
// They follow the component model's media-graph interfaces in shape and in
// the results callers branch on: a pin without a peer answers
// VFW_E_NOT_CONNECTED from ConnectedTo, the graph without a video renderer
// fails get_MessageDrain with E_NOINTERFACE, enumerators end with S_FALSE.
// Every out pointer is given an added reference; an out pointer of null
// gives E_POINTER. Strings are UTF-16; paths are UTF-16 too and are read as
// UTF-8 file names.
//
// Threads: a graph is built and driven from one thread; streaming runs on
// threads of the source filters; events reach the owner only as messages
// posted to its notification window (never as callbacks on the streaming
// thread) and through GetEvent.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/Unknown.h"
#include "platform/media/MediaType.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowState.h"

namespace plat {

// --- results the callers compare against -----------------------------------
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
inline constexpr HRESULT VFW_S_VIDEO_NOT_RENDERED = 0x00040257;
inline constexpr HRESULT VFW_S_AUDIO_NOT_RENDERED = 0x00040258;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HResultOf(0x80040200);
inline constexpr HRESULT VFW_E_NEED_OWNER = HResultOf(0x80040201);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = HResultOf(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HResultOf(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = HResultOf(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = HResultOf(0x80040209);
inline constexpr HRESULT VFW_E_NOT_STOPPED = HResultOf(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = HResultOf(0x80040227);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = HResultOf(0x80040228);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HResultOf(0x8004022A);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = HResultOf(0x8004022F);
inline constexpr HRESULT VFW_E_NOT_FOUND = HResultOf(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = HResultOf(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = HResultOf(0x80040218);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = HResultOf(0x8004025E);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HResultOf(0x80040265);
inline constexpr HRESULT VFW_E_NO_CLOCK = HResultOf(0x80040213);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = HResultOf(0x8004025F);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = HResultOf(0x80040241);
inline constexpr HRESULT VFW_E_FILE_TOO_SHORT = HResultOf(0x8004025D);

// --- event codes -------------------------------------------------------------
inline constexpr std::int32_t EC_COMPLETE = 0x01;
inline constexpr std::int32_t EC_USERABORT = 0x02;
inline constexpr std::int32_t EC_ERRORABORT = 0x03;
inline constexpr std::int32_t EC_PAUSED = 0x0E;
inline constexpr std::int32_t EC_CLOCK_CHANGED = 0x0D;

// --- seeking capabilities and position flags ------------------------------
inline constexpr std::uint32_t AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr std::uint32_t AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr std::uint32_t AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr std::uint32_t AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr std::uint32_t AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr std::uint32_t AM_SEEKING_CanGetDuration = 0x20;
inline constexpr std::uint32_t AM_SEEKING_NoPositioning = 0x0;
inline constexpr std::uint32_t AM_SEEKING_AbsolutePositioning = 0x1;
inline constexpr std::uint32_t AM_SEEKING_RelativePositioning = 0x2;

// Automation booleans of the video window.
inline constexpr std::int32_t OATRUE = -1;
inline constexpr std::int32_t OAFALSE = 0;
// WS_CHILD is the window table's own (platform/messages/WindowState.h).
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;

enum PinDirection : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FilterState : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IFilterGraph;
struct IBaseFilter;
struct IPin;

// One buffer of a stream: the bytes and, when set, their media times.
struct MediaSample {
  std::span<const std::uint8_t> data;
  ReferenceTime start = 0;
  ReferenceTime stop = 0;
  bool hasTime = false;
  bool discontinuity = false;
};

struct PinInfo {
  IBaseFilter* pFilter = nullptr;  // with a reference: the caller releases it
  PinDirection dir = PINDIR_INPUT;
  char16_t achName[128] = {};
};

struct FilterInfo {
  char16_t achName[128] = {};
  IFilterGraph* pGraph = nullptr;  // with a reference when not null
};

struct IReferenceClock : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000101}");
  virtual HRESULT GetTime(ReferenceTime* time) = 0;
};

struct IEnumMediaTypes : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000102}");
  // `out` gets records made by CreateMediaType (DeleteMediaType frees them).
  virtual HRESULT Next(std::uint32_t count, MediaType** out, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

struct IPin : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000103}");
  // Output pins: connects to `receiver`, with `mt` or a type both agree on.
  virtual HRESULT Connect(IPin* receiver, const MediaType* mt) = 0;
  // Input pins: the connecting output pin offers `mt`.
  virtual HRESULT ReceiveConnection(IPin* connector, const MediaType* mt) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** peer) = 0;
  virtual HRESULT ConnectionMediaType(MediaType* mt) = 0;
  virtual HRESULT QueryPinInfo(PinInfo* info) = 0;
  virtual HRESULT QueryDirection(PinDirection* dir) = 0;
  virtual HRESULT QueryId(std::u16string* id) = 0;
  virtual HRESULT QueryAccept(const MediaType* mt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  // Streaming, from the upstream filter's thread.
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(ReferenceTime start, ReferenceTime stop, double rate) = 0;
  // Input pins: one buffer (S_FALSE: send no more).
  virtual HRESULT Receive(const MediaSample& sample) = 0;
};

struct IEnumPins : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000104}");
  virtual HRESULT Next(std::uint32_t count, IPin** pins, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

struct IMediaFilter : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000105}");
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // Runs with stream time 0 at the reference time `start`.
  virtual HRESULT Run(ReferenceTime start) = 0;
  virtual HRESULT GetState(std::uint32_t timeoutMs, FilterState* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000106}");
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT FindPin(const char16_t* id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FilterInfo* info) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) = 0;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IEnumFilters : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000107}");
  virtual HRESULT Next(std::uint32_t count, IBaseFilter** filters, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

struct IFilterGraph : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000108}");
  virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const MediaType* mt) = 0;
  // Breaks and makes again the connection of `pin` (with the type both ends agree on now).
  virtual HRESULT Reconnect(IPin* pin) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000109}");
  // Intelligent connection: directly, else through filters already in the
  // graph, else through converters of the filter catalogue.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Ends the stream of `out` in a renderer: filters in the graph first.
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(const char16_t* file, const char16_t* playList) = 0;
  virtual HRESULT AddSourceFilter(const char16_t* file, const char16_t* name, IBaseFilter** filter) = 0;
  virtual HRESULT Abort() = 0;
};

struct IMediaControl : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010A}");
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // S_OK, or VFW_S_STATE_INTERMEDIATE while a transition is not complete.
  virtual HRESULT GetState(std::int32_t timeoutMs, FilterState* state) = 0;
  // Pauses (so that a stopped graph shows its current frame), then stops.
  virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEventSink : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010B}");
  virtual HRESULT Notify(std::int32_t code, std::intptr_t param1, std::intptr_t param2) = 0;
};

struct IMediaEventEx : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010C}");
  // E_ABORT when no event came within the time-out.
  virtual HRESULT GetEvent(std::int32_t* code, std::intptr_t* param1, std::intptr_t* param2,
                           std::int32_t timeoutMs) = 0;
  // S_OK with the end code (EC_COMPLETE, EC_ERRORABORT, EC_USERABORT), E_ABORT on time-out.
  virtual HRESULT WaitForCompletion(std::int32_t timeoutMs, std::int32_t* code) = 0;
  virtual HRESULT FreeEventParams(std::int32_t code, std::intptr_t param1, std::intptr_t param2) = 0;
  // Each event queued posts `message` (wParam 0, lParam `instance`) to `window`; null stops it.
  virtual HRESULT SetNotifyWindow(WindowHandle window, MessageId message, LParam instance) = 0;
};

struct IMediaSeeking : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010D}");
  virtual HRESULT GetCapabilities(std::uint32_t* caps) = 0;
  // S_OK when every capability asked for is there, S_FALSE for some, E_FAIL for none.
  virtual HRESULT CheckCapabilities(std::uint32_t* caps) = 0;
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT GetTimeFormat(GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(std::int64_t* duration) = 0;
  virtual HRESULT GetStopPosition(std::int64_t* stop) = 0;
  virtual HRESULT GetCurrentPosition(std::int64_t* current) = 0;
  virtual HRESULT SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                               std::uint32_t stopFlags) = 0;
  virtual HRESULT GetPositions(std::int64_t* current, std::int64_t* stop) = 0;
};

struct IVideoWindow : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010E}");
  virtual HRESULT put_Visible(std::int32_t visible) = 0;
  virtual HRESULT get_Visible(std::int32_t* visible) = 0;
  virtual HRESULT put_Owner(WindowHandle owner) = 0;
  virtual HRESULT get_Owner(WindowHandle* owner) = 0;
  virtual HRESULT put_MessageDrain(WindowHandle drain) = 0;
  virtual HRESULT get_MessageDrain(WindowHandle* drain) = 0;
  virtual HRESULT put_WindowStyle(std::int32_t style) = 0;
  virtual HRESULT get_WindowStyle(std::int32_t* style) = 0;
  virtual HRESULT SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                    std::int32_t height) = 0;
  virtual HRESULT GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                    std::int32_t* height) = 0;
  virtual HRESULT SetWindowForeground(std::int32_t focus) = 0;
};

struct IBasicVideo : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-00000000010F}");
  virtual HRESULT GetSourcePosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                    std::int32_t* height) = 0;
  virtual HRESULT SetDestinationPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                         std::int32_t height) = 0;
  virtual HRESULT GetDestinationPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                         std::int32_t* height) = 0;
  virtual HRESULT GetVideoSize(std::int32_t* width, std::int32_t* height) = 0;
};

struct IAMStreamConfig : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000110}");
  // The type the pin connects with from now on (a connected pin reconnects to use it).
  virtual HRESULT SetFormat(const MediaType* mt) = 0;
  virtual HRESULT GetFormat(MediaType** mt) = 0;
  // `size` is the byte size of one capability record (52 for audio).
  virtual HRESULT GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) = 0;
  virtual HRESULT GetStreamCaps(std::int32_t index, MediaType** mt, std::uint8_t* caps) = 0;
};

struct IFileSourceFilter : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000111}");
  virtual HRESULT Load(const char16_t* file, const MediaType* mt) = 0;
  virtual HRESULT GetCurFile(std::u16string* file) = 0;
};

struct IFileSinkFilter : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000112}");
  virtual HRESULT SetFileName(const char16_t* file, const MediaType* mt) = 0;
  virtual HRESULT GetCurFile(std::u16string* file) = 0;
};

// The graph's description for a graph file (GraphFile.h).
struct IPersistStream : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000113}");
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Save(std::string* stream, bool clearDirty) = 0;
};

struct IPropertyBag : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000114}");
  // A text property; HResultFromWin32(2) when the bag has no such value.
  virtual HRESULT Read(const char16_t* name, std::u16string* value) = 0;
};

struct IMoniker : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000115}");
  virtual HRESULT BindToStorage(const IID& iid, void** out) = 0;
  virtual HRESULT BindToObject(const IID& iid, void** out) = 0;
};

struct IEnumMoniker : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000116}");
  virtual HRESULT Next(std::uint32_t count, IMoniker** monikers, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

struct ICreateDevEnum : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000117}");
  // S_FALSE with a null enumerator when the category is empty or unknown.
  virtual HRESULT CreateClassEnumerator(const GUID& category, IEnumMoniker** monikers, std::uint32_t flags) = 0;
};

// --- class identifiers of the system's objects -----------------------------
inline constexpr CLSID CLSID_FilterGraph = ParseGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_SystemDeviceEnum = ParseGuid("{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}");
inline constexpr CLSID CLSID_ActiveMovieCategories = ParseGuid("{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}");
inline constexpr CLSID CLSID_LegacyAmFilterCategory = ParseGuid("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
inline constexpr CLSID CLSID_AudioRendererCategory = ParseGuid("{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}");
inline constexpr CLSID CLSID_AudioCompressorCategory = ParseGuid("{33D9A761-90C8-11D0-BD43-00A0C911CE86}");
inline constexpr CLSID CLSID_AsyncReader = ParseGuid("{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_WavParser = ParseGuid("{D51BD5A1-7548-11CF-A520-0080C77EF58A}");
inline constexpr CLSID CLSID_ACMWrapper = ParseGuid("{6A08CF80-0E18-11CF-A24D-0020AFD79767}");
inline constexpr CLSID CLSID_AudioRender = ParseGuid("{E30629D1-27E5-11CE-875D-00608CB78066}");
inline constexpr CLSID CLSID_VideoRenderer = ParseGuid("{70E102B0-5556-11CE-97C0-00AA0055595A}");
inline constexpr CLSID CLSID_FileWriter = ParseGuid("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}");

}  // namespace plat
