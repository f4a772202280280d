#pragma once
// The cache client library exports its interface only: it is built with
// hidden symbols, and what its callers reach carries KVCACHC_API.
#define KVCACHC_API __attribute__((visibility("default")))
