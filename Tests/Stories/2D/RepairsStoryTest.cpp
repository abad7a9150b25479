// The places where the 2D work once went wrong, walked as a person walks
// them: a shape chosen for a glowing, stroked title and undone again, the
// letters of a glowing title split apart, the shape editor's curve tool
// after an undo, the document size sheet given a size it cannot take, and
// the floating inspector closed by its button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>

#include "Canvas/VLView.h"
#include "Controls/VLSharpPanel.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;
using story::shownWindow;

bool isText(const std::shared_ptr<VL3Layer>& layer) {
  return std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource()) != nullptr;
}

// The page's colour, inside the line the canvas draws round it.
constexpr int kPageLine = 4;
QRgb pageGround(const QImage& page) { return page.pixel(kPageLine, kPageLine); }

// The pixels inside the page's line that differ from its colour by more
// than a trace.
QRect inkBounds(const QImage& page) {
  const QRgb ground = pageGround(page);
  const auto far = [&](QRgb c) {
    return std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
               std::abs(qBlue(c) - qBlue(ground)) >
           24;
  };
  QRect ink;
  for (int y = kPageLine; y < page.height() - kPageLine; ++y)
    for (int x = kPageLine; x < page.width() - kPageLine; ++x)
      if (far(page.pixel(x, y))) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST(RepairsStory, TheOnceBrokenPlacesOfThe2DWork) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story repairs("repairs");
  story::Person& person = repairs.person();
  VL3Document* document = repairs.document();
  VLView* view = repairs.canvas();

  story::closeWelcomeWindow(repairs);
  repairs.step("the title is typed", [&] { story::typeIntoTextInspector(person, main, QStringLiteral("GLOW")); });
  repairs.look("the stroke section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Stroke")); });
  repairs.step("strokes are switched on", [&] { person.click(person.find("Stroke on", main)); });
  repairs.look("the effects section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Effects")); });
  repairs.look("the glow page of the effects opens",
               [&] { person.click(person.find("Glow", person.find("Effect Type", main))); });
  repairs.step("a glow is switched on", [&] { person.click(person.find<QCheckBox>("Glow", main)); });
  repairs.step("the glow's width is dragged wider", [&] {
    auto* width = person.find<QSlider>("Width", main);
    ASSERT_NE(width, nullptr);
    person.dragSliderTo(width, width->maximum() / 4);
  });
  repairs.step("the glow's blur is dragged wider", [&] {
    auto* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    person.dragSliderTo(blur, blur->maximum() / 2);
  });

  // A shape chosen while the title is selected takes the title's place;
  // undo brings back the title with its strokes as they were, and the glow
  // follows the star's outline, not its bounding box.
  repairs.look("the shapes tab opens", [&] { person.click(person.find("Shapes", main)); });
  repairs.step("a star from the shapes browser takes the glowing title's place",
               [&] { story::chooseShape(person, main, QStringLiteral("5-Point Star")); });
  ASSERT_EQ(document->layers().size(), 1u);
  {
    // The glow fades out round the star's tips, beyond its frame, instead
    // of ending at the frame.
    const QImage page = repairs.canvasPage();
    const std::shared_ptr<VL3Layer> star = document->layers().front();
    const double scale = page.width() / document->size().width;
    const QRectF frame(star->originPoint().x * scale,
                       (document->size().height - star->originPoint().y - star->size().height) * scale,
                       star->size().width * scale, star->size().height * scale);
    const QRect ink = inkBounds(page);
    const double reach = std::min({frame.left() - ink.left(), ink.right() + 1 - frame.right(), frame.top() - ink.top(),
                                   ink.bottom() + 1 - frame.bottom()});
    const double blur = star->styleUnit2D()->glowUnit()->blur() * scale;
    EXPECT_GE(reach, blur / 2) << "the star's glow reaches " << reach << " px beyond its frame, its blur is " << blur
                               << " px";
  }
  EXPECT_FALSE(isText(document->layers().front())) << "the star did not take the title's place";
  // The step's own check has undone it and compared the look; the story
  // goes on from the title, so undo is used once more and the walk back
  // starts there.
  repairs.look("undo brings the title back", [&] { person.chooseMenu({"Edit", "Undo"}); });
  ASSERT_EQ(document->layers().size(), 1u);
  EXPECT_TRUE(isText(document->layers().front())) << "undo did not bring the title back";
  repairs.restart();

  repairs.look("the layers panel opens", [&] { person.click(person.find("Layers", main)); });
  // The letters keep the title's look: each glows as far as the title did,
  // not cut at its letter's frame, and with the same width.
  const QRect titleInk = inkBounds(repairs.canvasPage());
  repairs.step("the glowing title is split into letters from the Arrange menu",
               [&] { person.chooseMenu({"Arrange", "Split into Letters"}); });
  EXPECT_EQ(document->layers().size(), 4u) << "splitting \"GLOW\" did not give four letters";
  const QRect lettersInk = inkBounds(repairs.canvasPage());
  const int reach = std::max({std::abs(lettersInk.left() - titleInk.left()), std::abs(lettersInk.right() - titleInk.right()),
                              std::abs(lettersInk.top() - titleInk.top()),
                              std::abs(lettersInk.bottom() - titleInk.bottom())});
  EXPECT_LE(reach, 2) << "the letters' glow covers " << lettersInk.x() << "," << lettersInk.y() << " "
                      << lettersInk.width() << "x" << lettersInk.height() << ", the title's " << titleInk.x() << ","
                      << titleInk.y() << " " << titleInk.width() << "x" << titleInk.height();

  // The shape editor: the curve tool's click, an undo that empties the path,
  // and a second click must not read the point that is gone.
  repairs.look("the shapes tab opens again", [&] { person.click(person.find("Shapes", main)); });
  repairs.look("a click on the empty page leaves nothing selected",
               [&] { person.click(view, story::onCanvas(view, {4, 4})); });
  repairs.step("a star is added from the shapes browser",
               [&] { story::chooseShape(person, main, QStringLiteral("5-Point Star")); });
  const std::shared_ptr<VL3Layer> star = document->layers().back();
  ASSERT_FALSE(isText(star));
  QWidget* editor = nullptr;
  repairs.look("a double-click on the star opens the shape editor", [&] {
    const QPoint centre = story::onCanvas(view, {star->originPoint().x + star->size().width / 2,
                                                 star->originPoint().y + star->size().height / 2});
    person.doubleClick(view, centre);
    editor = shownWindow(QStringLiteral("Shape Editor"));
    ASSERT_NE(editor, nullptr) << "no shape editor opened";
  });
  ASSERT_NE(editor, nullptr);
  repairs.step("the curve tool draws, its point is undone and it draws again", [&] {
    person.click(person.find("Clear", editor));
    person.click(person.find("Curved Segment", editor));
    QWidget* canvas = person.find("Shape editor", editor);
    ASSERT_NE(canvas, nullptr);
    person.click(canvas, QPoint(canvas->width() / 3, canvas->height() / 2));
    person.press(QKeySequence::Undo, editor);
    person.click(canvas, QPoint(canvas->width() / 2, canvas->height() / 3));
    person.click(canvas, QPoint(canvas->width() * 2 / 3, canvas->height() / 2));
    person.click(person.find("Cancel", editor));
    ASSERT_TRUE(story::waitFor([&] { return !editor->isVisible(); })) << "Cancel left the shape editor open";
  });

  // The size sheet says what it does to a size it cannot take.
  repairs.look("the document size sheet says its limits for a zero width", [&] {
    person.whenDialogShows([&](QWidget* sheet) {
      person.enterText(person.find("Width", sheet), QStringLiteral("0"), false);
      person.press(QKeySequence(Qt::Key_Tab), sheet);
      auto* note = person.find<QLabel>("Page size limits", sheet);
      ASSERT_NE(note, nullptr) << "the sheet shows no note of its limits";
      EXPECT_FALSE(note->text().isEmpty());
      person.click(person.find("Cancel", sheet));
    });
    person.click(person.find("Document Size", main));
    ASSERT_TRUE(story::waitFor([&] { return !person.sees("Page size limits"); })) << "the sheet stayed open";
  });

  // The floating inspector's close button closes it, and it stays closed
  // when the document window comes to the front again.
  VLSharpPanel* floating = nullptr;
  repairs.look("the floating inspector opens from the View menu", [&] {
    person.chooseMenu({"View", "Float Panel"});
    floating = dynamic_cast<VLSharpPanel*>(shownWindow(QStringLiteral("Inspector")));
    ASSERT_NE(floating, nullptr) << "no floating inspector shows";
  });
  ASSERT_NE(floating, nullptr);
  repairs.look("its close button closes it", [&] {
    person.click(person.find("Close", floating));
    ASSERT_TRUE(story::waitFor([&] { return !floating->isVisible(); })) << "the close button left it open";
    person.click(view, story::onCanvas(view, {4, 4}));
    QApplication::processEvents();
    EXPECT_FALSE(floating->isVisible()) << "the floating inspector came back with the document window";
  });
  repairs.look("the docked inspector comes back from the View menu", [&] { person.chooseMenu({"View", "Dock"}); });
}

}  // namespace
