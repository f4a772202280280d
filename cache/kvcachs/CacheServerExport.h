#pragma once
// The cache server library exports its interface only: it is built with
// hidden symbols, and what its callers reach carries KVCACHS_API.
#define KVCACHS_API __attribute__((visibility("default")))
