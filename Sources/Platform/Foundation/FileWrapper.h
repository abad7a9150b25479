#pragma once
// FileWrapper: an in-memory tree of directory and regular-file wrappers, read
// from and written to disk as a whole (document packages are such trees).
// A directory wrapper maps child names to wrappers; a child is added under its
// preferred file name, made unique within the directory. Child names are file
// names, never paths: a name with "/" or equal to "", "." or ".." is refused
// (logged) when adding or reading.
#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace vl {

class FileWrapper {
 public:
  enum class Kind { Directory, RegularFile };
  using Children = std::map<std::string, std::shared_ptr<FileWrapper>>;

  // Children whose key is not a valid file name are left out (logged).
  static std::shared_ptr<FileWrapper> makeDirectory(Children children = {});
  static std::shared_ptr<FileWrapper> makeRegularFile(Data contents);
  // Reads a file or a directory tree; nullptr (logged) when any entry cannot
  // be read. Symbolic
  // links inside the tree are followed only when they point into the tree
  // (links to directories only when that makes no cycle); others are left
  // out and logged, and so are entries that are neither files nor directories.
  static std::shared_ptr<FileWrapper> readFromPath(const std::string& path);

  // True when the name can be a child's name.
  static bool isValidFilename(const std::string& name);

  Kind kind() const { return kind_; }
  bool isDirectory() const { return kind_ == Kind::Directory; }
  bool isRegularFile() const { return kind_ == Kind::RegularFile; }

  const std::string& preferredFilename() const { return preferredFilename_; }
  void setPreferredFilename(std::string name) { preferredFilename_ = std::move(name); }
  // The name under which the wrapper was read or added to its directory.
  const std::string& filename() const { return filename_; }
  void setFilename(std::string name) { filename_ = std::move(name); }

  // Directory operations (a regular file has no children; adding logs and answers "").
  const Children& fileWrappers() const { return children_; }
  // Adds under the child's preferred file name, made unique ("2__name" and so
  // on when taken); answers the key used, "" when refused.
  std::string addFileWrapper(std::shared_ptr<FileWrapper> child);
  std::string addRegularFile(Data contents, const std::string& preferredFilename);
  void removeFileWrapper(const std::string& name);
  // The child under that key, nullptr when absent.
  std::shared_ptr<FileWrapper> childNamed(const std::string& name) const;

  // Contents of a regular file (empty for a directory).
  const Data& regularFileContents() const { return contents_; }
  void setRegularFileContents(Data contents) { contents_ = std::move(contents); }

  // Writes the tree at path. atomically: written beside the target under a
  // unique temporary name, then renamed over it (a directory replaces the old
  // directory), so a failure leaves the old file intact. Not atomically: the
  // old file or directory is removed first, then the tree written in place.
  // Answers false and logs on any failure.
  bool writeToPath(const std::string& path, bool atomically) const;
  // The temporary folders of atomic writes of the folder at path that were
  // stopped before they finished: folders beside it named "." + its name +
  // ".tmp-" and six letters or digits, not symbolic links, that no write
  // holds (a write keeps its temporary folder locked while it runs). Removes
  // them and answers how many; nothing while path is not a folder. An atomic
  // write of a folder removes them first.
  static size_t removeStaleTemporaryFolders(const std::string& path);

 private:
  explicit FileWrapper(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string preferredFilename_;
  std::string filename_;
  Children children_;
  Data contents_;
};

}  // namespace vl
