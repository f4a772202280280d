#pragma once
// The cache library exports its interface only: it is built with hidden
// symbols, and what the cache server and the synchroniser call carries
// KVCACHL_API.
#define KVCACHL_API __attribute__((visibility("default")))
