#pragma once
// The system device enumerator (CLSID_SystemDeviceEnum, ICreateDevEnum):
// monikers over the filter catalogue (FilterCatalog.h).
//
// The category of categories (CLSID_ActiveMovieCategories) lists one
// moniker per catalogue category; any other category lists the catalogue's
// filters of that category, in catalogue order. A moniker's property bag
// holds "CLSID" (the identifier in braces) and "FriendlyName", unless the
// entry leaves them out; BindToObject makes the filter through the class
// registry (REGDB_E_CLASSNOTREG when nothing is registered for it; a
// category cannot be bound to an object: E_NOINTERFACE). An empty or
// unknown category gives S_FALSE and no enumerator. The list is taken when
// the enumerator is made.
#include "platform/media/SystemFilters.h"
