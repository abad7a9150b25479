// The bundled content library as the program finds it in the build-tree
// bundle: every file opens through the reader its browser or unit uses,
// without a logged error, and every file the program names exists.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ArchiveKeys.h"
#include "Content/ContentLibraryPages.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLShaderCalculator.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StringsTable.h"
#include "VLWorkspace.h"
#include "VelloraStringAdditions.h"

namespace fs = std::filesystem;

namespace {

using W = VLWorkspace;

// Files below the folder (recursively) whose extension is one of `extensions`
// ("" for files without one); packages ("vlstyle", "vel3") count as files.
std::vector<fs::path> filesIn(const std::string& folder, const std::set<std::string>& extensions) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The error code takes the place of an exception when the folder is missing or cannot be read:
  // the loop then does not run, the result is empty, and the minimum counts in the tests turn that
  // into a failure. An error later in the walk ends it with the files found so far.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    const bool package = ext == ".vlstyle" || ext == ".vel3";
    // A package is a directory, so is_regular_file() is false for it and it needs its own way in.
    // It is still listed only when its extension was asked for.
    if ((it->is_regular_file() || package) && extensions.count(ext)) found.push_back(it->path());
    // Keeps the walk out of a package even when packages were not asked for. Otherwise the
    // extensionless "layer" file or the Quicklook/Preview.png inside one would be counted as
    // library files of their own.
    if (package) it.disable_recursion_pending();
  }
  // Directory iteration has no defined order; sorting gives the same order of checks and messages
  // on each run.
  std::sort(found.begin(), found.end());
  return found;
}

// Names, not paths, of the folders directly below the given one, sorted. Style packages are
// directories too and are left out, so that a style is not taken for a category. A folder that
// cannot be read gives an empty list.
std::vector<std::string> subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory() && it->path().extension() != ".vlstyle") names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool isPNG(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // Compares the eight signature bytes, not the extension. The length is passed explicitly so that
  // exactly eight bytes are compared. A file that does not open, or holds fewer than eight bytes,
  // gives false.
  return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// The table of the bundle's English folder, read by the strings reader.
vl::StringsTable table(const std::string& name) {
  const std::string path = vl::Bundle::mainBundle().resourcePath() + "/en.lproj/" + name + ".strings";
  vl::LogCapture log;
  std::optional<vl::StringsTable> t = vl::StringsTable::readFromFile(path);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. After a failed read the caller gets an empty table and goes on, so its own name checks
  // are likely to fail as well.
  EXPECT_TRUE(t.has_value()) << path;
  EXPECT_TRUE(log.lines().empty()) << path << ": " << (log.lines().empty() ? "" : log.lines().front());
  return t.value_or(vl::StringsTable());
}

// For failure messages: the first captured line, or an empty string when nothing was logged, since
// front() must not be called on an empty list.
std::string firstLine(const vl::LogCapture& log) { return log.lines().empty() ? std::string() : log.lines().front(); }

}  // namespace

