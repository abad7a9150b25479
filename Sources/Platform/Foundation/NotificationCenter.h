#pragma once
// NotificationCenter: named broadcasts to registered observers. Delivery is
// synchronous on the posting thread, in registration order. Observers may add
// or remove observers while a notification is being delivered: a removed
// observer is not called any more, one added during delivery first hears the
// next notification.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace vl {

struct Notification {
  std::string name;
  const void* object = nullptr;
  Value userInfo;
};

namespace detail {
struct NotificationCenterState;
}

// Keeps one observer registered while it lives. Move-only; may outlive the
// centre it came from (it then does nothing).
class NotificationObservation {
 public:
  NotificationObservation() = default;
  NotificationObservation(NotificationObservation&& other) noexcept;
  NotificationObservation& operator=(NotificationObservation&& other) noexcept;
  NotificationObservation(const NotificationObservation&) = delete;
  NotificationObservation& operator=(const NotificationObservation&) = delete;
  ~NotificationObservation();

  // Unregisters the observer now.
  void reset();
  bool isActive() const;

 private:
  friend class NotificationCenter;
  NotificationObservation(std::weak_ptr<detail::NotificationCenterState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}
  std::weak_ptr<detail::NotificationCenterState> state_;
  uint64_t id_ = 0;
};

class NotificationCenter {
 public:
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // object == nullptr: from any sender. name empty: every notification.
  [[nodiscard]] NotificationObservation addObserver(const std::string& name, const void* object,
                                                    std::function<void(const Notification&)> callback);
  void postNotification(const std::string& name, const void* object = nullptr, const Value& userInfo = Value());
  void postNotification(const Notification& notification);

  // Number of registered observers (for diagnostics and tests).
  size_t observerCount() const;

 private:
  std::shared_ptr<detail::NotificationCenterState> state_;
};

}  // namespace vl
