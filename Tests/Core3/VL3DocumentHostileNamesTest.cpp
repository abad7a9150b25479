// A package whose texture, mask, picture, composition and shading preset
// names point outside it: opening, drawing, previewing and saving read
// nothing there. A real picture lies at every escaped target.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "ArchiveKeys.h"
#include "Core3/UnitDrawingSupport.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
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
#include "VelloraColorAdditions.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNative = VL3Document::nativeType;
// The outside picture: an odd size and colour nothing else has.
constexpr int kSecretWidth = 7, kSecretHeight = 3;
// Loaded pictures are recognised by their 7 by 3 size, drawn ones by this colour, since drawing
// may scale the picture and lose its size.
const QColor kSecretColour(13, 254, 77);

// Binary mode keeps the bytes unchanged, so the result can be compared with or searched for in
// other files. A file that cannot be opened gives an empty string, not an error, which is why
// tests that search for the picture's bytes first assert that they are not empty.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps two folders apart: outside_ in the system's temporary folder holds the targets, and work_
// under the test sandbox holds the packages. The tests rely on that split, since a name stored in
// a package under work_ must not lead to anything in outside_.
class HostileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing or deleting each
    // other's targets. A folder left behind under the same id is cleared before it is filled.
    outside_ = fs::temp_directory_path() / ("vl-hostile-" + std::to_string(::getpid()));
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    QImage secret(kSecretWidth, kSecretHeight, QImage::Format_ARGB32);
    secret.fill(kSecretColour);
    // If the picture cannot be written, this fatal check keeps the test body from running; without
    // a real target, finding nothing would prove nothing.
    ASSERT_TRUE(secret.save(QString::fromStdString(secretPicture())));
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a test can look for it. It is the target for shading preset names, as
    // secret.png is for pictures.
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
    // Takes an absolute, non-empty path and drops its leading slash, so "/tmp/a.png" becomes 32
    // times "../" followed by "tmp/a.png". Surplus steps do no harm, because ".." at the root
    // stays at the root.
    std::string climb;
    for (int i = 0; i < 32; ++i) climb += "../";
    return climb + absolute.substr(1);
  }

  // A plain document written through the model, whose stored names are then
  // replaced by hand.
  std::string writeHostilePackage() {
    // The model writes the package first, so that everything except the edited names has the form
    // the program itself produces. The checks here are EXPECT and not ASSERT because the function
    // returns a value, and a fatal check needs a void function.
    auto document = std::make_shared<VL3Document>();
    document->setSize({60, 40}, 1);
    auto textured = unittest::texturedRectangle({30, 30});
    textured->styleUnit2D()->textureUnit()->setDataRef(std::string("wood.png"));
    textured->styleUnit2D()->maskUnit()->setIsMask(true);
    textured->styleUnit2D()->maskUnit()->setDataRef("Masks/m.png");
    // The order of adding matters: the edits below and the test that opens the package find the
    // textured layer at index 0 and the picture layer at index 1.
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
    // This and the values below are references into root. A copy would take the edits and lose
    // them, as it is root that is written back.
    vl::Value& layers = root.mutableDictionary()[key_documentLayers];
    EXPECT_EQ(layers.count(), 2u);
    vl::Value& style = layers.mutableArray()[0].mutableDictionary()[key_styleUnit];
    style.mutableDictionary()[key_textureUnit].mutableDictionary()[key_styleTextureDataRef] =
        climbTo(secretPicture());
    // Absolute and climbing forms are mixed on purpose: the texture name climbs, while the
    // composition and the mask name the picture by its absolute path.
    style.mutableDictionary()[key_textureUnit].mutableDictionary()[key_styleTexturePostEffect] = secretPicture();
    style.mutableDictionary()[key_maskUnit].mutableDictionary()[key_styleMaskDataRef] = secretPicture();
    vl::Value& second = layers.mutableArray()[1];
    // Starts with an ordinary folder name, so a check that looks just at the beginning for ".." or
    // "/" would miss it. "a/.." cancels out, and the next ".." already leaves the starting folder.
    second.mutableDictionary()[key_dataSource].mutableDictionary()[key_image_path] = "a/../../" + climbTo(secretPicture());
    vl::Value& shader = second.mutableDictionary()[key_styleUnit].mutableDictionary()[key_shaderUnit];
    // Category and title together name a preset. Here the category is an ordinary one and the
    // title does the climbing; the table further down also has the reverse case.
    shader.mutableDictionary()[key_styleShaderCategory] = "Custom";
    shader.mutableDictionary()[key_styleShaderTitle] = climbTo((outside_ / "secret.xml").string());
    std::string writeError;
    // Replaces the thread file inside the finished package, leaving the package's other files as
    // the model wrote them.
    EXPECT_TRUE(vl::PropertyList::writeFile(root, thread.string(), vl::PropertyList::Format::XML, &writeError))
        << writeError;
    return path;
  }

  fs::path outside_, work_;
};

