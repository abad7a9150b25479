// A monkey at the document window: a seeded random stream of what a person
// does (clicks and drags on the visible controls and the canvas, keys,
// menu commands, undo and redo, random clipboard payloads pasted), some
// thousands of them. Nothing may reach the event loop as an exception, and
// undoing everything must give the starting model back (redoing all the
// end's). The seed is printed; VELLORA_MONKEY_SEED replays it,
// VELLORA_MONKEY_ACTIONS sets the count, VELLORA_MONKEY_SECONDS the time
// after which the run stops early (120), and VELLORA_MONKEY_TRACE=1 prints
// every action as it is done.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Canvas/VLView.h"
#include "Canvas/VLViewPictureReader.h"
#include "Core3/VL3Document.h"
#include "Platform/AppKit/EventLoopGuard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Controls/VLURLOpener.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// An unset or empty variable gives the fallback, but text without leading digits gives 0:
// VELLORA_MONKEY_ACTIONS=abc runs no action at all.
unsigned long envNumber(const char* name, unsigned long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoul(text, nullptr, 10);
}

// Menu commands that leave the document window or the test's reach: other
// documents, files, the printer, the desktop's programs, the end.
bool isOutOfBounds(const QStringList& path) {
  // Titles are compared whole, case included and with the ampersands already taken out, so "Zoom"
  // is barred while "Zoom In" would pass. A command that gets a new title must be changed here
  // too.
  static const QStringList items = {
      "New", "Open...", "Open Recent", "Close", "Close Window", "Save", "Save As...", "Revert to Saved",
      "Quit", "Quit Vellora 3", "Exit", "Print...", "Page Setup...", "Sample Documents", "Send Feedback...",
      "Export...", "Export to Folder...", "Mail Page Picture...", "Mail...", "Minimize", "Zoom", "Full Screen"};
  // The Help menu is barred as a whole by its title, whatever it holds.
  if (path.front() == QLatin1String("Help")) return true;
  // One barred title at any depth bars the path, so what hangs below "Open Recent" need not be
  // listed.
  for (const QString& item : path)
    if (items.contains(item)) return true;
  return false;
}

// Takes out the mnemonic marks, so "&Edit" becomes "Edit". Paths are built and looked up again
// through this same function, which is what lets chooseMenu find what collectMenuItems wrote down.
QString plain(QString text) {
  text.remove(QLatin1Char('&'));
  return text;
}

// The enabled leaf items of the menu, validated as opening it does.
void collectMenuItems(QMenu* menu, QStringList path, std::vector<QStringList>& out) {
  // What fills a menu or enables its items on opening hangs on this signal. Without it the actions
  // would be read in the state of the last time the menu was shown.
  Q_EMIT menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
    QStringList here = path;
    here << plain(action->text());
    // This comes before the descent, so a barred submenu is dropped with everything below it and
    // does not even get its aboutToShow.
    if (isOutOfBounds(here)) continue;
    if (QMenu* sub = action->menu())
      collectMenuItems(sub, here, out);
    else
      out.push_back(here);
  }
}

bool isControl(QWidget* widget) {
  // The text editors must be recognised here, before the test for scroll areas below: QTextEdit
  // and QPlainTextEdit are scroll areas themselves and would be turned away by it.
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
      qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
      qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
    return true;
  if (qobject_cast<QAbstractScrollArea*>(widget)) return false;
  // Custom-drawn controls belong to no known class. They are taken for controls if they accept the
  // focus and have no child objects, which leaves out containers.
  return widget->focusPolicy() != Qt::NoFocus && widget->children().isEmpty();
}

// Whether the widget and its window can be seen and used now.
bool usable(QWidget* widget) {
  if (!widget->isVisible() || !widget->isEnabled() || widget->width() < 2 || widget->height() < 2) return false;
  // A visible widget can still lie wholly outside its window's rectangle. One that is partly
  // inside counts as usable, so a point picked in it may fall on the hidden part.
  const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return inWindow.intersects(widget->window()->rect());
}

// --- payloads for the clipboard ----------------------------------------------------

class Payloads {
 public:
  // The generator is the monkey's own, held by reference: each draw for a payload moves the action
  // sequence on, so one seed replays both. It must outlive this object.
  explicit Payloads(std::mt19937& random, std::string folder) : random_(random), folder_(std::move(folder)) {}

  // Copies of our own clipboard data seen during the run, to mutate.
  void remember(const QMimeData* data) {
    if (!data) return;
    for (const QString& format : data->formats()) {
      // The made-up payloads of next() carry this prefix too. Once pasted they are found on the
      // clipboard and kept like real copies, so mutations can pile up over a run.
      if (!format.startsWith(QLatin1String("application/x-vellora3-"))) continue;
      const QByteArray bytes = data->data(format);
      if (bytes.isEmpty() || bytes.size() > 256 * 1024) continue;
      // The oldest entry makes room for the 25th, so with the 256 KiB limit above at most 6 MiB
      // are held. Duplicates are not looked for.
      if (own_.size() >= 24) own_.erase(own_.begin());
      own_.push_back({format, bytes});
    }
  }

