/*
 * Carries a tree of files and folders between disk and memory. For reading, Reader's two methods
 * call each other down the tree: unsuitable entries are skipped, but an input error fails the
 * whole read. For writing, writeToPath() either replaces the target directly or builds the new
 * content beside it under a temporary name, flushes it and renames it into place. A temporary
 * folder stays locked while its write runs, which is how removeStaleTemporaryFolders() tells it
 * from an abandoned one.
 */
#include "Platform/Foundation/FileWrapper.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

const char* errText(int err) { return std::strerror(err); }

bool readRegularFile(const std::string& path, Data& out) {
  // O_NOFOLLOW refuses a link that took the file's place after the caller looked at it, and
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    VLLog("FileWrapper: cannot open %s: %s", path.c_str(), errText(errno));
    return false;
  }
  struct stat st;
  // Asked of the descriptor and not of the path, so the answer is about the very file that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    VLLog("FileWrapper: %s is not a regular file", path.c_str());
    ::close(fd);
    return false;
  }
  out.clear();
  // The size is only a hint. The loop reads until the end, so a file that grows meanwhile is still
  // taken whole.
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      VLLog("FileWrapper: cannot read %s: %s", path.c_str(), errText(errno));
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

// Compares whole components, so /a/bc is not inside /a/b, and a path is inside itself. Both must
// be canonical, as ".." gets no special treatment.
bool isInside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin(), r = root.begin();
  for (; r != root.end(); ++r, ++c)
    if (c == candidate.end() || *c != *r) return false;
  return true;
}

// Serves one read; root has to be set before the first readDirectory(). A null result means a
// skipped entry while failed is false, and the end of the whole read once it is true.
struct Reader {
  fs::path root;                  // canonical
  std::vector<fs::path> ancestors;  // canonical directories being read
  bool failed = false;              // an entry could not be read: the whole read fails

  std::shared_ptr<FileWrapper> readEntry(const fs::path& path, const std::string& name);

  std::shared_ptr<FileWrapper> readDirectory(const fs::path& path, const fs::path& canonical) {
    auto dir = FileWrapper::makeDirectory();
    // The folder stays on the stack while its children are read, for the cycle test in
    // readEntry(); each way out has to pop it.
    ancestors.push_back(canonical);
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    if (ec) {
      VLLog("FileWrapper: cannot list %s: %s", path.c_str(), ec.message().c_str());
      ancestors.pop_back();
      failed = true;
      return nullptr;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::string childName = it->path().filename().string();
      if (!FileWrapper::isValidFilename(childName)) {
        VLLog("FileWrapper: refused the entry name \"%s\" in %s", childName.c_str(), path.c_str());
        continue;
      }
      auto child = readEntry(it->path(), childName);
      if (!child) {
        if (failed) break;
        continue;  // a refused entry (logged); the rest of the tree is still read
      }
      // addFileWrapper() takes its key from the preferred name. Names within one folder on disk
      // are unique, so the child keeps its own name unnumbered.
      child->setPreferredFilename(childName);
      child->setFilename(childName);
      dir->addFileWrapper(child);
    }
    ancestors.pop_back();
    // A failed increment turns the iterator into the end iterator, so the loop looks finished.
    // Without this test a partial listing would pass for a complete one.
    if (ec) {
      VLLog("FileWrapper: cannot list %s: %s", path.c_str(), ec.message().c_str());
      failed = true;
    }
    return failed ? nullptr : dir;
  }
};

