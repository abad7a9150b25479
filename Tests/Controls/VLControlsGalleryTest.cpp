// Renders every control of the dark look in its states, at 1x and 2x, and
// compares the pictures with the references in Tests/Fixtures/Controls.
// VELLORA_WRITE_CONTROLS_GOLDEN_1X / _2X name files to write new references to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "Controls/QEFBorderlessWindow.h"
#include "Controls/QEFPopUpImageView.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLFlatButton.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLScroller.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSharpRadioButtonCell.h"
#include "Controls/VLSharpScroller.h"
#include "Controls/VLSharpTableRowView.h"
#include "Controls/VLSharpView.h"
#include "Controls/VLSharpWindow.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSwitchButton.h"
#include "Controls/VLTextField.h"
#include "Support/GoldenImage.h"

namespace {

// A pencil tool picture and a tag picture, drawn here as callers register theirs.
void registerPictures() {
  // The picture is 40 x 40 pixels at ratio 2, so the painter works in a 20 x 20 logical square:
  // the line from (4, 16) to (16, 4) crosses pixels 8 to 32.
  QImage pen(40, 40, QImage::Format_ARGB32_Premultiplied);
  pen.fill(Qt::transparent);
  pen.setDevicePixelRatio(2);
  {
    // The inner block ends the painter before the image is registered, so no painter is still open
    // on the image when it is handed over.
    QPainter p(&pen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VLSkin::white(0.85), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 16), QPointF(16, 4));
    p.setPen(QPen(VLSkin::white(0.85), 1.2));
    p.drawEllipse(QPointF(4, 16), 1.5, 1.5);
  }
  VLSkin::registerImage("galleryPen", pen);
}

// Makes a diagonal gradient whose colour changes with both x and y, so a picture that is shifted,
// cropped or scaled in its well comes out different. A size of {90, 60} gives 180 x 120 pixels
// that still measure 90 x 60 when drawn.
QImage picture(QSize size) {
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(240, 180, 60));
  g.setColorAt(1, QColor(170, 40, 90));
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), g);
  return image;
}

// Puts a control into the parent at a fixed place and returns it with its own type, so a call can
// be chained or kept for further setup. A width or height that is not positive falls back to the
// size hint at that moment; text set afterwards does not resize the control. QWidget::setParent
// leaves a widget hidden until its parent is shown, so controls have to be placed before show()
// runs.
template <class W>
W* place(QWidget* parent, W* w, int x, int y, int width = -1, int height = -1) {
  w->setParent(parent);
  const QSize hint = w->sizeHint();
  w->setGeometry(x, y, width > 0 ? width : hint.width(), height > 0 ? height : hint.height());
  return w;
}

