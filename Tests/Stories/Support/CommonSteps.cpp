#include "Stories/Support/CommonSteps.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTextEdit>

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

}  // namespace story
