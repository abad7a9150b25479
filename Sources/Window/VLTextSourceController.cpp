/*
 * Ties a text view, kerning and line spacing fields, alignment cells and font buttons to the text
 * of the selected layer. Selection and validation notifications bring the layer's text into the
 * view; edits leave as a notification that carries the whole text. Format changes read the text
 * back from the view, convert the attributes run by run and show the result through
 * replaceShownText. The flags replacing_ and selecting_ mark changes made by the controller
 * itself, so that the view's signals for them are not taken for the user's. Live controllers are
 * kept in a set, so a notification's sender can be recognised by its address alone.
 */
#include "Window/VLTextSourceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "Canvas/VLView.h"
#include "Controls/VLFlatButtonCell.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"
#include "VLNotifications.h"
#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"
#include "Window/VLRichTextConvertor.h"
#include "Window/VLWindowController.h"

namespace {

// The notification's dictionary holds the element under the first key; the element is itself a
// dictionary with the other two.
constexpr const char* kSourceElementKey = "sourceElement";
constexpr const char* kHeaderKey = "header";
constexpr const char* kObjectKey = "object";

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

// The alignment cells as shown, left to right: tag, picture, tool tip.
struct AlignCell {
  // The tag is the number of the vl::TextAlignment and is cast to it: 1 is right and 2 is centre.
  // The menu tags of "alignText:" count differently, with 1 for centre and 2 for right.
  int tag;
  const char* image;
  const char* toolTip;
};
constexpr AlignCell kAlignCells[] = {{0, "VLTextAlignLeft", "Align Left"},
                                     {2, "VLTextAlignCenter", "Align Center"},
                                     {1, "VLTextAlignRight", "Align Right"}};

// Four lines of a paragraph set left, centred or right on an 18 x 14 point
// field, drawn at twice the size.
void registerAlignmentPictures() {
  for (const AlignCell& cell : kAlignCells) {
    // The pictures are shared by name, so building a second inspector draws nothing again.
    if (VLSkin::hasImage(QString::fromUtf8(cell.image))) continue;
    QImage image(36, 28, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before lines are drawn over it.
    image.fill(Qt::transparent);
    // Set before the painter starts, so that the drawing below is in points (18 x 14) and not in
    // pixels (36 x 28).
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VLSkin::sharpTextColor(), 1.5, Qt::SolidLine, Qt::RoundCap));
    const double widths[] = {14, 9, 14, 7};
    for (int i = 0; i < 4; ++i) {
      const double w = widths[i], y = 2.5 + i * 3;
      // The lines lie between x = 2 and x = 16 with the middle at 9. The line of width 9 runs from
      // 2 to 11 at the left, 7 to 16 at the right and 4.5 to 13.5 in the centre.
      const double x = cell.tag == 0 ? 2 : cell.tag == 1 ? 16 - w : 9 - w / 2;
      p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
    // Painting has to end before the image is handed on, since the painter would otherwise still
    // be active on it.
    p.end();
    VLSkin::registerImage(QString::fromUtf8(cell.image), image);
  }
}

QLabel* caption(const char* key, QWidget* parent) {
  auto* label = new QLabel(localized(key), parent);
  label->setFont(VLSkin::font(9));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  label->setPalette(palette);
  return label;
}

VLTextField* numberField(const char* name, const char* accessibleKey, QWidget* parent) {
  auto* field = new VLTextField(parent);
  field->setObjectName(QString::fromUtf8(name));
  field->setAccessibleName(localized(accessibleKey));
  field->setFixedWidth(36);
  field->setAlignment(Qt::AlignRight);
  return field;
}

VLStepper* stepper(const char* name, const char* accessibleKey, double minimum, double maximum, double increment,
                   QWidget* parent) {
  auto* s = new VLStepper(parent);
  s->setObjectName(QString::fromUtf8(name));
  s->setAccessibleName(localized(accessibleKey));
  s->setFocusPolicy(Qt::StrongFocus);
  s->setMinValue(minimum);
  s->setMaxValue(maximum);
  s->setIncrement(increment);
  s->setFixedSize(s->sizeHint());
  return s;
}

// Field values keep two decimals, as the fields show them.
double roundedFieldValue(double value) { return std::round(value * 100) / 100; }

// The attributed text of an element's object (the text object, archived data, or a plain string).
std::optional<vl::AttributedString> textOfObject(const vl::Value& object) {
  // The forms are tried in turn. Data that cannot be unarchived gives none, and so does a value of
  // another type.
  if (auto boxed = object.objectAs<vl::AttributedStringObject>()) return boxed->text().attributedString();
  if (object.isData()) return vl::KeyedArchive::unarchivedAttributedString(object.dataValue());
  if (object.isString()) return vl::AttributedString(object.stringValue());
  return std::nullopt;
}

// Every run of the text with a conversion of its attributes over the range.
template <typename Convert>
vl::AttributedString converted(vl::AttributedString text, vl::Range range, const Convert& convert) {
  // Works on a copy of the runs, because setAttributes changes the text while the loop goes over
  // them.
  const std::vector<vl::AttributeRun> runs = text.runs();
  for (const vl::AttributeRun& run : runs) {
    // Each run is cut to the range: for the range 3 to 8, a run from 0 to 5 is converted from 3 to
    // 5 and a run from 5 to 10 from 5 to 8. The rest keeps its attributes.
    const uint64_t begin = std::max(run.range.location, range.location);
    const uint64_t end = std::min(run.range.max(), range.max());
    // The test also protects the unsigned subtraction, which would wrap for a run outside the
    // range.
    if (begin < end) text.setAttributes(convert(run.attributes), vl::Range{begin, end - begin});
  }
  return text;
}

vl::Range wholeText(const vl::AttributedString& text) { return vl::Range{0, text.length()}; }

// The window commands that reach the text inspector: "selectAllText:" and
// "alignText:" (menu tags 0, 1, 2: left, centre, right).
void registerTextCommands() {
  // The static's initializer runs once in the process, so each controller may call this and only
  // the first call registers. The handlers therefore take the window as an argument and look up
  // its controller at the time of the command.
  static const bool registered = [] {
    VLWindowController::registerCommand(
        "selectAllText:", {[](VLWindowController& window, int) {
                             VLTextSourceController* text = window.textSourceController();
                             if (!text) return false;
                             text->textView()->selectAll();
                             return true;
                           },
                           {}});
    VLWindowController::registerCommand(
        "alignText:", {[](VLWindowController& window, int tag) {
                         VLTextSourceController* text = window.textSourceController();
                         // An unknown menu tag gives no alignment, and the command then answers
                         // false without touching the text.
                         const std::optional<vl::TextAlignment> alignment = VLRichTextConvertor::alignmentForMenuTag(tag);
                         if (!text || !alignment) return false;
                         text->setTextAlignment(static_cast<unsigned>(*alignment));
                         return true;
                       },
                       [](const VLWindowController& window, int) {
                         // Only the text of a selected text layer takes an alignment.
                         const VLView* view = window.canvas();
                         // Canvas, layer and data source may each be missing; the command is then
                         // disabled and the last field explains why.
                         const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
                         const bool text = layer && layer->dataSource() && layer->dataSource()->isTextSource();
                         return VLWindowController::MenuItemState{
                             text, QString(), std::nullopt,
                             text ? QString() : QString::fromStdString(vl::Bundle::mainBundle().localizedString(
                                                    "Select a text layer first"))};
                       }});
    return true;
  }();
  (void)registered;
}

// The inspector's text view: copying carries the model's attributes of the
// selection (archived attributed text) besides the rich text, and pasting
// takes them back, so text copied inside the view keeps its colours and
// fonts; text from elsewhere arrives as rich or plain text.
constexpr const char* kAttributedTextMimeType = "application/x-vellora-attributed-text";

class VLInspectorTextView : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  // The view keeps no undo of its own: undo and redo are the document's,
  // so their shortcuts go on to the window's menu.
  bool event(QEvent* event) override {
    // Qt sends this event before it looks for a shortcut, and accepting it would keep the key in
    // the text view. Ignoring it while returning true keeps QTextEdit from accepting it, so the
    // key reaches the menu.
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
        event->ignore();
        return true;
      }
    }
    return QTextEdit::event(event);
  }
  QMimeData* createMimeDataFromSelection() const override {
    // Qt's own data answers only its own formats: copied into plain data beside ours.
    const std::unique_ptr<QMimeData> rich(QTextEdit::createMimeDataFromSelection());
    auto* data = new QMimeData();
    for (const QString& format : rich->formats()) data->setData(format, rich->data(format));
    // When archiving fails, the copy still carries the rich and plain formats and only the model's
    // attributes are lost.
    if (const std::optional<vl::Data> archived =
            vl::KeyedArchive::archivedAttributedString(VLRichTextConvertor::selectedText(textCursor())))
      data->setData(QString::fromLatin1(kAttributedTextMimeType),
                    QByteArray(reinterpret_cast<const char*>(archived->data()), qsizetype(archived->size())));
    // The caller, Qt's clipboard or drag code, takes ownership of the data.
    return data;
  }
  bool canInsertFromMimeData(const QMimeData* source) const override {
    // Accepts the private format by itself, without asking whether rich or plain text comes with
    // it.
    return source->hasFormat(QString::fromLatin1(kAttributedTextMimeType)) || QTextEdit::canInsertFromMimeData(source);
  }
  void insertFromMimeData(const QMimeData* source) override {
    const QString type = QString::fromLatin1(kAttributedTextMimeType);
    // Read-only has to be tested here, because an edit through a QTextCursor is not stopped by the
    // view's read-only state.
    if (!isReadOnly() && source->hasFormat(type)) {
      const QByteArray bytes = source->data(type);
      // An archive that cannot be read falls through to the base class, which then pastes the rich
      // or plain text if there is any.
      if (const std::optional<vl::AttributedString> text =
              vl::KeyedArchive::unarchivedAttributedString(vl::Data(bytes.begin(), bytes.end()))) {
        QTextCursor cursor = textCursor();
        VLRichTextConvertor::insertText(cursor, *text, VLSkin::sharpTextColor());
        setTextCursor(cursor);
        return;
      }
    }
    QTextEdit::insertFromMimeData(source);
  }
};

