#pragma once
// Each test of the area gets its own data root, so that the runtime folders
// (and every named object in them) belong to that test alone.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "testing/TempDir.h"

namespace ipctest {

class IpcTestRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("NUV_ROOT")) saved_ = old, hadRoot_ = true;
    setenv("NUV_ROOT", root_.path().c_str(), 1);
    plat::ResetLocations();
  }
  void TearDown() override {
    if (hadRoot_) setenv("NUV_ROOT", saved_.c_str(), 1);
    else unsetenv("NUV_ROOT");
    plat::ResetLocations();
  }

  // Short prefix: pipe sockets must fit into 107 bytes of path.
  nuvtest::TempDir root_{"ipc"};
  std::string saved_;
  bool hadRoot_ = false;
};

}  // namespace ipctest
