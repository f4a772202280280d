#pragma once
// A data root and a registry of its own for one test.
//
// ScopedDataRoot points NUV_ROOT at a fresh nuvtest::TempDir, makes the
// platform's locations follow it (plat::ResetLocations) and selects a fresh
// registry: empty in-memory hives by default, or real hive database files
// under the root (RegistryKind::Files) for tests that need other processes
// to see the same registry. Its destructor closes those hives, puts back
// NUV_ROOT and the registry backend as they were, and removes the folder.
//
// DataRootFixture is the same as a GoogleTest fixture base:
//   class MyTest : public nuvtest::DataRootFixture {};
//   class MyFileTest : public nuvtest::DataRootFixture {
//    protected: MyFileTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
//   };
//
// Not for tests that run threads of their own across construction or
// destruction: changing the environment is process-wide.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/RegistryHives.h"
#include "testing/TempDir.h"

namespace nuvtest {

enum class RegistryKind { Memory, Files };

class ScopedDataRoot {
 public:
  explicit ScopedDataRoot(RegistryKind kind = RegistryKind::Memory);
  ~ScopedDataRoot();
  ScopedDataRoot(const ScopedDataRoot&) = delete;
  ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  [[nodiscard]] RegistryKind kind() const { return kind_; }

 private:
  TempDir dir_;
  RegistryKind kind_;
  std::optional<std::string> savedRoot_;
  plat::RegistryBackend savedBackend_;
};

class DataRootFixture : public ::testing::Test {
 protected:
  explicit DataRootFixture(RegistryKind kind = RegistryKind::Memory) : kind_(kind) {}
  void SetUp() override;
  void TearDown() override;

  // The test's NUV_ROOT (valid between SetUp and TearDown).
  [[nodiscard]] const std::filesystem::path& dataRoot() const { return scope_->root(); }

 private:
  RegistryKind kind_;
  std::optional<ScopedDataRoot> scope_;
};

}  // namespace nuvtest
