/*
 * Drives a push button that carries a picture through its ways of getting, giving up and resizing
 * that picture. The fixture tests share one shown and focused button, the application's clipboard,
 * and a Recorder whose counters are filled by the delegate callbacks. A picture comes in from the
 * clipboard, the file chooser or the data source; the checks then compare the button's image with
 * what the delegate was told. The last two tests do without the fixture: one needs a window around
 * the button, the other calls a static function.
 */
#include "Controls/QEFPopUpImageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "Controls/ControlTestSupport.h"
#include "Controls/VLSkin.h"

namespace {

using vltest::solid;

// A delegate that records what it was told.
struct Recorder {
  int images = 0, datas = 0, deletes = 0;
  QImage lastImage;
  QByteArray lastData;
  // The callbacks capture this and write straight into the counters, so they are valid only while
  // the Recorder stays where it is. With answersData false the data callback stays empty, which
  // makes a delegate that knows only the picture message.
  QEFPopUpImageViewDelegate delegate(bool answersData) {
    QEFPopUpImageViewDelegate d;
    d.didChangeToImage = [this](QEFPopUpImageView*, const QImage& image) {
      ++images;
      lastImage = image;
    };
    if (answersData)
      d.didChangeToImageData = [this](QEFPopUpImageView*, const QByteArray& data) {
        ++datas;
        lastData = data;
      };
    d.deleteInImageView = [this](QEFPopUpImageView*) { ++deletes; };
    return d;
  }
};

class QEFPopUpImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button = std::make_unique<QEFPopUpImageView>("Preset");
    button->resize(120, 22);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
    button->setFocus();
    // The clipboard belongs to the whole application, so a picture left by one test would
    // otherwise be there for the next.
    QApplication::clipboard()->clear();
  }
  std::unique_ptr<QEFPopUpImageView> button;
  Recorder recorder;
};

}  // namespace

TEST_F(QEFPopUpImageViewTest, PasteLimitsThePictureAndTellsTheDelegate) {
  button->setDelegate(recorder.delegate(true));
  // Both directions are limited here: the smaller of 40/100 and 40/50 is 0.4, so 100 x 50 becomes
  // 40 x 20.
  button->setMaxSize({40, 40});
  QApplication::clipboard()->setImage(solid({100, 50}, Qt::red));
  QTest::keySequence(button.get(), QKeySequence::Paste);
  EXPECT_EQ(recorder.datas, 1);
  EXPECT_EQ(recorder.images, 0);  // the data message is preferred
  EXPECT_EQ(VLSkin::size(button->image()), QSizeF(40, 20));
  QImage fromData;
  ASSERT_TRUE(fromData.loadFromData(recorder.lastData));  // PNG data of the scaled picture
  EXPECT_EQ(fromData.size(), QSize(40, 20));

  // With the zero size the picture keeps its size; a delegate without the
  // data message hears of the picture.
  button->setDelegate(recorder.delegate(false));
  button->setMaxSize({0, 0});
  QApplication::clipboard()->setImage(solid({100, 50}, Qt::blue));
  button->paste();
  EXPECT_EQ(recorder.images, 1);
  EXPECT_EQ(recorder.lastImage.size(), QSize(100, 50));
  EXPECT_EQ(button->image().size(), QSize(100, 50));

  // Text is no picture: nothing changes.
  QApplication::clipboard()->setText("not a picture");
  button->paste();
  EXPECT_EQ(recorder.images, 1);
  // Blue comes from the paste before, so this pixel shows that the picture itself was kept, not
  // only that no message was sent.
  EXPECT_EQ(QColor(button->image().pixel(5, 5)), QColor(Qt::blue));

  // A delegate answering nothing still sees the picture on the button.
  button->setDelegate({});
  QApplication::clipboard()->setImage(solid({10, 10}, Qt::green));
  button->paste();
  EXPECT_EQ(QColor(button->image().pixel(5, 5)), QColor(Qt::green));
}

