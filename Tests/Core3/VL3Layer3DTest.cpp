// A layer's 3D side without the engine: the conversion between 2D and 3D
// (with the plain material for a layer new to 3D) through the document's
// undoable edit, and the 3D sides of the warp and unit edits.
#include <gtest/gtest.h>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLSplines.h"
#include "Platform/Foundation/Log.h"

namespace {

// A flat text layer with a fixed frame, so that size checks after a conversion have known numbers
// to meet. The title only labels the trace output of the round-trip test.
std::shared_ptr<VL3Layer> textLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Vella", 30)));
  layer->setOriginPoint({40, 60});
  layer->setSize({200, 80});
  layer->setTitle("text");
  return layer;
}

// Both the warp type and its factor are set, so the 2D dictionary holds a warp that undoing a
// conversion has to bring back.
std::shared_ptr<VL3Layer> warpedShapeLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint({10, 20});
  layer->setSize({120, 80});
  layer->transformUnit2D()->setTransformType(VLTransformConcave);
  layer->transformUnit2D()->setFactor1(0.3);
  layer->setTitle("shape");
  return layer;
}

}  // namespace

TEST(VL3Layer3DTest, ConversionGivesANewLayerThePlainMaterialAndKeepsAChosenOne) {
  auto layer = textLayer();
  layer->convert2D3D();
  ASSERT_TRUE(layer->is3D());
  ASSERT_TRUE(layer->styleUnit3D());
  const VL3MaterialUnit3D& material = *layer->styleUnit3D()->materialUnit();
  // The template name alone could be set without any loading, so the serialised material is
  // compared with a bare unit's as well.
  EXPECT_EQ(material.materialTemplate(), std::optional<std::string>(VL3Layer::kDefaultMaterialTemplate));
  // The preset was read: it is not the bare unit's material.
  EXPECT_NE(material.serialize(), VL3MaterialUnit3D().serialize());
  EXPECT_EQ(layer->size(), vl::Size(200, 80));

  // A material chosen before is kept on the next conversion to 3D.
  layer->convert2D3D();
  // The same call goes both ways: a 3D layer becomes 2D again. Its 3D style stays reachable while
  // it is flat, which lets the next line change the material.
  EXPECT_FALSE(layer->is3D());
  // Only the template name changes here, so the check after the next conversion shows whether that
  // conversion puts the default name back over it.
  layer->styleUnit3D()->materialUnit()->setMaterialTemplateWithoutLoading(std::string("Glass/Clear_Glass"));
  layer->convert2D3D();
  EXPECT_EQ(layer->styleUnit3D()->materialUnit()->materialTemplate(), std::optional<std::string>("Glass/Clear_Glass"));
}

TEST(VL3Layer3DTest, ConversionThereAndBackUndoesAndRedoesToEqualDictionaries) {
  for (const auto& make : {textLayer, warpedShapeLayer}) {
    auto document = std::make_shared<VL3Document>();
    auto layer = make();
    document->addLayer(layer);
    vl::UndoManager& undo = document->undoManager();
    // Drops whatever adding the layer recorded, so that the two undo calls below can meet nothing
    // but the two conversions.
    undo.removeAllActions();
    SCOPED_TRACE(layer->title());
    const vl::Value flat = layer->serialize();

    document->convertLayers2D3D({0});
    // Closing the group makes each conversion an undo step of its own. In one shared group, the
    // first undo would jump past the 3D state.
    undo.endEventGroup();
    ASSERT_TRUE(layer->is3D());
    const vl::Value solid = layer->serialize();
    EXPECT_TRUE(solid.contains(key_styleUnit3D));
    EXPECT_FALSE(solid.contains(key_styleUnit));

    document->convertLayers2D3D({0});
    undo.endEventGroup();
    ASSERT_FALSE(layer->is3D());
    // Taken separately from the first flat dictionary, because the test does not require the two
    // to be equal. The last redo must land on this one.
    const vl::Value flatAgain = layer->serialize();

    undo.undo();
    EXPECT_EQ(layer->serialize(), solid) << "back to 3D";
    undo.undo();
    EXPECT_EQ(layer->serialize(), flat) << "back to the first 2D layer, warp and source included";
    undo.redo();
    EXPECT_EQ(layer->serialize(), solid);
    undo.redo();
    EXPECT_EQ(layer->serialize(), flatAgain);
  }
}

TEST(VL3Layer3DTest, AUnitGoesIntoThe3DStylesOfThe3DLayersWithUndo) {
  auto document = std::make_shared<VL3Document>();
  auto solid = textLayer();
  solid->convert2D3D();
  auto flat = textLayer();
  auto other = textLayer();
  other->convert2D3D();
  for (const auto& layer : {solid, flat, other}) document->addLayer(layer);
  vl::UndoManager& undo = document->undoManager();
  undo.removeAllActions();
  // The old units are held by pointer, since the checks below compare identity and not equal
  // contents.
  const std::shared_ptr<VL3FocusUnit3D> old = solid->styleUnit3D()->focusUnit();
  const std::shared_ptr<VL3FocusUnit3D> otherOld = other->styleUnit3D()->focusUnit();
  const vl::Value flatBefore = flat->serialize();

  auto focus = std::make_shared<VL3FocusUnit3D>();
  focus->setFocusBlurEffect(true);
  // One 3D and one 2D layer are given, while the second 3D layer is left out to show that the edit
  // stays within the list.
  document->setUnit3D(focus, VL3StyleUnit3D::Keys::focusUnit, {solid, flat});
  undo.endEventGroup();
  EXPECT_EQ(solid->styleUnit3D()->focusUnit(), focus);
  EXPECT_TRUE(solid->styleUnit3D()->isOverlayEffect());
  EXPECT_EQ(other->styleUnit3D()->focusUnit(), otherOld) << "a layer not given keeps its unit";
  EXPECT_TRUE(flat->serialize() == flatBefore) << "a 2D layer has no 3D style to change";
  undo.undo();
  EXPECT_EQ(solid->styleUnit3D()->focusUnit(), old);

  // The capture has to exist before the refused call to see its message. That call must leave the
  // unit restored by the undo in place.
  vl::LogCapture log;
  document->setUnit3D(focus, "", {solid});
  EXPECT_TRUE(log.contains("set unit failed: name == nil"));
  EXPECT_EQ(solid->styleUnit3D()->focusUnit(), old);
}
