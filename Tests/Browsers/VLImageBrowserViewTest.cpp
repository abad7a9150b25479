// The thumbnail browser kit: items, the remembered cell size, tool tips,
// thumbnails made off the main thread, keyboard and mouse, drags to the
// canvas, and how a browser over a folder of pictures looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdlib>

#include "ArchiveKeys.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLSampleUnitImageBrowserItem.h"
#include "Canvas/CanvasFixture.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Support/GoldenImage.h"

namespace {

using Item = VLImageBrowserItem;
using Type = VLImageBrowserItem::RepresentationType;

const QString kPictures = QStringLiteral(VELLORA_FIXTURES_DIR "/browser/pictures");

VLImageBrowserView::Items folderItems() {
  VLImageBrowserView::Items items;
  for (const QString& name : QDir(kPictures).entryList({"*.png"}, QDir::Files, QDir::Name))
    items.push_back(Item::itemWithPath(QDir(kPictures).filePath(name).toStdString()));
  return items;
}

// Runs the event loop until every thumbnail asked for has arrived (a minute at most).
bool waitForThumbnails(VLImageBrowserView& view) {
  QElapsedTimer guard;
  guard.start();
  while (view.pendingThumbnails() > 0 && guard.elapsed() < 60000) QTest::qWait(5);
  QApplication::processEvents();
  return view.pendingThumbnails() == 0;
}

QImage render(VLImageBrowserView& view, double ratio) {
  QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  view.render(&image);
  return image;
}

// A shown browser of the fixture folder with its identifier's stored mode.
struct Browser {
  explicit Browser(VLImageBrowserView::Items items = folderItems()) {
    view.setIdentifier(QStringLiteral("Test"));
    view.awakeFromNib();
    view.resize(280, 200);
    view.setItems(std::move(items));
    view.addToolTipItems(view.items());
    view.show();
    QApplication::processEvents();
  }
  VLImageBrowserView view;
};

TEST(VLImageBrowserItemTest, TitlesAndRepresentations) {
  vl::Image::registerImage("browser_test_picture", vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(
                                                       QImage(8, 4, QImage::Format_ARGB32))));
  struct Case {
    std::optional<std::string> path;
    std::string title;
    std::string imageTitle;
    Type type;
  };
  const Case cases[] = {
      {"/maps/normals_Stone.jpg", "/maps/normals_Stone.jpg", "Stone", Type::Path},
      {"/maps/Stone normals_2.jpg", "/maps/Stone normals_2.jpg", "Stone normals_2", Type::Path},
      {"/a/archive.tar.gz", "/a/archive.tar.gz", "archive.tar", Type::Path},
      {"browser_test_picture", "browser_test_picture", "browser_test_picture", Type::Image},
      {std::nullopt, "No Texture", "No Texture", Type::Path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto item = Item::itemWithPath(c.path);
    EXPECT_EQ(item->title(), c.title);
    EXPECT_EQ(item->imageUID(), c.title);
    EXPECT_EQ(item->imageTitle(), c.imageTitle);
    EXPECT_EQ(item->imageRepresentationType(), c.type);
    EXPECT_EQ(item->contentDimensions(), (vl::Size{64, 64}));
    if (c.type == Type::Image) {
      ASSERT_TRUE(item->imageRepresentation());
      EXPECT_EQ(item->imageRepresentation()->size(), (vl::Size{8, 4}));
    } else if (c.path) {
      EXPECT_EQ(item->imageRepresentationPath(), *c.path);
    }
  }
  vl::Image::registerImage("browser_test_picture", nullptr);
}

// A flipped sample unit shows its stored preview mirrored top to bottom; a
// file without a preview shows nothing.
TEST(VLImageBrowserItemTest, SampleUnitPreviewIsReadFromTheFileAndMirroredWhenFlipped) {
  QTemporaryDir dir;
  QImage preview(20, 10, QImage::Format_ARGB32);
  preview.fill(QColor(0, 0, 255));
  for (int x = 0; x < 20; ++x) preview.setPixelColor(x, 0, QColor(255, 0, 0));  // top row red
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(preview.save(&buffer, "PNG"));
  const std::string path = dir.filePath("Warm.plist").toStdString();
  ASSERT_TRUE(vl::PropertyList::writeFile(
      vl::dict({{"unit name", "gradientUnit"}, {key_layerPreviewImage, vl::Value(vl::Data(png.begin(), png.end()))}}),
      path, vl::PropertyList::Format::XML));
  const std::string bare = dir.filePath("Bare.plist").toStdString();
  ASSERT_TRUE(vl::PropertyList::writeFile(vl::dict({{"unit name", "gradientUnit"}}), bare, vl::PropertyList::Format::XML));

  auto item = VLSampleUnitImageBrowserItem::itemWithPath(path);
  EXPECT_EQ(item->imageRepresentationType(), Type::Image);
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped);
    item->setFlipped(flipped);
    const QImage shown = VLSampleUnitImageBrowserItem::previewOfFile(path, flipped);
    ASSERT_EQ(shown.size(), QSize(20, 10));
    EXPECT_EQ(shown.pixelColor(5, 0), flipped ? QColor(0, 0, 255) : QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(5, 9), flipped ? QColor(255, 0, 0) : QColor(0, 0, 255));
    ASSERT_TRUE(item->imageRepresentation());
    EXPECT_EQ(item->imageRepresentation()->size(), (vl::Size{20, 10}));
    EXPECT_EQ(item->thumbnailMaker()(QSize(82, 82)).pixelColor(5, 0), shown.pixelColor(5, 0));
  }
  for (const std::string& empty : {bare, dir.filePath("missing.plist").toStdString()}) {
    SCOPED_TRACE(empty);
    EXPECT_FALSE(VLSampleUnitImageBrowserItem::itemWithPath(empty)->imageRepresentation());
    EXPECT_TRUE(VLSampleUnitImageBrowserItem::itemWithPath(empty)->thumbnailMaker()(QSize(82, 82)).isNull());
  }
}

