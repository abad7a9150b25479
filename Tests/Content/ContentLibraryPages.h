#pragma once
// The bundled documents of the library (sample documents, template-set items
// and style packages) and the 3D style templates, opened as a person opens
// them, and their pages drawn afresh: how much of each page differs from the
// empty page of the same size (header only: only programs that link the
// model include it).
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "VLWorkspace.h"

namespace vltest {

struct LibraryPage {
  std::string path;
  std::shared_ptr<VL3Document> document;  // null when it did not open
  std::string error;
  bool has3D = false;
};

inline std::vector<std::filesystem::path> libraryPackages(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (ext != ".vlstyle" && ext != ".vel3") continue;
    found.push_back(it->path());
    it.disable_recursion_pending();
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every sample, template-set item and style package of the library.
inline std::vector<std::filesystem::path> libraryPagePackages() {
  std::vector<std::filesystem::path> packages = libraryPackages(VLWorkspace::templatePath());
  for (const auto& p : libraryPackages(VLWorkspace::designPathInBundle())) packages.push_back(p);
  for (const auto& p : libraryPackages(VLWorkspace::styleTemplatePath())) packages.push_back(p);
  return packages;
}

// The package as a document; a 3D style template becomes a one-layer
// document of its layer.
inline LibraryPage openLibraryPage(const std::filesystem::path& package) {
  LibraryPage page{package.string(), nullptr, {}, false};
  if (std::filesystem::is_regular_file(package / "layer")) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    if (VL3Layer::loadFromFile(page.path, layer.get())) {
      page.document = std::make_shared<VL3Document>();
      page.document->setSize({layer->size().width + 40, layer->size().height + 16});
      layer->setOriginPoint({20, 8});
      page.document->addLayer(layer);
    } else {
      page.error = "the 3D style template does not load";
    }
  } else {
    page.document = VL3Document::initWithContentsOfURL(page.path, VL3Document::nativeType, &page.error);
  }
  if (page.document)
    for (const auto& layer : page.document->layers()) page.has3D = page.has3D || layer->is3D();
  return page;
}

// The page as the preview draws it, 300 pixels at most.
inline QImage pageImage(const VL3Document& document) {
  const std::optional<QImage> image = document.previewImageWithFitSize(300, 1);
  return image ? image->convertToFormat(QImage::Format_ARGB32) : QImage();
}

// The share of the pixels (0 to 1) that differ noticeably between the two
// pictures; 0 for pictures of different sizes.
inline double shareDiffering(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 0;
  long differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                              std::abs(qAlpha(p) - qAlpha(q))});
      differing += d > 24;
    }
  return double(differing) / (double(a.width()) * a.height());
}

// The share of the page's pixels that differ from the empty page's.
inline double inkOfPage(const VL3Document& document) {
  VL3Document empty;
  empty.setSize(document.size());
  return shareDiffering(pageImage(document), pageImage(empty));
}

}  // namespace vltest
