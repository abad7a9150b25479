/*
 * Runs user stories against the live application: each step performs an action and is then checked
 * for what the screen shows, what was logged, how the page exports, how it saves and reopens, and
 * how it undoes. Two marks, snapshots of model, canvas picture, edited state and undo depth, carry
 * the state between steps: one from the start of the story and one from the end of the step
 * before. The undo check walks back to a mark and forward again, so the document should end a step
 * as its action left it. The final walk to the start mark runs once, on request or on destruction,
 * and problems become test failures there and after each step. The front window is looked up anew
 * on each use, so the story follows whichever document window is in front.
 */
#include "Stories/Support/Story.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Core3/VL3Document.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/TestEnvironment.h"
#include "Window/VLWindowController.h"

namespace story {

// Gives the word used in failure messages. The switch has no default label, so a compiler that
// warns about unhandled enumerators points here when one is added; "?" answers a value without a
// case.
const char* checkName(Check check) {
  switch (check) {
    case Check::Visible: return "visible";
    case Check::Drawn: return "drawn";
    case Check::Undoable: return "undoable";
    case Check::Saved: return "saved";
    case Check::Alive: return "alive";
  }
  return "?";
}

// --- the application ---------------------------------------------------------------

namespace app {

// The active document window wins at once; otherwise the first visible one in document order is
// kept as the answer. With documents A and B both visible and B active, A is remembered first but
// B is returned. Null when there is no document controller or no visible window.
VLWindowController* frontWindow() {
  vl::DocumentController* documents = vl::DocumentController::sharedDocumentController();
  if (!documents) return nullptr;
  VLWindowController* found = nullptr;
  for (const auto& document : documents->documents())
    for (const auto& controller : document->windowControllers())
      if (auto* window = dynamic_cast<VLWindowController*>(controller.get());
          window && window->isWindowLoaded() && window->mainWindow()->isVisible()) {
        if (window->mainWindow()->isActiveWindow()) return window;
        if (!found) found = window;
      }
  return found;
}

// May be called again by later tests: launching is finished only when it has not been yet. Waits
// up to 10 seconds for a window and answers null without one. Activation gets 2 seconds more, but
// the window is returned whether or not it became active.
VLWindowController* launch() {
  vl::Application* application = vl::Application::sharedApplication();
  if (application && !application->isLaunched()) application->finishLaunching();
  waitFor([] { return frontWindow() != nullptr; }, 10000);
  VLWindowController* window = frontWindow();
  if (window) {
    window->mainWindow()->activateWindow();
    waitFor([window] { return window->mainWindow()->isActiveWindow(); }, 2000);
  }
  return window;
}

// Without a screen the answer is an invalid size, so callers can tell it from a real one with
// isValid().
QSize screenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize();
}

}  // namespace app

// --- pictures and models -------------------------------------------------------------

namespace {
// The largest of the four channel differences, alpha included, not their sum: (10, 20, 30, 255)
// against (10, 50, 25, 255) gives 30.
int channelDifference(QRgb p, QRgb q) {
  return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                   std::abs(qAlpha(p) - qAlpha(q))});
}

// For each pixel of x, the smallest difference to the pixels of y within
// `reach` pixels of its place.
void nearDifferences(const QImage& x, const QImage& y, int level, int reach, long& above, int& largest) {
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // Starts at the largest difference a channel can have, which stays when y has no pixel
      // within reach.
      int best = 255;
      // The search square is clamped to y, so at row 0 with reach 1 it covers rows 0 and 1. An
      // exact match ends the search after the current row, since nothing can be better than 0.
      for (int r = std::max(0, row - reach); r <= std::min(y.height() - 1, row + reach) && best > 0; ++r) {
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = std::max(0, col - reach); c <= std::min(y.width() - 1, col + reach); ++c)
          best = std::min(best, channelDifference(p[col], q[c]));
      }
      // Raised but never reset here, so two passes over the same pair can share one maximum.
      largest = std::max(largest, best);
      if (best > level) ++above;
    }
  }
}
// Compares two pictures of equal size, letting each pixel match one up to `reach` pixels away.
// Pictures of different sizes, or two null ones, count as wholly different: a share of 1 and a
// largest difference of 255.
PictureDifference compareWithin(const QImage& a, const QImage& b, int level, int reach) {
  PictureDifference d;
  if (a.size() != b.size() || a.isNull()) {
    d.sameSize = false;
    d.largest = 255;
    d.shareAbove = 1;
    return d;
  }
  // Both in 32-bit ARGB, so that the scan lines can be read as QRgb values whatever format the
  // pictures came in.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  long aboveA = 0, aboveB = 0;
  nearDifferences(x, y, level, reach, aboveA, d.largest);
  // With a reach the search is not symmetric: a thin line found only in b is missed from a's side,
  // because each blank pixel of a finds a blank neighbour in b. The second pass looks from b's
  // side. At reach 0 both passes would count the same pixels.
  if (reach > 0) nearDifferences(y, x, level, reach, aboveB, d.largest);
  // The worse direction counts, not the sum: 0 and 100 pixels above the level in a 100x100 picture
  // give 0.01.
  d.shareAbove = double(std::max(aboveA, aboveB)) / (double(x.width()) * x.height());
  return d;
}
}  // namespace

