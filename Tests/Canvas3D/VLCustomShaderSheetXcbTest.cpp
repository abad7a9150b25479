// The custom shader sheet on a real display connection (xcb): the ball's
// colour well brings up the desktop's colour dialog over the window-modal
// sheet, and the dialog takes the person's clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLCustomShaderController.h"

namespace {

// Opens the custom shader sheet over a shown document window, clicks the ball's colour well and
// then clicks in the shared colour dialog, which has to change the ball's colour. Each window is
// waited for until it is exposed, because the next step acts on it.
TEST(CustomShaderSheetOnADisplay, TheBallColourWellOpensAColourDialogThatTakesClicks) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.add(vltest::shapeLayer({{40, 40}, {160, 120}}));
  w.window->mainWindow()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window->mainWindow()));
  VLCustomShaderController* editor = VLCustomShaderController::sharedCustomShaderController();
  ASSERT_TRUE(editor->showDialogWithDelegate(w.window->mainWindow(), {}, ""));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  const vl::Color before = editor->colorBallValue();
  QTest::mouseClick(editor->colorBallWell(), Qt::LeftButton);
  QColorDialog* panel = VLColorPanel::sharedColorPanel();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << "no colour dialog shows";
  QWidget* picker = nullptr;
  // Qt's colour field is a private class, so it is found by its class name; matching the end also
  // accepts a name with a namespace in front.
  for (QWidget* child : panel->findChildren<QWidget*>())
    if (QByteArray(child->metaObject()->className()).endsWith("QColorPicker")) picker = child;
  ASSERT_TRUE(picker);
  // Sent to the native window, not to the widget: only this way does the click pass Qt's check for
  // windows blocked by a modal one.
  QTest::mouseClick(picker->window()->windowHandle(), Qt::LeftButton, {},
                    picker->mapTo(picker->window(), QPoint(picker->width() / 5, picker->height() / 4)));
  QApplication::processEvents();
  EXPECT_NE(editor->colorBallValue(), before) << "a click in the colour dialog colours the ball";
  editor->colorBallWell()->deactivate();
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
}

}  // namespace