// Compares the size and not the pixels, so it suits pictures as loaded, before drawing scales
// them. A null image counts as not secret, so a refused name may yield either nothing or some
// substitute.
bool isSecret(const vl::ImagePtr& image) {
  return image && image->size() == vl::Size(kSecretWidth, kSecretHeight);
}

// Allows 3 steps per channel for small shifts in drawing or colour conversion: red 10 to 16, green
// 251 to 255 and blue 74 to 80 match. The alpha limit leaves out faint pixels, whose colour values
// mean little.
bool nearSecret(const QColor& c) {
  return std::abs(c.red() - kSecretColour.red()) <= 3 && std::abs(c.green() - kSecretColour.green()) <= 3 &&
         std::abs(c.blue() - kSecretColour.blue()) <= 3 && c.alpha() > 200;
}

int secretPixels(const QImage& image) {
  int count = 0;
  // One known format without premultiplied alpha lets pixelColor give plain colour values whatever
  // the source format was. A null image has no rows, so its count is 0.
  const QImage rgba = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < rgba.height(); ++y)
    for (int x = 0; x < rgba.width(); ++x)
      if (nearSecret(rgba.pixelColor(x, y))) ++count;
  return count;
}

// The page at 72 dpi, with all layers or only those given.
QImage pageOf(VL3Document& document, const VL3Document::LayerList* layers = nullptr) {
  // Draws at scale 1 with the whole page as the rectangle, so one page unit is one pixel. A null
  // `layers` draws the full document; a list restricts drawing to its members, which lets a test
  // tie a stray pixel to one layer.
  std::shared_ptr<vl::Image> page =
      document.renderImageWithSize(document.size(), 1, {{0, 0}, document.size()}, layers);
  // No page, no representation or a first one that is not a bitmap gives a null QImage, which
  // secretPixels counts as 0.
  if (!page || page->representations().empty()) return {};
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(page->representations().at(0));
  return bitmap ? bitmap->toQImage() : QImage();
}

