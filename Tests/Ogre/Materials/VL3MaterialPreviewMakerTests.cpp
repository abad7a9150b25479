// The material preview maker: every bundled preset on the sample letter,
// centred and framed, compared with golden images; the scene made once and
// each preview's render texture released.
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/GoldenImage.h"
#include "VLWorkspace.h"

namespace {

// Every bundled preset as "category/file".
std::vector<std::string> bundledPresets() {
  std::vector<std::string> out;
  const QDir root(QString::fromStdString(VLWorkspace::materialsFolder3D()));
  for (const QString& category : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    for (const QString& file : QDir(root.filePath(category)).entryList(QDir::Files, QDir::Name))
      out.push_back((category + "/" + file).toStdString());
  return out;
}

// Looks only at the first representation and answers a null image when there is none or when it is
// not a bitmap, so callers check the size or nullness before they read pixels.
QImage pixelsOf(const vl::ImagePtr& image) {
  if (!image || image->representations().empty()) return QImage();
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().front());
  return bitmap ? bitmap->toQImage() : QImage();
}

struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;  // the box of pixels with any alpha
  int partial = 0;                                 // pixels neither clear nor opaque
};

Ink inkOf(const QImage& image) {
  // The box starts inverted, so the first pixel with alpha sets all four sides. An image without
  // ink keeps right at -1 and left at the width, which a `right > left` check catches.
  Ink ink{image.width(), image.height(), -1, -1, 0};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(image.pixel(x, y));
      if (a == 0) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      if (a < 255) ++ink.partial;
    }
  return ink;
}

// Turns the category's slash into a dash and spaces into underscores: "Bump Mapping/default"
// becomes "ogre/preview-Bump_Mapping-default.png".
std::string goldenName(const std::string& preset) {
  std::string name = preset;
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ' ', '_');
  return "ogre/preview-" + name + ".png";
}

// Counts the textures whose names begin with the maker's prefix. The lock is held for the whole
// walk, because the manager's resources must not change under the iterator.
int exportTextures() {
  QJOgreLocker lock;
  int n = 0;
  auto it = Ogre::TextureManager::getSingleton().getResourceIterator();
  while (it.hasMoreElements())
    if (it.getNext()->getName().rfind(VL3MaterialPreviewMaker::kTexturePrefix, 0) == 0) ++n;
  return n;
}

TEST(VL3MaterialPreviewMaker, EveryBundledPresetRendersCentredAndMatchesItsGolden) {
  const std::vector<std::string> presets = bundledPresets();
  // An empty list would let the loop below pass without checking anything, so a minimum is
  // demanded first.
  ASSERT_GE(presets.size(), 10u);
  for (const std::string& preset : presets) {
    SCOPED_TRACE(preset);
    VL3MaterialUnit3D unit;
    ASSERT_TRUE(unit.loadFromFile(preset));
    const vl::ImagePtr image = VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 350);
    EXPECT_EQ(image->size().height, 350);
    const QImage pixels = pixelsOf(image);
    ASSERT_EQ(pixels.size(), QSize(350, 350));
    // With the variable set, each rendering is also saved to that folder; substr(5) drops the
    // leading "ogre/" so that the file lies directly in it.
    if (const char* folder = std::getenv("VELLORA_WRITE_GOLDEN_PREVIEWS"))
      pixels.save(QString::fromStdString(std::string(folder) + "/" + goldenName(preset).substr(5)));

    // The sample's projected bounds fill the square in the larger dimension
    // and are centred in the other one.
    const Ink ink = inkOf(pixels);
    ASSERT_GT(ink.right, ink.left);
    const int w = ink.right - ink.left + 1, h = ink.bottom - ink.top + 1;
    // 344 of 350 leaves room for about 3 pixels on either side in the larger dimension.
    EXPECT_GE(std::max(w, h), 344) << w << " x " << h;
    // The clear margins may differ by up to 3 pixels: ink from column 60 to 290 leaves 60 on the
    // left and 349 - 290 = 59 on the right, a difference of 1.
    EXPECT_LE(std::abs(ink.left - (349 - ink.right)), 3) << ink.left << ".." << ink.right;
    EXPECT_LE(std::abs(ink.top - (349 - ink.bottom)), 3) << ink.top << ".." << ink.bottom;

    const vltest::GoldenComparison golden =
        vltest::compareWithGolden(pixels, goldenName(preset), "VELLORA_WRITE_GOLDEN_PREVIEW_FILE");
    EXPECT_TRUE(golden.loaded) << "missing or resized " << goldenName(preset);
    // Integer division makes this 122 of the 122500 pixels.
    EXPECT_LE(golden.differing, 350 * 350 / 1000) << "worst channel difference " << golden.worst;
  }
}

