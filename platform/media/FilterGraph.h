#pragma once
// The graph manager (CLSID_FilterGraph): holds filters, connects them, runs,
// pauses, stops and seeks them together on one clock, and gathers their
// events.
//
// Interfaces: IGraphBuilder (IFilterGraph), IMediaControl, IMediaEventEx,
// IMediaEventSink, IMediaSeeking, IVideoWindow, IBasicVideo, IPersistStream.
//
// Connecting. Connect(out, in) tries the two pins directly, then through a
// filter already in the graph (a free input pin that takes `out`, whose
// output then connects to `in`), then through a converter of the filter
// catalogue. Render(out) ends a stream in a filter already in the graph
// that takes it (and renders what that filter puts out), else in a renderer
// of the catalogue, else through a converter and a renderer. A filter the
// graph added for an attempt that failed is removed again. RenderFile adds
// the file's source (AddSourceFilter) and renders each of its outputs; when
// nothing could be rendered every filter it added is gone again and the
// source's or the last connection's failure is returned; VFW_S_PARTIAL_RENDER
// when some outputs were not rendered. The filters already in the graph are
// tried the last one added first, as the component model's graph does: a
// conversion adds its writer, then what feeds it, and renders its source.
//
// Running. Pause and Run go to the downstream filters first, Stop to the
// sources first (which ends their streaming threads). Stream time is the
// graph clock (the platform clock, virtual in tests) since the last Run,
// less the time spent paused; the current position is the segment start
// plus stream time, up to the stop position, and the stop position once
// the stream completed. Moving the positions of a running or paused graph
// stops its filters, moves the source and starts them again in the same
// state with stream time 0.
//
// Events. EC_COMPLETE is queued once every renderer has reported the end of
// its stream (EC_ERRORABORT and EC_USERABORT at once); each queued event
// posts the notification message to the window set with SetNotifyWindow
// (wParam 0, lParam the instance value). Events are never delivered as calls
// on the streaming threads.
//
// Video. IVideoWindow and IBasicVideo pass to the graph's video renderer;
// without one every call fails with E_NOINTERFACE (so get_MessageDrain
// tells an audio-only graph).
//
// Destroying the graph stops it (its streaming threads end), disconnects
// and releases every filter.
#include "platform/media/SystemFilters.h"
