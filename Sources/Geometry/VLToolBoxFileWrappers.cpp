// VLToolBox: copying files into document packages and listing them.
#include <QFileInfo>

#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

namespace {

// The components of a relative name; nothing (logged) for a name that could
// leave the package or that has no components.
std::optional<std::vector<std::string>> safeComponents(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (!vl::ConfinedPath::isPlainRelativePath(name)) {
    vl::logMessage("VLToolBox: refused the name \"%s\" inside a package (absolute, or an empty, \".\" or \"..\" component)",
                   name.c_str());
    return std::nullopt;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // "a/b/c.txt" gives "a" and "b" in the loop; the rest after the last slash is added below, so a
  // name without a slash still yields one part.
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
    parts.push_back(name.substr(start, slash - start));
  parts.push_back(name.substr(start));
  return parts;
}

// Walks to the folder holding the last component, making missing folders;
// nullptr (logged) when an existing component is not a folder.
std::shared_ptr<vl::FileWrapper> enterFolders(std::shared_ptr<vl::FileWrapper> folder,
                                              const std::vector<std::string>& parts) {
  // Stops one short of the end, as the last part names the file, not a folder. With a single part
  // the loop does not run and the folder passed in is returned.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto child = folder->childNamed(parts[i]);
    if (!child) {
      child = vl::FileWrapper::makeDirectory();
      child->setPreferredFilename(parts[i]);
      // An empty key means the folder was not taken in. Folders made in earlier rounds stay in the
      // package.
      if (folder->addFileWrapper(child).empty()) return nullptr;
    } else if (!child->isDirectory()) {
      vl::logMessage("VLToolBox: \"%s\" inside the package is not a folder", parts[i].c_str());
      return nullptr;
    }
    folder = child;
  }
  return folder;
}

// An empty side adds no slash and a trailing slash is not doubled: "a/" and "b" give "a/b".
std::string appendingPathComponent(const std::string& path, const std::string& component) {
  if (component.empty()) return path;
  if (path.empty()) return component;
  return path.back() == '/' ? path + component : path + "/" + component;
}

// Goes down depth first and enters only regular files, so an empty folder leaves no trace in the
// map. Children are named by their key in the parent, not by their own filename, and a path
// already in the map is overwritten.
void expandNamed(const std::shared_ptr<vl::FileWrapper>& wrapper, const std::string& name, const std::string& path,
                 std::map<std::string, std::shared_ptr<vl::FileWrapper>>& files) {
  if (wrapper->isRegularFile()) {
    files[appendingPathComponent(path, name)] = wrapper;
    return;
  }
  const std::string inner = appendingPathComponent(path, name);
  for (const auto& [childName, child] : wrapper->fileWrappers()) expandNamed(child, childName, inner, files);
}

}  // namespace

void VLToolBox::copyFile(const std::string& filePath, const std::shared_ptr<vl::FileWrapper>& directory,
                         const std::optional<std::string>& name) {
  if (filePath.empty() || !directory || !QFileInfo::exists(QString::fromStdString(filePath))) return;
  const std::string relative =
      name && !name->empty() ? *name : QFileInfo(QString::fromStdString(filePath)).fileName().toStdString();
  auto parts = safeComponents(relative);
  if (!parts) return;
  auto folder = enterFolders(directory, *parts);
  // An entry that already has this name is kept, so copying the same file twice changes nothing.
  // The folders are made before the file is read, so a failed read can leave new empty ones
  // behind.
  if (!folder || folder->childNamed(parts->back())) return;
  auto file = vl::FileWrapper::readFromPath(filePath);
  if (!file) {
    vl::logMessage("filewrapper creation error for file path: %s", filePath.c_str());
    return;
  }
  // Must come before the add, which is given no name of its own.
  file->setPreferredFilename(parts->back());
  folder->addFileWrapper(file);
}

void VLToolBox::copyFile(const std::shared_ptr<vl::FileWrapper>& file, const std::shared_ptr<vl::FileWrapper>& directory,
                         const std::string& path) {
  if (!file || !directory) return;
  // Same walk and same keep-what-is-there rule as the version above, but without reading from
  // disk.
  auto parts = safeComponents(path);
  if (!parts) return;
  auto folder = enterFolders(directory, *parts);
  if (!folder || folder->childNamed(parts->back())) return;
  folder->addFileWrapper(file);
}

// Finds the folder or makes it, so repeated calls with one name lead to the same folder. The name
// is a single component here, not a path as in copyFile.
std::shared_ptr<vl::FileWrapper> VLToolBox::subDirectoryAtWrapper(const std::shared_ptr<vl::FileWrapper>& wrapper,
                                                                  const std::string& name) {
  if (!wrapper || !vl::FileWrapper::isValidFilename(name)) {
    vl::logMessage("VLToolBox: no sub-folder \"%s\" can be made here", name.c_str());
    return nullptr;
  }
  if (auto child = wrapper->childNamed(name)) {
    if (child->isDirectory()) return child;
    vl::logMessage("VLToolBox: \"%s\" inside the package is not a folder", name.c_str());
    return nullptr;
  }
  auto child = vl::FileWrapper::makeDirectory();
  child->setPreferredFilename(name);
  if (wrapper->addFileWrapper(child).empty()) return nullptr;
  return child;
}

void VLToolBox::expandWrapper(const std::shared_ptr<vl::FileWrapper>& wrapper, const std::string& path,
                              std::map<std::string, std::shared_ptr<vl::FileWrapper>>& files) {
  if (!wrapper) return;
  // This name becomes the first component below path: "out" with a folder "pkg" holding "a.txt"
  // gives "out/pkg/a.txt". Entries already in files stay.
  const std::string& own = wrapper->filename().empty() ? wrapper->preferredFilename() : wrapper->filename();
  expandNamed(wrapper, own, path, files);
}