  // The caller gets ownership of the returned object; `described` is set in each case for the
  // action log.
  QMimeData* next(std::string& described) {
    auto* data = new QMimeData();
    // Kinds 8 and 9 draw from own_, so they are in the range only once something is remembered.
    // Otherwise the default case would call pick(0), which has no valid range.
    const int kind = pick(own_.empty() ? 8 : 10);
    switch (kind) {
      case 0: data->setText(randomText()); described = "text"; break;
      case 1:
        // The random texts go in unescaped, so a "<" or a quote among them can break the markup
        // around it.
        data->setHtml(QStringLiteral("<p style=\"font-size:%1pt\"><b>%2</b><img src=\"file:///etc/hostname\">%3</p>")
                          .arg(number()).arg(randomText(), randomText()));
        described = "HTML";
        break;
      case 2: data->setData(QStringLiteral("image/svg+xml"), maybeMutated(svg())); described = "SVG"; break;
      case 3: data->setData(QStringLiteral("image/png"), maybeMutated(png())); described = "PNG"; break;
      case 4: data->setData(QStringLiteral("application/pdf"), maybeMutated(pdf())); described = "PDF"; break;
      case 5: {
        // The counter gives each paste a file name of its own, so a file pasted earlier, which may
        // still be being read, is not overwritten.
        const QString path = QString::fromStdString(folder_) + QStringLiteral("/pasted-%1.svg").arg(counter_++);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(maybeMutated(svg()));
        // Closing writes out what is buffered before the URL is offered. If the file could not be
        // opened, the URL names a file that does not exist, which is a payload as well.
        file.close();
        data->setUrls({QUrl::fromLocalFile(path)});
        described = "an SVG file";
        break;
      }
      case 6: {
        // The URLs cover different ways for a picture to fail: a file that is no picture, one that
        // is missing, a local port, /dev/zero, whose bytes do not end, and a scheme that names no
        // file.
        static const char* const urls[] = {"file:///etc/hostname", "file:///nonexistent/picture.png",
                                           "http://127.0.0.1:9/picture.png", "file:///dev/zero", "mailto:someone"};
        data->setUrls({QUrl(QString::fromLatin1(urls[pick(5)]))});
        described = "a URL";
        break;
      }
      case 7: {
        static const char* const types[] = {"VelloraLayerPboardType", "VelloraPboardType", "VLShapePboardType",
                                            "VLStyleUnitPboardType", "ContextFilenamesPBoardType"};
        const QString type = QStringLiteral("application/x-vellora3-") + QString::fromLatin1(types[pick(5)]);
        // The size holds a finite double close to the largest there is: 1e308 doubled is already
        // infinite. The list goes through mutated() each time, so it may also arrive as broken
        // XML.
        data->setData(type, mutated(QByteArray(
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>title</key>"
                                "<string>x</string><key>size</key><string>{10, 1e308}</string></dict></array></plist>")));
        described = "made-up " + type.toStdString();
        break;
      }
      default: {
        // Kind 8 pastes a remembered copy byte for byte, kind 9 damages it first. own_ is not
        // empty here, as next() draws these kinds only then.
        const auto& [format, bytes] = own_[static_cast<size_t>(pick(static_cast<int>(own_.size())))];
        data->setData(format, kind == 8 ? bytes : mutated(bytes));
        described = (kind == 8 ? "copied " : "mutated ") + format.toStdString();
        break;
      }
    }
    return data;
  }

