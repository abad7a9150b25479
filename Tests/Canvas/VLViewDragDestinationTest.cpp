/*
 * Checks how the canvas view answers drags and drops: the operation offered for each kind of mime
 * data, the file paths taken from a drop, the point handed to the paste handler, and the
 * placeholder layer marked while an image file hovers. The first two tests call the
 * VLViewDragDestination functions directly on mime data. The others send Qt events to a shown
 * view, in the order enter, optional moves, then leave or drop. The paste handler is set without
 * naming a view, so it is state shared between tests, and PasteSpy clears it when it goes.
 */
#include "Canvas/VLViewDragDestination.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "ArchiveKeys.h"
#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewPasteboard.h"
#include "Platform/Foundation/Log.h"

namespace {

using VLViewDragDestination::Operation;

// Writes a single byte, so a "photo.png" made here exists but holds no decodable picture. Cases
// that accept it therefore rest on the name and the file's presence, not on its content.
QString touch(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("x");
  return path;
}

// The caller owns the result and must keep it alive while events use it, since Qt's drag events
// hold only a raw pointer to the mime data.
std::unique_ptr<QMimeData> mimeWith(const std::function<void(QMimeData&)>& fill) {
  auto data = std::make_unique<QMimeData>();
  fill(*data);
  return data;
}

// Stands in for the canvas's own insertion and records what a drop passes on. The handler captures
// this, so a spy must stay in place, neither copied nor moved, until its destructor installs an
// empty handler. Formats are copied because the mime data is only borrowed during the call.
struct PasteSpy {
  PasteSpy() {
    VLViewDragDestination::setPasteHandler([this](VLView& view, const QMimeData& data, vl::Point location) {
      ++calls;
      lastView = &view;
      lastFormats = data.formats();
      lastLocation = location;
      return answer;
    });
  }
  ~PasteSpy() { VLViewDragDestination::setPasteHandler({}); }
  int calls = 0;
  // Returned from the handler as the paste's result; setting it to false plays a paste that
  // brought nothing.
  bool answer = true;
  VLView* lastView = nullptr;
  QStringList lastFormats;
  vl::Point lastLocation;
};

// Qt delivers moves and the drop only to the widget that took the drag's enter.
bool enterDrag(VLView* view, const QMimeData* data, QPoint at, Qt::DropActions actions = Qt::CopyAction) {
  // sendEvent delivers synchronously, so the view's answer can be read from this stack event
  // straight afterwards.
  QDragEnterEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &event);
  return event.isAccepted();
}

}  // namespace

// Rows with one type fix its operation, and mixed rows fix which type wins. PNG alone gives Copy,
// but with a colour the answer is Generic, so colour is looked at first. Text alone gives Copy,
// but beside a text file it gives None, so file URLs settle the matter before text does.
TEST(VLViewDragDestinationTest, AcceptanceFollowsTheTypeOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QUrl text = QUrl::fromLocalFile(touch(dir, "notes.txt"));
  const QUrl image = QUrl::fromLocalFile(touch(dir, "photo.png"));
  const QUrl other = QUrl::fromLocalFile(touch(dir, "data.bin"));
  // Never created on disk: the image extension alone must not be enough for acceptance.
  const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone.png"));
  // The inner lambda runs after privateType has returned, so it captures the pointer by value; the
  // type constants it points to must outlive the table.
  auto privateType = [](const char* type) {
    return [type](QMimeData& d) { d.setData(VLViewPasteboard::mimeType(type), "x"); };
  };
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
    Operation any;   // the source allows any operation
    Operation none;  // the source allows none
  };
  const Case cases[] = {
      {"colour", [](QMimeData& d) { d.setColorData(QColor(Qt::red)); }, Operation::Generic, Operation::None},
      {"colour before image", [](QMimeData& d) { d.setColorData(QColor(Qt::red)); d.setData("image/png", "x"); },
       Operation::Generic, Operation::None},
      {"plain text file", [&](QMimeData& d) { d.setUrls({text}); }, Operation::None, Operation::None},
      {"one image among files", [&](QMimeData& d) { d.setUrls({text, other, image}); }, Operation::Copy,
       Operation::None},
      {"a missing image file", [&](QMimeData& d) { d.setUrls({missing}); }, Operation::None, Operation::None},
      {"text file with text", [&](QMimeData& d) { d.setUrls({text}); d.setText("hello"); }, Operation::None,
       Operation::None},
      {"web URL", [](QMimeData& d) { d.setUrls({QUrl("https://example.org/a.png")}); }, Operation::Copy,
       Operation::None},
      {"PNG data", [](QMimeData& d) { d.setData("image/png", "x"); }, Operation::Copy, Operation::None},
      {"TIFF data", [](QMimeData& d) { d.setData("image/tiff", "x"); }, Operation::Copy, Operation::None},
      {"PDF data", [](QMimeData& d) { d.setData("application/pdf", "x"); }, Operation::Copy, Operation::None},
      {"layers from a canvas", privateType(ContextFilenamesPBoardType), Operation::Copy, Operation::None},
      {"shape", privateType(ShapePBoardType), Operation::Copy, Operation::None},
      {"style template", privateType(StyleTemplateURLPBoardType), Operation::Copy, Operation::None},
      {"3D material", privateType(MaterialTemplatePBoardType), Operation::Copy, Operation::None},
      {"style unit", privateType(StyleUnitPBoardType), Operation::Copy, Operation::None},
      {"plain text", [](QMimeData& d) { d.setText("hello"); }, Operation::Copy, Operation::None},
      {"styled text", [](QMimeData& d) { d.setHtml("<b>hello</b>"); }, Operation::Copy, Operation::None},
      {"only document data", privateType(VLViewPasteboard::VelloraPboardType), Operation::None, Operation::None},
      {"only layer data", privateType(VLViewPasteboard::VelloraLayerPboardType), Operation::None, Operation::None},
      {"only RTF", [](QMimeData& d) { d.setData("text/rtf", "{\\rtf1 x}"); }, Operation::None, Operation::None},
      {"nothing", [](QMimeData&) {}, Operation::None, Operation::None},
  };
  // Each row is filled once and asked twice; the trace puts the row's name into a failure message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = mimeWith(c.fill);
    EXPECT_EQ(VLViewDragDestination::draggingEntered(*data, true), c.any);
    EXPECT_EQ(VLViewDragDestination::draggingEntered(*data, false), c.none);
  }
}

