/*
 * Checks what the rename field tells its delegate and how the delegate's answer decides whether a
 * key enters the text. Each test puts the field in a window on the stack, installs a lambda that
 * records its arguments, then passes through showAndType, because key clicks and focus changes
 * need an exposed, active window. The recorded calls are compared in order of arrival.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextCursor>

#include "Controls/VLBackgroundView.h"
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
  // One call in total: the four typed letters reached the text without being offered to the
  // delegate.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], QString(QChar(27)));
  other->setFocus();
  // Leaving the field reports the same "\n" as Return, so a delegate can't tell the two commits
  // apart by text.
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
  // With all four letters selected, the offered range is location 0, length 4.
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
  // Locals die in reverse order, so told and accept are gone before window destroys the focused
  // field; a delegate still installed would then write through dangling references.
  rename->setDelegate({});  // the window's end takes the focus away
}

