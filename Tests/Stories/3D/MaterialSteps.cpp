/*
 * Finds the material controls, the picture browsers and the export panel by name and works them
 * with simulated clicks, and compares page pictures pixel by pixel. The two pick helpers click the
 * middle of the wanted item and do not scroll, so it must already be in view. A failed ASSERT
 * leaves only the function or lambda it stands in, so a caller that depends on a pick has to check
 * the result itself. The export helper renders the expected page first and holds each file against
 * that one picture.
 */
#include "Stories/3D/MaterialSteps.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Stories/Support/ExportReader.h"

namespace story {

void pickPreset(Person& person, QWidget* window, const QString& category, const QString& title) {
  // The category pop-up holds the press while its menu is open.
  person.clickAndChoose(person.find("Material Category", window), category);
  auto* grid = person.find<VL3SourceMatrix>("Material Presets", window);
  ASSERT_NE(grid, nullptr);
  VL3SourceCell* cell = grid->cellByTitle(title.toStdString());
  ASSERT_NE(cell, nullptr) << title.toStdString();
  const size_t index = *grid->indexOfCell(cell);
  const QPoint centre = grid->cellFrameAtIndex(index).center().toPoint();
  // Only the centre pixel has to show, since that is where the click goes; a cell cut off at its
  // edge still passes.
  ASSERT_FALSE(grid->visibleRegion().intersected(QRect(centre, QSize(1, 1))).isEmpty()) << "the preset is in view";
  person.click(grid, centre);
}

void pickThumbnail(Person& person, const QString& browserName, const QString& file) {
  auto* browser = person.find<VLImageBrowserView>(browserName);
  ASSERT_NE(browser, nullptr);
  const auto& items = browser->items();
  std::string shown;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]->path()) continue;
    shown += " " + *items[i]->path();
    // The first path with this ending wins, so "pebbles.jpg" would also match an earlier
    // "small_pebbles.jpg".
    if (QString::fromStdString(*items[i]->path()).endsWith(file)) {
      const QRect frame = browser->itemFrameAtIndex(int(i));
      ASSERT_TRUE(browser->viewport()->rect().contains(frame.center())) << "the thumbnail is in view";
      person.click(browser->viewport(), frame.center());
      return;
    }
  }
  ADD_FAILURE() << "no thumbnail " << file.toStdString() << " among" << shown;
}

double changedShare(const QImage& a, const QImage& b) {
  // Null pictures count as wholly changed too, which also keeps the division below from meeting
  // zero pixels.
  if (a.size() != b.size() || a.isNull()) return 1;
  long changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // The widest channel gap decides and alpha is ignored: (200, 100, 50) against (210, 117, 50)
      // gives gaps of 10, 17 and 0, so the pixel counts; a widest gap of exactly 16 does not.
      changed += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 16;
    }
  return double(changed) / double(a.width() * a.height());
}

void exportAndReadBack(Story& story, const std::string& name) {
  Person& person = story.person();
  const QImage expected = story.pageAt(72);
  const struct {
    const char* name;
    const char* extension;
  } formats[] = {{"PNG", "png"}, {"PDF", "pdf"}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const std::string file = story.folder() + "/" + name + "." + format.extension;
    story.look(std::string("the page is exported as ") + format.name, [&] {
      // The answer is set up before the menu command that brings up the dialog.
      person.whenDialogShows([&](QWidget* dialog) {
        QComboBox* formats = person.find<QComboBox>("Format", dialog);
        ASSERT_NE(formats, nullptr);
        if (formats->currentText() != QLatin1String(format.name))
          person.chooseInComboBox(formats, QString::fromLatin1(format.name));
        person.answerFileDialog(dialog, QString::fromStdString(file));
      });
      person.chooseMenu({"File", "Export..."});
      ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(QString::fromStdString(file)); }, 30000))
          << "no " << format.name << " file was written";
    });
    const QImage read = readExport(file, 72);
    ASSERT_FALSE(read.isNull()) << "an outside reader cannot read " << file;
    ASSERT_EQ(read.size(), expected.size());
    const PictureDifference d = comparePicturesNear(read, expected, 64);
    EXPECT_LT(d.shareAbove, 0.01) << "the " << format.name << " an outside reader reads is not the page (largest "
                                  << d.largest << ")";
  }
}

}  // namespace story
