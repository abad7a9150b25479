// The document setup sheet: its formats, conversions, clamps and recent-size
// titles as tables, and the sheet driven with mouse and keyboard events on a
// document window, checked against its fields and the outcome it hands back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <optional>

#include "Controls/ControlTestSupport.h"
#include "Core3/VL3Document.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/LayersPanelFixture.h"
#include "Window/VLDocumentSetupController.h"
#include "Window/VLDocumentSetupRules.h"

namespace {

namespace Rules = VLDocumentSetupRules;
// A fixed locale, so that separators such as the comma in "1,763.89 cm" do not depend on the
// machine's settings.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Takes each unit's format through a round trip: the value is written as text, and that text is
// read back to the value it shows.
TEST(DocumentSetupRules, NumberFormatsByUnit) {
  const Rules::NumberFormat start;
  struct Case {
    int units;
    const char* suffix;
    int decimals;
    double minimum;
    double value;
    const char* shown;
  } cases[] = {
      {VLWorkspace::Inches, "in", 2, 0.01, 8.3333, "8.33 in"},
      {VLWorkspace::Pixels, "px", 0, 1, 600.4, "600 px"},
      {VLWorkspace::Points, "pt", 0, 1, 50000, "50000 pt"},
      {VLWorkspace::Centimeters, "cm", 2, 0.03, 1763.889, "1,763.89 cm"},
  };
  for (const Case& c : cases) {
    const Rules::NumberFormat f = Rules::formatForUnits(c.units, start);
    EXPECT_EQ(f.suffix.toStdString(), c.suffix) << c.units;
    EXPECT_EQ(f.decimals, c.decimals) << c.units;
    EXPECT_DOUBLE_EQ(f.minimum, c.minimum) << c.units;
    EXPECT_EQ(Rules::formattedNumber(c.value, f, kEnglish).toStdString(), c.shown) << c.units;
    // The expected number is rounded to two decimals: 8.3333 becomes 833 / 100 = 8.33. Units
    // without decimals get a tolerance of 0.5 instead, as 600.4 is shown, and so read back, as
    // 600.
    EXPECT_NEAR(*Rules::parsedNumber(c.shown, f, kEnglish), std::round(c.value * 100) / 100, c.decimals ? 1e-9 : 0.5);
  }
  // Millimetres keep whatever format was there.
  const Rules::NumberFormat cm = Rules::formatForUnits(VLWorkspace::Centimeters, start);
  // The result depends on the format passed in: after centimetres it is the centimetre format, and
  // from the default format it is the default.
  EXPECT_EQ(Rules::formatForUnits(VLWorkspace::Millimeters, cm), cm);
  EXPECT_EQ(Rules::formatForUnits(VLWorkspace::Millimeters, start), start);
}

// Compares two ways of reading one text. parsedNumber is strict and gives nothing when any part
// does not fit the format; fieldValue takes the leading number, or 0 if there is none. With the
// inch format, "5 cm" is therefore unreadable to the first and 5 to the second.
TEST(DocumentSetupRules, ReadingFields) {
  const Rules::NumberFormat in = Rules::formatForUnits(VLWorkspace::Inches, {});
  struct Case {
    const char* text;
    std::optional<double> parsed;
    double value;
  } cases[] = {
      {"8.33 in", 8.33, 8.33},     {"8.33", 8.33, 8.33},     {" 12 in ", 12, 12},   {"1,250.50 in", 1250.5, 1250.5},
      {"12abc", std::nullopt, 12}, {"abc", std::nullopt, 0}, {"", std::nullopt, 0}, {"5 cm", std::nullopt, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rules::parsedNumber(c.text, in, kEnglish), c.parsed) << c.text;
    EXPECT_DOUBLE_EQ(Rules::fieldValue(c.text, in, kEnglish), c.value) << c.text;
  }
}

TEST(DocumentSetupRules, ConversionsAndClamps) {
  struct Convert {
    vl::Size size;
    int from, to;
    vl::Size shown;
  } conversions[] = {
      {{600, 400}, VLWorkspace::Points, VLWorkspace::Inches, {8.33, 5.56}},
      {{8.33, 5.56}, VLWorkspace::Inches, VLWorkspace::Pixels, {600, 400}},
      {{21, 29.7}, VLWorkspace::Centimeters, VLWorkspace::Points, {595.28, 841.89}},
      {{600.6, 400.4}, VLWorkspace::Points, VLWorkspace::Pixels, {601, 400}},
      {{21, 29.7}, VLWorkspace::Centimeters, VLWorkspace::Millimeters, {210, 297}},
  };
  // Rounding is part of the conversion, as the tight tolerance shows. 600 pt / 72 = 8.333 becomes
  // 8.33 in, and 8.33 in * 72 = 599.76 becomes 600 px, so this pair survives the way there and
  // back. 21 cm / 2.54 * 72 = 595.276 becomes 595.28 pt.
  for (const Convert& c : conversions) {
    const vl::Size s = Rules::convertSize(c.size, c.from, c.to);
    EXPECT_NEAR(s.width, c.shown.width, 1e-9) << c.from << " to " << c.to;
    EXPECT_NEAR(s.height, c.shown.height, 1e-9) << c.from << " to " << c.to;
  }
  // The limits are 8 and 50000 points whatever the unit, so in inches they are 8 / 72 = 0.111 and
  // 50000 / 72 = 694.44. The clamped value is not rounded. 20 cm is about 567 pt and stays as
  // typed.
  struct Clamp {
    double typed;
    int units;
    double kept;
  } clamps[] = {
      {3, VLWorkspace::Points, 8},
      {60000, VLWorkspace::Points, 50000},
      {73, VLWorkspace::Points, 73},
      {0.05, VLWorkspace::Inches, 8.0 / 72},
      {1000, VLWorkspace::Inches, 50000.0 / 72},
      {20, VLWorkspace::Centimeters, 20},
  };
  for (const Clamp& c : clamps) EXPECT_NEAR(Rules::clampedLength(c.typed, c.units), c.kept, 1e-9) << c.typed;
  // 300 * 400 / 600 = 200, and 100 * 600 / 400 = 150.
  EXPECT_DOUBLE_EQ(*Rules::heightForWidth(300, {600, 400}), 200);
  EXPECT_DOUBLE_EQ(*Rules::widthForHeight(100, {600, 400}), 150);
  // A page of width 0 has no proportion to keep, so the answer is empty and not a division by
  // zero.
  EXPECT_FALSE(Rules::heightForWidth(300, {0, 400}));
}

TEST(DocumentSetupRules, RecentSizeTitles) {
  // With nothing stored, the list falls back to its four presets, which the titles below rely on.
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLPreferencesController::kRecentDocumentSizesKey);
  const vl::Array presets = VLPreferencesController::recentDocumentSizes();
  std::vector<std::string> titles;
  for (const vl::Value& entry : presets) titles.push_back(Rules::recentSizeTitle(entry).toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"200 x 100 pixels", "600 x 400 pixels", "21.0 x 29.7 cm",
                                              "8.50 x 11.50 inches"}));
  // Stops the test before the entries are indexed if the list is shorter than expected.
  ASSERT_EQ(presets.size(), 4u);
  EXPECT_EQ(Rules::recentSizeUnits(presets[2]), VLWorkspace::Centimeters);
  EXPECT_EQ(Rules::recentSizeUnits(presets[3]), VLWorkspace::Inches);
}

