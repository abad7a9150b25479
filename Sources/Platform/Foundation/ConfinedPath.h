#pragma once
// Names read from a document, a preset, a pasteboard or the network, joined
// to the folder they belong in. Such a name is a relative path of plain
// components: an absolute name, a NUL byte or an empty, "." or ".." component
// is refused, and so is a name whose real path (links resolved) leaves the
// real path of the folder. Percent-encoded separators and backslashes are
// ordinary characters of a component on Linux and stay inside.
//
// Paths the user chose (a file picked in a dialog or dropped) are not names:
// they are used as they are and never go through here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class ConfinedPath {
 public:
  // A relative path of plain components ("sub/ok.png").
  static bool isPlainRelativePath(std::string_view name);
  // One plain component: a plain relative path without "/".
  static bool isPlainName(std::string_view name);
  // A title the user typed made one plain file name: "/", "\\" and control
  // characters become "-", a run of dots one dot, leading dots and blanks and
  // trailing blanks go, and it is cut to `maxBytes` on a UTF-8 character
  // boundary; nothing when no name is left.
  static std::optional<std::string> plainNameForTitle(std::string_view title, size_t maxBytes);

  // The path of `name` inside `folder` when it stays there; nothing (one
  // logged line naming `context`) when the name is refused or leads out of
  // the folder through a link. The file need not exist: a new name is
  // checked through its nearest existing parent, and a dangling link on the
  // way is refused, since writing through it would land outside.
  static std::optional<std::string> resolve(const std::string& folder, std::string_view name,
                                            const char* context = "name");
  // The first of the folders holding `name` as a regular file, joined; the
  // name is checked (and a refusal logged) once.
  static std::optional<std::string> findFile(const std::vector<std::string>& folders, std::string_view name,
                                             const char* context = "name");

  // True when the real path of `path` is `folder`'s or lies below it.
  static bool liesInside(const std::string& path, const std::string& folder);

 private:
  // resolve() without the name check and without logging a missing folder.
  static std::optional<std::string> join(const std::string& folder, std::string_view name, const char* context);
};

}  // namespace vl
