#pragma once
// What every story does the same way: close the welcome window as a person
// does at the start, and type a title into the text inspector.
#include <QPoint>
#include <QString>
#include <QWidget>

#include "Platform/Foundation/Geometry.h"

#include "Stories/Support/Story.h"

namespace story {

// The step "the welcome window closes with Get Started".
void closeWelcomeWindow(Story& story);
// Selects the text of the text inspector of the window and types the title.
void typeIntoTextInspector(Person& person, QWidget* window, const QString& title);
// Where the canvas shows a point of the page.
QPoint onCanvas(VLView* view, vl::Point page);
// Where the canvas shows a point of the selection's drawing space (a handle's).
QPoint selectionPointOnCanvas(VLView* view, vl::Point point);
// Chooses a colour in the desktop's colour dialog a click has opened.
void chooseInColourDialog(Person& person, const QString& name);
// Opens an inspector section by a click on its header (nothing when it is open).
void clickSectionHeader(Person& person, QWidget* window, const QString& title);
// The shown top-level window with the accessible name, waited for (null when none shows).
QWidget* shownWindow(const QString& name);
// Clicks the cell of the shapes browser that shows the shape.
void chooseShape(Person& person, QWidget* window, const QString& title);

}  // namespace story