// Each pixel against the one at the same place, so a drawing shifted by one pixel counts as
// different along its edges.
PictureDifference comparePictures(const QImage& a, const QImage& b, int level) { return compareWithin(a, b, level, 0); }

// Each pixel against up to nine around its place, which forgives edges that land one pixel apart.
PictureDifference comparePicturesNear(const QImage& a, const QImage& b, int level) { return compareWithin(a, b, level, 1); }

// Walks both values depth first and describes the first place where they part, or answers "" when
// they are equal. For {"x": [1, 2]} against {"x": [1, 3]} it goes through "x" to "x[1]" and
// reports the 2 before and the 3 after. Long descriptions are cut so that a failure stays
// readable.
std::string firstDifference(const vl::Value& a, const vl::Value& b, const std::string& path) {
  if (a == b) return {};
  const std::string here = path.empty() ? "(document)" : path;
  if (a.isDictionary() && b.isDictionary()) {
    for (const auto& [key, value] : a.dictionaryValue()) {
      if (!b.contains(key)) return here + "." + key + ": only before (" + value.description().substr(0, 120) + ")";
      std::string inner = firstDifference(value, b[key], path.empty() ? key : path + "." + key);
      if (!inner.empty()) return inner;
    }
    // Keys found only in b need a pass of their own, as the loop above goes by the keys of a.
    for (const auto& [key, value] : b.dictionaryValue())
      if (!a.contains(key)) return here + "." + key + ": only after (" + value.description().substr(0, 120) + ")";
  }
  if (a.isArray() && b.isArray()) {
    // Arrays of different length are reported by their counts alone: one entry inserted at the
    // front would otherwise show as a change of entry 0.
    if (a.count() != b.count())
      return here + ": " + std::to_string(a.count()) + " entries before, " + std::to_string(b.count()) + " after";
    for (size_t i = 0; i < a.count(); ++i) {
      std::string inner = firstDifference(a.at(i), b.at(i), path + "[" + std::to_string(i) + "]");
      if (!inner.empty()) return inner;
    }
  }
  // Reached by plain values that differ, by values of different kinds, and by containers that
  // compare unequal although no entry explained it.
  return here + ": " + a.description().substr(0, 160) + " before, " + b.description().substr(0, 160) + " after";
}