 private:
  // Gives 0 to n - 1 with both ends included; n must be at least 1. The literal counts passed in
  // this class must match the tables they index.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  QString number() {
    static const char* const odd[] = {"0", "-1", "1e308", "-1e308", "inf", "nan", "1e-308", "2147483648", "3.5", ""};
    // One number in three comes from the odd ones, such as 2147483648, one past the largest 32-bit
    // int. The rest run from -50 to 349, as pick(400) gives 0 to 399.
    if (pick(3) == 0) return QString::fromLatin1(odd[pick(10)]);
    return QString::number(pick(400) - 50);
  }

  QString randomText() {
    // Besides plain letters there are pieces that make text layout hard: a combining accent,
    // right-to-left characters, a character that takes two UTF-16 units, a line separator, and
    // characters with a meaning in markup.
    static const QString pieces[] = {"A", "z", " ", "\n", "\t", "\u00e9", "\u05d0", "\u0301", "\U0001F600",
                                     "\u200f", "<", "&amp;", "%@", "\\", "\"", "W", "fi", "\u2028"};
    QString text;
    // Zero pieces are possible, so the text can be empty.
    const int n = pick(40);
    for (int i = 0; i < n; ++i) text += pieces[pick(18)];
    return text;
  }

  QByteArray svg() {
    QString body;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) {
      switch (pick(5)) {
        case 0: body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"red\"/>")
                            .arg(number(), number(), number(), number(), number()); break;
        case 1: body += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" style=\"fill:hsl(%4,50%,50%)\"/>")
                            .arg(number(), number(), number(), number()); break;
        case 2: body += QStringLiteral("<path d=\"M%1 %2 A%3 %4 0 1 1 %5 %6 Z\" stroke=\"#abc\"/>")
                            .arg(number(), number(), number(), number(), number(), number()); break;
        // "#a" is defined only by the gradient of the default case. The reference therefore leads
        // nowhere or to something that is not a shape, and a reader has to cope with both.
        case 3: body += QStringLiteral("<g transform=\"scale(%1) rotate(%2)\"><use href=\"#a\"/></g>").arg(number(), number()); break;
        default: body += QStringLiteral("<defs><linearGradient id=\"a\"><stop offset=\"%1\"/></linearGradient></defs>")
                             .arg(number()); break;
      }
    }
    // Either a viewBox or a width and height is given, not both, so the reader has to work out the
    // picture's size in two ways, from odd numbers too.
    QString head = pick(2) ? QStringLiteral(" viewBox=\"0 0 %1 %2\"").arg(number(), number())
                           : QStringLiteral(" width=\"%1\" height=\"%2\"").arg(number(), number());
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"%1>%2</svg>").arg(head, body).toUtf8();
  }

  QByteArray png() {
    QImage image(1 + pick(48), 1 + pick(48), QImage::Format_ARGB32);
    // QColor::fromRgb ignores the alpha bits, so the picture is opaque although its format has an
    // alpha channel.
    image.fill(QColor::fromRgb(static_cast<QRgb>(random_())));
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  QByteArray pdf() {
    // The numbers are used as a scaling matrix and a triangle. "inf", "nan" or "1e308" are not PDF
    // numbers, so even an unmutated page can have a faulty content stream.
    const QByteArray content = QStringLiteral("q %1 0 0 %2 0 0 cm 0 0 m %3 %4 l %5 %6 c h f Q")
                                   .arg(number(), number(), number(), number(), number(), number())
                                   .toLatin1();
    // There is no cross-reference table, so a reader has to find the objects by scanning. The
    // stream's length is the true byte count of `content`, so without mutation the stream's end is
    // where Length says.
    QByteArray out = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                     "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                     "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " +
                     number().toLatin1() + " 200]/Contents 4 0 R>>endobj\n4 0 obj<</Length " +
                     QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    return out;
  }

  QByteArray maybeMutated(const QByteArray& bytes) { return pick(3) == 0 ? mutated(bytes) : bytes; }

  // Works on its own copy. A truncation at 0 empties the data, and the loop then ends, since pick
  // needs at least one byte to choose from.
  QByteArray mutated(QByteArray bytes) {
    const int edits = 1 + pick(6);
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
      const int at = pick(static_cast<int>(bytes.size()));
      switch (pick(5)) {
        case 0: bytes[at] = static_cast<char>(random_()); break;
        case 1: bytes.truncate(at); break;
        // Repeats a slice of up to 64 bytes elsewhere in the data, such as a doubled tag. mid()
        // cuts the slice short at the end of the data.
        case 2: bytes.insert(at, bytes.mid(pick(static_cast<int>(bytes.size())), 1 + pick(64))); break;
        case 3: bytes.remove(at, 1 + pick(16)); break;
        // Splices in a long decimal number. The 32-bit draw is widened before the multiplication,
        // so the product, up to about 4.3e15, fits in 64 bits while being far too big for an int.
        default: bytes.insert(at, QByteArray::number(static_cast<qlonglong>(random_()) * 1000003)); break;
      }
    }
    return bytes;
  }

  std::mt19937& random_;
  std::string folder_;
  int counter_ = 0;
  std::vector<std::pair<QString, QByteArray>> own_;
};

// --- the monkey -----------------------------------------------------------------------

class Monkey {
 public:
  // Both generators come from the one seed, so a single number replays the run. The constant only
  // sets the answers on another sequence than the actions.
  Monkey(Story& story, unsigned long seed)
      : story_(story), random_(seed), answers_(seed ^ 0x5bd1e995u), payloads_(random_, story.folder()) {
    window_ = story.window();
    main_ = window_->mainWindow();
    // Every 10 ms the guard looks for something to answer. It turns only while run() is going; the
    // undo and redo walk at the end of the test goes without it.
    guard_.setInterval(10);
    QObject::connect(&guard_, &QTimer::timeout, [this] { answerWhatShows(); });
  }