// The identifier keys the stored cell size; the name a screen reader reads
// stays the one the browser was given, and only a browser without one
// reads its identifier.
TEST(VLImageBrowserViewTest, TheIdentifierKeepsTheNameAPersonReads) {
  VLImageBrowserView named;
  named.setAccessibleName("Texture Pictures");
  named.setIdentifier("TEXTURES");
  EXPECT_EQ(named.accessibleName().toStdString(), "Texture Pictures");
  EXPECT_EQ(named.identifier().toStdString(), "TEXTURES");
  VLImageBrowserView unnamed;
  unnamed.setIdentifier("Masks");
  EXPECT_EQ(unnamed.accessibleName().toStdString(), "Masks");
}

TEST(VLImageBrowserViewTest, TheCellSizeDoublesAndIsRememberedPerIdentifier) {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  const std::string key = "ImageBrowser_Gradients_RepresentationMode";
  ASSERT_EQ(VLImageBrowserView::representationModeKey("Gradients").toStdString(), key);
  defaults.removeObjectForKey(key);
  defaults.removeObjectForKey("ImageBrowser_Masks_RepresentationMode");

  VLImageBrowserView first;
  first.setIdentifier("Gradients");
  first.awakeFromNib();
  EXPECT_EQ(first.representationMode(), 1u);
  EXPECT_EQ(first.currentCellSize(), QSize(82, 82));
  first.toggleRepresentationMode();
  EXPECT_EQ(first.representationMode(), 2u);
  EXPECT_EQ(first.currentCellSize(), QSize(164, 164));
  EXPECT_EQ(first.gridSize(), QSize(164, 169));
  EXPECT_EQ(defaults.integerForKey(key), 2);

  // A browser of the same identifier opens at the stored size; one of
  // another identifier does not; a browser loaded earlier keeps its own.
  VLImageBrowserView second;
  second.setIdentifier("Gradients");
  VLImageBrowserView other;
  other.setIdentifier("Masks");
  other.awakeFromNib();
  second.awakeFromNib();
  EXPECT_EQ(second.representationMode(), 2u);
  EXPECT_EQ(second.currentCellSize(), QSize(164, 164));
  EXPECT_EQ(other.representationMode(), 1u);
  second.toggleRepresentationMode();
  EXPECT_EQ(defaults.integerForKey(key), 1);
  EXPECT_EQ(first.representationMode(), 2u);
  EXPECT_EQ(second.currentCellSize(), QSize(82, 82));

  // The current mode again still stores it and reloads.
  defaults.removeObjectForKey(key);
  QSignalSpy reset(second.model(), &QAbstractItemModel::modelReset);
  second.setRepresentationMode(1);
  EXPECT_EQ(defaults.integerForKey(key), 1);
  EXPECT_EQ(reset.count(), 1);

  // An owner's own size lasts until the next change of mode; a stored mode
  // is used as it is.
  second.setCellSize(QSize(75, 75));
  EXPECT_EQ(second.currentCellSize(), QSize(75, 75));
  second.toggleRepresentationMode();
  EXPECT_EQ(second.currentCellSize(), QSize(164, 164));
  defaults.setInteger(3, key);
  VLImageBrowserView third;
  third.setIdentifier("Gradients");
  third.awakeFromNib();
  EXPECT_EQ(third.representationMode(), 3u);
  EXPECT_EQ(third.currentCellSize(), QSize(246, 246));
  defaults.removeObjectForKey(key);
  defaults.removeObjectForKey("ImageBrowser_Masks_RepresentationMode");
}

