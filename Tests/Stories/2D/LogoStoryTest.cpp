// A 2D logo made start to end as a person makes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>
#include <algorithm>

#include "Browsers/VLStyleTemplateMatrix.h"
#include "Canvas/VLView.h"
#include "Controls/VLGradientControl.h"
#include "Geometry/VLTransformType.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/ExportReader.h"
#include "Stories/Support/Story.h"
#include "VLDot.h"
#include "Window/VLTransformCell.h"
#include "Window/VLTransformMatrix.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;
using story::shownWindow;

// Chooses a colour in the desktop's colour dialog the well opens.
void chooseColour(story::Person& person, QWidget* well, const QString& name) {
  // The click has to come first: the helper after it gets only the person and the colour, not the
  // well, so the dialog must already belong to this well.
  person.click(well);
  story::chooseInColourDialog(person, name);
}

// The pop-ups of the stroke rows, top row first.
std::vector<QWidget*> strokeStyleButtons(QWidget* window) {
  std::vector<QWidget*> buttons;
  // The search goes through the whole widget tree, so it also meets rows on pages that are not
  // showing; the visibility test drops those.
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (widget->isVisible() && widget->accessibleName() == QLatin1String("Stroke style")) buttons.push_back(widget);
  // Widgets are found in tree order, which need not be screen order. A plain y() is relative to
  // each button's own parent, so both positions are mapped to the screen before they are compared;
  // index 0 is then the top row.
  std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) {
    return a->mapToGlobal(QPoint(0, 0)).y() < b->mapToGlobal(QPoint(0, 0)).y();
  });
  return buttons;
}