// The pointers serve only for comparison. Being a local static, the set exists as soon as the
// first controller asks for it.
std::set<const VLTextSourceController*>& liveInspectors() {
  static std::set<const VLTextSourceController*> inspectors;
  return inspectors;
}

}  // namespace

// --- views ------------------------------------------------------------------------------------

QAbstractButton* VLTextInspectorUI::alignCellWithTag(int tag) const {
  // Searches by tag and not by position, since the cells are shown in the order 0, 2, 1. Answers
  // null when there is no matrix or no such cell.
  if (!alignMatrix) return nullptr;
  for (QAbstractButton* cell : alignMatrix->cells())
    if (cell->property("tag").toInt() == tag) return cell;
  return nullptr;
}

VLTextInspectorUI buildTextInspector(QWidget* host) {
  // Comes first, so that the pictures exist when the alignment cells name them.
  registerAlignmentPictures();
  VLTextInspectorUI ui;
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);

  ui.textView = new VLInspectorTextView(host);
  ui.textView->setObjectName(QStringLiteral("textView"));
  ui.textView->setAccessibleName(localized("Text"));
  // Long lines are not wrapped, so the text can be wider than the view; getContSize takes that
  // into account.
  ui.textView->setLineWrapMode(QTextEdit::NoWrap);
  ui.textView->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the kerning field instead of inserting a tab character.
  ui.textView->setTabChangesFocus(true);
  layout->addWidget(ui.textView, 1);

  auto* numbers = new QHBoxLayout();
  numbers->setSpacing(2);
  ui.kerningLabel = caption("Kerning", host);
  ui.kerningField = numberField("kerningField", "Kerning", host);
  ui.kerningStepper = stepper("kerningStepper", "Kerning", VLKerningConvertor::kMinimum, VLKerningConvertor::kMaximum,
                              VLKerningConvertor::kIncrement, host);
  ui.linespacingLabel = caption("Line Spacing", host);
  ui.linespacingField = numberField("linespacingField", "Line Spacing", host);
  ui.linespacingStepper = stepper("linespacingStepper", "Line Spacing", VLLinespacingConvertor::kMinimum,
                                  VLLinespacingConvertor::kMaximum, VLLinespacingConvertor::kIncrement, host);
  for (QWidget* w : std::initializer_list<QWidget*>{ui.kerningLabel, ui.kerningField, ui.kerningStepper})
    numbers->addWidget(w);
  numbers->addStretch(1);
  for (QWidget* w : std::initializer_list<QWidget*>{ui.linespacingLabel, ui.linespacingField, ui.linespacingStepper})
    numbers->addWidget(w);
  layout->addLayout(numbers);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  // Each call of the factory below takes the next entry of kAlignCells, so the matrix's 1 x 3
  // cells must match the three entries.
  size_t next = 0;
  ui.alignMatrix = new vl::Matrix(1, 3, [&next]() -> QAbstractButton* {
    const AlignCell& cell = kAlignCells[next++];
    auto* button = new VLFlatButtonCell();
    button->setCheckable(true);
    button->setImageName(QString::fromUtf8(cell.image));
    button->setProperty("tag", cell.tag);
    button->setAccessibleName(localized(cell.toolTip));
    return button;
  }, host);
  ui.alignMatrix->setObjectName(QStringLiteral("alignMatrix"));
  ui.alignMatrix->setRadioMode(true);
  ui.alignMatrix->setCellSize(QSize(26, 24), QSize(2, 0));
  buttons->addWidget(ui.alignMatrix);
  buttons->addStretch(1);
  ui.fontsButton = new VLSharpButton(QStringLiteral("Fonts"), host);
  ui.fontsButton->setObjectName(QStringLiteral("fontsButton"));
  ui.fontsButton->localizeTitle();
  ui.fontsButton->setAccessibleName(localized("Show Fonts"));
  ui.editButton = new VLSharpButton(QStringLiteral("Edit"), host);
  ui.editButton->setObjectName(QStringLiteral("editButton"));
  ui.editButton->localizeTitle();
  ui.editButton->setAccessibleName(localized("Edit Text"));
  buttons->addWidget(ui.fontsButton);
  buttons->addWidget(ui.editButton);
  layout->addLayout(buttons);
  // Giving the focus to the section's host puts it in the text view.
  host->setFocusProxy(ui.textView);
  return ui;
}