TEST(VLImageBrowserViewTest, ToolTipsNameTheItemsByIndex) {
  Browser b;
  b.view.addToolTipItems({});
  EXPECT_EQ(b.view.toolTipCount(), 0);
  EXPECT_FALSE(b.view.model()->data(b.view.model()->index(0, 0), Qt::ToolTipRole).isValid());
  const VLImageBrowserView::Items three(b.view.items().begin(), b.view.items().begin() + 3);
  b.view.addToolTipItems(three);
  EXPECT_EQ(b.view.toolTipCount(), 3);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QVariant tip = b.view.model()->data(b.view.model()->index(i, 0), Qt::ToolTipRole);
    if (i < 3) EXPECT_EQ(tip.toString().toStdString(), b.view.items()[static_cast<size_t>(i)]->imageTitle());
    else EXPECT_FALSE(tip.isValid());
  }
  b.view.addToolTipItems(b.view.items());
  EXPECT_EQ(b.view.toolTipAt(4), QStringLiteral("Bricks"));  // normals_Bricks.png
}

// An item that counts the thumbnails it makes and the threads it makes them on.
class CountingItem : public VLImageBrowserItem {
 public:
  using VLImageBrowserItem::VLImageBrowserItem;
  ThumbnailMaker thumbnailMaker() const override {
    ThumbnailMaker make = VLImageBrowserItem::thumbnailMaker();
    auto* self = const_cast<CountingItem*>(this);
    return [make, self](QSize pixels) {
      ++self->made;
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++self->offMainThread;
      return make(pixels);
    };
  }
  std::atomic<int> made{0};
  std::atomic<int> offMainThread{0};
};

TEST(VLImageBrowserViewTest, ThumbnailsAreMadeOffTheMainThreadOnceAndFitTheCell) {
  std::vector<std::shared_ptr<CountingItem>> counting;
  VLImageBrowserView::Items items;
  for (const auto& item : folderItems()) {
    counting.push_back(std::make_shared<CountingItem>(item->path()));
    items.push_back(counting.back());
  }
  Browser b(items);
  render(b.view, 1);
  ASSERT_TRUE(waitForThumbnails(b.view));
  for (size_t i = 0; i < counting.size(); ++i) {
    SCOPED_TRACE(items[i]->title());
    EXPECT_EQ(counting[i]->made.load(), 1);
    EXPECT_EQ(counting[i]->offMainThread.load(), 1);
    const QImage thumbnail = b.view.thumbnailForIndex(static_cast<int>(i));
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width(), 82);
    EXPECT_LE(thumbnail.height(), 82);
    const QImage source(QString::fromStdString(*items[i]->path()));
    // Proportions kept (within a pixel).
    EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(), double(source.width()) / source.height(),
                2.0 / std::min(thumbnail.width(), thumbnail.height()));
  }
  // Drawn again, reloaded: the cache answers.
  b.view.reloadData();
  render(b.view, 1);
  EXPECT_EQ(b.view.pendingThumbnails(), 0);
  for (const auto& item : counting) EXPECT_EQ(item->made.load(), 1);
  // Fitted into 82 x 82 pixels: Sunset (120 x 80) shrinks (rounded down), Bricks (64 x 64) stays.
  EXPECT_EQ(b.view.thumbnailForIndex(3).size(), QSize(82, 54));
  EXPECT_EQ(b.view.thumbnailForIndex(4).size(), QSize(64, 64));
}