  // Stops early once `seconds` have gone by (a busy machine), so that the
  // run stays bounded; the count done is printed for the replay.
  void run(unsigned long actions, double seconds) {
    QElapsedTimer clock;
    clock.start();
    // The guard must be running before the first action: one that opens a modal dialog does not
    // return until something closes that dialog, and the timer firing in the nested loop is what
    // does it.
    guard_.start();
    // The time is looked at between actions, so the last one and its settling may run past the
    // limit. With a limit of 0 seconds nothing is done.
    for (unsigned long i = 0; i < actions && !stopped() && clock.elapsed() < seconds * 1000; ++i) {
      // Set before the action, so that notes and faults raised during it carry its number. If the
      // run ends after action 412, done() is 412, and a replay with that count ends at the same
      // action.
      number_ = i + 1;
      act();
      settle();
    }
    guard_.stop();
  }

  // The first fault ends the run, which keeps the cause among the last lines of the log. Fatal
  // test failures raised in helpers count too, non-fatal ones do not.
  bool stopped() const { return !faults_.empty() || testing::Test::HasFatalFailure(); }
  void fault(const std::string& what) { faults_.push_back("action " + std::to_string(number_) + ": " + what); }
  const std::vector<std::string>& faults() const { return faults_; }
  std::string recent() const {
    std::ostringstream out;
    for (const std::string& line : recent_) out << "  " << line << "\n";
    return out.str();
  }
  unsigned long done() const { return number_; }

  // Puts the focus on the canvas (the keyboard's Undo and Redo are the
  // document's there) and presses the keys.
  void pressOnCanvas(const QKeySequence& keys) {
    // Without a canvas the keys are still pressed, with the focus left where it is.
    if (VLView* canvas = window_->canvas()) canvas->setFocus(Qt::OtherFocusReason);
    story_.person().press(keys, main_);
  }

 private:
  // The order and number of draws are part of the replay: adding, dropping or moving one changes
  // every later action for a given seed. n must be at least 1, so callers turn away empty lists
  // first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }
  // The answers to dialogs and pop-ups draw from a generator of their own:
  // when they come depends on timing, and the actions must not.
  int pickAnswer(int n) { return std::uniform_int_distribution<int>(0, n - 1)(answers_); }

  void note(const std::string& what) {
    std::string line = std::to_string(number_) + " " + what;
    // Any value of the variable turns the trace on, even 0. The line is flushed at once so that
    // the last action is known if the process dies in it.
    if (std::getenv("VELLORA_MONKEY_TRACE")) {
      std::fprintf(stderr, "monkey %s\n", line.c_str());
      std::fflush(stderr);
    }
    recent_.push_back(std::move(line));
    // Answers to dialogs and pop-ups are noted as lines too, so the 25 lines may cover fewer than
    // 25 actions.
    if (recent_.size() > 25) recent_.pop_front();
  }

  // Four independent draws, made whatever comes out. About 65% of the results have no modifier
  // (0.85 * 0.9 * 0.9 * 0.95).
  Qt::KeyboardModifiers modifiers() {
    Qt::KeyboardModifiers m;
    if (chance(15)) m |= Qt::ShiftModifier;
    if (chance(10)) m |= Qt::ControlModifier;
    if (chance(10)) m |= Qt::AltModifier;
    if (chance(5)) m |= Qt::MetaModifier;
    return m;
  }

  // The lower bound of 1 keeps pick within its range for a widget without width or height.
  QPoint pointIn(QWidget* widget) { return QPoint(pick(std::max(1, widget->width())), pick(std::max(1, widget->height()))); }

  void act() {
    // The limits are running totals: 30% canvas, 25% controls, 12% keys, 10% menus, 10% undo or
    // redo, 13% paste. A roll of 54 is a control, 55 a key. An action that finds nothing to work
    // on returns quietly and still counts.
    const int roll = pick(100);
    if (roll < 30) canvasAction();
    else if (roll < 55) controlAction();
    else if (roll < 67) keyAction();
    else if (roll < 77) menuAction();
    else if (roll < 87) undoOrRedo();
    else pasteAction();
  }

  // The part of the canvas the scroll view shows.
  QRect shownCanvas(VLView* canvas) {
    QRect shown = canvas->rect();
    // The viewport's corner is mapped into canvas coordinates, which needs the canvas to lie
    // inside the viewport. With a 400 by 300 viewport scrolled to 300,200 the result is the 400 by
    // 300 rectangle at 300,200, cut to the canvas.
    if (auto* area = window_->ui().canvasScrollView)
      shown = shown.intersected(QRect(canvas->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size()));
    return shown;
  }

