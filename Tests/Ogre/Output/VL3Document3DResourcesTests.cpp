// The files a 3D layer uses (its material's texture, its mask) are carried
// into the package's "Resources" and found again, by the engine too, when
// the package is opened where the originals are gone; names read from a
// document never reach outside its folders.
#include <gtest/gtest.h>

#include <OGRE/OgreTextureManager.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UUID.h"
#include "Support/LibraryDecoders.h"
#include "Support/Test3DLook.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

// Gives a 3D text a texture and a mask by file name, then follows those names through saving,
// reopening and rendering. The texture is solid green, so counting green pixels in an exported
// page tells whether the engine really used it. The engine keeps textures by name, so a test has
// to drop that copy before it can show that a file was loaded again from the package. Names carry
// a fresh UUID, which keeps runs from meeting each other's files or textures.
constexpr const char* kPNG = "public.png";

// Creates the parent folders first, so a name with a subfolder such as "Masks/" works. RGB32 has
// no transparency, so the whole picture is opaque.
std::string writeSolidPicture(const fs::path& path, QColor colour) {
  fs::create_directories(path.parent_path());
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(colour);
  EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
  return path.string();
}

// Hands both names on as given, without a check or a change, so the same function serves names
// inside the Resources folder and names that lead out of it.
std::shared_ptr<VL3Document> texturedDocument(const std::string& texture, const std::string& mask) {
  VL3Renderer3D::sharedRenderer3D();
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({200, 100}, 3);
  auto text = std::make_shared<VL3Layer>();
  text->init3D();
  text->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
  text->setOriginPoint({10, 10});
  text->setSize({180, 80});
  vltest::warmLitLook(*text->styleUnit3D());
  text->styleUnit3D()->materialUnit()->setTextureFileName(texture);
  text->styleUnit3D()->maskUnit()->setDataRef(mask);
  text->styleUnit3D()->maskUnit()->setIsMask(true);
  doc->addLayer(text);
  return doc;
}

// Pixels of the exported page that are clearly green.
int greenPixels(VL3Document& doc) {
  // Returns -1 when the export or the decoding fails, which sets a failure apart from a page with
  // no green; the caller's minimum of 1000 rejects both.
  doc.setExportDocumentType(std::string(kPNG));
  VLWorkspace::setExportResolution(72, kPNG);
  std::optional<vl::Data> png = doc.dataOfType(kPNG);
  vltest::DecodedImage picture;
  if (!png || !vltest::readPNG(*png, picture)) return -1;
  int n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.at(x, y);
      // Green must lead red and blue by more than 40. The unlit texture colour (20, 200, 40)
      // passes, while grey and white do not.
      n += p[3] > 128 && p[1] > p[0] + 40 && p[1] > p[2] + 40;
    }
  return n;
}

// Removes the engine's copy under the Ogre lock. A texture left there would answer by name even
// after its file is gone.
void forgetEngineTexture(const std::string& name) {
  QJOgreLocker lock;
  Ogre::TextureManager::getSingleton().remove(name, Ogre::RGN_DEFAULT);
}

bool engineKnows(const std::string& name) {
  QJOgreLocker lock;
  return bool(Ogre::TextureManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT));
}

