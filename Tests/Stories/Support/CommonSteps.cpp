#include "Stories/Support/CommonSteps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QTextEdit>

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
  person.click(text);
  person.press(QKeySequence::SelectAll);
  person.type(title);
}

QPoint onCanvas(VLView* view, vl::Point page) {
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

}  // namespace story
