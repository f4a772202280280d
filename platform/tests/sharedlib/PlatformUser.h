#pragma once
// A shared library that uses the platform, built twice (libplat_user_a.so,
// libplat_user_b.so) for the test that the platform exists once per
// process. Each copy names its functions after itself (PlatformUserA_...,
// PlatformUserB_...), so the test can tell which library answered.
#include <cstdint>

#include "platform/messages/MessageTypes.h"
#include "platform/registry/Registry.h"

#define PLAT_USER_FUNCTIONS(prefix)                                                                   \
  extern "C" {                                                                                        \
  /* The tick this library reads, and a sleep on its clock. */                                       \
  std::uint64_t prefix##_Tick();                                                                      \
  void prefix##_Sleep(std::uint32_t ms);                                                              \
  /* Registers a class answering every message with `answer` and makes one window of it. */          \
  plat::WindowHandle prefix##_CreateWindow(const char* className, plat::LResult answer);              \
  bool prefix##_IsWindow(plat::WindowHandle hwnd);                                                    \
  plat::LResult prefix##_Send(plat::WindowHandle hwnd, plat::MessageId message);                      \
  /* The current user's root key and its hive as this library sees them. */                           \
  plat::HKey prefix##_CurrentUserRoot();                                                              \
  const void* prefix##_CurrentUserHive();                                                             \
  /* Opens (creating) a key below HKCU; writes and reads a DWORD through any handle. */              \
  plat::HKey prefix##_CreateKey(const char* path);                                                    \
  plat::ErrorCode prefix##_SetDword(plat::HKey key, const char* name, std::uint32_t value);           \
  plat::ErrorCode prefix##_GetDword(plat::HKey key, const char* name, std::uint32_t* value);          \
  plat::ErrorCode prefix##_CloseKey(plat::HKey key);                                                  \
  }

PLAT_USER_FUNCTIONS(PlatformUserA)
PLAT_USER_FUNCTIONS(PlatformUserB)