  void canvasAction() {
    VLView* canvas = window_->canvas();
    if (!canvas || !usable(canvas)) return;
    const QRect shown = shownCanvas(canvas);
    // An empty rectangle would give the lambda below a range without values.
    if (shown.isEmpty()) return;
    auto at = [&] { return shown.topLeft() + QPoint(pick(shown.width()), pick(shown.height())); };
    const Qt::KeyboardModifiers m = modifiers();
    const int kind = pick(10);
    const QPoint from = at();
    if (kind < 4) {
      note("click on the canvas at " + std::to_string(from.x()) + "," + std::to_string(from.y()));
      story_.person().click(canvas, from, m);
    } else if (kind < 8) {
      // Half of the drags are short, up to 40 pixels each way, and may end outside the shown part.
      // The others end anywhere within it.
      QPoint to = chance(50) ? from + QPoint(pick(81) - 40, pick(81) - 40) : at();
      note("drag on the canvas from " + std::to_string(from.x()) + "," + std::to_string(from.y()) + " to " +
           std::to_string(to.x()) + "," + std::to_string(to.y()));
      story_.person().drag(canvas, from, to, m, 2 + pick(6));
    } else if (kind == 8) {
      note("double click on the canvas at " + std::to_string(from.x()) + "," + std::to_string(from.y()));
      story_.person().doubleClick(canvas, from, m);
    } else {
      note("right click on the canvas at " + std::to_string(from.x()) + "," + std::to_string(from.y()));
      story_.person().click(canvas, from, m, Qt::RightButton);
    }
  }

