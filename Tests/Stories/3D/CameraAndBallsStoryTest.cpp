// The camera of a 3D title as a person turns it on the canvas: a drag from
// the rotation icon orbits it and the selection frame stays on the drawn
// object; Alt and the wheel move the camera closer without undo steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// The canvas as the person sees it, without the editing overlay, in device pixels.
QImage canvasWithoutOverlay(VLView& view) {
  QApplication::processEvents();
  const bool hidden = view.overlayLayer() && view.overlayLayer()->isHidden();
  if (view.overlayLayer()) view.overlayLayer()->setHidden(true);
  view.renderNow();
  QImage shot = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (view.overlayLayer()) view.overlayLayer()->setHidden(hidden);
  view.renderNow();
  return shot;
}

// The box (view points) of what changed from the picture before the title
// was added: the drawn title.
QRectF inkBox(const QImage& before, const QImage& now) {
  if (before.size() != now.size()) return {};
  const double ratio = now.devicePixelRatio();
  int minX = now.width(), minY = now.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x) {
      const QRgb a = before.pixel(x, y), b = now.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 36) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  if (maxX < 0) return {};
  return {minX / ratio, minY / ratio, (maxX - minX + 1) / ratio, (maxY - minY + 1) / ratio};
}

// The wheel turned by `notches` over the widget with the modifiers held.
void turnWheel(QWidget* widget, QPoint at, int notches, Qt::KeyboardModifiers modifiers) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  QApplication::processEvents();
}

TEST(CameraAndBallsStory, TurningAndNearingThe3DCamera) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story camera("camera");
  story::Person& person = camera.person();

  story::closeWelcomeWindow(camera);
  VLView* view = camera.canvas();
  ASSERT_NE(view, nullptr);
  const QImage blank = canvasWithoutOverlay(*view);

  camera.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_TRUE(camera.document()->layers().back()->is3D());
  const std::shared_ptr<VL3Layer> title = camera.document()->layers().back();
  camera.step("the title is typed into the text inspector",
              [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SALE")); });

  auto expectFrameOnInk = [&](const char* when) {
    SCOPED_TRACE(when);
    const QRectF ink = inkBox(blank, canvasWithoutOverlay(*view));
    const QRectF frame = view->convertRectToView(title->bounds());
    ASSERT_FALSE(ink.isEmpty()) << "the title is not drawn";
    const double slack = 4;
    EXPECT_LE(std::abs(ink.left() - frame.left()), slack) << "ink from " << ink.left() << ", frame " << frame.left();
    EXPECT_LE(std::abs(ink.right() - frame.right()), slack) << "ink to " << ink.right() << ", frame " << frame.right();
    EXPECT_LE(std::abs(ink.top() - frame.top()), slack) << "ink from " << ink.top() << ", frame " << frame.top();
    EXPECT_LE(std::abs(ink.bottom() - frame.bottom()), slack)
        << "ink to " << ink.bottom() << ", frame " << frame.bottom();
  };
  expectFrameOnInk("the new title");

  camera.step("the camera orbits with a drag from the rotation icon", [&] {
    const vl::Rect box = title->bounds();
    const QPoint icon = (view->convertPointToView({box.midX(), box.minY()}) + QPointF(0, 12)).toPoint();
    person.drag(view, icon, icon + QPoint(70, -35));
  });
  expectFrameOnInk("after the orbit");
  const std::shared_ptr<VL3CameraUnit3D> lens = title->styleUnit3D()->cameraUnit();
  EXPECT_NE(lens->position().x, 0) << "the drag turned the camera";

  vl::UndoManager& undo = camera.document()->undoManager();
  const size_t stepsBefore = undo.undoCount();
  const float distance = lens->position().length();
  story::StepOptions dolly;
  // The dolly is a view of the object: it registers nothing to undo.
  dolly.skip = {Check::Undoable};
  camera.step("Alt and the wheel move the camera", [&] {
    const QPoint over = view->convertPointToView({title->bounds().midX(), title->bounds().midY()}).toPoint();
    turnWheel(view, over, 1, Qt::AltModifier);
    turnWheel(view, over, -2, Qt::AltModifier);
  }, dolly);
  EXPECT_NEAR(lens->position().length(), distance + 5, 0.01) << "a notch of 5 units closer, two back";
  EXPECT_EQ(undo.undoCount(), stepsBefore) << "each notch of the dolly became an undo step";
  expectFrameOnInk("after the dolly");
}

}  // namespace
