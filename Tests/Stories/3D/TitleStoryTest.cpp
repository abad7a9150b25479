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

// How far the luminance spreads over the neutral ink of the page (the 3D
// title's default material is white plastic; the page's 2D text is
// coloured): a lit, bevelled title shades from light to dark, a flat
// silhouette does not.
int shadingSpread(const QImage& page) {
  std::vector<int> levels;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) {
      const QRgb p = page.pixel(x, y);
      const int level = qGray(p);
      const bool ink = std::abs(qRed(p) - 255) + std::abs(qGreen(p) - 255) + std::abs(qBlue(p) - 255) > 60;
      const bool neutral = std::abs(qRed(p) - qGreen(p)) < 24 && std::abs(qGreen(p) - qBlue(p)) < 24;
      if (ink && neutral) levels.push_back(level);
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
  title.expectFault(Check::Visible, "the text and material sections are laid out wider or taller than the column");
  title.expectFault(Check::Drawn, "the live 3D layer and its export differ (anti-aliasing, lighting, straight alpha)");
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
  // Known fault: a new 3D layer gets no material and draws as a flat silhouette.
  EXPECT_LE(shadingSpread(lit), 40) << "the new 3D title is shaded now: expect it to be";
}

}  // namespace