TEST_F(QEFPopUpImageViewTest, CopyCutAndIgnoredKeys) {
  button->setDelegate(recorder.delegate(true));
  // The text is a marker: a copy that wrote an empty picture would have replaced it.
  QApplication::clipboard()->setText("untouched");
  QTest::keySequence(button.get(), QKeySequence::Copy);  // no picture yet
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

  button->setImage(solid({12, 8}, Qt::yellow));
  QTest::keyClick(button.get(), Qt::Key_Delete);  // forward delete: nothing
  EXPECT_EQ(recorder.deletes, 0);
  // Cut both puts the picture on the clipboard and sends one delete message to the delegate.
  QTest::keySequence(button.get(), QKeySequence::Cut);
  EXPECT_EQ(recorder.deletes, 1);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasImage());
  EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(12, 8));
  if (mime->hasFormat("image/tiff")) {  // with the TIFF plugin installed
    QImage tiff;
    ASSERT_TRUE(tiff.loadFromData(mime->data("image/tiff"), "TIFF"));
    EXPECT_EQ(tiff.size(), QSize(12, 8));
  }
  int clicks = 0;
  QObject::connect(button.get(), &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 11));
  EXPECT_EQ(clicks, 1);  // the own flag is off, the button still clicks
  EXPECT_FALSE(button->pickerEnabled());
}

TEST_F(QEFPopUpImageViewTest, ChosenPictureAndSampleByCategory) {
  QTemporaryDir folder;
  const QString path = folder.filePath("chosen.png");
  ASSERT_TRUE(solid({80, 80}, Qt::cyan).save(path));
  button->setDelegate(recorder.delegate(false));
  // A zero leaves that direction unlimited. Only the width counts, 20/80 = 0.25, and the height
  // follows to 20.
  button->setMaxSize({20, 0});
  // The chooser is set for the class and captures the local path by reference. The cancelling
  // chooser set below replaces it while path still exists.
  QEFPopUpImageView::setFileChooser([&](QWidget*) { return path; });
  button->showImagePicker();
  EXPECT_EQ(recorder.images, 1);
  EXPECT_EQ(button->image().size(), QSize(20, 20));
  QEFPopUpImageView::setFileChooser([](QWidget*) { return QString(); });  // cancelled
  button->showImagePicker();
  EXPECT_EQ(recorder.images, 1);

  struct Case {
    const char* title;
    const char* category;
  } cases[] = {{"Fill", "FILL"}, {"Stroke", "STROKE"}, {"Shadow/Glow", "SHADOW"}, {"Glow", ""}};
  QString asked;
  button->setDataSource([&](const QString& category) {
    asked = category;
    return solid({4, 4}, Qt::white);
  });
  // The last title must yield an empty category. As asked still holds SHADOW from the round
  // before, that check also proves that the data source was called.
  for (const Case& c : cases) {
    button->setCategoryTitle(c.title);
    button->updateImage();
    EXPECT_EQ(asked, c.category) << c.title;
  }
  EXPECT_EQ(button->image().size(), QSize(4, 4));
}

TEST(QEFPopUpImageView, HoverFollowsTheMouse) {
  QWidget window;
  window.resize(200, 100);
  auto* button = new QEFPopUpImageView("Preset", &window);
  button->setGeometry(20, 20, 100, 22);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The first move puts the pointer outside the button, so the test does not depend on where it
  // was before.
  QTest::mouseMove(&window, QPoint(150, 80));
  EXPECT_FALSE(button->isHovered());
  QTest::mouseMove(&window, QPoint(50, 30));
  EXPECT_TRUE(button->isHovered());
  QTest::mouseMove(&window, QPoint(150, 80));
  EXPECT_FALSE(button->isHovered());
}

TEST(QEFPopUpImageView, LimitingKeepsProportionsInTheLimitedDirections) {
  struct Case {
    QSize image;
    QSizeF limit;
    bool scaled;
    QSize result;
  } cases[] = {{{100, 50}, {40, 40}, true, {40, 20}},  {{100, 50}, {0, 0}, false, {100, 50}},
               {{80, 80}, {20, 0}, true, {20, 20}},    {{80, 160}, {0, 40}, true, {20, 40}},
               {{30, 10}, {40, 40}, false, {30, 10}},  {{100, 50}, {200, 10}, true, {20, 10}}};
  // The picture is changed in place and the result tells whether it was scaled. For 100 x 50
  // within 200 x 10 the factors are 2 and 0.2; the smaller wins and gives 20 x 10. A picture that
  // already fits, such as 30 x 10, is not enlarged.
  for (const Case& c : cases) {
    QImage image = solid(c.image, Qt::red);
    EXPECT_EQ(QEFPopUpImageView::limitToSize(image, c.limit), c.scaled) << c.image.width() << "x" << c.image.height();
    EXPECT_EQ(image.size(), c.result) << c.image.width() << "x" << c.image.height();
  }
}
