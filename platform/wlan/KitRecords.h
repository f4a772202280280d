#pragma once
// The request record the adapter kit ("W32N55.DLL", platform/providers/
// W32N55Provider.cpp) takes with W32N_MakeNdisRequest, and the signatures
// of its twelve entries, shared by the kit and the program that binds it.
// The caller zeroes the record, sets the request type, the OID and the
// information buffer with its length; the kit fills the bytes written (a
// query) or read (a set) and the bytes needed.
#include <cstdint>

namespace plat::wlan {

struct W32N_REQUEST {
  std::uint8_t reserved0[0x14];
  std::uint32_t RequestType;  // 0 query information, 1 set information
  std::uint32_t Oid;
  void* InformationBuffer;
  std::uint32_t InformationBufferLength;
  std::uint32_t BytesWrittenOrRead;
  std::uint32_t BytesNeeded;
  std::uint8_t reserved1[512];
};

namespace kit {
using OpenEnumeration = std::intptr_t (*)();
using OpenEnumerationEx = std::intptr_t (*)(std::uint32_t flags);
using CloseEnumeration = void (*)(std::intptr_t enumeration);
using GetFirstAdapterInfoHandle = std::intptr_t (*)(std::intptr_t enumeration);
using GetNextAdapterInfoHandle = std::intptr_t (*)(std::intptr_t enumeration);
using CloseAdapterInfoHandle = void (*)(std::intptr_t info);
using CloseAdapter = int (*)(std::intptr_t adapter);
using MakeNdisRequest = std::uint32_t (*)(std::intptr_t adapter, W32N_REQUEST* request, void* overlapped,
                                          int waitForCompletion);
using GetLastError = std::uint32_t (*)();
using QueryAdapterName = std::uint32_t (*)(std::intptr_t info, char* text, std::uint32_t* size);
using OpenAdapterA = std::intptr_t (*)(const char* ndisName);
}  // namespace kit

}  // namespace plat::wlan