TEST_F(HostileNamesTest, OpeningDrawingPreviewingAndSavingReadNothingOutside) {
  const std::string path = writeHostilePackage();
  // Must exist before the document is opened, as the messages checked at the end may be logged
  // during opening, drawing or saving.
  vl::LogCapture log;
  std::string error;
  auto document = VL3Document::initWithContentsOfURL(path, kNative, &error);
  ASSERT_TRUE(document) << error;
  ASSERT_EQ(document->layers().size(), 2u);

  const auto& style = document->layers()[0]->styleUnit2D();
  EXPECT_FALSE(isSecret(style->textureUnit()->texture())) << "texture";
  EXPECT_FALSE(style->maskUnit()->texture()) << "mask";
  EXPECT_EQ(style->maskUnit()->maskFilePath(), "");
  // The planted composition was a string holding a path, so a string here would mean the path had
  // been kept.
  EXPECT_FALSE(style->textureUnit()->postEffectPath().isString());
  auto picture = std::dynamic_pointer_cast<VL3ImageDataSource>(document->layers()[1]->dataSource());
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->sourceImage()) << "picture";
  const std::optional<std::string> preset = document->layers()[1]->styleUnit2D()->shaderUnit()->pathToShaderFile();
  // Dereferencing the preset in the message is sound even though it may be empty: the message is
  // built just when the check fails, and it can fail only with a value present.
  EXPECT_FALSE(preset && preset->find("secret") != std::string::npos) << *preset;

  // Drawing and the package preview.
  std::shared_ptr<vl::Image> page = document->renderImageWithSize(document->size(), 1, {0, 0, 60, 40}, nullptr);
  ASSERT_TRUE(page);
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(page->representations().at(0));
  ASSERT_TRUE(bitmap);
  // Catches a picture that reaches the page by a route the unit checks above don't look at.
  EXPECT_EQ(secretPixels(bitmap->toQImage()), 0);
  const std::optional<QImage> preview = document->previewImageWithFitSize(64, 1);
  ASSERT_TRUE(preview);
  EXPECT_EQ(secretPixels(*preview), 0);

  // Saving carries no outside file and no outside bytes into the package.
  const std::string saved = (work_ / "saved.vel3").string();
  ASSERT_TRUE(document->writeToPath(saved, kNative, &error)) << error;
  const std::string secretBytes = readAll(secretPicture());
  // An empty search string is found at position 0 of any text, so without this check the search
  // below would fail for every file and say nothing about the picture.
  ASSERT_FALSE(secretBytes.empty());
  for (const auto& entry : fs::recursive_directory_iterator(saved)) {
    if (!entry.is_regular_file()) continue;
    // Searches inside the files, so the picture is also found when embedded unchanged in a larger
    // file. The name check that follows covers a file saved under the original name whatever its
    // contents.
    EXPECT_EQ(readAll(entry.path()).find(secretBytes), std::string::npos) << entry.path();
    EXPECT_NE(entry.path().filename(), "secret.png") << entry.path();
  }
  // Shows that the names were met and turned down with a message, rather than lost on the way into
  // or out of the package.
  for (const char* fragment : {"refused", "lies outside the program's folders"})
    EXPECT_TRUE(log.contains(fragment)) << fragment;

  // The user's own presets folder gained nothing from the document.
  std::error_code ec;
  // With the error code, a presets folder that does not exist yields an empty walk instead of an
  // exception; nothing was added in that case either.
  for (const auto& entry : fs::recursive_directory_iterator(VLPreferencesController::folderCustomShaders(), ec))
    EXPECT_EQ(entry.path().filename().string().find("secret"), std::string::npos) << entry.path();
}

// A plain name whose file among the sandbox copies is a link to the outside
// picture: neither drawn nor carried into a saved package.
TEST_F(HostileNamesTest, LinksAmongTheSandboxCopiesAreNotFollowedOut) {
  const std::string name = "linked-" + std::to_string(::getpid()) + ".png";
  const fs::path link = fs::path(VLWorkspace::getSandboxResourcesPath()) / name;
  fs::create_directories(link.parent_path());
  // Creating a link fails if the name is taken, so one left by an earlier run goes first. Removing
  // a link does not touch the picture it points to.
  fs::remove(link);
  fs::create_symlink(secretPicture(), link);
  auto document = std::make_shared<VL3Document>();
  document->setSize({20, 20}, 1);
  auto layer = unittest::texturedRectangle({20, 20});
  // Sets the name as one read from a file, unlike setDataRef, which stands for a choice by the
  // program or the user. The name itself is a plain file name, so checking its text finds nothing
  // wrong; the link has to be resolved to see where it leads.
  layer->styleUnit2D()->textureUnit()->setStoredDataRef(name);
  document->addLayer(layer);
  vl::LogCapture log;
  EXPECT_FALSE(isSecret(layer->styleUnit2D()->textureUnit()->texture()));
  const std::string saved = (work_ / "linked.vel3").string();
  std::string error;
  ASSERT_TRUE(document->writeToPath(saved, kNative, &error)) << error;
  // The texture's resource would be saved under this name, and fs::exists follows links, so both a
  // copy of the picture and a working link to it would be noticed.
  EXPECT_FALSE(fs::exists(fs::path(saved) / "Resources" / name));
  EXPECT_TRUE(log.contains("leads out of"));
  // The link lies in the shared sandbox resources, which TearDown does not clear.
  fs::remove(link);
}

// The same names set by the program or the user (a file picked or dropped)
// are read where they are.
TEST_F(HostileNamesTest, PathsTheUserChoseAreRead) {
  VL3TextureUnit texture;
  // The counterpart to the other tests: the very path refused when it comes from a package has to
  // work here, so refusing every outside path would not pass.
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
  // What counts is where the name came from, not its text: after the round trip the same path that
  // was just read is marked as stored, and no image comes back.
  ASSERT_TRUE(stored.deserialize(image.serialize(), 691));
  EXPECT_TRUE(stored.isStoredImagePath());
  EXPECT_FALSE(stored.sourceImage());
  VL3MaskUnit storedMask;
  ASSERT_TRUE(storedMask.deserialize(mask.serialize(), 691));
  EXPECT_EQ(storedMask.maskFilePath(), "");
  EXPECT_FALSE(storedMask.texture());
}