namespace {

// The first difference between a model and its saved and reopened copy that
// the reader does not explain. A file of this build is read with each 2D
// unit's effect scale factor folded into the lengths it scales (they come
// back multiplied by it, with factor 1), and a plain outline source comes
// back as a shape source holding the same outline.
std::string readBackDifference(const vl::Value& a, const vl::Value& b, const std::string& path, double factor,
                               bool outlineSource) {
  // Comes before the scaling rule, so a number that is not a scaled length and came back unchanged
  // passes even under a factor.
  if (a == b) return {};
  const std::string here = path.empty() ? "(document)" : path;
  if (a.isNumber() && b.isNumber() && factor != 1) {
    // The tolerance is relative, with a floor of 1e-6: 10 under factor 2 is expected as 20 and may
    // be off by 0.00002.
    const double scaled = a.doubleValue() * factor;
    // Some lengths are kept in single precision.
    if (std::abs(scaled - b.doubleValue()) <= 1e-6 * std::max(1.0, std::abs(scaled))) return {};
  }
  if (a.isDictionary() && b.isDictionary()) {
    const vl::Value& fa = a["effect scale factor"];
    const vl::Value& fb = b["effect scale factor"];
    // The factor holds for this dictionary and whatever is nested in it, until an inner dictionary
    // brings its own, which replaces it rather than multiplying. It is passed by value, so
    // neighbouring dictionaries are not affected.
    if (fa.isNumber() && fa.doubleValue() > 0 && fb.isNumber() && fb.doubleValue() == 1) factor = fa.doubleValue();
    // Like the factor, the mark is handed down to the nested values and does not reach the
    // neighbours.
    if (a["layer source type"].isNumber() && a["layer source type"].integerValue() == 3) outlineSource = true;
    const std::string prefix = path.empty() ? "" : path + ".";
    for (const auto& [key, value] : a.dictionaryValue()) {
      if (!b.contains(key)) return here + "." + key + ": only before (" + value.description().substr(0, 120) + ")";
      // The factor itself is expected to change, for example from 2 to 1; the lengths beside it
      // are checked against that change.
      if (key == "effect scale factor" && factor != 1) continue;
      if (key == "layer source type" && outlineSource && b[key].isNumber() && b[key].integerValue() == 1) continue;
      std::string inner = readBackDifference(value, b[key], prefix + key, factor, outlineSource);
      if (!inner.empty()) return inner;
    }
    // Inside a converted outline source, additional keys in the copy are accepted. A key lost from
    // the original is still reported by the loop above.
    for (const auto& [key, value] : b.dictionaryValue())
      if (!a.contains(key) && !outlineSource)
        return here + "." + key + ": only after (" + value.description().substr(0, 120) + ")";
    // Must not fall through to firstDifference: the dictionaries are unequal here, but each
    // difference found has been explained, and the plain comparison would report them again.
    return {};
  }
  if (a.isArray() && b.isArray() && a.count() == b.count()) {
    for (size_t i = 0; i < a.count(); ++i) {
      std::string inner = readBackDifference(a.at(i), b.at(i), path + "[" + std::to_string(i) + "]", factor, outlineSource);
      if (!inner.empty()) return inner;
    }
    return {};
  }
  // Left for numbers outside the tolerance, other plain values, values of different kinds and
  // arrays of different length; none of the reader's changes excuses these.
  return firstDifference(a, b, path);
}

// The canvas's picture of the page at the size of another: the canvas keeps
// its zoom when an undone page size had changed it. The page's outline is
// left out as the canvas draws it at any scale.
QImage atSizeOf(const QImage& picture, const QImage& other) {
  // Brings the picture to the other's size, since the comparison treats unequal sizes as wholly
  // different. A null `other` gives no size to aim for.
  if (picture.size() == other.size() || other.isNull()) return picture;
  // One pixel of rounding is cut off or padded instead of scaled, because resampling would blur
  // the whole picture. 801x600 against 800x600 loses its right column; a missing column is filled
  // with transparent pixels.
  if (std::abs(picture.width() - other.width()) <= 1 && std::abs(picture.height() - other.height()) <= 1)
    return picture.copy(QRect(QPoint(0, 0), other.size()));
  return picture.scaled(other.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The page's picture inside the outline the canvas strokes along its edge.
QImage insideOutline(const QImage& page) {
  const int edge = 2;
  // A picture of 8 pixels or fewer on a side is left whole, as cutting the edge would leave little
  // or nothing to compare. A 100x50 page becomes 96x46.
  if (page.width() <= 4 * edge || page.height() <= 4 * edge) return page;
  return page.copy(edge, edge, page.width() - 2 * edge, page.height() - 2 * edge);
}

// A page picture over white, as the canvas shows the page on the white background.
QImage overWhite(const QImage& image) {
  QImage page(image.size(), QImage::Format_ARGB32);
  page.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // picture is returned.
  QPainter(&page).drawImage(0, 0, image);
  return page;
}

// Decides which widgets of the right panel must be fully visible. Scroll areas are left out
// although they can take focus, and a focusable widget with children counts as a container unless
// it is one of the Qt control classes named first.
bool isControl(QWidget* widget) {
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
      qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget))
    return true;
  // Our own controls take focus from the mouse or the keyboard.
  if (qobject_cast<QAbstractScrollArea*>(widget)) return false;
  return widget->focusPolicy() != Qt::NoFocus && widget->children().isEmpty();
}


}  // namespace

// --- the story -----------------------------------------------------------------------

Story::Story(std::string name) : name_(std::move(name)) {
  // Lets pending events settle before the window is looked up and the first mark is taken.
  QApplication::processEvents();
  if (VLWindowController* front = app::frontWindow()) window_ = front->mainWindow();
  // Pictures and saved copies go below the tests' sandbox, or below /tmp when none is set up.
  const std::string base = vltest::sandboxRoot().empty() ? std::string("/tmp") : vltest::sandboxRoot();
  folder_ = base + "/story-" + name_;
  std::filesystem::create_directories(folder_);
  log_ = std::make_unique<vl::LogCapture>();
  // The state at construction becomes the start mark; whatever was done before it is not undone by
  // the story.
  restart();
}

