// Every value control in its states, rendered at 1x and 2x device-pixel
// ratio and compared with the reference sheets in Fixtures/Controls. To make
// a new reference, set VL_VALUE_CONTROLS_GOLDEN_1X / _2X to a PNG path, look
// at the picture, then copy it into Fixtures/Controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <numbers>

#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLComboView.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLGradientWell.h"
#include "Controls/VLSlider.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLSkin.h"
#include "Support/GoldenImage.h"
#include "VelloraGradientAdditions.h"

namespace {

constexpr double kPi = std::numbers::pi;

vl::Value gradientValue(const vl::Gradient& g) { return vl::Value(std::make_shared<vl::GradientObject>(g)); }

vl::Gradient warmGradient() {
  return vl::Gradient({vl::Gradient::Stop{vl::Color::rgb(0.1, 0.2, 0.8), 0}, vl::Gradient::Stop{vl::Color::rgb(0.5, 0.3, 0.6), 0.3},
                       vl::Gradient::Stop{vl::Color::rgb(0.9, 0.3, 0.2), 0.6}, vl::Gradient::Stop{vl::Color::rgb(0.95, 0.6, 0.2), 0.8},
                       vl::Gradient::Stop{vl::Color::rgb(1, 0.95, 0.4), 1}});
}

struct Sheet {
  std::unique_ptr<QWidget> widget;
  VLComboView* accordion = nullptr;
};

// The sheet: a dark panel with every control placed in a grid.
Sheet makeSheet() {
  auto sheet = std::make_unique<QWidget>();
  sheet->setAttribute(Qt::WA_DontShowOnScreen);
  sheet->resize(560, 520);
  sheet->setAutoFillBackground(true);
  QPalette palette = sheet->palette();
  palette.setColor(QPalette::Window, VLSkin::sharpContentViewColor());
  sheet->setPalette(palette);
  QWidget* s = sheet.get();

  // Gradient editors: default, an active inner stop of five, disabled.
  auto* g1 = new VLGradientControl(s);
  g1->setGeometry(10, 10, 50, 200);
  auto* g2 = new VLGradientControl(s);
  g2->setGeometry(70, 10, 50, 200);
  g2->setGradient(warmGradient());
  g2->setActiveIndex(2);
  auto* g3 = new VLGradientControl(s);
  g3->setGeometry(130, 10, 50, 200);
  g3->setGradient(warmGradient());
  g3->setActiveIndex(3);

  // Gradient wells: plain, selected, disabled, no gradient.
  const char* none = nullptr;
  for (int i = 0; i < 4; ++i) {
    auto* w = new VLGradientWell(s);
    w->setGeometry(200 + i * 70, 10, 60, 26);
    if (i != 3) w->setObjectValue(gradientValue(warmGradient()));
    else w->setObjectValue(vl::Value(none));
    w->setColorSwatchInset(i == 1 ? 3 : 0);
    w->setSelected(i == 1);
    w->setEnabled(i != 2);
  }
  // Colour wells: opaque, half transparent over the dark ground, selected, disabled.
  const vl::Color colors[] = {vl::Color::rgb(0.9, 0.2, 0.1), vl::Color::rgb(0.2, 0.9, 0.3, 0.5),
                              vl::Color::rgb(0.2, 0.4, 1), vl::Color::rgb(1, 1, 0)};
  for (int i = 0; i < 4; ++i) {
    auto* w = new VLColorWell(s);
    w->setGeometry(200 + i * 70, 46, 60, 26);
    w->setColor(colors[i]);
    w->setColorSwatchInset(i == 2 ? 4 : 0);
    w->setSelected(i == 2);
    w->setEnabled(i != 3);
  }
  // Sliders at the minimum, in the middle, at the maximum, disabled.
  const int values[] = {0, 40, 100, 60};
  for (int i = 0; i < 4; ++i) {
    auto* sl = new VLSlider(s);
    sl->setRange(0, 100);
    sl->setValue(values[i]);
    sl->setGeometry(200 + (i % 2) * 150, 84 + (i / 2) * 26, 140, 21);
    sl->setEnabled(i != 3);
  }
  // Steppers, plain and disabled.
  auto* st1 = new VLStepper(s);
  st1->setFrame(QRect(500, 84, 15, 25));
  auto* st2 = new VLStepper(s);
  st2->setFrame(QRect(525, 84, 15, 25));
  st2->setEnabled(false);
  // Dials at 0, a quarter turn, 225 degrees, disabled.
  const double angles[] = {0, kPi / 2, 5 * kPi / 4, kPi};
  for (int i = 0; i < 4; ++i) {
    auto* d = new VLCircularSlider(s);
    d->setGeometry(200 + i * 60, 140, 48, 48);
    d->setAngle(angles[i]);
    d->setEnabled(i != 3);
  }
  // Stereo sliders: round at an offset, square with the ball past a corner, centred, disabled.
  for (int i = 0; i < 4; ++i) {
    auto* st = new VLStereoSlider(s);
    st->setGeometry(200 + i * 70, 200, 60, 60);
    st->setStereoSliderStyle(i == 1 ? VLStereoSliderCell::kSquare : VLStereoSliderCell::kRound);
    if (i == 0) st->setOffset({40, 30});
    if (i == 1) st->setOffset({400, 300});
    if (i == 3) st->setOffset({-50, 0});
    st->setEnabled(i != 3);
  }
  // The accordion: three sections, the second expanded, with a switch and a preset button.
  auto* combo = new VLComboView(s);
  combo->setGeometry(10, 270, 240, 240);
  for (const auto& [id, title, h, sw, preset] :
       std::vector<std::tuple<const char*, const char*, int, bool, bool>>{
           {"TEXT", "Text", 60, false, false}, {"FILL", "Fill", 120, true, false}, {"EFFECTS", "Effects", 80, false, true}}) {
    auto* content = new QWidget();
    content->resize(240, h);
    auto* label = new QLabel(QString("%1 settings").arg(title), content);
    label->setStyleSheet("color: #c2c2c2");
    label->move(12, 10);
    combo->addComboViewItem(VLComboViewItem::comboViewItemWithIdentifier(id, content, title, sw, preset));
  }
  combo->setVisibleViewIndex(1, false);
  // The stroke row and the light locator.
  auto* row = new VLStrokeTableCellView(s);
  row->setGeometry(270, 280, 270, VLStrokeTableCellView::kRowHeight);
  row->colorWell()->setColor(vl::Color::rgb(0.95, 0.75, 0.1));
  row->widthSlider()->setValue(60);
  auto* locator = new VLSphericalLocatorControl(s);
  locator->setGeometry(340, 340, 140, 140);
  locator->locatorItemAtIndex(2)->setObjectForKey(vl::Value(true), "OppositeSide");
  locator->locatorItemAtIndex(3)->setObjectForKey(vl::Value(false), "state");
  return {std::move(sheet), combo};
}

QImage render(const Sheet& s, double dpr) {
  // The accordion's fades run on timers: let them end.
  EXPECT_TRUE(QTest::qWaitFor([&s] { return !s.accordion->isAnimating(); }, 2000));
  QWidget* sheet = s.widget.get();
  QImage image(QSize(sheet->width() * dpr, sheet->height() * dpr), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  sheet->render(&image);
  return image;
}

void expectMatchesGolden(double dpr, const char* name, const char* variable) {
  const Sheet sheet = makeSheet();
  const QImage image = render(sheet, dpr);
  const vltest::GoldenComparison c = vltest::compareWithGolden(image, name, variable);
  ASSERT_TRUE(c.loaded) << name << " is missing or of another size";
  const int pixels = image.width() * image.height();
  EXPECT_GT(c.inked, pixels * 95 / 100) << "the sheet is painted all over (white only in highlights)";
  // Text and anti-aliasing may differ by a few levels between font versions.
  EXPECT_LT(c.differing, pixels / 200) << name << ": worst channel difference " << c.worst;
}

}  // namespace

TEST(VLValueControlsGallery, EveryControlInItsStatesAt1x) {
  expectMatchesGolden(1, "Controls/value-controls-1x.png", "VL_VALUE_CONTROLS_GOLDEN_1X");
}

TEST(VLValueControlsGallery, EveryControlInItsStatesAt2x) {
  expectMatchesGolden(2, "Controls/value-controls-2x.png", "VL_VALUE_CONTROLS_GOLDEN_2X");
}
