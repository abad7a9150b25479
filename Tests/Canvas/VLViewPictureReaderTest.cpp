// SVG pictures pasted or dropped are read on a worker thread: the event loop
// keeps turning while a read is held, the layer arrives afterwards, and a
// canvas closed in the meantime gets nothing and leaves nothing behind.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewDragDestination.h"
#include "Canvas/VLViewPasteboard.h"
#include "Canvas/VLViewPictureReader.h"
#include "Core3/VL3TextureUnit.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Foundation/UndoManager.h"

namespace {

using vltest::CanvasFixture;

QByteArray svg(const char* fill) {
  return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" "
                    "height=\"20\" fill=\"") +
         fill + "\"/></svg>";
}

bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
  return condition();
}

// Holds every read on the worker until released, and notes where it ran.
struct HeldReads {
  HeldReads() {
    VLSVGImageRep::registerClass();
    VLViewPictureReader::setWorkerHook([this] {
      onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      ++started;
      gate.acquire();
    });
  }
  ~HeldReads() {
    gate.release(100);
    waitFor([] { return VLViewPictureReader::pendingCount() == 0; });
    VLViewPictureReader::setWorkerHook({});
  }
  QSemaphore gate;
  std::atomic<int> started{0};
  std::atomic<bool> onMainThread{true};
};

struct Case {
  const char* name;
  std::function<void(QMimeData&, const QTemporaryDir&)> fill;
  bool dropped;
};

}  // namespace

TEST(VLViewPictureReaderTest, TheEventLoopTurnsWhileAnSVGIsReadAndTheLayerArrivesAfterwards) {
  const Case cases[] = {
      {"SVG data pasted", [](QMimeData& m, const QTemporaryDir&) { m.setData("image/svg+xml", svg("#ff0000")); }, false},
      {"an SVG file dropped",
       [](QMimeData& m, const QTemporaryDir& dir) {
         QFile file(dir.filePath("drawing.svg"));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(svg("#00ff00"));
         file.close();
         m.setUrls({QUrl::fromLocalFile(dir.filePath("drawing.svg"))});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f({400, 300}, QSize(500, 400));
    f.show();
    QTemporaryDir dir;
    HeldReads reads;
    auto* data = new QMimeData();
    c.fill(*data, dir);
    bool started = false;
    if (c.dropped) {
      started = VLViewDragDestination::pastePasteboard(*f.view, *data, {100, 100});
      delete data;
    } else {
      QGuiApplication::clipboard()->setMimeData(data);
      started = VLViewPasteboard::paste(*f.view, *QGuiApplication::clipboard());
    }
    EXPECT_TRUE(started);
    ASSERT_TRUE(waitFor([&] { return reads.started == 1; })) << "the picture is read on the worker";
    EXPECT_FALSE(reads.onMainThread);
    // While the read is held, timers fire and the canvas takes input.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    EXPECT_TRUE(waitFor([&] { return ticks >= 5; }));
    EXPECT_TRUE(f.document->layers().empty()) << "nothing lands before the picture is read";
    EXPECT_EQ(VLViewPictureReader::pendingCount(), 1);
    reads.gate.release();
    ASSERT_TRUE(waitFor([&] { return !f.document->layers().empty(); })) << "the layer arrives";
    EXPECT_EQ(VLViewPictureReader::pendingCount(), 0);
    ASSERT_EQ(f.document->layers().size(), 1u);
    const std::shared_ptr<VL3Layer> layer = f.document->layers()[0];
    ASSERT_TRUE(layer->styleUnit2D());
    EXPECT_TRUE(layer->styleUnit2D()->textureUnit()->texture()) << "the layer shows the picture";
    EXPECT_EQ(VLSVGImageRep::preparedCount(), 0u) << "the prepared picture is let go";
    // One undo step, as a paste that reads at once.
    vl::UndoManager& undo = f.document->undoManager();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_TRUE(f.document->layers().empty());
  }
}

// The window closed while its picture is read: the read ends on its own,
// nothing is pasted anywhere, and the prepared picture is let go.
TEST(VLViewPictureReaderTest, ClosingTheCanvasDuringTheReadIsSafe) {
  HeldReads reads;
  auto f = std::make_unique<CanvasFixture>(vl::Size{400, 300}, QSize(500, 400));
  f->show();
  auto* data = new QMimeData();
  data->setData("image/svg+xml", svg("#0000ff"));
  QGuiApplication::clipboard()->setMimeData(data);
  ASSERT_TRUE(VLViewPasteboard::paste(*f->view, *QGuiApplication::clipboard()));
  ASSERT_TRUE(waitFor([&] { return reads.started == 1; }));
  const std::shared_ptr<VL3Document> document = f->document;
  f.reset();
  // A later paste of other data does not change what the held one lands.
  QGuiApplication::clipboard()->clear();
  reads.gate.release();
  EXPECT_TRUE(waitFor([] { return VLViewPictureReader::pendingCount() == 0; }));
  QApplication::processEvents();
  EXPECT_TRUE(document->layers().empty());
  EXPECT_FALSE(document->undoManager().canUndo());
  EXPECT_EQ(VLSVGImageRep::preparedCount(), 0u);
}

// The picture read ahead is the one pasted: imageRepWithData of the same
// bytes answers copies of it (each its own) until it is forgotten, and
// answers the refusal of a hostile file without reading it again.
TEST(VLViewPictureReaderTest, PreparedPicturesAreAnsweredUntilForgotten) {
  const QByteArray bytes = svg("#ff0000");
  const vl::Data data(bytes.begin(), bytes.end());
  VLSVGImageRep::prepare(data);
  VLSVGImageRep::prepare(data);
  EXPECT_EQ(VLSVGImageRep::preparedCount(), 1u);
  auto first = VLSVGImageRep::imageRepWithData(data);
  auto second = VLSVGImageRep::imageRepWithData(data);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  const std::optional<vl::Color> before = second->keyColor();
  first->setKeyColor(vl::Color::rgb(0, 0, 1));
  EXPECT_TRUE(first->keyColor() == std::optional<vl::Color>(vl::Color::rgb(0, 0, 1)));
  EXPECT_TRUE(second->keyColor() == before) << "a copy's recolouring stays its own";
  VLSVGImageRep::forgetPrepared(data);
  EXPECT_EQ(VLSVGImageRep::preparedCount(), 1u);
  VLSVGImageRep::forgetPrepared(data);
  EXPECT_EQ(VLSVGImageRep::preparedCount(), 0u);

  const std::string hostile = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e308\" height=\"1e308\"/>";
  const vl::Data refused(hostile.begin(), hostile.end());
  VLSVGImageRep::prepare(refused);
  EXPECT_EQ(VLSVGImageRep::imageRepWithData(refused), nullptr);
  VLSVGImageRep::forgetPrepared(refused);
  EXPECT_EQ(VLSVGImageRep::preparedCount(), 0u);
}