// Every key of a unit or layer that carries a name, in its current and its
// older forms, given a name that leads outside: the document opens, and
// neither the units, the page, the preview nor a saved package show or carry
// the outside picture; no unit takes its colour as key colour.
enum class Kind { Textured, Masked, Picture, Shaded, Solid3D, Older };

// One row of the table: the label identifies it in failure messages, the kind selects the layer
// that is written first, and the function then edits that layer's stored dictionary.
struct NamedKey {
  const char* label;
  Kind kind;
  // Plants the hostile name into the stored layer (secret: the outside
  // picture's absolute path; climb: a relative name climbing to it).
  std::function<void(vl::Dictionary& layer, const std::string& secret, const std::string& climb)> plant;
};

// Returns a reference so that calls can be nested: dict(dict(l, a), b)[c] = x changes l[a][b][c]
// in place.
vl::Dictionary& dict(vl::Dictionary& d, const char* key) { return d[key].mutableDictionary(); }

// Gives each kind the unit or source whose stored name will be replaced, filled with a harmless
// name where it has one. The case then differs from an ordinary layer by little more than the
// planted name.
std::shared_ptr<VL3Layer> layerOfKind(Kind kind) {
  auto layer = unittest::texturedRectangle({40, 30});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  switch (kind) {
    case Kind::Textured:
    // Shares the textured layer because its contents don't matter: the edits for this kind replace
    // the whole stored dictionary, and the layer just provides an entry in the list.
    case Kind::Older:
      style.textureUnit()->setDataRef(std::string("wood.png"));
      break;
    case Kind::Masked:
      style.setFillType(VL3FillTypeColor);
      style.maskUnit()->setIsMask(true);
      style.maskUnit()->setDataRef("Masks/m.png");
      break;
    case Kind::Picture:
      layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath("photo.png"));
      style.setFillType(VL3FillTypeColor);
      break;
    case Kind::Shaded:
      style.setFillType(VL3FillTypeShading);
      style.shaderUnit()->setPathToShaderFile(std::string("Shaders/Metal/Gold.xml"));
      break;
    case Kind::Solid3D:
      layer->set3D(true);
      break;
  }
  return layer;
}

// A package of one layer per kind written through the model, whose stored
// layers `plant` then changes by hand (given each one's index); empty when it
// cannot be written.
std::string plantedPackage(const fs::path& folder, const std::vector<Kind>& kinds,
                           const std::function<void(size_t, vl::Dictionary&)>& plant) {
  fs::create_directories(folder);
  // A large page: the package previews are drawn at a fixed pixel size, so
  // small layers on it cost little to draw.
  auto written = std::make_shared<VL3Document>();
  written->setSize({2000, 1500}, 1);
  for (size_t i = 0; i < kinds.size(); ++i) {
    std::shared_ptr<VL3Layer> layer = layerOfKind(kinds[i]);
    // Places 20 layers to a row, 60 units apart and 10 from the edge: index 21 gives column 1, row
    // 1 and so (70, 70). Layers are 40 by 30 and therefore don't overlap, unless an edit replaces
    // their origin.
    layer->setOriginPoint({60.0 * double(i % 20) + 10, 60.0 * double(i / 20) + 10});
    written->addLayer(layer);
  }
  const std::string path = (folder / "planted.vel3").string();
  std::string error;
  if (!written->writeToPath(path, kNative, &error)) return {};
  const fs::path thread = fs::path(path) / "doc.thread";
  vl::Value root = vl::PropertyList::readFile(thread.string());
  vl::Value& layers = root.mutableDictionary()[key_documentLayers];
  // Index i has to mean the same layer in `kinds` and in the stored list, so a differing count
  // ends here with an empty path instead of editing the wrong entry.
  if (layers.count() != kinds.size()) return {};
  for (size_t i = 0; i < kinds.size(); ++i) plant(i, layers.mutableArray()[i].mutableDictionary());
  // A package whose edits could not be written back still has the harmless names, so its path is
  // withheld and the caller's check for an empty path stops the test.
  return vl::PropertyList::writeFile(root, thread.string(), vl::PropertyList::Format::XML, &error) ? path : std::string();
}