  void controlAction() {
    std::vector<QWidget*> controls;
    VLView* canvas = window_->canvas();
    // The list is built anew for each action, since earlier ones show, hide and disable controls.
    // The canvas and what lies in it are left to canvasAction.
    for (QWidget* widget : main_->findChildren<QWidget*>())
      if (widget != canvas && !(canvas && canvas->isAncestorOf(widget)) && isControl(widget) && usable(widget))
        controls.push_back(widget);
    if (controls.empty()) return;
    QWidget* control = controls[static_cast<size_t>(pick(static_cast<int>(controls.size())))];
    const std::string name = story::spokenName(control).toStdString() + " (" + control->metaObject()->className() + ")";
    story::Person& person = story_.person();
    // Sliders are always dragged and draw no chance. Any other control is dragged in 15% of cases,
    // before its kind is looked at, so text fields and buttons get drags too.
    if (qobject_cast<QAbstractSlider*>(control) || chance(15)) {
      const QPoint from = pointIn(control), to = pointIn(control);
      note("drag in " + name);
      person.drag(control, from, to, {}, 3);
    } else if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control)) {
      // Values a field must take or refuse: negative, huge, not a number, a decimal comma, a
      // negative zero.
      static const char* const texts[] = {"0", "-5", "12.5", "1e9", "abc", "", "100000", "-0", "3,5", "nan"};
      note("enter a value in " + name);
      person.enterText(control, QString::fromLatin1(texts[pick(10)]), chance(80));
    } else if (qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
      static const char* const texts[] = {"A", "Hello", " ", "xyz", "1"};
      note("type into " + name);
      // type() names no widget, so it is this click that aims the text at the control.
      person.click(control, pointIn(control));
      person.type(QString::fromUtf8(texts[pick(5)]));
    } else {
      note("click on " + name);
      person.click(control, chance(70) ? QPoint(-1, -1) : pointIn(control));
    }
  }

  void keyAction() {
    static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Delete,
                               Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space,
                               Qt::Key_A,    Qt::Key_Z,     Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_1};
    static const QKeySequence::StandardKey standard[] = {QKeySequence::Copy,      QKeySequence::Cut,
                                                         QKeySequence::SelectAll, QKeySequence::Delete,
                                                         QKeySequence::Deselect,  QKeySequence::ZoomIn,
                                                         QKeySequence::ZoomOut};
    if (chance(35)) {
      const QKeySequence sequence(standard[pick(7)]);
      note("press " + sequence.toString().toStdString());
      // Unlike pressOnCanvas this does not move the focus, so the keys act wherever earlier
      // actions left it, in a text field for instance.
      story_.person().press(sequence, main_);
      return;
    }
    const int key = keys[pick(15)];
    // Control is taken out so that A and Z stay plain keys here and do not turn into Ctrl+A or
    // Ctrl+Z. Undo and redo have an action of their own.
    Qt::KeyboardModifiers m = modifiers() & ~Qt::ControlModifier;
    const QKeySequence sequence(QKeyCombination(m, Qt::Key(key)));
    note("press " + sequence.toString().toStdString());
    story_.person().press(sequence, main_);
  }

  void menuAction() {
    // Collected anew each time, because which items are enabled depends on what the earlier
    // actions did.
    std::vector<QStringList> items;
    for (QAction* top : main_->menuBar()->actions())
      if (QMenu* menu = top->menu(); menu && top->isVisible() && !isOutOfBounds({plain(top->text())}))
        collectMenuItems(menu, {plain(top->text())}, items);
    if (items.empty()) return;
    const QStringList item = items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
    note("choose " + item.join(" > ").toStdString());
    chooseMenu(item);
  }

  // Opens the menu bar's menu and clicks through to the item, as a person
  // does; a menu that does not open in time (a busy machine) is let go.
  void chooseMenu(const QStringList& path) {
    activateMain();
    QMenuBar* bar = main_->menuBar();
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
      if (plain(action->text()) == path.front()) top = action;
    if (!top || !top->menu()) return;
    QMenu* menu = top->menu();
    // A click on a title closes its menu when the bar was already open: a person clicks again.
    for (int attempt = 0; attempt < 2 && !menu->isVisible(); ++attempt) {
      // The second attempt is made only if the menu is still hidden after half a second, since a
      // further click on an open menu's title would close it.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
      story::waitFor([menu] { return menu->isVisible(); }, 500);
    }
    // For a path of three titles the first round hovers over the second title and opens its
    // submenu, and the second round clicks the third. For "Edit", "Paste" there is one round,
    // which clicks at once.
    for (int i = 1; i < path.size(); ++i) {
      if (!story::waitFor([menu] { return menu->isVisible(); }, 1000)) {
        // Giving up here is noted but is no fault; settle() closes whatever was left open.
        note("  the menu " + path.mid(0, i).join(" > ").toStdString() + " did not open");
        return;
      }
      QAction* item = nullptr;
      for (QAction* action : menu->actions())
        if (!action->isSeparator() && plain(action->text()) == path[i]) item = action;
      // Opening the menu validates it again, so an item that was enabled when the list was
      // collected may be gone or disabled by now.
      if (!item || !item->isEnabled()) return;
      const QPoint at = menu->actionGeometry(item).center();
      QTest::mouseMove(menu, at);
      if (i + 1 < path.size() && item->menu()) {
        QMenu* sub = item->menu();
        // Hovering normally opens a submenu after a short delay. If it has not done so within a
        // second, a click opens it; the next round waits for it once more.
        if (!story::waitFor([sub] { return sub->isVisible(); }, 1000)) QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        menu = sub;
      } else {
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
      }
    }
    QApplication::processEvents();
  }

  void activateMain() {
    if (main_->isActiveWindow()) return;
    main_->activateWindow();
    // The result is not looked at: after a second without activation the caller goes on, and a
    // menu that then fails to open is handled there.
    story::waitFor([this] { return main_->isActiveWindow(); }, 1000);
  }

  void undoOrRedo() {
    const bool undo = chance(65);
    // One time in five the key is pressed in a row of one to five. Presses beyond what can be
    // undone or redone are allowed.
    const int times = chance(80) ? 1 : 1 + pick(5);
    note(std::string(undo ? "undo" : "redo") + " x" + std::to_string(times));
    for (int i = 0; i < times; ++i) pressOnCanvas(undo ? QKeySequence::Undo : QKeySequence::Redo);
  }

  void pasteAction() {
    std::string described;
    QMimeData* data = payloads_.next(described);
    // The clipboard takes ownership of the data, so it is not deleted here. It stays there after
    // the paste and is seen again by settle().
    QGuiApplication::clipboard()->setMimeData(data);
    note("paste " + described);
    if (chance(50))
      chooseMenu({"Edit", "Paste"});
    else
      pressOnCanvas(QKeySequence::Paste);
  }

  // After each action: what it left open is closed, our copied data is kept
  // for mutation, and other documents it opened are closed.
  void settle() {
    // A picture read on a worker lands first.
    if (!story::waitFor([] { return VLViewPictureReader::pendingCount() == 0; }, 20000))
      fault("a picture read did not end");
    // Pop-ups and dialogs the action opened are answered as they show.
    story::waitFor([] { return !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }, 2000);
    // What is still open is closed as a person closes it: Escape.
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) {
      // The active pop-up is asked for anew each time, since closing a submenu makes its parent
      // the active one. The bound of ten keeps a pop-up that ignores Escape from holding up the
      // run.
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      QApplication::processEvents();
    }
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window != main_ && window->windowType() != Qt::ToolTip &&
          !qobject_cast<QMenu*>(window))
        window->close();
    // Read after the action has finished, so that what a Copy or Cut put there is caught before a
    // later paste replaces it. The data still belongs to the clipboard.
    payloads_.remember(QGuiApplication::clipboard()->mimeData());
    // The monkey keeps both window pointers from its construction, so it cannot go on with another
    // window; the fault ends the run. The first comparison comes first so that a replaced
    // controller is not dereferenced.
    if (story_.window() != window_ || !window_->mainWindow()->isVisible()) fault("the document window was replaced or closed");
  }

  // Answers dialogs and pop-ups as they show, also inside the nested event
  // loops of modal ones. What blocks (a click that opens another dialog) is
  // done from a timer of its own, so that this one keeps turning.
  void answerWhatShows() {
    // A click is already queued but not yet delivered. Answering now would queue a second one for
    // the same dialog or pop-up.
    if (busy_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      // The count of ticks starts over for each new dialog. As lastDialog_ turns null when its
      // dialog is deleted, a new one at the same address is not mistaken for it.
      if (dialog != lastDialog_) {
        lastDialog_ = dialog;
        dialogTicks_ = 0;
      }
      // File and colour dialogs are cancelled at once. Any other dialog gets a click at ticks 1,
      // 6, 11, 16, 21 and 26 and is rejected at tick 31, so one that keeps refusing its answers
      // cannot hold the run.
      if (++dialogTicks_ > 30 || qobject_cast<QFileDialog*>(dialog) || qobject_cast<QColorDialog*>(dialog)) {
        dialog->reject();
        return;
      }
      if (dialogTicks_ % 5 != 1) return;
      std::vector<QAbstractButton*> buttons;
      // Buttons in other windows that are children of the dialog are left out, as the dialog's
      // modality may not be what governs them.
      for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->isEnabled() && button->window() == dialog) buttons.push_back(button);
      if (buttons.empty()) {
        dialog->reject();
        return;
      }
      // The dialog may close and delete its button before the queued click is delivered, so the
      // pointer is a guarded one and tested again then.
      QPointer<QAbstractButton> button = buttons[static_cast<size_t>(pickAnswer(static_cast<int>(buttons.size())))];
      note("  the dialog \"" + dialog->windowTitle().toStdString() + "\": " + plain(button->text()).toStdString());
      later([button] {
        if (button) QTest::mouseClick(button, Qt::LeftButton);
      });
      return;
    }
    if (modal && modal->isVisible()) {
      modal->close();
      return;
    }
    QWidget* popUp = QApplication::activePopupWidget();
    if (!popUp) return;
    // In 60% of cases an item is chosen. Otherwise, or if no item is allowed, control falls
    // through to the Escape at the end.
    if (auto* menu = qobject_cast<QMenu*>(popUp); menu && pickAnswer(100) < 60) {
      std::vector<QAction*> actions;
      for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
            !isOutOfBounds({plain(action->text())}))
          actions.push_back(action);
      if (!actions.empty()) {
        QAction* action = actions[static_cast<size_t>(pickAnswer(static_cast<int>(actions.size())))];
        note("  the pop-up item \"" + plain(action->text()).toStdString() + "\"");
        QPointer<QMenu> shown = menu;
        // The place is worked out now, while the menu is known to be shown; the queued click
        // checks again that it still is.
        const QPoint at = menu->actionGeometry(action).center();
        later([shown, at] {
          if (shown && shown->isVisible()) QTest::mouseClick(shown, Qt::LeftButton, {}, at);
        });
        return;
      }
    }
    // This is how the open list of a combo box looks: a pop-up with an item view in it.
    if (popUp->findChild<QAbstractItemView*>() && pickAnswer(100) < 60) {
      QAbstractItemView* list = popUp->findChild<QAbstractItemView*>();
      const int rows = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
      if (rows > 0) {
        const QModelIndex item = list->model()->index(pickAnswer(rows), 0, list->rootIndex());
        // An item scrolled out of sight has a rectangle outside the viewport, and a click there
        // would miss it, so the list is scrolled before the rectangle is asked for.
        list->scrollTo(item);
        const QPoint at = list->visualRect(item).center();
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view.
        QPointer<QWidget> viewport = list->viewport();
        note("  the list item " + std::to_string(item.row()));
        later([viewport, at] {
          if (viewport && viewport->isVisible()) QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        });
        return;
      }
    }
    QTest::keyClick(popUp, Qt::Key_Escape);
  }

  void later(std::function<void()> what) {
    busy_ = true;
    QTimer::singleShot(0, [this, what = std::move(what)] {
      // Cleared before the click, not after: the click may open a modal dialog and not return
      // until that is closed. With busy_ still set the guard would leave the dialog unanswered for
      // good.
      busy_ = false;
      what();
    });
  }

  Story& story_;
  // Must stay declared before payloads_, which takes a reference to it at construction; members
  // are built in the order of declaration.
  std::mt19937 random_;
  std::mt19937 answers_;
  Payloads payloads_;
  VLWindowController* window_ = nullptr;
  QMainWindow* main_ = nullptr;
  QTimer guard_;
  bool busy_ = false;
  QPointer<QDialog> lastDialog_;
  int dialogTicks_ = 0;
  unsigned long number_ = 0;
  std::deque<std::string> recent_;
  std::vector<std::string> faults_;
};