// The last undo check has to run before the marks are examined, since it can still be the one that
// shows an expected fault. A mark that no check confirmed fails the test, so that outdated marks
// do not linger.
Story::~Story() {
  finish();
  for (const ExpectedFault& fault : expectedFaults_)
    if (!fault.seen)
      ADD_FAILURE() << "the story \"" << name_ << "\" no longer breaks the " << checkName(fault.check)
                    << " check as it was known to (" << fault.reason << "): drop the mark";
}

// Holds for the whole story, its end included, while a step's known fault holds for that step
// alone.
void Story::expectFault(Check check, const std::string& reason) { expectedFaults_.push_back({check, reason}); }

VLWindowController* Story::window() const { return app::frontWindow(); }

// Null without a front window, and also when its document is of another class.
VL3Document* Story::document() const {
  VLWindowController* front = window();
  return front ? dynamic_cast<VL3Document*>(front->document()) : nullptr;
}

VLView* Story::canvas() const {
  VLWindowController* front = window();
  return front ? front->canvas() : nullptr;
}

// The model is read back from the data the document writes, so it is a snapshot that later edits
// do not change, and comparisons cover what the document serialises. Empty when there is no
// document or no data.
vl::Value Story::model() const {
  VL3Document* current = document();
  if (!current) return {};
  const std::optional<vl::Data> data = current->documentData();
  return data ? vl::PropertyList::read(*data) : vl::Value();
}

// Moves both marks to the present. Steps taken earlier are then outside the final walk back, so a
// story can prepare its document first and call this afterwards.
void Story::restart() {
  start_ = markNow();
  previous_ = start_;
}

// Photographs the canvas without its overlay and cuts out the page in device pixels. It also
// records in shownPart_ which part of the page was in view; that value belongs to the latest call,
// so a caller that needs it must not take another picture in between.
QImage Story::canvasPage() {
  VLView* view = canvas();
  VL3Document* current = document();
  if (!view || !current) return {};
  QApplication::processEvents();
  const bool overlayHidden = view->overlayLayer() && view->overlayLayer()->isHidden();
  if (view->overlayLayer()) view->overlayLayer()->setHidden(true);
  // Drawn once so that the grab lacks the overlay, and once more below so that the screen has its
  // former state again.
  view->renderNow();
  const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (view->overlayLayer()) view->overlayLayer()->setHidden(overlayHidden);
  view->renderNow();
  const double ratio = shot.devicePixelRatio();
  // The page as the canvas places it, on whole device pixels.
  const QRectF page = view->convertRectToView(view->centerScanRect(vl::Rect({0, 0}, current->size())));
  // Page coordinates become device pixels: at ratio 2 a left edge of 10.5 is pixel 21.
  const QRect pixels(int(std::lround(page.left() * ratio)), int(std::lround(page.top() * ratio)),
                     int(std::lround(page.width() * ratio)), int(std::lround(page.height() * ratio)));
  if (std::getenv("VELLORA_STORY_DEBUG"))
    std::fprintf(stderr, "page %.3f %.3f %.3f %.3f ratio %.2f shot %dx%d\n", page.left(), page.top(), page.width(),
                 page.height(), ratio, shot.width(), shot.height());
  // Parts of the page beyond the grab come out transparent, which is why the drawing check keeps
  // to the shown part.
  QImage cropped = shot.copy(pixels);
  cropped.setDevicePixelRatio(1);
  // The part a person sees: the canvas scrolls a page larger than its window.
  const QRect seen = view->visibleRegion().boundingRect();
  const QRect seenPixels(int(std::floor(seen.left() * ratio)), int(std::floor(seen.top() * ratio)),
                         int(std::ceil(seen.width() * ratio)), int(std::ceil(seen.height() * ratio)));
  // From view pixels to page pixels. With the page at (-100, 40), 1000x500 large, and 800x600 in
  // view, the shift gives (100, -40) and the cut to the page leaves 800x500 at (100, 0).
  shownPart_ = seenPixels.translated(-pixels.topLeft()).intersected(cropped.rect());
  return cropped;
}

