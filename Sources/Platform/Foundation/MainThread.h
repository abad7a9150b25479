#pragma once
// Work that belongs to the main thread (layer changes, widget state): run at
// once when called there or when no application exists, otherwise posted to
// the main event loop.
#include <functional>

namespace vl {

void performOnMainThread(std::function<void()> block);

}  // namespace vl
