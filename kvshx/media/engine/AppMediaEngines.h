#pragma once
// The media side of the application context: the factory through which
// CAppDatas::InitDirectX makes the filter enumerator, the media probe and
// the media converter (the host hands it to ModuleAttach), and the typed
// views of the three engines it then holds (null before InitDirectX).
#include "kvshx/shell/AppDatas.h"

namespace kvshx {

class CDSSysDevEnum;
class CMediaProbe;
class CMediaConverter;

[[nodiscard]] MediaEngineFactory MakeMediaEngineFactory();

// Valid only when the context's engines came from MakeMediaEngineFactory.
[[nodiscard]] CDSSysDevEnum* AppFilterEnumerator();
[[nodiscard]] CMediaProbe* AppMediaProbe();
[[nodiscard]] CMediaConverter* AppMediaConverter();

}  // namespace kvshx