TEST(ContentLibrary, EveryNamedFileAndFolderResolves) {
  const std::string textures = W::texturesFolder();
  // Each row pairs a path with the purpose shown in the message. A path built by hand here must
  // follow the one the program uses; for the default tile this is checked after the loop.
  const struct {
    const char* what;
    std::string path;
  } files[] = {
      {"new 3D layer material", W::materialsFolder3D() + "/Simple/Simple_02"},
      {"new background layer gradient", W::styleTemplatePath() + "/Gradients/018.plist"},
      {"default tile", textures + "/Vector_tile/abstract_10.pdf"},
      {"default mask", textures + "/" + VL3MaskUnit::kDefaultDataRef},
      {"solid 3D texture", textures + "/WhiteTexture.jpg"},
      {"reflection map", textures + "/reflect_color.png"},
      {"material preview fallback", W::materialsFolder3D() + "/preview.png"},
      {"old icon fallback", W::iconArtPath() + "/g_Flora/icon2019.pdf"},
      {"new shader ball", vl::Bundle::mainBundle().pathForResource("DefaultBall", "xml")},
      {"material preview letter", vl::Bundle::mainBundle().pathForResource("a", "pdf")},
      {"icon names", vl::Bundle::mainBundle().pathForResource("LocalizableIcons", "strings")},
      {"item names", vl::Bundle::mainBundle().pathForResource("LocalizableNames", "strings")},
      {"shader names", vl::Bundle::mainBundle().pathForResource("LocalizableShaders", "strings")},
  };
  // EXPECT lets the loop go on, so one run reports each missing file and not just the first.
  for (const auto& f : files) EXPECT_TRUE(fs::is_regular_file(f.path)) << f.what << ": " << f.path;
  EXPECT_EQ(VL3TextureUnit::defaultTilePath(), textures + "/Vector_tile/abstract_10.pdf");

  // A missing folder and an empty one both give an empty list and fail here. The empty extension
  // is in the set for the material presets, whose files have none, such as Simple/Simple_02.
  for (const std::string& folder :
       {W::templatePath(), W::designPathInBundle(), W::styleTemplatePath(), textures, W::masksFolder(), W::normalTexturesFolder(),
        W::environmentTextureFolder(), W::materialsFolder3D(), W::clipartPath(), W::shadersPath(), W::iconArtPath(),
        W::iconArtPath() + "/IconArt", W::iconArtPath() + "/Watercolor", W::shapesHanddrawnPath(), W::shapesPaintPath()})
    EXPECT_FALSE(filesIn(folder, {".jpg", ".png", ".pdf", ".plist", ".xml", ".vlstyle", ".vel3", ""}).empty()) << folder;

  // The names the program loads by name find their pictures.
  for (const char* name : {VL3MaskUnit::kDefaultDataRef, "WhiteTexture.jpg", "reflect_color.png"}) {
    // A new capture for each name, so that a logged line is reported with the picture that caused
    // it.
    vl::LogCapture log;
    vl::ImagePtr image = W::loadImageByName(std::string(name));
    // Fatal, because the next check dereferences the image.
    ASSERT_TRUE(image && image->isValid()) << name;
    EXPECT_GT(image->size().width, 0) << name;
    EXPECT_TRUE(log.lines().empty()) << name << ": " << firstLine(log);
  }
}

// Every style category offers at least six styles, the "3D" category among
// them; every sample category at least four samples, four of them with a 3D
// title in all.
TEST(ContentLibrary, EveryStyleAndSampleCategoryIsWellFilled) {
  const std::vector<std::string> categories = subfolders(W::styleTemplatePath());
  EXPECT_NE(std::find(categories.begin(), categories.end(), W::styles3DTitle), categories.end());
  for (const std::string& category : categories) {
    // This folder holds .plist presets and no style packages, so it would fail the count below.
    // The gradient test checks it instead.
    if (category == "Gradients") continue;
    EXPECT_GE(filesIn(W::styleTemplatePath() + "/" + category, {".vlstyle"}).size(), 6u) << category;
  }
  // The "layer" file inside the package is what marks a 3D style template; openLibraryPage()
  // chooses its way of loading by the same file. A document package put in this category would
  // fail here.
  for (const fs::path& style : filesIn(W::styleTemplatePath() + "/" + W::styles3DTitle, {".vlstyle"}))
    EXPECT_TRUE(fs::is_regular_file(style / "layer")) << "a 3D style template: " << style;
  size_t samples3D = 0;
  const std::vector<std::string> sampleCategories = subfolders(W::templatePath());
  // The exact list has to be changed together with the folders. It also shows that no .vel3
  // package lies directly in the template folder, because subfolders() would list its name among
  // the categories.
  EXPECT_EQ(sampleCategories, (std::vector<std::string>{"Badges", "Headlines", "Labels"}));
  for (const std::string& category : sampleCategories) {
    const std::vector<fs::path> samples = filesIn(W::templatePath() + "/" + category, {".vel3"});
    EXPECT_GE(samples.size(), 4u) << category;
    for (const fs::path& sample : samples) {
      std::string error;
      auto document = VL3Document::initWithContentsOfURL(sample.string(), VL3Document::nativeType, &error);
      ASSERT_TRUE(document) << error;
      // Adds 0 or 1 for each document, so a sample with three 3D layers still counts once. The sum
      // runs over all categories: one category may have no 3D sample as long as the total reaches
      // four.
      samples3D += std::any_of(document->layers().begin(), document->layers().end(), [](const auto& l) { return l->is3D(); });
    }
  }
  EXPECT_GE(samples3D, 4u);
}

