/*
 * Swaps the main bundle and VELLORA_RESOURCES together on construction and puts both back on
 * destruction, so nested guards must end in the reverse order of their making.
 */
#include "ScopedMainBundle.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Foundation/Bundle.h"

namespace vltest {
namespace {
// Bundles made for a guard stay alive: code may keep a reference to one.
std::vector<std::unique_ptr<vl::Bundle>>& madeBundles() {
  static std::vector<std::unique_ptr<vl::Bundle>> bundles;
  return bundles;
}
}  // namespace

ScopedMainBundle::ScopedMainBundle(const std::string& folder) {
  // Copied now, as the setenv below may invalidate what getenv returned. An unset variable leaves
  // the optional empty, and the destructor then unsets it again.
  if (const char* value = std::getenv("VELLORA_RESOURCES")) previousVariable_ = value;
  ::setenv("VELLORA_RESOURCES", folder.c_str(), 1);
  madeBundles().push_back(std::make_unique<vl::Bundle>(folder));
  previous_ = vl::Bundle::exchangeMainBundleForTesting(madeBundles().back().get());
}

ScopedMainBundle::~ScopedMainBundle() {
  vl::Bundle::exchangeMainBundleForTesting(previous_);
  if (previousVariable_)
    ::setenv("VELLORA_RESOURCES", previousVariable_->c_str(), 1);
  else
    ::unsetenv("VELLORA_RESOURCES");
}

}  // namespace vltest