// The gallery: rows of controls on the panel grey.
class Gallery {
 public:
  // Builds the whole scene without showing it. Controls made with new belong to their parents, so
  // nothing is deleted by hand. Positions are fixed numbers without layouts, and moving or
  // resizing a control changes the reference pictures.
  Gallery() {
    // Comes first because the flat buttons and the switcher cells below look up "galleryPen" by
    // name.
    registerPictures();
    root.resize(660, 540);
    auto* ground = place(&root, new VLBackgroundView, 0, 0, 660, 540);
    ground->setBackgroundColor(VLSkin::sharpContentViewColor());
    ground->setMouseDownCanMoveWindow(false);
    // The controls become children of the ground view, not of root, so they are painted over its
    // grey.
    QWidget* g = ground;

    // Push buttons: normal, pressed, selected toggle, disabled, big title, preset.
    place(g, new VLSharpButton("Apply"), 10, 10, 80, 22);
    auto* pressed = place(g, new VLSharpButton("Pressed"), 100, 10, 80, 22);
    // Sets the pressed look directly, with no mouse event that would need a shown window.
    pressed->setDown(true);
    auto* toggle = place(g, new VLSharpButton("Toggle"), 190, 10, 80, 22);
    // Must precede setChecked, since a Qt button that is not checkable ignores it.
    toggle->setCheckable(true);
    toggle->setChecked(true);
    toggle->setToggleType(true);
    place(g, new VLSharpButton("Disabled"), 280, 10, 80, 22)->setEnabled(false);
    place(g, new VLSharpButton("Big title"), 370, 10, 100, 22)->setBigFontSize(true);
    auto* preset = place(g, new QEFPopUpImageView("Preset"), 480, 10, 100, 22);
    preset->setAlignment(Qt::AlignLeft);
    preset->setImage(VLSkin::image("rightFacedArrow"));
    preset->setImagePosition(VLSharpButton::ImagePosition::ImageRight);

    // Check boxes and switches.
    place(g, new VLCheckBox("Glow"), 10, 44);
    auto* checked = place(g, new VLCheckBox("Tint"), 80, 44);
    checked->setChecked(true);
    auto* disabledCheck = place(g, new VLCheckBox("Locked"), 150, 44);
    disabledCheck->setChecked(true);
    disabledCheck->setEnabled(false);
    place(g, new VLSwitchButton, 240, 44);
    place(g, new VLSwitchButton, 290, 44)->setState(1);
    auto* disabledSwitch = place(g, new VLSwitchButton, 340, 44);
    disabledSwitch->setState(1);
    disabledSwitch->setEnabled(false);

    // Pop-ups.
    auto* popUp = place(g, new VLPopUpButton, 10, 94, 130, 25);
    popUp->addItemWithTitle("Linear");
    popUp->selectItemAtIndex(0);
    auto* disabledPopUp = place(g, new VLPopUpButton, 150, 94, 130, 25);
    disabledPopUp->addItemWithTitle("Radial");
    disabledPopUp->selectItemAtIndex(0);
    disabledPopUp->setEnabled(false);

    // Background views, fields and labels.
    auto* container = place(g, new VLBackgroundView, 10, 128, 145, 40);
    container->setDrawContainerSeparator();
    auto* captioned = place(g, new VLBackgroundView, 165, 128, 145, 40);
    captioned->setTitle("Fill");
    captioned->setDrawTopLine(true);
    captioned->setSeparatorColor(VLSkin::white(0.45));
    auto* field = place(g, new VLTextField, 360, 136, 80, 20);
    field->setText("12 pt");
    auto* label = place(g, new VLTextField, 450, 136, 90, 20);
    label->setText("Disabled label");
    label->setSelectable(false);
    label->setEnabled(false);

    // Picture wells, scrollers, rows.
    auto* well = place(g, new VLSharpImageView, 10, 178, 98, 68);
    well->setImage(picture({90, 60}));
    auto* disabledWell = place(g, new VLSharpImageView, 118, 178, 98, 68);
    disabledWell->setImage(picture({90, 60}));
    disabledWell->setEnabled(false);
    // The two kinds of vertical scroller stand side by side at x 226 and 244. The casts give both
    // branches of the conditional one common type. In Qt's terms a range of 0 to 100 with a page
    // step of 60 describes 160 units of content with 60 visible.
    for (int i = 0; i < 2; ++i) {
      QScrollBar* bar = i == 0 ? static_cast<QScrollBar*>(new VLSharpScroller(Qt::Vertical))
                               : static_cast<QScrollBar*>(new VLScroller(Qt::Vertical));
      place(g, bar, 226 + 18 * i, 178, 11, 68);
      bar->setRange(0, 100);
      bar->setPageStep(60);
      bar->setValue(30);
    }
    auto* horizontal = place(g, new VLSharpScroller(Qt::Horizontal), 270, 235, 140, 11);
    horizontal->setRange(0, 100);
    horizontal->setPageStep(80);
    auto* row = place(g, new VLSharpTableRowView, 270, 180, 140, 22);
    row->setSelected(true);
    // The title is a sibling of the row, not its child. It is created later, so it is stacked
    // above the row, and its 120 x 18 rectangle at (276, 182) lies within the row's 140 x 22 at
    // (270, 180).
    auto* rowTitle = place(g, new VLTextField, 276, 182, 120, 18);
    rowTitle->setText("Stroke 1");
    rowTitle->setSelectable(false);
    auto* rename = place(g, new VLRenameTextView, 270, 206, 140, 22);
    rename->setPlainText("Gold");

    // Flat buttons and radio rows.
    place(g, new VLFlatButton("galleryPen"), 420, 178, 30, 30);
    auto* on = place(g, new VLFlatButton("galleryPen"), 454, 178, 30, 30);
    on->setCheckable(true);
    on->setChecked(true);
    auto* disabledFlat = place(g, new VLFlatButton("galleryPen"), 488, 178, 30, 30);
    disabledFlat->setEnabled(false);
    auto* inversed = place(g, new VLFlatButton("galleryPen"), 522, 178, 30, 30);
    inversed->setSharpInversed(true);
    // No size is given, so the matrix takes its own hint; setSelectedTag picks a cell by tag, not
    // by column.
    auto* fill = place(g, new VLFillRadioMode, 420, 216);
    fill->setSelectedTag(1);
    place(g, new VLSharpRadioButtonCell("Solid"), 350, 258)->setChecked(true);
    place(g, new VLSharpRadioButtonCell("Dashed"), 420, 258);
    place(g, new VLSharpRadioButtonCell("Off"), 520, 258)->setEnabled(false);
    auto* switcher = place(g, new SwitcherMatrix(4), 150, 254);
    for (int i = 0; i < 4; ++i) switcher->cellAt(i)->setImageName("galleryPen");
    switcher->selectCell(switcher->cellAt(1));

    // Chrome: a panel and a window frame with their head buttons.
    panel.setGeometry(0, 0, 260, 150);
    panel.setWindowTitle("Panel");
    window.resize(360, 150);
    window.setWindowTitle("Document");
    window.installChrome();
    // Parented to the light content view because render() paints that view rather than the window.
    // At x 260 with a width of 100 it ends at the window's right edge, 360.
    auto* docked = new VLBackgroundView(window.lightContentView());
    docked->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
    docked->setGeometry(260, 0, 100, 26);
    docked->setTag(12);
    // The size is set before the dark view copies rect(), as no layout would make that view follow
    // a later resize. The button placed afterwards lies above the dark view.
    popUpWindow.resize(120, 60);
    auto* dark = new VLBackgroundView(&popUpWindow);
    dark->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
    dark->setMouseDownCanMoveWindow(false);
    dark->setGeometry(popUpWindow.rect());
    place(&popUpWindow, new VLSharpButton("In pop-up"), 10, 19, 100, 22);
    arrowWindow.resize(150, 60);
    place(&arrowWindow, new VLSwitchButton, 30, 21)->setState(1);
    place(&arrowWindow, new VLCheckBox("On"), 84, 21);
  }

