/*
 * Drops backgrounds, fill presets, light effects, shapes and style templates onto a canvas through
 * replaceContentData, hands pasted images to replaceBackground, and checks the layers that result.
 * The ContentDrop fixture holds the canvas and a sandbox folder; its helpers write the input
 * files, and drop() packs type, path, dimensions and shape type into the dictionary that the
 * command takes. The tests then read the document, the selection, the undo manager and a count of
 * selection notifications. Drops that take effect are expected to undo in one step, refused ones
 * to leave nothing to undo.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <fstream>
#include <memory>
#include <string>

#include "Canvas/CanvasFixture.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/TestEnvironment.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "Window/VLArrangementCommands.h"

namespace {

namespace C = VLArrangementCommands;
using Keys = VLArrangementCommands::ContentDropKeys;

struct ContentDrop : ::testing::Test {
  ContentDrop() : f({800, 600}, {500, 400}) {
    f.view->setCurrentScale(0.5);
    folder = QString::fromStdString(vltest::sandboxRoot()) + "/drops";
    // Creates the drops folder along with its Watercolor subfolder. QImage::save does not create
    // directories, so imageFile could not write "Watercolor/Drop.png" without this.
    QDir().mkpath(folder + "/Watercolor");
    // Only posts that name this view as their object are counted, so other views cannot disturb
    // the numbers the tests compare.
    observation = vl::NotificationCenter::defaultCenter().addObserver(
        VLSelectionDidChangeNotification, f.view, [this](const vl::Notification&) { ++selectionPosts; });
  }
  C::Target target() { return {f.document.get(), &f.controller, f.view}; }
  // The name may include a subfolder that already exists, and its suffix selects the file format.
  // The stem matters too: "Sky.png" is expected to give a layer titled "Sky".
  std::string imageFile(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = folder + "/" + name;
    // EXPECT rather than ASSERT, because the fatal gtest macros work only in functions returning
    // void.
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
  }
  std::string presetFile(const vl::Value& dictionary) {
    const std::string path = (folder + "/Preset.plist").toStdString();
    const auto data = vl::PropertyList::write(dictionary, vl::PropertyList::Format::XML);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->data()),
                                                static_cast<std::streamsize>(data->size()));
    return path;
  }
  // Optional entries are left out of the dictionary rather than sent empty: no file, a width of 0
  // or a shape type of 0 means the key is absent. Shape type 0 therefore cannot be sent through
  // this helper.
  void drop(const char* type, const std::string& file, vl::Size dimensions = {}, int shapeType = 0) {
    vl::Dictionary info{{Keys::dataType, vl::Value(type)}};
    if (!file.empty()) info[Keys::filenames] = vl::Value(vl::Array{vl::Value(file)});
    if (dimensions.width > 0) info[Keys::contentDimensions] = vl::Value(vl::stringFromSize(dimensions));
    if (shapeType) info[Keys::shapeType] = vl::Value(shapeType);
    C::replaceContentData(target(), vl::Value(info));
  }
  std::string undoName() { return f.document->undoManager().undoActionName(); }
  std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

  vltest::CanvasFixture f;
  QString folder;
  int selectionPosts = 0;
  // Declared last so that it is destroyed first: its callback uses the counter above through the
  // captured this pointer.
  vl::NotificationObservation observation;
};

TEST_F(ContentDrop, BackgroundImageMakesAPageSizedTextureLayerOnTheViewingCentre) {
  drop(Keys::background, imageFile("Sky.png", 2000, 1000));
  ASSERT_EQ(f.document->layers().size(), 1u);
  const auto& layer = f.document->layers().front();
  EXPECT_EQ(layer->tag(), 100);
  EXPECT_EQ(layer->title(), "Sky");
  // The 2000 x 1000 image is fitted into the 800 x 600 page by the smaller ratio: 800/2000 = 0.4
  // against 600/1000 = 0.6, which gives 800 x 400.
  EXPECT_NEAR(layer->size().width, 800, 1e-9);
  EXPECT_NEAR(layer->size().height, 400, 1e-9);
  EXPECT_NEAR(layer->bounds().midX(), f.view->viewingCenter().x, 1e-9);
  EXPECT_NEAR(layer->bounds().midY(), f.view->viewingCenter().y, 1e-9);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), 1);
  ASSERT_TRUE(layer->styleUnit2D()->textureUnit()->dataRef());
  // The stored reference must also resolve to an image in the workspace; a non-empty reference
  // alone would not show that.
  EXPECT_TRUE(VLWorkspace::loadImageByName(layer->styleUnit2D()->textureUnit()->dataRef()));
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
  EXPECT_EQ(undoName(), localized("REPLACE_LAYER_IMAGE"));
  EXPECT_EQ(selectionPosts, 2) << "the selection of the new layer, then the end of the drop";
  f.document->undoManager().undo();
  EXPECT_TRUE(f.document->layers().empty()) << "one undo step";

  // A second background image goes onto the existing background layer.
  drop(Keys::background, imageFile("Sky.png", 2000, 1000));
  // A copy of the pointer, not a reference into the layer list, so the check after the next drop
  // can tell whether the same layer object is still there.
  const auto first = f.document->layers().front();
  // With nothing selected, the next drop has to find the background layer by itself instead of
  // taking the selected one.
  f.view->setSelectedLayerIndexes({});
  drop(Keys::background, imageFile("Square.png", 300, 300));
  ASSERT_EQ(f.document->layers().size(), 1u);
  EXPECT_EQ(f.document->layers().front(), first);
  // The area of 800 x 400 = 320000 is kept while the proportions become 1:1, so both sides come to
  // about 565.7.
  EXPECT_NEAR(first->size().width, first->size().height, 1e-6) << "the square's proportions";
  EXPECT_NEAR(first->size().width * first->size().height, 800 * 400, 1e-3) << "the layer's area";
}

TEST_F(ContentDrop, FillPresetMakesABackgroundAtTheBottom) {
  // A layer that is already there makes the stacking order visible; in an empty document the
  // bottom and the top would be the same place.
  f.addShape({10, 10, 50, 50}, vl::Color::rgb(0, 0, 1, 1));
  VL3GradientUnit gradient;
  drop(Keys::background, presetFile(gradient.serialize()));
  ASSERT_EQ(f.document->layers().size(), 2u);
  const auto& layer = f.document->layers().front();
  EXPECT_EQ(layer->tag(), 100);
  // A preset has no picture proportions to respect, so the layer covers the whole page, unlike the
  // fitted image in the test above.
  EXPECT_EQ(layer->bounds(), (vl::Rect{0, 0, 800, 600}));
  EXPECT_EQ(layer->styleUnit2D()->fillType(), 3);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
}

TEST_F(ContentDrop, LightEffectsOnAPlainImageLayerMakeANewLayer) {
  auto image = f.addShape({10, 10, 50, 50}, vl::Color::rgb(0, 0, 1, 1));
  image->setTag(102);
  // The selected layer has tag 102 and is not a light effect, so the drop must leave it alone and
  // put a layer with tag 101 above it, at the image's pixel size.
  f.view->setSelectedLayerIndexes({0});
  drop(Keys::lightEffects, imageFile("Flare.png", 100, 50));
  ASSERT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(f.document->layers().back()->tag(), 101);
  EXPECT_EQ(f.document->layers().back()->size(), (vl::Size{100, 50}));
}

TEST_F(ContentDrop, ShapesReplaceTheContentOfTheSelectedLayer) {
  auto layer = f.addShape({100, 100, 200, 200}, vl::Color::rgb(0, 0, 1, 1), 1);
  f.view->setSelectedLayerIndexes({0});
  drop(Keys::shape, "", {100, 50}, 41);
  ASSERT_EQ(f.document->layers().size(), 1u);
  // The cast gives null if the layer still has another kind of data source, so it is asserted
  // before the shape is read.
  auto source = std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->shape()->type(), 41);
  // The old area of 200 x 200 = 40000 is kept and the dropped 100 x 50 supplies only the ratio of
  // 2, so the layer becomes about 282.8 x 141.4 around its old centre (200, 200).
  EXPECT_NEAR(layer->size().width * layer->size().height, 40000, 1e-6);
  EXPECT_NEAR(layer->size().width / layer->size().height, 2, 1e-9);
  EXPECT_NEAR(layer->bounds().midX(), 200, 1e-9);
  EXPECT_NEAR(layer->bounds().midY(), 200, 1e-9);
  EXPECT_EQ(undoName(), localized("REPLACE_LAYER_SHAPE"));
  f.document->undoManager().undo();
  EXPECT_EQ(layer->bounds(), (vl::Rect{100, 100, 200, 200})) << "one undo step";

  // Without a selection a new square layer on the viewing centre takes it.
  f.view->setSelectedLayerIndexes({});
  drop(Keys::shape, "", {}, 41);
  // The undo above left the first layer in place, so the new one makes two and lies at the back of
  // the list, on top.
  ASSERT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(f.document->layers().back()->size(), (vl::Size{300, 300}));
}

TEST_F(ContentDrop, RefusedAndUnknownDropsChangeNothing) {
  auto layer = f.addShape({100, 100, 200, 200}, vl::Color::rgb(0, 0, 1, 1));
  layer->set3D(true);
  f.view->setSelectedLayerIndexes({0});
  const vl::Value before = layer->serialize();
  // Selecting the layer above posts the notification as well, so the count starts again from zero
  // here.
  selectionPosts = 0;
  drop(Keys::shape, imageFile("Watercolor/Drop.png", 20, 20));
  EXPECT_EQ(layer->serialize(), before);
  EXPECT_EQ(selectionPosts, 0) << "a stain on a 3D layer ends at once";
  // This also relies on the set-up calls above having registered no undo step.
  EXPECT_FALSE(f.document->undoManager().canUndo());

  drop("Pictures", imageFile("Other.png", 20, 20));
  EXPECT_EQ(f.document->layers().size(), 1u);
  EXPECT_EQ(selectionPosts, 1) << "an unknown data type only tells the panels";
  EXPECT_FALSE(f.document->undoManager().canUndo());
}

// A style template of a background and a text layer on a 400 x 300 page.
std::string writeTemplate(const QString& folder) {
  VL3Document document;
  document.setSize({400, 300});
  auto background = std::make_shared<VL3Layer>();
  background->init2D();
  background->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  background->setBounds({0, 0, 400, 300});
  background->setTag(100);
  document.addLayer(background);
  auto title = std::make_shared<VL3Layer>();
  title->init2D();
  title->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Title", 40)));
  title->setBounds({100, 100, 200, 50});
  title->setTag(103);
  title->setTitle("Template text");
  document.addLayer(title);
  const std::string path = (folder + "/Style.vlstyle").toStdString();
  std::string error;
  auto package = document.fileWrapperOfType(VL3Document::nativeType, &error);
  EXPECT_TRUE(package) << error;
  // The check for null comes first because the expectation before it does not stop the function
  // when no package could be made.
  EXPECT_TRUE(package && package->writeToPath(path, false));
  return path;
}

TEST_F(ContentDrop, TemplatesReplaceTemplateLayersOrTakeTheUsersText) {
  // This is set on the class, not on one layer, so it serves the template's text and the user's
  // text alike and outlasts the fixture. The test sets it again once the text checks are over.
  VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
  const std::string style = writeTemplate(folder);
  const vl::Point c = f.view->viewingCenter();
  // An untouched template text (tag 103) and an old background are replaced.
  auto oldBackground = f.addShape({0, 0, 800, 600}, vl::Color::rgb(0, 0, 0, 1));
  oldBackground->setTag(100);
  auto untouched = f.addShape({10, 10, 50, 50}, vl::Color::rgb(0, 0, 1, 1));
  untouched->setTag(103);
  // Only the text at index 1 is selected; the old background at index 0 has to be replaced without
  // being selected.
  f.view->setSelectedLayerIndexes({1});
  drop(Keys::templateType, style);
  ASSERT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(undoName(), localized("REPLACE_TEMPLATE"));
  const auto& background = f.document->layerAtIndex(0);
  const auto& text = f.document->layerAtIndex(1);
  EXPECT_NE(background, oldBackground);
  EXPECT_EQ(background->tag(), 100);
  EXPECT_EQ(background->bounds(), (vl::Rect{0, 0, 800, 600}));
  EXPECT_EQ(text->tag(), 103);
  EXPECT_EQ(text->compatibleTextDataSource()->string(), "Title");
  // The template's extent (its page) covers a quarter of the page area about the viewing centre:
  // 400 x 300 -> 400 x 300 at scale 1 on an 800 x 600 page, so the text keeps its place in it.
  EXPECT_NEAR(text->bounds().origin.x, 100 + c.x - 200, 1e-6);
  // Half of the 400 x 300 extent is 200 x 150, so its corner lies at (c.x - 200, c.y - 150), and
  // the text's own offset of (100, 100) in the template is added to that.
  EXPECT_NEAR(text->bounds().origin.y, 100 + c.y - 150, 1e-6);
  EXPECT_NEAR(text->size().width, 200, 1e-6);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0, 1}));
  f.document->undoManager().undo();
  ASSERT_EQ(f.document->layers().size(), 2u);
  // The original layer objects must come back, not copies with equal contents.
  EXPECT_EQ(f.document->layerAtIndex(0), oldBackground) << "one undo step";
  EXPECT_EQ(f.document->layerAtIndex(1), untouched);

  // Over the user's own text (tag 0) the template's text layer takes that text.
  while (!f.document->layers().empty()) f.document->removeLayerAtIndex(0);
  auto mine = std::make_shared<VL3Layer>();
  mine->init2D();
  mine->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Hello", 30)));
  mine->setBounds({100, 100, 300, 100});
  f.document->addLayer(mine);
  f.view->setSelectedLayerIndexes({0});
  drop(Keys::templateType, style);
  // One background and one text layer: the user's layer was replaced, otherwise there would be
  // three.
  ASSERT_EQ(f.document->layers().size(), 2u);
  const auto& taken = f.document->layerAtIndex(1);
  EXPECT_EQ(taken->compatibleTextDataSource()->string(), "Hello");
  // The layer keeps the user's tag 0 instead of the template's 103, so it does not turn into
  // untouched template text.
  EXPECT_EQ(taken->tag(), 0);
  VL3Layer::setDefaultTextFontFile("");

  // A package without a document changes nothing.
  QDir().mkpath(folder + "/Broken.vlstyle");
  const size_t count = f.document->layers().size();
  // The template drop before this left an undo step, which would make canUndo() true whatever the
  // broken package did.
  f.document->undoManager().removeAllActions();
  drop(Keys::templateType, (folder + "/Broken.vlstyle").toStdString());
  EXPECT_EQ(f.document->layers().size(), count);
  EXPECT_FALSE(f.document->undoManager().canUndo());
}

TEST_F(ContentDrop, PastedImagesFillAPlaceholderOrANewLayer) {
  // 4000 x 2000 pixels on an 800 x 600 page without placeholder or background.
  C::replaceBackground(target(), false, imageFile("Wide.png", 4000, 2000));
  ASSERT_EQ(f.document->layers().size(), 1u);
  const auto layer = f.document->layers().front();
  // The smaller ratio decides again: 800/4000 = 0.2 against 600/2000 = 0.3, so 4000 x 2000 becomes
  // 800 x 400.
  EXPECT_EQ(layer->size(), (vl::Size{800, 400}));
  EXPECT_NEAR(layer->bounds().midX(), f.view->viewingCenter().x, 1e-9);
  EXPECT_NEAR(layer->bounds().midY(), 300, 1e-9);
  // Passing false makes an ordinary layer with tag 0, where a background drop gives tag 100.
  EXPECT_EQ(layer->tag(), 0);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), 1);
  EXPECT_EQ(layer->styleUnit2D()->textureUnit()->type(), 1);
  EXPECT_EQ(layer->styleUnit2D()->textureUnit()->textureScale(), 0);
  f.document->undoManager().undo();
  EXPECT_TRUE(f.document->layers().empty()) << "one undo step";

  // As a background, onto the first background layer, which keeps its rectangle.
  auto background = f.addShape({0, 0, 800, 600}, vl::Color::rgb(0, 0, 0, 1));
  background->setTag(100);
  f.addShape({10, 10, 20, 20}, vl::Color::rgb(0, 0, 1, 1));
  // The small shape is selected on purpose: the image must go to the background at index 0 all the
  // same, and the selection must move there.
  f.view->setSelectedLayerIndexes({1});
  C::replaceBackground(target(), true, imageFile("Tile.png", 30, 30));
  EXPECT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
  // A 30 x 30 image leaves the rectangle alone here, whereas a square dropped through
  // replaceContentData reshapes the background to its own proportions.
  EXPECT_EQ(background->bounds(), (vl::Rect{0, 0, 800, 600}));
  EXPECT_EQ(background->styleUnit2D()->fillType(), 1);
  ASSERT_TRUE(background->styleUnit2D()->textureUnit()->dataRef());

  // A file that is no image changes nothing.
  const vl::Value before = background->serialize();
  const std::string text = (folder + "/Notes.png").toStdString();
  // The suffix says PNG but the bytes do not, so the refusal has to come from trying to read the
  // picture and not from the file name.
  std::ofstream(text) << "not a picture";
  C::replaceBackground(target(), true, text);
  EXPECT_EQ(background->serialize(), before);
}

}  // namespace