TEST(ContentLibrary, StylesAndTemplatesOpenAsDocumentsWithPNGPreviews) {
  std::vector<fs::path> packages;
  size_t templates3D = 0;
  for (const fs::path& p : filesIn(W::styleTemplatePath(), {".vlstyle"})) {
    // Templates with a "layer" file are counted but kept out of the list, because the loop below
    // opens its packages as documents.
    if (fs::is_regular_file(p / "layer")) {
      ++templates3D;  // 3D style templates: opened as layers below
      continue;
    }
    packages.push_back(p);
  }
  // Marks the border in the list: styles lie before this index and samples from it on. With 30
  // styles and 12 samples, indexes 30 to 41 are the samples. The samples must therefore be
  // appended after this line.
  const size_t styles = packages.size();
  for (const fs::path& p : filesIn(W::templatePath(), {".vel3"})) packages.push_back(p);
  EXPECT_GE(styles, 30u);
  EXPECT_GE(templates3D, 6u);
  EXPECT_GE(packages.size() - styles, 12u);
  const vl::StringsTable names = table("LocalizableNames");
  // Sample documents lie in category folders named in the table.
  for (size_t i = styles; i < packages.size(); ++i) {
    // A sample directly in the template folder has that folder as its parent and fails. The next
    // line looks up the parent folder's name as the category.
    EXPECT_NE(packages[i].parent_path(), fs::path(W::templatePath())) << packages[i];
    EXPECT_TRUE(names.contains(packages[i].parent_path().filename().string())) << packages[i];
  }
  for (const fs::path& package : packages) {
    SCOPED_TRACE(package.string());
    // Opened before the document is read and checked after its layers are visited, so that
    // messages logged while textures and masks are fetched count too.
    vl::LogCapture log;
    std::string error;
    std::shared_ptr<VL3Document> document = VL3Document::initWithContentsOfURL(package.string(), VL3Document::nativeType, &error);
    ASSERT_TRUE(document) << error;
    ASSERT_FALSE(document->layers().empty());
    EXPECT_GT(document->size().width, 0);
    for (const auto& layer : document->layers()) {
      if (layer->is3D()) {
        // A 3D title names a material preset of the library.
        ASSERT_TRUE(layer->styleUnit3D()) << layer->title();
        const std::optional<std::string> preset = layer->styleUnit3D()->materialUnit()->materialTemplate();
        ASSERT_TRUE(preset) << layer->title();
        const std::optional<std::string> file = VL3MaterialUnit3D::presetFilePath(*preset);
        EXPECT_TRUE(file && fs::is_regular_file(*file)) << *preset;
        // The remaining checks read the 2D style unit, which is not required of a 3D layer.
        continue;
      }
      ASSERT_TRUE(layer->styleUnit2D()) << layer->title();
      // A textured look finds its picture, not the fallback tile.
      if (layer->styleUnit2D()->fillType() == VL3FillTypeTexture) {
        VL3TextureUnit& unit = *layer->styleUnit2D()->textureUnit();
        vl::ImagePtr picture = unit.texture();
        ASSERT_TRUE(picture && picture->isValid()) << layer->title();
        // The default tile is a .pdf, so the .jpg extension tells a real texture from it. A valid
        // picture alone would not, because the fallback is a valid picture as well. A layer
        // without a reference gives an empty extension and fails.
        EXPECT_EQ(fs::path(unit.dataRef().value_or("")).extension(), ".jpg") << layer->title();
      }
      if (layer->styleUnit2D()->maskUnit()->isMask()) {
        EXPECT_TRUE(layer->styleUnit2D()->maskUnit()->texture()) << layer->title();
      }
    }
    EXPECT_TRUE(log.lines().empty()) << firstLine(log);
    const std::string preview = (package / "Quicklook" / "Preview.png").string();
    EXPECT_TRUE(isPNG(preview)) << "the preview is PNG-encoded";
    const QImage image(QString::fromStdString(preview));
    EXPECT_FALSE(image.isNull());
    // The preview shows something: not every pixel is transparent.
    bool drawn = false;
    // Looks at each fourth pixel both ways, one in sixteen, and stops at the first that is not
    // fully transparent. A picture that did not load has height 0, so the loop does not run and
    // the check below fails.
    for (int y = 0; y < image.height() && !drawn; y += 4)
      for (int x = 0; x < image.width() && !drawn; x += 4) drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
    // The file name without its extension is the key of the display name, so a new or renamed
    // package needs an entry in the table.
    EXPECT_TRUE(names.contains(package.stem().string()));
  }
}