std::shared_ptr<FileWrapper> Reader::readEntry(const fs::path& path, const std::string& name) {
  std::error_code ec;
  // Does not follow links, so they reach the branch below and not the plain file or folder cases.
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec) {
    VLLog("FileWrapper: cannot read %s: %s", path.c_str(), ec.message().c_str());
    failed = true;
    return nullptr;
  }
  if (fs::is_symlink(st)) {
    // Fails when the target is missing or the links form a loop. Such a link is skipped and does
    // not fail the read.
    fs::path target = fs::canonical(path, ec);
    if (ec) {
      VLLog("FileWrapper: skipped the broken link %s", path.c_str());
      return nullptr;
    }
    if (!isInside(target, root)) {
      VLLog("FileWrapper: skipped the link %s, which points out of %s", path.c_str(), root.c_str());
      return nullptr;
    }
    fs::file_status ts = fs::status(target, ec);
    if (!ec && fs::is_directory(ts)) {
      // A target that is, or contains, a folder being read would be entered without end. While
      // /d/a is read, a link to /d is skipped, since /d/a lies inside /d. A link to the sibling
      // /d/b is followed, and its content then appears twice in the tree.
      for (const auto& a : ancestors)
        if (isInside(a, target)) {
          VLLog("FileWrapper: skipped the link %s, which makes a cycle", path.c_str());
          return nullptr;
        }
      return readDirectory(target, target);
    }
    if (!ec && fs::is_regular_file(ts)) {
      Data data;
      // Opened by its target, because readRegularFile() refuses a path that is itself a link.
      if (!readRegularFile(target.string(), data)) {
        failed = true;
        return nullptr;
      }
      return FileWrapper::makeRegularFile(std::move(data));
    }
    VLLog("FileWrapper: skipped %s, which is not a file or a directory", path.c_str());
    return nullptr;
  }
  if (fs::is_directory(st)) return readDirectory(path, fs::canonical(path, ec));
  if (fs::is_regular_file(st)) {
    Data data;
    if (!readRegularFile(path.string(), data)) {
      failed = true;
      return nullptr;
    }
    return FileWrapper::makeRegularFile(std::move(data));
  }
  (void)name;
  // Sockets, FIFOs and devices end here: they are left out, and the rest of the tree is still
  // read.
  VLLog("FileWrapper: skipped %s, which is not a file or a directory", path.c_str());
  return nullptr;
}

// --- writing ---

bool writeAll(int fd, const Data& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    // write() may take fewer bytes than offered, so the next round goes on from done. Empty data
    // skips the loop and succeeds.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      VLLog("FileWrapper: cannot write %s: %s", path.c_str(), errText(errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Takes over the descriptor: it is closed even when the flush failed, so callers must not close it
// again. close() is checked too, as it can report a late write error.
bool finishFile(int fd, const std::string& path) {
  bool ok = true;
  if (::fsync(fd) != 0) {
    VLLog("FileWrapper: cannot flush %s: %s", path.c_str(), errText(errno));
    ok = false;
  }
  if (::close(fd) != 0) {
    VLLog("FileWrapper: cannot close %s: %s", path.c_str(), errText(errno));
    ok = false;
  }
  return ok;
}

// O_EXCL makes an existing name, even a link, an error. After a failed write the partial file
// stays, and clearing it away is up to the caller.
bool writeNewFile(const std::string& path, const Data& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    VLLog("FileWrapper: cannot create %s: %s", path.c_str(), errText(errno));
    return false;
  }
  if (!writeAll(fd, data, path)) {
    ::close(fd);
    return false;
  }
  return finishFile(fd, path);
}

// Makes new or renamed entries of the folder durable, which flushing the files alone does not.
// EINVAL means that the file system cannot flush folders and counts as success.
bool syncDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// Writes the children of a directory wrapper into an existing empty folder.
bool writeChildren(const FileWrapper& dir, const std::string& path) {
  for (const auto& [name, child] : dir.fileWrappers()) {
    // One bad entry fails the whole write, whereas makeDirectory() just leaves it out: a saved
    // tree must not silently lack a child.
    if (!FileWrapper::isValidFilename(name) || !child) {
      VLLog("FileWrapper: refused to write the entry name \"%s\" in %s", name.c_str(), path.c_str());
      return false;
    }
    std::string childPath = path + "/" + name;
    if (child->isDirectory()) {
      if (::mkdir(childPath.c_str(), 0755) != 0) {
        VLLog("FileWrapper: cannot create the folder %s: %s", childPath.c_str(), errText(errno));
        return false;
      }
      // Stops at the first failure and leaves what was already written in place.
      if (!writeChildren(*child, childPath)) return false;
    } else if (!writeNewFile(childPath, child->regularFileContents())) {
      return false;
    }
  }
  // The folder is flushed after its children, when all its entries exist.
  return syncDirectory(path) || (VLLog("FileWrapper: cannot flush the folder %s", path.c_str()), false);
}