TEST(VL3MaterialPreviewMaker, SceneIsMadeOnceAndEachPreviewReleasesItsTexture) {
  VL3MaterialUnit3D unit;
  ASSERT_TRUE(unit.loadFromFile("Simple/Simple_01"));
  // The first preview brings the shared maker's scene into being, so the scene count taken after
  // it is the baseline that three more previews must not raise.
  VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
  VL3MaterialPreviewMaker& maker = VL3MaterialPreviewMaker::sharedMaker();
  EXPECT_TRUE(maker.hasSampleLetter());
  Ogre::SceneManager* scene = maker.sceneManager();
  ASSERT_TRUE(scene);
  const size_t scenes = Ogre::Root::getSingleton().getSceneManagers().size();
  const int textures = exportTextures();
  for (int i = 0; i < 3; ++i) VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
  EXPECT_EQ(&VL3MaterialPreviewMaker::sharedMaker(), &maker);
  EXPECT_EQ(maker.sceneManager(), scene);
  EXPECT_EQ(Ogre::Root::getSingleton().getSceneManagers().size(), scenes);
  EXPECT_EQ(exportTextures(), 0);
  // This count was taken before the loop, so the first preview is held to the same rule as the
  // repeated ones.
  EXPECT_EQ(textures, 0);
}

// Multisampled edges: the silhouette has pixels between clear and opaque.
TEST(VL3MaterialPreviewMaker, EdgesAreAntialiasedWhereTheGLCan) {
  VL3MaterialUnit3D unit;
  ASSERT_TRUE(unit.loadFromFile("Simple/Simple_01"));
  const QImage pixels = pixelsOf(VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit));
  ASSERT_FALSE(pixels.isNull());
  EXPECT_EQ(VL3MaterialPreviewMaker::sharedMaker().fsaa(), 4u);
  EXPECT_GT(inkOf(pixels).partial, 300);
}

// The preview's edges carry no colour above their alpha, whatever the render
// before it (a live render or an export) left in the shared listeners: the
// pixels come back premultiplied and the image keeps them premultiplied.
TEST(VL3MaterialPreviewMaker, EdgesHaveNoColourAboveTheirAlphaAfterLiveAndExportRenders) {
  auto* texture = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  const float before = texture->getExportMode();
  // The shared listener is put into each of the two modes before a preview. The mode must neither
  // colour the edges nor be changed by the preview.
  for (const float left : {0.0f, 1.0f}) {
    SCOPED_TRACE(left);
    texture->setExportMode(left);
    VL3MaterialUnit3D unit;
    ASSERT_TRUE(unit.loadFromFile("Simple/Simple_02"));
    const QImage pixels =
        pixelsOf(VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(pixels.isNull());
    int above = 0;
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x) {
        const QRgb p = pixels.pixel(x, y);
        // A premultiplied channel cannot exceed its alpha. One level of slack allows for rounding:
        // with alpha 100 a channel of 101 passes and 102 is counted.
        above += std::max({qRed(p), qGreen(p), qBlue(p)}) > qAlpha(p) + 1;
      }
    EXPECT_GT(inkOf(pixels).partial, 300) << "antialiased edges";
    EXPECT_EQ(above, 0);
    EXPECT_EQ(texture->getExportMode(), left) << "the listener is left as it was";
  }
  // The listener outlives this test, so without this line later renders would start with the
  // loop's last mode, 1.
  texture->setExportMode(before);
}

// A layer with a 3D shadow lights from the second light on; the preview
// still uses all of them, and leaves the lighting to be rebuilt after.
TEST(VL3MaterialPreviewMaker, UsesEveryLightAndLeavesTheLightsToBeRebuilt) {
  VL3MaterialUnit3D unit;
  ASSERT_TRUE(unit.loadFromFile("Simple/Simple_01"));
  const QImage before = pixelsOf(VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit));
  {
    QJOgreLocker lock;
    // Start light 1 makes the pass skip light 0. The material is shared, so the setting is still
    // there when the next preview begins.
    VL3MaterialUnit3D::getCurrentMaterial()->getTechnique(0)->getPass(0)->setStartLight(1);
  }
  const QImage after = pixelsOf(VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit));
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(after, goldenName("Simple/Simple_01"), "UNUSED_GOLDEN");
  EXPECT_TRUE(golden.loaded);
  EXPECT_LE(golden.differing, 350 * 350 / 1000);
  // Stricter than the golden tolerance: the start light left on the pass must not change a single
  // pixel.
  EXPECT_EQ(before, after);
  ASSERT_TRUE(unit.lightingUnit());
  EXPECT_FALSE(unit.lightingUnit()->isCacheValid());
}

TEST(VL3MaterialPreviewMaker, InstalledMakerFillsMissingPreviews) {
  VL3MaterialPreviewMaker::install();
  VL3MaterialUnit3D unit;
  ASSERT_TRUE(unit.loadFromFile("Metal/Gold"));
  // Without a picture of its own the unit has to turn to the installed maker when it is asked for
  // one.
  unit.setPreviewImage(nullptr);
  const vl::ImagePtr preview = unit.previewImage();
  // The maker is set for the whole class. It is taken out before the assertions, because a failing
  // ASSERT leaves the test at once and would keep it installed for later tests.
  VL3MaterialUnit3D::setPreviewMaker(nullptr);
  const QImage pixels = pixelsOf(preview);
  ASSERT_EQ(pixels.size(), QSize(350, 350));
  const vltest::GoldenComparison golden = vltest::compareWithGolden(pixels, goldenName("Metal/Gold"), "UNUSED_GOLDEN");
  EXPECT_TRUE(golden.loaded);
  EXPECT_LE(golden.differing, 350 * 350 / 1000);
}

}  // namespace
