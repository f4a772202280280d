#pragma once
// COM initialisation of a thread, as callers pair it: the first
// CoInitialize of a thread answers S_OK, later ones S_FALSE, and each
// successful call wants its CoUninitialize. The class registry works
// without it; the count is kept so that callers' pairing is honoured.
#include "platform/com/HResult.h"

namespace plat {

HRESULT CoInitialize(void* reserved = nullptr);
void CoUninitialize();
// How many initialisations of the calling thread are outstanding.
[[nodiscard]] int ComInitCount();

}  // namespace plat