TEST(ContentLibrary, ThreeDStyleTemplatesOpenAsThreeDLayersWithPreviews) {
  const vl::StringsTable names = table("LocalizableNames");
  const std::vector<fs::path> templates = filesIn(W::styleTemplatePath() + "/" + W::styles3DTitle, {".vlstyle"});
  EXPECT_GE(templates.size(), 6u);
  for (const fs::path& package : templates) {
    SCOPED_TRACE(package.string());
    vl::LogCapture log;
    VL3Layer layer;
    // The layer is prepared with init2D() before the file is loaded into it, in the same order as
    // in openLibraryPage(). The checks that follow then describe the loaded layer.
    layer.init2D();
    ASSERT_TRUE(VL3Layer::loadFromFile(package.string(), &layer));
    EXPECT_TRUE(layer.is3D());
    // These assertions are fatal because the lines below dereference both pointers without further
    // tests.
    ASSERT_TRUE(layer.styleUnit3D());
    ASSERT_TRUE(layer.dataProvider3D());
    EXPECT_GT(layer.dataProvider3D()->depth(), 0) << "extruded";
    EXPECT_GT(layer.dataProvider3D()->chamfer(), 0) << "bevelled";
    EXPECT_TRUE(layer.styleUnit3D()->shadowUnit()->showShadow()) << "shadowed";
    const VL3MaterialUnit3D& material = *layer.styleUnit3D()->materialUnit();
    ASSERT_TRUE(material.materialTemplate());
    const std::optional<std::string> preset = VL3MaterialUnit3D::presetFilePath(*material.materialTemplate());
    EXPECT_TRUE(preset && fs::is_regular_file(*preset)) << *material.materialTemplate();
    ASSERT_TRUE(material.lightingUnit());
    int lit = 0;
    const vl::Value spots = material.lightingUnit()->lightDictionary()[key_lightSpotlights];
    // Each spotlight that is switched on adds 1. Three spotlights with one on give 1, which is
    // enough; a template with no spotlights, or with all of them off, stays at 0 and fails.
    for (const auto& [name, spot] : spots.dictionaryValue()) lit += spot[key_lightState].boolValue();
    EXPECT_GE(lit, 1) << "lit";
    EXPECT_TRUE(log.lines().empty()) << firstLine(log);
    const QImage preview(QString::fromStdString((package / "Quicklook" / "Preview.png").string()));
    ASSERT_FALSE(preview.isNull());
    EXPECT_GE(preview.width(), 400) << "for the 3D category's wide cells";
    EXPECT_TRUE(names.contains(package.stem().string()));
  }
}