// Hundreds of pictures: only the cells in sight ask for their pictures.
TEST(VLImageBrowserViewTest, AFolderOfHundredsMakesOnlyTheVisibleThumbnails) {
  QTemporaryDir dir;
  std::vector<std::shared_ptr<CountingItem>> counting;
  VLImageBrowserView::Items items;
  const QString source = QDir(kPictures).filePath("Sunset.png");
  for (int i = 0; i < 300; ++i) {
    const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(QFile::copy(source, path));
    counting.push_back(std::make_shared<CountingItem>(path.toStdString()));
    items.push_back(counting.back());
  }
  Browser b(items);
  render(b.view, 1);
  ASSERT_TRUE(waitForThumbnails(b.view));
  auto madeCount = [&] {
    int made = 0;
    for (const auto& item : counting) made += item->made.load();
    return made;
  };
  // 280 x 200 points hold three rows of three cells (82 x 87), the third row in part.
  const int visible = madeCount();
  EXPECT_GE(visible, 6);
  EXPECT_LE(visible, 12);
  EXPECT_EQ(counting.back()->made.load(), 0);
  // At the end of the list the last ones are made, the first ones are not made again.
  b.view.scrollToBottom();
  render(b.view, 1);
  ASSERT_TRUE(waitForThumbnails(b.view));
  EXPECT_EQ(counting.back()->made.load(), 1);
  EXPECT_EQ(counting.front()->made.load(), 1);
  EXPECT_LE(madeCount(), 2 * 12);
}

TEST(VLImageBrowserViewTest, KeyboardMouseAndActivation) {
  Browser b;
  b.view.setFocus();
  QSignalSpy activated(&b.view, &VLImageBrowserView::itemActivated);
  QSignalSpy mouseUps(&b.view, &VLImageBrowserView::mouseUpAction);
  QSignalSpy changed(&b.view, &VLImageBrowserView::selectionDidChange);

  // A click selects the item, then the mouse-up hook runs with it selected.
  std::vector<QList<int>> selectionAtMouseUp;
  QObject::connect(&b.view, &VLImageBrowserView::mouseUpAction, &b.view,
                   [&](VLImageBrowserView* browser) { selectionAtMouseUp.push_back(browser->selectionIndexes()); });
  QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, b.view.itemFrameAtIndex(1).center());
  EXPECT_EQ(b.view.selectionIndexes(), (QList<int>{1}));
  ASSERT_EQ(mouseUps.count(), 1);
  EXPECT_EQ(mouseUps.at(0).at(0).value<VLImageBrowserView*>(), &b.view);
  EXPECT_EQ(selectionAtMouseUp.back(), (QList<int>{1}));
  EXPECT_GE(changed.count(), 1);

  // Arrow keys walk the grid; Shift extends; Return activates the current item.
  QTest::keyClick(&b.view, Qt::Key_Right);
  EXPECT_EQ(b.view.selectionIndexes(), (QList<int>{2}));
  QTest::keyClick(&b.view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(b.view.selectionIndexes(), (QList<int>{2, 3}));
  QTest::keyClick(&b.view, Qt::Key_End);
  EXPECT_EQ(b.view.selectionIndexes(), (QList<int>{4}));
  QTest::keyClick(&b.view, Qt::Key_Home);
  EXPECT_EQ(b.view.selectionIndexes(), (QList<int>{0}));
  QTest::keyClick(&b.view, Qt::Key_Return);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toInt(), 0);

  // A double click activates; a click on empty space clears and still calls the hook.
  // (A double click comes as a press and a release, then the double click.)
  const QPoint third = b.view.itemFrameAtIndex(3).center();
  QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, third);
  EXPECT_EQ(activated.count(), 1);
  QTest::mouseDClick(b.view.viewport(), Qt::LeftButton, {}, third);
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated.at(1).at(0).toInt(), 3);
  const int before = mouseUps.count();
  QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, QPoint(b.view.viewport()->width() - 3, b.view.viewport()->height() - 3));
  EXPECT_EQ(mouseUps.count(), before + 1);
  EXPECT_TRUE(b.view.selectionIndexes().isEmpty());
}

