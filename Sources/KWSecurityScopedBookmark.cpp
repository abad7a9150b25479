#include "KWSecurityScopedBookmark.h"

#include <QFileInfo>

std::optional<vl::Data> KWSecurityScopedBookmark::bookmarkForPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) return std::nullopt;
  const std::string absolute = info.absoluteFilePath().toStdString();
  return vl::Data(absolute.begin(), absolute.end());
}

std::optional<std::string> KWSecurityScopedBookmark::resolveBookmark(const vl::Data& data) {
  std::string path(data.begin(), data.end());
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  if (!QFileInfo::exists(QString::fromStdString(path))) return std::nullopt;
  return path;
}

std::optional<std::string> KWSecurityScopedBookmark::resolveBookmark(const vl::Value& stored) {
  if (!stored.isData()) return std::nullopt;
  return resolveBookmark(stored.dataValue());
}