// --- set-up -----------------------------------------------------------------------------------

VLTextSourceController::VLTextSourceController(VLWindowController* windowController, QWidget* host)
    : windowController_(windowController), ui_(buildTextInspector(host)) {
  // Entered before any notification can be sent, so isTextInspector already recognises this object
  // when the first one arrives.
  liveInspectors().insert(this);
  registerTextCommands();
  // 1. The convertors on the fields.
  kerningConvertor_ = std::make_unique<VLKerningConvertor>(ui_.kerningField);
  // Each convertor is tied to its field here and is later given only attributes, so the field must
  // show the new value before a conversion starts.
  linespacingConvertor_ = std::make_unique<VLLinespacingConvertor>(ui_.linespacingField);
  // 2. The fields' first values.
  ui_.kerningField->setText(VLKerningConvertor::stringForValue(0));
  ui_.kerningStepper->setDoubleValue(0);
  ui_.linespacingField->setText(VLLinespacingConvertor::stringForValue(1));
  ui_.linespacingStepper->setDoubleValue(1);
  // 3. The text view: the theme's colours, no undo of its own (the document's undo applies).
  QPalette palette = ui_.textView->palette();
  // All three groups are set, or the view would fall back to other colours when its window is
  // inactive or the view is disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, VLSkin::sharpBackgroundViewColor());
    palette.setColor(group, QPalette::Text, VLSkin::sharpTextColor());
  }
  ui_.textView->setPalette(palette);
  // The palette does not set the character format, so text typed next gets its colour here.
  ui_.textView->setTextColor(VLSkin::sharpTextColor());
  ui_.textView->setUndoRedoEnabled(false);
  // 4. Tool tips.
  for (const AlignCell& cell : kAlignCells)
    if (QAbstractButton* button = ui_.alignCellWithTag(cell.tag)) button->setToolTip(localized(cell.toolTip));
  ui_.fontsButton->setToolTip(localized("Show Fonts"));
  // Actions.
  QObject::connect(ui_.textView, &QTextEdit::textChanged, this, [this] { textDidChange(); });
  // Both signals are needed: a caret can move without a selection, and a selection can change
  // while the caret stays where it is.
  QObject::connect(ui_.textView, &QTextEdit::cursorPositionChanged, this, [this] { textViewDidChangeSelection(); });
  QObject::connect(ui_.textView, &QTextEdit::selectionChanged, this, [this] { textViewDidChangeSelection(); });
  for (QAbstractButton* cell : ui_.alignMatrix->cells())
    QObject::connect(cell, &QAbstractButton::clicked, this, [this, cell] { alignChange(cell); });
  // A field's text that is no number is logged and replaced by the stepper's value.
  const auto fieldAction = [this](VLTextField* field, std::optional<double> (*parse)(const QString&),
                                  QString (*format)(double), VLStepper* s,
                                  void (VLTextSourceController::*change)(QObject*, double)) {
    // editingFinished comes on Return and again when the focus leaves. The modified flag lets only
    // real edits through, and clearing it first keeps one entry from being applied twice.
    QObject::connect(field, &QLineEdit::editingFinished, this, [this, field, parse, format, s, change] {
      if (!field->isModified()) return;
      field->setModified(false);
      if (const std::optional<double> value = parse(field->text()))
        (this->*change)(field, *value);
      else
        field->setText(format(s->doubleValue()));
    });
    // Field and stepper pass themselves as sender, which lets kerningChange decide where the focus
    // goes.
    QObject::connect(s, &VLStepper::valueChanged, this, [this, s, change](double value) { (this->*change)(s, value); });
  };
  fieldAction(ui_.kerningField, &VLKerningConvertor::valueForString, &VLKerningConvertor::stringForValue,
              ui_.kerningStepper,
              &VLTextSourceController::kerningChange);
  fieldAction(ui_.linespacingField, &VLLinespacingConvertor::valueForString, &VLLinespacingConvertor::stringForValue,
              ui_.linespacingStepper,
              &VLTextSourceController::linespacingChange);
  QObject::connect(ui_.fontsButton, &QAbstractButton::clicked, this,
                   [this] { fontButton(QApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });
  QObject::connect(ui_.editButton, &QAbstractButton::clicked, this, [this] { editButton(); });
  // 5. Observers.
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  // The sender is compared at each delivery, so what counts is the canvas the window has at that
  // moment, not the one it had at construction.
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, nullptr, [this](const vl::Notification& n) {
    if (windowController_ && n.object == windowController_->canvas()) selectionDidChange();
  }));
  observations_.push_back(center.addObserver(VLShouldValidateTextNotification, nullptr, [this](const vl::Notification& n) {
    if (windowController_ && n.object && n.object == windowController_->document()) updateControls();
  }));
}

