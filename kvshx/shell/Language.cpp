/*
 * Chooses the interface language and loads the bundle that holds its texts. A language id becomes
 * a file name, the file is loaded and its version compared with the extension's own, and the
 * accepted module is kept by the context. The list's formatting then asks the module in use
 * whether it is French.
 */
#include "kvshx/shell/Language.h"

#include <cstdlib>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/core/SystemVersion.h"
#include "platform/text/Unicode.h"
#include "platform/text/UserLanguage.h"

namespace kvshx {

std::uint16_t GetUserUILanguage() {
  if (!plat::SystemVersion::Current().ntPlatform) {
    std::u16string locale;
    if (RegReadString(plat::HKeyCurrentUser, "Default\\Control Panel\\Desktop\\ResourceLocale", "", locale)) {
      // Read as a decimal number, so "1036" gives 0x40C; text that does not start with a number
      // gives 0 and falls through to the system's answer.
      const unsigned long value = std::strtoul(plat::WideToUtf8(locale).c_str(), nullptr, 10);
      if (value != 0) return std::uint16_t(value);
    }
  }
  return plat::UserDefaultLangId();
}

bool InterfaceSpeaksFrench() {
  const CAppDatas* context = CAppDatas::PeekInstance();
  const CResourceModule* module = context != nullptr ? context->GetResourceModule() : nullptr;
  // The low ten bits are the primary language, so 0x40C (France) and 0xC0C (Canada) both count as
  // French.
  if (module == nullptr && context != nullptr) module = context->GetModuleInstance();
  // No context yet: the own texts, which are French.
  return module == nullptr || (module->LanguageId() & 0x3FF) == 0x0C;
}

const char* InterfaceLocaleName() { return InterfaceSpeaksFrench() ? "fr" : "en"; }

std::filesystem::path CAppDatas::LanguageBundlePath(std::uint16_t lang) const {
  std::u16string path = m_szAppFolder + m_szLanguagesPath;
  // The id is written in decimal: 0x40C gives shx_1036.Dll.
  path += plat::Utf8ToWide("shx_" + std::to_string(lang) + ".Dll");
  return ShellPath(path);
}

bool CAppDatas::CheckLanguageVersion(const std::filesystem::path& path) const {
  VersionNumbers bundle{};
  return GetFileVersionNumbers(path, bundle) && SameVersion(bundle, kExtensionVersion);
}

const CResourceModule* CAppDatas::LoadLanguageLibrary(std::uint16_t lang) {
  std::filesystem::path path = LanguageBundlePath(lang);
  std::string error;
  std::unique_ptr<CResourceModule> module = CResourceModule::LoadBundle(path, error);
  if (module) {
    // Set only when the bundle of the full id loads; the fallback below leaves it as it was.
    m_wLangId = lang;
  } else {
    if (!error.empty()) LogVerbose("CAppDatas::LoadLanguageLibrary - %s: %s", path.string(), error);
    // Second try with the primary language alone: 1036 becomes 12, so shx_12.Dll. The path is
    // replaced as well, because the version check below must look at the file that was really
    // loaded.
    path = LanguageBundlePath(std::uint16_t(lang & 0x3FF));
    error.clear();
    module = CResourceModule::LoadBundle(path, error);
    if (!module && !error.empty()) LogVerbose("CAppDatas::LoadLanguageLibrary - %s: %s", path.string(), error);
  }
  if (!module) return nullptr;
  if (!CheckLanguageVersion(path)) {
    LogVerbose("CAppDatas::LoadLanguageLibrary - the language %s cannot be loaded (file version doesn't match)",
               path.string());
    return nullptr;
  }
  m_LoadedBundles.push_back(std::move(module));
  return m_LoadedBundles.back().get();
}

}  // namespace kvshx