// An older (build 162) image layer: a "Finder" picture behind a clear colour fill.
vl::Dictionary olderPictureLayer(const std::string& picture, const vl::Value& style) {
  // Older layers name their source by a header and an object instead of an image path key, so the
  // name reaches the document by another route than in the current form.
  vl::Dictionary element{{"header", vl::Value("Finder")}, {"object", vl::Value(picture)}};
  vl::Dictionary layer{{key_layerVersion, vl::Value(162.0)},
                       {key_layerOrigin, vl::Value("{0, 0}")},
                       {key_layerSize, vl::Value("{40, 30}")},
                       {key_layerVisible, vl::Value(true)},
                       {key_layerOpacity, vl::Value(1.0)},
                       {key_dataSource, vl::Value(vl::Dictionary{{key_sourceElement, vl::Value(element)}})}};
  // A null style leaves the key out entirely, which gives a layer with no stored style rather than
  // one with an empty style.
  if (!style.isNull()) layer[key_styleUnit] = style;
  return layer;
}

// An older style whose invisible colour fill lets its picture show.
vl::Value clearFillStyle() {
  // The fill is switched on but its colour is white with alpha 0, so it covers nothing of the
  // picture behind it.
  return vl::Value(vl::Dictionary{
      {key_styleIsFill, vl::Value(true)},
      {key_styleFillingType, vl::Value(VL3FillTypeColor)},
      {key_styleFillColor, VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(1, 1, 1, 0))}});
}

// An older flat style: a texture fill named by the top-level "texture dataRef".
vl::Value flatTextureStyle(const std::string& ref) {
  // The name sits directly in the style, with no texture unit dictionary around it.
  return vl::Value(vl::Dictionary{{key_styleIsFill, vl::Value(true)},
                                  {key_styleFillingType, vl::Value(VL3FillTypeTexture)},
                                  {key_styleTextureDataRef, vl::Value(ref)},
                                  {key_styleTextureType, vl::Value(3)}});
}