// Presses Undo (Redo) on the canvas until the undo manager's count comes
// down (up) to `count`, or nothing moves.
void pressUntil(Monkey& monkey, vl::UndoManager& undo, bool undoing, size_t count) {
  // Counts the presses that changed nothing over the whole walk, not in a row. The fourth ends it,
  // so a key that is swallowed now and then does not stop the walk, and one without effect does
  // not loop for ever.
  size_t stuck = 0;
  while (undoing ? (undo.undoCount() > count && undo.canUndo()) : (undo.undoCount() < count && undo.canRedo())) {
    const size_t before = undoing ? undo.undoCount() : undo.redoCount();
    // The walk goes through the keyboard and not straight to the undo manager, so the window's own
    // Undo and Redo commands are tested with it.
    monkey.pressOnCanvas(undoing ? QKeySequence::Undo : QKeySequence::Redo);
    const size_t after = undoing ? undo.undoCount() : undo.redoCount();
    if (after == before && ++stuck > 3) break;
  }
}

TEST(MonkeyStory, ThousandsOfRandomActionsLeaveTheDocumentWhole) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  Story story("monkey");
  story.endWithoutUndoWalk();
  story::closeWelcomeWindow(story);
  ASSERT_NE(story.document(), nullptr);

  // Without a seed given, the screen's width goes into it, so screens of different widths get
  // different runs. The seed printed below is the final sum, and giving it back replaces the sum
  // and is not added to.
  const unsigned long seed = envNumber("VELLORA_MONKEY_SEED", 20261228 + static_cast<unsigned long>(story::app::screenSize().width()));
  const unsigned long actions = envNumber("VELLORA_MONKEY_ACTIONS", 1000);
  std::fprintf(stderr, "monkey: seed %lu, %lu actions (replay with VELLORA_MONKEY_SEED=%lu)\n", seed, actions, seed);
  std::fflush(stderr);

  // Links and mail stay inside the test; exceptions at the event loop are faults.
  std::vector<std::string> opened;
  VLURLOpener::setHandler([&opened](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
  Monkey monkey(story, seed);
  // The new handler refers to the monkey, which dies with this test, so the previous one is put
  // back on both ways out.
  vl::EventLoopGuard::Handler previous = vl::EventLoopGuard::handler();
  vl::EventLoopGuard::setHandler([&monkey](const vl::EventFault& fault) {
    monkey.fault("an exception reached the event loop: " + fault.what + " (" + fault.action + ")");
  });

  VL3Document* document = story.document();
  vl::UndoManager& undo = document->undoManager();
  const vl::Value startModel = story.model();
  // The walk goes back to this count, not to zero, as steps may already be on the stack before the
  // first action.
  const size_t startCount = undo.undoCount();

  QElapsedTimer clock;
  clock.start();
  monkey.run(actions, static_cast<double>(envNumber("VELLORA_MONKEY_SECONDS", 120)));
  VLURLOpener::setHandler({});
  std::fprintf(stderr, "monkey: %lu actions in %.1f s (replay with VELLORA_MONKEY_SEED=%lu VELLORA_MONKEY_ACTIONS=%lu)\n",
               monkey.done(), clock.elapsed() / 1000.0, seed, monkey.done());

  for (const std::string& fault : monkey.faults())
    ADD_FAILURE() << fault << "\nseed " << seed << " (replay with VELLORA_MONKEY_SEED=" << seed
                  << "), the last actions:\n" << monkey.recent();
  // The undo manager belongs to the document held since the start. If the story has another one
  // now, neither the manager nor the start's model can be used for the walk.
  if (!monkey.faults().empty() || story.document() != document) {
    vl::EventLoopGuard::setHandler(previous);
    return;
  }

  // Model and count are taken before the undo walk, which changes both; the redo walk is measured
  // against them.
  const vl::Value endModel = story.model();
  const size_t endCount = undo.undoCount();
  std::fprintf(stderr, "monkey: %zu undo steps to take back, %zu layers at the end\n", endCount - startCount,
               document->layers().size());
  pressUntil(monkey, undo, true, startCount);
  // The checks from here on do not end the test, so after a short or wrong undo the models are
  // still compared and the redo walk is still made.
  EXPECT_EQ(undo.undoCount(), startCount) << "Undo stopped short of the start at \"" << undo.undoActionName()
                                         << "\" (undo " << (undo.canUndo() ? "enabled" : "disabled") << ", "
                                         << undo.groupingLevel() << " groups open); seed " << seed;
  const std::string undone = story::firstDifference(startModel, story.model());
  EXPECT_EQ(undone, "") << "undoing everything does not give the start's model; seed " << seed
                        << " (replay with VELLORA_MONKEY_SEED=" << seed << "), the last actions:\n" << monkey.recent();
  pressUntil(monkey, undo, false, endCount);
  EXPECT_EQ(undo.undoCount(), endCount) << "Redo stopped short of the end; seed " << seed;
  const std::string redone = story::firstDifference(endModel, story.model());
  EXPECT_EQ(redone, "") << "redoing everything does not give the end's model; seed " << seed
                        << " (replay with VELLORA_MONKEY_SEED=" << seed << ")";
  // An undo or redo that throws is the cause of a walk that stops short.
  vl::EventLoopGuard::setHandler(previous);
  // A fault from the run has already ended the test above, so what is listed here arose during the
  // walk. The action number in it is that of the last action done.
  for (const std::string& fault : monkey.faults())
    ADD_FAILURE() << "while everything was undone and redone, after " << fault << "; seed " << seed;
}

}  // namespace
