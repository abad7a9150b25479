/*
 * Keeps names ordered by last use and hands back the last one when a push overfills the list.
 */
#include "Core3/VLLimitedStack.h"

#include <algorithm>

bool VLLimitedStack::touchObject(const std::string& object) {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  if (it == objects_.end()) return false;
  // Rotating this range shifts the names ahead of it back by one, keeping their order.
  std::rotate(objects_.begin(), it, it + 1);
  return true;
}

std::optional<std::string> VLLimitedStack::pushAndPop(const std::string& object) {
  if (touchObject(object)) return std::nullopt;
  objects_.insert(objects_.begin(), object);
  if (objects_.size() <= stackSize_) return std::nullopt;
  std::string dropped = std::move(objects_.back());
  objects_.pop_back();
  return dropped;
}