QImage Story::exportedPage() {
  VLView* view = canvas();
  VL3Document* current = document();
  if (!view || !current) return {};
  const double ratio = view->devicePixelRatioF();
  const double scale = ratio / view->currentScale();
  // The resolution at which one exported pixel meets one device pixel of the canvas: with ratio 2
  // and a current scale of 0.5 the scale is 4, which asks for 288 dpi.
  std::shared_ptr<vl::BitmapImageRep> bitmap = current->bitmapDocumentDataWithResolution(72.0 * scale);
  if (!bitmap) return {};
  return overWhite(bitmap->toQImage());
}

// Independent of the canvas and its zoom; null when there is no document or it gives no bitmap.
QImage Story::pageAt(double dpi) {
  VL3Document* current = document();
  std::shared_ptr<vl::BitmapImageRep> bitmap = current ? current->bitmapDocumentDataWithResolution(dpi) : nullptr;
  return bitmap ? overWhite(bitmap->toQImage()) : QImage();
}

// Files are named by step and label, such as step3-canvas.png, so a label used twice within a step
// keeps the later picture.
void Story::savePicture(const QImage& image, const std::string& label) const {
  if (image.isNull()) return;
  std::ostringstream name;
  name << folder_ << "/step" << stepNumber_ << "-" << label << ".png";
  image.save(QString::fromStdString(name.str()));
}

// Adds a problem and stores both pictures when they differ too much; a match leaves no files
// behind.
void Story::compareAlike(const QImage& a, const QImage& b, const std::string& what, const char* labelA,
                         const char* labelB, std::vector<std::string>& problems, double share) const {
  // Within 48 levels on all but a share of the pixels (0.1% unless given),
  // each pixel matched within one pixel of its place (see comparePicturesNear).
  const PictureDifference d = comparePicturesNear(a, b, 48);
  // The default 0.1% allows 480 pixels of an 800x600 picture. Unequal sizes give a share of 1 and
  // so fail any smaller limit.
  if (d.shareAbove <= share) return;
  std::ostringstream out;
  out << what << " (" << d.shareAbove * 100 << "% of the pixels differ by more than 48 levels, largest " << d.largest
      << ")";
  problems.push_back(out.str());
  savePicture(a, labelA);
  savePicture(b, labelB);
}

// For actions that are not meant to change the document. The visibility and log checks still run,
// and the previous mark still moves on, so a change made here is first met by the undo walk at the
// end of the story.
void Story::look(const std::string& what, const std::function<void()>& action) {
  StepOptions options;
  options.skip = {Check::Drawn, Check::Undoable, Check::Saved};
  step(what, action, options);
}

void Story::step(const std::string& what, const std::function<void()>& action, const StepOptions& options) {
  ++stepNumber_;
  currentStep_ = what;
  SCOPED_TRACE(testing::Message() << "story \"" << name_ << "\", step " << stepNumber_ << " \"" << what << "\"");
  // Drops what was logged since the last step, so that the log check judges this action.
  log_->clear();
  if (std::getenv("VELLORA_STORY_DEBUG")) std::fprintf(stderr, "step %d: %s\n", stepNumber_, what.c_str());
  action();
  QApplication::processEvents();
  if (VLView* view = canvas()) view->renderNow();
  // The order matters. Visible takes the problems of the widgets used before the undo check
  // presses keys of its own, Alive reads the log before drawing, saving and undoing can add to it,
  // and Undoable comes last because it moves the document back and forth.
  for (Check check : {Check::Visible, Check::Alive, Check::Drawn, Check::Saved, Check::Undoable}) {
    const bool known = options.knownFault && *options.knownFault == check;
    // A known fault is checked even when its check is skipped; otherwise nobody would notice that
    // it has gone.
    if (options.skip.count(check) && !known) continue;
    std::vector<std::string> problems;
    switch (check) {
      case Check::Visible: problems = checkVisible(); break;
      case Check::Drawn: problems = checkDrawn(); break;
      case Check::Undoable: problems = checkUndoable(); break;
      case Check::Saved: problems = checkSaved(); break;
      case Check::Alive: problems = checkAlive(options); break;
    }
    report(check, problems, options);
  }
  if (std::getenv("VELLORA_STORY_PICTURES")) {
    if (VLWindowController* front = window()) savePicture(front->mainWindow()->grab().toImage(), "window");
  }
  // Taken whether or not the checks passed, so the next step is measured from here and is not
  // blamed for this one's change.
  previous_ = markNow();
}

