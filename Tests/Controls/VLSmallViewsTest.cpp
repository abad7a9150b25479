#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextCursor>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLDarkVibrantContentView.h"
#include "Controls/VLLinkView.h"
#include "Controls/VLPopoverContentView.h"
#include "Controls/VLPopoverDarkContentView.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"

namespace {

// Shows the window, makes it active and types the text into the field.
bool showAndType(QWidget& window, VLRenameTextView* rename, const char* text) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  rename->setFocus();
  QTest::keyClicks(rename, text);
  return true;
}

}  // namespace

TEST(VLRenameTextView, EscapeCancelsAndLosingFocusCommits) {
  QWidget window;
  auto* rename = new VLRenameTextView(&window);
  auto* other = new QLabel("other", &window);
  other->setFocusPolicy(Qt::StrongFocus);
  rename->setGeometry(10, 10, 120, 22);
  other->setGeometry(10, 50, 120, 22);
  std::vector<QString> told;
  rename->setDelegate([&](VLRenameTextView* view, int location, int length, const QString& text) {
    EXPECT_EQ(view, rename);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(length, 0);
    told.push_back(text);
    return true;
  });
  ASSERT_TRUE(showAndType(window, rename, "Gold"));
  EXPECT_EQ(rename->toPlainText(), "Gold");
  QTest::keyClick(rename, Qt::Key_Escape);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], QString(QChar(27)));
  other->setFocus();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "\n");
}

TEST(VLRenameTextView, ReturnAndTabAreOfferedToTheOwner) {
  QWidget window;
  auto* rename = new VLRenameTextView(&window);
  rename->setGeometry(10, 10, 120, 22);
  struct Told {
    int location, length;
    QString text;
  };
  std::vector<Told> told;
  bool accept = false;
  rename->setDelegate([&](VLRenameTextView*, int location, int length, const QString& text) {
    told.push_back({location, length, text});
    return accept;
  });
  ASSERT_TRUE(showAndType(window, rename, "Gold"));
  rename->selectAll();
  QTest::keyClick(rename, Qt::Key_Return);
  QTest::keyClick(rename, Qt::Key_Enter);
  QTest::keyClick(rename, Qt::Key_Tab);
  EXPECT_EQ(rename->toPlainText(), "Gold");  // refused: nothing typed
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].text, "\n");
  EXPECT_EQ(told[0].location, 0);
  EXPECT_EQ(told[0].length, 4);
  EXPECT_EQ(told[1].text, "\n");
  EXPECT_EQ(told[2].text, "\t");
  accept = true;
  rename->moveCursor(QTextCursor::End);
  QTest::keyClick(rename, Qt::Key_Tab);
  EXPECT_EQ(rename->toPlainText(), "Gold\t");
  EXPECT_EQ(told.back().location, 4);
  EXPECT_EQ(told.back().length, 0);
  rename->setDelegate({});  // the window's end takes the focus away
}

TEST(VLPopoverContentView, BackdropsCoverTheWindowBelowEverythingAndFollowItsSize) {
  QWidget popover;
  popover.resize(200, 120);
  auto* label = new QLabel("content", &popover);
  auto* content = new VLPopoverContentView(&popover);
  content->setGeometry(10, 10, 180, 100);
  popover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
  ASSERT_EQ(content->backdrops().size(), 1);
  auto* backdrop = qobject_cast<VLBackgroundView*>(content->backdrops()[0]);
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->geometry(), popover.rect());
  EXPECT_EQ(popover.children().indexOf(backdrop), 0);  // below every other view
  EXPECT_GT(popover.children().indexOf(label), 0);
  EXPECT_EQ(backdrop->backgroundColor(), VLSkin::sharpContentViewColor());
  popover.resize(260, 150);
  EXPECT_EQ(backdrop->geometry(), QRect(0, 0, 260, 150));

  // Entering the window a second time adds a second backdrop.
  QWidget elsewhere;
  elsewhere.resize(50, 50);
  content->setParent(&elsewhere);
  content->setParent(&popover);
  content->show();
  EXPECT_EQ(content->backdrops().size(), 3);
  int inPopover = 0;
  for (QWidget* b : content->backdrops()) inPopover += b->parentWidget() == &popover;
  EXPECT_EQ(inPopover, 2);
}

TEST(VLPopoverContentView, DarkAndVibrantBackdrops) {
  QWidget dark;
  dark.resize(100, 60);
  auto* darkContent = new VLPopoverDarkContentView(&dark);
  dark.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dark));
  ASSERT_EQ(darkContent->backdrops().size(), 1);
  EXPECT_EQ(qobject_cast<VLBackgroundView*>(darkContent->backdrops()[0])->backgroundColor(),
            VLSkin::sharpBackgroundViewColor());

  QWidget vibrant;
  vibrant.resize(100, 60);
  auto* vibrantContent = new VLDarkVibrantContentView(&vibrant);
  vibrant.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&vibrant));
  ASSERT_EQ(vibrantContent->backdrops().size(), 1);
  const QRegion mask = vibrantContent->backdrops()[0]->mask();
  EXPECT_TRUE(mask.contains(QPoint(50, 30)));
  EXPECT_FALSE(mask.contains(QPoint(2, 2)));  // outside the oval
  EXPECT_TRUE(mask.contains(QPoint(3, 30)));
}

TEST(VLLinkView, OpensItsAddressFromTheTitleOnly) {
  std::vector<QUrl> opened;
  VLURLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });
  VLLinkView link;
  link.resize(200, 20);
  link.setTitle("Online tutorials");
  EXPECT_TRUE(link.titleFont().underline());
  const QRectF title = link.titleRect();
  EXPECT_EQ(title.topLeft(), QPointF(3, 3));
  // Without an address: the hand shows, a click opens nothing.
  EXPECT_EQ(link.cursorAt(title.center()), Qt::PointingHandCursor);
  EXPECT_EQ(link.cursorAt(QPointF(title.right() + 5, 5)), Qt::ArrowCursor);
  QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, title.center().toPoint());
  EXPECT_TRUE(opened.empty());
  link.setURL(QUrl("https://example.org/tutorials"));
  QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(int(title.right()) + 10, 8));
  EXPECT_TRUE(opened.empty());
  QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, title.center().toPoint());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.org/tutorials"));

  // A title wider than the view is cut at its width.
  link.resize(40, 20);
  QImage drawn(link.size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  link.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  int inked = 0;
  for (int x = 0; x < drawn.width(); ++x)
    for (int y = 0; y < drawn.height(); ++y) inked += qAlpha(drawn.pixel(x, y)) > 0;
  EXPECT_GT(inked, 20);
  VLURLOpener::setHandler([](const QUrl&) {});
}