VLTextSourceController::~VLTextSourceController() {
  // The observers' callbacks capture this, so they are dropped before anything else of the object
  // goes.
  observations_.clear();
  liveInspectors().erase(this);
}

// The address is only looked up and never dereferenced, so the sender of a notification may be of
// another class.
bool VLTextSourceController::isTextInspector(const void* object) {
  return object && liveInspectors().count(static_cast<const VLTextSourceController*>(object)) > 0;
}

// --- the text ---------------------------------------------------------------------------------

vl::AttributedString VLTextSourceController::attributedString() const {
  return VLRichTextConvertor::text(*ui_.textView->document());
}

void VLTextSourceController::setAttributedString(const vl::AttributedString& text) {
  // Equal text is left alone, which keeps an edit from rebuilding the view when it comes back
  // through updateControls. Empty text is ignored, and the view keeps what it shows.
  if (text.length() == 0 || text == attributedString()) return;
  replaceShownText(text);
  updateKernelLandspacingControls();
}

// Replaces the whole document but keeps caret, selection and scroll position, so a format change
// does not seem to move the text. It sends no message; callers do that when the change is the
// user's.
void VLTextSourceController::replaceShownText(const vl::AttributedString& text) {
  QTextEdit* view = ui_.textView;
  const QTextCursor before = view->textCursor();
  const int anchor = before.anchor(), position = before.position();
  const int h = view->horizontalScrollBar()->value(), v = view->verticalScrollBar()->value();
  // Set before the document is touched: rebuilding it emits textChanged and the caret signals,
  // which would otherwise send a message for half-finished text.
  replacing_ = selecting_ = true;
  VLRichTextConvertor::setText(*view->document(), text, VLSkin::sharpTextColor());
  QTextCursor cursor(view->document());
  const int end = static_cast<int>(text.length());
  // Positions are cut to the new length: anchor 8 and caret 12 in a text of 10 become 8 and 10.
  // Setting the anchor first also preserves a selection made backwards.
  cursor.setPosition(std::min(anchor, end));
  cursor.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
  view->setTextCursor(cursor);
  // Restored after the caret, because setTextCursor scrolls to make the caret visible.
  view->horizontalScrollBar()->setValue(h);
  view->verticalScrollBar()->setValue(v);
  replacing_ = selecting_ = false;
}