// Turns problems into test failures, with the marks applied first. A step's known fault swallows
// the problems and fails when there are none; it does not count as a sighting of a fault expected
// for the whole story.
void Story::report(Check check, const std::vector<std::string>& problems, const StepOptions& options) {
  const bool known = options.knownFault && *options.knownFault == check;
  std::ostringstream where;
  where << "step " << stepNumber_ << " \"" << currentStep_ << "\" of the story \"" << name_ << "\" ";
  if (known) {
    if (problems.empty())
      ADD_FAILURE() << where.str() << "now passes the " << checkName(check)
                    << " check it was known to break (" << options.knownFaultReason << "): drop its mark";
    return;
  }
  // One expected fault excuses all the problems of its check in this step and stays in force for
  // later ones. Being seen once is enough for the destructor.
  if (!problems.empty())
    for (ExpectedFault& fault : expectedFaults_)
      if (fault.check == check) {
        fault.seen = true;
        return;
      }
  for (const std::string& problem : problems)
    ADD_FAILURE() << where.str() << "breaks the " << checkName(check) << " check: " << problem;
}

std::vector<std::string> Story::checkVisible() {
  std::vector<std::string> problems;
  // Taking the problems also empties the person's list, so the next step starts without them.
  for (const std::string& problem : person_.takeProblems()) problems.push_back(problem);
  VLWindowController* front = window();
  if (!front) {
    problems.push_back("no document window is shown");
    return problems;
  }
  // The visible controls of the right panel are checked even when the step did not touch them, as
  // an action may push others out of view.
  QWidget* column = front->ui().rightPanelView;
  if (column && column->isVisible())
    for (QWidget* widget : column->findChildren<QWidget*>())
      if (widget->isVisible() && isControl(widget))
        if (std::string problem = visibleProblem(widget); !problem.empty()) problems.push_back(problem);
  // A control that was used and also stands in the panel is found twice. Sorting brings equal
  // texts together, which std::unique needs to drop them.
  std::sort(problems.begin(), problems.end());
  problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
  return problems;
}

std::vector<std::string> Story::checkDrawn() {
  std::vector<std::string> problems;
  // Also sets shownPart_, which the comparison below relies on.
  const QImage shown = canvasPage();
  const QImage exported = exportedPage();
  if (shown.isNull() || exported.isNull()) {
    problems.push_back(shown.isNull() ? "the canvas shows no page" : "the page could not be exported");
    return problems;
  }
  // The canvas places the page on whole device pixels; the export may be a
  // pixel larger where the page size is not a whole number of pixels.
  const QSize size = shown.size().boundedTo(exported.size());
  if (std::abs(shown.width() - exported.width()) > 1 || std::abs(shown.height() - exported.height()) > 1) {
    std::ostringstream out;
    out << "the canvas page is " << shown.width() << "x" << shown.height() << " pixels, the export "
        << exported.width() << "x" << exported.height();
    problems.push_back(out.str());
    return problems;
  }
  // Inside the page's outline, which the canvas strokes along its edge, and
  // inside the part of the page the canvas shows.
  const int edge = int(std::ceil(canvas() ? canvas()->devicePixelRatioF() : 1));
  // At ratio 1, an 800x600 page with its upper 400 rows in view gives 798x598 at (1, 1) cut with
  // 799x399 at (0, 0), so 798x398 pixels are compared.
  const QRect inside =
      QRect(edge, edge, size.width() - 2 * edge, size.height() - 2 * edge).intersected(shownPart_.adjusted(0, 0, -edge, -edge));
  // Too small an area is a problem and not a pass, since a nearly empty comparison would prove
  // nothing.
  if (inside.width() < 8 || inside.height() < 8) return {"the canvas shows too little of the page to compare"};
  const QImage a = shown.copy(inside);
  const QImage b = exported.copy(inside);
  // The canvas puts the page on whole device pixels, the export starts at
  // its corner: the same drawing up to half a pixel apart.
  // The canvas aligns each layer's picture to whole device pixels: where a
  // thin stroke lines an edge, a row of its mixed pixels differs (0.2%).
  compareAlike(a, b, "the canvas and the export of the page differ", "canvas", "export", problems, 0.002);
  return problems;
}

std::vector<std::string> Story::checkUndoable() {
  // This step's undo back to the previous step's state; chained over the
  // steps that is the walk back to the start, which the story's end takes
  // once more as a whole.
  std::vector<std::string> problems = undoBackTo(previous_, "this step");
  return problems;
}

