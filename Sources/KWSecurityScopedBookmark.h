#pragma once
// Sandbox access bookmarks. Linux has no security-scoped bookmarks: a bookmark
// is the absolute path of an existing file or folder, and it resolves while
// that item still exists.
//
// Access to an item outside the program's folders is granted once per folder:
// the user is asked (an alert, then an open panel on the folder), and the
// bookmark of the granted folder is kept in the user defaults under the
// folder's path in lower case. Later requests resolve that bookmark; a file
// gets its name appended to the resolved folder. Stored bookmarks are read as
// untrusted data: too long, not a path, or naming another folder than their
// key is logged and resolves to nothing.
#include <functional>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class KWSecurityScopedBookmark {
 public:
  KWSecurityScopedBookmark(std::string messageText, std::string informativeText, std::string originalURL);

  // The shared instance without an item: the title "Your permission is
  // required." and its explanation.
  static KWSecurityScopedBookmark& defaultBookmark();

  const std::string& messageText() const { return messageText_; }
  const std::string& informativeText() const { return informativeText_; }
  const std::string& originalURL() const { return originalURL_; }

  // bookmarkedURL(originalURL()).
  std::string bookmarkedURL() const;
  // The path itself when a readable file or folder is there; else, when a
  // bookmark is stored for it, storedBookmarkedURL; else the answer of
  // asking (bookmarkURL with this instance's texts).
  std::string bookmarkedURL(const std::string& path) const;

  // Whether a bookmark is stored for the item's folder (links resolved: the
  // item itself when it is a folder, its parent otherwise).
  static bool hasBookmarkFor(const std::string& path);
  // The stored bookmark of the item's folder resolved, with the file name
  // appended for a file; the path unchanged when none is stored; empty when
  // the stored bookmark no longer resolves or is refused (logged).
  static std::string storedBookmarkedURL(const std::string& path);
  // Asks for access and stores the granted folder's bookmark; answers the
  // granted item (the wanted file when its folder was granted), or the path unchanged when refused, cancelled or without
  // a way to ask (headless).
  static std::string bookmarkURL(const std::string& path, const std::string& messageText,
                                 const std::string& informativeText);

  // What asking needs: the texts, the folder to grant, the file wanted in it
  // (empty for a folder) and whether the folder is a document package.
  struct AccessRequest {
    std::string messageText;
    std::string informativeText;
    std::string folder;
    std::string fileName;
    bool isPackage = false;
  };
  // Answers the chosen item, none when refused or cancelled. Installed by
  // the window library; none installed means nobody can be asked.
  using AccessPrompt = std::function<std::optional<std::string>(const AccessRequest& request)>;
  static void setAccessPrompt(AccessPrompt prompt);
  // The user-defaults key of a folder: its path in lower case.
  static std::string defaultsKeyForFolder(const std::string& folder);
  // A folder whose extension is the document package's.
  static bool isPackage(const std::string& path);

  // The bookmark of an existing item; none for an empty path or a missing item.
  static std::optional<vl::Data> bookmarkForPath(const std::string& path);
  // The path a bookmark names, while the item exists; none for data that is
  // not an absolute path (or holds a NUL byte, or is longer than
  // kMaxBookmarkBytes: logged).
  static std::optional<std::string> resolveBookmark(const vl::Data& data);
  static std::optional<std::string> resolveBookmark(const vl::Value& stored);
  static constexpr size_t kMaxBookmarkBytes = 4096;

 private:
  std::string messageText_;
  std::string informativeText_;
  std::string originalURL_;
};

// The open panel's filter inside a package: only folders and packages are
// enabled, and when a file is wanted only those holding a file of that name.
class PackageValidator {
 public:
  // Keeps the item's name when it (links resolved) is not a folder.
  explicit PackageValidator(const std::string& path);
  const std::optional<std::string>& fileName() const { return fileName_; }
  bool shouldEnableURL(const std::string& path) const;

 private:
  std::optional<std::string> fileName_;
};