// The size of the content, but at least the visible area. A text of 120.3 x 40 in a viewport of
// 200 x 30 gives 200 x 40, as its width of 121 + 1 is below 200.
QSize VLTextSourceController::getContSize() const {
  QTextDocument* document = ui_.textView->document();
  const QSize visible = ui_.textView->viewport()->size();
  const QSizeF needed = document->size();
  return {std::max(int(std::ceil(needed.width())) + 1, visible.width()),
          std::max(int(std::ceil(needed.height())), visible.height())};
}

// Aligns the whole text whatever is selected, then sends the change. Both the alignment cells and
// the "alignText:" command end here.
void VLTextSourceController::setTextAlignment(unsigned alignment) {
  textAlignment_ = alignment;
  const auto align = [alignment](vl::TextAttributes a) {
    // Starts from the run's own paragraph style, so line spacing and its other settings survive
    // the new alignment.
    vl::ParagraphStyle style = a.paragraphStyle.value_or(vl::ParagraphStyle{});
    style.alignment = static_cast<vl::TextAlignment>(alignment);
    a.paragraphStyle = style;
    return a;
  };
  const vl::AttributedString text = attributedString();
  if (text.length() == 0) {
    // Text typed next takes the alignment.
    QTextCursor cursor = ui_.textView->textCursor();
    // Without characters there is no run to carry the attribute, so the alignment is put on the
    // empty block at the caret.
    cursor.setBlockFormat(VLRichTextConvertor::blockFormat(align(vl::TextAttributes{}).paragraphStyle));
  } else {
    replaceShownText(converted(text, wholeText(text), align));
  }
  // Read from the caret's block, so it has to follow the change to the text.
  selectAlignmentCell();
  sendMessageAboutChanging();
}

// --- refresh ----------------------------------------------------------------------------------

void VLTextSourceController::updateControls() { updateControlsWithWindowController(windowController_); }

