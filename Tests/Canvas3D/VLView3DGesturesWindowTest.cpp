// The 3D camera gestures and the exact 3D pick on the canvas of a real
// document window, with the engine drawing the layer: a click hits a 3D
// layer only on its rendered object, a drag from the rotation icon orbits its
// camera live, Alt and the wheel move the camera; each gesture is one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"
#include "Window/DocumentWindowFixture.h"

namespace {

// Puts a warm-lit 3D text over a flat shape in a document window, drives it with mouse and wheel
// events, and reads the outcome from the camera, the selection, the undo count and the orange
// pixels of the grabbed canvas. The colour test here tells the text from the rest of the picture;
// the pixel counts, the search for points to click and the box of the drawn object rest on it. The
// orbit tests make the 3D layer current before they press on the rotation icon below its box, and
// the last test counts how often the layer is rendered.
bool isOrange(QRgb p) { return qRed(p) > qBlue(p) + 60 && qRed(p) > 90; }

// The shape is layer 0 and the text layer 1. The shape spans 60 to 380 by 80 to 280 and the text
// 120 to 340 by 130 to 220, so each point of the text's box also lies over the shape, while a
// point such as 20, 20 lies off both.
struct Window3D : vltest::DocumentWindow {
  Window3D() : DocumentWindow({500, 360}, QSize(1100, 720)) {
    // Without a window both layers stay null, so a test has to assert the window before it uses
    // them.
    if (!window) return;
    below = vltest::shapeLayer({60, 80, 320, 200});
    add(below);
    text = std::make_shared<VL3Layer>();
    text->init3D();
    text->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
    text->setOriginPoint({120, 130});
    text->setSize({220, 90});
    vltest::warmLitLook(*text->styleUnit3D());
    add(text);
    // Adding the layers may leave a selection and undo steps behind; the tests start with neither.
    canvas()->setSelectedLayerIndexes({});
    document->undoManager().removeAllActions();
  }
  QImage picture() {
    // Pending events come first, so that the picture shows the state after the last gesture.
    QApplication::processEvents();
    canvas()->renderNow();
    return canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  QPoint at(vl::Point p) const { return canvas()->convertPointToView(p).toPoint(); }
  vl::Point docAt(QPoint p) const { return canvas()->convertPointFromView(QPointF(p)); }
  std::shared_ptr<VL3CameraUnit3D> camera() const { return text->styleUnit3D()->cameraUnit(); }
  int orangeIn(const QImage& picture, const vl::Rect& rect) const {
    // Clipping keeps the pixel reads inside the picture; with no overlap the loops do not run and
    // the count is 0.
    const QRect r = canvas()->convertRectToView(rect).toAlignedRect().intersected(picture.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += isOrange(picture.pixel(x, y));
    return n;
  }
  // A pixel of the layer's box whose 9 x 9 neighbourhood shows the object,
  // or, for onObject false, none of it (the corners first).
  std::optional<QPoint> pixelInBox(const QImage& picture, bool onObject) const {
    // The inset of 6 is larger than the reach of 4 of the neighbourhood below, so each pixel read
    // still lies inside the layer's box.
    const QRect box = canvas()->convertRectToView(text->bounds()).toAlignedRect().adjusted(6, 6, -6, -6);
    auto all = [&](QPoint c, bool orange) {
      // All 81 pixels have to agree, so a point next to an antialiased edge is not taken and a
      // click rounded by a pixel still hits what was meant.
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
          if (isOrange(picture.pixel(c.x() + dx, c.y() + dy)) != orange) return false;
      return true;
    };
    if (!onObject) {
      // No other place is tried: if the object reaches into all four corners the result is empty
      // and the caller's assertion stops the test.
      for (QPoint c : {box.bottomLeft(), box.bottomRight(), box.topLeft(), box.topRight()})
        if (all(c, false)) return c;
      return std::nullopt;
    }
    // Rows are scanned from the top, so the result is the highest point, and the leftmost in its
    // row, where a stroke is at least 9 pixels wide and high.
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (all({x, y}, true)) return QPoint(x, y);
    return std::nullopt;
  }
  void click(QPoint p) { QTest::mouseClick(canvas(), Qt::LeftButton, {}, p); }
  // Whether the canvas took the wheel event (else the scroll area gets it).
  bool wheel(QPoint p, int angle, Qt::KeyboardModifiers modifiers) {
    // The angle is in eighths of a degree, 120 for one notch of a common wheel; a positive one
    // turns the wheel away from the person.
    QWheelEvent event(QPointF(p), QPointF(canvas()->mapToGlobal(p)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &event);
    return event.isAccepted();
  }

  std::shared_ptr<VL3Layer> below;
  std::shared_ptr<VL3Layer> text;
};

TEST(VLView3DGesturesWindowTest, AClickHitsThe3DLayerOnlyOnItsRenderedObject) {
  Window3D f;
  ASSERT_TRUE(f.window);
  ASSERT_TRUE(f.text->styleUnit3D()->sceneManager()) << "the engine runs";
  const QImage picture = f.picture();
  ASSERT_GT(f.orangeIn(picture, f.text->bounds()), 2000) << "the text is drawn";
  const std::optional<QPoint> corner = f.pixelInBox(picture, false);
  const std::optional<QPoint> onObject = f.pixelInBox(picture, true);
  ASSERT_TRUE(corner && onObject);
  // A point outside the box would reach the shape anyway and prove nothing about the exact pick.
  ASSERT_TRUE(f.text->bounds().containsPoint(f.docAt(*corner))) << "the corner lies inside the layer's box";

  f.click(*corner);
  EXPECT_EQ(f.canvas()->selectedLayerIndexes(), VLIndexSet{0}) << "the click goes through to the layer below";
  f.click(*onObject);
  EXPECT_EQ(f.canvas()->selectedLayerIndexes(), VLIndexSet{1}) << "a click on the object selects the 3D layer";
  // Off both layers: nothing.
  f.click(f.at({20, 20}));
  EXPECT_TRUE(f.canvas()->selectedLayerIndexes().empty());
  EXPECT_EQ(f.document->undoManager().undoCount(), 0u) << "clicks change nothing undoable";
}

TEST(VLView3DGesturesWindowTest, ADragFromTheRotationIconOrbitsTheCameraLiveAsOneUndoStep) {
  Window3D f;
  ASSERT_TRUE(f.window);
  const QImage before = f.picture();
  // The rotation icon belongs to the current layer, so this has to come before the press.
  f.canvas()->setCurrentLayerIndex(1);
  const Ogre::Vector3 start = f.camera()->position();
  const vl::Point origin = f.text->originPoint();
  // The camera starts on the z axis looking at the origin, so the expected position after the turn
  // follows from its distance and the angle alone.
  ASSERT_TRUE(start.x == 0 && start.y == 0 && start.z > 0);
  vl::UndoManager& undo = f.document->undoManager();
  // Making the layer current must not count in the single step expected of the drag.
  undo.removeAllActions();

  // 12 screen points below the middle of the lower edge, where the icon sits.
  const vl::Rect box = f.text->bounds();
  const QPoint icon = f.at({box.midX(), box.minY()}) + QPoint(0, 12);
  QTest::mousePress(f.canvas(), Qt::LeftButton, {}, icon);
  EXPECT_EQ(f.canvas()->dragInfo().type, VLViewDragInfo::typeDragRotate3D);
  // The last of these moves is 80 points from the press, short of the final 100, so the picture
  // below is taken with the button still down.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(f.canvas(), icon + QPoint(20 * i, 0));
  const QImage during = f.picture();
  EXPECT_NE(f.camera()->position(), start) << "the camera follows the drag";
  EXPECT_GT(f.orangeIn(during, f.text->bounds()), 1000);
  int changed = 0;
  // Only pixels that change between object and not object count, so a mere change of shade does
  // not pass for a turn.
  for (int y = 0; y < during.height(); ++y)
    for (int x = 0; x < during.width(); ++x) changed += isOrange(during.pixel(x, y)) != isOrange(before.pixel(x, y));
  EXPECT_GT(changed, 300) << "the canvas shows the turned object while dragging";
  QTest::mouseMove(f.canvas(), icon + QPoint(100, 0));
  QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, icon + QPoint(100, 0));
  QApplication::processEvents();

  // 100 points to the right: one radian about the vertical axis, looking at the origin.
  const Ogre::Vector3 turned = f.camera()->position();
  // With a distance of 100 the camera ends near x = -84.1, z = 54.0, and 1 percent of the distance
  // is allowed as error.
  const float r = start.length();
  EXPECT_NEAR(turned.x, -r * std::sin(1.f), 0.01 * r);
  EXPECT_NEAR(turned.y, 0, 0.01 * r);
  EXPECT_NEAR(turned.z, r * std::cos(1.f), 0.01 * r);
  // An Ogre camera looks along its own negative z axis. Turned by the orientation, that has to
  // point from the camera back to the origin; both vectors have length 1, so a product of 1 means
  // the same direction.
  const Ogre::Vector3 view = f.camera()->orientation() * Ogre::Vector3::NEGATIVE_UNIT_Z;
  EXPECT_NEAR(view.dotProduct(-turned.normalisedCopy()), 1, 1e-4);
  EXPECT_EQ(undo.undoCount(), 1u) << "the whole drag is one undo step";
  EXPECT_EQ(f.canvas()->selectedLayerIndexes(), VLIndexSet{1});

  const QImage after = f.picture();
  // VELLORA_WRITE_GOLDEN_ORBIT3D names a file to save the canvas to.
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(after, "ogre/canvas-3d-orbit.png", "VELLORA_WRITE_GOLDEN_ORBIT3D");
  ASSERT_TRUE(golden.loaded) << "missing or resized ogre/canvas-3d-orbit.png";
  // One pixel in a thousand may differ: 700 in a picture of 1000 x 700.
  EXPECT_LE(golden.differing, after.width() * after.height() / 1000) << "worst " << golden.worst;

  // The orbit can move the layer's box as well as the camera, so undo and redo have to bring back
  // both.
  const vl::Point movedOrigin = f.text->originPoint();
  undo.undo();
  const Ogre::Vector3 back = f.camera()->position();
  EXPECT_NEAR((back - start).length(), 0, 1e-3) << "undo puts the camera back";
  // For unit quaternions a product of 1 means the same rotation, here the unturned one.
  EXPECT_NEAR(f.camera()->orientation().Dot(Ogre::Quaternion::IDENTITY), 1, 1e-4);
  EXPECT_EQ(f.text->originPoint(), origin);
  undo.redo();
  EXPECT_NEAR((f.camera()->position() - turned).length(), 0, 1e-3) << "redo turns it again";
  EXPECT_EQ(f.text->originPoint(), movedOrigin);
}

// The box of the orange (object) pixels of a canvas picture.
QRect orangeBox(const QImage& picture) {
  // Uniting a null rectangle with a pixel gives that pixel's box, so a picture without orange
  // leaves the result empty, which the caller asserts against.
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (isOrange(picture.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(VLView3DGesturesWindowTest, DuringAndAfterAnOrbitTheSelectionFrameFollowsTheDrawnObject) {
  Window3D f;
  ASSERT_TRUE(f.window);
  f.canvas()->setCurrentLayerIndex(1);
  const vl::Rect box = f.text->bounds();
  const QPoint icon = f.at({box.midX(), box.minY()}) + QPoint(0, 12);
  auto expectFrameOnObject = [&](const char* when) {
    SCOPED_TRACE(when);
    // The picture comes before the frame is read, because taking it handles the pending events and
    // renders the layer, and the box must belong to what was drawn.
    const QRect ink = orangeBox(f.picture());
    const QRect frame = f.canvas()->convertRectToView(f.text->bounds()).toAlignedRect();
    ASSERT_FALSE(ink.isEmpty());
    // The frame holds the object with no empty margins: each edge within a few pixels of the ink.
    EXPECT_LE(std::abs(ink.left() - frame.left()), 4) << "ink " << ink.left() << ".." << ink.right()
                                                       << ", frame " << frame.left() << ".." << frame.right();
    EXPECT_LE(std::abs(ink.right() - frame.right()), 4) << "ink " << ink.left() << ".." << ink.right()
                                                         << ", frame " << frame.left() << ".." << frame.right();
    EXPECT_LE(std::abs(ink.top() - frame.top()), 4) << "ink " << ink.top() << ".." << ink.bottom()
                                                     << ", frame " << frame.top() << ".." << frame.bottom();
    EXPECT_LE(std::abs(ink.bottom() - frame.bottom()), 4) << "ink " << ink.top() << ".." << ink.bottom()
                                                           << ", frame " << frame.top() << ".." << frame.bottom();
  };
  expectFrameOnObject("at the start");
  QTest::mousePress(f.canvas(), Qt::LeftButton, {}, icon);
  // The moves go sideways and upwards together, up to 75, -36, so the frame is tried against a
  // turn about both axes.
  for (int i = 1; i <= 3; ++i) QTest::mouseMove(f.canvas(), icon + QPoint(25 * i, -12 * i));
  expectFrameOnObject("while dragging");
  QTest::mouseMove(f.canvas(), icon + QPoint(90, -40));
  QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, icon + QPoint(90, -40));
  QApplication::processEvents();
  expectFrameOnObject("after the drag");
}

TEST(VLView3DGesturesWindowTest, AltAndTheWheelMoveTheCameraWithoutUndoAndAPlainWheelGoesToTheScrollArea) {
  Window3D f;
  ASSERT_TRUE(f.window);
  f.canvas()->setCurrentLayerIndex(1);
  vl::UndoManager& undo = f.document->undoManager();
  undo.removeAllActions();
  const Ogre::Vector3 start = f.camera()->position();
  // Counted at the starting distance, as the measure for the picture from further away.
  const int before = f.orangeIn(f.picture(), f.text->bounds());
  const QPoint over = f.at({f.text->bounds().midX(), f.text->bounds().midY()});

  EXPECT_TRUE(f.wheel(over, 120, Qt::AltModifier));
  QApplication::processEvents();
  EXPECT_NEAR(f.camera()->position().z, start.z - 5, 1e-3) << "one notch: 5 units towards the object";
  // From 5 units nearer, two notches of 5 back end 5 units beyond the start.
  f.wheel(over, -240, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_NEAR(f.camera()->position().z, start.z + 5, 1e-3) << "two notches back";
  EXPECT_EQ(undo.undoCount(), 0u) << "the dolly is no undo step";
  // The text looks smaller from further off, so a quarter of the first count is enough.
  EXPECT_GT(f.orangeIn(f.picture(), f.text->bounds()), before / 4) << "still drawn";
  f.wheel(over, 240, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_NEAR(f.camera()->position().z, start.z - 5, 1e-3);

  // A step that would reach the object is skipped.
  const double notches = std::ceil(f.camera()->position().length() / 5) + 1;
  f.wheel(over, int(120 * notches), Qt::AltModifier);
  EXPECT_NEAR(f.camera()->position().z, start.z - 5, 1e-3);

  // Without Alt the event goes on to the scroll area and the camera stays;
  // so does Alt over a 2D current layer.
  EXPECT_FALSE(f.wheel(over, -120, {}));
  EXPECT_NEAR(f.camera()->position().z, start.z - 5, 1e-3);
  // The same Alt and wheel at the same point now go unused, so the current layer decides, not the
  // one under the pointer.
  f.canvas()->setCurrentLayerIndex(0);
  EXPECT_FALSE(f.wheel(over, -120, Qt::AltModifier));
  EXPECT_NEAR(f.camera()->position().z, start.z - 5, 1e-3);
  EXPECT_EQ(undo.undoCount(), 0u);
}

}  // namespace

// While an orbit lasts every move renders the layer once, as a gesture
// frame; the release renders the full picture once, and nothing renders
// after it.
TEST(VLView3DGesturesWindowTest, AnOrbitRendersOneGestureFramePerMoveAndTheFullPictureOnceAtTheRelease) {
  Window3D f;
  ASSERT_TRUE(f.window);
  f.canvas()->setCurrentLayerIndex(1);
  // Lets the rendering still due from the setup happen before the count below is taken as the
  // base.
  f.picture();
  const std::shared_ptr<VL3StyleUnit3D> style = f.text->styleUnit3D();
  const std::shared_ptr<VLOpenGLLayer> drawing = style->drawingLayer();
  ASSERT_TRUE(drawing);
  const int renders = style->renderCount();
  const vl::Rect box = f.text->bounds();
  const QPoint icon = f.at({box.midX(), box.minY()}) + QPoint(0, 12);
  QTest::mousePress(f.canvas(), Qt::LeftButton, {}, icon);
  ASSERT_EQ(f.canvas()->dragInfo().type, VLViewDragInfo::typeDragRotate3D);
  f.picture();
  EXPECT_EQ(style->renderCount(), renders) << "the press turns nothing";
  // A picture after each move makes the canvas draw between moves, so each one has to show up as
  // one more render.
  for (int i = 1; i <= 4; ++i) {
    QTest::mouseMove(f.canvas(), icon + QPoint(15 * i, 0));
    f.picture();
    EXPECT_EQ(style->renderCount(), renders + i) << "move " << i;
    EXPECT_TRUE(drawing->showsGestureFrame()) << "move " << i;
  }
  // The release is at the place of the last move, 15 x 4 = 60, so the fifth render comes from
  // ending the gesture and not from a further turn.
  QTest::mouseRelease(f.canvas(), Qt::LeftButton, {}, icon + QPoint(60, 0));
  f.picture();
  EXPECT_EQ(style->renderCount(), renders + 5) << "the release renders once";
  EXPECT_FALSE(drawing->showsGestureFrame());
  // Drawing the canvas once more has to reuse the finished picture of the layer.
  f.picture();
  EXPECT_EQ(style->renderCount(), renders + 5);
}