// A document window with a 600 x 400 pt page and its setup sheet on show.
struct SheetFixture {
  SheetFixture() {
    // The recent sizes and the margin live in the user defaults, which the sheet tests change, so
    // each fixture starts by resetting both.
    vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLPreferencesController::kRecentDocumentSizesKey);
    VLPreferencesController::setMarginResizeDoc(0);
    document = std::make_shared<VL3Document>();
    document->setSize({600, 400}, VLWorkspace::Points);
    document->addLayer(vltest::plainShapeLayer("A", {50, 40, 200, 100}, vl::Color::rgb(1, 0, 0, 1)));
    document->addLayer(vltest::plainShapeLayer("B", {150, 100, 250, 150}, vl::Color::rgb(0, 0, 1, 1)));
    window.resize(700, 500);
    window.show();
    window.activateWindow();
    sheet = new VLDocumentSetupController(document.get(), &window);
    // Each outcome the sheet hands back is appended to results, so tests can check what it was and
    // that it came once. EXPECT is used because gtest's fatal assertions cannot return from a
    // constructor.
    EXPECT_TRUE(sheet->showSheetForDocument(document.get(), &window,
                                            [this](const VLDocumentSetupResult& r) { results.push_back(r); }));
    QApplication::processEvents();
  }
  std::string width() const { return sheet->widthTextField()->text().toStdString(); }
  std::string height() const { return sheet->heightTextField()->text().toStdString(); }
  // Replaces a field's text by typing, and ends the edit with Tab.
  void type(QLineEdit* field, const QString& text, bool end = true) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    if (end) QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
  }
  // Picks the pop-up's item as a choice in its open list does (the keyboard
  // would pass through the items in between, each one a choice).
  static void choose(QComboBox* popup, int index) {
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so it is emitted by hand.
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);
    QApplication::processEvents();
  }
  // Looks the unit up by the item's data, so the order of the pop-up's items does not matter.
  void chooseUnits(int units) { choose(sheet->unitsPopUpButton1(), sheet->unitsPopUpButton1()->findData(units)); }

  // Declared before the window and so destroyed after it: the sheet, which was given only a plain
  // pointer to the document, goes with the window first.
  std::shared_ptr<VL3Document> document;
  QMainWindow window;
  VLDocumentSetupController* sheet = nullptr;  // owned by the window
  std::vector<VLDocumentSetupResult> results;
};