const std::vector<NamedKey>& namedKeys() {
  using D = vl::Dictionary;
  using S = const std::string&;
  // Built once and returned by reference. The position of a row is also the index of its layer in
  // the package, so the order must stay the same between planting and checking, and a new row
  // needs no other change.
  static const std::vector<NamedKey> keys = {
      {"texture unit: texture dataRef (absolute)", Kind::Textured,
       [](D& l, S secret, S) { dict(dict(l, key_styleUnit), key_textureUnit)[key_styleTextureDataRef] = secret; }},
      {"texture unit: texture dataRef (climbing)", Kind::Textured,
       [](D& l, S, S climb) { dict(dict(l, key_styleUnit), key_textureUnit)[key_styleTextureDataRef] = climb; }},
      {"texture unit: composition in effect as a path", Kind::Textured,
       [](D& l, S secret, S) { dict(dict(l, key_styleUnit), key_textureUnit)[key_styleTexturePostEffect] = secret; }},
      {"flat style: texture dataRef @TEXTURES@ + absolute path", Kind::Textured,
       [](D& l, S secret, S) {
         D& style = dict(l, key_styleUnit);
         // The current form goes, so that the flat name below is the one texture name left in the
         // style and the reader has to deal with it.
         style.erase(key_textureUnit);
         // An absolute path behind the marker: "@TEXTURES@/tmp/a.png" does not begin with a slash,
         // but what follows the marker does.
         style[key_styleTextureDataRef] = "@TEXTURES@" + secret;
       }},
      {"flat style: texture dataRef @TEXTURES@ + climbing name", Kind::Textured,
       [](D& l, S, S climb) {
         D& style = dict(l, key_styleUnit);
         style.erase(key_textureUnit);
         style[key_styleTextureDataRef] = "@TEXTURES@" + climb;
       }},
      {"flat style: texture dataRef (absolute, no prefix)", Kind::Textured,
       [](D& l, S secret, S) {
         D& style = dict(l, key_styleUnit);
         style.erase(key_textureUnit);
         style[key_styleTextureDataRef] = secret;
       }},
      {"mask unit: mask data ref (absolute)", Kind::Masked,
       [](D& l, S secret, S) { dict(dict(l, key_styleUnit), key_maskUnit)[key_styleMaskDataRef] = secret; }},
      {"mask unit: mask data ref (climbing)", Kind::Masked,
       [](D& l, S, S climb) { dict(dict(l, key_styleUnit), key_maskUnit)[key_styleMaskDataRef] = climb; }},
      {"image source: image path (absolute)", Kind::Picture,
       [](D& l, S secret, S) { dict(l, key_dataSource)[key_image_path] = secret; }},
      {"image source: image path (climbing)", Kind::Picture,
       [](D& l, S, S climb) { dict(l, key_dataSource)[key_image_path] = "a/../../" + climb; }},
      {"shader unit: Custom title (climbing)", Kind::Shaded,
       [](D& l, S secret, S) {
         D& shader = dict(dict(l, key_styleUnit), key_shaderUnit);
         shader[key_styleShaderCategory] = "Custom";
         // The last ".." has no slash because the absolute path after it brings its own. The
         // `climb` argument is of no use here, as it leads to the picture and this key needs the
         // XML file beside it.
         shader[key_styleShaderTitle] = "../../../../../../../../../../.." +
                                        (std::filesystem::path(secret).parent_path() / "secret.xml").string();
       }},
      {"shader unit: category (absolute)", Kind::Shaded,
       [](D& l, S secret, S) {
         D& shader = dict(dict(l, key_styleUnit), key_shaderUnit);
         // Here the title is a plain file name and the category holds the outside folder, so
         // checking the title alone would let the pair through.
         shader[key_styleShaderCategory] = std::filesystem::path(secret).parent_path().string();
         shader[key_styleShaderTitle] = "secret.xml";
       }},
      {"material unit 3D: TextureFileName (absolute)", Kind::Solid3D,
       [](D& l, S secret, S) { dict(dict(l, key_styleUnit3D), key_materialUnit3D)[key_materialTextureFileName] = secret; }},
      {"material unit 3D: TextureFileName (climbing)", Kind::Solid3D,
       [](D& l, S, S climb) { dict(dict(l, key_styleUnit3D), key_materialUnit3D)[key_materialTextureFileName] = climb; }},
      {"material unit 3D: EnvironmentFileName", Kind::Solid3D,
       [](D& l, S secret, S) {
         dict(dict(l, key_styleUnit3D), key_materialUnit3D)[key_materialEnvironmentFileName] = secret;
       }},
      {"material unit 3D: NormalMapFileName", Kind::Solid3D,
       [](D& l, S, S climb) { dict(dict(l, key_styleUnit3D), key_materialUnit3D)[key_materialNormalMapFileName] = climb; }},
      {"material unit 3D: ReflectionMapFileName", Kind::Solid3D,
       [](D& l, S secret, S) {
         D& material = dict(dict(l, key_styleUnit3D), key_materialUnit3D);
         // A plain texture and the flag are planted too, so the layer declares a reflection map
         // and the outside name is not just an idle entry.
         material[key_materialTextureFileName] = "wood.png";
         material[key_materialHasReflectionMap] = true;
         material[key_materialReflectionMapFileName] = secret;
       }},
      {"style unit 3D: mask unit mask data ref", Kind::Solid3D,
       [](D& l, S secret, S) {
         D& mask = dict(dict(l, key_styleUnit3D), key_maskUnit);
         // The starting 3D layer sets up no mask, so the flag has to be planted along with the
         // name.
         mask[key_styleIsMask] = true;
         mask[key_styleMaskDataRef] = secret;
       }},
      {"older layer: Finder picture (absolute)", Kind::Older,
       [](D& l, S secret, S) { l = olderPictureLayer(secret, vl::Value()); }},
      {"older layer: Finder picture behind a clear fill", Kind::Older,
       [](D& l, S secret, S) { l = olderPictureLayer(secret, clearFillStyle()); }},
      {"older layer: flat style texture @TEXTURES@ + absolute path", Kind::Older,
       [](D& l, S secret, S) {
         l = olderPictureLayer("photo.png", flatTextureStyle("@TEXTURES@" + secret));
         // Swaps the picture source for a basic rectangle, which drops "photo.png" again. The
         // texture in the flat style is then the one picture the layer names.
         l[key_dataSource] = vl::Value(vl::Dictionary{
             {key_sourceElement,
              vl::Value(vl::Dictionary{{"header", vl::Value("Basic Shapes")}, {"object", vl::Value("Rectangle")}})}});
       }},
  };
  return keys;
}

