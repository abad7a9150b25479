#pragma once
// What the 3D stories do alike in the Material section: pick a preset of a
// category in the grid and a thumbnail in a map pop-over, and tell how much
// of the page a choice changed.
#include <QImage>
#include <QString>
#include <QWidget>

#include "Stories/Support/Person.h"

namespace story {

// Picks the preset of the category in the material grid of the window.
void pickPreset(Person& person, QWidget* window, const QString& category, const QString& title);
// Clicks the thumbnail of the pop-over's picture browser whose file ends in the name.
void pickThumbnail(Person& person, const QString& browserName, const QString& file);

// The share of the page's pixels with a channel more than 16 levels apart
// (1 for pictures of different sizes).
double changedShare(const QImage& a, const QImage& b);

}  // namespace story
