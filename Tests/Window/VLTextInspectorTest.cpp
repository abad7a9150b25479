// The text inspector on the real document window: typing, alignment,
// kerning and line spacing reach the selected text layer's stored text, one
// undo step each, and show in the exported page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "ArchiveKeys.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataProvider2D.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Support/LibraryDecoders.h"
#include "VLNotifications.h"
#include "Window/DocumentWindowFixture.h"
#include "Platform/Text/TextLayout.h"
#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"
#include "Window/VLTextSourceController.h"

namespace {

using vltest::DocumentWindow;

const vl::RGBAColor kRed{0.8, 0.1, 0.1, 1};

std::shared_ptr<VL3Layer> redTextLayer(const std::string& text, vl::Rect frame) {
  auto layer = vltest::textLayer(text, frame);
  auto source = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
  vl::AttributedString red = source->text();
  vl::TextAttributes attributes = red.runs().front().attributes;
  attributes.color = kRed;
  red.setAttributes(attributes, {0, red.length()});
  source->setText(red);
  return layer;
}

// The text as the layer's stored dictionary holds it.
vl::AttributedString storedText(const std::shared_ptr<VL3Layer>& layer) {
  const vl::Value stored = layer->serialize()[key_dataSource][key_text];
  if (!stored.isData()) return {};
  return vl::KeyedArchive::unarchivedAttributedString(stored.dataValue()).value_or(vl::AttributedString());
}

// Ink of a decoded page: the columns with dark pixels in a band of rows.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool any() const { return left >= 0; }
  double midX() const { return (left + right) / 2.0; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

bool isInk(const vltest::DecodedImage& image, int x, int y) {
  const uint8_t* p = image.at(x, y);
  return p[3] > 128 && p[1] < 128;  // the red text on the white page
}

Ink inkIn(const vltest::DecodedImage& image, int fromRow, int toRow) {
  Ink ink;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!isInk(image, x, y)) continue;
      if (!ink.any() || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  return ink;
}

// The two lines of ink, split at the first empty row band between them.
std::pair<Ink, Ink> twoLines(const vltest::DecodedImage& image) {
  const Ink all = inkIn(image, 0, image.height);
  int gap = -1;
  for (int y = all.top; y <= all.bottom && gap < 0; ++y) {
    bool empty = true;
    for (int x = 0; x < image.width && empty; ++x) empty = !isInk(image, x, y);
    if (empty) gap = y;
  }
  if (gap < 0) return {all, Ink{}};
  return {inkIn(image, all.top, gap), inkIn(image, gap, all.bottom + 1)};
}

vltest::DecodedImage exportedPage(VL3Document& document) {
  vltest::DecodedImage image;
  const std::optional<vl::Data> png = document.dataOfType("public.png");
  EXPECT_TRUE(png && vltest::readPNG(*png, image)) << "the page exports as PNG";
  return image;
}

class TextInspector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.window);
    w.add(redTextLayer("Vellora", {100, 100, 400, 160}));
    layer = w.document->layerAtIndex(0);
    w.canvas()->setSelectedLayerIndexes({0});
    QApplication::processEvents();
    inspector = w.window->textSourceController();
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->ui().textView->toPlainText(), "Vellora");
    w.document->undoManager().removeAllActions();
  }

  const vl::AttributedString& text() const { return std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource())->text(); }
  vl::UndoManager& undo() { return w.document->undoManager(); }
  QTextEdit* view() const { return inspector->ui().textView; }

  // One user action: the event loop closes its undo group; it must be one
  // step that undoes to the text before and redoes to the text after.
  void step(const char* name, const std::function<void()>& action) {
    const vl::AttributedString before = text();
    action();
    QApplication::processEvents();
    undo().endEventGroup();
    const vl::AttributedString after = text();
    EXPECT_NE(after, before) << name << " changes the layer's text";
    EXPECT_EQ(storedText(layer), after) << name << ": the stored dictionary holds it";
    for (const vl::AttributeRun& run : after.runs())
      EXPECT_EQ(run.attributes.color, kRed) << name << ": the inspector's colour stays out of the layer";
    ASSERT_TRUE(undo().canUndo()) << name;
    undo().undo();
    QApplication::processEvents();
    EXPECT_EQ(text(), before) << name << " is undone in one step";
    EXPECT_EQ(inspector->attributedString(), before) << name << ": the inspector follows the undo";
    undo().redo();
    QApplication::processEvents();
    EXPECT_EQ(text(), after) << name << " is redone";
  }

  void typeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(widget, text);
  }

  // The Edit menu's Undo and Redo, as the application installs them, before the window makes its menus.
  struct EditMenu {
    explicit EditMenu(TextInspector* test) : saved(vl::MainMenu::handlers()) {
      vl::MainMenu::Handlers handlers = saved;
      handlers.undo = [test](QWidget*) { test->undo().undo(); };
      handlers.redo = [test](QWidget*) { test->undo().redo(); };
      vl::MainMenu::setHandlers(handlers);
    }
    ~EditMenu() { vl::MainMenu::setHandlers(saved); }
    vl::MainMenu::Handlers saved;
  } editMenu{this};
  DocumentWindow w{{600, 400}};
  std::shared_ptr<VL3Layer> layer;
  VLTextSourceController* inspector = nullptr;
};

