#pragma once
#include <optional>
#include <string>

namespace vl {
class Bundle;
}

namespace vltest {

// Makes the folder the main bundle (and $VELLORA_RESOURCES) while the guard
// lives; the bundle and the variable of before come back after it, so the
// tests that follow in the same process read the real resources again.
class ScopedMainBundle {
 public:
  explicit ScopedMainBundle(const std::string& folder);
  ~ScopedMainBundle();
  ScopedMainBundle(const ScopedMainBundle&) = delete;
  ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

 private:
  std::optional<std::string> previousVariable_;
  vl::Bundle* previous_;
};

}  // namespace vltest
