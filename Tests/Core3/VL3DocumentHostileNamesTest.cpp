// A package whose texture, mask, picture, composition and shading preset
// names point outside it: opening, drawing, previewing and saving read
// nothing there. A real picture lies at every escaped target.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ArchiveKeys.h"
#include "Core3/UnitDrawingSupport.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNative = VL3Document::nativeType;
// The outside picture: an odd size and colour nothing else has.
constexpr int kSecretWidth = 7, kSecretHeight = 3;
const QColor kSecretColour(13, 254, 77);

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = fs::temp_directory_path() / ("vl-hostile-" + std::to_string(::getpid()));
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    QImage secret(kSecretWidth, kSecretHeight, QImage::Format_ARGB32);
    secret.fill(kSecretColour);
    ASSERT_TRUE(secret.save(QString::fromStdString(secretPicture())));
    std::ofstream(outside_ / "secret.xml") << "<plist><dict><key>isImage</key><true/></dict></plist>";
    work_ = fs::path(vltest::sandboxRoot()) / "hostile-names";
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void TearDown() override {
    fs::remove_all(outside_);
    fs::remove_all(work_);
  }
  std::string secretPicture() const { return (outside_ / "secret.png").string(); }
  // "../" enough times to reach the root from any folder, then the path.
  static std::string climbTo(const std::string& absolute) {
    std::string climb;
    for (int i = 0; i < 32; ++i) climb += "../";
    return climb + absolute.substr(1);
  }

  // A plain document written through the model, whose stored names are then
  // replaced by hand.
  std::string writeHostilePackage() {
    auto document = std::make_shared<VL3Document>();
    document->setSize({60, 40}, 1);
    auto textured = unittest::texturedRectangle({30, 30});
    textured->styleUnit2D()->textureUnit()->setDataRef(std::string("wood.png"));
    textured->styleUnit2D()->maskUnit()->setIsMask(true);
    textured->styleUnit2D()->maskUnit()->setDataRef("Masks/m.png");
    document->addLayer(textured);
    auto picture = std::make_shared<VL3Layer>();
    picture->init2D();
    picture->setDataSource(VL3ImageDataSource::initWithSourceImagePath("photo.png"));
    picture->setSize({20, 20});
    picture->setOriginPoint({35, 10});
    picture->styleUnit2D()->setFillType(VL3FillTypeShading);
    picture->styleUnit2D()->shaderUnit()->setPathToShaderFile(std::string("Shaders/Metal/gold.xml"));
    document->addLayer(picture);
    const std::string path = (work_ / "hostile.vel3").string();
    std::string error;
    EXPECT_TRUE(document->writeToPath(path, kNative, &error)) << error;

    const fs::path thread = fs::path(path) / "doc.thread";
    vl::Value root = vl::PropertyList::readFile(thread.string());
    EXPECT_TRUE(root.isDictionary());
    vl::Value& layers = root.mutableDictionary()[key_documentLayers];
    EXPECT_EQ(layers.count(), 2u);
    vl::Value& style = layers.mutableArray()[0].mutableDictionary()[key_styleUnit];
    style.mutableDictionary()[key_textureUnit].mutableDictionary()[key_styleTextureDataRef] =
        climbTo(secretPicture());
    style.mutableDictionary()[key_textureUnit].mutableDictionary()[key_styleTexturePostEffect] = secretPicture();
    style.mutableDictionary()[key_maskUnit].mutableDictionary()[key_styleMaskDataRef] = secretPicture();
    vl::Value& second = layers.mutableArray()[1];
    second.mutableDictionary()[key_dataSource].mutableDictionary()[key_image_path] = "a/../../" + climbTo(secretPicture());
    vl::Value& shader = second.mutableDictionary()[key_styleUnit].mutableDictionary()[key_shaderUnit];
    shader.mutableDictionary()[key_styleShaderCategory] = "Custom";
    shader.mutableDictionary()[key_styleShaderTitle] = climbTo((outside_ / "secret.xml").string());
    std::string writeError;
    EXPECT_TRUE(vl::PropertyList::writeFile(root, thread.string(), vl::PropertyList::Format::XML, &writeError))
        << writeError;
    return path;
  }

  fs::path outside_, work_;
};

bool isSecret(const vl::ImagePtr& image) {
  return image && image->size() == vl::Size(kSecretWidth, kSecretHeight);
}

int secretPixels(const QImage& image) {
  int count = 0;
  const QImage rgba = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < rgba.height(); ++y)
    for (int x = 0; x < rgba.width(); ++x)
      if (rgba.pixelColor(x, y) == kSecretColour) ++count;
  return count;
}