// Errors are ignored, as this only tidies up. Links in the tree are removed, not followed.
void removeTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// "/a/doc" gives "/a" and a bare "doc" gives ".". Temporary names go in this folder because
// rename() works only within one file system.
std::string parentOf(const std::string& path) {
  fs::path p(path);
  fs::path parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// writeToPath() spells this mark out in its own pattern and counts its length for the ".old-"
// name, so the three must change together.
constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryLetters = 6;  // the "XXXXXX" of mkdtemp

// "." + base + ".tmp-" and six letters or digits, as mkdtemp names them.
bool isTemporaryNameFor(const std::string& name, const std::string& base) {
  // For the base "doc" the prefix ".doc.tmp-" has 9 characters, so only names of 15 match:
  // ".doc.tmp-Ab12Cd" does, ".doc.tmp-Ab12Cd.bak" does not.
  const std::string prefix = "." + base + kTemporaryMark;
  if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// An open descriptor of a folder, locked for as long as it is open.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { release(); }
  void release() {
    // Closing the descriptor also gives up the lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Locks the folder itself (no symbolic link); wait: block until it is free.
  bool lock(const std::string& path, bool wait) {
    // Lets one object be used for several attempts without leaking the earlier descriptor.
    release();
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // After a failed flock() the descriptor stays open until release() or the destructor.
    return fd_ >= 0 && ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0;
  }
  // False once the folder has been removed.
  bool stillThere() const {
    struct stat st;
    // The descriptor outlives the removal of its folder, so opening and locking can succeed on a
    // folder that no longer has a name; its link count is then 0.
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
  }

 private:
  int fd_ = -1;
};

// A new temporary folder for an atomic write of path, locked against
// removal as a stale one; "" (logged) when none can be made.
std::string makeLockedTemporaryFolder(const std::string& path, FolderLock& lock) {
  const std::string pattern = parentOf(path) + "/." + fs::path(path).filename().string() + kTemporaryMark + "XXXXXX";
  // A cleaner may take a folder in the moment between its making and its locking.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Copied afresh for each attempt, since mkdtemp writes the name it chose over the X letters.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
      VLLog("FileWrapper: cannot create a temporary folder beside %s: %s", path.c_str(), errText(errno));
      return {};
    }
    const std::string temp = buffer.data();
    // Waits because a cleaner may hold the lock at this moment; once it lets go, stillThere()
    // tells whether it removed the folder. If so, the next attempt makes another.
    if (lock.lock(temp, true) && lock.stillThere()) return temp;
    ::rmdir(temp.c_str());
  }
  VLLog("FileWrapper: the temporary folders beside %s were taken away", path.c_str());
  return {};
}

}  // namespace

bool FileWrapper::isValidFilename(const std::string& name) { return ConfinedPath::isPlainName(name); }

std::shared_ptr<FileWrapper> FileWrapper::makeDirectory(Children children) {
  std::shared_ptr<FileWrapper> dir(new FileWrapper(Kind::Directory));
  for (auto& [name, child] : children) {
    if (!child) continue;
    if (!isValidFilename(name)) {
      VLLog("FileWrapper: refused the child name \"%s\"", name.c_str());
      continue;
    }
    // A preferred name already set is kept, while the file name follows the key. Both live in the
    // child, so one shared by two folders carries the file name given last.
    if (child->preferredFilename_.empty()) child->preferredFilename_ = name;
    child->filename_ = name;
    dir->children_.emplace(name, std::move(child));
  }
  return dir;
}

std::shared_ptr<FileWrapper> FileWrapper::makeRegularFile(Data contents) {
  std::shared_ptr<FileWrapper> file(new FileWrapper(Kind::RegularFile));
  file->contents_ = std::move(contents);
  return file;
}

