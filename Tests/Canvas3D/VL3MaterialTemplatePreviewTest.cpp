// A user preset added from a real document window with the 3D engine: its
// file carries a preview rendered from the layer's material, and the preset
// grid shows that picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include "ArchiveKeys.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Controls/VLSharpButton.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3MaterialInspector.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLInspectorSections.h"

namespace {

// Adds a user preset with the inspector's button and follows its preview picture from the preset
// file to the grid. The layer starts from a gold preset, the click moves its material to a path
// under Custom, and the file written for that path is read back as a property list. The helper
// here decodes the image bytes kept in it; a value that holds no data, or bytes that do not
// decode, give a null image, which the size check then reports. The same picture is looked for in
// the grid cell that has the new path.
QImage imageOf(const vl::Value& data) {
  QImage image;
  if (data.isData())
    image.loadFromData(reinterpret_cast<const uchar*>(data.dataValue().data()), int(data.dataValue().size()));
  return image;
}

TEST(MaterialTemplatePreview, AnAddedPresetCarriesARenderedPreviewThatTheGridShows) {
  VL3MaterialPreviewMaker::install();
  // Presets left by an earlier run go first, since the test expects the new one under exactly
  // Custom/Gold.
  QDir(QString::fromStdString(VLWorkspace::getSandboxMaterials3DPath())).removeRecursively();
  vltest::DocumentWindow w({600, 400});
  ASSERT_TRUE(w.window);
  auto layer = vltest::textLayer("Ab", {{150, 120}, {300, 160}}, true);
  layer->styleUnit3D()->materialUnit()->setMaterialTemplate(std::string("Metal/Gold"));
  w.add(layer);
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
  QApplication::processEvents();
  VL3MaterialUnitController& inspector = *w.window->materialUnitController();
  w.window->showInspectorViewWithIdentifier(QString::fromLatin1(VLInspectorSections::Materials));
  QApplication::processEvents();

  QTest::mouseClick(inspector.materialUI().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(layer->styleUnit3D()->materialUnit()->materialTemplate(), "Custom/Gold");
  const vl::Value preset = vl::PropertyList::readFile(*VL3MaterialUnit3D::presetFilePath("Custom/Gold"));
  const QImage preview = imageOf(preset[key_materialUnit3D][key_materialPreviewImageData]);
  ASSERT_EQ(preview.size(), QSize(VL3MaterialPreviewMaker::kPreviewSide, VL3MaterialPreviewMaker::kPreviewSide));
  // The gold sample letter: warm, opaque pixels in the middle of the picture.
  int gold = 0;
  // The square holds 150 x 150 = 22500 pixels, so the 2000 asked for below is about 9 percent of
  // it.
  for (int y = 100; y < 250; ++y)
    for (int x = 100; x < 250; ++x) {
      const QRgb p = preview.pixel(x, y);
      // A pixel of 200, 160, 60 counts, a grey one of 128, 128, 128 does not, nor does a
      // transparent one.
      gold += qAlpha(p) > 200 && qRed(p) > qBlue(p) + 40 ? 1 : 0;
    }
  EXPECT_GT(gold, 2000);

  // The grid's cell of the new preset shows that picture.
  VL3SourceMatrix& grid = *inspector.sourceMatrix();
  const VL3SourceCell* cell = nullptr;
  for (size_t i = 0; i < grid.numberOfCells(); ++i)
    if (grid.cellAtIndex(i)->path() == "Custom/Gold") cell = grid.cellAtIndex(i);
  ASSERT_TRUE(cell);
  // Both pictures go through one format, so that the exact comparison of a pixel does not depend
  // on how each is stored.
  const QImage shown = cell->cellImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shown.size(), preview.size());
  EXPECT_EQ(shown.pixel(175, 175), preview.convertToFormat(QImage::Format_ARGB32).pixel(175, 175));
}

}  // namespace
