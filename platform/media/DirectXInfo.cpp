/*
 * Answers questions about the DirectX runtime from two process-wide settings, the diagnostic
 * answer and a table of file versions, both behind one mutex. A program reaches the first by
 * creating the provider through the class registry, calling Initialize, then taking the root
 * container, its child and that child's properties. The root gets a copy of the answer and hands
 * it on to the child, so a later SetDirectXDiagnostics does not change containers already given
 * out.
 */
#include "platform/media/DirectXInfo.h"

#include <mutex>
#include <utility>

#include "platform/com/ClassRegistry.h"

namespace plat {
namespace {

struct DirectXInfoState {
  std::mutex mutex;
  DirectXDiagnostics diagnostics;
  std::map<std::u16string, std::uint64_t> versions;
};

// Built at the first call and not destroyed, so code running during static initialisation or at
// exit can still use it.
DirectXInfoState& DirectXInfo() {
  static DirectXInfoState* state = new DirectXInfoState;  // lives until the process ends
  return *state;
}

// Returns a copy, since a reference would be read after the lock is released.
DirectXDiagnostics CurrentDiagnostics() {
  DirectXInfoState& s = DirectXInfo();
  std::lock_guard lock(s.mutex);
  return s.diagnostics;
}

// One class serves both levels. With root_ set it gives out the child and refuses properties; the
// child does the reverse, so the tree ends after one step.
class DxDiagContainer final : public RefCounted<IDxDiagContainer> {
 public:
  DxDiagContainer(DirectXDiagnostics answer, bool root) : answer_(std::move(answer)), root_(root) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IDxDiagContainer>(iid, out); }

  HRESULT GetChildContainer(const char16_t* name, IDxDiagContainer** child) override {
    if (name == nullptr || child == nullptr) return E_INVALIDARG;
    *child = nullptr;
    if (!root_ || std::u16string_view(name) != u"DxDiag_SystemInfo") return E_INVALIDARG;
    *child = new DxDiagContainer(answer_, false);
    return S_OK;
  }

  HRESULT GetProp(const char16_t* name, Variant* value) override {
    if (name == nullptr || value == nullptr) return E_INVALIDARG;
    *value = Variant{};
    if (root_) return E_INVALIDARG;
    const std::u16string_view prop(name);
    if (prop == u"dwDirectXVersionMajor" || prop == u"dwDirectXVersionMinor") {
      value->vt = VarType::UI4;
      value->ulVal = prop == u"dwDirectXVersionMajor" ? answer_.major : answer_.minor;
      return S_OK;
    }
    if (prop == u"szDirectXVersionLetter") {
      value->vt = VarType::Bstr;
      value->bstrVal = answer_.letter;
      return S_OK;
    }
    return E_INVALIDARG;
  }

 private:
  DirectXDiagnostics answer_;
  bool root_;
};

class DxDiagProvider final : public RefCounted<IDxDiagProvider> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IDxDiagProvider>(iid, out); }
  HRESULT Initialize(const DxDiagInitParams* params) override {
    // A larger dwSize is accepted. A refused call leaves initialised_ as it was, so an earlier
    // success still counts.
    if (params == nullptr || params->dwSize < 16 || params->dwDxDiagHeaderVersion != 111) return E_INVALIDARG;
    initialised_ = true;
    return S_OK;
  }
  HRESULT GetRootContainer(IDxDiagContainer** root) override {
    if (root == nullptr) return E_POINTER;
    *root = nullptr;
    if (!initialised_) return CO_E_NOTINITIALIZED;
    *root = new DxDiagContainer(CurrentDiagnostics(), true);
    return S_OK;
  }

 private:
  bool initialised_ = false;
};

HRESULT CreateDxDiagProvider(const IID& iid, void** out) {
  // Checked at creation only: a provider made earlier goes on answering after the setting turns
  // unavailable.
  if (!CurrentDiagnostics().available) {
    if (out != nullptr) *out = nullptr;
    return REGDB_E_CLASSNOTREG;
  }
  return QueryNewObject(MakeComObject<DxDiagProvider>(), iid, out);
}

// Registered when the platform library is loaded.
const ClassRegistration kDxDiagProviderClass{CLSID_DxDiagProvider, CreateDxDiagProvider};

}  // namespace

DirectXDiagnostics SetDirectXDiagnostics(DirectXDiagnostics diagnostics) {
  DirectXInfoState& s = DirectXInfo();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.diagnostics, std::move(diagnostics));
}

std::u16string SystemDirectory() { return u"/nuv/system32"; }

std::map<std::u16string, std::uint64_t> SetFileVersions(std::map<std::u16string, std::uint64_t> versions) {
  DirectXInfoState& s = DirectXInfo();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.versions, std::move(versions));
}

bool GetFileVersion(std::u16string_view path, std::uint64_t& version) {
  DirectXInfoState& s = DirectXInfo();
  std::lock_guard lock(s.mutex);
  // Paths must match exactly, including case. When there is no entry, version is left untouched.
  const auto it = s.versions.find(std::u16string(path));
  if (it == s.versions.end()) return false;
  version = it->second;
  return true;
}

}  // namespace plat