// Brings the selected layer's text into the view. Without a text layer the view keeps its text,
// and only the alignment cell is selected anew.
void VLTextSourceController::updateControlsWithWindowController(VLWindowController* windowController) {
  VLView* view = windowController ? windowController->canvas() : nullptr;
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  const std::shared_ptr<VL3DataSource> source = layer ? layer->dataSource() : nullptr;
  if (source && source->sourceType() == VL3DataSource::Text)
    if (auto text = std::dynamic_pointer_cast<VL3TextDataSource>(source)) setAttributedString(text->text());
  selectAlignmentCell();
}

void VLTextSourceController::selectAlignmentCell() {
  const QTextBlockFormat block = ui_.textView->textCursor().blockFormat();
  const std::optional<vl::ParagraphStyle> style = VLRichTextConvertor::paragraphStyle(block);
  // Natural alignment is left-to-right here: the left cell.
  const vl::TextAlignment alignment = style ? style->alignment : vl::TextAlignment::Natural;
  // Other alignments use their own number as the tag, so right (1) finds the cell with tag 1.
  const int tag = alignment == vl::TextAlignment::Natural ? 0 : static_cast<int>(alignment);
  ui_.alignMatrix->selectCell(ui_.alignCellWithTag(tag));
}

// Shows kerning and line spacing for the selected range, or leaves the controls as they are when
// displayedRange gives none.
void VLTextSourceController::updateKernelLandspacingControls() {
  const vl::AttributedString text = attributedString();
  const std::optional<vl::Range> range = VLRichTextConvertor::displayedRange(selectedRange(), text.length());
  if (!range) return;
  const VLRichTextConvertor::FieldDisplay kerning =
      VLRichTextConvertor::fieldDisplay(text, *range, &VLKerningConvertor::kerningOf);
  const VLRichTextConvertor::FieldDisplay linespacing =
      VLRichTextConvertor::fieldDisplay(text, *range, &VLLinespacingConvertor::linespacingOf);
  // An empty field means that the values in the range differ; the stepper still gets a number to
  // count on from.
  ui_.kerningField->setText(kerning.uniform ? VLKerningConvertor::stringForValue(kerning.value) : QString());
  ui_.linespacingField->setText(linespacing.uniform ? VLLinespacingConvertor::stringForValue(linespacing.value)
                                                    : QString());
  // Without the blockers, showing a value could come back as valueChanged and be written into the
  // text as if the user had set it.
  const QSignalBlocker k(ui_.kerningStepper), l(ui_.linespacingStepper);
  ui_.kerningStepper->setDoubleValue(kerning.value);
  ui_.linespacingStepper->setDoubleValue(linespacing.value);
}

void VLTextSourceController::selectionDidChange() {
  updateControls();
  VLView* view = windowController_ ? windowController_->canvas() : nullptr;
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  auto source = layer ? std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource()) : nullptr;
  // Stops for an empty text, so that the character at index 0 read below exists.
  if (!source || source->sourceType() != VL3DataSource::Text || source->text().length() == 0) return;
  // The first character's font stands for the whole text in the font manager; without a font
  // there, the manager keeps its selection.
  if (const std::optional<vl::FontDescriptor> font = source->text().attributesAtIndex(0).font)
    VLFontManager::sharedFontManager().setSelectedFont(vl::fontForDescriptor(*font), true);
}

// --- VLSourceControllerProtocol -------------------------------------------------------------------

vl::Value VLTextSourceController::selectedElement() const {
  // Packs the whole text, not the selected part, into a new archived text object under this
  // controller's header.
  return vl::Value(vl::Dictionary{
      {kHeaderKey, vl::Value(header())},
      {kObjectKey, vl::Value(std::make_shared<vl::AttributedStringObject>(vl::ArchivedText::from(attributedString())))}});
}

void VLTextSourceController::selectElement(const vl::Value& element) {
  // The header tells whose element it is; elements of another kind are ignored without a log
  // entry.
  if (!element.isDictionary() || element[kHeaderKey].stringValue() != header()) return;
  const std::optional<vl::AttributedString> text = textOfObject(element[kObjectKey]);
  if (!text) {
    VLLog("The text element carries no text");
    return;
  }
  // The message goes out only when the text really differs, so choosing the element already shown
  // causes no new change.
  if (*text != attributedString()) {
    replaceShownText(*text);
    sendMessageAboutChanging();
  }
  updateKernelLandspacingControls();
}

void VLTextSourceController::sendMessageAboutChanging() {
  vl::NotificationCenter::defaultCenter().postNotification(
      VLSourceElementDidChangedNotification, this, vl::Value(vl::Dictionary{{kSourceElementKey, selectedElement()}}));
}

void VLTextSourceController::setEditingControlsEnabled(bool enabled) {
  // The view becomes read-only and is not disabled, so its text can still be selected, copied and
  // scrolled.
  ui_.textView->setReadOnly(!enabled);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_.kerningField, ui_.kerningStepper, ui_.linespacingField,
                                                    ui_.linespacingStepper, ui_.alignMatrix, ui_.fontsButton,
                                                    ui_.editButton})
    w->setEnabled(enabled);
}