TEST_F(HostileNamesTest, OpeningDrawingPreviewingAndSavingReadNothingOutside) {
  const std::string path = writeHostilePackage();
  vl::LogCapture log;
  std::string error;
  auto document = VL3Document::initWithContentsOfURL(path, kNative, &error);
  ASSERT_TRUE(document) << error;
  ASSERT_EQ(document->layers().size(), 2u);

  const auto& style = document->layers()[0]->styleUnit2D();
  EXPECT_FALSE(isSecret(style->textureUnit()->texture())) << "texture";
  EXPECT_FALSE(style->maskUnit()->texture()) << "mask";
  EXPECT_EQ(style->maskUnit()->maskFilePath(), "");
  EXPECT_FALSE(style->textureUnit()->postEffectPath().isString());
  auto picture = std::dynamic_pointer_cast<VL3ImageDataSource>(document->layers()[1]->dataSource());
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->sourceImage()) << "picture";
  const std::optional<std::string> preset = document->layers()[1]->styleUnit2D()->shaderUnit()->pathToShaderFile();
  EXPECT_FALSE(preset && preset->find("secret") != std::string::npos) << *preset;

  // Drawing and the package preview.
  std::shared_ptr<vl::Image> page = document->renderImageWithSize(document->size(), 1, {0, 0, 60, 40}, nullptr);
  ASSERT_TRUE(page);
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(page->representations().at(0));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(secretPixels(bitmap->toQImage()), 0);
  const std::optional<QImage> preview = document->previewImageWithFitSize(64, 1);
  ASSERT_TRUE(preview);
  EXPECT_EQ(secretPixels(*preview), 0);

  // Saving carries no outside file and no outside bytes into the package.
  const std::string saved = (work_ / "saved.vel3").string();
  ASSERT_TRUE(document->writeToPath(saved, kNative, &error)) << error;
  const std::string secretBytes = readAll(secretPicture());
  ASSERT_FALSE(secretBytes.empty());
  for (const auto& entry : fs::recursive_directory_iterator(saved)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(readAll(entry.path()).find(secretBytes), std::string::npos) << entry.path();
    EXPECT_NE(entry.path().filename(), "secret.png") << entry.path();
  }
  for (const char* fragment : {"refused", "lies outside the program's folders"})
    EXPECT_TRUE(log.contains(fragment)) << fragment;

  // The user's own presets folder gained nothing from the document.
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(VLPreferencesController::folderCustomShaders(), ec))
    EXPECT_EQ(entry.path().filename().string().find("secret"), std::string::npos) << entry.path();
}

// A plain name whose file among the sandbox copies is a link to the outside
// picture: neither drawn nor carried into a saved package.
TEST_F(HostileNamesTest, LinksAmongTheSandboxCopiesAreNotFollowedOut) {
  const std::string name = "linked-" + std::to_string(::getpid()) + ".png";
  const fs::path link = fs::path(VLWorkspace::getSandboxResourcesPath()) / name;
  fs::create_directories(link.parent_path());
  fs::remove(link);
  fs::create_symlink(secretPicture(), link);
  auto document = std::make_shared<VL3Document>();
  document->setSize({20, 20}, 1);
  auto layer = unittest::texturedRectangle({20, 20});
  layer->styleUnit2D()->textureUnit()->setStoredDataRef(name);
  document->addLayer(layer);
  vl::LogCapture log;
  EXPECT_FALSE(isSecret(layer->styleUnit2D()->textureUnit()->texture()));
  const std::string saved = (work_ / "linked.vel3").string();
  std::string error;
  ASSERT_TRUE(document->writeToPath(saved, kNative, &error)) << error;
  EXPECT_FALSE(fs::exists(fs::path(saved) / "Resources" / name));
  EXPECT_TRUE(log.contains("leads out of"));
  fs::remove(link);
}

// The same names set by the program or the user (a file picked or dropped)
// are read where they are.
TEST_F(HostileNamesTest, PathsTheUserChoseAreRead) {
  VL3TextureUnit texture;
  texture.setDataRef(secretPicture());
  EXPECT_TRUE(isSecret(texture.texture()));
  VL3MaskUnit mask;
  mask.setDataRef(secretPicture());
  EXPECT_EQ(mask.maskFilePath(), secretPicture());
  VL3ImageDataSource image;
  image.setImagePath(secretPicture());
  EXPECT_TRUE(isSecret(image.sourceImage()));

  // Read back from their stored form they are names from a file again.
  VL3ImageDataSource stored;
  ASSERT_TRUE(stored.deserialize(image.serialize(), 691));
  EXPECT_TRUE(stored.isStoredImagePath());
  EXPECT_FALSE(stored.sourceImage());
  VL3MaskUnit storedMask;
  ASSERT_TRUE(storedMask.deserialize(mask.serialize(), 691));
  EXPECT_EQ(storedMask.maskFilePath(), "");
  EXPECT_FALSE(storedMask.texture());
}

}  // namespace
