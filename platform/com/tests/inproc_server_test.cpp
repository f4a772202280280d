// In-process servers found through HKEY_CLASSES_ROOT: a stand-in server
// library registers itself, is created by ProgID through CoCreateInstance,
// and unloads when it says it may; its keys read back by the registry tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/InprocServer.h"
#include "platform/com/tests/standin/CounterStandin.h"
#include "platform/library/Library.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace {

// Takes a server library through its whole life: its own entries write the class keys, a ProgID
// leads to the CLSID, and CoCreateInstance loads the library that the keys name. The registry tool
// reads the same keys from a process of its own, which checks them independently of the code that
// wrote them. The number of loaded servers belongs to the process, so a test must leave none
// behind for the zero counts in the others to hold.
class InprocServerTest : public nuvtest::DataRootFixture {
 protected:
  InprocServerTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  // Registers the stand-in as a setup program would: load it, call its
  // DllRegisterServer, unload it.
  plat::HRESULT RegisterStandin(const char* entry = "DllRegisterServer") {
    plat::Library library;
    // A library that does not load and an entry that is not found both come back as E_FAIL.
    if (!library.Load(COM_STANDIN_SERVER_PATH)) return plat::E_FAIL;
    const auto call = library.EntryAs<plat::DllRegisterServerProc>(entry);
    // The entry has returned before the local library object is destroyed, so its code is still
    // loaded while it runs.
    return call ? call() : plat::E_FAIL;
  }
  std::string RegtoolExport(const std::string& key) {
    const char* dir = std::getenv("NUV_TEST_BIN_DIR");
    // Without the variable, regtool is looked for in the working directory.
    const std::filesystem::path bin = dir ? dir : ".";
    const auto run = nuvtest::RunOracle({(bin / "regtool").string(), "export", key}, scratch_.path());
    // EXPECT, because ASSERT needs a function returning void; the text is returned even after a
    // failure.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  nuvtest::TempDir scratch_{"com-inproc"};
};

TEST_F(InprocServerTest, RegisteredKeysReadBackWithTheRegistryTool) {
  ASSERT_EQ(RegisterStandin(), plat::S_OK);
  const std::string clsid = plat::GuidToString(comstandin::kCounterClsid);
  const std::string exported = RegtoolExport("HKEY_CLASSES_ROOT\\CLSID\\" + clsid);
  const std::string path = std::filesystem::path(COM_STANDIN_SERVER_PATH).string();
  // Each text is looked for anywhere in the export, so this proves that it is present, not under
  // which key it stands.
  for (const std::string& expected :
       {std::string("Counter Stand-in Object"), std::string("NuvTest.Counter.1"), std::string("NuvTest.Counter"),
        std::string("Programmable"), std::string("InprocServer32"), std::string("Apartment"), path}) {
    EXPECT_NE(exported.find(expected), std::string::npos) << expected << "\n" << exported;
  }
  EXPECT_NE(RegtoolExport("HKEY_CLASSES_ROOT\\NuvTest.Counter").find("CurVer"), std::string::npos);
  // The ProgID must point back with the same braced text that names the class key.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, "NuvTest.Counter.1\\CLSID").GetString(""), clsid);

  ASSERT_EQ(RegisterStandin("DllUnregisterServer"), plat::S_OK);
  // Opening a key that is gone gives a RegKey that tests false.
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\" + clsid));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "NuvTest.Counter"));
}

TEST_F(InprocServerTest, AModuleIsUnregisteredFromTheRegistryWithoutItsCode) {
  ASSERT_EQ(RegisterStandin(), plat::S_OK);
  const std::string clsid = plat::GuidToString(comstandin::kCounterClsid);
  // A ProgID another class took over since stays with its new class.
  plat::InprocServerClass other;
  other.clsid = *plat::GuidFromString("{3A1F0C2E-55B4-4E7A-9D21-0C8B7E6F5A41}");
  other.progId = "NuvTest.Other";
  ASSERT_EQ(plat::RegisterInprocServerClass(other, "/usr/lib/nuv-other.so"), plat::S_OK);
  // Compared with the count after the removal, which keeps this check independent of servers
  // loaded earlier.
  const std::size_t loaded = plat::LoadedInprocServerCount();

  // A relative path is refused as an argument, unlike the absolute path of an unknown module at
  // the end, which succeeds.
  EXPECT_EQ(plat::UnregisterInprocServerModule("relative.so"), plat::E_INVALIDARG);
  // The server registered the path that dladdr gave for it; the path given here must lead to the
  // same class.
  EXPECT_EQ(plat::UnregisterInprocServerModule(COM_STANDIN_SERVER_PATH), plat::S_OK);
  EXPECT_EQ(plat::LoadedInprocServerCount(), loaded);  // nothing was loaded
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\" + clsid));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "NuvTest.Counter.1"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "NuvTest.Counter"));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, "NuvTest.Other"));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\" + plat::GuidToString(other.clsid)));
  // A module that served nothing: nothing to do.
  EXPECT_EQ(plat::UnregisterInprocServerModule("/usr/lib/none.so"), plat::S_OK);
}

TEST_F(InprocServerTest, CreatedByProgIdTheServerLoadsAndUnloadsWhenItMay) {
  ASSERT_EQ(RegisterStandin(), plat::S_OK);
  struct ProgIdCase {
    const char* progId;
    plat::HRESULT result;
  };
  // The names with and without a version lead to one CLSID. A name with a backslash would reach
  // into a subkey and an empty one would mean the root itself, so neither passes as a ProgID.
  for (const ProgIdCase& c : {ProgIdCase{"NuvTest.Counter", plat::S_OK}, ProgIdCase{"NuvTest.Counter.1", plat::S_OK},
                              ProgIdCase{"NuvTest.Nothing", plat::CO_E_CLASSSTRING},
                              ProgIdCase{"CLSID\\NuvTest", plat::CO_E_CLASSSTRING},
                              ProgIdCase{"", plat::CO_E_CLASSSTRING}}) {
    plat::CLSID found{};
    EXPECT_EQ(plat::CLSIDFromProgID(c.progId, &found), c.result) << c.progId;
    if (c.result == plat::S_OK) EXPECT_EQ(found, comstandin::kCounterClsid) << c.progId;
  }

  plat::CLSID clsid{};
  ASSERT_EQ(plat::CLSIDFromProgID("NuvTest.Counter", &clsid), plat::S_OK);
  // Turning a ProgID into a CLSID only reads the registry; no server is loaded for it.
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
  {
    // The inner scope releases both counters at its end, which brings the server's object count to
    // zero before the next CoFreeUnusedLibraries.
    plat::ComPtr<comstandin::ICounterStandin> counter;
    ASSERT_EQ(plat::CreateInstance(clsid, counter), plat::S_OK);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(counter->Increment(), 2);
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
    plat::CoFreeUnusedLibraries();  // an object lives: the server stays
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
    plat::ComPtr<comstandin::ICounterStandin> second;
    ASSERT_EQ(plat::CreateInstance(clsid, second), plat::S_OK);
    // Each object counts for itself, so the second starts at 1 although the first has reached 2.
    EXPECT_EQ(second->Increment(), 1);
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);  // loaded once
  }
  plat::CoFreeUnusedLibraries();
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
  // Started once when loaded, stopped before it was unloaded.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, comstandin::kStandinLifeKey).GetString("Life"), "attach;detach;");