TEST_F(TextInspector, TypingAligningKerningAndLineSpacingReachTheLayer) {
  const VLTextInspectorUI& ui = inspector->ui();

  // A new text of two lines, typed over the old one.
  step("typing", [&] {
    typeInto(view(), "Hello");
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClicks(view(), "Hi");
  });
  EXPECT_EQ(text().string(), "Hello\nHi");
  const auto [hello, hi] = twoLines(exportedPage(*w.document));
  ASSERT_TRUE(hello.any() && hi.any()) << "two lines of text on the page";
  EXPECT_NEAR(hi.left, hello.left, 3) << "left-aligned lines start together";
  EXPECT_LT(hi.width(), hello.width() / 2);

  // Centred from the alignment matrix.
  QAbstractButton* centre = ui.alignCellWithTag(2);
  ASSERT_NE(centre, nullptr);
  step("centring", [&] { QTest::mouseClick(centre, Qt::LeftButton); });
  for (const vl::AttributeRun& run : text().runs()) {
    ASSERT_TRUE(run.attributes.paragraphStyle);
    EXPECT_EQ(run.attributes.paragraphStyle->alignment, vl::TextAlignment::Center);
  }
  EXPECT_EQ(inspector->textAlignment(), 2u);
  EXPECT_TRUE(centre->isChecked());
  const auto [hello2, hi2] = twoLines(exportedPage(*w.document));
  EXPECT_NEAR(hi2.midX(), hello2.midX(), 3) << "the short line is centred under the long one";
  EXPECT_GT(hi2.left, hello2.left + hello2.width() / 4);

  // Kerning for the whole text, typed into the field.
  step("kerning", [&] {
    view()->setFocus();
    view()->selectAll();
    typeInto(ui.kerningField, "8");
    QTest::keyClick(ui.kerningField, Qt::Key_Return);
  });
  for (const vl::AttributeRun& run : text().runs()) EXPECT_EQ(run.attributes.kerning, 8.0);
  EXPECT_EQ(ui.kerningField->text(), "8");
  const auto [hello3, hi3] = twoLines(exportedPage(*w.document));
  // The layer keeps its height, so wider letter spacing makes the line wider
  // relative to its height.
  EXPECT_GT(double(hello3.width()) / hello3.height(), 1.1 * double(hello2.width()) / hello2.height());
  EXPECT_NEAR(hi3.midX(), hello3.midX(), 3) << "spaced lines stay centred";

  // The stepper adds its increment: one more step of its own.
  step("kerning stepper", [&] {
    const QPoint upper(ui.kerningStepper->width() / 2, 4);
    QTest::mousePress(ui.kerningStepper, Qt::LeftButton, {}, upper);
    QTest::mouseRelease(ui.kerningStepper, Qt::LeftButton, {}, upper);
  });
  for (const vl::AttributeRun& run : text().runs()) EXPECT_EQ(run.attributes.kerning, 8.5);

  // Line spacing with a bare caret: the whole text.
  step("line spacing", [&] {
    QTextCursor caret = view()->textCursor();
    caret.setPosition(2);
    view()->setTextCursor(caret);
    typeInto(ui.linespacingField, "2");
    QTest::keyClick(ui.linespacingField, Qt::Key_Return);
  });
  for (const vl::AttributeRun& run : text().runs()) {
    ASSERT_TRUE(run.attributes.paragraphStyle);
    EXPECT_EQ(run.attributes.paragraphStyle->lineHeightMultiple, 2.0);
    EXPECT_EQ(run.attributes.paragraphStyle->alignment, vl::TextAlignment::Center) << "the alignment stays";
  }
  const auto [hello4, hi4] = twoLines(exportedPage(*w.document));
  ASSERT_TRUE(hi4.any());
  EXPECT_GT(double(hi4.top - hello4.bottom) / hello4.height(), 1.5 * double(hi3.top - hello3.bottom) / hello3.height())
      << "the lines move apart";

  // The inspector, looked at: the dark view shows the text in the theme's colour.
  ASSERT_TRUE(view()->document()->begin().isValid());
  EXPECT_EQ(view()->document()->begin().begin().fragment().charFormat().foreground().color(), VLSkin::sharpTextColor());
  QWidget* host = w.window->ui().textView;
  view()->moveCursor(QTextCursor::Start);
  w.canvas()->setFocus();
  const QImage shot = host->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(shot, "inspectors/text.png", "VELLORA_WRITE_INSPECTOR_TEXT");
  EXPECT_TRUE(golden.loaded);
  EXPECT_LE(golden.differing, shot.width() * shot.height() / 200) << "worst " << golden.worst;
}

