#pragma once
// The synchroniser library exports its interface only: it is built with
// hidden symbols, and what its callers reach carries KVSYNCL_API.
#define KVSYNCL_API __attribute__((visibility("default")))
