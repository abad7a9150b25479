/*
 * Carries out short sequences that stories share. The steps that act look up a widget, fail the
 * running test when it is absent, and only then let a Person click or type. An ASSERT returns from
 * its own function or lambda alone, so a caller carries on after a failed step unless it checks
 * for the failure. Two functions turn page points into view points, and one only looks up a
 * window.
 */
#include "Stories/Support/CommonSteps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QTextEdit>

#include "Browsers/VLSourceCell.h"
#include "Browsers/VLSourceMatrix.h"
#include "Canvas/VLView.h"

namespace story {

void closeWelcomeWindow(Story& story) {
  Person& person = story.person();
  story.look("the welcome window closes with Get Started", [&] {
    ASSERT_TRUE(waitFor([&] { return person.sees("Get Started"); })) << "no welcome window at the start";
    person.click("Get Started");
    ASSERT_TRUE(waitFor([&] { return !person.sees("Welcome to Vellora"); }));
  });
}

void typeIntoTextInspector(Person& person, QWidget* window, const QString& title) {
  auto* text = person.find<QTextEdit>("Text", window);
  ASSERT_NE(text, nullptr);
  // The click gives the text view the keyboard focus, which the press and type below rely on as
  // they name no widget.
  person.click(text);
  person.press(QKeySequence::SelectAll);
  person.type(title);
}

QPoint onCanvas(VLView* view, vl::Point page) {
  // The point travels as an empty rectangle because both view calls take rectangles.
  return view->convertRectToView(view->centerScanRect(vl::Rect(page, {0, 0}))).topLeft().toPoint();
}

QPoint selectionPointOnCanvas(VLView* view, vl::Point point) {
  return onCanvas(view, view->selectionTransform().transformPoint(point));
}

void chooseInColourDialog(Person& person, const QString& name) {
  QColorDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* colours = qobject_cast<QColorDialog*>(window); colours && colours->isVisible()) dialog = colours;
    return dialog != nullptr;
  })) << "no colour dialog opened";
  // The dialog's "HTML:" field takes the colour as a person types it.
  QLineEdit* html = nullptr;
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
    if (field->isVisible() && field->text().startsWith(QLatin1Char('#'))) html = field;
  ASSERT_NE(html, nullptr);
  // The panel has no buttons: the colour applies as it is entered.
  person.enterText(html, name);
}

void clickSectionHeader(Person& person, QWidget* window, const QString& title) {
  QWidget* header = person.find(title, window);
  ASSERT_NE(header, nullptr) << title.toStdString();
  person.click(header, QPoint(30, header->height() / 2));
}

QWidget* shownWindow(const QString& name) {
  QWidget* found = nullptr;
  // The result of waitFor can be dropped: found stays null when the time runs out.
  waitFor([&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window->accessibleName() == name) found = window;
    return found != nullptr;
  });
  return found;
}

void chooseShape(Person& person, QWidget* window, const QString& title) {
  auto* shapes = person.find<VLSourceMatrix>("Shapes", window);
  ASSERT_NE(shapes, nullptr);
  for (int row = 0; row < shapes->numberOfRows(); ++row)
    for (int column = 0; column < shapes->numberOfColumns(); ++column) {
      // Cells count row by row: with 4 columns, row 2 and column 1 give index 9. The last row may
      // be only partly filled.
      const size_t index = size_t(row * shapes->numberOfColumns() + column);
      if (index >= shapes->numberOfCells()) continue;
      VLSourceCell* cell = shapes->cellAtIndex(index);
      if (cell && cell->title() == title) {
        person.click(shapes, shapes->cellFrameAtRow(row, column).center().toPoint());
        return;
      }
    }
  FAIL() << "the shapes browser shows no \"" << title.toStdString() << "\"";
}

}  // namespace story