TEST(VL3Document3DResources, CarriedFilesAreFoundOnOpenWhereTheOriginalsAreGone) {
  VLPreferencesController::setExportTransparentBackground(true);
  VL3Renderer3D::sharedRenderer3D();
  const std::string id = vl::makeUUIDString();
  const std::string texture = "Carried Wood " + id + ".png";
  // The subfolder is part of the test: the mask has to arrive as Resources/Masks/..., not
  // flattened into Resources.
  const std::string mask = "Masks/Carried Mask " + id + ".png";
  const fs::path resources = VLWorkspace::getSandboxResourcesPath();
  const std::string textureFile = writeSolidPicture(resources / texture, QColor(20, 200, 40));
  const std::string maskFile = writeSolidPicture(resources / mask, QColor(255, 255, 255));
  auto doc = texturedDocument(texture, mask);

  std::vector<std::string> used;
  doc->layers()[0]->collectExternalResourcesToArray(used);
  // The comparison is ordered: the texture comes first, then the mask.
  EXPECT_EQ(used, (std::vector<std::string>{texture, mask}));
  // The baseline is taken while the originals still exist.
  const int greenBefore = greenPixels(*doc);
  EXPECT_GT(greenBefore, 1000) << "the texture colours the text";

  const std::string path = (fs::path(vltest::sandboxRoot()) / ("carried-" + id + ".vel3")).string();
  std::string error;
  ASSERT_TRUE(doc->writeToPath(path, VL3Document::nativeType, &error)) << error;
  EXPECT_TRUE(fs::is_regular_file(path + "/Resources/" + texture));
  EXPECT_TRUE(fs::is_regular_file(path + "/Resources/" + mask));

  // As on another machine: the originals and the engine's copy are gone.
  fs::remove(textureFile);
  fs::remove(maskFile);
  forgetEngineTexture(texture);
  // Lets go of the first document, so the one reopened from the package is the only one this test
  // still holds.
  doc.reset();
  auto reopened = VL3Document::initWithContentsOfURL(path, VL3Document::nativeType, &error);
  ASSERT_TRUE(reopened) << error;
  const std::string folder = reopened->resourcesFolder();
  ASSERT_FALSE(folder.empty());
  const std::shared_ptr<VL3MaskUnit>& reopenedMask = reopened->layers()[0]->styleUnit3D()->maskUnit();
  EXPECT_TRUE(vl::ConfinedPath::liesInside(reopenedMask->maskFilePath(), folder)) << reopenedMask->maskFilePath();
  // Checked before the render on the next line; otherwise finding the texture afterwards would not
  // show that this document loaded it.
  EXPECT_FALSE(engineKnows(texture));
  // Allows 5 % either way, in whole pixels: a count of 4000 may move by 200.
  EXPECT_NEAR(greenPixels(*reopened), greenBefore, greenBefore / 20);
  EXPECT_TRUE(engineKnows(texture)) << "the engine loaded the carried texture";
  EXPECT_TRUE(VLCompositorListenerSupport::fileInTextureSearchFolders(texture));

  // Closed, the document's files are no longer searched.
  reopened->close();
  forgetEngineTexture(texture);
  EXPECT_FALSE(VLCompositorListenerSupport::fileInTextureSearchFolders(texture));
}

TEST(VL3Document3DResources, NamesLeadingOutOfTheFoldersAreNeitherCarriedNorLoaded) {
  const std::string id = vl::makeUUIDString();
  const fs::path data = VLWorkspace::getSandboxDataPath();
  const fs::path outside = data / ("outside-" + id + ".png");
  writeSolidPicture(outside, QColor(200, 20, 20));
  const fs::path resources = VLWorkspace::getSandboxResourcesPath();
  // The second name passes through "Masks", and the file system resolves ".." only through a
  // folder that exists.
  fs::create_directories(resources / "Masks");
  const std::string relative = "../outside-" + id + ".png";
  // The first name leaves the folder at once. The second enters a subfolder and then climbs two
  // levels, so looking only at how a name begins would not catch it.
  for (const std::string& name : {relative, std::string("Masks/../../outside-") + id + ".png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(resources / name)) << "the name reaches a real file outside";
    auto doc = texturedDocument(name, name);
    // Starts after the document is built, so the refusal it must find comes from making the
    // package.
    vl::LogCapture log;
    std::shared_ptr<vl::FileWrapper> package = doc->fileWrapperOfType(VL3Document::nativeType);
    ASSERT_TRUE(package);
    std::shared_ptr<vl::FileWrapper> carried = package->childNamed("Resources");
    // A package with no "Resources" at all passes too. The bare file name is looked up, as a file
    // carried under a shortened name would appear there.
    EXPECT_FALSE(carried && carried->childNamed(fs::path(name).filename().string())) << "not carried";
    EXPECT_TRUE(log.contains("refused"));
    // Makes the folder searchable first, so the names are refused for where they lead and not
    // because nothing is searched.
    VLCompositorListenerSupport::addTextureSearchFolder(resources.string());
    EXPECT_FALSE(VLCompositorListenerSupport::fileInTextureSearchFolders(name));
    EXPECT_FALSE(VLCompositorListenerSupport::engineTexture(name)) << "the engine does not load it";
    // Takes the folder off the shared search list again, so the next name and later tests do not
    // inherit it.
    VLCompositorListenerSupport::removeTextureSearchFolder(resources.string());
  }
}

}  // namespace