std::shared_ptr<FileWrapper> FileWrapper::readFromPath(const std::string& path) {
  std::error_code ec;
  // Resolving first allows the path itself to be a link, although links inside the tree must stay
  // below this root.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) {
    VLLog("FileWrapper: cannot read %s: %s", path.c_str(), ec.message().c_str());
    return nullptr;
  }
  Reader reader;
  std::shared_ptr<FileWrapper> result;
  if (fs::is_directory(canonical, ec)) {
    reader.root = canonical;
    result = reader.readDirectory(canonical, canonical);
  } else if (fs::is_regular_file(canonical, ec)) {
    Data data;
    if (readRegularFile(canonical.string(), data)) result = makeRegularFile(std::move(data));
  } else {
    VLLog("FileWrapper: %s is not a file or a directory", path.c_str());
  }
  if (!result) return nullptr;
  // The name comes from the path as given, so a link keeps its own name. "/a/doc/" ends in an
  // empty component, and the canonical path then supplies "doc".
  std::string name = fs::path(path).lexically_normal().filename().string();
  if (name.empty()) name = canonical.filename().string();
  result->preferredFilename_ = name;
  result->filename_ = name;
  return result;
}

// Returns the key under which the child was stored, which can differ from its preferred name, or
// "" when it was not added.
std::string FileWrapper::addFileWrapper(std::shared_ptr<FileWrapper> child) {
  if (!isDirectory()) {
    VLLog("FileWrapper: cannot add a child to a regular file");
    return {};
  }
  if (!child) return {};
  const std::string& preferred = child->preferredFilename_;
  if (!isValidFilename(preferred)) {
    VLLog("FileWrapper: refused the child name \"%s\"", preferred.c_str());
    return {};
  }
  std::string key = preferred;
  // With "a.txt" taken the child becomes "2__a.txt", and the next one "3__a.txt". The preferred
  // name stays unnumbered.
  for (int n = 2; children_.count(key); ++n) key = std::to_string(n) + "__" + preferred;
  child->filename_ = key;
  children_.emplace(key, std::move(child));
  return key;
}

std::string FileWrapper::addRegularFile(Data contents, const std::string& preferredFilename) {
  auto file = makeRegularFile(std::move(contents));
  file->preferredFilename_ = preferredFilename;
  return addFileWrapper(std::move(file));
}

void FileWrapper::removeFileWrapper(const std::string& name) { children_.erase(name); }

std::shared_ptr<FileWrapper> FileWrapper::childNamed(const std::string& name) const {
  auto it = children_.find(name);
  return it == children_.end() ? nullptr : it->second;
}