TEST(DocumentSetupSheet, ShowsThePageAndConvertsBetweenUnits) {
  SheetFixture f;
  EXPECT_TRUE(f.sheet->isVisible());
  EXPECT_EQ(f.sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(f.sheet->parentWidget(), &f.window);
  EXPECT_EQ(f.width(), "600 pt");
  EXPECT_EQ(f.height(), "400 pt");
  // Down on the units pop-up: from points to the next item, inches.
  ASSERT_EQ(f.sheet->unitsPopUpButton1()->itemData(f.sheet->unitsPopUpButton1()->currentIndex() + 1).toInt(),
            VLWorkspace::Inches);
  f.sheet->unitsPopUpButton1()->setFocus();
  // A real key press, to show that the keyboard reaches the conversion as well; the later changes
  // of unit use the helper.
  QTest::keyClick(f.sheet->unitsPopUpButton1(), Qt::Key_Down);
  EXPECT_EQ(f.width(), "8.33 in");
  EXPECT_EQ(f.height(), "5.56 in");
  EXPECT_EQ(f.sheet->units(), VLWorkspace::Inches);
  f.chooseUnits(VLWorkspace::Pixels);
  EXPECT_EQ(f.width(), "600 px") << "pixels are whole";
  EXPECT_EQ(f.height(), "400 px");
  f.chooseUnits(VLWorkspace::Centimeters);
  // Each change converts the numbers on show. The stop at pixels rounded 8.33 in back to 600, and
  // 600 / 72 * 2.54 = 21.17; going straight from 8.33 in would give 21.16.
  EXPECT_EQ(f.width(), "21.17 cm");
  // Millimetres keep the format of centimetres.
  f.chooseUnits(VLWorkspace::Millimeters);
  EXPECT_EQ(f.width(), "211.70 cm");
  EXPECT_EQ(f.sheet->sizeFormat().suffix, "cm");
  // The number counts as millimetres although its suffix reads "cm": 211.7 * 72 / 25.4 is about
  // 600.09 pt, close to the page's 600.
  EXPECT_NEAR(f.sheet->proposedDocumentSize().width, 211.7 * 72 / 25.4, 1e-9);
}

TEST(DocumentSetupSheet, EndingAnEditClampsTheSize) {
  SheetFixture f;
  // The clamp acts when Tab ends the edit, not while the digits are typed.
  f.type(f.sheet->widthTextField(), "3");
  EXPECT_EQ(f.width(), "8 pt");
  f.type(f.sheet->heightTextField(), "60000");
  EXPECT_EQ(f.height(), "50000 pt");
  f.type(f.sheet->widthTextField(), "73");
  EXPECT_EQ(f.width(), "73 pt");
  // Text the format cannot read does not leave the field.
  f.type(f.sheet->widthTextField(), "wide");
  QApplication::processEvents();
  EXPECT_TRUE(f.sheet->widthTextField()->hasFocus());
  EXPECT_EQ(f.width(), "wide");
  // OK stays disabled while a field holds 0.
  f.type(f.sheet->widthTextField(), "0", false);
  EXPECT_FALSE(f.sheet->okButtonWidget()->isEnabled());
  f.type(f.sheet->widthTextField(), "120", false);
  EXPECT_TRUE(f.sheet->okButtonWidget()->isEnabled());
}

TEST(DocumentSetupSheet, AspectBoxKeepsThePageProportions) {
  SheetFixture f;
  EXPECT_FALSE(f.sheet->isFixedAspectRatio()) << "the box starts off and the answer is the box";
  // None of the edits here is ended, so the other field has to follow each keystroke and not wait
  // for Tab.
  f.type(f.sheet->widthTextField(), "300", false);
  EXPECT_EQ(f.height(), "400 pt") << "without the box the height stays";
  QTest::mouseClick(f.sheet->fixAspectRatioButton(), Qt::LeftButton);
  EXPECT_TRUE(f.sheet->isFixedAspectRatio());
  // The page is 600 x 400, so 300 gives 300 * 400 / 600 = 200; typing the height 100 then gives
  // 100 * 600 / 400 = 150.
  f.type(f.sheet->widthTextField(), "300", false);
  EXPECT_EQ(f.height(), "200 pt");
  f.type(f.sheet->heightTextField(), "100", false);
  EXPECT_EQ(f.width(), "150 pt");
  QTest::mouseClick(f.sheet->fixAspectRatioButton(), Qt::LeftButton);
  EXPECT_FALSE(f.sheet->isFixedAspectRatio());
}

TEST(DocumentSetupSheet, RecentSizesApplyAndClear) {
  SheetFixture f;
  QComboBox* recent = f.sheet->docSizesPopup();
  ASSERT_EQ(recent->count(), 1 + 4 + 2) << "title, four presets, separator and Clear";
  EXPECT_EQ(recent->itemText(4), "8.50 x 11.50 inches");
  // Item 0 is the pop-up's title, so item 3 is the third preset, 21.0 x 29.7 cm. Picking it
  // changes the unit along with both fields.
  f.choose(recent, 3);
  EXPECT_EQ(f.sheet->units(), VLWorkspace::Centimeters);
  EXPECT_EQ(f.width(), "21.00 cm");
  EXPECT_EQ(f.height(), "29.70 cm");
  EXPECT_EQ(recent->currentIndex(), 3);
  f.choose(recent, recent->count() - 1);  // "Clear"
  EXPECT_EQ(VLPreferencesController::recentDocumentSizes().size(), 1u) << "only the newest entry stays";
  // One title, the one entry left, the separator and Clear.
  EXPECT_EQ(recent->count(), 1 + 1 + 2);
}

TEST(DocumentSetupSheet, OkHandsOverTheSizeAndRemembersIt) {
  SheetFixture f;
  f.chooseUnits(VLWorkspace::Inches);
  f.type(f.sheet->widthTextField(), "10");
  f.type(f.sheet->heightTextField(), "5");
  f.sheet->resampleLayersCheckButton()->setFocus();
  // Space toggles the focused check box, so the resample choice is made from the keyboard and must
  // turn up in the result.
  QTest::keyClick(f.sheet->resampleLayersCheckButton(), Qt::Key_Space);
  QTest::mouseClick(f.sheet->okButtonWidget(), Qt::LeftButton);
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_TRUE(f.results[0].accepted);
  // The size is handed over in points, 10 * 72 = 720 and 5 * 72 = 360, while the units field still
  // says inches.
  EXPECT_NEAR(f.results[0].size.width, 720, 1e-9);
  EXPECT_NEAR(f.results[0].size.height, 360, 1e-9);
  EXPECT_EQ(f.results[0].units, VLWorkspace::Inches);
  EXPECT_TRUE(f.results[0].resampleLayers);
  EXPECT_FALSE(f.sheet->isVisible());
  const vl::Array recent = VLPreferencesController::recentDocumentSizes();
  // The four presets and the new size, which is put first and stored in the unit it was typed in,
  // not in points.
  ASSERT_EQ(recent.size(), 5u);
  EXPECT_EQ(recent[0]["unit"].stringValue(), "in");
  EXPECT_EQ(vl::sizeFromString(recent[0]["size"].stringValue()), (vl::Size{10, 5}));
  // Ten entries at most: the oldest goes.
  for (int i = 0; i < 8; ++i) VLPreferencesController::addRecentDocumentSize({double(100 + i), 50}, 2);
  EXPECT_EQ(VLPreferencesController::recentDocumentSizes().size(), 10u);
  EXPECT_EQ(Rules::recentSizeTitle(VLPreferencesController::recentDocumentSizes()[8]), "10.00 x 5.00 in");
  EXPECT_EQ(Rules::recentSizeTitle(VLPreferencesController::recentDocumentSizes()[9]), "200 x 100 pixels");
}

TEST(DocumentSetupSheet, InvalidValuesKeepTheSheetAndCancelEndsIt) {
  SheetFixture f;
  f.type(f.sheet->widthTextField(), "abc", false);
  EXPECT_FALSE(f.sheet->okButtonWidget()->isEnabled());
  // Makes the width valid again, so that the margin alone is what keeps OK from ending the sheet.
  f.type(f.sheet->widthTextField(), "100", false);
  f.type(f.sheet->marginResizeTextField(), "-5");
  QTest::mouseClick(f.sheet->okButtonWidget(), Qt::LeftButton);
  EXPECT_TRUE(f.results.empty()) << "a margin below 0";
  EXPECT_TRUE(f.sheet->isVisible());
  // Escape still reports an outcome, with accepted false, so the caller hears of a cancelled sheet
  // too.
  QTest::keyClick(f.sheet, Qt::Key_Escape);
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_FALSE(f.results[0].accepted);
  EXPECT_FALSE(f.sheet->isVisible());
  // Shown again: the document's size, the resample box off.
  ASSERT_TRUE(f.sheet->showSheetForDocument(f.document.get(), &f.window,
                                            [&](const VLDocumentSetupResult& r) { f.results.push_back(r); }));
  EXPECT_EQ(f.width(), "600 pt");
  EXPECT_FALSE(f.sheet->resampleLayersCheckButton()->isChecked());
  QTest::mouseClick(f.sheet->cancelButtonWidget(), Qt::LeftButton);
  ASSERT_EQ(f.results.size(), 2u);
  EXPECT_FALSE(f.results[1].accepted);
}

TEST(DocumentSetupSheet, SetSizeFitsThePageAroundTheLayersWithTheMargin) {
  SheetFixture f;
  // Layers span (50, 40) to (400, 250).
  f.sheet->marginResizeStepper()->setFocus();
  // Each Up adds one point, so ten presses give a margin of 10, which is also written to the
  // preferences as it changes.
  for (int i = 0; i < 10; ++i) QTest::keyClick(f.sheet->marginResizeStepper(), Qt::Key_Up);
  EXPECT_EQ(f.sheet->margin(), 10u);
  EXPECT_EQ(VLPreferencesController::marginResizeDoc(), 10);
  EXPECT_EQ(f.sheet->marginResizeTextField()->text(), "10 pt");
  QTest::mouseClick(f.sheet->resizeToLayersButton(), Qt::LeftButton);
  // The expected size is asked of the document itself. The layers alone are 400 - 50 = 350 wide,
  // so any margin must make the page wider than that.
  const vl::Rect bounds = f.document->totalLayersBoundsWithGap(10);
  EXPECT_EQ(f.width(), QString::number(bounds.width(), 'f', 0).toStdString() + " pt");
  EXPECT_EQ(f.height(), QString::number(bounds.height(), 'f', 0).toStdString() + " pt");
  EXPECT_GT(bounds.width(), 350);
  // The margin typed in inches is kept in whole points.
  f.chooseUnits(VLWorkspace::Inches);
  // 0.5 in * 72 = 36: the margin and its stepper count in points whatever unit the fields show.
  f.type(f.sheet->marginResizeTextField(), "0.5");
  EXPECT_EQ(f.sheet->margin(), 36u);
  EXPECT_EQ(f.sheet->marginResizeStepper()->value(), 36);
  if (const char* out = std::getenv("VELLORA_WRITE_DOCUMENT_SETUP")) f.sheet->grab().save(out);
}

// A width or height beyond the allowed range is brought into it, and the
// sheet says so beside the fields until the user types again.
TEST(DocumentSetupSheet, TheSheetSaysWhenItClampsTheSize) {
  SheetFixture f;
  QLabel* note = f.sheet->sizeClampNote();
  ASSERT_TRUE(note);
  // isHidden() asks whether the note itself was hidden, which does not depend on whether its
  // window is on screen.
  EXPECT_TRUE(note->isHidden());
  f.type(f.sheet->widthTextField(), "0");
  EXPECT_EQ(f.width(), "8 pt");
  EXPECT_FALSE(note->isHidden());
  // The note has to name both ends of the range, not just the limit that was crossed.
  EXPECT_TRUE(note->text().contains("8 pt") && note->text().contains("50000 pt")) << note->text().toStdString();
  f.type(f.sheet->heightTextField(), "1000000000");
  EXPECT_EQ(f.height(), "50000 pt");
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(note->text().contains("became 50000 pt")) << note->text().toStdString();
  QApplication::processEvents();
  // The note is read whole: inside the sheet, above its buttons.
  const QRect noteFrame(note->mapTo(f.sheet, QPoint(0, 0)), note->size());
  EXPECT_TRUE(f.sheet->rect().contains(noteFrame));
  EXPECT_LE(noteFrame.bottom(), f.sheet->okButtonWidget()->mapTo(f.sheet, QPoint(0, 0)).y());
  // A wrapped label needs more height the narrower it is, so its real height is compared with the
  // height its text needs at its present width.
  EXPECT_GE(note->height(), note->heightForWidth(note->width()));
  // Typing again takes the note away; a size in range brings none.
  f.type(f.sheet->widthTextField(), "300");
  EXPECT_EQ(f.width(), "300 pt");
  EXPECT_TRUE(note->isHidden());
  // In inches the limits are said in inches.
  f.chooseUnits(VLWorkspace::Inches);
  f.type(f.sheet->widthTextField(), "1000");
  // The upper limit in inches: 50000 / 72 = 694.44.
  EXPECT_EQ(f.width(), "694.44 in");
  EXPECT_TRUE(note->text().contains("694.44 in")) << note->text().toStdString();
}

}  // namespace