TEST_F(HostileNamesTest, EveryStoredNameStaysInside) {
  const std::string secretBytes = readAll(secretPicture());
  ASSERT_FALSE(secretBytes.empty());
  const std::vector<NamedKey>& keys = namedKeys();
  std::vector<Kind> kinds;
  for (const NamedKey& key : keys) kinds.push_back(key.kind);
  const std::string path = plantedPackage(work_ / "table", kinds, [&](size_t i, vl::Dictionary& layer) {
    keys[i].plant(layer, secretPicture(), climbTo(secretPicture()));
  });
  ASSERT_FALSE(path.empty());
  std::string error;
  auto document = VL3Document::initWithContentsOfURL(path, kNative, &error);
  ASSERT_TRUE(document) << error;
  // Checks that no layer was dropped on opening; otherwise the labels below would be paired with
  // the wrong layers.
  ASSERT_EQ(document->layers().size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i].label);
    const std::shared_ptr<VL3Layer>& layer = document->layers()[i];
    // Layers in 3D skip the 2D unit checks and are judged by what they draw, further down.
    if (const std::shared_ptr<VL3StyleUnit2D>& style = layer->styleUnit2D(); style && !layer->is3D()) {
      EXPECT_FALSE(isSecret(style->textureUnit()->texture())) << "texture";
      const std::optional<vl::Color> key = style->textureUnit()->keyColor();
      // A colour taken from the picture would give it away even if the picture itself were not
      // kept. fromRgbF without an alpha value gives an opaque colour, so nearSecret's alpha limit
      // is met.
      EXPECT_FALSE(key && nearSecret(QColor::fromRgbF(float(key->red()), float(key->green()), float(key->blue()))))
          << "key colour";
      EXPECT_FALSE(isSecret(style->maskUnit()->texture())) << "mask";
      EXPECT_FALSE(style->textureUnit()->postEffectPath().isString());
      const std::optional<std::string> preset = style->shaderUnit()->pathToShaderFile();
      EXPECT_FALSE(preset && preset->find("secret") != std::string::npos) << *preset;
    }
    if (auto picture = std::dynamic_pointer_cast<VL3ImageDataSource>(layer->dataSource())) {
      EXPECT_FALSE(isSecret(picture->sourceImage())) << "picture";
    }
    // Drawn alone, since the older layers have their origin at {0, 0} and overlap there and with
    // the first layer: on the full page one could hide another.
    const VL3Document::LayerList alone{layer};
    EXPECT_EQ(secretPixels(pageOf(*document, &alone)), 0) << "drawn";
  }
  if (const std::optional<QImage> preview = document->previewImageWithFitSize(64, 1)) {
    EXPECT_EQ(secretPixels(*preview), 0) << "preview";
  }

  // Saving carries no outside file and no outside bytes into the package.
  const std::string saved = (work_ / "table-saved.vel3").string();
  ASSERT_TRUE(document->writeToPath(saved, kNative, &error)) << error;
  for (const auto& entry : fs::recursive_directory_iterator(saved)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(readAll(entry.path()).find(secretBytes), std::string::npos) << entry.path();
    EXPECT_EQ(entry.path().filename().string().find("secret"), std::string::npos) << entry.path();
  }
  for (const auto& entry : fs::recursive_directory_iterator(VLWorkspace::getSandboxResourcesPath()))
    if (entry.is_regular_file()) {
      // Compares whole files, so an exact copy in the sandbox is found under whatever name it was
      // given.
      EXPECT_NE(readAll(entry.path()), secretBytes) << entry.path();
    }
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(VLPreferencesController::folderCustomShaders(), ec))
    EXPECT_EQ(entry.path().filename().string().find("secret"), std::string::npos) << entry.path();
}

