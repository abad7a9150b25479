/*
 * Runs the arrangement, style, template, font and image commands on a small document and checks
 * the layers, the selection and the undo history they leave. A test typically puts layers straight
 * into the document, selects some through the view and passes a command the document, controller
 * and view as its target. Many edits go through one helper that compares the serialized layers
 * before the command, after one undo and after one redo, so the checks that follow it see the
 * redone state. Layers are listed from bottom to top, and indexes count from 0.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Canvas/CanvasFixture.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Support/RectExpectations.h"
#include "Support/TestEnvironment.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "Window/VLArrangementCommands.h"

namespace {

namespace C = VLArrangementCommands;

struct Commands : ::testing::Test {
  Commands() : f({1000, 1000}, {600, 500}) { f.view->setCurrentScale(0.5); }
  // The default font file is a static setting of the layer class, not of this fixture. It has to
  // be in place before a test creates text, and it is reset afterwards so that it does not carry
  // over into other tests.
  void SetUp() override { VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath()); }
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }

  // The target holds plain pointers into the fixture and owns nothing, so a fresh one can be made
  // for each call. It must not outlive the test.
  C::Target target() { return {f.document.get(), &f.controller, f.view}; }
  vl::UndoManager& undo() { return f.document->undoManager(); }
  // The layers made here are titled L0, L1 and so on in the order they are added, and the
  // numbering starts again at L0 once the document has been emptied. The tests below tell layers
  // apart by these titles.
  std::shared_ptr<VL3Layer> rect(const vl::Rect& r) { return f.addShape(r, vl::Color::rgb(0.2, 0.4, 0.8, 1)); }
  // The string serves as the title too, and 40 is the font size that the font test later expects
  // to see doubled.
  std::shared_ptr<VL3Layer> text(const std::string& string, const vl::Rect& r) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    layer->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString(string, 40)));
    layer->setBounds(r);
    layer->setTitle(string);
    f.document->addLayer(layer);
    return layer;
  }
  void select(const VLIndexSet& indexes) { f.view->setSelectedLayerIndexes(indexes); }
  std::vector<std::string> titles() {
    std::vector<std::string> t;
    for (const auto& layer : f.document->layers()) t.push_back(layer->title());
    return t;
  }
  // The document's layers as they are stored. A warp stores its (empty)
  // spline list once it has drawn; both forms read back the same.
  vl::Value stored() {
    vl::Array layers;
    for (const auto& layer : f.document->layers()) {
      vl::Value dictionary = layer->serialize();
      vl::Value& provider = dictionary.mutableDictionary()["dataProvider 2D"];
      if (provider.isDictionary()) {
        vl::Value& warp = provider.mutableDictionary()["transform unit"];
        // Only an empty list is dropped. A warp that has splines keeps them in the snapshot, so a
        // command that alters them still shows up as a change.
        if (warp.isDictionary() && warp["transform splines"]["transform count splines"].integerValue() == 0)
          warp.mutableDictionary().erase("transform splines");
      }
      layers.push_back(dictionary);
    }
    return vl::Value(layers);
  }
  // Runs the command, then checks that it is one step named `name`: one
  // undo brings back what was stored before, redo what the command made.
  void expectOneStep(const std::function<void()>& command, const std::string& name, const std::string& what,
                     const std::function<void()>& afterCommand = {}) {
    const vl::Value before = stored();
    command();
    // Runs before the undo, because the selection is not part of the stored layers and has to be
    // checked while it is still what the command left.
    if (afterCommand) afterCommand();
    // A failed assertion here returns from this helper only; the test that called it carries on
    // with its own checks.
    ASSERT_TRUE(undo().canUndo()) << what;
    EXPECT_EQ(undo().undoActionName(), name) << what;
    const vl::Value after = stored();
    // Without this check a command that did nothing would pass the undo and redo comparisons
    // below.
    EXPECT_NE(after, before) << what << ": the command changed the document";
    // A command that recorded two steps would be caught here, since a single undo would bring the
    // document only part of the way back.
    undo().undo();
    EXPECT_EQ(stored(), before) << what << ": undo";
    undo().redo();
    EXPECT_EQ(stored(), after) << what << ": redo";
  }
  vltest::CanvasFixture f;
};

TEST_F(Commands, AddingALayerPutsANumberedUserLayerOnTopAndSelectsIt) {
  for (int i = 0; i < 4; ++i) rect({10.0 * i, 0, 50, 50});
  expectOneStep([&] { C::add2DLayer(target()); }, "Add Layer", "add",
                [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{4})); });
  // Four layers were there, so the new one has index 4 and the number in its title is 5.
  ASSERT_EQ(f.document->layers().size(), 5u);
  const auto& top = f.document->layers().back();
  EXPECT_EQ(top->title(), "Layer 5");
  EXPECT_EQ(top->tag(), 103);
  EXPECT_FALSE(top->is3D());
  EXPECT_TRUE(top->compatibleTextDataSource());
}

TEST_F(Commands, DeleteRemovesTheSelectedLayers) {
  for (int i = 0; i < 4; ++i) rect({10.0 * i, 0, 50, 50});
  // The indexes refer to the order before the command. If L1 were removed first and index 3 then
  // used as it stands, it would point past L3, which has moved down to 2.
  select({1, 3});
  expectOneStep([&] { C::deleteCurrentLayers(target()); }, "Delete Layer", "delete");
  EXPECT_EQ(titles(), (std::vector<std::string>{"L0", "L2"}));
}

TEST_F(Commands, DuplicatesSitAboveTheirSourcesWithUniqueTitles) {
  auto source = rect({100, 200, 50, 40});
  source->setTitle("Title");
  // Takes the title that the copy would get first, so the copy has to move on to "Title copy 1".
  rect({0, 0, 10, 10})->setTitle("Title copy");
  select({0});
  expectOneStep([&] { C::duplicateLayerAtIndexes(target(), f.view->selectedLayerIndexes()); }, "", "duplicate",
                [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1})); });
  EXPECT_EQ(titles(), (std::vector<std::string>{"Title", "Title copy 1", "Title copy"}));
  // The copy is shifted by 10 to the right and by -10 in y, from (100, 200) to (110, 190), so it
  // does not hide its source exactly.
  EXPECT_EQ(f.document->layerAtIndex(1)->bounds(), (vl::Rect{110, 190, 50, 40}));
}

TEST_F(Commands, DuplicatingAGroupMakesAGroupOfTheCopies) {
  rect({0, 0, 10, 10})->setTitle("A");
  rect({0, 0, 10, 10})->setTitle("B");
  f.document->addGroupSelection({"A", "B"});
  select({0, 1});
  C::duplicateLayerAtIndexes(target(), {0, 1});
  // Each copy goes directly above its own source. The copy of A lands at 1 and pushes B to 2, so
  // the copy of B ends up at 3, which gives the selection {1, 3} below.
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "A copy", "B", "B copy"}));
  ASSERT_TRUE(f.document->groupSelections());
  // The group of the sources stays and the group of the copies is appended after it.
  ASSERT_EQ(f.document->groupSelections()->size(), 2u);
  EXPECT_EQ(f.document->groupSelections()->back(), (VL3Document::GroupSelection{"A copy", "B copy"}));
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1, 3}));
}

TEST_F(Commands, StackMovesKeepTheOrderOfTheMovedLayers) {
  const struct {
    const char* name;
    bool front;
    // With 0 the layers go all the way to the end of the stack, with 1 they move a single step.
    int tag;
    VLIndexSet selected;
    // Hidden layers do not count as a step. In the last case L3 moves below the hidden L2 and also
    // below L1, the next visible layer, and so lands at index 1 instead of 2.
    std::vector<size_t> hidden;
    std::vector<std::string> order;
    // The indexes at which the moved layers end up; the selection follows the layers and does not
    // stay at the old positions.
    VLIndexSet selection;
    const char* undoName;
  } cases[] = {
      {"to the front", true, 0, {0, 1, 3, 4}, {}, {"L2", "L5", "L0", "L1", "L3", "L4"}, {2, 3, 4, 5}, "Bring to Front"},
      {"forward", true, 1, {1, 2}, {}, {"L0", "L3", "L1", "L2", "L4", "L5"}, {2, 3}, "Bring Forward"},
      {"to the back", false, 0, {3, 5}, {}, {"L3", "L5", "L0", "L1", "L2", "L4"}, {0, 1}, "Send to Back"},
      {"backward past a hidden layer", false, 1, {3}, {2}, {"L0", "L3", "L1", "L2", "L4", "L5"}, {1}, "Send Backward"},
  };
  for (const auto& c : cases) {
    while (!f.document->layers().empty()) f.document->removeLayerAtIndex(0);
    // The steps of the previous case concern layers that have just been removed, so they are
    // dropped before the next case builds its own six.
    undo().removeAllActions();
    for (int i = 0; i < 6; ++i) rect({10.0 * i, 0, 50, 50});
    for (size_t i : c.hidden) f.document->layerAtIndex(static_cast<int64_t>(i))->setVisible(false);
    select(c.selected);
    expectOneStep([&] { c.front ? C::bringToFront(target(), c.tag) : C::sendToBack(target(), c.tag); }, c.undoName,
                  c.name, [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), c.selection) << c.name; });
    EXPECT_EQ(titles(), c.order) << c.name;
  }
}

TEST_F(Commands, CentringStretchingAndFitting) {
  f.document->setSize({500, 400});
  auto layer = rect({10, 30, 100, 50});
  select({0});
  // The expected name is asked of the controller, so the command has to be labelled like any other
  // edit of that property. Centring in x gives (500 - 100) / 2 = 200 and leaves y at 30.
  expectOneStep([&] { C::moveToCenter(target(), 0); }, f.controller.undoActionNameForKeyPath("originPoint"),
                "centre horizontally");
  EXPECT_EQ(layer->originPoint(), (vl::Point{200, 30}));
  // The other direction: y becomes (400 - 50) / 2 = 175 and x stays at 200.
  C::moveToCenter(target(), 1);
  EXPECT_EQ(layer->originPoint(), (vl::Point{200, 175}));

  expectOneStep([&] { C::stretchToDoc(target()); }, f.controller.undoActionNameForKeyPath("size"), "stretch");
  EXPECT_NEAR(layer->originPoint().x, 0, 0.3);
  EXPECT_NEAR(layer->originPoint().y, 0, 0.3);
  EXPECT_NEAR(layer->size().width, 500, 0.3);
  EXPECT_NEAR(layer->size().height, 400, 0.3);

  // Fit to page: a 200 x 100 extent on a 1000 x 1000 page becomes 950 x 475, centred.
  f.document->setSize({1000, 1000});
  layer->setBounds({0, 0, 200, 100});
  expectOneStep([&] { C::fitToDoc(target()); }, f.controller.undoActionNameForKeyPath("size"), "fit");
  // The extent is given relative to the layer, so it is moved by the origin to compare it with the
  // page. The margins leave 950 of 1000; the factor is the smaller of 950 / 200 and 950 / 100,
  // which is 4.75, and 100 * 4.75 gives the height of 475.
  const vl::Rect extent = layer->extentBoundForFittingToDoc().offsetBy(layer->originPoint().x, layer->originPoint().y);
  EXPECT_NEAR(extent.size.width, 950, 0.5);
  EXPECT_NEAR(extent.size.height, 475, 0.5);
  EXPECT_NEAR(extent.midX(), 500, 0.5);
  EXPECT_NEAR(extent.midY(), 500, 0.5);

  // A 3D layer is not stretched.
  layer->set3D(true);
  const vl::Rect before = layer->bounds();
  C::stretchToDoc(target());
  EXPECT_EQ(layer->bounds(), before);
}

TEST_F(Commands, CombiningJoinsIntoTheFirstLayerAndRemovesTheOthers) {
  auto base = rect({0, 0, 100, 100});
  rect({50, 0, 100, 100});
  select({0, 1});
  expectOneStep([&] { C::combineLayers(target(), 0); }, "", "union",
                [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0})); });
  ASSERT_EQ(f.document->layers().size(), 1u);
  // The first layer is the same object after the command, the undo and the redo, so pointers to it
  // stay valid. It now spans both squares, from 0 to 150 in x, and becomes a plain shape without
  // rotation.
  EXPECT_EQ(f.document->layerAtIndex(0), base);
  EXPECT_NEAR(base->originPoint().x, 0, 1e-3);
  EXPECT_NEAR(base->size().width, 150, 1e-3);
  EXPECT_NEAR(base->size().height, 100, 1e-3);
  EXPECT_EQ(base->angle(), 0);
  EXPECT_EQ(base->dataSource()->sourceType(), VL3DataSource::Plain);

  // Shapes that do not meet, intersected: nothing changes.
  rect({400, 400, 50, 50});
  select({0, 1});
  const vl::Value before = stored();
  // The mode 2 intersects where 0 above unites. The joined shape ends at x = 150 and the new one
  // begins at 400, so there is no common area, and both layers must stay instead of leaving an
  // empty one.
  C::combineLayers(target(), 2);
  EXPECT_EQ(stored(), before);
}

TEST_F(Commands, SplittingATextLayerIsOneStep) {
  rect({0, 0, 10, 10});
  text("AB", {100, 100, 300, 120});
  rect({0, 0, 10, 10});
  select({1});
  expectOneStep([&] { C::splitIntoLetters(target()); }, "Split into Letters", "split");
  // Two rectangles and two letters: the text layer itself is gone. Its letters take its place in
  // the stack in reading order, between the rectangle below and the one above.
  ASSERT_EQ(f.document->layers().size(), 4u);
  EXPECT_EQ(f.document->layerAtIndex(1)->compatibleTextDataSource()->string(), "A");
  EXPECT_EQ(f.document->layerAtIndex(2)->compatibleTextDataSource()->string(), "B");
  // A layer that cannot be split leaves everything as it was.
  select({0});
  const vl::Value before = stored();
  C::splitIntoLetters(target());
  EXPECT_EQ(stored(), before);
}

TEST_F(Commands, FlippingSeveralLayersMirrorsTheirArrangement) {
  auto left = rect({0, 0, 100, 50});
  auto right = rect({300, 0, 100, 50});
  right->setAngle(30);
  select({0});
  C::flip(target(), 0, true);
  EXPECT_TRUE(left->isFlipX());
  EXPECT_EQ(left->bounds(), (vl::Rect{0, 0, 100, 50})) << "one layer keeps its place";
  // The flip is taken back by hand, which leaves its recorded step out of line with the layer, so
  // the history is cleared before the flip of both layers.
  left->setFlipX(false);
  undo().removeAllActions();
  select({0, 1});
  const vl::Rect box = f.view->selectedLayersBounds();
  // A mirror about the middle m of the box sends x to 2m - x. The box comes from the view because
  // the right layer is rotated. If it ran from 0 to 400, the axis value would be 400, the left
  // layer would land on 300 to 400 and the right one on 0 to 100.
  const double axis = 2 * box.midX();  // x goes to axis - x
  C::flip(target(), 0, true);
  EXPECT_TRUE(left->isFlipX());
  EXPECT_TRUE(right->isFlipX());
  EXPECT_NEAR(left->bounds().maxX(), axis - 0, 1e-9) << "the left layer went to the right";
  EXPECT_NEAR(right->bounds().origin.x, axis - 400, 1e-9) << "the right layer went to the left";
  EXPECT_EQ(left->bounds().origin.y, 0);
  // Mirroring turns the sense of rotation around: 30 becomes -30, kept as 330 in the range of a
  // full turn.
  EXPECT_EQ(right->angle(), 330);
  // One undo takes back flip flags, positions and angle of both layers together.
  undo().undo();
  EXPECT_FALSE(left->isFlipX());
  EXPECT_EQ(left->bounds(), (vl::Rect{0, 0, 100, 50}));
  EXPECT_EQ(right->angle(), 30);
}

TEST_F(Commands, DocumentSizeOutcomeRescalesAndRecentres) {
  f.document->setSize({400, 300});
  auto layer = rect({50, 100, 100, 50});
  int posted = 0;
  auto observation = vl::NotificationCenter::defaultCenter().addObserver(
      VLDocumentMeasurementDidChangeNotification, f.document.get(), [&](const vl::Notification&) { ++posted; });
  // The ratios are 800 / 400 = 2 and 300 / 300 = 1. The smaller one is used for both directions,
  // so the layer keeps its proportions and still fits; it then moves from a centre of (100, 125)
  // to the page centre (400, 150).
  expectOneStep([&] { C::applyDocumentSize(target(), {800, 300}, 3, true); }, vl::Bundle::mainBundle().localizedString("CHANGE_DOCUMENT_SIZE"),
                "grow");
  EXPECT_EQ(f.document->size(), (vl::Size{800, 300}));
  EXPECT_NEAR(layer->size().width, 100, 1e-9) << "scaled by the smaller ratio, 1";
  EXPECT_NEAR(layer->bounds().midX(), 400, 1e-6);
  EXPECT_NEAR(layer->bounds().midY(), 150, 1e-6);
  // Under half a point: only size and units change.
  const vl::Rect before = layer->bounds();
  C::applyDocumentSize(target(), {800.3, 300}, 3, true);
  EXPECT_EQ(layer->bounds(), before);
  // One notification for each of the two calls. The undo and redo run in between by the helper
  // must not add to the count.
  EXPECT_EQ(posted, 2) << "after every OK, changed size or not";
}

TEST_F(Commands, StyleTransferReplacesTheWhole2DStyle) {
  auto source = rect({0, 0, 10, 10});
  source->styleUnit2D()->strokeUnit()->setIsStroke(true);
  source->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 0, 0, 1));
  auto target2D = rect({0, 0, 10, 10});
  auto target3D = rect({0, 0, 10, 10});
  target3D->set3D(true);
  const vl::Value stored3D = target3D->serialize();
  // The style travels as a property list holding an array of one whole serialized layer, from
  // which the command takes the style.
  const vl::Data data =
      vl::PropertyList::write(vl::Value(vl::Array{source->serialize()}), vl::PropertyList::Format::XML).value();
  select({1, 2});
  expectOneStep([&] { C::applyStyle(target(), data); }, "", "apply style");
  EXPECT_EQ(target2D->styleUnit2D()->serialize(), source->styleUnit2D()->serialize());
  // The contents are equal but the object is not shared; otherwise a later edit of one layer would
  // restyle the other.
  EXPECT_NE(target2D->styleUnit2D(), source->styleUnit2D()) << "a style of its own";
  EXPECT_EQ(target3D->serialize(), stored3D) << "a 2D style does not go onto a 3D layer";
  // Unreadable data changes nothing.
  const vl::Value before = stored();
  C::applyStyle(target(), vl::Data{'x', 'y'});
  EXPECT_EQ(stored(), before);
}

TEST_F(Commands, StyleTemplatesSaveTheLayerWithAPngPreview) {
  const std::string folder = vltest::sandboxRoot() + "/templates";
  QDir().mkpath(QString::fromStdString(folder));
  EXPECT_FALSE(C::saveTemplate3D(target(), folder + "/Empty.vlstyle")) << "no layers";
  auto bottom = rect({0, 0, 120, 60});
  bottom->setTitle("Bottom");
  bottom->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.9, 0.1, 0.1, 1));
  rect({10, 10, 30, 30})->setTitle("Top");
  int posted = 0;
  auto observation = vl::NotificationCenter::defaultCenter().addObserver(
      VLTemplatesContentDidChangedNotification, nullptr, [&](const vl::Notification&) { ++posted; });
  // With nothing selected the bottom layer is the one saved, as its title shows when the package
  // is read back.
  select({});
  ASSERT_TRUE(C::saveTemplate3D(target(), folder + "/Red.style"));
  EXPECT_EQ(posted, 1);
  const std::string package = folder + "/Red.vlstyle";
  EXPECT_TRUE(QFileInfo(QString::fromStdString(package)).isDir()) << "the extension becomes vlstyle";
  // The package opens again as the bottom layer.
  VL3Layer read;
  ASSERT_TRUE(VL3Layer::loadFromFile(package, &read));
  EXPECT_EQ(read.title(), "Bottom");
  EXPECT_EQ(read.styleUnit2D()->serialize(), bottom->styleUnit2D()->serialize());
  EXPECT_EQ(read.bounds(), bottom->bounds());
  // The preview is a PNG file.
  QFile preview(QString::fromStdString(package + "/Quicklook/Preview.png"));
  ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
  // These eight bytes are the signature that begins every PNG file, so the check does not rely on
  // the file name.
  EXPECT_TRUE(preview.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
  preview.close();
  EXPECT_FALSE(QImage(preview.fileName(), "PNG").isNull());
  // With a selection the first selected layer is saved.
  select({1});
  ASSERT_TRUE(C::saveTemplate3D(target(), folder + "/Top"));
  ASSERT_TRUE(VL3Layer::loadFromFile(folder + "/Top.vlstyle", &read));
  EXPECT_EQ(read.title(), "Top");
}

TEST_F(Commands, FontChangesConvertEveryFontRunOfTheSelectedTexts) {
  auto shape = rect({0, 0, 10, 10});
  auto layer = text("AB", {0, 0, 100, 40});
  // "B" without a font of its own.
  auto source = layer->compatibleTextDataSource();
  vl::AttributedString mixed = source->text();
  // The range starts at 1 and has length 1, so it covers only "B" and splits the text into a run
  // with a font and a run without.
  mixed.setAttributes(vl::TextAttributes{}, {1, 1});
  source->setText(mixed);
  select({0, 1});
  std::vector<std::pair<vl::AttributedString, std::shared_ptr<VL3Layer>>> applied;
  // The command takes two callbacks: the first turns one font into another and is used for each
  // run that has a font, the second receives the finished text together with its layer. Putting
  // the text into the layer is left to the second one.
  C::changeFont(
      target(),
      [](const vl::FontDescriptor& font) {
        vl::FontDescriptor bigger = font;
        bigger.size = font.size * 2;
        return bigger;
      },
      [&](const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& to) {
        applied.emplace_back(text, to);
        // Changing the title through the document gives the command an undoable edit, although the
        // converted text is only collected here.
        f.document->setValue(vl::Value(to->title() + " changed"), VL3Layer::Keys::title, to);
      });
  ASSERT_EQ(applied.size(), 1u) << "only the text layer";
  EXPECT_EQ(applied[0].second, layer);
  const vl::AttributedString& changed = applied[0].first;
  EXPECT_EQ(changed.string(), "AB");
  ASSERT_TRUE(changed.attributesAtIndex(0).font);
  EXPECT_EQ(changed.attributesAtIndex(0).font->size, 80);
  EXPECT_FALSE(changed.attributesAtIndex(1).font) << "a run without a font stays";
  EXPECT_EQ(undo().undoActionName(), "");
}

TEST_F(Commands, ThreeDimensionalLayersAndConversion) {
  for (int i = 0; i < 2; ++i) rect({10.0 * i, 0, 50, 50});
  expectOneStep([&] { C::add3DLayer(target()); }, "Add Layer", "add 3D",
                [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{2})); });
  EXPECT_TRUE(f.document->layers().back()->is3D());
  EXPECT_EQ(f.document->layers().back()->title(), "Layer 3");
  select({0, 1});
  // Both layers are converted in one step and keep their places in the stack, so the same indexes
  // stay selected.
  expectOneStep([&] { C::convertLayer2D3D(target()); }, "", "convert",
                [&] { EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0, 1})); });
  EXPECT_TRUE(f.document->layerAtIndex(0)->is3D());
  EXPECT_TRUE(f.document->layerAtIndex(1)->is3D());
}

TEST_F(Commands, ImageLayersFitInsideThePageMargin) {
  f.document->setSize({400, 200});
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/images";
  QDir().mkpath(folder);
  QImage wide(1000, 250, QImage::Format_ARGB32);
  wide.fill(Qt::green);
  ASSERT_TRUE(wide.save(folder + "/Wide.png"));
  expectOneStep([&] { EXPECT_TRUE(C::addLayerWithImage(target(), (folder + "/Wide.png").toStdString())); }, "",
                "image");
  ASSERT_EQ(f.document->layers().size(), 1u);
  const auto& layer = f.document->layers().front();
  EXPECT_EQ(layer->dataSource()->sourceType(), VL3DataSource::Image);
  EXPECT_EQ(layer->title(), "Wide");
  // The page inset by 20 x 10 is 360 x 180; a 4 : 1 image fills its width.
  vltest::expectRectNear(layer->bounds(), {20, 55, 360, 90}, 1e-9, "fitted");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the command tries to read it as an image.
  std::ofstream(folder.toStdString() + "/Notes.txt") << "text";
  EXPECT_FALSE(C::addLayerWithImage(target(), folder.toStdString() + "/Notes.txt"));
  EXPECT_FALSE(C::addLayerWithImage(target(), folder.toStdString() + "/Missing.png"));
  EXPECT_EQ(f.document->layers().size(), 1u);
}

// The picture of an image layer added from a file outside the program's
// folders is carried by the saved package: it reopens drawn, after a second
// save of the reopened copy, and after a revert, with the file itself gone.
TEST_F(Commands, AnAddedImageSurvivesSavingReopeningAndReverting) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString picture = outside.filePath("Picture.png");
  QImage image(120, 80, QImage::Format_ARGB32);
  image.fill(QColor(40, 120, 200));
  ASSERT_TRUE(image.save(picture));
  ASSERT_TRUE(C::addLayerWithImage(target(), picture.toStdString()));
  // From here on the layer cannot fall back on the file it was added from.
  ASSERT_TRUE(QFile::remove(picture));
  // Assertions in this lambda end only the lambda, so the text in `what` is needed to tell which
  // of the three stages failed.
  auto drawsPicture = [](VL3Document& document, const std::string& what) {
    ASSERT_EQ(document.layers().size(), 1u) << what;
    auto source = std::dynamic_pointer_cast<VL3ImageDataSource>(document.layers().front()->dataSource());
    ASSERT_NE(source, nullptr) << what;
    const vl::ImagePtr read = source->sourceImage();
    ASSERT_TRUE(read && read->isValid()) << what << ": the picture is not found";
    EXPECT_EQ(read->size().width, 120) << what;
    std::shared_ptr<vl::BitmapImageRep> bitmap;
    // An image can hold several representations; the first bitmap is taken, and the pointer stays
    // null if there is none.
    for (const auto& rep : read->representations())
      if ((bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(rep))) break;
    ASSERT_NE(bitmap, nullptr) << what;
    // The middle of the 120 x 80 picture. PNG keeps pixels without loss, so the colour is compared
    // exactly.
    EXPECT_EQ(bitmap->toQImage().pixelColor(60, 40).rgb(), QColor(40, 120, 200).rgb()) << what;
  };
  QTemporaryDir saves;
  ASSERT_TRUE(saves.isValid());
  const std::string first = saves.filePath("First.vellora3").toStdString();
  const std::string second = saves.filePath("Second.vellora3").toStdString();
  std::string error;
  ASSERT_TRUE(f.document->writeToPath(first, VL3Document::nativeType, &error)) << error;
  // Only the package holds the picture now.
  const auto added = std::dynamic_pointer_cast<VL3ImageDataSource>(f.document->layers().front()->dataSource());
  ASSERT_NE(added, nullptr);
  const std::string copy = VLWorkspace::getSandboxResourcesPath() + "/" + added->imagePath();
  // Adding the image may have left a copy in the resources folder, and the image path is relative
  // to that folder. The copy is removed too, or the reopened document could find it there and hide
  // a package without the picture.
  if (QFileInfo::exists(QString::fromStdString(copy))) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(copy)));
  }

  auto reopened = std::make_shared<VL3Document>();
  ASSERT_TRUE(reopened->readFromPath(first, VL3Document::nativeType, &error)) << error;
  drawsPicture(*reopened, "reopened");
  // Saves from the reopened document, which must be able to pass on a picture it has itself read
  // from a package.
  ASSERT_TRUE(reopened->writeToPath(second, VL3Document::nativeType, &error)) << error;
  auto again = std::make_shared<VL3Document>();
  ASSERT_TRUE(again->readFromPath(second, VL3Document::nativeType, &error)) << error;
  drawsPicture(*again, "saved a second time");
  // Reads into a document that already has its layer. The contents must be replaced and not added
  // to, which the check for exactly one layer confirms.
  ASSERT_TRUE(again->readFromPath(second, VL3Document::nativeType, &error)) << error;
  drawsPicture(*again, "reverted");
}

TEST_F(Commands, GroupSelectionsTagsHandlesAndSelectingAll) {
  rect({0, 0, 10, 10})->setTitle("A");
  rect({0, 0, 10, 10})->setTitle("B");
  // Unique titles are stored as they are, in selection order.
  select({0, 1});
  C::addGroupSelection(target());
  ASSERT_TRUE(f.document->groupSelections());
  EXPECT_EQ(f.document->groupSelections()->back(), (VL3Document::GroupSelection{"A", "B"}));
  // A title two layers carry is made unique on the first of them.
  rect({0, 0, 10, 10})->setTitle("A");
  select({2});
  C::addGroupSelection(target());
  EXPECT_EQ(f.document->groupSelections()->back(), (VL3Document::GroupSelection{"A 1"}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"A 1", "B", "A"}));
  C::clearGroupSelection(target());
  // No list and an empty list both count as cleared.
  EXPECT_FALSE(f.document->groupSelections() && !f.document->groupSelections()->empty());

  select({0, 2});
  C::setLayerTag(target(), 101);
  EXPECT_EQ(f.document->layerAtIndex(0)->tag(), 101);
  // The layer between the two selected ones keeps its tag of 0.
  EXPECT_EQ(f.document->layerAtIndex(1)->tag(), 0);
  EXPECT_EQ(f.document->layerAtIndex(2)->tag(), 101);

  // The command is a toggle, so the test compares with the state it finds and returns to it after
  // the second call.
  const bool shown = f.view->isShowBorders();
  C::showBorders(target());
  EXPECT_EQ(f.view->isShowBorders(), !shown);
  C::showBorders(target());
  EXPECT_EQ(f.view->isShowBorders(), shown);

  // The selection still held only 0 and 2, so the layer at 1 has to be added.
  C::selectAll(target());
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0, 1, 2}));
}

}  // namespace