// Pictures dragged out of the browser land on the canvas as the drag's kind
// says, in one undo step.
TEST(VLImageBrowserViewTest, DraggedPicturesLandOnTheCanvas) {
  Browser b;
  vltest::CanvasFixture canvas({400, 300}, QSize(500, 400));
  canvas.show();
  b.view.setItemsWriter([&](const QList<int>& indexes) {
    return VLImageBrowserView::fileItemsMimeData(b.view.items(), indexes, QStringLiteral("Backgrounds"));
  });
  QStringList carried;
  VLImageBrowserView::setDragRunner([&](QDrag& drag) {
    const QMimeData* data = drag.mimeData();
    carried = data->formats();
    const QPoint at = canvas.view->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  });
  b.view.setSelectionIndexes({3});  // Sunset.png, 120 x 80
  const QPoint from = b.view.itemFrameAtIndex(3).center();
  QTest::mousePress(b.view.viewport(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(b.view.viewport(), from + QPoint(10 * step, 10 * step));
  QTest::mouseRelease(b.view.viewport(), Qt::LeftButton, {}, from + QPoint(40, 40));
  VLImageBrowserView::setDragRunner({});

  EXPECT_EQ(carried, QStringList{QStringLiteral("application/x-vellora3-ContextFileNamesPBoardType")});
  ASSERT_EQ(canvas.document->layers().size(), 1u);
  const auto& layer = canvas.document->layers()[0];
  EXPECT_EQ(layer->title(), "Sunset");
  EXPECT_EQ(layer->tag(), VL3LayerTagBackground);
  EXPECT_EQ(layer->size(), (vl::Size{400, 300}));
  canvas.document->undoManager().undo();
  EXPECT_TRUE(canvas.document->layers().empty());

  // The drag's dictionary.
  const std::unique_ptr<QMimeData> data = VLImageBrowserView::fileItemsMimeData(b.view.items(), {0, 2}, QString());
  ASSERT_TRUE(data);
  const QByteArray bytes = data->data(QStringLiteral("application/x-vellora3-ContextFileNamesPBoardType"));
  const vl::Value item = vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()));
  EXPECT_EQ(item["ContextObject"], vl::Value("PlainImage"));
  EXPECT_EQ(item["ContentDimensions"], vl::Value("{64, 64}"));
  ASSERT_TRUE(item["Filenames"].isArray());
  EXPECT_EQ(item["Filenames"].arrayValue(),
            (vl::Array{vl::Value(*b.view.items()[0]->path()), vl::Value(*b.view.items()[2]->path())}));
  EXPECT_FALSE(VLImageBrowserView::fileItemsMimeData({Item::itemWithPath(std::nullopt)}, {0}, QString()));
}

// The browser over the fixture folder with one item selected, on a screen
// of ratio 1 and (the test program run again with QT_SCALE_FACTOR=2) of 2.
TEST(VLImageBrowserViewTest, LooksLikeTheReference) {
  const bool scaled = std::getenv("VELLORA_BROWSER_SCALED_CHILD") != nullptr;
  if (!scaled) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "2");
    environment.insert("VELLORA_BROWSER_SCALED_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=VLImageBrowserViewTest.LooksLikeTheReference"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
  Browser b;
  b.view.setSelectionIndexes({1});
  const double ratio = scaled ? 2 : 1;
  ASSERT_DOUBLE_EQ(b.view.devicePixelRatioF(), ratio);
  b.view.grab();
  ASSERT_TRUE(waitForThumbnails(b.view));
  // Twice the pixels on the scaled screen: Sunset (120 x 80) is no longer shrunk.
  EXPECT_EQ(b.view.thumbnailForIndex(3).size(), scaled ? QSize(120, 80) : QSize(82, 54));
  const QImage image = b.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(280, 200) * ratio);
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, scaled ? "browser/browser-2x.png" : "browser/browser-1x.png",
                                scaled ? "VELLORA_WRITE_BROWSER_2X" : "VELLORA_WRITE_BROWSER_1X");
  ASSERT_TRUE(c.loaded);
  // Titles may be smoothed a little differently; a missing or misplaced
  // thumbnail is far more than this.
  EXPECT_LE(c.differing, image.width() * image.height() / 2000) << "worst " << c.worst;
}

}  // namespace