// --- actions ----------------------------------------------------------------------------------

vl::Range VLTextSourceController::selectedRange() const {
  // selectionStart is never greater than selectionEnd, even for a selection made backwards, so the
  // unsigned length cannot wrap.
  const QTextCursor cursor = ui_.textView->textCursor();
  return vl::Range{static_cast<uint64_t>(cursor.selectionStart()),
                   static_cast<uint64_t>(cursor.selectionEnd() - cursor.selectionStart())};
}

// The range must lie within the text. selecting_ keeps the caret signals from refreshing the
// fields while a change is under way.
void VLTextSourceController::selectRange(vl::Range range) {
  selecting_ = true;
  QTextCursor cursor(ui_.textView->document());
  cursor.setPosition(static_cast<int>(range.location));
  cursor.setPosition(static_cast<int>(range.max()), QTextCursor::KeepAnchor);
  ui_.textView->setTextCursor(cursor);
  selecting_ = false;
}

template <typename Convert>
void VLTextSourceController::convertRange(vl::Range range, const Convert& convert) {
  // The common last step of kerning, line spacing and font changes. It reads the text from the
  // view again, so earlier changes must already have been put there.
  replaceShownText(converted(attributedString(), range, convert));
  sendMessageAboutChanging();
}

void VLTextSourceController::alignChange(QAbstractButton* sender) {
  const std::vector<QAbstractButton*> cells = ui_.alignMatrix->cells();
  // Accepts only cells of this matrix, so the tag of some other button is never taken for an
  // alignment.
  if (!sender || std::find(cells.begin(), cells.end(), sender) == cells.end()) return;
  const int tag = sender->property("tag").toInt();
  if (tag < 0 || tag > 2) return;
  setTextAlignment(static_cast<unsigned>(tag));
}

// Applies a kerning value from the field or the stepper to the selection, or to the whole text
// when nothing is selected.
void VLTextSourceController::kerningChange(QObject* sender, double value) {
  // An entry of 1.237 becomes 1.24 before it is shown or applied, so field, stepper and text
  // agree.
  value = roundedFieldValue(value);
  const auto show = [this, value] {
    ui_.kerningField->setText(VLKerningConvertor::stringForValue(value));
    const QSignalBlocker blocker(ui_.kerningStepper);
    ui_.kerningStepper->setDoubleValue(value);
  };
  vl::AttributedString text = attributedString();
  // With no characters to convert, only the controls take the value, and no message is sent.
  if (text.length() == 0) {
    show();
    return;
  }
  // Text without kerning gets kerning 0 first, so that only the selection
  // ends with the new value.
  if (!text.attributesAtIndex(0).kerning) {
    text = converted(text, wholeText(text), [](vl::TextAttributes a) {
      a.kerning = 0;
      return a;
    });
    // Must be put into the view, because convertRange starts from the view's text and not from
    // this local copy.
    replaceShownText(text);
  }
  vl::Range range = selectedRange();
  if (range.length == 0) {
    ui_.textView->setFocus();
    // The whole text is really selected, not just converted, so the user sees what the value was
    // applied to.
    range = wholeText(text);
    selectRange(range);
  }
  // Comes before the conversion because the convertor works from the field, and after the steps
  // above because they may change what the controls show.
  show();
  convertRange(range, [this](const vl::TextAttributes& a) { return kerningConvertor_->convertAttributes(a); });
  // After a stepper click the focus goes back to the text; after an entry in the field it stays
  // there, so the user can go on typing numbers.
  if (sender != ui_.kerningField) ui_.textView->setFocus();
}

// Differs from kerningChange in that it ignores the sender and never moves the focus.
void VLTextSourceController::linespacingChange(QObject*, double value) {
  value = roundedFieldValue(value);
  ui_.linespacingField->setText(VLLinespacingConvertor::stringForValue(value));
  {
    // The stepper may be what sent this value, and setting it here must not start the same change
    // again.
    const QSignalBlocker blocker(ui_.linespacingStepper);
    ui_.linespacingStepper->setDoubleValue(value);
  }
  vl::AttributedString text = attributedString();
  if (text.length() == 0) return;
  vl::Range range = selectedRange();
  if (range.length == 0) {
    range = wholeText(text);
    selectRange(range);
  }
  if (!text.attributesAtIndex(0).paragraphStyle) {
    // A style with a multiple of 1.0 is single spacing, the same value the field starts with, so
    // it gives the conversion a defined start.
    text = converted(text, wholeText(text), [](vl::TextAttributes a) {
      a.paragraphStyle = vl::ParagraphStyle{};
      a.paragraphStyle->lineHeightMultiple = 1.0;
      return a;
    });
    replaceShownText(text);
  }
  // Line spacing belongs to paragraphs and not to characters, so the selection is mapped to a
  // paragraph range before the conversion.
  convertRange(VLRichTextConvertor::paragraphRange(text, range),
               [this](const vl::TextAttributes& a) { return linespacingConvertor_->convertAttributes(a); });
}