TEST(ContentLibrary, TheShippedTemplateSetHoldsDocumentsWithPreviews) {
  const std::string id = VelloraStringAdditions::folder2setID("starter");
  // Goes from folder name to identifier and back to a path. The comparison below makes sure that
  // the set is the one in the bundle and not one of the same name found elsewhere.
  const std::optional<std::string> set = W::pathToSet(id);
  ASSERT_TRUE(set.has_value()) << id;
  EXPECT_EQ(*set, W::designPathInBundle() + "/starter");
  const std::vector<fs::path> items = filesIn(*set, {".vel3"});
  EXPECT_GE(items.size(), 2u);
  for (const fs::path& item : items) {
    const std::string name = item.stem().string();
    // The lookup by set and name must lead back to the very package found on disk. The preview is
    // then asked for in two ways: by document name within the set, and by the package's path.
    ASSERT_EQ(W::bundlePathBySetPath(*set, name), std::optional<std::string>(item.string()));
    const std::optional<std::string> preview = W::previewForDocumentName(name, *set);
    ASSERT_TRUE(preview.has_value()) << name;
    EXPECT_TRUE(isPNG(*preview)) << name;
    EXPECT_EQ(W::previewForDocumentBundlePath(item.string()), std::optional<std::string>((item / "Quicklook/Preview.png").string()));
    vl::LogCapture log;
    std::string error;
    auto document = VL3Document::initWithContentsOfURL(item.string(), VL3Document::nativeType, &error);
    ASSERT_TRUE(document) << error;
    EXPECT_FALSE(document->layers().empty()) << name;
    EXPECT_TRUE(log.lines().empty()) << name << ": " << firstLine(log);
  }
}

TEST(ContentLibrary, GradientPresetsMakeGradientBackgroundLayers) {
  const std::vector<fs::path> presets = filesIn(W::styleTemplatePath() + "/Gradients", {".plist"});
  EXPECT_GE(presets.size(), 12u);
  const vl::StringsTable names = table("LocalizableNames");
  for (const fs::path& preset : presets) {
    SCOPED_TRACE(preset.string());
    // A new document for each preset, so that the layer under test is the only one this loop has
    // added to it.
    auto document = std::make_shared<VL3Document>();
    document->setSize({200, 100});
    vl::LogCapture log;
    const int64_t index = document->addLayerWithStyleUnitAtPath(preset.string(), "", VL3LayerTagBackground);
    // A negative index is treated as failure and stops the test before the index is used to fetch
    // the layer.
    ASSERT_GE(index, 0);
    const auto layer = document->layerAtIndex(index);
    EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeGradient);
    EXPECT_GE(layer->styleUnit2D()->gradientUnit()->gradient().numberOfColorStops(), 2u);
    // The key is the preset's file name without its extension: 018.plist is looked up as "018".
    EXPECT_EQ(layer->title(), names.lookup(preset.stem().string())) << "titled by its display name";
    // The browser's thumbnail: the page preview stored in the preset.
    const vl::Value stored = vl::PropertyList::readFile(preset.string());
    ASSERT_TRUE(stored[key_layerPreviewImage].isData());
    vl::ImagePtr thumbnail = vl::Image::imageWithData(stored[key_layerPreviewImage].dataValue());
    EXPECT_TRUE(thumbnail && thumbnail->size().width > 0);
    EXPECT_TRUE(log.lines().empty()) << firstLine(log);
  }
}

TEST(ContentLibrary, ShaderBallsReadAsVersion3AndRenderInTheCalculator) {
  std::vector<fs::path> balls = filesIn(W::shadersPath(), {".xml"});
  EXPECT_GE(balls.size(), 8u);
  // Added after the count, so that the minimum of eight holds for the shader folder alone. This
  // ball comes from the bundle's own resources and is left out of the name checks at the end of
  // the loop.
  balls.push_back(vl::Bundle::mainBundle().pathForResource("DefaultBall", "xml"));
  const vl::StringsTable names = table("LocalizableShaders");
  // The shading fill registers the filters the calculator renders with.
  VLEffectFilters::registerFilters();
  for (const fs::path& ball : balls) {
    SCOPED_TRACE(ball.string());
    vl::LogCapture log;
    std::optional<vl::Dictionary> d = W::readCustomShaderDictionaryFromFile(ball.string());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(vl::Value(*d)["version"].integerValue(), 3);
    for (const char* key : {"azimuth", "elevation", "specShine", "specSpot", "specBorder", "diffiseShine", "diffuseSpot",
                            "diffuseBorder", "rotate"})
      EXPECT_TRUE(vl::Value(*d)[key].isNumber()) << key;
    for (const char* key : {"colorBall", "colorDiffuse", "colorSpec"})
      EXPECT_TRUE(VLShaderCalculator::presetColor(vl::Value(*d)[key]).has_value()) << key;
    VLShaderCalculator calculator;
    EXPECT_TRUE(calculator.getImageForXmlFile(ball.string()));
    vl::ImagePtr mini = calculator.getMiniImageForXmlFile(ball.string());
    ASSERT_TRUE(mini);
    EXPECT_EQ(mini->size(), (vl::Size{65, 65}));
    EXPECT_TRUE(log.lines().empty()) << firstLine(log);
    if (ball.stem() != "DefaultBall") {
      // Both the ball and the folder it lies in need a display name in the shader table.
      EXPECT_TRUE(names.contains(ball.stem().string()));
      EXPECT_TRUE(names.contains(ball.parent_path().filename().string()));
    }
  }
}

