#pragma once
// Tests of shared regions: a started framework on virtual time with a data
// root of its own, so that the runtime folder (and every region and mutex in
// it) belongs to one test alone.
#include <optional>
#include <string>

#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "testing/DataRootFixture.h"

namespace kvfrmkltest {

class SharedRegionTest : public FrameworkTest {
 protected:
  void SetUp() override {
    root_.emplace();
    FrameworkTest::SetUp();
  }
  void TearDown() override {
    FrameworkTest::TearDown();
    root_.reset();
  }
  [[nodiscard]] const std::filesystem::path& dataRoot() const { return root_->root(); }

 private:
  std::optional<nuvtest::ScopedDataRoot> root_;
};

}  // namespace kvfrmkltest