size_t FileWrapper::removeStaleTemporaryFolders(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  struct stat st;
  // Works only beside an existing real folder; lstat does not follow a link, so a link to a folder
  // gives 0.
  if (base.empty() || base == "." || base == ".." || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 0;
  const fs::path parent = parentOf(path);
  std::error_code ec;
  size_t removed = 0;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Temporary files follow the same name pattern, but only folders are locked during a write, so
    // files are left alone.
    if (!isTemporaryNameFor(name, base) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    // A write in progress holds its folder locked.
    FolderLock lock;
    // Does not wait: a lock that cannot be had at once means that the folder is in use.
    if (!lock.lock(it->path().string(), false)) continue;
    std::error_code removal;
    fs::remove_all(it->path(), removal);
    if (removal) {
      VLLog("FileWrapper: cannot remove the stale %s: %s", it->path().c_str(), removal.message().c_str());
      // A folder that could not be removed entirely is logged but not counted.
      continue;
    }
    VLLog("FileWrapper: removed %s, left by a write that did not finish", it->path().c_str());
    ++removed;
  }
  return removed;
}

bool FileWrapper::writeToPath(const std::string& path, bool atomically) const {
  if (path.empty()) {
    VLLog("FileWrapper: no path to write to");
    return false;
  }
  const std::string parent = parentOf(path);
  // The direct way removes the old content before writing, so a failure can leave nothing or only
  // a part at the path.
  if (!atomically) {
    std::error_code ec;
    // Looks at the link itself, so even a dangling one counts as existing and is removed; its
    // target is not touched.
    if (fs::exists(fs::symlink_status(path, ec))) {
      fs::remove_all(path, ec);
      if (ec) {
        VLLog("FileWrapper: cannot replace %s: %s", path.c_str(), ec.message().c_str());
        return false;
      }
    }
    if (isRegularFile()) return writeNewFile(path, contents_);
    if (::mkdir(path.c_str(), 0755) != 0) {
      VLLog("FileWrapper: cannot create the folder %s: %s", path.c_str(), errText(errno));
      return false;
    }
    return writeChildren(*this, path);
  }

  // Atomic: build the new tree beside the target, then swap it in.
  std::string base = fs::path(path).filename().string();
  // Used only for a regular file. A folder gets its name from makeLockedTemporaryFolder().
  std::string pattern = parent + "/." + base + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  std::string temp;
  // Lives until the function returns, so the new tree is locked through the swap as well.
  FolderLock tempLock;
  if (isDirectory()) {
    removeStaleTemporaryFolders(path);
    temp = makeLockedTemporaryFolder(path, tempLock);
    if (temp.empty()) return false;
    ::chmod(temp.c_str(), 0755);
    // mkdtemp makes the folder private to its owner, hence the chmod to 0755 before it is filled.
    if (!writeChildren(*this, temp)) {
      removeTree(temp);
      return false;
    }
  } else {
    int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
      VLLog("FileWrapper: cannot create a temporary file beside %s: %s", path.c_str(), errText(errno));
      return false;
    }
    temp = buffer.data();
    // mkstemp creates the file readable by its owner only; 0644 is the mode writeNewFile() asks
    // for.
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, contents_, temp);
    if (!ok) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    // The descriptor is closed by now whatever the result, so only the file is left to remove.
    if (!finishFile(fd, temp)) {
      ::unlink(temp.c_str());
      return false;
    }
  }

  struct stat st;
  // lstat again: a link at the path counts as a file and is itself replaced.
  bool targetExists = ::lstat(path.c_str(), &st) == 0;
  bool targetIsDir = targetExists && S_ISDIR(st.st_mode);
  // rename() cannot put a folder over a file, nor anything over a filled folder. Those cases go to
  // the exchange below, which swaps the two names in one step.
  if (!targetExists || (!targetIsDir && isRegularFile())) {
    // rename() replaces a file (or nothing) atomically.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      VLLog("FileWrapper: cannot move the new file into place at %s: %s", path.c_str(), errText(errno));
      removeTree(temp);
      return false;
    }
  } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    // The old tree now sits under the temporary name.
    removeTree(temp);
  } else {
    // No exchange on this file system: move the old one aside, then the new one in.
    std::string aside = parent + "/." + base + ".old-" + fs::path(temp).filename().string().substr(base.size() + 6);
    // The offset base.size() + 6 skips the dot, the base and ".tmp-": for "doc" it is 9, so
    // ".doc.tmp-Ab12Cd" gives ".doc.old-Ab12Cd". From here until the second rename nothing exists
    // at the path.
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      VLLog("FileWrapper: cannot replace %s: %s", path.c_str(), errText(errno));
      removeTree(temp);
      return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      // Saved because moving the old content back can overwrite errno before it is logged.
      int err = errno;
      ::rename(aside.c_str(), path.c_str());
      VLLog("FileWrapper: cannot move the new file into place at %s: %s", path.c_str(), errText(err));
      removeTree(temp);
      return false;
    }
    // The old content goes only once the new one is in place.
    removeTree(aside);
  }
  // The rename is an entry in the parent and needs its own flush to survive a crash. On false
  // here, the new content is already at the path.
  if (!syncDirectory(parent)) {
    VLLog("FileWrapper: cannot flush the folder %s", parent.c_str());
    return false;
  }
  return true;
}

}  // namespace vl
