#pragma once
// The framework library exports its interface only: it is built with hidden
// symbols, and what the libraries above it call carries KVFRMKL_API.
#define KVFRMKL_API __attribute__((visibility("default")))
