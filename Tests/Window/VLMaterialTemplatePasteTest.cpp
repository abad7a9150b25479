// Pasting a 3D material template ("3DMaterialTemplatePasteBoard") into a real
// document window: the window adds a 3D layer, which loads the package the
// data names; data from another program never names a remote or oversized
// package.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <functional>

#include "ArchiveKeys.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3GradientUnit.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"

namespace {

// Writes a style package into a temporary folder, names it in pasteboard data in good and bad
// forms, and pastes each form into a fresh document window. The byte helpers encode a property
// list as XML and a path as a keyed archive; if encoding yields nothing they fail the test and
// return empty bytes. A package counts as loaded when the 3D layer takes over its title, and as
// refused when the layer is added without it.
QByteArray bytesOf(const vl::Value& plist) {
  std::optional<vl::Data> data = VLWorkspace::XMLData(plist);
  EXPECT_TRUE(data.has_value());
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

// The path is archived as a bare string at the root. The QByteArray constructor copies the bytes,
// so the result outlives the local data.
QByteArray archivedPath(const QString& path) {
  const std::optional<vl::Data> data = vl::KeyedArchive::archivedDataWithRootObject(vl::Value(path.toStdString()));
  EXPECT_TRUE(data.has_value());
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

// A template package whose "layer" entry is a 3D layer titled "Chrome".
QString writeTemplate(const QTemporaryDir& dir) {
  auto layer = vltest::textLayer("Chrome", {{0, 0}, {200, 80}}, true);
  layer->setTitle("Chrome");
  const QString package = dir.filePath("Chrome.vlstyle");
  QDir().mkpath(package);
  QFile entry(package + "/layer");
  EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
  // The file is flushed and closed when entry goes out of scope on return, before a paste reads
  // the package.
  entry.write(bytesOf(layer->serialize()));
  return package;
}

TEST(MaterialTemplatePaste, TheWindowAddsA3DLayerThatLoadsOnlyLocalPackages) {
  QTemporaryDir dir;
  const QString package = writeTemplate(dir);
  const QString mime = VLViewPasteboard::mimeType(MaterialTemplatePBoardType);
  VL3GradientUnit gradient;
  const QByteArray styleUnit = bytesOf(gradient.serialize());

  struct Case {
    const char* name;
    // Runs once per case on empty mime data, long after the table is built. It captures the paths
    // and bytes above by reference, so they must outlive the table.
    std::function<void(QMimeData&)> fill;
    size_t added;             // layers the paste adds
    const char* topTitle;     // the 3D layer's title after the paste; null: the default title kept
    // Text the paste must log; null leaves the log unchecked.
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"a local package", [&](QMimeData& m) { m.setData(mime, archivedPath(package)); }, 1, "Chrome", nullptr},
      {"a file URL of the package",
       [&](QMimeData& m) { m.setData(mime, archivedPath(QUrl::fromLocalFile(package).toString())); }, 1, "Chrome",
       nullptr},
      {"the type without data", [&](QMimeData& m) { m.setData(mime, QByteArray()); }, 1, nullptr, nullptr},
      {"a remote address", [&](QMimeData& m) { m.setData(mime, archivedPath("https://example.com/Chrome.vlstyle")); },
       1, nullptr, "is not a local package"},
      {"a folder that is no package", [&](QMimeData& m) { m.setData(mime, archivedPath(dir.path())); }, 1, nullptr,
       "is not a style package"},
      {"an unreadable archive", [&](QMimeData& m) { m.setData(mime, "junk"); }, 1, nullptr,
       "Failed to read 3DMaterialTemplatePasteBoard data"},
      {"with a style unit: both layers",
       [&](QMimeData& m) {
         m.setData(mime, archivedPath(package));
         m.setData(VLViewPasteboard::mimeType(StyleUnitPBoardType), styleUnit);
       },
       2, "Chrome", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window per case makes the layer count start at 0, so the cases do not depend on their
    // order.
    vltest::DocumentWindow w;
    ASSERT_TRUE(w.window);
    QMimeData data;
    c.fill(data);
    vl::LogCapture log;
    // Pasting reports success even when the package is refused, because the 3D layer is added all
    // the same.
    EXPECT_TRUE(VLViewInsertion::pastePasteboard(*w.canvas(), data, {100, 100}));
    const auto& layers = w.document->layers();
    ASSERT_EQ(layers.size(), c.added);
    std::shared_ptr<VL3Layer> threeD;
    // Found by its kind and not its position, since the case with a style unit adds a second
    // layer.
    for (const auto& layer : layers)
      if (layer->is3D()) threeD = layer;
    ASSERT_TRUE(threeD);
    if (c.topTitle) {
      EXPECT_EQ(threeD->title(), c.topTitle);
    } else {
      EXPECT_NE(threeD->title(), "Chrome");
    }
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    }
  }
}

// Contrasts with the case of the material type without data: there the type's mere presence adds a
// layer, while junk under another type makes the paste return false and leaves the document empty.
TEST(MaterialTemplatePaste, WithoutTheTypeNothingIsAdded) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  QMimeData data;
  data.setData(VLViewPasteboard::mimeType(ShapePBoardType), "junk");
  EXPECT_FALSE(VLViewInsertion::pastePasteboard(*w.canvas(), data, {100, 100}));
  EXPECT_TRUE(w.document->layers().empty());
}

}  // namespace
