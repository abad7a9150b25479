#pragma once
// VLLimitedStack: a most-recent-first list of names holding at most
// stackSize entries.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class VLLimitedStack {
 public:
  explicit VLLimitedStack(size_t stackSize = 10) : stackSize_(stackSize) {}

  size_t stackSize() const { return stackSize_; }
  void setStackSize(size_t size) { stackSize_ = size; }

  // Puts the object in front; answers the one dropped from the end when the
  // list grew beyond the capacity. An object already there is only moved to
  // the front.
  std::optional<std::string> pushAndPop(const std::string& object);
  // Moves an object of the list to the front; false when it is not there.
  bool touchObject(const std::string& object);
  void clear() { objects_.clear(); }

  const std::vector<std::string>& objects() const { return objects_; }
  size_t count() const { return objects_.size(); }

 private:
  size_t stackSize_;
  std::vector<std::string> objects_;
};