// An older layer's picture outside the program's folders shows the
// placeholder and its path until allowed; the choice is saved with the
// layer, and allowing (or another file the person picks) shows the picture.
TEST_F(HostileNamesTest, AnOlderPictureOutsideWaitsUntilAllowed) {
  const std::string secretBytes = readAll(secretPicture());
  const std::string path = plantedPackage(work_ / "older", {Kind::Older}, [&](size_t, vl::Dictionary& layer) {
    layer = olderPictureLayer(secretPicture(), clearFillStyle());
  });
  ASSERT_FALSE(path.empty());
  std::string error;

  // Uses EXPECT because the lambda returns a value; the callers assert on the result before they
  // use it.
  auto reopen = [&](const std::string& package) {
    std::string openError;
    auto document = VL3Document::initWithContentsOfURL(package, kNative, &openError);
    EXPECT_TRUE(document) << openError;
    return document;
  };
  auto document = reopen(path);
  ASSERT_TRUE(document);
  std::shared_ptr<VL3Layer> layer = document->layers().at(0);
  EXPECT_TRUE(layer->isAwaitingPicturePermission());
  EXPECT_EQ(layer->outsidePicturePath(), secretPicture());
  // The placeholder itself is expected, not just some image other than the outside one, so the
  // person can see that a picture is waiting.
  EXPECT_EQ(layer->styleUnit2D()->textureUnit()->texture(), VL3ImageDataSource::placeholderImage());
  EXPECT_EQ(secretPixels(pageOf(*document)), 0);

  // Saved and opened again it still waits: the choice is the layer's.
  const std::string waiting = (work_ / "waiting.vel3").string();
  // This save uses the current form, so the second opening tests that the waiting state is stored
  // there, and not merely worked out again from the older layer.
  ASSERT_TRUE(document->writeToPath(waiting, kNative, &error)) << error;
  auto again = reopen(waiting);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->layers().at(0)->isAwaitingPicturePermission());
  EXPECT_EQ(again->layers().at(0)->outsidePicturePath(), secretPicture());

  // Allowed: the picture is read, carried by the next save and kept allowed.
  const VL3Layer::PictureState before = layer->pictureState();
  // Without a path, the one already recorded in the layer is allowed; the later calls pass a file
  // to use instead.
  ASSERT_TRUE(layer->allowOutsidePicture(std::nullopt, &error)) << error;
  EXPECT_FALSE(layer->isAwaitingPicturePermission());
  EXPECT_TRUE(layer->isOutsidePictureAllowed());
  // Also shows that pageOf and secretPixels do find the picture when it is drawn, which gives the
  // zeros expected elsewhere their meaning.
  EXPECT_GT(secretPixels(pageOf(*document)), 0);
  const std::string allowed = (work_ / "allowed.vel3").string();
  ASSERT_TRUE(document->writeToPath(allowed, kNative, &error)) << error;
  // Looks for an identical copy under any name, since the package may name its files as it likes.
  bool carried = false;
  for (const auto& entry : fs::recursive_directory_iterator(allowed))
    carried = carried || (entry.is_regular_file() && readAll(entry.path()) == secretBytes);
  EXPECT_TRUE(carried);
  auto reopened = reopen(allowed);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->layers().at(0)->isAwaitingPicturePermission());
  EXPECT_TRUE(reopened->layers().at(0)->isOutsidePictureAllowed());
  EXPECT_GT(secretPixels(pageOf(*reopened)), 0);

  // Undone it waits again; a file that is no picture is refused and it keeps waiting.
  layer->restorePictureState(before);
  EXPECT_TRUE(layer->isAwaitingPicturePermission());
  EXPECT_EQ(secretPixels(pageOf(*document)), 0);
  const std::string notes = (outside_ / "notes.png").string();
  // Has a picture's extension but holds text, so a refusal has to come from reading the contents
  // and not from the name.
  std::ofstream(notes) << "private text";
  vl::LogCapture log;
  EXPECT_FALSE(layer->allowOutsidePicture(notes, &error));
  EXPECT_NE(error.find("no readable picture"), std::string::npos) << error;
  // A failed attempt must leave the layer as it was, so that the person can still allow the
  // original or pick another file.
  EXPECT_TRUE(layer->isAwaitingPicturePermission());
  // Another picture the person picks is shown instead.
  const std::string other = (outside_ / "other.png").string();
  // Its 5 by 5 size tells it apart from the 7 by 3 picture in the final check.
  QImage blue(5, 5, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(QString::fromStdString(other)));
  ASSERT_TRUE(layer->allowOutsidePicture(other, &error)) << error;
  EXPECT_EQ(layer->outsidePicturePath(), other);
  EXPECT_EQ(layer->styleUnit2D()->textureUnit()->texture()->size(), vl::Size(5, 5));
}

}  // namespace