TEST(ContentLibrary, MaterialPresetsHoldTheMaterialFields) {
  const vl::StringsTable icons = table("LocalizableIcons");
  size_t count = 0;
  for (const std::string& category : subfolders(W::materialsFolder3D())) {
    EXPECT_TRUE(icons.contains(category)) << category;
    // The empty extension picks the preset files, which have none. The preview.png of the
    // materials folder is not met, because only its subfolders are searched.
    for (const fs::path& file : filesIn(W::materialsFolder3D() + "/" + category, {""})) {
      SCOPED_TRACE(file.string());
      ++count;
      vl::LogCapture log;
      const vl::Value root = vl::PropertyList::readFile(file.string());
      ASSERT_TRUE(root.isDictionary());
      // The material must be the root's single entry; a second key beside it fails the test.
      ASSERT_EQ(root.dictionaryValue().size(), 1u);
      const vl::Value& m = root[key_materialUnit3D];
      ASSERT_TRUE(m.isDictionary());
      EXPECT_EQ(m[key_unitName].stringValue(), "materialUnit");
      // A preset stores its own place as category and file name, such as "Simple/Simple_02".
      // Moving or renaming the file without changing this field fails here.
      EXPECT_EQ(m["MaterialTemplate"].stringValue(), category + "/" + file.filename().string());
      EXPECT_FALSE(m["Material3DDisplayName"].stringValue().empty());
      for (const char* key : {"AmbientColorData", "DiffuseColorData", "SpecularColorData", "TextureOffsetColorData",
                              "EnvironmentOffsetColorData"})
        EXPECT_TRUE(m[key].isData() && vl::KeyedArchive::unarchivedColor(m[key].dataValue())) << key;
      for (const char* key : {"BuildVersion", "TextureScale", "TextureAngle", "EnvironmentPower", "EnvironmentAngle",
                              "BumpPower", "NormalMapScale", "ToonGradient", "ModelGlossiness", "GlassTransparency",
                              "EnvironmentGlossiness", "NormalGlossiness", "EnvironmentBlendMode"})
        EXPECT_TRUE(m[key].isNumber()) << key;
      // Compares the stored type itself, so a value of another type fails even if it could be read
      // as a boolean.
      for (const char* key : {"HasEnvironment", "ShowToonGradient", "HasBumpMap", "HasReflectionMap"})
        EXPECT_EQ(m[key].type(), vl::Value::Type::Boolean) << key;
      EXPECT_TRUE(m["lighting unit 3D"]["LightDictionary"]["Spotlights"].isDictionary());
      ASSERT_TRUE(m["PreviewImageData"].isData());
      // The engine's preview of the sample letter, with transparent corners.
      const QImage preview = QImage::fromData(QByteArray(reinterpret_cast<const char*>(m["PreviewImageData"].dataValue().data()),
                                                         qsizetype(m["PreviewImageData"].dataValue().size())));
      EXPECT_EQ(preview.size(), QSize(350, 350));
      EXPECT_EQ(qAlpha(preview.pixel(0, 0)), 0);
      // The pixel at 175, 175 is the middle of the 350 by 350 picture, where the letter or its
      // inside must have been drawn.
      EXPECT_GT(qAlpha(preview.pixel(175, 175)), 0);
      // Every picture a material names is a picture of the library.
      for (const char* key : {"TextureFileName", "EnvironmentFileName", "NormalMapFileName", "ReflectionMapFileName"}) {
        // The picture names are optional; only those present are loaded.
        if (!m.contains(key)) continue;
        vl::ImagePtr picture = W::loadImageByName(m[key].stringValue());
        EXPECT_TRUE(picture && picture->isValid()) << key << " " << m[key].stringValue();
      }
      // Holds both ways: a flag without a file name fails, and so does a file name with the flag
      // off. The same rule ties the normal map to HasBumpMap.
      EXPECT_EQ(m.contains("EnvironmentFileName"), m["HasEnvironment"].boolValue());
      EXPECT_EQ(m.contains("NormalMapFileName"), m["HasBumpMap"].boolValue());
      EXPECT_TRUE(log.lines().empty()) << firstLine(log);
    }
  }
  EXPECT_GE(count, 24u);
  for (const char* category : {"Bump Mapping", "Glass", "Metal", "Simple", "Toon", "Custom"})
    EXPECT_GE(filesIn(W::materialsFolder3D() + "/" + category, {""}).size(), 4u) << category;
}