// Undoes back to the mark, compares model, picture and edited state with it, then redoes the same
// number of steps and compares with the state found on entry. Problems are collected without
// stopping, so that the redo still runs and later checks and steps get the document back.
std::vector<std::string> Story::undoBackTo(const Mark& target, const char* what) {
  std::vector<std::string> problems;
  VL3Document* current = document();
  VLWindowController* front = window();
  if (!current || !front) return {"no document"};
  vl::UndoManager& undo = current->undoManager();
  // The end state has to be recorded before the first undo, as the redo is judged against it.
  const vl::Value endModel = model();
  const QImage endCanvas = canvasPage();
  const bool endEdited = current->isDocumentEdited();
  QWidget* main = front->mainWindow();
  auto markFollows = [&](const char* when) {
    if (main->isWindowModified() != current->isDocumentEdited())
      problems.push_back(std::string("the window's edited mark ") + (main->isWindowModified() ? "shows" : "hides") +
                         " changes " + when + " while the document " +
                         (current->isDocumentEdited() ? "has" : "has none"));
  };
  markFollows("before undoing");
  // The check must leave the person's selection as it found it.
  VLLayersController* selection = front->selectedLayersController();
  const VLIndexSet selected = selection ? selection->selectionIndexes() : VLIndexSet();
  // The depths are unsigned, so the guard keeps the difference from wrapping: 7 against 5 gives 2
  // steps, 4 against 5 gives none, and the count check below then reports the mismatch.
  const size_t steps = undo.undoCount() > target.undoCount ? undo.undoCount() - target.undoCount : 0;
  for (size_t i = 0; i < steps && undo.canUndo(); ++i) {
    // Goes through the shortcut in the main window, so the key handling is tested along with the
    // undo manager.
    person_.press(QKeySequence::Undo, main);
  }
  QApplication::processEvents();
  const std::string undoing = std::string("undoing ") + what;
  if (undo.undoCount() != target.undoCount)
    problems.push_back(undoing + " did not go back: " + std::to_string(undo.undoCount()) + " steps left, " +
                       std::to_string(target.undoCount) + " expected");
  if (std::string difference = firstDifference(target.model, model()); !difference.empty())
    problems.push_back(undoing + " does not give the model before it: " + difference);
  const QImage undone = canvasPageAt(target);
  // Equal models may draw with their edges up to a pixel apart (placement
  // is aligned anew); a changed look is larger than that.
  compareAlike(insideOutline(target.canvas), insideOutline(atSizeOf(undone, target.canvas)),
               undoing + " does not give the canvas before it", "before", "undone", problems);
  if (current->isDocumentEdited() != target.edited)
    problems.push_back("after " + undoing + " the document " +
                       (current->isDocumentEdited() ? "counts as edited" : "counts as unedited") + " unlike before it");
  markFollows("after undoing");
  for (size_t i = 0; i < steps && undo.canRedo(); ++i) {
    person_.press(QKeySequence::Redo, main);
  }
  QApplication::processEvents();
  if (std::string difference = firstDifference(endModel, model()); !difference.empty())
    problems.push_back("redoing " + std::string(what) + " does not give its model: " + difference);
  const QImage redone = canvasPage();
  compareAlike(insideOutline(endCanvas), insideOutline(atSizeOf(redone, endCanvas)),
               "redoing " + std::string(what) + " does not give its canvas", "end", "redone", problems);
  if (current->isDocumentEdited() != endEdited) problems.push_back("after redoing the edited state changed");
  // Undo and redo may change the selection, which is set again only when it differs.
  if (selection && selection->selectionIndexes() != selected) {
    selection->setSelectionIndexes(selected);
    QApplication::processEvents();
  }
  markFollows("after redoing");
  // The keys pressed here are not the step's.
  person_.takeProblems();
  return problems;
}

// Records the undo depth but not which actions lie below it; undoBackTo finds its way by the
// difference in depth alone. Without a document the mark has an empty model, a null picture and
// depth 0.
Story::Mark Story::markNow() {
  QApplication::processEvents();
  Mark mark;
  mark.model = model();
  mark.canvas = canvasPage();
  VL3Document* current = document();
  mark.edited = current && current->isDocumentEdited();
  mark.undoCount = current ? current->undoManager().undoCount() : 0;
  if (VLView* view = canvas()) mark.zoom = view->zoom();
  return mark;
}

// Takes the picture at the mark's zoom and then restores the present one, so that pictures made at
// different zooms need not be scaled to be compared. After a change of zoom, shownPart_ still
// describes the temporary one.
QImage Story::canvasPageAt(const Mark& mark) {
  VLView* view = canvas();
  if (!view || view->zoom() == mark.zoom) return canvasPage();
  const double zoom = view->zoom();
  view->zoomToValue(mark.zoom);
  const QImage page = canvasPage();
  view->zoomToValue(zoom);
  return page;
}