// Five URLs go in and two paths come out, in their original order: the web address, the folder and
// the missing file are left out.
TEST(VLViewDragDestinationTest, DroppedPathsAreOnlyExistingLocalFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString a = touch(dir, "a.png");
  const QString b = touch(dir, "b.jpg");
  const auto data = mimeWith([&](QMimeData& d) {
    d.setUrls({QUrl::fromLocalFile(a), QUrl("https://example.org/c.png"), QUrl::fromLocalFile(dir.path()),
               QUrl::fromLocalFile(dir.filePath("missing.png")), QUrl::fromLocalFile(b)});
  });
  // Must exist before the call below, so that the message about the missing file is captured.
  vl::LogCapture log;
  EXPECT_EQ(VLViewDragDestination::droppedFilePaths(*data), (QStringList{a, b}));
  EXPECT_TRUE(log.contains("missing.png is not a readable file"));
}

TEST(VLViewDragDestinationTest, EventsAnswerAndDropAtThePoint) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.show();
  EXPECT_TRUE(f.view->acceptDrops());
  PasteSpy spy;
  const QPoint at = f.view->convertPointToView({120, 90}).toPoint();
  // toPoint() rounds to whole pixels, so the exact expectation is the rounded pixel mapped back to
  // the document. That allows the 1e-9 comparison further down, while the comparison with 120 and
  // 90 needs a tolerance of 1.
  const vl::Point expected = f.view->convertPointFromView(QPointF(at));

  const auto png = mimeWith([](QMimeData& d) { d.setData("image/png", "x"); });
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, png.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

  const auto layers = mimeWith([](QMimeData& d) { d.setData(VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType), "x"); });
  QDragEnterEvent refused(at, Qt::CopyAction, layers.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &refused);
  EXPECT_FALSE(refused.isAccepted());

  const auto colour = mimeWith([](QMimeData& d) { d.setColorData(QColor(Qt::blue)); });
  // Colour data answers Generic, which has no Qt drop action of its own; with only a move on
  // offer, the accepted action must be the move.
  QDragEnterEvent moveOnly(at, Qt::MoveAction, colour.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &moveOnly);
  EXPECT_TRUE(moveOnly.isAccepted());
  EXPECT_EQ(moveOnly.dropAction(), Qt::MoveAction);

  ASSERT_TRUE(enterDrag(f.view, png.get(), at));
  QDropEvent drop(QPointF(at), Qt::CopyAction, png.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Exactly one call also shows that the four enter events before the drop pasted nothing.
  ASSERT_EQ(spy.calls, 1);
  EXPECT_EQ(spy.lastView, f.view);
  EXPECT_TRUE(spy.lastFormats.contains("image/png"));
  EXPECT_NEAR(spy.lastLocation.x, expected.x, 1e-9);
  EXPECT_NEAR(spy.lastLocation.y, expected.y, 1e-9);
  EXPECT_NEAR(spy.lastLocation.x, 120, 1.0);
  EXPECT_NEAR(spy.lastLocation.y, 90, 1.0);

  // A paste that brings nothing leaves the drop refused.
  spy.answer = false;
  // The previous drop ended that drag, so a second drop needs its own accepted enter.
  ASSERT_TRUE(enterDrag(f.view, png.get(), at));
  QDropEvent empty(QPointF(at), Qt::CopyAction, png.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &empty);
  EXPECT_FALSE(empty.isAccepted());
  // The count rises from 1 to 2, so the handler was asked and its false answer is what refused the
  // drop.
  EXPECT_EQ(spy.calls, 2);
}