TEST_F(TextInspector, FieldsShowTheSelectedCharacters) {
  const VLTextInspectorUI& ui = inspector->ui();
  vl::AttributedString t = text();
  vl::TextAttributes a = t.runs().front().attributes;
  a.kerning = 0;
  t = vl::AttributedString("Vel\nlora", a);
  vl::TextAttributes kerned = a, spaced = a;
  kerned.kerning = 2;
  spaced.paragraphStyle = vl::ParagraphStyle{};
  spaced.paragraphStyle->lineHeightMultiple = 1.5;
  t.setAttributes(kerned, {2, 1});
  t.setAttributes(spaced, {4, 4});
  inspector->setAttributedString(t);
  ASSERT_EQ(inspector->attributedString(), t);
  const auto select = [&](int from, int to) {
    QTextCursor cursor(view()->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
  };
  struct Case {
    int from, to;
    const char* kerning;
    double kerningStepper;
    const char* linespacing;
    double linespacingStepper;
  } cases[] = {{0, 3, "", 0, "1.0", 1},       // kerning 0, 0 and 2; no paragraph style shows 1.0
               {2, 3, "2", 2, "1.0", 1},       // the one kerned character
               {4, 6, "0", 0, "1.5", 1.5},     // the spaced paragraph
               {2, 6, "", 2, "", 1},           // both mixed: the steppers take the first character's
               {8, 8, "0", 0, "1.5", 1.5},     // a caret after the last character
               {2, 2, "2", 2, "1.0", 1}};      // a caret before the kerned character
  for (const Case& c : cases) {
    select(c.from, c.to);
    EXPECT_EQ(ui.kerningField->text(), c.kerning) << c.from << "-" << c.to;
    EXPECT_EQ(ui.kerningStepper->doubleValue(), c.kerningStepper) << c.from << "-" << c.to;
    EXPECT_EQ(ui.linespacingField->text(), c.linespacing) << c.from << "-" << c.to;
    EXPECT_EQ(ui.linespacingStepper->doubleValue(), c.linespacingStepper) << c.from << "-" << c.to;
  }
}

TEST_F(TextInspector, ChangesReachOnlyWhatTheyShould) {
  const VLTextInspectorUI& ui = inspector->ui();
  // The first kerning change on text without kerning: the rest gets 0.
  QTextCursor cursor(view()->document());
  cursor.setPosition(1);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  view()->setTextCursor(cursor);
  inspector->kerningChange(ui.kerningStepper, 3);
  ASSERT_EQ(text().string(), "Vellora");
  for (size_t i = 0; i < 7; ++i)
    EXPECT_EQ(text().attributesAtIndex(i).kerning, i >= 1 && i < 3 ? 3.0 : 0.0) << i;

  // Line spacing with a selection in the second paragraph: only that paragraph.
  inspector->selectElement(vl::Value(vl::Dictionary{
      {"header", vl::Value("Text")},
      {"object", vl::Value(std::make_shared<vl::AttributedStringObject>(vl::ArchivedText::from(
                     vl::AttributedString("ab\ncd", text().runs().front().attributes))))}}));
  ASSERT_EQ(text().string(), "ab\ncd") << "the element's text is announced";
  cursor = QTextCursor(view()->document());
  cursor.setPosition(4);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  view()->setTextCursor(cursor);
  inspector->linespacingChange(ui.linespacingField, 1.5);
  EXPECT_EQ(text().attributesAtIndex(0).paragraphStyle->lineHeightMultiple, 1.0);
  EXPECT_EQ(text().attributesAtIndex(3).paragraphStyle->lineHeightMultiple, 1.5);
  EXPECT_EQ(text().attributesAtIndex(4).paragraphStyle->lineHeightMultiple, 1.5);

  // Ignored: an element of another kind, a sender that is not an alignment cell.
  const vl::AttributedString before = text();
  inspector->selectElement(vl::Value(vl::Dictionary{{"header", vl::Value("Icons")}, {"object", vl::Value("x.pdf")}}));
  inspector->alignChange(ui.fontsButton);
  inspector->alignChange(nullptr);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(inspector->attributedString(), before);

  // A text field that holds no number changes nothing and shows the stepper's value again.
  ui.kerningField->setFocus();
  ui.kerningField->selectAll();
  QTest::keyClicks(ui.kerningField, "abc");
  QTest::keyClick(ui.kerningField, Qt::Key_Return);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(ui.kerningField->text(), VLKerningConvertor::stringForValue(ui.kerningStepper->doubleValue()));

  // The view grows to its widest line, never below its visible area.
  const QSize visible = view()->viewport()->size();
  EXPECT_GE(inspector->getContSize().width(), visible.width());
  EXPECT_GE(inspector->getContSize().height(), visible.height());
  inspector->setAttributedString(vl::AttributedString(std::string(60, 'W'), text().runs().front().attributes));
  EXPECT_GT(inspector->getContSize().width(), 3 * visible.width()) << "lines do not wrap";
  const vl::AttributedString before2 = inspector->attributedString();

  // A layer with empty text keeps the text shown; the controls can be turned off.
  w.add(vltest::textLayer("", {10, 10, 50, 50}));
  w.canvas()->setSelectedLayerIndexes({1});
  QApplication::processEvents();
  EXPECT_EQ(inspector->attributedString(), before2);
  inspector->setEditingControlsEnabled(false);
  EXPECT_TRUE(view()->isReadOnly());
  for (QWidget* control : std::initializer_list<QWidget*>{ui.kerningField, ui.kerningStepper, ui.linespacingField,
                                                          ui.linespacingStepper, ui.alignMatrix, ui.fontsButton,
                                                          ui.editButton})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
}

// The view has no undo of its own: the window's Undo and Redo reach the document from it.
TEST_F(TextInspector, UndoAndRedoKeysInTheViewAreTheDocuments) {
  view()->setFocus();
  view()->moveCursor(QTextCursor::End);
  QTest::keyClicks(view(), "!");
  QApplication::processEvents();
  undo().endEventGroup();
  ASSERT_EQ(text().string(), "Vellora!");
  QTest::keySequence(view(), QKeySequence::Undo);
  QApplication::processEvents();
  EXPECT_EQ(text().string(), "Vellora");
  EXPECT_EQ(view()->toPlainText(), "Vellora");
  QTest::keySequence(view(), QKeySequence::Redo);
  QApplication::processEvents();
  EXPECT_EQ(text().string(), "Vellora!");
}

TEST_F(TextInspector, OnEmptyTextTheFieldsChangeAlone) {
  const VLTextInspectorUI& ui = inspector->ui();
  view()->setFocus();
  view()->selectAll();
  QTest::keyClick(view(), Qt::Key_Delete);
  QApplication::processEvents();
  ASSERT_EQ(text().length(), 0u) << "the deletion reaches the layer";
  inspector->kerningChange(ui.kerningStepper, 4);
  inspector->linespacingChange(ui.linespacingStepper, 1.5);
  EXPECT_EQ(ui.kerningField->text(), "4");
  EXPECT_EQ(ui.kerningStepper->doubleValue(), 4);
  EXPECT_EQ(ui.linespacingField->text(), "1.5");
  EXPECT_EQ(text().length(), 0u);
  EXPECT_EQ(inspector->attributedString().length(), 0u);
}

// Two document windows: one window's inspector never edits the other's layers.
TEST_F(TextInspector, AnotherWindowsInspectorLeavesTheLayersAlone) {
  DocumentWindow other{{400, 300}};
  ASSERT_TRUE(other.window);
  other.add(vltest::textLayer("Other", {10, 10, 200, 80}));
  other.canvas()->setSelectedLayerIndexes({0});
  QApplication::processEvents();
  auto otherSource = std::dynamic_pointer_cast<VL3TextDataSource>(other.document->layerAtIndex(0)->dataSource());
  typeInto(view(), "Mine");
  QApplication::processEvents();
  EXPECT_EQ(text().string(), "Mine");
  EXPECT_EQ(otherSource->text().string(), "Other");
  EXPECT_EQ(other.window->textSourceController()->ui().textView->toPlainText(), "Other");
}

TEST_F(TextInspector, TheFontPanelsChoiceGoesToTheSelectedText) {
  QTextCursor cursor(view()->document());
  cursor.setPosition(0);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  view()->setTextCursor(cursor);
  // Only the size changes in the panel: the selection takes it.
  VLFontManager& fonts = VLFontManager::sharedFontManager();
  const QFont shown = vl::fontForDescriptor(*text().attributesAtIndex(0).font);
  fonts.setSelectedFont(shown, false);
  QFont bigger = shown;
  bigger.setPointSizeF(72);
  fonts.panelFontChanged(bigger);
  view()->clearFocus();
  EXPECT_FALSE(inspector->changeFont()) << "without the keyboard the window applies it to the layers";
  EXPECT_EQ(text().attributesAtIndex(0).font->size, 40);
  view()->setFocus();
  ASSERT_TRUE(inspector->changeFont());
  const vl::AttributedString& t = text();
  EXPECT_EQ(t.attributesAtIndex(0).font->size, 72);
  EXPECT_EQ(t.attributesAtIndex(1).font->size, 72);
  EXPECT_EQ(t.attributesAtIndex(2).font->size, 40);
  EXPECT_EQ(t.attributesAtIndex(0).font->postScriptName, "DejaVuSans");
  for (const vl::AttributeRun& run : t.runs()) EXPECT_EQ(run.attributes.color, kRed);
}

// Text copied inside the view keeps the layer's colours and fonts when pasted.
TEST_F(TextInspector, CopyAndPasteKeepTheTextsAttributes) {
  QTextCursor cursor(view()->document());
  cursor.setPosition(0);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  view()->setTextCursor(cursor);
  view()->setFocus();
  QTest::keySequence(view(), QKeySequence::Copy);
  view()->moveCursor(QTextCursor::End);
  QTest::keySequence(view(), QKeySequence::Paste);
  QApplication::processEvents();
  const vl::AttributedString& t = text();
  EXPECT_EQ(t.string(), "VelloraVel");
  ASSERT_EQ(t.runs().size(), 1u) << "the pasted text has the same attributes";
  EXPECT_EQ(t.runs().front().attributes.color, kRed);
  EXPECT_EQ(t.runs().front().attributes.font->postScriptName, "DejaVuSans");
  // Rich text from elsewhere: its colour is not the layer's.
  auto mime = new QMimeData();
  mime->setHtml(QStringLiteral("<span style=\"color:#00ff00\">Z</span>"));
  QApplication::clipboard()->setMimeData(mime);
  QTest::keySequence(view(), QKeySequence::Paste);
  QApplication::processEvents();
  EXPECT_EQ(text().string(), "VelloraVelZ");
  EXPECT_FALSE(text().attributesAtIndex(10).color);
}

TEST_F(TextInspector, ThePostEffectChoiceKeepsOnlyThePathAndUndoes) {
  auto provider = layer->dataProvider2D();
  ASSERT_TRUE(provider);
  // With Alt the fonts button asks for a file; cancelling leaves no post effect.
  w.window->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window->mainWindow()));
  inspector->fontButton(true);
  auto* dialog = w.window->mainWindow()->findChild<QFileDialog*>("postEffectDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->reject();
  QApplication::processEvents();
  EXPECT_TRUE(provider->postEffectPath().isNull());
  inspector->postEffectFileChosen(std::string("/tmp/effect.qtz"));
  EXPECT_EQ(provider->postEffectPath(), vl::Value("/tmp/effect.qtz"));
  QApplication::processEvents();
  undo().endEventGroup();
  // Cancelling removes it from every selected layer, one undo step.
  inspector->postEffectFileChosen(std::nullopt);
  EXPECT_TRUE(provider->postEffectPath().isNull());
  QApplication::processEvents();
  undo().endEventGroup();
  undo().undo();
  EXPECT_EQ(provider->postEffectPath(), vl::Value("/tmp/effect.qtz"));
}