TEST(ContentLibrary, TexturesMasksAndNormalMapsLoadByTheirLibraryNames) {
  const std::string root = W::texturesFolder();
  const std::vector<fs::path> pictures = filesIn(root, {".jpg", ".png", ".pdf"});
  EXPECT_GE(pictures.size(), 40u);
  for (const fs::path& picture : pictures) {
    // The name is the path relative to the textures folder, category included, such as
    // "Vector_tile/abstract_10.pdf".
    const std::string name = fs::relative(picture, root).string();
    vl::LogCapture log;
    vl::ImagePtr image = W::loadImageByName(name);
    EXPECT_TRUE(image && image->isValid() && image->size().width > 0) << name;
    EXPECT_TRUE(log.lines().empty()) << name << ": " << firstLine(log);
  }
  // Masks through the mask unit, as a masked layer reads them.
  const std::vector<fs::path> masks = filesIn(W::masksFolder(), {".jpg"});
  EXPECT_GE(masks.size(), 12u);
  for (const fs::path& mask : masks) {
    vl::LogCapture log;
    VL3MaskUnit unit;
    // The reference is built from the file name alone, so a mask in a deeper folder would lose
    // that part of its path.
    unit.setStoredDataRef("Masks/" + mask.filename().string());
    EXPECT_TRUE(unit.texture()) << mask;
    EXPECT_TRUE(log.lines().empty()) << mask << ": " << firstLine(log);
  }
  // Each texture of a category has the normal map a 3D material derives from its name.
  const vl::StringsTable icons = table("LocalizableIcons");
  size_t textures = 0;
  // Folders below the textures root that are not texture categories; they need neither a display
  // name here nor normal maps. A new folder of this kind has to be added to the list.
  const std::set<std::string> maps = {"Masks", "Normals", "3DEnvironment", "3DPanoramas", "ReflectionMaps", "Vector_tile"};
  for (const std::string& category : subfolders(root)) {
    if (maps.count(category)) continue;
    EXPECT_TRUE(icons.contains(category)) << category;
    const std::vector<fs::path> inCategory = filesIn(root + "/" + category, {".jpg"});
    EXPECT_GE(inCategory.size(), 6u) << category;
    for (const fs::path& texture : inCategory) {
      ++textures;
      // The map's name is "normals_" plus the texture's file name, without the category. Textures
      // of the same name in two categories would therefore share one map.
      EXPECT_TRUE(fs::is_regular_file(W::normalTexturesFolder() + "/normals_" + texture.filename().string())) << texture;
    }
  }
  EXPECT_GE(textures, 36u);
}