// Can be called by the story itself; the flag then makes the destructor's call do nothing.
void Story::finish() {
  if (finished_) return;
  finished_ = true;
  // After a fatal failure the story stopped midway, and a further undo report would only hide the
  // cause.
  if (testing::Test::HasFatalFailure() || !document()) return;
  ++stepNumber_;
  currentStep_ = "the end of the story";
  SCOPED_TRACE(testing::Message() << "story \"" << name_ << "\", undoing every step back to the start");
  // The empty options carry no known fault, so here only faults expected for the whole story are
  // excused.
  report(Check::Undoable, undoBackTo(start_, "every step back to the start"), {});
}

// Writes the document as a package, opens it in a second document and compares model, page and
// preview. The open document is not replaced, and a failure to write or open ends the check at
// once.
std::vector<std::string> Story::checkSaved() {
  std::vector<std::string> problems;
  VL3Document* current = document();
  if (!current) return {"no document"};
  std::string error;
  std::shared_ptr<vl::FileWrapper> package = current->fileWrapperOfType(VL3Document::nativeType, &error);
  const std::string path = folder_ + "/saved-copy.vel3";
  std::error_code ignored;
  // Each step reuses the same path, so the earlier copy goes first and none of its files can pass
  // for new ones.
  std::filesystem::remove_all(path, ignored);
  if (!package || !package->writeToPath(path, true)) return {"the document could not be saved: " + error};
  auto reopened = std::make_shared<VL3Document>();
  if (!reopened->readFromPath(path, VL3Document::nativeType, &error)) return {"the saved copy does not open: " + error};
  const std::optional<vl::Data> data = reopened->documentData();
  const vl::Value again = data ? vl::PropertyList::read(*data) : vl::Value();
  if (std::string difference = readBackDifference(model(), again, "", 1, false); !difference.empty())
    problems.push_back("the reopened copy's model differs: " + difference);
  VLView* view = canvas();
  const double scale = view ? view->devicePixelRatioF() / view->currentScale() : 1;
  std::shared_ptr<vl::BitmapImageRep> before = current->bitmapDocumentDataWithResolution(72 * scale);
  std::shared_ptr<vl::BitmapImageRep> after = reopened->bitmapDocumentDataWithResolution(72 * scale);
  if (!before || !after) {
    problems.push_back("the page of the copy could not be drawn");
  } else {
    // Compared without the white background, so a change in transparency is noticed too.
    compareAlike(before->toQImage(), after->toQImage(), "the reopened copy draws otherwise", "before-save", "reopened",
                 problems);
    // The package's preview is the page at a size of its own: the two are
    // compared at the smaller one, so that neither is blurred by enlarging.
    const QImage stored(QString::fromStdString(path + "/Quicklook/Preview.png"));
    if (stored.isNull()) {
      problems.push_back("the saved package has no preview");
    } else {
      QImage page = overWhite(before->toQImage());
      QImage preview = overWhite(stored);
      if (preview.width() > page.width())
        preview = preview.scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      else
        page = page.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Compared pixel by pixel with a looser limit of 2%, because one of the two has usually been
      // resampled.
      const PictureDifference p = comparePictures(page, preview, 48);
      if (p.shareAbove > 0.02) {
        std::ostringstream out;
        out << "the package preview differs from the page on " << p.shareAbove * 100 << "% of its pixels (largest "
            << p.largest << ")";
        problems.push_back(out.str());
        savePicture(page, "page-compared");
        savePicture(preview, "preview");
      }
    }
  }
  reopened->close();
  return problems;
}

// Reports each captured line that contains a failure word, unless it holds a fragment the step
// expects. The words are matched in lower case, so "Could not load" is caught, while expected
// fragments must match the line's own capitals.
std::vector<std::string> Story::checkAlive(const StepOptions& options) {
  std::vector<std::string> problems;
  static const char* const failures[] = {"exception", "failed", "error", "cannot", "could not", "not found",
                                         "missing", "crash"};
  for (const std::string& line : log_->lines()) {
    std::string lower = line;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes beyond ASCII have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    bool failing = false;
    for (const char* word : failures) failing = failing || lower.find(word) != std::string::npos;
    if (!failing) continue;
    bool expected = false;
    for (const std::string& fragment : options.expectedLog) expected = expected || line.find(fragment) != std::string::npos;
    if (!expected) problems.push_back("logged: " + line);
  }
  log_->clear();
  return problems;
}

}  // namespace story