// One document runs through the whole test, and each step starts from what the earlier ones left
// selected, switched on or opened, so steps cannot be reordered freely.
TEST(LogoStory, ALogoFromStartToExport) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story logo("logo");
  story::Person& person = logo.person();

  story::closeWelcomeWindow(logo);
  logo.step("the title is typed into the text inspector",
            [&] { story::typeIntoTextInspector(person, main, QStringLiteral("VELLORA")); });
  // The add and delete checks near the end expect two layers and then one, which holds only if
  // typing made exactly one layer here.
  ASSERT_EQ(logo.document()->layers().size(), 1u);

  logo.look("the fill section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Fill")); });
  logo.step("a red fill is chosen in the colour dialog",
            [&] { chooseColour(person, person.find("Fill Color", main), QStringLiteral("#d02020")); });
  logo.step("the fill becomes a gradient", [&] { person.click(person.find("Gradient", person.find("Color or Gradient", main))); });
  logo.step("the gradient's top stop is recoloured", [&] {
    auto* bar = person.find<VLGradientControl>("Gradient", main);
    ASSERT_NE(bar, nullptr);
    // Stops count from 0, so the last index is one less than the count: with two stops this is
    // stop 1. Its location is turned into a height inside the bar for the click.
    const int top = bar->cell().count() - 1;
    person.click(bar, QPoint(bar->width() / 2, int(bar->yForLocation(bar->cell().location(top)))));
    story::chooseInColourDialog(person, QStringLiteral("#2040d0"));
  });

  logo.look("the stroke section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Stroke")); });
  logo.step("strokes are switched on", [&] { person.click(person.find("Stroke on", main)); });
  logo.step("a second stroke is added", [&] { person.click(person.find("Add Stroke", main)); });
  // The buttons are gathered anew at each call, so no pointer is kept from one step to the next.
  // Row 0 needs at least one visible button and row 1 at least two; a failed assertion leaves only
  // this lambda, before the index is used.
  const auto strokeStyle = [&](size_t row, const char* style) {
    const std::vector<QWidget*> buttons = strokeStyleButtons(main);
    ASSERT_GT(buttons.size(), row) << "the stroke list shows " << buttons.size() << " strokes";
    person.clickAndChoose(buttons[row], QString::fromLatin1(style));
  };
  logo.step("the first stroke is dashed", [&] { strokeStyle(0, "Long Dash"); });
  logo.step("the second stroke is dotted", [&] { strokeStyle(1, "Dots"); });

  logo.look("the effects section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Effects")); });
  logo.step("a drop shadow is switched on", [&] { person.click(person.find("Drop Shadow", main)); });
  logo.step("the shadow's blur is dragged wider", [&] {
    QWidget* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    // The target is a share of the slider's own range, in whole numbers: a maximum of 100 would
    // give 33.
    person.dragSliderTo(blur, qobject_cast<QSlider*>(blur)->maximum() / 3);
  });

  logo.step("an inner shadow is switched on", [&] { person.click(person.find<QCheckBox>("Inner Shadow", main)); });
  logo.step("the inner shadow's offset is dragged", [&] {
    QWidget* pad = person.find("Inner Shadow Offset", main);
    ASSERT_NE(pad, nullptr);
    const QPoint centre = pad->rect().center();
    // Widget y grows downwards, so this drags 12 pixels right and 9 down from the middle of the
    // pad.
    person.drag(pad, centre, centre + QPoint(12, 9));
  });
  logo.look("the glow page of the effects opens",
            [&] { person.click(person.find("Glow", person.find("Effect Type", main))); });
  // "Glow" is also the name of the page choice clicked just before, so asking for a check box
  // tells the switch from that choice.
  logo.step("a glow is switched on", [&] { person.click(person.find<QCheckBox>("Glow", main)); });
  logo.step("the glow's width is dragged wider", [&] {
    auto* width = person.find<QSlider>("Width", main);
    ASSERT_NE(width, nullptr);
    person.dragSliderTo(width, width->maximum() / 4);
  });
  logo.step("the glow's blur is dragged", [&] {
    // The drop shadow's slider was looked up by the same name, so the glow page has to be opened
    // before this step.
    auto* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    person.dragSliderTo(blur, blur->maximum() / 3);
  });

  logo.look("the text section opens with its shortcut", [&] { person.press(QKeySequence(Qt::CTRL | Qt::Key_1), main); });
  logo.look("the font panel opens", [&] { person.click(person.find("Show Fonts", main)); });
  // The font panel is a window of its own, so its fields are looked up under it and not under the
  // main window.
  QWidget* fonts = shownWindow(QStringLiteral("Fonts"));
  ASSERT_NE(fonts, nullptr) << "Show Fonts opened no font panel";
  // Taken before both font steps and compared after them, so a change made by either the family or
  // the size is enough to pass.
  const vl::Value beforeFont = logo.model();
  logo.step("a serif family is chosen in the font panel",
            [&] { person.enterText(person.find("Font family", fonts), QStringLiteral("DejaVu Serif")); });
  logo.step("the size is typed in the font panel",
            [&] { person.enterText(person.find("Font size", fonts), QStringLiteral("96")); });
  EXPECT_FALSE(story::firstDifference(beforeFont, logo.model()).empty()) << "the font panel changed nothing";
  logo.look("the font panel is closed", [&] { fonts->close(); });

  VLView* view = logo.canvas();
  logo.look("the warp presets open from the Arrange menu", [&] { person.chooseMenu({"Arrange", QStringLiteral("Warp\u2026")}); });
  logo.step("the free envelope is chosen among the warps", [&] {
    auto* presets = person.find<VLTransformMatrix>("Warp presets");
    ASSERT_NE(presets, nullptr);
    VLTransformCell* envelope = presets->cellWithTag(VLTransformSplineCurve);
    ASSERT_NE(envelope, nullptr);
    // The presets scroll: the envelope is further down the list.
    for (QWidget* up = envelope->parentWidget(); up; up = up->parentWidget())
      if (auto* scroller = qobject_cast<QScrollArea*>(up)) {
        // The climb through the parents ends at the nearest scroll area. Scrolling must come
        // before the click, which needs the cell inside the visible part.
        scroller->ensureWidgetVisible(envelope);
        break;
      }
    person.click(envelope);
  });
  std::shared_ptr<VL3Layer> title = logo.document()->layers().back();
  // Taken after the envelope was chosen, so the comparison below sees only what the drag changes
  // and not the choice of the warp itself.
  const vl::Value beforeWarp = logo.model();
  logo.step("a point of the envelope is dragged up on the canvas", [&] {
    // The loop does not stop at the first match, so the last envelope point among the displayed
    // handles is the one dragged; with none, the pointer stays null and the assertion ends the
    // step.
    std::shared_ptr<VLDot> point;
    for (const std::shared_ptr<VLDot>& dot : view->displayedHandles())
      if (dot->isSplineDot()) point = dot;
    ASSERT_NE(point, nullptr) << "the canvas shows no envelope point";
    const QPoint from = story::selectionPointOnCanvas(view, point->point());
    // A negative y moves up the screen, here by 30 pixels.
    person.drag(view, from, from + QPoint(0, -30));
  });
  EXPECT_FALSE(story::firstDifference(beforeWarp, logo.model()).empty()) << "dragging the envelope point changed nothing";

  logo.look("the styles tab opens", [&] { person.click(person.find("Templates", main)); });
  logo.look("the classic styles are chosen",
            [&] { person.clickAndChoose(person.find("Style Category", main), QStringLiteral("Classic")); });
  logo.step("a style from the Styles tab is applied to the title", [&] {
    auto* styles = person.find<VLStyleTemplateMatrix>("Styles", main);
    ASSERT_NE(styles, nullptr);
    // The second style of the category.
    const bool oneColumn = styles->numberOfColumns() < 2;
    // The second style needs a grid of at least two cells. With several columns it is row 0,
    // column 1; with a single column it is row 1, column 0, which a grid of one cell would not
    // have.
    ASSERT_GT(styles->numberOfRows() * styles->numberOfColumns(), 1);
    person.click(styles, styles->cellFrameAtRow(oneColumn ? 1 : 0, oneColumn ? 0 : 1).center().toPoint());
  });

  logo.look("the layers panel opens", [&] { person.click(person.find("Layers", main)); });
  logo.step("a layer is added with the panel's plus button", [&] { person.click(person.find("Add Layer", main)); });
  // Counted against the single layer asserted after typing: the plus button must give 2 and the
  // minus button must bring it back to 1.
  EXPECT_EQ(logo.document()->layers().size(), 2u) << "the panel's plus button added no layer";
  logo.step("it is deleted with the panel's minus button", [&] { person.click(person.find("Delete Layer", main)); });
  EXPECT_EQ(logo.document()->layers().size(), 1u) << "the panel's minus button deleted no layer";

  const std::string png = logo.folder() + "/logo.png";
  logo.look("the page is exported as PNG from the File menu", [&] {
    // The answer to the dialog is set up before the menu is chosen, so that it is in place when
    // the dialog shows. The format is picked before the path is given.
    person.whenDialogShows([&](QWidget* dialog) {
      person.chooseInComboBox(person.find<QComboBox>("Format", dialog), "PNG");
      person.answerFileDialog(dialog, QString::fromStdString(png));
    });
    person.chooseMenu({"File", "Export..."});
    ASSERT_TRUE(story::waitFor([&] { return QFileInfo::exists(QString::fromStdString(png)); }));
  });
  // The same 72 goes to the reader and to the page drawn for comparison, so that both pictures
  // come out at one size.
  const QImage read = story::readExport(png, 72);
  ASSERT_FALSE(read.isNull()) << "an outside reader cannot read " << png;
  const QImage page = logo.pageAt(72);
  EXPECT_EQ(read.size(), page.size());
  // The two pictures need not be identical: the share counted must stay under 0.001, less than one
  // part in a thousand. The largest difference is only reported in the message and fails nothing
  // by itself.
  const story::PictureDifference d = story::comparePicturesNear(read, page, 48);
  EXPECT_LT(d.shareAbove, 0.001) << "the PNG an outside reader reads is not the page (largest difference " << d.largest
                                 << ")";
}

}  // namespace
