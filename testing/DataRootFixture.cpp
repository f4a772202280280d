/*
 * Swaps the process-wide data root and registry backend for the test's own while a scope lives,
 * then puts the earlier ones back. The fixture holds that scope in an optional, so the swap lasts
 * from SetUp to TearDown.
 */
#include "testing/DataRootFixture.h"

#include <cstdlib>

#include "platform/files/Locations.h"
#include "platform/registry/Registry.h"

namespace nuvtest {

ScopedDataRoot::ScopedDataRoot(RegistryKind kind)
    : dir_("nuvroot"), kind_(kind), savedBackend_(plat::SelectedRegistryBackend()) {
  if (const char* old = std::getenv("NUV_ROOT")) savedRoot_ = old;
  setenv("NUV_ROOT", dir_.path().c_str(), 1);
  plat::ResetLocations();
  plat::SelectRegistryBackend(kind == RegistryKind::Files ? plat::RegistryBackend::Files : plat::RegistryBackend::Memory);
}

ScopedDataRoot::~ScopedDataRoot() {
  // Close the hives before their files go away with the folder.
  plat::SelectRegistryBackend(savedBackend_);
  // A root that was unset before ends up unset again, not empty.
  if (savedRoot_) setenv("NUV_ROOT", savedRoot_->c_str(), 1);
  else unsetenv("NUV_ROOT");
  plat::ResetLocations();
}

void DataRootFixture::SetUp() { scope_.emplace(kind_); }

void DataRootFixture::TearDown() { scope_.reset(); }

}  // namespace nuvtest
