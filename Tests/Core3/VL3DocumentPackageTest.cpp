/*
 * Exercises the life of a document package on disk: layers are built in memory, saved, opened
 * again and compared mainly through their serialized dictionaries. Around that round trip the
 * tests cover older formats, damaged or extreme input, saves that stop half way, and the lookup of
 * pictures, masks, shading presets and fonts carried in the package. A typical path runs from the
 * layer builders through writeToPath into a folder from scratch(), then back through the reader,
 * which unpacks carried files into a folder of the document's own. The sandbox resources folder,
 * the image registry, the user defaults and the registered fonts are shared by the whole process,
 * so the order in which steps change or remove them matters.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <variant>
#include <sstream>

#include <QImage>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3Shader.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Graphics/Gradient.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Filters/VLEffectFilters.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/Text/FontLookup.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

// The type that makes a save produce a folder package. With an export type such as "public.png",
// fileWrapperOfType gives one regular file instead.
constexpr const char* kNative = VL3Document::nativeType;

// Gives a path on which nothing exists yet: the parent folder is made, and whatever an earlier
// call with the same name left there is deleted, folders included. Calling it twice with one name
// therefore destroys the first result, which the loops that reuse a name rely on to start empty.
std::string scratch(const std::string& name) {
  const fs::path dir = fs::path(vltest::sandboxRoot()) / "package-tests";
  fs::create_directories(dir);
  const fs::path path = dir / name;
  fs::remove_all(path);
  return path.string();
}

// Makes the parent folders first, so a test can write straight into a package folder that does not
// exist yet. An existing file is replaced. The stream is a temporary, so it is flushed and closed
// when the statement ends and the bytes can be read back at once.
void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Equality of
// two reads therefore does not show that either file exists; where that matters, test for the file
// as well.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of a tree by relative path with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keys are relative to the root, so two snapshots can be compared with == even when taken at
  // different times or places. Folders that hold no regular file leave no trace in the map.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path().string());
  return files;
}

QImage imageOf(const std::string& path) { return QImage(QString::fromStdString(path)); }

// Builds a layer ready for addLayer. The 2D units are set up by init2D before the source is
// attached, and the frame is applied last, so the caller's size and origin are the final ones set
// here.
std::shared_ptr<VL3Layer> layerWithSource(std::shared_ptr<VL3DataSource> source, vl::Rect frame) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(std::move(source));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  return layer;
}

// The type is the number VLShape stores and writes. Type 41 is the plain rectangle, which the
// tests use wherever a layer has to cover the page or have an outline equal to its frame.
std::shared_ptr<VL3Layer> shapeLayer(int type, vl::Rect frame) {
  return layerWithSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(type)), frame);
}

// One run of 36 point text whose descriptor names the font file outright. That path is how the
// font gets into the package: a save copies the file under its own file name, so "Carried
// Sans.ttf" arrives as Resources/Fonts/Carried Sans.ttf although its content is DejaVu Sans.
vl::AttributedString dejaVuText(const std::string& text, const std::string& fontFile) {
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.family = "DejaVu Sans";
  font.postScriptName = "DejaVuSans";
  font.file = fontFile;
  font.size = 36;
  attributes.font = font;
  attributes.color = vl::RGBAColor{0.2, 0.4, 0.6, 1};
  return vl::AttributedString(text, attributes);
}

// The stored forms come in layer order, so index 4 here is document.layers()[4]. This lets a test
// compare whole documents while swapping out one entry that is allowed to differ.
vl::Value layerDictionaries(const VL3Document& document) {
  vl::Array stored;
  for (const auto& layer : document.layers()) stored.push_back(layer->serialize());
  return vl::Value(std::move(stored));
}

// Can return null: gtest's ASSERT macros do not compile in a function that returns a value, so a
// failed open is recorded with EXPECT and the caller has to assert the result before using it.
std::shared_ptr<VL3Document> reopen(const std::string& path) {
  std::string error;
  auto document = VL3Document::initWithContentsOfURL(path, kNative, &error);
  EXPECT_TRUE(document) << error;
  return document;
}

// A downloaded font and a picture in the sandbox, as the program leaves them;
// answers the font's path.
std::string putCarriedFilesInTheSandbox() {
  // The font goes into the downloaded-fonts folder and the picture into the resources folder,
  // since a layer names the font by full path but the picture by the bare name "photo.png", which
  // is looked up in the resources folder.
  const std::string fontPath = VLWorkspace::getSandboxGoogleFontsPath() + "/Carried Sans.ttf";
  fs::create_directories(fs::path(fontPath).parent_path());
  fs::copy_file(vltest::dejaVuSansPath(), fontPath, fs::copy_options::overwrite_existing);
  QImage picture(16, 8, QImage::Format_ARGB32);
  picture.fill(QColor(200, 30, 30));
  fs::create_directories(VLWorkspace::getSandboxResourcesPath());
  EXPECT_TRUE(picture.save(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/photo.png")));
  return fontPath;
}

// One layer of each kind: text, shape, image, plain outline, arc and spline
// warps, and a shape whose 2D style has every unit away from its defaults.
// The text uses the font file given; the image and textures name "photo.png".
struct NamedLayer {
  // Points at a string literal from the table in layerOfEachKind, so it stays valid after that
  // function returns. Tests pick out special cases by comparing this text.
  const char* name;
  std::shared_ptr<VL3Layer> layer;
};

// The order of the result is part of the contract. The round trip gives the first layer (text) and
// the second (shape) their tags by index, and the extreme-number test counts back from the end to
// find the styled one. Add a new kind with both in mind.
std::vector<NamedLayer> layerOfEachKind(const std::string& fontPath) {
  // Built ahead of the table and captured by it. Transform type 19 is the warp that stores
  // envelope points; the round trip asserts that splines() is set, since otherwise no points would
  // be written and the comparison would prove little.
  auto splineLayer = shapeLayer(41, {{10, 20}, {200, 100}});
  splineLayer->transformUnit2D()->setTransformType(19);
  const struct {
    const char* name;
    std::function<std::shared_ptr<VL3Layer>()> make;
  } kinds[] = {
      {"text", [&] { return layerWithSource(VL3TextDataSource::initWithText(dejaVuText("Badge", fontPath)), {{30, 40}, {240, 80}}); }},
      {"shape", [] { return shapeLayer(22, {{0, 0}, {300, 600}}); }},
      {"image", [] { return layerWithSource(VL3ImageDataSource::initWithSourceImagePath("photo.png"), {{5, 5}, {64, 32}}); }},
      {"plain outline",
       [] {
         // The triangle spans 50 by 40, the same as the layer's frame, so the outline fits the
         // layer without scaling. It is wrapped as a plain outline source, the one kind whose
         // source changes its stored type on the way through a package.
         auto paths = std::make_shared<VLBezierPathArray>();
         vl::BezierPath triangle;
         triangle.moveTo({0, 0});
         triangle.lineTo({50, 0});
         triangle.lineTo({25, 40});
         triangle.closePath();
         paths->addObject(triangle);
         return layerWithSource(VL3DataSource::initWithBezierPathArray(paths), {{100, 100}, {50, 40}});
       }},
      {"arc warp",
       [] {
         // Gathers the layer's own settings (angle, flip, opacity, composite mode, hue, colorize)
         // on one layer, with values unlike a new layer's, so that a setting dropped by the writer
         // or reader shows up as a difference.
         auto layer = shapeLayer(17, {{60, 70}, {90, 90}});
         layer->transformUnit2D()->setTransformType(4);
         layer->transformUnit2D()->setFactor1(0.25);
         layer->setAngle(-30);
         layer->setFlipY(true);
         layer->setOpacity(0.5);
         layer->setCompositeOperation(3);
         layer->setHueAngle(0.1);
         layer->setColorize(true);
         return layer;
       }},
      {"spline warp", [&] { return splineLayer; }},
      {"styled",
       [] {
         // Every unit of the 2D style away from its defaults.
         auto layer = shapeLayer(17, {{20, 30}, {120, 80}});
         const auto& style = layer->styleUnit2D();
         // The fill is a gradient, yet the texture and shading units below get settings too. The
         // round trip thus also covers units that are not filling the shape at the moment, whose
         // settings must survive so the user can switch back to them.
         style->setFillType(VL3FillTypeGradient);
         style->setIsShadow(true);
         style->setIsInnerShadow(true);
         style->setIsGlow(true);
         style->setColorizeWithSolidColor(true);
         style->setColorizeColor(vl::Color::rgb(0.1, 0.7, 0.3, 0.9));
         const auto& gradient = style->gradientUnit();
         gradient->setType(2);
         gradient->setAngle(33);
         gradient->setOffset({0.25, -0.5});
         gradient->setGradient(vl::Gradient({vl::Color::rgb(1, 0, 0), vl::Color::rgb(0, 0, 1, 0.5)}));
         gradient->setCompositeMode(5);
         const auto& texture = style->textureUnit();
         // Names the same picture as the image layer and the mask, so three references in one
         // document lead to a single Resources/photo.png in the package.
         texture->setDataRef(std::string("photo.png"));
         texture->setKeyColor(vl::Color::rgb(0, 1, 0));
         texture->setType(1);
         texture->setTextureScale(2.5);
         texture->setPhase({3, 4});
         texture->setTextureAngle(12);
         const auto& shader = style->shaderUnit();
         shader->setRadiusHFFM(40);
         shader->setMinRadiusHFFM(5);
         shader->setRotate(15);
         shader->setAngleHue(0.4);
         shader->setShaderShape(2);
         const auto& stroke = style->strokeUnit();
         stroke->setIsStroke(true);
         // Two strokes with different colours, opacities and widths, 3 and 7, so that a loss of
         // one stroke or a swap of their order changes the stored list.
         stroke->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0.5, 0.2, 0.9), 3));
         stroke->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0.9, 0.9, 0.1, 0.5), 7));
         stroke->setStrokeStyle(2, 1);
         const auto& shadow = style->shadowUnit();
         shadow->setColor(vl::Color::rgb(0.2, 0.2, 0.2, 0.6));
         shadow->setBlur(9);
         shadow->setOffset(6);
         shadow->setAzimuth(135);
         const auto& inner = style->innerShadowUnit();
         inner->setWidth(4);
         inner->setCompositeOperationIndex(2);
         const auto& glow = style->glowUnit();
         glow->setColor(vl::Color::rgb(1, 0.8, 0));
         glow->setTintColor(vl::Color::rgb(0, 0.3, 0.6));
         glow->setIsTint(true);
         glow->setBlur(11);
         glow->setWidth(5);
         glow->setCompositeOperationIndex(3);
         const auto& mask = style->maskUnit();
         mask->setIsMask(true);
         mask->setIsInverse(true);
         mask->setBrightness(0.3);
         mask->setContrast(1.4);
         mask->setTextureScale(0.75);
         mask->setTextureAngle(20);
         mask->setPhase({1, 2});
         mask->setDataRef("photo.png");
         return layer;
       }},
  };
  // The factories run here, in table order, one call for each entry. The lambdas hold references
  // to locals of this function and must not outlive it.
  std::vector<NamedLayer> layers;
  for (const auto& kind : kinds) layers.push_back({kind.name, kind.make()});
  return layers;
}

}  // namespace

// A document with a layer of each kind saves as a package and reopens with
// the same dictionaries; the package holds the carried files and previews.
TEST(VL3DocumentPackageTest, LayerKindsRoundTripThroughThePackage) {
  const std::string fontPath = putCarriedFilesInTheSandbox();
  const std::vector<NamedLayer> kinds = layerOfEachKind(fontPath);
  // Guards the fixture itself: if the warp stopped carrying splines, later comparisons would still
  // pass while no longer testing stored envelope points.
  const auto spline = std::find_if(kinds.begin(), kinds.end(), [](const NamedLayer& k) { return std::string(k.name) == "spline warp"; });
  ASSERT_TRUE(spline != kinds.end() && spline->layer->transformUnit2D()->splines());  // the envelope's points are stored

  auto document = std::make_shared<VL3Document>();
  document->setSize({300, 600}, 1);
  int index = 0;
  for (const auto& kind : kinds) {
    // Tags by position: the text layer gets 103, the page-sized shape 100, the background tag, and
    // the remaining layers 0.
    auto layer = kind.layer;
    layer->setTitle(kind.name);
    // The shape covers the page: it is the background.
    layer->setTag(index == 0 ? 103 : (index == 1 ? 100 : 0));
    ++index;
    document->addLayer(layer);
  }
  document->addGroupSelection({"text", "shape"});
  // Taken before the save and later compared with the file on disk, so 691 has to be the build
  // number that writeToPath itself stores. If that number moves on, this call and the checks for
  // 691 below must move with it.
  const vl::Value written = document->documentDictionaryWithLayers(document->layers(), 691);
  const std::string path = scratch("kinds.vel3");
  std::string error;
  ASSERT_TRUE(document->writeToPath(path, kNative, &error)) << error;
  EXPECT_EQ(document->filePath(), path);

  // Layout of the package.
  for (const char* entry : {"doc.thread", "Resources/photo.png", "Resources/Fonts/Carried Sans.ttf",
                            "Quicklook/Preview.png", "Quicklook/Thumbnail.jpg"})
    EXPECT_TRUE(fs::is_regular_file(path + "/" + entry)) << entry;
  // Compares content and not just presence: the font must arrive byte for byte, under the file
  // name it had in the sandbox.
  EXPECT_EQ(readFile(path + "/Resources/Fonts/Carried Sans.ttf"), readFile(vltest::dejaVuSansPath()));
  // A 300 x 600 page: the preview 1600 high, the thumbnail 400.
  EXPECT_EQ(imageOf(path + "/Quicklook/Preview.png").size(), QSize(800, 1600));
  // The longer side takes the fixed size and the other follows the page: 300 * 1600 / 600 = 800
  // wide for the preview, and 300 * 400 / 600 = 200 for the thumbnail.
  EXPECT_EQ(imageOf(path + "/Quicklook/Thumbnail.jpg").size(), QSize(200, 400));
  // The page's shape layer covers the whole preview; its corner is transparent
  // only where the rounded rectangle leaves it out.
  const QImage preview = imageOf(path + "/Quicklook/Preview.png");
  // Samples the centre, well inside the page shape. The limit of 200 out of 255 tells drawn from
  // not drawn without depending on exact blending.
  EXPECT_GT(qAlpha(preview.pixel(400, 800)), 200);
  EXPECT_EQ(qAlpha(preview.pixel(0, 0)), 0);

  // The stored dictionary is a plain XML property list, read by Python's plistlib.
  std::string out;
  // An independent reader guards against a writer and a reader that agree with each other on a
  // form nobody else accepts. It needs python3 on the path of the test machine; an exit status
  // other than 0 stops the test here.
  ASSERT_EQ(vltest::runCommand("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                               "print(d['version'], d['document size'], len(d['layers']), d['group selection'])\" '" +
                                   path + "/doc.thread'",
                               &out),
            0);
  // The page is stored as text and not as two numbers, the seven layers are the seven kinds, and
  // the group selection is a list of lists because a document can hold several groups.
  EXPECT_EQ(out, "691 {300, 600} 7 [['text', 'shape']]\n");

  auto reopened = reopen(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->size(), (vl::Size{300, 600}));
  EXPECT_EQ(reopened->units(), 1);
  EXPECT_EQ(reopened->buildVersion(), 691);
  // The file must equal the dictionary built before the save, which shows that writing neither
  // adds nor changes a key compared with documentDictionaryWithLayers.
  EXPECT_EQ(vl::PropertyList::readFile(path + "/doc.thread"), written);
  ASSERT_EQ(reopened->layers().size(), kinds.size());
  const vl::Value reread = reopened->documentDictionaryWithLayers(reopened->layers(), 691);
  for (size_t i = 0; i < kinds.size(); ++i) {
    // A copy, because the entry for the plain outline is edited below before it is compared; the
    // original in "written" is needed again for the document keys.
    vl::Value expected = written[key_documentLayers].at(i);
    if (std::string(kinds[i].name) == "plain outline") {
      // A stored plain outline comes back as a shape source holding that outline.
      const vl::Value& source = reread[key_documentLayers].at(i)[key_dataSource];
      EXPECT_EQ(source[key_sourceType].integerValue(), VL3DataSource::Shape);
      EXPECT_EQ(source[key_path], expected[key_dataSource][key_path]);
      // After the two checks on the source, it is replaced by the reread one. The comparison below
      // then still covers the other keys of this layer instead of skipping it altogether.
      expected.mutableDictionary()[key_dataSource] = source;
    }
    EXPECT_EQ(reread[key_documentLayers].at(i), expected) << kinds[i].name;
    if (std::string(kinds[i].name) == "styled") {
      // The style's settings were stored, not the defaults.
      auto plain = shapeLayer(17, {{20, 30}, {120, 80}});
      // Without this check the round trip could pass with a style that was written and read as
      // plain defaults. The comparison layer has the same shape and frame, so a difference comes
      // from the style settings.
      EXPECT_NE(expected[key_styleUnit], plain->serialize()[key_styleUnit]);
      EXPECT_EQ(reopened->layers()[i]->styleUnit2D()->strokeUnit()->countStroke(),
                document->layers()[i]->styleUnit2D()->strokeUnit()->countStroke());
      // Asks for at least the two strokes added in layerOfEachKind, whatever the unit holds from
      // the start.
      EXPECT_GE(reopened->layers()[i]->styleUnit2D()->strokeUnit()->countStroke(), 2u);
    }
  }
  // The layers were compared one by one above because of the outline exception, so the document's
  // remaining keys are checked by name here. A new document-level key needs to be added to this
  // list to be covered.
  for (const char* key : {"version", key_documentSize, key_documentUnits, key_documentGroupSelection, key_styleHueAngle})
    EXPECT_EQ(reread[key], written[key]) << key;
  // The carried files were unpacked into the document's own folder.
  ASSERT_FALSE(reopened->resourcesFolder().empty());
  EXPECT_EQ(readFile(reopened->resourcesFolder() + "/photo.png"), readFile(path + "/Resources/photo.png"));

  // Saving the reopened document again gives the same dictionary.
  const std::string second = scratch("kinds-again.vel3");
  // The second save starts from a document whose files were unpacked, not from the sandbox
  // originals. It shows that the stored form has settled: what was read once is written again
  // without change, the converted outline included.
  ASSERT_TRUE(reopened->writeToPath(second, kNative, &error)) << error;
  EXPECT_EQ(vl::PropertyList::readFile(second + "/doc.thread"), reread);
  EXPECT_EQ(readFile(second + "/Resources/photo.png"), readFile(path + "/Resources/photo.png"))
      << "a reopened document carries its files again";
}

namespace {

// The red, green, blue bytes of a one-pixel rendering of the image.
std::array<int, 3> averageColour(const vl::ImagePtr& image) {
  // A missing image or bitmap gives -1 three times, which no real colour can equal, so a lookup
  // failure appears as a plain mismatch and the caller needs no null check. The pictures in these
  // tests have one flat colour, so a single pixel is enough to identify them.
  if (!image) return {-1, -1, -1};
  auto bitmap = image->renderedBitmap(1, 1);
  if (!bitmap) return {-1, -1, -1};
  const uint8_t* p = bitmap->bitmapData();
  return {p[0], p[1], p[2]};
}

}  // namespace

// A reopened document's image layer and texture find their pictures in the
// document's own files, and two documents carrying different files of one
// name each see their own.
TEST(VL3DocumentPackageTest, ReopenedDocumentsSeeTheirOwnPictures) {
  fs::create_directories(VLWorkspace::getSandboxResourcesPath());
  const std::string sandboxPhoto = VLWorkspace::getSandboxResourcesPath() + "/photo.png";
  const struct {
    QColor colour;
    const char* file;
  } saved[] = {{QColor(200, 30, 30), "red.vel3"}, {QColor(30, 30, 200), "blue.vel3"}};
  std::vector<std::string> paths;
  for (const auto& entry : saved) {
    QImage picture(16, 8, QImage::Format_ARGB32);
    picture.fill(entry.colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(sandboxPhoto)));
    // Both rounds use the name "photo.png", so its registry entry is reset. Otherwise a picture
    // registered in the red round could stand in for the blue one and both packages would appear
    // to hold the same colour.
    vl::Image::registerImage("photo.png", nullptr);
    auto document = std::make_shared<VL3Document>();
    document->setSize({100, 100}, 1);
    auto layer = layerWithSource(VL3ImageDataSource::initWithSourceImagePath("photo.png"), {{0, 0}, {16, 8}});
    // The same name is used for the source and for the texture, since the two have separate
    // lookups and both must end in the document's own folder.
    layer->styleUnit2D()->textureUnit()->setDataRef(std::string("photo.png"));
    document->addLayer(layer);
    paths.push_back(scratch(entry.file));
    std::string error;
    ASSERT_TRUE(document->writeToPath(paths.back(), kNative, &error)) << error;
  }
  // Nothing left in the shared folder: only the packages hold the pictures.
  fs::remove(sandboxPhoto);

  // Both documents are opened before either is checked and stay open together. Checking one at a
  // time would miss the case where the second open replaces the first one's picture under the
  // shared name.
  std::vector<std::shared_ptr<VL3Document>> reopened;
  for (const auto& path : paths) reopened.push_back(reopen(path));
  for (size_t i = 0; i < std::size(saved); ++i) {
    ASSERT_TRUE(reopened[i]);
    ASSERT_EQ(reopened[i]->layers().size(), 1u);
    const auto& layer = reopened[i]->layers().front();
    auto source = std::dynamic_pointer_cast<VL3ImageDataSource>(layer->dataSource());
    ASSERT_TRUE(source);
    // The source keeps the bare name; the folder in which it is looked up is held apart from it.
    // If the full path were stored, the next save would write a path to a temporary folder into
    // the file.
    EXPECT_EQ(source->imagePath(), "photo.png");
    const std::array<int, 3> want = {saved[i].colour.red(), saved[i].colour.green(), saved[i].colour.blue()};
    const vl::ImagePtr image = source->sourceImage();
    ASSERT_TRUE(image) << saved[i].file;
    EXPECT_EQ(image->size(), (vl::Size{16, 8}));
    EXPECT_EQ(averageColour(image), want) << saved[i].file;
    EXPECT_EQ(averageColour(layer->styleUnit2D()->textureUnit()->texture()), want) << saved[i].file;
    // The stored name is unchanged.
    EXPECT_EQ(layer->serialize()[key_dataSource][key_image_path].stringValue(), "photo.png");
  }
}

// An empty document leaves its optional keys out altogether instead of writing empty lists, and a
// reader has to accept their absence. The size and the units still come back, since they do not
// depend on layers.
TEST(VL3DocumentPackageTest, EmptyDocumentAndTemplatesCarryNoResources) {
  VL3Document empty;
  empty.setSize({640, 480}, 4);
  const std::string path = scratch("empty.vel3");
  ASSERT_TRUE(empty.writeToPath(path, kNative));
  EXPECT_FALSE(fs::exists(path + "/Resources"));
  const vl::Value stored = vl::PropertyList::readFile(path + "/doc.thread");
  EXPECT_FALSE(stored.contains(key_documentLayers));
  EXPECT_FALSE(stored.contains(key_documentGroupSelection));
  auto reopened = reopen(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->size(), (vl::Size{640, 480}));
  EXPECT_EQ(reopened->units(), 4);
  EXPECT_TRUE(reopened->layers().empty());

  // A template keeps no copies even when a layer uses a file.
  fs::create_directories(VLWorkspace::getSandboxResourcesPath());
  // The content is no picture on purpose: carrying a file is a plain copy by name and must not
  // depend on whether the image can be decoded.
  writeFile(VLWorkspace::getSandboxResourcesPath() + "/tile.png", "not really a picture");
  VL3Document withImage;
  withImage.addLayer(layerWithSource(VL3ImageDataSource::initWithSourceImagePath("tile.png"), {{0, 0}, {10, 10}}));
  // The setting is global to the process. It is switched on for this one call and off again before
  // anything is asserted, because a leftover true would make later saves drop their resources.
  vl::UserDefaults::standardUserDefaults().setBool(true, "VLSaveAsTemplate");
  auto templatePackage = withImage.fileWrapperOfType(kNative);
  vl::UserDefaults::standardUserDefaults().setBool(false, "VLSaveAsTemplate");
  ASSERT_TRUE(templatePackage);
  EXPECT_FALSE(templatePackage->childNamed("Resources"));
  // The same document saved as an ordinary package does carry the file, so its absence above comes
  // from the template setting and not from a failed lookup.
  auto package = withImage.fileWrapperOfType(kNative);
  ASSERT_TRUE(package && package->childNamed("Resources"));
  EXPECT_TRUE(package->childNamed("Resources")->childNamed("tile.png"));
  // Only the native type is a package: an export type is one file of its
  // own data, and a type nobody writes fails with an error.
  std::string error;
  auto exported = withImage.fileWrapperOfType("public.png", &error);
  ASSERT_TRUE(exported) << error;
  EXPECT_TRUE(exported->isRegularFile());
  EXPECT_FALSE(exported->isDirectory());
  EXPECT_FALSE(withImage.fileWrapperOfType("public.no-such-type", &error));
  EXPECT_FALSE(error.empty());
}

// Version rules, background repair and the page taken from the first layer.
TEST(VL3DocumentPackageTest, LoadingRules) {
  // Takes the size first and the origin second, while shapeLayer's frame has them the other way
  // round. The tag is set explicitly so that a tag changed by the loader can be told from a stored
  // one.
  auto layerDict = [](vl::Size size, vl::Point origin, int64_t tag) {
    auto layer = shapeLayer(41, {origin, size});
    layer->setTag(tag);
    return layer->serialize();
  };
  // Version 162 is the lowest that keeps its layers: 161 or no version gives none and the page 540
  // x 300. A first layer becomes the background (tag 100) when its position and size differ from
  // the page by less than one point: 400.5 against 400 with y at 0.9 passes, 401.5 is 1.5 off, and
  // x at exactly 1 fails. A page of zero size takes the layer's 120 x 80.
  const struct {
    const char* name;
    vl::Value version;  // null: no "version" key
    vl::Size page;
    vl::Value layer;
    size_t layers;
    int64_t tag;        // of the first layer read
    vl::Size pageAfter;
  } cases[] = {
      {"no version", vl::Value(), {400, 200}, layerDict({400, 200}, {0, 0}, 0), 0, 0, {540, 300}},
      {"version 161", vl::Value(161), {400, 200}, layerDict({400, 200}, {0, 0}, 0), 0, 0, {540, 300}},
      {"version 162", vl::Value(162), {400, 200}, layerDict({10, 10}, {3, 3}, 5), 1, 5, {400, 200}},
      {"background within a point", vl::Value(691), {400, 200}, layerDict({400.5, 200}, {0, 0.9}, 0), 1, 100, {400, 200}},
      {"1.5 points off is no background", vl::Value(691), {400, 200}, layerDict({401.5, 200}, {0, 0}, 0), 1, 0, {400, 200}},
      {"x must be under a point", vl::Value(691), {400, 200}, layerDict({400, 200}, {1, 0}, 0), 1, 0, {400, 200}},
      {"zero page takes the first layer", vl::Value(691), {0, 0}, layerDict({120, 80}, {30, 40}, 0), 1, 100, {120, 80}},
  };
  for (const auto& c : cases) {
    vl::Dictionary d;
    // The key is left out instead of being stored as null, since a file from before versions were
    // written has no such key.
    if (!c.version.isNull()) d["version"] = c.version;
    d[key_documentSize] = vl::stringFromSize(c.page);
    d[key_documentLayers] = vl::Array{c.layer};
    VL3Document document;
    // Loading reports success for the old versions too: a document that is too old opens empty and
    // is not an error.
    EXPECT_TRUE(document.loadDocumentData(vl::Value(d))) << c.name;
    ASSERT_EQ(document.layers().size(), c.layers) << c.name;
    EXPECT_EQ(document.size(), c.pageAfter) << c.name;
    if (c.layers > 0) {
      EXPECT_EQ(document.layers()[0]->tag(), c.tag) << c.name;
    }
  }
  // The first layer is moved to the page origin when it gives the page.
  VL3Document zero;
  zero.loadDocumentData(vl::Value(vl::Dictionary{{"version", vl::Value(691)},
                                                 {key_documentSize, vl::Value("{0, 0}")},
                                                 {key_documentLayers, vl::Array{layerDict({120, 80}, {30, 40}, 0)}}}));
  ASSERT_EQ(zero.layers().size(), 1u);
  // The stored origin was 30, 40. Moving it to 0, 0 is also what lets the layer cover the new page
  // and count as its background.
  EXPECT_EQ(zero.layers()[0]->originPoint(), (vl::Point{0, 0}));
  // The page takes the layer's extent, shadow included, and the layer moves
  // so that its extent starts at the page origin.
  auto shadowed = shapeLayer(41, {{30, 40}, {120, 80}});
  // Blur 5 and offset 3 together widen the extent by 8 on each side. The page becomes 120 + 16 =
  // 136 by 80 + 16 = 96. The extent began at 30 - 8 = 22 and 40 - 8 = 32; shifting it to zero
  // leaves the layer's own origin at 8, 8 and its size untouched.
  shadowed->styleUnit2D()->setIsShadow(true);
  shadowed->styleUnit2D()->shadowUnit()->setBlur(5);
  shadowed->styleUnit2D()->shadowUnit()->setOffset(3);
  VL3Document fromExtent;
  fromExtent.loadDocumentData(vl::Value(vl::Dictionary{{"version", vl::Value(691)},
                                                       {key_documentSize, vl::Value("{0, 0}")},
                                                       {key_documentUnits, vl::Value(2)},
                                                       {key_documentLayers, vl::Array{shadowed->serialize()}}}));
  ASSERT_EQ(fromExtent.layers().size(), 1u);
  // Compared with a tolerance because the extent comes out of floating-point sums; the layer's own
  // size below is passed through and must match exactly.
  EXPECT_NEAR(fromExtent.size().width, 136, 1e-9);
  EXPECT_NEAR(fromExtent.size().height, 96, 1e-9);
  EXPECT_EQ(fromExtent.units(), 2);
  EXPECT_NEAR(fromExtent.layers()[0]->originPoint().x, 8, 1e-9);
  EXPECT_NEAR(fromExtent.layers()[0]->originPoint().y, 8, 1e-9);
  EXPECT_EQ(fromExtent.layers()[0]->size(), (vl::Size{120, 80}));

  // A broken layer is left out with its index; the rest loads.
  vl::LogCapture log;
  // The capture is set up after the loads above and just before the one under test.
  VL3Document partly;
  partly.loadDocumentData(vl::Value(vl::Dictionary{
      {"version", vl::Value(691)},
      {key_documentLayers, vl::Array{layerDict({10, 10}, {0, 0}, 7), vl::Value("not a layer"), layerDict({5, 5}, {0, 0}, 8)}}}));
  ASSERT_EQ(partly.layers().size(), 2u);
  // The third stored entry is now the second layer. The log reports the index in the stored list,
  // which is not the index in layers() once an entry has been dropped.
  EXPECT_EQ(partly.layers()[1]->tag(), 8);
  EXPECT_TRUE(log.contains("document parser: error in layer index 1"));
}

// Hand-written package of a build before the current layer format.
TEST(VL3DocumentPackageTest, OlderLayerFixtureGoesThroughTheOlderReader) {
  // The fixture's version 410 is above the limit of 162 but below the current layer format, so its
  // layers are read and converted. The checks follow the stored order: backdrop, star, a layer
  // with an unknown source, an old photo and a custom icon.
  auto document = reopen(vltest::fixturePath("documents/older-layers.vel3"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->buildVersion(), 410);
  EXPECT_EQ(document->size(), (vl::Size{400, 200}));
  EXPECT_EQ(document->units(), 1);
  ASSERT_EQ(document->layers().size(), 5u);

  const auto& backdrop = document->layers()[0];
  EXPECT_EQ(backdrop->title(), "Backdrop");
  EXPECT_EQ(backdrop->tag(), 100) << "covers the page within a point";
  // Composite modes are renumbered for older files, so the stored number cannot be compared with
  // the one in memory. The star below, which ends at 18, goes through the same conversion.
  EXPECT_EQ(backdrop->compositeOperation(), 0) << "older numbering 2 maps to normal";
  EXPECT_FALSE(backdrop->isFlipX()) << "missing flags read as off";

  const auto& star = document->layers()[1];
  EXPECT_EQ(star->originPoint(), (vl::Point{40, 30}));
  EXPECT_EQ(star->size(), (vl::Size{120, 90}));
  EXPECT_EQ(star->angle(), 15);
  EXPECT_TRUE(star->isFlipX());
  EXPECT_FALSE(star->isVisible()) << "the older reader reads a missing 'layer visible' as hidden";
  EXPECT_EQ(star->opacity(), 0.75);
  EXPECT_EQ(star->compositeOperation(), 18);
  EXPECT_EQ(star->tag(), 103);
  auto shape = std::dynamic_pointer_cast<VL3ShapeDataSource>(star->dataSource());
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->shape()->type(), 20);
  EXPECT_EQ(star->transformUnit2D()->transformType(), 4);
  EXPECT_DOUBLE_EQ(star->transformUnit2D()->factor1(), 0.25);

  // The layer keeps its place in the list with a null source, so the photo and the icon stay at
  // indexes 3 and 4. Code that walks layers has to allow for a layer without a source.
  EXPECT_FALSE(document->layers()[2]->dataSource()) << "an unknown source header gives no source";

  // A picture shown through a transparent colour fill becomes a rectangle
  // with the picture as its stretched texture, found in the document's files.
  const auto& photo = document->layers()[3];
  EXPECT_EQ(photo->title(), "Old photo");
  EXPECT_EQ(photo->tag(), VL3LayerTagImage);
  auto rectangle = std::dynamic_pointer_cast<VL3ShapeDataSource>(photo->dataSource());
  ASSERT_TRUE(rectangle);
  EXPECT_EQ(rectangle->shape()->type(), 41);
  const auto& photoStyle = photo->styleUnit2D();
  EXPECT_EQ(photoStyle->fillType(), VL3FillTypeTexture);
  EXPECT_EQ(photoStyle->textureUnit()->type(), VL3TextureUnit::kStretch);
  EXPECT_EQ(photoStyle->textureUnit()->dataRef(), std::optional<std::string>("old-photo.png"));
  // The search folder has to be set on the converted texture as well, because it did not exist as
  // a texture in the file; without it the picture would be looked for outside the document.
  EXPECT_EQ(photoStyle->textureUnit()->searchFolder(), document->resourcesFolder());
  const vl::ImagePtr texture = photoStyle->textureUnit()->texture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->size(), (vl::Size{8, 4}));
  EXPECT_EQ(photoStyle->dataProvider(), photo->dataProvider2D()) << "the style draws the layer's provider";

  // A custom icon comes back as its stored outline; its older style was read
  // with the older rules (a shading turn stored in turns, not degrees).
  const auto& icon = document->layers()[4];
  ASSERT_TRUE(icon->dataSource());
  EXPECT_EQ(icon->dataSource()->sourceType(), VL3DataSource::Plain);
  EXPECT_TRUE(icon->dataSource()->isPlaceholderForBezierPath());
  auto outline = icon->dataSource()->bezierPathArray();
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->count(), 1u);
  EXPECT_EQ(outline->objectAtIndex(0)->elementCount(), 4u);
  EXPECT_EQ(icon->tag(), 0) << "only pictures become image layers";
  EXPECT_EQ(icon->styleUnit2D()->fillType(), VL3FillTypeShading);
  // The current unit holds degrees, so 90 here is a quarter turn. Reading the older number by the
  // current rule would leave the shading almost unturned.
  EXPECT_DOUBLE_EQ(icon->styleUnit2D()->shaderUnit()->rotate(), 90);
  const vl::Color fill = icon->styleUnit2D()->gradientUnit()->color();
  EXPECT_EQ((std::array<double, 4>{fill.red(), fill.green(), fill.blue(), fill.alpha()}),
            (std::array<double, 4>{1, 0, 0, 1}));

  // Saved again, the layers are in the current format.
  vl::Value current = layerDictionaries(*document);
  const std::string path = scratch("upgraded.vel3");
  ASSERT_TRUE(document->writeToPath(path, kNative));
  EXPECT_TRUE(fs::is_regular_file(path + "/Resources/old-photo.png")) << "the texture is carried again";
  auto upgraded = reopen(path);
  ASSERT_TRUE(upgraded);
  const vl::Value reread = layerDictionaries(*upgraded);
  // The icon's plain outline comes back as a shape source holding that outline.
  const vl::Value& iconSource = reread.at(4)[key_dataSource];
  EXPECT_EQ(iconSource[key_sourceType].integerValue(), VL3DataSource::Shape);
  EXPECT_EQ(iconSource[key_path], current.at(4)[key_dataSource][key_path]);
  // Puts the reread source in place of the icon's, after its outline has been compared, so that
  // one equality can cover the whole list of layers.
  current.mutableArray()[4].mutableDictionary()[key_dataSource] = iconSource;
  EXPECT_EQ(reread, current);
  // The layer version is raised by the save, which means the next open takes the current reader
  // and the conversion happens once.
  EXPECT_EQ(upgraded->layers()[1]->serialize()[key_layerVersion].doubleValue(), 691);
}

// A file that is too old still opens: the layers are dropped and the page falls back to 540 x 300,
// as in the version cases of LoadingRules. The build version still reports the 161 that was
// stored, so a caller can tell why the document is empty.
TEST(VL3DocumentPackageTest, DocumentBelowVersion162LoadsEmpty) {
  auto document = reopen(vltest::fixturePath("documents/below-162.vel3"));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->layers().empty());
  EXPECT_EQ(document->size(), (vl::Size{540, 300}));
  EXPECT_EQ(document->units(), 3);
  EXPECT_EQ(document->buildVersion(), 161);
}

// The older format has two names, an identifier and a type name, and both must lead to the same
// reader. The opened document takes the native type and has no path, so a plain save cannot write
// the new format over the older file.
TEST(VL3DocumentPackageTest, PreviousGenerationOpensAsUntitledNativeDocument) {
  const std::string path = scratch("old.velloradocument");
  // Only doc.thread is copied and the package has no Resources folder, so the test also shows that
  // the layers load when their pictures cannot be found.
  writeFile(path + "/doc.thread", readFile(vltest::fixturePath("documents/older-layers.vel3/doc.thread")));
  for (const char* type : {VL3Document::previousGenerationType, VL3Document::previousGenerationTypeName}) {
    auto document = VL3Document::initWithContentsOfURL(path, type);
    ASSERT_TRUE(document) << type;
    EXPECT_EQ(document->layers().size(), 5u);
    EXPECT_EQ(document->fileType(), kNative);
    EXPECT_TRUE(document->filePath().empty()) << "saving asks for a new name";
    EXPECT_FALSE(document->isDocumentEdited());
  }
  // The same folder that opened twice above is refused under a type that cannot be read: the
  // caller's type decides, not the content.
  EXPECT_FALSE(VL3Document::initWithContentsOfURL(path, "public.png"));
}

// A failed read must do three things together: fill in the error for the caller, write a log line,
// and leave no unpack folder behind. The array case matters because its text is a well-formed
// property list and is refused for its root alone.
TEST(VL3DocumentPackageTest, UnreadablePackagesFailWithALogLine) {
  const struct {
    const char* name;
    const char* docThread;  // null: no entry
    const char* logged;
  } cases[] = {
      {"no doc.thread", nullptr, "error parsing document file"},
      {"not a property list", "<plist><dict><key>a</key>", "error parsing document file: "},
      {"array root", "<plist><array/></plist>", "error parsing document file: the root is not a dictionary"},
  };
  for (const auto& c : cases) {
    // The name is reused, and scratch() empties the folder for each case. Without that the first
    // case, which has no doc.thread, would depend on what an earlier run left there.
    const std::string path = scratch("broken.vel3");
    fs::create_directories(path);
    if (c.docThread) writeFile(path + "/doc.thread", c.docThread);
    vl::LogCapture log;
    std::string error;
    VL3Document document;
    EXPECT_FALSE(document.readFromPath(path, kNative, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    EXPECT_TRUE(document.resourcesFolder().empty()) << c.name;
  }
}

// Names and paths from a document never reach outside its package or its
// own unpack folder, and two open documents keep their files apart.
TEST(VL3DocumentPackageTest, CarriedFilesStayConfined) {
  const std::string outside = scratch("outside-secret.png");
  writeFile(outside, "secret");
  auto document = std::make_shared<VL3Document>();
  // Three ways out of the resources folder: climbing with "..", an absolute path to a file that
  // does exist, and an absolute system path. The first two have a real file to copy, so an empty
  // result is not just a failed lookup.
  for (const std::string& reference : {std::string("../../outside-secret.png"), outside, std::string("/etc/passwd")})
    document->addLayer(layerWithSource(VL3ImageDataSource::initWithSourceImagePath(reference), {{0, 0}, {10, 10}}));
  vl::LogCapture log;
  auto package = document->fileWrapperOfType(kNative);
  ASSERT_TRUE(package);
  std::map<std::string, std::shared_ptr<vl::FileWrapper>> files;
  // The wrapper tree is flattened into one map of relative paths, so a stray file would be found
  // at any depth. No Resources child at all also satisfies the test, since then nothing was
  // copied.
  if (auto resources = package->childNamed("Resources")) VLToolBox::expandWrapper(resources, "", files);
  EXPECT_TRUE(files.empty()) << files.size() << " outside files were copied";
  EXPECT_TRUE(log.contains("is not copied"));

  // Two packages carrying different files under one name.
  auto packageWith = [](const std::string& bytes, const std::string& preset) {
    auto wrapper = vl::FileWrapper::makeDirectory();
    wrapper->addRegularFile(vl::Data{'<', 'p', 'l', 'i', 's', 't', '>', '<', 'd', 'i', 'c', 't', '/', '>', '<', '/',
                                     'p', 'l', 'i', 's', 't', '>'},
                            "doc.thread");
    auto resources = vl::FileWrapper::makeDirectory();
    resources->setPreferredFilename("Resources");
    resources->addRegularFile(vl::Data(bytes.begin(), bytes.end()), "same.png");
    auto shaders = vl::FileWrapper::makeDirectory();
    shaders->setPreferredFilename("Shaders");
    auto custom = vl::FileWrapper::makeDirectory();
    custom->setPreferredFilename("Custom");
    custom->addRegularFile(vl::Data(preset.begin(), preset.end()), "mine.xml");
    shaders->addFileWrapper(custom);
    resources->addFileWrapper(shaders);
    wrapper->addFileWrapper(resources);
    return wrapper;
  };
  const std::string userPreset = VLWorkspace::getSandboxDataPath() + "/Shaders/Custom/mine.xml";
  // The user's file exists before either package is opened, under the same name as the carried
  // preset. This sets up the conflict that is checked after both opens.
  writeFile(userPreset, "the user's own preset");
  const std::string pathA = scratch("a.vel3"), pathB = scratch("b.vel3");
  ASSERT_TRUE(packageWith("first", "from a document")->writeToPath(pathA, true));
  ASSERT_TRUE(packageWith("second", "from a document")->writeToPath(pathB, true));
  auto a = reopen(pathA);
  auto b = reopen(pathB);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->resourcesFolder(), b->resourcesFolder());
  EXPECT_EQ(readFile(a->resourcesFolder() + "/same.png"), "first");
  EXPECT_EQ(readFile(b->resourcesFolder() + "/same.png"), "second");
  // Neither open may replace a preset the user already has, even though both packages carry other
  // content under that name.
  EXPECT_EQ(readFile(userPreset), "the user's own preset");
  // Presets are treated apart from pictures: they are not unpacked into the document's folder but
  // go to the user's preset folder when the name is free there, as the last step of this test
  // shows.
  EXPECT_FALSE(fs::exists(a->resourcesFolder() + "/Shaders/Custom/mine.xml"));

  // Closing a document removes its files; the other keeps its own.
  const std::string folderA = a->resourcesFolder();
  a->close();
  EXPECT_FALSE(fs::exists(folderA));
  EXPECT_EQ(readFile(b->resourcesFolder() + "/same.png"), "second");
  // Copied for the same reason, and more pressingly: b.reset() releases the document that owns the
  // string.
  const std::string folderB = b->resourcesFolder();
  b.reset();
  EXPECT_FALSE(fs::exists(folderB)) << "a released document removes its folder too";

  // A preset the user does not have yet is installed.
  fs::remove(userPreset);
  auto c = reopen(pathA);
  // The mirror of the conflict above: the same package, opened once the user's file is gone, now
  // writes its preset there.
  EXPECT_EQ(readFile(userPreset), "from a document");
}

// A save that fails half way leaves the previous package byte for byte.
TEST(VL3DocumentPackageTest, FailedSaveLeavesThePreviousPackage) {
  auto document = std::make_shared<VL3Document>();
  // A page of 1000 x 1000 with a shape across it, so that the preview is a much larger file than
  // doc.thread. The failure below depends on that gap in size.
  document->setSize({1000, 1000});
  document->addLayer(shapeLayer(17, {{0, 0}, {1000, 1000}}));
  const std::string path = scratch("kept.vel3");
  ASSERT_TRUE(document->writeToPath(path, kNative));
  const auto before = snapshot(path);
  ASSERT_GE(before.count("Quicklook/Preview.png"), 1u);
  // Measured on the first save and used as the base for the limit, so the test adapts when the
  // stored form of a layer grows.
  const size_t docThreadSize = before.at("doc.thread").size();

  // The next save changes the document; its files may not grow beyond the
  // size of doc.thread, so the preview write fails after doc.thread was written.
  document->addLayer(shapeLayer(41, {{10, 10}, {500, 200}}));
  // RLIMIT_FSIZE applies to the whole process, and a write beyond it raises SIGXFSZ, whose default
  // action ends the program. With the signal ignored, the write fails with an ordinary error that
  // the save can report. The signal is therefore ignored before the limit is lowered, and its
  // handler restored after the limit is lifted.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The extra 4096 bytes leave room for the layer just added, so doc.thread is still written in
  // full and the save stops later, at the preview. Only the soft limit is lowered; the hard one
  // stays, which allows the old value to be set again without special rights.
  small.rlim_cur = docThreadSize + 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  vl::LogCapture log;
  std::string error;
  // The result is kept in a variable and judged after the limit is gone, so that a failing check
  // does not have to write its message while file sizes are restricted.
  const bool saved = document->writeToPath(path, kNative, &error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved) << "a failed save reports failure";
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(log.lines().empty());
  // Compares names and bytes of the whole package. A save that wrote into the package in place
  // would already have replaced doc.thread with the new layer.
  EXPECT_EQ(snapshot(path), before);
  // Nothing is left beside the target.
  size_t entries = 0;
  // Counts names that contain the target's name, not just those equal to it, so a temporary folder
  // such as ".kept.vel3.tmp-" with an ending would raise the count to 2.
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    entries += entry.path().filename().string().find("kept.vel3") != std::string::npos;
  EXPECT_EQ(entries, 1u);

  // A target whose folder cannot be made: also a failure, nothing written.
  const std::string blocker = scratch("not-a-folder");
  // A regular file stands where a folder would be needed, so creating the path below it must fail,
  // whatever rights the test runs with.
  writeFile(blocker, "x");
  EXPECT_FALSE(document->writeToPath(blocker + "/doc.vel3", kNative, &error));
  EXPECT_EQ(readFile(blocker), "x");

  // Once the limit is gone the same save succeeds.
  ASSERT_TRUE(document->writeToPath(path, kNative, &error)) << error;
  // The retry has to differ from the first package because it includes the layer added before the
  // failed attempt. The document in memory was not harmed by the failure.
  EXPECT_NE(snapshot(path), before);
}

// Opening a document clears away the folders its stopped saves left beside it.
TEST(VL3DocumentPackageTest, OpeningRemovesTheFoldersOfStoppedSaves) {
  VL3Document document;
  document.setSize({300, 200});
  document.addLayer(shapeLayer(41, {{10, 10}, {100, 50}}));
  const std::string path = scratch("reopened.vel3");
  ASSERT_TRUE(document.writeToPath(path, kNative));
  const fs::path beside = fs::path(path).parent_path();
  // A leftover with content, including a subfolder, so that its removal has to be recursive.
  fs::create_directories(beside / ".reopened.vel3.tmp-Qx7Lm2" / "Resources");
  writeFile((beside / ".reopened.vel3.tmp-Qx7Lm2" / "doc.thread").string(), "half");
  // Looks almost like a leftover, but its ending has five characters where the other has six. It
  // must survive: the cleanup goes by the exact form of its temporary names, so that it does not
  // delete a folder of the user's that merely begins alike.
  fs::create_directory(beside / ".reopened.vel3.tmp-short");

  VL3Document reopened;
  std::string error;
  ASSERT_TRUE(reopened.readFromPath(path, kNative, &error)) << error;
  EXPECT_EQ(reopened.layers().size(), 1u);
  EXPECT_FALSE(fs::exists(beside / ".reopened.vel3.tmp-Qx7Lm2"));
  EXPECT_TRUE(fs::exists(beside / ".reopened.vel3.tmp-short"));
}

// Previews are F pixels on the longer side of the page, within the limits of
// a drawing surface for pages of extreme proportions.
TEST(VL3DocumentPackageTest, PreviewSizes) {
  // The fit is the length of the longer side. For 600 x 300 a fit of 3200 gives 3200 x 1600; for
  // 2000 x 300 it is 1600 * 2000 / 300 = 10666.7, rounded to 10667, again with 1600 for the
  // height. The 10000 x 1 page would need 16,000,000 x 1600 pixels, so there the result is checked
  // against the limits alone.
  const struct {
    vl::Size page;
    double fit;
    int width, height;  // 0: only the limits are checked
  } cases[] = {
      {{300, 600}, 1600, 800, 1600},
      {{600, 300}, 1600 * 2, 3200, 1600},
      {{2000, 300}, 1600 * (2000.0 / 300), 10667, 1600},
      {{10000, 1}, 1600 * 10000.0, 0, 0},
  };
  for (const auto& c : cases) {
    VL3Document document;
    document.setSize(c.page);
    // The layer fills the page, so the middle pixel must be opaque. A preview of the right size
    // but with nothing drawn would fail.
    document.addLayer(shapeLayer(41, {{0, 0}, c.page}));
    std::optional<QImage> image = document.previewImageWithFitSize(c.fit, 1);
    ASSERT_TRUE(image) << c.page.width;
    if (c.width > 0) {
      EXPECT_EQ(image->size(), QSize(c.width, c.height)) << c.page.width;
      EXPECT_GT(qAlpha(image->pixel(c.width / 2, c.height / 2)), 200) << "the page's rectangle is drawn";
    } else {
      EXPECT_LE(image->width(), 32767);
      // The product is formed as a double, so an oversized image would be reported as too large
      // instead of overflowing an int.
      EXPECT_LE(static_cast<double>(image->width()) * image->height(), 64e6);
    }
  }
  VL3Document noPage;
  // A page without width has no proportion to fit, so there is no image at all rather than one of
  // zero size.
  noPage.setSize({0, 100});
  EXPECT_FALSE(noPage.previewImageWithFitSize(1600, 1));
}

// Two other ways for layers to enter the program: a list on the pasteboard, and a package that
// holds a single layer. Both are lenient in parts but strict about the root: a bad element is
// skipped, while a dictionary in place of the list gives no result.
TEST(VL3DocumentPackageTest, PasteboardLayersAndOneLayerPackages) {
  const vl::Value good = shapeLayer(41, {{1, 2}, {30, 40}})->serialize();
  // The number 3 between two good layers is the bad element. Two layers must come out, so the
  // reader goes on after it instead of stopping there.
  auto data = vl::PropertyList::write(vl::Value(vl::Array{good, vl::Value(3), good}), vl::PropertyList::Format::XML);
  ASSERT_TRUE(data);
  auto layers = VL3Document::layersFromDocumentData(*data);
  ASSERT_TRUE(layers);
  EXPECT_EQ(layers->size(), 2u);
  auto dictionaryRoot = vl::PropertyList::write(good, vl::PropertyList::Format::XML);
  EXPECT_FALSE(VL3Document::layersFromDocumentData(*dictionaryRoot));

  // One-layer package ("layer" as a binary property list).
  const std::string path = scratch("style.vlstyle");
  auto package = vl::FileWrapper::makeDirectory();
  package->addRegularFile(*vl::PropertyList::write(good, vl::PropertyList::Format::Binary), "layer");
  ASSERT_TRUE(package->writeToPath(path, true));
  VL3Layer layer;
  // The layer is filled through a pointer and the return value says whether that happened. A null
  // pointer is a legal argument that gives false.
  EXPECT_TRUE(VL3Layer::loadFromFile(path, &layer));
  EXPECT_EQ(layer.serialize(), good);
  EXPECT_FALSE(VL3Layer::loadFromFile(path, nullptr));

  const std::string empty = scratch("empty.vlstyle");
  fs::create_directories(empty);
  // The tag 42 marks the target before a load that must fail. A reader that reset the layer before
  // finding out that the package is empty would lose it.
  VL3Layer untouched;
  untouched.setTag(42);
  EXPECT_FALSE(VL3Layer::loadFromFile(empty, &untouched));
  EXPECT_EQ(untouched.tag(), 42);
}

// Mutated "doc.thread" files (truncated, flipped bytes, wrong types, huge
// numbers) each load or fail with a logged error; none crashes.
TEST(VL3DocumentPackageTest, MutatedDocumentFilesNeverCrash) {
  auto document = std::make_shared<VL3Document>();
  // The text brings archived data and a long stored form, the warp brings arrays of points, and
  // the group selection adds nested lists, so mutations have varied structure to hit.
  document->addLayer(layerWithSource(VL3TextDataSource::initWithText(dejaVuText("Hi", vltest::dejaVuSansPath())),
                                     {{10, 10}, {100, 50}}));
  auto warped = shapeLayer(19, {{0, 0}, {80, 80}});
  warped->transformUnit2D()->setTransformType(19);
  document->addLayer(warped);
  document->addGroupSelection({"a"});
  const vl::Value original = document->documentDictionaryWithLayers(document->layers(), 691);
  const std::string xml = [&] {
    auto d = vl::PropertyList::write(original, vl::PropertyList::Format::XML);
    return std::string(d->begin(), d->end());
  }();
  const std::string binary = [&] {
    auto d = vl::PropertyList::write(original, vl::PropertyList::Format::Binary);
    return std::string(d->begin(), d->end());
  }();

  // Wrong in type or in size: a text that parses as a size beyond use, the largest integer, a
  // negative beyond any index, NaN, a list of 2000 empty dictionaries, raw bytes and plain words.
  // One is put in place of whatever value mutateTree picks.
  const vl::Value wrongValues[] = {vl::Value(false),
                                   vl::Value("{1e308, -1e308}"),
                                   vl::Value(static_cast<long long>(INT64_MAX)),
                                   vl::Value(-1e300),
                                   vl::Value(std::nan("")),
                                   vl::Value(vl::Array(2000, vl::Value(vl::Dictionary{}))),
                                   vl::Value(vl::Dictionary{{"x", vl::Value(1)}}),
                                   vl::Value(vl::Data(64, 0xff)),
                                   vl::Value("garbage")};
  // A fixed seed makes a failure repeatable by its number i, because this generator gives the same
  // sequence on every platform. Adding or removing a draw anywhere below shifts the mutations that
  // follow it.
  std::mt19937 random(20261221);
  // Replaces one value somewhere in the tree by a value of another type.
  std::function<void(vl::Value&, int)> mutateTree = [&](vl::Value& v, int depth) {
    if (v.isDictionary() && !v.dictionaryValue().empty() && depth < 6) {
      auto& d = v.mutableDictionary();
      auto it = std::next(d.begin(), static_cast<long>(random() % d.size()));
      if (random() % 3 == 0) it->second = wrongValues[random() % std::size(wrongValues)];
      else mutateTree(it->second, depth + 1);
    } else if (v.isArray() && v.count() > 0 && depth < 6) {
      auto& a = v.mutableArray();
      mutateTree(a[random() % a.size()], depth + 1);
    } else {
      v = wrongValues[random() % std::size(wrongValues)];
    }
  };

  const std::string path = scratch("fuzz.vel3");
  fs::create_directories(path);
  size_t loaded = 0, failed = 0;
  // The kind goes by i % 4, and i % 8 splits the first three kinds between the two encodings: 0, 1
  // and 2 use XML, 4, 5 and 6 binary. The remaining kind works on the binary form alone, so 3 and
  // 7 are alike.
  for (int i = 0; i < 1000; ++i) {
    std::string bytes;
    switch (i % 4) {
      case 0: {  // truncated
        const std::string& source = (i % 8 == 0) ? xml : binary;
        // The length drawn runs from 0 to one less than the full size, so the file is cut by at
        // least one byte and may be empty.
        bytes = source.substr(0, random() % source.size());
        break;
      }
      case 1: {  // flipped bytes
        bytes = (i % 8 == 1) ? xml : binary;
        // The value xored in lies between 1 and 255, so a hit changes its byte. The loop limit is
        // drawn anew on each pass: at least one byte is hit, at most eight, and small counts are
        // more frequent.
        for (int k = 0; k < 1 + static_cast<int>(random() % 8); ++k) bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
        break;
      }
      case 2: {  // wrong types
        // A deep copy, because mutateTree edits in place and the original is needed unharmed by
        // the rounds that follow.
        vl::Value mutated = original.deepCopy();
        for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) mutateTree(mutated, 0);
        auto d = vl::PropertyList::write(mutated, (i % 8 == 2) ? vl::PropertyList::Format::XML : vl::PropertyList::Format::Binary);
        // A tree that cannot be written in the chosen encoding gives an empty file, which then
        // serves as one more damaged input.
        bytes = d ? std::string(d->begin(), d->end()) : std::string();
        break;
      }
      default: {  // huge counts and offsets in the binary trailer and object headers
        bytes = binary;
        // Half of the draws fall in the last 32 bytes, which in a binary property list form the
        // trailer with the object count and the table offset. The others may fall on any byte.
        const size_t at = (random() % 2) ? bytes.size() - 32 + random() % 32 : random() % bytes.size();
        const char huge[] = {'\x7f', '\xff', '\xff', '\xff'};
        // Both lengths are cut to what is left after the position, so the file keeps its size. At
        // the last byte, for example, one byte is replaced and not four.
        bytes.replace(at, std::min<size_t>(4, bytes.size() - at), huge, std::min<size_t>(4, bytes.size() - at));
        if (random() % 2) bytes[random() % bytes.size()] = '\x1f';  // an array or data marker with an extended count
        break;
      }
    }
    writeFile(path + "/doc.thread", bytes);
    // A new capture and a new reader in each round, so that a log line from an earlier failure
    // cannot excuse a silent one.
    vl::LogCapture log;
    VL3Document reader;
    if (reader.readFromPath(path, kNative)) {
      ++loaded;
      // A document that loads may have lost layers to the damage, but those it holds must be
      // usable: no null entry is left in the list.
      for (const auto& layer : reader.layers()) ASSERT_TRUE(layer);
    } else {
      ++failed;
      ASSERT_FALSE(log.lines().empty()) << "mutation " << i << " failed without a log line";
    }
  }
  EXPECT_EQ(loaded + failed, 1000u);
  // Both outcomes have to occur. If the thousand files were all refused, or all accepted, one half
  // of the checks above would never have run.
  EXPECT_GT(loaded, 0u);
  EXPECT_GT(failed, 0u);
}

namespace {

// Extreme numbers, each also in the text form used inside geometry strings.
struct Extreme {
  // Appears in the failure label, so that the value can be read from the message.
  const char* name;
  vl::Value value;
  const char* text;
};

// Built on first use and shared from then on. The order and the count matter to the rotation in
// the extreme-number test, which picks values by index.
const std::vector<Extreme>& extremes() {
  static const std::vector<Extreme> values = {
      {"huge", vl::Value(1e300), "1e300"},
      {"huge negative", vl::Value(-1e300), "-1e300"},
      {"NaN", vl::Value(std::nan("")), "nan"},
      {"infinity", vl::Value(std::numeric_limits<double>::infinity()), "inf"},
      {"minus infinity", vl::Value(-std::numeric_limits<double>::infinity()), "-inf"},
      {"largest float", vl::Value(static_cast<double>(std::numeric_limits<float>::max())), "3.40282347e+38"},
      {"INT64_MAX", vl::Value(static_cast<long long>(INT64_MAX)), "9223372036854775807"},
      {"INT64_MIN", vl::Value(static_cast<long long>(INT64_MIN)), "-9223372036854775809"},
      {"2147483647", vl::Value(2147483647), "2147483647"},
      {"2^32", vl::Value(4294967296.0), "4294967296"},
      {"65536", vl::Value(65536), "65536"},
      {"3.6e8", vl::Value(3.6e8), "3.6e8"},
      {"100000", vl::Value(100000), "100000"},
      {"-1", vl::Value(-1), "-1"},
  };
  return values;
}

// A number inside a dictionary tree: the keys and array indices leading to
// it, and for a geometry string ("{x, y}") which of its numbers.
struct NumberSlot {
  // Leads from the root to the value, one step for each level: a string is a dictionary key, a
  // number an array index. It is valid for the tree it was collected from and for copies with the
  // same structure.
  std::vector<std::variant<std::string, size_t>> path;
  int component = -1;  // -1: the value itself is a number
  // The path with array indices left out: the same key in every element.
  std::string key() const {
    std::string s;
    for (const auto& step : path)
      if (std::holds_alternative<std::string>(step)) s += "/" + std::get<std::string>(step);
    return s + "#" + std::to_string(component);
  }
  // Keeps the indices, unlike key(): the same path "a", 2, "b" reads "/a[2]/b", and the second
  // number of a geometry string adds " #1".
  std::string description() const {
    std::string s;
    for (const auto& step : path)
      s += std::holds_alternative<std::string>(step) ? "/" + std::get<std::string>(step)
                                                     : "[" + std::to_string(std::get<size_t>(step)) + "]";
    if (component >= 0) s += " #" + std::to_string(component);
    return s;
  }
};

// Static for more than speed: a regex iterator keeps a pointer to its pattern, so a temporary
// pattern would dangle. In "{1, -2.5e3}" it finds "1" and "-2.5e3". Words such as "nan" do not
// match, which is harmless because only undamaged trees are searched.
const std::regex& numberPattern() {
  static const std::regex pattern(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
  return pattern;
}

// Every integer, real and number of a geometry string in the tree, through
// dictionaries and arrays; booleans and archived data are left out.
void collectNumbers(const vl::Value& v, NumberSlot prefix, std::vector<NumberSlot>& out) {
  // Booleans have a type of their own and fall through the tests here, so on/off flags are not
  // replaced by numbers.
  if (v.type() == vl::Value::Type::Integer || v.type() == vl::Value::Type::Real) {
    out.push_back(prefix);
  } else if (v.isString() && !v.stringValue().empty() && v.stringValue().front() == '{') {
    // An opening brace is what marks a geometry string. "{{10, 20}, {200, 100}}" gives four slots
    // with components 0 to 3, so its numbers can be spoiled one at a time while the text around
    // them stays well formed.
    const std::string& text = v.stringValue();
    const auto count = std::distance(std::sregex_iterator(text.begin(), text.end(), numberPattern()), std::sregex_iterator());
    for (int k = 0; k < count; ++k) {
      NumberSlot slot = prefix;
      slot.component = k;
      out.push_back(slot);
    }
  } else if (v.isDictionary()) {
    for (const auto& [key, child] : v.dictionaryValue()) {
      NumberSlot slot = prefix;
      slot.path.emplace_back(key);
      collectNumbers(child, slot, out);
    }
  } else if (v.isArray()) {
    for (size_t i = 0; i < v.count(); ++i) {
      NumberSlot slot = prefix;
      slot.path.emplace_back(i);
      collectNumbers(v.at(i), slot, out);
    }
  }
}

// A copy of the tree with the number at the slot replaced by the extreme value.
vl::Value withExtreme(const vl::Value& tree, const NumberSlot& slot, const Extreme& extreme) {
  // The source tree is reused for the next slot, so the change is made in a deep copy. The path
  // comes from that same tree, and therefore each step finds an existing entry and adds no new
  // key.
  vl::Value copy = tree.deepCopy();
  vl::Value* at = &copy;
  for (const auto& step : slot.path)
    at = std::holds_alternative<std::string>(step) ? &at->mutableDictionary()[std::get<std::string>(step)]
                                                   : &at->mutableArray()[std::get<size_t>(step)];
  if (slot.component < 0) {
    *at = extreme.value;
    return copy;
  }
  // A copy of the text, which the iterators below point into, so the value can be overwritten
  // afterwards. With "{300, 200}", component 1 and "nan" the pieces are "{", "300", ", ", "nan"
  // and "}", which join to "{300, nan}".
  const std::string text = at->stringValue();
  std::string replaced;
  int k = 0;
  auto last = text.cbegin();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), numberPattern()); it != std::sregex_iterator(); ++it, ++k) {
    // Copies the text between the last number and this one unchanged, so spacing, commas and inner
    // braces are kept and the reader meets a bad number in an otherwise normal string.
    replaced.append(last, (*it)[0].first);
    replaced += k == slot.component ? std::string(extreme.text) : it->str();
    last = (*it)[0].second;
  }
  replaced.append(last, text.cend());
  *at = vl::Value(replaced);
  return copy;
}

bool isFinite(const vl::Rect& r) {
  return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Where two stored trees differ (NaN equal to NaN), empty when nowhere.
std::string firstDifference(const vl::Value& a, const vl::Value& b, const std::string& at = "") {
  // A stored plain outline reads back as a shape source holding that outline.
  if (a.isDictionary() && b.isDictionary() && a[key_sourceType] == vl::Value(VL3DataSource::Shape) &&
      b[key_sourceType] == vl::Value(VL3DataSource::Plain))
    return firstDifference(a[key_path], b[key_path], at + "/" + key_path);
  if (a.isDictionary() && b.isDictionary()) {
    for (const auto& [key, value] : a.dictionaryValue())
      if (std::string d = firstDifference(value, b[key], at + "/" + key); !d.empty()) return d;
    // The loop above goes through the keys of a and would not notice a key that b alone has; this
    // second pass reports those.
    for (const auto& [key, value] : b.dictionaryValue())
      if (!a.contains(key)) return at + "/" + key + " added";
    return {};
  }
  if (a.isArray() && b.isArray()) {
    // Counts are compared first, so that the loop below can index both lists and a shortened list
    // is named as such.
    if (a.count() != b.count()) return at + " count " + std::to_string(a.count()) + " vs " + std::to_string(b.count());
    for (size_t i = 0; i < a.count(); ++i)
      if (std::string d = firstDifference(a.at(i), b.at(i), at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
    return {};
  }
  // NaN is unequal to itself, so without this case a stored NaN that survived correctly would be
  // reported as a change.
  if (a.type() == vl::Value::Type::Real && b.type() == vl::Value::Type::Real && std::isnan(a.doubleValue()) &&
      std::isnan(b.doubleValue()))
    return {};
  if (a == b) return {};
  // Each side is cut to 80 characters, since a stored value can be a long list or archived text.
  return at + ": " + a.description().substr(0, 80) + " vs " + b.description().substr(0, 80);
}

// What the program does with a document after opening it: outlines, extents,
// the hit area, copies, the stored form, a 64-pixel page preview and the
// shading ball of each layer.
void runStepsAfterOpening(VL3Document& document, const std::string& label) {
  for (const auto& layer : document.layers()) {
    // A fatal assertion here leaves this function but not the test that called it, which is why
    // the caller looks at HasFatalFailure afterwards.
    ASSERT_TRUE(layer) << label;
    // The results are dropped. What is tested is that building the outlines ends normally with the
    // extreme number in place.
    layer->bezierPathArrayInDocCoordinats();
    layer->bezierPathInDocCoordinats();
    for (const vl::Rect& extent : {layer->extentBound(), layer->drawingExtentBound(),
                                   layer->identExtentBoundWithShadowing(true), layer->extentBoundForFittingToDoc(),
                                   layer->extentBoundForResizingDoc(), layer->outlineExtentForFitting(),
                                   layer->boundsInDocCoordinats()})
      EXPECT_TRUE(isFinite(extent)) << label << ": extent " << vl::stringFromRect(extent);
    if (auto picked = layer->pickedArea()) picked->containsPoint(vl::Point{layer->width() / 2, layer->height() / 2});
    const vl::Value stored = layer->serialize();
    EXPECT_TRUE(stored.isDictionary()) << label;
    // A copy must store the same as its original even when one value was replaced or limited
    // during reading; a copy made from other rules would drift away here.
    EXPECT_EQ(firstDifference(layer->copy()->serialize(), stored), "") << label << ": the copy stores the same";
    // Once saved, the stored form reads back to itself: what was kept of a
    // bad value is a value the reader keeps.
    auto saved = std::make_shared<VL3Layer>(), again = std::make_shared<VL3Layer>();
    // A stored form the reader refuses is tolerated. If it is accepted, the second pass must
    // change nothing more, otherwise a document would alter a little with each save.
    if (saved->deserialize(stored) && again->deserialize(saved->serialize())) {
      EXPECT_EQ(firstDifference(again->serialize(), saved->serialize()), "") << label << ": stored again";
    }
    if (const auto& style = layer->styleUnit2D()) {
      if (const auto& shader = style->shaderUnit()->shader()) {
        if (vl::FilterImagePtr ball = shader->shaderImage()) {
          const vl::Rect extent = ball->extent();
          // A ball without finite extent is not rendered, and the others are cut to 64 x 64 from
          // their origin, so an extreme radius cannot turn into an extreme bitmap.
          if (isFinite(extent)) vl::FilterContext::shared().createQImage(ball, {extent.origin, {64, 64}});
        }
      }
    }
  }
  EXPECT_TRUE(document.documentData()) << label << ": the document is written";
  // No preview is an accepted answer. When there is one, both sides have to stay within the fit of
  // 64, whatever the layer's extent became.
  if (auto preview = document.previewImageWithFitSize(64, 1)) {
    EXPECT_LE(std::max(preview->width(), preview->height()), 64) << label;
  }
}


}  // namespace

// Every number of every stored layer and unit, current and older forms, set
// in turn to extreme values: each document opens or fails with a log line,
// and every step after the open stays finite and bounded. The value for each
// number is picked in a fixed rotation through the extreme values.
TEST(VL3DocumentPackageTest, ExtremeNumbersSurviveTheStepsAfterOpening) {
  // Comes first, ahead of the shading balls and page previews rendered in runStepsAfterOpening.
  VLEffectFilters::registerFilters();
  const std::string fontPath = putCarriedFilesInTheSandbox();
  // A shading preset with one extra light, for the shading layer's ball.
  const std::string presets = VLWorkspace::getSandboxResourcesPath() + "/Shaders";
  fs::create_directories(presets);
  const vl::Array white{vl::Value(1.0), vl::Value(1.0), vl::Value(1.0), vl::Value(1.0)};
  const vl::Dictionary light{{"azimuth", vl::Value(0.5)}, {"elevation", vl::Value(0.8)}, {"color", vl::Value(white)},
                             {"shine", vl::Value(4.0)},   {"spot", vl::Value(0.3)},      {"border", vl::Value(0.5)}};
  // Written as Shaders/Fuzz.xml below the resources folder, the same relative name the shading
  // layer is given further down. With the preset in place, the shader has a real ball and an extra
  // light to compute from the damaged numbers.
  ASSERT_TRUE(vl::PropertyList::writeFile(
      vl::dict({{"version", 3}, {"azimuth", 0.5}, {"elevation", 1.1}, {"colorBall", vl::Value(white)},
                {"miniSpecular", vl::Value(vl::Array{vl::Value(light)})}}),
      presets + "/Fuzz.xml", vl::PropertyList::Format::XML));

  // The current form: one layer of each kind and a shading layer.
  std::vector<vl::Value> current;
  for (const auto& kind : layerOfEachKind(fontPath)) {
    current.push_back(kind.layer->serialize());
    // The styled layer is stored twice: first as it comes, with its gradient fill, then switched
    // to shading. The first form has to be pushed before the switch, because both come from the
    // same layer object.
    if (std::string(kind.name) == "styled") {
      kind.layer->styleUnit2D()->setFillType(VL3FillTypeShading);
      kind.layer->styleUnit2D()->shaderUnit()->setPathToShaderFile(std::string("Shaders/Fuzz.xml"));
      current.push_back(kind.layer->serialize());
    }
  }
  auto star = shapeLayer(30, {{0, 0}, {90, 90}});
  // Added last, which makes nine entries: the seven kinds, the shading layer at index 7 and this
  // one at 8. The older form below counts back from the end to reach index 7.
  current.push_back(star->serialize());
  // The older form: the hand-written older layers and a styled one with the
  // flat style keys and an arc warp.
  const vl::Value older = vl::PropertyList::readFile(vltest::fixturePath("documents/older-layers.vel3/doc.thread"));
  ASSERT_TRUE(older[key_documentLayers].isArray());
  std::vector<vl::Value> old(older[key_documentLayers].arrayValue().begin(), older[key_documentLayers].arrayValue().end());
  {
    // Combines two sources: the older star layer gives the frame and the old layer keys, and the
    // shading layer of the current list gives the style. The flat texture and shadow keys are then
    // added on top.
    vl::Value styled = older[key_documentLayers].at(1).deepCopy();
    vl::Value style = current[current.size() - 2][key_styleUnit].deepCopy();
    for (const auto& [key, value] : vl::Dictionary{{key_styleTextureAngle, vl::Value(10.0)},
                                                   {key_styleTextureScale, vl::Value(1.5)},
                                                   {key_styleTexturePhase, vl::Value("{2, 3}")},
                                                   {key_shadowBlur, vl::Value(4.0)},
                                                   {key_shadowDistance, vl::Value(5.0)},
                                                   {key_shadowAngle, vl::Value(45.0)},
                                                   {key_shadowType, vl::Value(1)}})
      style.mutableDictionary()[key] = value;
    // With the two units taken out, the reader has to use the flat keys for texture and shadow.
    // Were both forms present, the numbers in one of them might not be read at all.
    style.mutableDictionary().erase(key_textureUnit);
    style.mutableDictionary().erase(key_shadowUnit);
    styled.mutableDictionary()[key_styleUnit] = style;
    old.push_back(styled);
  }

  struct Form {
    const char* name;
    std::vector<vl::Value> layers;
    long long version;
  };
  // The oldest version only for the styled older layer (its style reads differently there).
  const Form forms[] = {{"current", current, 691}, {"older", old, 410}, {"oldest", {old.back()}, 162}};
  const std::string path = scratch("extremes.vel3");
  fs::create_directories(path);
  size_t cases = 0, opened = 0, refused = 0, rotation = 0;
  for (const Form& form : forms) {
    for (size_t i = 0; i < form.layers.size(); ++i) {
      std::vector<NumberSlot> slots;
      collectNumbers(form.layers[i], {}, slots);
      // Each key once per layer (one stroke of the list stands for all); the
      // shading layer repeats the styled one but for its shading unit.
      std::set<std::string> seen;
      // A layer without a style gives no such number and counts as not shading.
      const bool shading = form.layers[i][key_styleUnit][key_styleFillingType].integerValue() == VL3FillTypeShading;
      for (const NumberSlot& slot : slots) {
        // The set is new for each layer, so the same key is tried again in another layer but not
        // in a second list element. The seven settings of a second stroke, for instance, would
        // repeat the first one's path.
        if (!seen.insert(slot.key()).second) continue;
        // The search from position 0 asks whether the key starts with the shading unit's path.
        // Slots skipped here or just above do not move the rotation on, since it advances only
        // when a case is run.
        if (shading && slot.key().rfind(std::string("/") + key_styleUnit + "/" + key_shaderUnit, 0) != 0) continue;
        {
          // Steps through the 14 values by fives: indexes 0, 5, 10, 1, 6, 11, 2 and so on. As 5
          // and 14 have no common factor, 14 cases in a row use each value once. With 15 values
          // the same step would visit just 0, 5 and 10, so choose another step if the list grows
          // to a multiple of five.
          const Extreme& extreme = extremes()[(rotation++ * 5) % extremes().size()];
          const vl::Value layer = withExtreme(form.layers[i], slot, extreme);
          // One damaged layer for each document, on a page of fixed size, so a failure can be
          // traced to a single number and the page does not take its size from the damaged layer.
          const vl::Value document = vl::dict({{"version", vl::Value(form.version)},
                                               {key_documentSize, "{300, 200}"},
                                               {key_documentLayers, vl::Value(vl::Array{layer})}});
          const std::string label = std::string(form.name) + " layer " + std::to_string(i) + " " +
                                    slot.description() + " = " + extreme.name;
          ASSERT_TRUE(vl::PropertyList::writeFile(document, path + "/doc.thread", vl::PropertyList::Format::XML))
              << label;
          ++cases;
          vl::LogCapture log;
          VL3Document reader;
          // Refusal is allowed but must leave a log line. The counters keep the two outcomes apart
          // so that the test can demand below that refusals stay the smaller part.
          if (!reader.readFromPath(path, kNative)) {
            ++refused;
            EXPECT_FALSE(log.lines().empty()) << label << ": refused without a log line";
            continue;
          }
          ++opened;
          // An exception is turned into an ordinary failure with the label, and the loop goes on
          // to the next number instead of ending the test at the first throw.
          try {
            runStepsAfterOpening(reader, label);
          } catch (const std::exception& e) {
            ADD_FAILURE() << label << ": " << e.what();
          }
          // Picks up a fatal assertion from runStepsAfterOpening, which returned to this loop as
          // if nothing had happened.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  std::printf("%zu cases: %zu opened, %zu refused\n", cases, opened, refused);
  // A floor on the number of cases: if collectNumbers stopped finding numbers, for example after a
  // change of the stored form, the test would otherwise pass with little or nothing tried.
  EXPECT_GT(cases, 300u);
  EXPECT_EQ(opened + refused, cases);
  EXPECT_GT(opened, cases / 2) << "a bad number spoils its value, not the document";
}

namespace {

// A picture of one colour saved at the path (folders made).
void savePicture(const std::string& path, QColor colour) {
  // Subfolders such as Masks are made as needed. The assertion ends this helper alone, so after a
  // failed save the test continues and fails later, where the picture is looked up.
  fs::create_directories(fs::path(path).parent_path());
  QImage picture(6, 6, QImage::Format_ARGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

// The expected side of comparisons with averageColour: the same order of red, green and blue, with
// alpha left out.
std::array<int, 3> rgbOf(QColor colour) { return {colour.red(), colour.green(), colour.blue()}; }

}  // namespace

// The 2D style's texture, mask and shading preset go into the package with
// the picture of the image source, and the reopened document finds them.
TEST(VL3DocumentPackageTest, StyleFilesAreCarriedAndFoundAgain) {
  const std::string resources = VLWorkspace::getSandboxResourcesPath();
  savePicture(resources + "/Carried/wood.png", QColor(150, 90, 30));
  savePicture(resources + "/Masks/holes.png", QColor(20, 20, 20));
  savePicture(resources + "/picture.png", QColor(0, 120, 240));
  // The preset lies in the user's folder for custom shaders, while the layer below refers to it as
  // "Shaders/Custom/g4-ball.xml". The save has to match the two.
  const std::string preset = VLPreferencesController::folderCustomShaders() + "/g4-ball.xml";
  writeFile(preset, "<plist><dict/></plist>");

  auto document = std::make_shared<VL3Document>();
  document->setSize({200, 100}, 1);
  auto textured = shapeLayer(41, {{0, 0}, {50, 50}});
  textured->styleUnit2D()->setFillType(VL3FillTypeTexture);
  textured->styleUnit2D()->textureUnit()->setDataRef(std::string("Carried/wood.png"));
  textured->styleUnit2D()->maskUnit()->setIsMask(true);
  textured->styleUnit2D()->maskUnit()->setDataRef("Masks/holes.png");
  document->addLayer(textured);
  auto shaded = layerWithSource(VL3ImageDataSource::initWithSourceImagePath("picture.png"), {{60, 0}, {50, 50}});
  shaded->styleUnit2D()->setFillType(VL3FillTypeShading);
  shaded->styleUnit2D()->shaderUnit()->setPathToShaderFile(std::string("Shaders/Custom/g4-ball.xml"));
  document->addLayer(shaded);

  std::vector<std::string> collected;
  for (const auto& layer : document->layers()) layer->collectExternalResourcesToArray(collected);
  // The order is fixed as well: texture, mask and preset of the style come first, then the picture
  // of the source. The names are collected as the layers refer to them, with their subfolders, and
  // become the paths below Resources.
  EXPECT_EQ(collected, (std::vector<std::string>{"Carried/wood.png", "Masks/holes.png", "Shaders/Custom/g4-ball.xml",
                                                 "picture.png"}));

  const std::string path = scratch("style-files.vel3");
  std::string error;
  ASSERT_TRUE(document->writeToPath(path, kNative, &error)) << error;
  for (const char* entry : {"Resources/Carried/wood.png", "Resources/Masks/holes.png",
                            "Resources/Shaders/Custom/g4-ball.xml", "Resources/picture.png"})
    EXPECT_TRUE(fs::is_regular_file(path + "/" + entry)) << entry;

  // Only the package holds the pictures now; the user's preset stays theirs.
  for (const char* file : {"/Carried/wood.png", "/Masks/holes.png", "/picture.png"}) fs::remove(resources + file);
  // The files are gone from the sandbox, and the names are reset in the registry too, so that a
  // picture found after reopening can only have come from the package.
  for (const char* name : {"Carried/wood.png", "Masks/holes.png", "picture.png"}) vl::Image::registerImage(name, nullptr);
  auto reopened = reopen(path);
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->layers().size(), 2u);
  const auto& style = reopened->layers()[0]->styleUnit2D();
  EXPECT_EQ(averageColour(style->textureUnit()->texture()), rgbOf(QColor(150, 90, 30)));
  EXPECT_EQ(averageColour(style->maskUnit()->texture()), rgbOf(QColor(20, 20, 20)));
  // The mask can also be asked for its file, and that path must lead into the document's folder,
  // subfolder included.
  EXPECT_EQ(style->maskUnit()->maskFilePath(), reopened->resourcesFolder() + "/Masks/holes.png");
  auto picture = std::dynamic_pointer_cast<VL3ImageDataSource>(reopened->layers()[1]->dataSource());
  ASSERT_TRUE(picture);
  EXPECT_EQ(averageColour(picture->sourceImage()), rgbOf(QColor(0, 120, 240)));
  EXPECT_EQ(readFile(preset), "<plist><dict/></plist>");
  EXPECT_EQ(reopened->layers()[1]->styleUnit2D()->shaderUnit()->pathToShaderFile(),
            std::optional<std::string>("Shaders/Custom/g4-ball.xml"));
  // Stored names are unchanged.
  const vl::Value stored = reopened->layers()[0]->serialize()[key_styleUnit];
  EXPECT_EQ(stored[key_textureUnit][key_styleTextureDataRef].stringValue(), "Carried/wood.png");
  EXPECT_EQ(stored[key_maskUnit][key_styleMaskDataRef].stringValue(), "Masks/holes.png");
}

// Layers that reach an open document later (pasted, copied, added) look
// their pictures up in that document's own files, like the layers it read.
TEST(VL3DocumentPackageTest, LayersAddedLaterFindTheDocumentsPictures) {
  // Three lookups are set up on one layer, for source, texture and mask, because a layer that
  // arrives later must have the folder passed on to each of them.
  const std::string resources = VLWorkspace::getSandboxResourcesPath();
  savePicture(resources + "/paste-me.png", QColor(210, 180, 0));
  savePicture(resources + "/Masks/paste-mask.png", QColor(90, 90, 90));
  auto original = std::make_shared<VL3Document>();
  auto layer = layerWithSource(VL3ImageDataSource::initWithSourceImagePath("paste-me.png"), {{0, 0}, {6, 6}});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  layer->styleUnit2D()->textureUnit()->setDataRef(std::string("paste-me.png"));
  layer->styleUnit2D()->maskUnit()->setIsMask(true);
  layer->styleUnit2D()->maskUnit()->setDataRef("Masks/paste-mask.png");
  original->addLayer(layer);
  const std::string path = scratch("paste-target.vel3");
  ASSERT_TRUE(original->writeToPath(path, kNative));
  fs::remove(resources + "/paste-me.png");
  fs::remove(resources + "/Masks/paste-mask.png");
  vl::Image::registerImage("paste-me.png", nullptr);
  vl::Image::registerImage("Masks/paste-mask.png", nullptr);

  auto document = reopen(path);
  ASSERT_TRUE(document);
  const std::string folder = document->resourcesFolder();
  ASSERT_FALSE(folder.empty());
  // The stored form carries bare names and no folder. It serves both as the pasteboard content and
  // as the form each arrived layer must still have at the end.
  const vl::Value dictionary = document->layers().front()->serialize();
  auto payload = vl::PropertyList::write(vl::Value(vl::Array{dictionary}), vl::PropertyList::Format::XML);
  ASSERT_TRUE(payload);

  // Ways for a layer to enter an open document, each with a function that makes the layer and one
  // that adds it. Layers made from data have no folder and find nothing beforehand; copies bring
  // the folder of their original. The entries run in order on the same document, which grows from
  // one layer to four: set in place replaces a layer, the others add one.
  const struct {
    const char* name;
    std::function<void(const std::shared_ptr<VL3Layer>&)> add;
    std::function<std::shared_ptr<VL3Layer>()> make;
    bool foundBefore;  // copies look where their original looks
  } arrivals[] = {
      {"pasted, inserted with undo",
       [&](const std::shared_ptr<VL3Layer>& l) { document->insertLayerWithUndo(l, 0); },
       [&] { return VL3Document::layersFromDocumentData(*payload)->front(); }, false},
      {"copy, added with undo", [&](const std::shared_ptr<VL3Layer>& l) { document->addLayerWithUndo(l); },
       [&] { return document->layers().back()->copy(); }, true},
      {"copy, set in place", [&](const std::shared_ptr<VL3Layer>& l) { document->setLayer(l, 0); },
       [&] { return document->layers().back()->copy(); }, true},
      {"read from data, inserted", [&](const std::shared_ptr<VL3Layer>& l) { document->insertLayer(l, 1); },
       [&] { return VL3Layer::initWithData(*vl::PropertyList::write(dictionary, vl::PropertyList::Format::Binary)); },
       false},
  };
  for (const auto& arrival : arrivals) {
    // The layer is made here and not when the table is built, so layers().back() means the last
    // layer at this point in the sequence.
    std::shared_ptr<VL3Layer> arrived = arrival.make();
    ASSERT_TRUE(arrived) << arrival.name;
    auto source = std::dynamic_pointer_cast<VL3ImageDataSource>(arrived->dataSource());
    ASSERT_TRUE(source) << arrival.name;
    // Looked up once before the layer is added. For the layers read from data this failed lookup
    // must not stick: the same source has to find its picture afterwards.
    EXPECT_EQ(source->sourceImage() != nullptr, arrival.foundBefore) << arrival.name << ": before it arrives";
    arrival.add(arrived);
    ASSERT_GE(document->indexOfLayer(arrived.get()), 0) << arrival.name;
    EXPECT_EQ(averageColour(source->sourceImage()), rgbOf(QColor(210, 180, 0))) << arrival.name;
    EXPECT_EQ(averageColour(arrived->styleUnit2D()->textureUnit()->texture()), rgbOf(QColor(210, 180, 0)))
        << arrival.name;
    EXPECT_EQ(averageColour(arrived->styleUnit2D()->maskUnit()->texture()), rgbOf(QColor(90, 90, 90))) << arrival.name;
    // Being given a folder must not leak into the stored form, where a temporary path would be
    // useless to whoever opens the file next.
    EXPECT_EQ(arrived->serialize(), dictionary) << arrival.name << ": the stored names stay";
  }

  // A copy looks where its original looks, in no document or in one made
  // of copies (as the group export makes them).
  auto loose = document->layers().front()->copy();
  // Kept outside any document, so the pictures it finds come through the folder copied with the
  // layer and not through an owner.
  ASSERT_TRUE(loose);
  EXPECT_EQ(averageColour(std::dynamic_pointer_cast<VL3ImageDataSource>(loose->dataSource())->sourceImage()),
            rgbOf(QColor(210, 180, 0)));
  EXPECT_EQ(averageColour(loose->styleUnit2D()->maskUnit()->texture()), rgbOf(QColor(90, 90, 90)));
  auto sub = document->documentWithLayers({document->layers().front()}, true);
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->layers().size(), 1u);
  // The new document holds a copy and not the layer itself, so later changes to one do not reach
  // the other.
  EXPECT_NE(sub->layers().front(), document->layers().front());
  EXPECT_EQ(averageColour(sub->layers().front()->styleUnit2D()->textureUnit()->texture()), rgbOf(QColor(210, 180, 0)));

  // Pasted into a document that unpacked nothing, the copy's pictures are
  // carried into that document's package and found when it is reopened.
  auto other = std::make_shared<VL3Document>();
  other->addLayer(document->layers().front()->copy());
  const std::string otherPath = scratch("pasted-into.vel3");
  // The save has to come before document->close() below: the copy's pictures lie in that
  // document's unpack folder, and closing removes it.
  ASSERT_TRUE(other->writeToPath(otherPath, kNative));
  EXPECT_TRUE(fs::is_regular_file(otherPath + "/Resources/paste-me.png"));
  EXPECT_TRUE(fs::is_regular_file(otherPath + "/Resources/Masks/paste-mask.png"));
  // With the first document's folder gone and the sandbox files deleted earlier, the mask found in
  // the next step can only come from the second package.
  document->close();
  auto reopenedOther = reopen(otherPath);
  ASSERT_TRUE(reopenedOther);
  EXPECT_EQ(averageColour(reopenedOther->layers().front()->styleUnit2D()->maskUnit()->texture()),
            rgbOf(QColor(90, 90, 90)));

  // A document that unpacked nothing leaves a layer's own search folder alone.
  VL3Document fresh;
  auto moved = document->layers().front();
  fresh.addLayer(moved);
  // Compares the remembered folder name alone; the folder itself was removed by the close above.
  EXPECT_EQ(std::dynamic_pointer_cast<VL3ImageDataSource>(moved->dataSource())->searchFolder(), folder);
}

// Two open documents carrying different mask pictures of one name (in a
// sub-folder, as the mask library names them) each see their own.
TEST(VL3DocumentPackageTest, SameNamedMasksStayWithTheirDocuments) {
  const std::string maskName = "Masks/shared-mask.png";
  const std::string sandboxMask = VLWorkspace::getSandboxResourcesPath() + "/" + maskName;
  const QColor colours[] = {QColor(250, 250, 250), QColor(60, 60, 60)};
  std::vector<std::string> paths;
  for (const QColor& colour : colours) {
    savePicture(sandboxMask, colour);
    // The second mask has the same name as the first, so the registry entry is reset between the
    // rounds. Otherwise the lighter picture could be taken for the darker one.
    vl::Image::registerImage(maskName, nullptr);
    auto document = std::make_shared<VL3Document>();
    auto layer = shapeLayer(41, {{0, 0}, {40, 40}});
    layer->styleUnit2D()->maskUnit()->setIsMask(true);
    layer->styleUnit2D()->maskUnit()->setDataRef(maskName);
    document->addLayer(layer);
    // The name is built from the number of paths so far: mask-0.vel3, then mask-1.vel3.
    paths.push_back(scratch("mask-" + std::to_string(paths.size()) + ".vel3"));
    ASSERT_TRUE(document->writeToPath(paths.back(), kNative));
    EXPECT_TRUE(fs::is_regular_file(paths.back() + "/Resources/" + maskName));
  }
  fs::remove(sandboxMask);
  vl::Image::registerImage(maskName, nullptr);

  // Both stay open through the checks, since two documents using one name at the same time is the
  // situation under test.
  auto first = reopen(paths[0]);
  auto second = reopen(paths[1]);
  ASSERT_TRUE(first && second);
  for (const auto& [document, colour] : {std::pair{first, colours[0]}, std::pair{second, colours[1]}}) {
    const auto& mask = document->layers().front()->styleUnit2D()->maskUnit();
    EXPECT_EQ(mask->searchFolder(), document->resourcesFolder());
    EXPECT_EQ(averageColour(mask->texture()), rgbOf(colour)) << document->resourcesFolder();
    EXPECT_EQ(mask->maskFilePath(), document->resourcesFolder() + "/" + maskName);
    EXPECT_EQ(mask->dataRef(), maskName);
  }
  // A mask that is nowhere is logged and answers none.
  vl::LogCapture log;
  auto missing = shapeLayer(41, {{0, 0}, {10, 10}});
  missing->styleUnit2D()->maskUnit()->setDataRef("Masks/none-such.png");
  // A lookup that fails gives no texture and an empty path, and a log line names the mask, so
  // callers have to allow for a mask unit without a picture.
  EXPECT_FALSE(missing->styleUnit2D()->maskUnit()->texture());
  EXPECT_EQ(missing->styleUnit2D()->maskUnit()->maskFilePath(), "");
  EXPECT_TRUE(log.contains("Mask is not found:Masks/none-such.png"));
}

namespace {

// The least a window has to offer for a document to reach its selection controller. There is no
// real window or view behind it, so the test needs no screen.
struct SelectionWindow : vl::WindowController, VLWindowControllerInterface {
  VLLayersController controller;
  QObject* window() override { return nullptr; }
  bool isWindowLoaded() const override { return true; }
  void showWindow() override {}
  // The interface asks for a changeable controller from a const method; the cast is what lets this
  // struct hold it as a plain member that the test can also reach directly.
  VLLayersController* selectedLayersController() const override { return const_cast<VLLayersController*>(&controller); }
  VLViewInterface* view() const override { return nullptr; }
};

}  // namespace

// Reading a document hands its window's selection controller the new
// layers with nothing selected.
TEST(VL3DocumentPackageTest, LoadingGivesTheSelectionControllerTheNewLayers) {
  auto document = std::make_shared<VL3Document>();
  auto window = std::make_shared<SelectionWindow>();
  document->addWindowController(window);
  window->controller.setContent({shapeLayer(41, {{0, 0}, {5, 5}}), shapeLayer(41, {{1, 1}, {5, 5}})});
  // Index 1 is also valid among the three layers loaded below. An empty selection afterwards
  // therefore means it was cleared, and not that the index fell out of range.
  window->controller.setSelectionIndexes(VLIndexSet{1});
  ASSERT_EQ(window->controller.selectionIndexes().size(), 1u);

  const vl::Value stored = shapeLayer(22, {{2, 3}, {40, 20}})->serialize();
  document->loadDocumentData(vl::Value(vl::Dictionary{{"version", vl::Value(691)},
                                                      {key_documentLayers, vl::Array{stored, stored, stored}}}));
  ASSERT_EQ(document->layers().size(), 3u);
  // Compares the layer pointers: the controller must hold the very objects of the document, not
  // copies made from the same data.
  EXPECT_EQ(window->controller.content(), document->layers());
  EXPECT_TRUE(window->controller.selectionIndexes().empty());
}

namespace {

// DejaVu Serif renamed in its name table: a font no machine has installed
// ("Velora Serif", PostScript name "VeloraSerif"), drawn unlike the sans
// serif a missing font falls back to.
std::string writeUninstalledFont(const std::string& path) {
  // Requires this system font. If it is absent the bytes are empty, the written file is no font,
  // and the test stops where registration must give a valid id.
  std::string bytes = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  const auto replaceAll = [&bytes](const std::string& from, const std::string& to) {
    // The old and the new text have the same length, so the offsets and lengths recorded in the
    // font's tables stay correct. The search resumes behind the replaced text.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  replaceAll("DejaVu", "Velora");
  // The name table holds names in two-byte form as well, six letters in twelve bytes with a zero
  // before each. The explicit length is needed because a string built from a literal alone would
  // end at the first zero.
  replaceAll(std::string("\0D\0e\0j\0a\0V\0u", 12), std::string("\0V\0e\0l\0o\0r\0a", 12));
  writeFile(path, bytes);
  return path;
}

// No font file is given, unlike in dejaVuText, so the font has to be found by its PostScript name
// among the fonts the program knows at that moment.
std::shared_ptr<VL3Layer> textLayerInFont(const std::string& postScriptName, const std::string& family) {
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.family = family;
  font.postScriptName = postScriptName;
  font.size = 48;
  attributes.font = font;
  return layerWithSource(VL3TextDataSource::initWithText(vl::AttributedString("Wig", attributes)), {{20, 20}, {260, 90}});
}

std::string fontNameOfFirstRun(const VL3Layer& layer) {
  auto text = std::dynamic_pointer_cast<VL3TextDataSource>(layer.dataSource());
  // Gives an empty string for a layer that is not text, has no runs or has no font on its first
  // run, so a comparison fails with a readable value instead of a crash.
  if (!text || text->text().runs().empty() || !text->text().runs().front().attributes.font) return {};
  return text->text().runs().front().attributes.font->postScriptName;
}

vl::Rect outlineBounds(VL3Layer& layer) {
  // Serves to tell which font drew the text: the same word in another font gives other bounds. The
  // layer must have a source; a source without outlines gives an empty rectangle.
  const std::shared_ptr<VLBezierPathArray> paths = layer.dataSource()->bezierPathArray();
  return paths ? paths->bounds() : vl::Rect();
}

}  // namespace

// A web font the program loaded is carried in the saved package under
// "Fonts", and the document reopened where the font is gone draws with the
// carried copy; a missing font keeps its name through save and reopen.
TEST(VL3DocumentPackageTest, CarriedFontsTravelWithTheDocumentAndMissingOnesKeepTheirNames) {
  const std::string downloaded =
      writeUninstalledFont(VLWorkspace::getSandboxGoogleFontsPath() + "/velora-serif.ttf");
  std::shared_ptr<VL3Layer> unstyled = textLayerInFont("VeloraSerif", "Velora Serif");
  // Measured before the font is registered, so it shows the word in the fallback font. It has to
  // be a layer of its own, made while the font was unknown.
  const vl::Rect withoutTheFont = outlineBounds(*unstyled);

  const int id = vl::registerApplicationFont(downloaded);
  ASSERT_GE(id, 0);
  auto document = std::make_shared<VL3Document>();
  document->setSize({300, 200}, 1);
  std::shared_ptr<VL3Layer> carried = textLayerInFont("VeloraSerif", "Velora Serif");
  const vl::Rect withTheFont = outlineBounds(*carried);
  document->addLayer(carried);
  // Names a font that exists nowhere. The document must still save, carry nothing for it and keep
  // the name, so the text looks right again on a machine that has the font.
  document->addLayer(textLayerInFont("NoSuchFont-Bold", "No Such Font"));
  const std::string path = scratch("fonts.vel3");
  std::string error;
  ASSERT_TRUE(document->writeToPath(path, kNative, &error)) << error;
  EXPECT_EQ(readFile(path + "/Resources/Fonts/velora-serif.ttf"), readFile(downloaded));
  // Only that font: the system's DejaVu and the missing font are not carried.
  size_t carriedFiles = 0;
  for (const auto& entry : fs::directory_iterator(path + "/Resources/Fonts")) carriedFiles += entry.is_regular_file();
  EXPECT_EQ(carriedFiles, 1u);
  document.reset();

  // This machine no longer has the font.
  vl::unregisterApplicationFont(id);
  fs::remove(downloaded);
  ASSERT_FALSE(vl::registeredFontWithPostScriptName("VeloraSerif").has_value());
  // Shows that the measurement can tell the fonts apart. If the bounds were equal, the check after
  // reopening would pass with the fallback font as well.
  ASSERT_NE(withTheFont, withoutTheFont);

  auto reopened = VL3Document::initWithContentsOfURL(path, kNative, &error);
  ASSERT_TRUE(reopened) << error;
  ASSERT_EQ(reopened->layers().size(), 2u);
  EXPECT_EQ(fontNameOfFirstRun(*reopened->layers()[0]), "VeloraSerif");
  // Exact equality is fair here: the carried file has the same bytes as the one measured, so the
  // same outlines must come out.
  EXPECT_EQ(outlineBounds(*reopened->layers()[0]), withTheFont);
  EXPECT_EQ(fontNameOfFirstRun(*reopened->layers()[1]), "NoSuchFont-Bold");

  // Saved again from the reopened document, the carried font is carried again.
  const std::string again = scratch("fonts-again.vel3");
  ASSERT_TRUE(reopened->writeToPath(again, kNative, &error)) << error;
  EXPECT_TRUE(fs::is_regular_file(again + "/Resources/Fonts/velora-serif.ttf"));
  // Released before the second package is opened, so that a font registered for the first reopened
  // document does not serve the next one.
  reopened.reset();
  auto third = VL3Document::initWithContentsOfURL(again, kNative, &error);
  ASSERT_TRUE(third) << error;
  EXPECT_EQ(fontNameOfFirstRun(*third->layers()[1]), "NoSuchFont-Bold");
}

// A carried file that is not a font is skipped with a log line; the document opens.
TEST(VL3DocumentPackageTest, BrokenCarriedFontIsSkipped) {
  auto document = std::make_shared<VL3Document>();
  document->setSize({300, 200}, 1);
  // Uses an installed font, which is not copied into packages, so the file written below is the
  // one carried font that the reader meets.
  document->addLayer(textLayerInFont("DejaVuSans", "DejaVu Sans"));
  const std::string path = scratch("broken-font.vel3");
  std::string error;
  ASSERT_TRUE(document->writeToPath(path, kNative, &error)) << error;
  // The explicit length keeps the zero bytes that would otherwise end the string at once. The file
  // is 12 + 500 = 512 bytes long, so it is refused for its content and not for being empty.
  writeFile(path + "/Resources/Fonts/evil.ttf", std::string("\0\1\0\0garbage", 12) + std::string(500, 'x'));
  vl::LogCapture log;
  auto reopened = VL3Document::initWithContentsOfURL(path, kNative, &error);
  ASSERT_TRUE(reopened) << error;
  // The text layer survives although a font in the package failed to load: one bad carried file
  // costs that file, not the document.
  EXPECT_EQ(reopened->layers().size(), 1u);
  EXPECT_TRUE(log.contains("evil.ttf")) << "no log line names the broken font";
}