TEST_F(TextInspector, TheTextSectionTakesTheKeyboardWithItsTextSelected) {
  w.window->editText();
  QApplication::processEvents();
  EXPECT_EQ(view()->textCursor().selectedText(), "Vellora");
  // The menu's alignment tags: 0 left, 1 centre, 2 right.
  const std::pair<int, vl::TextAlignment> tags[] = {
      {1, vl::TextAlignment::Center}, {2, vl::TextAlignment::Right}, {0, vl::TextAlignment::Left}};
  for (const auto& [tag, alignment] : tags) {
    EXPECT_TRUE(w.window->performAction("alignText:", tag));
    EXPECT_EQ(text().attributesAtIndex(0).paragraphStyle->alignment, alignment) << tag;
    EXPECT_TRUE(inspector->ui().alignCellWithTag(static_cast<int>(alignment))->isChecked()) << tag;
  }
  EXPECT_FALSE(w.window->performAction("alignText:", 7));

  // The fonts button opens the font panel for the selection, all text when none is selected.
  view()->moveCursor(QTextCursor::End);
  QTest::mouseClick(inspector->ui().fontsButton, Qt::LeftButton);
  EXPECT_TRUE(VLFontPanel::sharedFontPanel().isVisible());
  EXPECT_EQ(view()->textCursor().selectedText(), "Vellora");
  VLFontPanel::sharedFontPanel().hide();
}

}  // namespace