  // Shows the windows and waits until they are exposed. It returns void because the ASSERT macros
  // need that. The arrow window comes last: its anchor is root's corner in screen coordinates,
  // which is known only once root is on screen.
  void show() {
    root.show();
    panel.show();
    window.show();
    popUpWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popUpWindow));
    arrowWindow.showRelativeToRect(QRect(root.mapToGlobal(QPoint(0, 0)), QSize(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&arrowWindow));
  }

  // Makes the window the active one, with no control focused.
  static void activate(QWidget& w) {
    w.activateWindow();
    // Tells Qt directly which window is active, without waiting for the window manager to answer
    // the request above. Clearing the focus keeps focus marks and a blinking text cursor out of
    // the pictures.
    QApplication::setActiveWindow(&w);
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  }

  // The whole gallery at a device-pixel ratio.
  QImage render(double dpr) {
    // Has to match the size given to root in the constructor. At ratio 2 the image has 1320 x 1080
    // pixels, while the coordinates below stay in the same logical units.
    const QSize size(660, 540);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined memory, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    activate(root);
    // DrawChildren without DrawWindowBackground leaves out root's own background, which would
    // depend on the palette.
    root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Paints one widget into an image of its own and copies it to a logical position in the
    // gallery. Both images have the same ratio, so pixels are copied one to one. The widget's
    // window is activated first, because controls may look different in an inactive window and
    // only one window can be active at a time.
    auto paste = [&](QWidget& w, QPoint at) {
      activate(*w.window());
      QImage part(w.size() * dpr, QImage::Format_ARGB32_Premultiplied);
      part.setDevicePixelRatio(dpr);
      part.fill(Qt::transparent);
      w.render(&part, QPoint(), QRegion(), QWidget::DrawChildren);
      QPainter p(&image);
      p.drawImage(at, part);
    };
    // By the sizes set in the constructor the parts do not overlap: the panel spans x 10 to 270
    // and the window 290 to 650, both ending at y 450, above the pop-ups at 465.
    paste(*panel.lightContentView(), {10, 300});
    paste(*window.lightContentView(), {290, 300});
    paste(popUpWindow, {10, 465});
    paste(arrowWindow, {150, 465});
    return image;
  }

  QWidget root;
  VLSharpPanel panel;
  VLSharpWindow window;
  QEFBorderlessWindow popUpWindow;
  QEFBorderlessWindow arrowWindow;
};

}  // namespace

TEST(VLControlsGallery, EveryControlInItsStatesMatchesTheReferencesAt1xAnd2x) {
  // One gallery serves both scales, so the two pictures show the same widgets in the same states.
  Gallery gallery;
  gallery.show();
  struct Scale {
    double dpr;
    const char* name;
    const char* variable;
  } scales[] = {{1, "Controls/gallery-1x.png", "VELLORA_WRITE_CONTROLS_GOLDEN_1X"},
                {2, "Controls/gallery-2x.png", "VELLORA_WRITE_CONTROLS_GOLDEN_2X"}};
  for (const Scale& s : scales) {
    const QImage image = gallery.render(s.dpr);
    ASSERT_EQ(image.size(), QSize(660, 540) * s.dpr);
    // The limit below is one pixel in 4000, rounded down: 356400 / 4000 gives 89 at 1x and 1425600
    // / 4000 gives 356 at 2x. A missing check box covers 196 or 784 pixels, so it exceeds the
    // limit at both scales.
    const vltest::GoldenComparison c = vltest::compareWithGolden(image, s.name, s.variable);
    ASSERT_TRUE(c.loaded) << s.name;
    // Text may be smoothed a little differently; a control drawn otherwise,
    // or one missing (a check box is 14 x 14), is more than this.
    EXPECT_LE(c.differing, image.width() * image.height() / 4000) << s.name << " worst " << c.worst;
  }
}
