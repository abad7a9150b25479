#pragma once
// What the 3D stories do alike: pick a preset of a category in the Material
// section's grid and a thumbnail in a map pop-over, tell how much of the page
// a choice changed, and export the page through the File menu.
#include <QImage>
#include <QString>
#include <QWidget>

#include "Stories/Support/Person.h"
#include "Stories/Support/Story.h"

namespace story {

// Picks the preset of the category in the material grid of the window.
void pickPreset(Person& person, QWidget* window, const QString& category, const QString& title);
// Clicks the thumbnail of the pop-over's picture browser whose file ends in the name.
void pickThumbnail(Person& person, const QString& browserName, const QString& file);

// The share of the page's pixels with a channel more than 16 levels apart
// (1 for pictures of different sizes).
double changedShare(const QImage& a, const QImage& b);

// Exports the page as PNG and as PDF through File > Export... as a person
// does (the format chosen in the panel, the file named in it) and has an
// outside reader read each file back: it must show the page as the program
// renders it at 72 dpi.
void exportAndReadBack(Story& story, const std::string& name);

}  // namespace story
