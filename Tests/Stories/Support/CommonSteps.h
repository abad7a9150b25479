#pragma once
// What every story does the same way: close the welcome window as a person
// does at the start, and type a title into the text inspector.
#include <QString>
#include <QWidget>

#include "Stories/Support/Story.h"

namespace story {

// The step "the welcome window closes with Get Started".
void closeWelcomeWindow(Story& story);
// Selects the text of the text inspector of the window and types the title.
void typeIntoTextInspector(Person& person, QWidget* window, const QString& title);

}  // namespace story
