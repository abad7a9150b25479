#pragma once
// Sandbox access bookmarks. Linux has no security-scoped bookmarks: a bookmark
// is the absolute path of an existing file or folder, and it resolves while
// that item still exists.
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class KWSecurityScopedBookmark {
 public:
  // The bookmark of an existing item; none for an empty path or a missing item.
  static std::optional<vl::Data> bookmarkForPath(const std::string& path);
  // The path a bookmark names, while the item exists; none for data that is
  // not an absolute path (or holds a NUL byte).
  static std::optional<std::string> resolveBookmark(const vl::Data& data);
  static std::optional<std::string> resolveBookmark(const vl::Value& stored);
};
