// A 3D title made as a person makes it, on a display where the engine draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <algorithm>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// How far the brightness spreads over the 3D title's ink (every ink but the
// page's violet 2D text): a lit, bevelled title shades from light to dark,
// a flat silhouette does not.
int shadingSpread(const QImage& page) {
  std::vector<int> levels;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) {
      const QRgb p = page.pixel(x, y);
      const bool ink = std::abs(qRed(p) - 255) + std::abs(qGreen(p) - 255) + std::abs(qBlue(p) - 255) > 60;
      const bool violet = qBlue(p) > qRed(p) + 40;
      if (ink && !violet) levels.push_back(std::max({qRed(p), qGreen(p), qBlue(p)}));
    }
  if (levels.size() < 50) return 0;
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100];
}

TEST(TitleStory, A3DTitle) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story title("title");
  story::Person& person = title.person();
  title.expectFault(Check::Saved, "the camera's aspect ratio is stored from the last render, not from the layer");
  title.expectFault(Check::Undoable, "the camera's aspect ratio is stored from the last render, not from the layer");

  story::closeWelcomeWindow(title);

  title.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_EQ(title.document()->layers().size(), 2u);
  ASSERT_TRUE(title.document()->layers().back()->is3D());

  title.step("the title is typed into the text inspector",
             [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SALE")); });
  // Lit by its default material from the first frame: shaded, not flat.
  const QImage lit = title.canvasPage();
  title.savePicture(lit, "lit");
  EXPECT_GT(shadingSpread(lit), 40) << "the new 3D title draws as a flat silhouette";
}

}  // namespace