TEST(ContentLibrary, ShapesAndClipArtOpenAsOutlinesAndPictures) {
  const std::vector<fs::path> outlines = filesIn(W::iconArtPath(), {".pdf"});
  EXPECT_GE(outlines.size(), 12u);
  std::vector<fs::path> pdfs = outlines;
  // Added after the count, so it does not help to reach the minimum of twelve outlines.
  pdfs.push_back(vl::Bundle::mainBundle().pathForResource("a", "pdf"));
  for (const fs::path& pdf : pdfs) {
    vl::LogCapture log;
    std::shared_ptr<vl::BezierPath> path = VLToolBox::bezierPathFromPDF(pdf.string());
    ASSERT_TRUE(path) << pdf;
    EXPECT_FALSE(path->isEmpty()) << pdf;
    // Rejects an outline that has elements but next to no width. The same file must also open as a
    // picture below.
    EXPECT_GT(path->bounds().size.width, 1) << pdf;
    vl::ImagePtr image = vl::Image::imageWithContentsOfFile(pdf.string());
    EXPECT_TRUE(image && image->isValid()) << pdf;
    EXPECT_TRUE(log.lines().empty()) << pdf << ": " << firstLine(log);
  }
  const std::vector<fs::path> pictures = filesIn(W::clipartPath(), {".jpg", ".png"});
  for (const std::string& category : subfolders(W::clipartPath()))
    EXPECT_GE(filesIn(W::clipartPath() + "/" + category, {".jpg", ".png"}).size(), 6u) << category;
  for (const fs::path& p : filesIn(W::iconArtPath() + "/Watercolor", {".png"})) EXPECT_TRUE(QImage(QString::fromStdString(p.string())).width() > 0) << p;
  for (const fs::path& p : pictures) {
    vl::LogCapture log;
    vl::ImagePtr image = vl::Image::imageWithContentsOfFile(p.string());
    EXPECT_TRUE(image && image->isValid()) << p;
    EXPECT_TRUE(log.lines().empty()) << p << ": " << firstLine(log);
  }
  // Every category folder the browsers list has a display name.
  const vl::StringsTable icons = table("LocalizableIcons");
  std::vector<std::string> categories = subfolders(W::clipartPath());
  for (const std::string& c : subfolders(W::iconArtPath() + "/IconArt")) categories.push_back(c);
  EXPECT_GE(categories.size(), 5u);
  for (const std::string& name : categories) EXPECT_TRUE(icons.contains(name)) << name;
  // Names looked up in addition to the folders collected above.
  for (const char* name : {"Stains", "Watercolor", "Hand Drawn", "Custom Folder..."}) EXPECT_TRUE(icons.contains(name)) << name;
  EXPECT_EQ(vl::Bundle::mainBundle().localizedString("Light_effects", "", "LocalizableIcons"), "Light Effects");
}

// Every sample and style without a 3D layer, opened and drawn afresh on the
// offscreen platform: ink on the page and nothing logged (no missing font,
// picture or preset). The 3D ones are drawn by the engine tests.
TEST(ContentLibrary, EveryTwoDSampleAndStyleDrawsInkAndLogsNoMissingResource) {
  size_t drawn = 0, threeD = 0;
  for (const fs::path& package : vltest::libraryPagePackages()) {
    SCOPED_TRACE(package.string());
    vl::LogCapture log;
    const vltest::LibraryPage page = vltest::openLibraryPage(package);
    ASSERT_TRUE(page.document) << page.error;
    // Skipped only after it has opened, so a 3D package that does not load still fails the test.
    if (page.has3D) {
      ++threeD;
      continue;
    }
    // More than two percent of the pixels must differ from an empty page: over 1200 on a picture
    // of 300 by 200. A page that gives no picture counts as 0 and fails. The drawing comes before
    // the log check so that its messages are caught.
    EXPECT_GT(vltest::inkOfPage(*page.document), 0.02);
    EXPECT_TRUE(log.lines().empty()) << firstLine(log);
    ++drawn;
  }
  EXPECT_GE(drawn, 40u);
  EXPECT_GE(threeD, 10u);
}
