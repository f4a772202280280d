#pragma once
// A language bundle as the installation writes it from the language's texts
// (KVSHX_LANGUAGE_TEXTS/<language>.strings), for the tests that read what a
// user of that language sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kvshx/shell/ResourceModule.h"
#include "testing/OracleProcess.h"

namespace languages_test {

inline std::unique_ptr<kvshx::CResourceModule> ShippedBundle(const std::string& language) {
  const std::filesystem::path texts = std::filesystem::path(KVSHX_LANGUAGE_TEXTS) / (language + ".strings");
  std::string error;
  auto module =
      kvshx::CResourceModule::ParseBundle("SHXLANG 1\nversion 2.1.0.7 2.1.0.7\n" + nuvtest::ReadWholeFile(texts), error);
  EXPECT_NE(module, nullptr) << texts << ": " << error;
  return module;
}

}  // namespace languages_test