  // An interface the class does not have.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IClassFactory::kIid,
                                   &none),
            plat::E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The program's end: every server loaded is stopped and unloaded.
  {
    plat::ComPtr<comstandin::ICounterStandin> kept;
    ASSERT_EQ(plat::CreateInstance(clsid, kept), plat::S_OK);
  }
  // Releasing the last object does not unload the server; that waits for one of the CoFree calls.
  EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
  plat::CoFreeAllLibraries();
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
  const std::string life = plat::RegKey::Open(plat::HKeyCurrentUser, comstandin::kStandinLifeKey).GetString("Life");
  // Counts how often a word occurs. The two words can be counted apart because "detach;" does not
  // contain "attach;".
  const auto count = [&](std::string_view word) {
    std::size_t n = 0;
    for (std::size_t at = life.find(word); at != std::string::npos; at = life.find(word, at + 1)) ++n;
    return n;
  };
  // How many loads there were is left open; each start must have its stop, and a stop must come
  // last.
  EXPECT_EQ(count("attach;"), count("detach;")) << life;
  EXPECT_TRUE(life.ends_with("detach;")) << life;
}

TEST_F(InprocServerTest, ClassesWithoutAUsableServerLibrary) {
  // Differs from the counter's CLSID in its first group, and no server is registered for it until
  // the loop below writes a path.
  const plat::CLSID unknown = plat::ParseGuid("{5B0E7C2F-8A4F-4C3D-9E61-2F7A0D4B9C10}");
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(plat::CoCreateInstance(unknown, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IUnknown::kIid, &out),
            plat::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  struct ServerPathCase {
    const char* name;
    std::string path;
    plat::HRESULT result;
  };
  const std::filesystem::path writable = scratch_.path() / "open";
  std::filesystem::create_directories(writable);
  std::filesystem::permissions(writable, std::filesystem::perms::all);
  // A copy of the working server, so the refusal has to come from the folder it lies in and not
  // from the library.
  std::filesystem::copy_file(COM_STANDIN_SERVER_PATH, writable / "server.so");
  // The first three are refused as not found. The last one loads but lacks the entry that hands
  // out the factory, which gives a different error.
  const std::vector<ServerPathCase> cases = {
      {"missing library", "/nonexistent/server.so", plat::CO_E_DLLNOTFOUND},
      {"a relative path", "server.so", plat::CO_E_DLLNOTFOUND},
      {"a folder others can write", (writable / "server.so").string(), plat::CO_E_DLLNOTFOUND},
      {"a library without DllGetClassObject", "/usr/lib/x86_64-linux-gnu/libz.so.1", plat::CO_E_ERRORINDLL},
  };
  for (const ServerPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // That library's place depends on the system, so its case is skipped where it is absent. The
    // other cases always run, as their paths need not exist.
    if (c.result == plat::CO_E_ERRORINDLL && !std::filesystem::exists(c.path)) continue;
    plat::RegKey server = plat::RegKey::Create(plat::HKeyClassesRoot, "CLSID\\" + plat::GuidToString(unknown) +
                                                                         "\\InprocServer32");
    ASSERT_TRUE(server);
    // Each turn overwrites the default value of the same key, so a case sees only its own path.
    ASSERT_EQ(server.SetString("", c.path), plat::err::Success);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plat::CoCreateInstance(unknown, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IUnknown::kIid, &out),
              c.result);
    EXPECT_EQ(out, nullptr);
  }
  // The library that loaded without a usable entry must not stay counted either.
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
}

}  // namespace
