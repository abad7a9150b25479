/*
 * Lists a folder's subfolders through Qt and picks the first usable path from a list of
 * candidates.
 */
#include "VelloraFileManagerAdditions.h"

#include <QDir>

#include "VelloraStringAdditions.h"

namespace VelloraFileManagerAdditions {

std::vector<std::string> directoryContentsOnlyDirectoriesAtPath(const std::string& folder) {
  std::vector<std::string> names;
  // QDir takes an empty path as the current directory, so without this check an empty name would
  // list the working folder.
  if (folder.empty()) return names;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

std::optional<std::string> fileExistPathFromPathArray(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (VelloraStringAdditions::existFile(path)) return path;
  return std::nullopt;
}

}  // namespace VelloraFileManagerAdditions