// Text, dropped or pasted, lands on the page centre whatever the point.
TEST(VLViewDragDestinationTest, DroppedTextLandsOnThePageCentreAsOneUndoStep) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.show();
  VLViewDragDestination::setPasteHandler({});  // the canvas's own insertion
  const auto text = mimeWith([](QMimeData& d) { d.setText("hello"); });
  // Well away from the centre of the 400 by 300 page, (200, 150), so text placed at the pointer
  // would miss the checks below by 80 and 60 points.
  const vl::Point at{120, 90};
  const QPoint widgetPoint = f.view->convertPointToView(at).toPoint();
  ASSERT_TRUE(enterDrag(f.view, text.get(), widgetPoint));
  QDropEvent drop(QPointF(widgetPoint), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(f.document->layers().size(), 1u);
  const vl::Rect box = f.document->layers()[0]->bounds();
  EXPECT_NEAR(box.midX(), 200, 1.0);
  EXPECT_NEAR(box.midY(), 150, 1.0);
  // One undo has to empty the document; if inserting and positioning the text were separate steps,
  // the layer would still be there.
  f.document->undoManager().undo();
  EXPECT_TRUE(f.document->layers().empty());
}

TEST(VLViewDragDestinationTest, PlaceholderUnderAnImageDragIsHighlighted) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto placeholder = f.addShape({10, 20, 80, 60}, vl::Color::rgb(1, 0, 0, 1));
  placeholder->setTag(VL3LayerTagPlaceholder);
  auto plain = f.addShape({200, 150, 80, 60}, vl::Color::rgb(0, 0, 1, 1));
  // A second layer with a different tag shows that the tag, not merely having a layer under the
  // pointer, decides the highlight.
  plain->setTag(102);
  f.show();
  PasteSpy spy;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto file = mimeWith([&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(touch(dir, "photo.png"))}); });
  const auto shape = mimeWith([](QMimeData& d) { d.setData(VLViewPasteboard::mimeType(ShapePBoardType), "x"); });
  // Takes a document point and returns whether the move was accepted. Point (50, 50) is the centre
  // of the placeholder and (240, 180) the centre of the plain layer.
  auto move = [&](const QMimeData* data, vl::Point point) {
    QDragMoveEvent event(f.view->convertPointToView(point).toPoint(), Qt::CopyAction, data, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(f.view, &event);
    return event.isAccepted();
  };
  ASSERT_TRUE(enterDrag(f.view, file.get(), f.view->convertPointToView({50, 50}).toPoint()));
  EXPECT_TRUE(move(file.get(), {50, 50}));
  EXPECT_EQ(f.view->placeholderLayer(), placeholder);
  // Acceptance and highlight are separate: the file may still be dropped here, but leaving the
  // placeholder clears the mark.
  EXPECT_TRUE(move(file.get(), {240, 180}));
  EXPECT_EQ(f.view->placeholderLayer(), nullptr);
  EXPECT_TRUE(move(file.get(), {50, 50}));
  EXPECT_EQ(f.view->placeholderLayer(), placeholder);
  // Shape data is accepted too, yet over the same placeholder it clears the mark, which belongs to
  // image drags only.
  EXPECT_TRUE(move(shape.get(), {50, 50}));
  EXPECT_EQ(f.view->placeholderLayer(), nullptr);
  ASSERT_TRUE(enterDrag(f.view, file.get(), f.view->convertPointToView({50, 50}).toPoint()));
  EXPECT_TRUE(move(file.get(), {50, 50}));
  EXPECT_EQ(f.view->placeholderLayer(), placeholder);
  QDragLeaveEvent leave;
  QApplication::sendEvent(f.view, &leave);
  EXPECT_EQ(f.view->placeholderLayer(), nullptr);
  // Marks the placeholder again after the leave, so that the null check at the end can only be met
  // by the drop clearing it.
  ASSERT_TRUE(enterDrag(f.view, file.get(), f.view->convertPointToView({50, 50}).toPoint()));
  EXPECT_TRUE(move(file.get(), {50, 50}));
  EXPECT_EQ(f.view->placeholderLayer(), placeholder);
  QDropEvent drop(f.view->convertPointToView({50, 50}), Qt::CopyAction, file.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &drop);
  EXPECT_EQ(spy.calls, 1);
  EXPECT_EQ(f.view->placeholderLayer(), nullptr);
}
