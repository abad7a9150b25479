/*
 * Decides names and paths for ball files and performs their copy and rename. Names are compared
 * without regard to letter case; renameRefusal weighs a typed name against the folder's balls and
 * the names gathered by bundledPresetNames, and answers with the text to show. The path functions
 * just return a name, while copyBallFile and moveBallFile check the target for themselves before
 * touching it.
 */
#include "Window/VLCustomBallRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "VLShaderBallFile.h"
#include "VelloraArrayAdditions.h"
#include "VelloraStringAdditions.h"

namespace VLCustomBallRules {
namespace {

using namespace VelloraStringAdditions;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The comparison goes through QString so that letters outside ASCII fold too, such as "É" and "é".
bool sameName(const std::string& a, const std::string& b) {
  return q(a).compare(q(b), Qt::CaseInsensitive) == 0;
}

bool containsName(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, name); });
}

std::string withExtension(const std::string& name) { return name + "." + VLShaderBallFile::kExtension; }

}  // namespace

std::optional<std::string> ballNameForText(const std::string& text) {
  return VLShaderBallFile::sanitizedBallName(text);
}

std::string renameRefusal(const std::string& text, const std::string& oldName, const std::string& folder,
                          const std::vector<std::string>& ballNames, const std::vector<std::string>& bundledNames) {
  const std::optional<std::string> name = ballNameForText(text);
  if (!name) return "The ball cannot be named \"" + text + "\"";
  const std::string file = withExtension(*name);
  if (file == oldName) return {};
  // A change of letter case alone renames the ball itself.
  const bool caseOnly = sameName(file, oldName);
  // A case change such as "gold.xml" to "Gold.xml" would find the ball itself in the list, hence
  // the exemption. The folder is asked too, since it can hold a file that the list lacks.
  if (!caseOnly && (containsName(ballNames, file) || existFile(appendingPathComponent(folder, file))))
    return "A ball named \"" + *name + "\" already exists";
  // Bundled names carry no extension, so the bare name is compared here, not the file name.
  if (containsName(bundledNames, *name)) return "\"" + *name + "\" is the name of a bundled preset";
  return {};
}

std::vector<std::string> bundledPresetNames(const std::string& shadersFolder, const std::string& stringsTable) {
  std::vector<std::string> names;
  const QDir shaders(q(shadersFolder));
  for (const QString& category : shaders.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (category == QLatin1String("Custom")) continue;
    std::vector<std::string> files;
    VelloraArrayAdditions::readFilesFromFolder(files, shaders.filePath(category).toStdString(), VLShaderBallFile::kExtension);
    for (const std::string& file : files) {
      const std::string title = deletingPathExtension(file);
      names.push_back(title);
      const std::string shown = vl::Bundle::mainBundle().localizedString(title, {}, stringsTable);
      if (shown != title) names.push_back(shown);
    }
  }
  return names;
}

std::optional<std::string> newBallPath(const std::string& folder) {
  return generateUniqueFileName(appendingPathComponent(folder, kNewBallName));
}

std::string copyPathForShownBall(const std::string& selectedPath, const std::vector<std::string>& cellPaths,
                                 const std::string& copyWord) {
  std::vector<std::string> bases;
  bases.reserve(cellPaths.size());
  for (const std::string& path : cellPaths) bases.push_back(deletingPathExtension(path));
  // Extensions come off both sides first, so that the added word and number land before ".xml".
  return withExtension(generateUniqueNameForCopyWithExistsNames(deletingPathExtension(selectedPath), bases, copyWord));
}

std::optional<std::string> copyPathForOtherBall(const std::string& path) {
  return generateUniqueFileName(deletingPathExtension(path) + " copy." + VLShaderBallFile::kExtension);
}

int indexAfterDelete(int index, int countAfter) {
  if (index < 0 || countAfter <= 0) return -1;
  // Deleting the last of five cells, index 4, leaves 4 balls, and min(4, 3) selects cell 3;
  // deleting cell 1 keeps 1.
  return std::min(index, countAfter - 1);
}

bool copyBallFile(const std::string& from, const std::string& to) {
  QFile source(q(from));
  if (!source.open(QIODevice::ReadOnly)) {
    VLLog("The ball %s cannot be read: %s", from.c_str(), source.errorString().toUtf8().constData());
    return false;
  }
  if (QFileInfo::exists(q(to))) {
    VLLog("The ball %s is not copied: %s exists", from.c_str(), to.c_str());
    return false;
  }
  // The temporary file lies in the target's folder, so the final rename stays on one file system
  // and the target name appears with its full contents.
  QTemporaryFile temporary(QFileInfo(q(to)).dir().filePath(QStringLiteral(".ball-XXXXXX")));
  temporary.setAutoRemove(false);
  if (!temporary.open()) {
    VLLog("The ball %s cannot be copied: %s", from.c_str(), temporary.errorString().toUtf8().constData());
    return false;
  }
  const QString temporaryPath = temporary.fileName();
  const QByteArray bytes = source.readAll();
  // Flushing here brings out write errors that buffering would otherwise hide until after the
  // rename.
  const bool written = source.error() == QFile::NoError && temporary.write(bytes) == bytes.size() && temporary.flush();
  temporary.close();
  // QFile::rename never replaces an existing file.
  if (!written || !QFile::rename(temporaryPath, q(to))) {
    QFile::remove(temporaryPath);
    VLLog("The ball %s cannot be copied to %s", from.c_str(), to.c_str());
    return false;
  }
  return true;
}

bool moveBallFile(const std::string& from, const std::string& to) {
  // On a file system that ignores case, the target of a case change is the source itself and would
  // count as existing. Equal paths are no case change and are refused below while the file exists.
  const bool caseOnly = sameName(from, to) && from != to;
  if (!caseOnly && QFileInfo::exists(q(to))) {
    VLLog("The ball %s is not renamed: %s exists", from.c_str(), to.c_str());
    return false;
  }
  if (!QFile::rename(q(from), q(to))) {
    VLLog("The ball %s cannot be renamed to %s", from.c_str(), to.c_str());
    return false;
  }
  return true;
}

}  // namespace VLCustomBallRules
