// regsvr: registers an in-process server library (its DllRegisterServer),
// or with /u unregisters it (DllUnregisterServer), as a setup program does.
//
//   regsvr [/u] <full path of the library>
//
// Exit code 0 when the server's call succeeded, 1 otherwise (the HRESULT
// is printed), 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"

int main(int argc, char** argv) {
  bool unregister = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0)
      unregister = true;
    else if (path == nullptr)
      path = argv[i];
    else
      path = nullptr, argc = 0;
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: regsvr [/u] <full path of the library>\n");
    return 2;
  }
  plat::Library library;
  const std::filesystem::path full = std::filesystem::absolute(path);
  if (!library.Load(full)) {
    std::fprintf(stderr, "regsvr: %s cannot be loaded\n", full.c_str());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const auto call = library.EntryAs<plat::DllRegisterServerProc>(entry);
  if (call == nullptr) {
    std::fprintf(stderr, "regsvr: %s has no %s\n", full.c_str(), entry);
    return 1;
  }
  const plat::HRESULT hr = call();
  if (plat::Failed(hr)) {
    std::fprintf(stderr, "regsvr: %s of %s failed: 0x%08X\n", entry, full.c_str(), static_cast<unsigned>(hr));
    return 1;
  }
  return 0;
}
