/*
 * Feeds hand-built layer dictionaries to VL3Layer and checks what the loaded layer holds: its data
 * source, style unit, placement and tag. Most tests call loadDataVersion2 directly, while others
 * go through deserialize or initWithData, which choose the reader themselves. The helpers build
 * the common dictionary, and a test then alters it and loads it into a fresh layer. Some tests
 * also write real files into the workspace's container, icon or sandbox folders, so those files
 * must be closed on disk before the load. A LogCapture has to exist before the load whose message
 * it is asked about.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>

#include <QBuffer>
#include <QImage>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"

namespace fs = std::filesystem;

namespace {

// The result goes under key_dataSource as it is. Header and object sit one level down, inside
// key_sourceElement, so a test that adds or changes an entry there has to call mutableDictionary
// twice.
vl::Value sourceElement(const std::string& header, const vl::Value& object) {
  return vl::Value(vl::Dictionary{
      {key_sourceElement, vl::Value(vl::Dictionary{{"header", vl::Value(header)}, {"object", object}})}});
}

// An older layer dictionary: visible, opaque, 64 x 32 at (10, 20).
vl::Dictionary olderLayer(const vl::Value& dataSource, const vl::Value& style) {
  // No "layer version" is stored, so a test that goes through deserialize must add one. The tag 7
  // serves as a marker: it shows later whether the reader kept the stored tag or put
  // VL3LayerTagImage in its place.
  vl::Dictionary d{{key_layerOrigin, vl::Value("{10, 20}")},
                   {key_layerSize, vl::Value("{64, 32}")},
                   {key_layerVisible, vl::Value(true)},
                   {key_layerOpacity, vl::Value(1.0)},
                   {key_layerTag, vl::Value(7)},
                   {key_dataSource, dataSource}};
  // A null style leaves the key out altogether, so the reader meets a dictionary without a style
  // rather than one with an empty style.
  if (!style.isNull()) d[key_styleUnit] = style;
  return d;
}

// The fill colour is stored inside the gradient unit's dictionary, next to the gradient type, and
// not beside the filling type. A plain colour fill is therefore filling type 0 together with
// gradient type 0.
vl::Value colourStyle(int fillType, const vl::Color& colour, int gradientType) {
  vl::Dictionary gradient{{key_styleGradientType, vl::Value(gradientType)},
                          {key_styleFillColor, VelloraColorAdditions::archiveValueWithColor(colour)}};
  return vl::Value(vl::Dictionary{{key_styleIsFill, vl::Value(true)},
                                  {key_styleFillingType, vl::Value(fillType)},
                                  {key_gradientUnit, vl::Value(std::move(gradient))}});
}

}  // namespace

// Pictures shown through an invisible plain colour fill become rectangles
// textured with the picture; every other older layer keeps its content.
TEST(VL3LayerLegacyReaderTest, ClearColourPicturesBecomeTexturedRectangles) {
  // A bare file name, not an absolute path, so it should arrive in the texture unit unchanged.
  const vl::Value picture = sourceElement("Finder", vl::Value("holiday.png"));
  // Alpha 0.005 still counts as invisible and 0.01 does not, so the limit lies above the first and
  // no higher than the second. The last three rows use alpha 0 and so show that a gradient,
  // another filling type or a source that is no picture each prevents the change alone.
  const struct {
    const char* name;
    vl::Value source;
    vl::Value style;
    bool upgraded;
  } cases[] = {
      {"clear colour fill", picture, colourStyle(0, vl::Color::rgb(1, 0, 0, 0.005), 0), true},
      {"fully clear", picture, colourStyle(0, vl::Color::rgb(0, 0, 0, 0), 0), true},
      {"faint but visible colour", picture, colourStyle(0, vl::Color::rgb(1, 0, 0, 0.01), 0), false},
      {"opaque colour", picture, colourStyle(0, vl::Color::rgb(1, 0, 0, 1), 0), false},
      {"a gradient", picture, colourStyle(0, vl::Color::rgb(1, 0, 0, 0), 1), false},
      {"texture fill", picture, colourStyle(1, vl::Color::rgb(1, 0, 0, 0), 0), false},
      {"no picture", sourceElement("Basic Shapes", vl::Value("Hexagon")), colourStyle(0, vl::Color::rgb(0, 0, 0, 0), 0),
       false},
  };
  for (const auto& c : cases) {
    auto layer = std::make_shared<VL3Layer>();
    // ASSERT leaves the whole test at the first failure, which protects the dereferences below;
    // the EXPECT checks let the remaining cases run.
    ASSERT_TRUE(layer->loadDataVersion2(vl::Value(olderLayer(c.source, c.style)))) << c.name;
    const auto& style = layer->styleUnit2D();
    ASSERT_TRUE(style) << c.name;
    // Compares the provider objects themselves: after the source has been replaced, the style must
    // still draw from the provider the layer uses now.
    EXPECT_EQ(style->dataProvider(), layer->dataProvider2D()) << c.name;
    if (c.upgraded) {
      auto rectangle = std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource());
      ASSERT_TRUE(rectangle) << c.name;
      // The same number is ruled out in the other branch, so it is what tells a converted layer
      // from one that kept its content.
      EXPECT_EQ(rectangle->shape()->type(), 41) << c.name;
      EXPECT_EQ(style->fillType(), VL3FillTypeTexture) << c.name;
      EXPECT_EQ(style->textureUnit()->type(), VL3TextureUnit::kStretch) << c.name;
      EXPECT_EQ(style->textureUnit()->dataRef(), std::optional<std::string>("holiday.png")) << c.name;
      // The stored tag 7 is replaced, because the source is now a shape and the tag alone still
      // marks the layer as a picture.
      EXPECT_EQ(layer->tag(), VL3LayerTagImage) << c.name;
    } else {
      // Being a shape source is not enough to fail here, since the Hexagon row rightly yields one;
      // only type 41 is excluded. The cast is tested first because shape() can be asked only of a
      // shape source.
      EXPECT_FALSE(std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource()) &&
                   std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource())->shape()->type() == 41)
          << c.name;
      // The literal must spell the same key as key_styleFillingType, under which colourStyle
      // stored the number.
      EXPECT_EQ(style->fillType(), c.style["filling type"].intValue()) << c.name;
      EXPECT_EQ(layer->tag(), 7) << c.name;
    }
    // Placement is read either way.
    EXPECT_EQ(layer->bounds(), (vl::Rect{{10, 20}, {64, 32}})) << c.name;
  }

  // Without a stored style the fill is the default opaque colour: the picture stays.
  auto plain = std::make_shared<VL3Layer>();
  ASSERT_TRUE(plain->loadDataVersion2(vl::Value(olderLayer(picture, vl::Value()))));
  auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(plain->dataSource());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->imagePath(), "holiday.png");
}

// The older style is read with the rules of its build, before the warp.
TEST(VL3LayerLegacyReaderTest, OlderStyleAndWarpAreRead) {
  vl::Value style = colourStyle(2, vl::Color::rgb(0, 0, 1), 0);
  // The shader values belong to the style dictionary, whereas the transform unit below is stored
  // on the layer itself.
  style.mutableDictionary()[key_shaderUnit] =
      vl::Value(vl::Dictionary{{key_styleShaderRotate, vl::Value(0.5)}, {key_styleShaderShape, vl::Value(4)}});
  vl::Dictionary d = olderLayer(sourceElement("Basic Shapes", vl::Value("Hexagon")), style);
  d[key_transformUnit] = vl::Value(vl::Dictionary{{"transform type", vl::Value(4)},
                                                  {"transform factor 1", vl::Value(0.5)},
                                                  {"transform factor 2", vl::Value(0.0)}});
  auto layer = std::make_shared<VL3Layer>();
  ASSERT_TRUE(layer->loadDataVersion2(vl::Value(d)));
  const auto& read = layer->styleUnit2D();
  EXPECT_EQ(read->fillType(), VL3FillTypeShading);
  // 0.5 turns times 360 gives 180 degrees.
  EXPECT_DOUBLE_EQ(read->shaderUnit()->rotate(), 180) << "older builds stored turns";
  EXPECT_EQ(read->shaderUnit()->shaderShape(), 2) << "older profile numbering";
  EXPECT_EQ(layer->transformUnit2D()->transformType(), 4);
  EXPECT_DOUBLE_EQ(layer->transformUnit2D()->factor1(), 0.5);
  // The warp is read after the style, so this checks that the style ends up with the layer's final
  // provider and not an earlier one.
  EXPECT_EQ(read->dataProvider(), layer->dataProvider2D());
  // The warped outline reaches the style's provider.
  ASSERT_TRUE(read->dataProvider()->bezierPathForSize(layer->size()));
}

// A user icon is rebuilt from the outline the element carries.
TEST(VL3LayerLegacyReaderTest, CustomIconsKeepTheirOutline) {
  vl::Array elements;
  // The argument is built before push_back adds it, so elements is still empty for the first point
  // only: that one becomes MOVETO and the other two LINETO.
  for (const char* point : {"{0, 0}", "{40, 0}", "{20, 30}"})
    elements.push_back(vl::Value(vl::Dictionary{{"element", vl::Value(elements.empty() ? "MOVETO" : "LINETO")},
                                                {"point", vl::Value(point)}}));
  // The closing element carries no point. It still counts as an element, which makes four in all:
  // one move, two lines and one close.
  elements.push_back(vl::Value(vl::Dictionary{{"element", vl::Value("CLOSE")}}));
  vl::Value withOutline = sourceElement("Custom Icons", vl::Value("[CUSTOM_ICONS]/Mine/tri.pdf"));
  withOutline.mutableDictionary()[key_sourceElement].mutableDictionary()["representedObject"] =
      vl::Value(vl::Dictionary{{"elements", vl::Value(std::move(elements))}});

  auto layer = std::make_shared<VL3Layer>();
  ASSERT_TRUE(layer->loadDataVersion2(vl::Value(olderLayer(withOutline, vl::Value()))));
  ASSERT_TRUE(layer->dataSource());
  // Although the object names a PDF file, the source is a plain outline and not an image source.
  EXPECT_EQ(layer->dataSource()->sourceType(), VL3DataSource::Plain);
  auto outline = layer->dataSource()->bezierPathArray();
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->count(), 1u);
  EXPECT_EQ(outline->objectAtIndex(0)->elementCount(), 4u);
  // The points span x from 0 to 40 and y from 0 to 30; closing the path adds no extent.
  EXPECT_EQ(outline->objectAtIndex(0)->bounds(), (vl::Rect{{0, 0}, {40, 30}}));

  // An icon of the user's own folder that is missing here: its stored outline.
  vl::Value ownIcon = withOutline.deepCopy();
  // Only the header differs from the first case. The deep copy keeps this edit out of withOutline.
  ownIcon.mutableDictionary()[key_sourceElement].mutableDictionary()["header"] = vl::Value("Icons");
  auto own = std::make_shared<VL3Layer>();
  ASSERT_TRUE(own->loadDataVersion2(vl::Value(olderLayer(ownIcon, vl::Value()))));
  ASSERT_TRUE(own->dataSource());
  ASSERT_TRUE(own->dataSource()->bezierPathArray());
  EXPECT_EQ(own->dataSource()->bezierPathArray()->objectAtIndex(0)->bounds(), (vl::Rect{{0, 0}, {40, 30}}));

  // Without a stored outline there is nothing to show: no source, logged.
  vl::LogCapture log;
  auto empty = std::make_shared<VL3Layer>();
  // A source that cannot be rebuilt does not make the load fail: the layer is read, has no data
  // source, and the log says why. Callers must therefore check dataSource() even after a
  // successful load.
  ASSERT_TRUE(empty->loadDataVersion2(
      vl::Value(olderLayer(sourceElement("Custom Icons", vl::Value("gone.pdf")), vl::Value()))));
  EXPECT_FALSE(empty->dataSource());
  EXPECT_TRUE(log.contains("has no outline"));
}

// An absolute picture path from an older file is copied into the sandbox
// only when it lies in the program's folders and is a picture; anything
// else is neither copied nor carried.
TEST(VL3LayerLegacyReaderTest, AbsolutePicturesAreCopiedOnlyWhenTheyArePictures) {
  // The folder lies under the container path, so both files pass the location rule and only their
  // content decides.
  const fs::path folder = fs::path(VLWorkspace::containerPath()) / "legacy-inside";
  fs::create_directories(folder);
  const std::string picture = (folder / "beach.png").string();
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 10));
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  const std::string secret = (folder / "notes.png").string();
  // The .png ending is deliberate, as it means the name cannot give the file away. The temporary
  // stream is destroyed at the end of the statement, which flushes and closes the file before the
  // layer looks at it.
  std::ofstream(secret) << "private text, not a picture";

  auto layer = std::make_shared<VL3Layer>();
  ASSERT_TRUE(layer->loadDataVersion2(vl::Value(olderLayer(sourceElement("Finder", vl::Value(picture)), vl::Value()))));
  auto copied = std::dynamic_pointer_cast<VL3ImageDataSource>(layer->dataSource());
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->imagePath().front(), '/') << "the sandbox copy's name replaces the path";
  // The stored name is relative to the sandbox resources folder, so it has to be joined to that
  // folder to find the copy.
  EXPECT_TRUE(fs::is_regular_file(fs::path(VLWorkspace::getSandboxResourcesPath()) / copied->imagePath()));
  EXPECT_FALSE(layer->isAwaitingPicturePermission());

  vl::LogCapture log;
  auto refused = std::make_shared<VL3Layer>();
  ASSERT_TRUE(refused->loadDataVersion2(vl::Value(olderLayer(sourceElement("Finder", vl::Value(secret)), vl::Value()))));
  auto kept = std::dynamic_pointer_cast<VL3ImageDataSource>(refused->dataSource());
  ASSERT_TRUE(kept);
  // The refused file still gives an image source that holds the original absolute path; what must
  // not happen is its content reaching the sandbox.
  EXPECT_EQ(kept->imagePath(), secret);
  EXPECT_TRUE(log.contains("is not a readable image"));
  // The reader chooses the names of its copies, so each regular file directly in the folder is
  // searched for the text instead of one expected name.
  for (const auto& entry : fs::directory_iterator(VLWorkspace::getSandboxResourcesPath())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    // The extra parentheses around the first iterator are needed: without them C++ would parse
    // this line as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("private text"), std::string::npos) << entry.path();
  }
  fs::remove_all(folder);
}

// The files a layer uses, in the order the package writer copies them.
TEST(VL3LayerLegacyReaderTest, ExternalResourcesFollowTheStyleThenTheSource) {
  const std::string font = (fs::path(vltest::sandboxRoot()) / "fonts-g4" / "Own.ttf").string();
  // The expected order is texture, mask, shader, then whatever the source brings: the second row
  // puts the mask before the shader. In the 3D row the texture and mask are set as well, yet only
  // the font is listed.
  const struct {
    const char* name;
    int fillType;
    bool mask;
    bool imageSource;
    bool text;
    bool is3D;
    std::vector<std::string> expected;
  } cases[] = {
      {"texture, mask, picture", VL3FillTypeTexture, true, true, false, false,
       {"tex/wood.jpg", "Masks/m.png", "pic.png"}},
      {"shading, mask, picture", VL3FillTypeShading, true, true, false, false,
       {"Masks/m.png", "Shaders/Custom/ball.xml", "pic.png"}},
      {"shading without mask", VL3FillTypeShading, false, false, false, false, {"Shaders/Custom/ball.xml"}},
      {"colour fill", VL3FillTypeColor, false, true, false, false, {"pic.png"}},
      {"gradient with mask", VL3FillTypeGradient, true, false, false, false, {"Masks/m.png"}},
      {"texture then the text's font", VL3FillTypeTexture, false, false, true, false, {"tex/wood.jpg", font}},
      {"3D: fonts only", VL3FillTypeTexture, true, false, true, true, {font}},
  };
  for (const auto& c : cases) {
    auto layer = std::make_shared<VL3Layer>();
    // This layer is not loaded from a dictionary, so init2D comes first to set up the 2D style
    // that is dereferenced below.
    layer->init2D();
    if (c.imageSource) {
      layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath("pic.png"));
    } else if (c.text) {
      vl::TextAttributes attributes;
      vl::FontDescriptor descriptor;
      descriptor.family = "Own";
      descriptor.file = font;
      descriptor.size = 20;
      attributes.font = descriptor;
      layer->setDataSource(VL3TextDataSource::initWithText(vl::AttributedString("Hi", attributes)));
    } else {
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    }
    const auto& style = layer->styleUnit2D();
    // All three references are set in every case. A file missing from the result is thus left out
    // because of the fill type, the mask switch or 3D, not because its reference was unset.
    style->textureUnit()->setDataRef(std::string("tex/wood.jpg"));
    style->shaderUnit()->setPathToShaderFile(std::string("Shaders/Custom/ball.xml"));
    style->maskUnit()->setDataRef("Masks/m.png");
    style->maskUnit()->setIsMask(c.mask);
    style->setFillType(c.fillType);
    if (c.is3D) layer->set3D(true);
    // The entry put in beforehand shows that collecting appends to the caller's array and does not
    // clear it.
    std::vector<std::string> found{"already there"};
    layer->collectExternalResourcesToArray(found);
    std::vector<std::string> expected{"already there"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(found, expected) << c.name;
  }

  // References that are not set add nothing.
  auto unset = std::make_shared<VL3Layer>();
  unset->init2D();
  unset->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  // Texture fill and mask are both switched on, so both are consulted for a file although neither
  // has one to give.
  unset->styleUnit2D()->setFillType(VL3FillTypeTexture);
  unset->styleUnit2D()->maskUnit()->setIsMask(true);
  unset->styleUnit2D()->maskUnit()->setDataRef("");
  std::vector<std::string> none;
  unset->collectExternalResourcesToArray(none);
  EXPECT_TRUE(none.empty());
}

// A current layer dictionary may still describe its content by a source
// element; each known header gives its source, others none with a log line.
TEST(VL3LayerLegacyReaderTest, CurrentDictionariesWithSourceElements) {
  // One triangle serves three purposes: it is stored as the combined shape, written out as the
  // icon's PDF, and used for the element count at the end.
  vl::BezierPath triangle;
  triangle.moveTo({0, 0});
  triangle.lineTo({30, 0});
  triangle.lineTo({15, 20});
  triangle.closePath();
  auto stored = std::make_shared<VLBezierPathArray>();
  stored->addObject(triangle);
  // An icon of the icon folder, in a sub-folder as the library keeps them.
  const fs::path iconFolder = fs::path(VLWorkspace::iconArtPath()) / "g4-icons";
  fs::create_directories(iconFolder);
  const vl::Data pdf = VelloraAdditional::pdfData(triangle);
  // Binary mode keeps the PDF bytes unaltered on platforms that translate line ends, and the
  // temporary stream closes the file before any layer reads it.
  std::ofstream(iconFolder / "tri.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));

  // A null logged entry means that the log is not checked for that row. The path with "../.." ends
  // in the same sub-folder and file name as the good icon, but must be refused because it climbs
  // out of the icon folder.
  const struct {
    const char* name;
    const char* header;
    vl::Value object;
    int sourceType;  // -1: no source
    const char* logged;
  } cases[] = {
      {"text", "Text", vl::Value("Hello"), VL3DataSource::Text, nullptr},
      {"basic shape", "Basic Shapes", vl::Value("Hexagon"), VL3DataSource::Shape, nullptr},
      {"combined shape", "Combine Shape", stored->saveData(), VL3DataSource::Shape, nullptr},
      {"icon in a sub-folder", "Icons", vl::Value("g4-icons/tri.pdf"), VL3DataSource::Plain, nullptr},
      {"icon path leaving the folder", "Icons", vl::Value("../../g4-icons/tri.pdf"), -1, "cannot be read"},
      {"empty combined shape", "Combine Shape", vl::Value(vl::Dictionary{}), -1, "holds no outline"},
      {"other header", "Quartz Composition", vl::Value("x.qtz"), -1, "Source Element Header 'Quartz Composition' not supported"},
  };
  for (const auto& c : cases) {
    // Version 691 keeps deserialize on the current reader even though the content is described in
    // the older way; the last test stores 162 to reach the older one.
    vl::Dictionary d{{key_layerVersion, vl::Value(691.0)},
                     {key_layerSize, vl::Value("{60, 40}")},
                     {key_dataSource, sourceElement(c.header, c.object)}};
    auto layer = std::make_shared<VL3Layer>();
    vl::LogCapture log;
    // Expected for the rows without a source too: unsupported or unreadable content costs the
    // layer its source, not the load.
    EXPECT_TRUE(layer->deserialize(vl::Value(d))) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
    if (c.sourceType < 0) {
      EXPECT_FALSE(layer->dataSource()) << c.name;
      continue;
    }
    ASSERT_TRUE(layer->dataSource()) << c.name;
    EXPECT_EQ(layer->dataSource()->sourceType(), c.sourceType) << c.name;
    if (c.sourceType == VL3DataSource::Text) {
      auto text = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text().string(), "Hello");
    }
  }
  // The combined shape holds the stored outline.
  vl::Dictionary combined{{key_layerVersion, vl::Value(691.0)},
                          {key_dataSource, sourceElement("Combine Shape", stored->saveData())}};
  auto layer = std::make_shared<VL3Layer>();
  ASSERT_TRUE(layer->deserialize(vl::Value(combined)));
  auto shape = std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource());
  ASSERT_TRUE(shape && shape->shape());
  fs::remove_all(iconFolder);
  auto outline = layer->dataProvider2D()->bezierPathForSize({60, 40});
  ASSERT_TRUE(outline);
  // The outline is requested at 60 x 40 while the triangle measures 30 x 20. Comparing element
  // counts holds whether or not the points were scaled.
  EXPECT_EQ(outline->elementCount(), triangle.elementCount());
  // Stored again, the outline stays with the layer.
  auto copy = layer->copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->serialize()[key_dataSource][key_sourceType].integerValue(), VL3DataSource::Shape);
  auto copied = copy->dataProvider2D()->bezierPathForSize({60, 40});
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->elementCount(), triangle.elementCount());
}

// An older file that carried its picture inside the layer gets the picture
// back as a sandbox file, which the clear-fill rule then uses as texture.
TEST(VL3LayerLegacyReaderTest, EmbeddedPicturesAreWrittenIntoTheSandbox) {
  // Unequal sides make a swap of width and height visible in the size check.
  QImage picture(5, 3, QImage::Format_ARGB32);
  picture.fill(QColor(30, 60, 220));
  QByteArray bytes;
  // The buffer writes into bytes through a pointer, so bytes must be declared first and outlive
  // it.
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const std::string gone = "/Volumes/Old Disk/holiday.png";
  vl::Value element = sourceElement("Finder", vl::Value(gone));
  element.mutableDictionary()[key_sourceElement].mutableDictionary()["representedObject"] = vl::Value(gone);
  // Alpha 0 makes the clear-fill rule apply, which is why the picture is looked for in the texture
  // unit below and not in an image source.
  vl::Dictionary d = olderLayer(element, colourStyle(0, vl::Color::rgb(1, 1, 1, 0), 0));
  // The two pointers mark the first byte and one past the last, so the whole PNG is stored.
  d[key_image] = vl::Value(vl::Data(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size()));

  auto layer = std::make_shared<VL3Layer>();
  ASSERT_TRUE(layer->loadDataVersion2(vl::Value(d)));
  EXPECT_EQ(layer->tag(), VL3LayerTagImage);
  const std::optional<std::string> ref = layer->styleUnit2D()->textureUnit()->dataRef();
  ASSERT_TRUE(ref);
  EXPECT_NE(ref->front(), '/') << "named by its sandbox copy";
  const QImage written(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/" + *ref));
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(5, 3));
  // Columns run from 0 to 4 and rows from 0 to 2, so (2, 1) is the centre. PNG is lossless, which
  // allows an exact colour comparison.
  EXPECT_EQ(written.pixelColor(2, 1), QColor(30, 60, 220));

  // Data that is no picture leaves the stored path as it was, logged.
  d[key_image] = vl::Value(vl::Data{'n', 'o', 'p', 'e'});
  vl::LogCapture log;
  auto broken = std::make_shared<VL3Layer>();
  ASSERT_TRUE(broken->loadDataVersion2(vl::Value(d)));
  // The layer is still converted to a texture fill; only the reference differs, being the old
  // absolute path instead of a sandbox name.
  EXPECT_EQ(broken->styleUnit2D()->textureUnit()->dataRef(), std::optional<std::string>(gone));
  EXPECT_TRUE(log.contains("embedded picture cannot be read"));
}

// Every value of the hand-written older layers replaced by one of the wrong
// type: the older reader reads or refuses each, never crashes.
TEST(VL3LayerLegacyReaderTest, WrongValueTypesNeverCrash) {
  const vl::Value document =
      vl::PropertyList::readFile(vltest::fixturePath("documents/older-layers.vel3/doc.thread"));
  ASSERT_TRUE(document[key_documentLayers].isArray());
  // Besides plain type changes the list holds values that are hard to convert: -1e300 and NaN fit
  // no integer type, so casting them unchecked is undefined in C++. The last entry has the
  // "elements" key of an outline but a string where the array belongs.
  const vl::Value wrong[] = {vl::Value(),
                             vl::Value(true),
                             vl::Value(-1e300),
                             vl::Value(std::nan("")),
                             vl::Value(static_cast<long long>(INT64_MIN)),
                             vl::Value("{1e308, -1e308}"),
                             vl::Value("/etc/passwd"),
                             vl::Value(vl::Data(32, 0xff)),
                             vl::Value(vl::Array{vl::Value(1), vl::Value("x")}),
                             vl::Value(vl::Dictionary{{"elements", vl::Value("MOVETO")}})};
  // Paths to every value inside a layer dictionary, nested dictionaries included.
  std::function<void(const vl::Value&, std::vector<std::string>, std::vector<std::vector<std::string>>&)> collect =
      [&](const vl::Value& v, std::vector<std::string> prefix, std::vector<std::vector<std::string>>& out) {
        // A dictionary's own path is recorded before its children are visited, so it is replaced
        // as a whole as well as entry by entry: {a: {b: 1}} gives the paths [a] and [a, b]. Arrays
        // are not entered and are replaced only as a whole.
        for (const auto& [key, child] : v.dictionaryValue()) {
          std::vector<std::string> path = prefix;
          path.push_back(key);
          out.push_back(path);
          if (child.isDictionary()) collect(child, path, out);
        }
      };
  size_t read = 0, refused = 0;
  for (const vl::Value& original : document[key_documentLayers].arrayValue()) {
    std::vector<std::vector<std::string>> paths;
    collect(original, {}, paths);
    for (const auto& path : paths) {
      for (const vl::Value& value : wrong) {
        // Starting from a new deep copy each time means that exactly one value is wrong per load
        // and the fixture stays intact.
        vl::Value mutated = original.deepCopy();
        vl::Value* slot = &mutated;
        // Walks one key deeper per step and ends on the value to replace. The path was collected
        // from this same layer, so each lookup finds an existing entry and adds none.
        for (const std::string& key : path) slot = &slot->mutableDictionary()[key];
        *slot = value;
        vl::LogCapture log;
        auto layer = std::make_shared<VL3Layer>();
        if (layer->loadDataVersion2(mutated)) {
          ++read;
          // An accepted layer must also be writable, since a bad value taken in while loading
          // might cause trouble only when it is stored again.
          EXPECT_TRUE(layer->serialize().isDictionary());
        } else {
          ++refused;
        }
      }
    }
  }
  // Guards against a fixture that has become too small to prove anything: with ten replacement
  // values, more than 500 reads need at least 51 paths.
  EXPECT_GT(read, 500u);
  EXPECT_EQ(refused, 0u) << "the older style never refuses, so no layer is refused";
}

// Older dictionaries reach the older reader by every road: a reader called
// with the current version, the pasteboard's layer data and a document's
// layer list all follow the dictionary's own "layer version".
TEST(VL3LayerLegacyReaderTest, OlderDictionariesGoToTheOlderReaderByEveryRoad) {
  vl::Dictionary d = olderLayer(sourceElement("Basic Shapes", vl::Value("Hexagon")), vl::Value());
  d[key_layerVersion] = vl::Value(162.0);
  d[key_layerTitle] = vl::Value("Pasted");
  d[key_layerCompositeOperation] = vl::Value(15);  // older numbering: 4 now
  d.erase(key_layerVisible);                        // the older reader hides it
  // ASSERT_TRUE inside the lambda returns from the lambda only, so after a failure the test goes
  // on to the next road. The road text tells which call failed.
  auto expectOlderRead = [](const VL3Layer& layer, const char* road) {
    EXPECT_EQ(layer.title(), "Pasted") << road;
    EXPECT_EQ(layer.tag(), 7) << road;
    EXPECT_EQ(layer.compositeOperation(), 4) << road;
    EXPECT_FALSE(layer.isVisible()) << road;
    EXPECT_FALSE(layer.is3D()) << road;
    EXPECT_EQ(layer.bounds(), (vl::Rect{{10, 20}, {64, 32}})) << road;
    auto shape = std::dynamic_pointer_cast<VL3ShapeDataSource>(layer.dataSource());
    ASSERT_TRUE(shape) << road;
    // The expected type is looked up by name, so the check does not depend on the number given to
    // the hexagon.
    EXPECT_EQ(shape->shape()->type(), VLShape::shapeWithName("Hexagon")->type()) << road;
  };

  auto direct = std::make_shared<VL3Layer>();
  // The argument says 691 but the dictionary says 162, and the dictionary has to win; otherwise
  // the operation would not be renumbered from 15 to 4.
  EXPECT_TRUE(direct->deserialize(vl::Value(d), 691));
  expectOlderRead(*direct, "deserialize with 691");

  auto byOwnVersion = std::make_shared<VL3Layer>();
  EXPECT_TRUE(byOwnVersion->deserialize(vl::Value(d)));
  expectOlderRead(*byOwnVersion, "deserialize");

  // initWithData takes bytes, so the same dictionary is first written as a binary property list.
  // Its version number has to survive that trip for the older reader to be chosen.
  std::optional<vl::Data> data = vl::PropertyList::write(vl::Value(d), vl::PropertyList::Format::Binary);
  ASSERT_TRUE(data);
  vl::LogCapture log;
  std::shared_ptr<VL3Layer> pasted = VL3Layer::initWithData(*data);
  ASSERT_TRUE(pasted);
  expectOlderRead(*pasted, "initWithData");
  // A layer could be returned even though an error was logged on the way, so the log is checked in
  // addition to the result.
  EXPECT_FALSE(log.contains("error while loading layer data"));
}