// A plain click opens the font panel on the text's font; a click with Alt held opens a file dialog
// for a post effect instead.
void VLTextSourceController::fontButton(bool alternate) {
  if (!alternate) {
    ui_.textView->setFocus();
    // changeFont needs the focus in the text view, and selecting everything shows what a choice in
    // the panel will affect.
    if (selectedRange().length == 0) ui_.textView->selectAll();
    VLFontPanel& panel = VLFontPanel::sharedFontPanel();
    const QTextCharFormat format = ui_.textView->textCursor().charFormat();
    panel.setPanelFont(format.font(), false);
    panel.show();
    panel.raise();
    return;
  }
  QWidget* window = ui_.textView->window();
  // postEffectDialog_ is set while a dialog is open, which limits each inspector to one.
  if (!window || !window->isActiveWindow() || postEffectDialog_) return;
  postEffectDialog_ = new QFileDialog(window, localized("Choose a post effect"));
  postEffectDialog_->setObjectName(QStringLiteral("postEffectDialog"));
  postEffectDialog_->setOption(QFileDialog::DontUseNativeDialog);
  postEffectDialog_->setFileMode(QFileDialog::ExistingFile);
  postEffectDialog_->setWindowModality(Qt::WindowModal);
  postEffectDialog_->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the result arrives here. The path is copied and the pointer cleared
  // before the choice is handled, because the dialog deletes itself on closing.
  QObject::connect(postEffectDialog_, &QFileDialog::finished, this, [this](int result) {
    std::optional<std::string> path;
    if (result == QDialog::Accepted && !postEffectDialog_->selectedFiles().isEmpty())
      path = postEffectDialog_->selectedFiles().front().toStdString();
    postEffectDialog_ = nullptr;
    postEffectFileChosen(path);
  });
  postEffectDialog_->open();
}

void VLTextSourceController::postEffectFileChosen(const std::optional<std::string>& path) {
  VL3Document* document = windowController_ ? windowController_->document() : nullptr;
  VLView* view = windowController_ ? windowController_->canvas() : nullptr;
  if (!document || !view) return;
  // Only the path is kept: the composition is never run here.
  document->prepareValidateViewAndControlsWithUndo();
  // The change has to lie between the prepare and the validate call, which enclose it as one
  // undoable step; the action name is set inside it as well. No path is stored as an empty value.
  document->setDataProviderFilter(path ? vl::Value(*path) : vl::Value(), view->selectedLayers());
  document->undoManager().setActionName(localized("Post Effect").toStdString());
  document->validateViewAndControlsWithUndo();
}

// Answers false when it did nothing, that is, when the text view lacks the focus or has no text.
// Unlike kerningChange it converts the whole text without selecting it.
bool VLTextSourceController::changeFont() {
  if (!ui_.textView->hasFocus() || attributedString().length() == 0) return false;
  vl::Range range = selectedRange();
  if (range.length == 0) range = wholeText(attributedString());
  convertRange(range, [](vl::TextAttributes a) {
    // Each run is converted from its own font, so a mixed selection keeps its differences where
    // the font manager changes only one trait.
    const vl::FontDescriptor font = a.font.value_or(vl::defaultFontDescriptor());
    const QFont shown = vl::fontForDescriptor(font);
    const QFont chosen = VLFontManager::sharedFontManager().convertFont(shown);
    // A run whose font does not change keeps its attributes untouched, so a run without a font
    // does not get the default one written into it.
    if (chosen == shown) return a;
    a.font = VLRichTextConvertor::fontDescriptor(chosen, font);
    return a;
  });
  return true;
}

void VLTextSourceController::editButton() {
  ui_.textView->setFocus();
  ui_.textView->selectAll();
}

void VLTextSourceController::textDidChange() {
  // Text put in by the controller itself is neither recoloured nor reported here.
  if (replacing_) return;
  // The view always shows the theme's colour; the model colours stay in the text.
  replacing_ = true;
  // Recolouring changes the document and can emit textChanged again; the flag around it stops this
  // method from calling itself without end.
  VLRichTextConvertor::setDisplayColor(*ui_.textView->document(), VLSkin::sharpTextColor());
  replacing_ = false;
  sendMessageAboutChanging();
}

void VLTextSourceController::textViewDidChangeSelection() {
  // While the controller rebuilds the text or sets a selection, the caret passes through positions
  // that the fields should not follow.
  if (selecting_ || replacing_) return;
  if (attributedString().length() > 0) updateKernelLandspacingControls();
}
